// Credentials in the Secret Service (gnome-keyring, KWallet) through libsecret.
#include <libsecret/secret.h>

#include "app/identity.h"
#include "platform/app.h"
#include "platform/gtk/gobject_ptr.h"

namespace quorvia {
namespace {

using gtk::gerror_ptr;

// The function-local static gives each call the same pointer, valid until exit. The entry with a
// null name ends the attribute list.
const SecretSchema* schema() {
  static const SecretSchema kSchema = {
      "com.kestrelon.quorvia.Credential",
      SECRET_SCHEMA_NONE,
      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &kSchema;
}

struct secret_value_release {
  void operator()(SecretValue* v) const { ::secret_value_unref(v); }
};

// Builds the lookup key shared by get, set and remove. The table has no free functions, so it only
// borrows its strings: `account` must outlive it.
GHashTable* attributes(const std::string& account) {
  GHashTable* table = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(table, const_cast<char*>("service"),
                      const_cast<char*>(identity::kApplicationId));
  g_hash_table_insert(table, const_cast<char*>("account"), const_cast<char*>(account.c_str()));
  return table;
}

struct hash_table_unref {
  void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
using attributes_ptr = std::unique_ptr<GHashTable, hash_table_unref>;

// Falls back to fixed text when there is no error or no message, so the string is never built from
// null.
std::string message_of(GError* e) { return e && e->message ? e->message : "unknown error"; }

class libsecret_store final : public credential_store {
 public:
  result<std::optional<std::string>> get(const std::string& account) override {
    // Checked first so that an unreachable service is reported as unavailable rather than as a
    // failed read.
    if (auto open = open_service(); !open) return fail(open.message());
    GError* raw = nullptr;
    attributes_ptr attrs(attributes(account));
    std::unique_ptr<SecretValue, secret_value_release> value(
        secret_password_lookupv_binary_sync(schema(), attrs.get(), nullptr, &raw));
    // Takes ownership only after the call has filled `raw`; wrapping it earlier would capture null
    // and lose the error.
    gerror_ptr err(raw);
    if (err) return fail("Credential manager read failed: " + message_of(err.get()));
    // Null without an error means no match, which is a success with an empty optional.
    if (!value) return std::optional<std::string>();
    gsize size = 0;
    const gchar* data = secret_value_get(value.get(), &size);
    // The explicit length keeps NUL bytes: "a\0b" returns as three bytes, not one.
    return std::optional<std::string>(std::string(data, size));
  }

  result<unit> set(const std::string& account, const std::string& secret) override {
    if (auto open = open_service(); !open) return fail(open.message());
    GError* raw = nullptr;
    attributes_ptr attrs(attributes(account));
    std::unique_ptr<SecretValue, secret_value_release> value(
        secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
    const std::string label = std::string(identity::kProductName) + ": " + account;
    // An item with the same attributes is replaced, so setting twice leaves the second secret.
    secret_password_storev_binary_sync(schema(), attrs.get(), SECRET_COLLECTION_DEFAULT,
                                       label.c_str(), value.get(), nullptr, &raw);
    gerror_ptr err(raw);
    if (err) return fail("Credential manager write failed: " + message_of(err.get()));
    return unit{};
  }

  result<unit> remove(const std::string& account) override {
    if (auto open = open_service(); !open) return fail(open.message());
    GError* raw = nullptr;
    attributes_ptr attrs(attributes(account));
    // Finding nothing to clear sets no error, so removing an absent account succeeds.
    secret_password_clearv_sync(schema(), attrs.get(), nullptr, &raw);
    gerror_ptr err(raw);
    if (err) return fail("Credential manager delete failed: " + message_of(err.get()));
    return unit{};
  }

 private:
  // Only tests that the service can be reached: the reference is dropped on return, and the
  // password calls get the service themselves.
  static result<unit> open_service() {
    GError* raw = nullptr;
    gtk::gobject_ptr<SecretService> service(
        secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &raw));
    gerror_ptr err(raw);
    if (!service) return fail("Credential manager unavailable: " + message_of(err.get()));
    return unit{};
  }
};

}  // namespace

std::unique_ptr<credential_store> make_credential_store() {
  return std::make_unique<libsecret_store>();
}

}  // namespace quorvia
