// Provider templates, Flows and the Flow encryption key pair of WhatsApp connections.
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <memory>

#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "core/fields.hpp"
#include "domains/channels/channel_service.hpp"
#include "domains/channels/channel_wire.hpp"
#include "services/webhook_events.hpp"

namespace quorvia::channels {

using Json = nlohmann::json;

namespace {

constexpr std::size_t kMaxFlowName = 200;

AppError flow_not_found() { return make_error(ErrorKind::not_found, "Flow not found."); }

AppError needs_active() {
  return make_error(ErrorKind::conflict, "The connection must be active first.");
}

// A missing header counts as sendable. Formats outside this list, such as LOCATION, make
// sync_templates store the template as unsupported.
bool sendable_header(const std::optional<std::string>& h) {
  return !h || *h == "TEXT" || *h == "IMAGE" || *h == "VIDEO" || *h == "DOCUMENT";
}

// A TEXT header gives no media type, just like no header at all. An empty optional compares
// unequal to each literal, so it needs no test of its own.
std::optional<std::string> media_type_of(const std::optional<std::string>& h) {
  if (h == "IMAGE") return "image";
  if (h == "VIDEO") return "video";
  if (h == "DOCUMENT") return "document";
  return std::nullopt;
}

// Both halves are plain PEM text; generate_key seals the private one before it goes into a row.
struct KeyPair {
  std::string public_pem, private_pem;
};

// The pointer from BIO_get_mem_data refers to memory owned by the BIO and has no terminating zero.
// The text is therefore copied by length, and this must happen before the BIO is freed.
std::string bio_text(BIO* bio) {
  char* data = nullptr;
  long n = BIO_get_mem_data(bio, &data);
  return n > 0 ? std::string(data, static_cast<std::size_t>(n)) : std::string();
}

// Makes a 2048-bit RSA key and writes both halves to memory. Any failing step gives an empty
// result, and the unique_ptr deleters free the OpenSSL objects on every path.
std::optional<KeyPair> rsa_key_pair() {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_RSA_gen(2048), EVP_PKEY_free);
  if (!key) return std::nullopt;
  std::unique_ptr<BIO, decltype(&BIO_free)> pub(BIO_new(BIO_s_mem()), BIO_free);
  std::unique_ptr<BIO, decltype(&BIO_free)> priv(BIO_new(BIO_s_mem()), BIO_free);
  // PEM_write_bio_PUBKEY writes the "BEGIN PUBLIC KEY" form, which the simulated provider looks
  // for. The null cipher leaves the private PEM unencrypted, so protecting it is left to the
  // caller.
  if (!pub || !priv || PEM_write_bio_PUBKEY(pub.get(), key.get()) != 1 ||
      PEM_write_bio_PrivateKey(priv.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    return std::nullopt;
  }
  return KeyPair{bio_text(pub.get()), bio_text(priv.get())};
}

}  // namespace

// Replaces the stored templates of an active connection with the provider's current list. The
// provider is asked before the transaction opens, so a refused sync leaves the stored templates as
// they were and no transaction waits on the provider.
result<Json> ChannelService::sync_templates(const AuthContext& caller, const std::string& id) {
  auto row = load(caller, "whatsapp", id);
  if (!row) return row.error();
  if (row->status != "active") return needs_active();
  auto a = provider_.whatsapp_templates(account(*row));
  if (!a.ok()) {
    return make_error(ErrorKind::invalid, "Template sync failed: " + a.failure.detail);
  }
  std::vector<storage::ProviderTemplateRow> rows;
  for (const auto& t : *a.value) {
    // The variables are stored as JSON text: the names 1 and 2 become ["1","2"].
    Json vars = t.variables;
    // Both conditions are needed: an approved template with a LOCATION header is stored, but with
    // supported false, and so is a rejected one with no header.
    bool supported = t.status == "APPROVED" && sendable_header(t.header_format);
    rows.push_back({t.id, row->id, t.name, t.language, t.category, t.status, t.body_text,
                    vars.dump(), media_type_of(t.header_format), supported, t.quality_rating});
  }
  storage::Transaction tx(store_.db());
  store_.replace_templates(row->id, rows);
  // A single delivery id groups the status events of this sync, one per template, whether or not
  // its status changed.
  std::string delivery = crypto::new_id();
  for (const auto& t : rows) {
    webhooks::Event e;
    e.delivery_id = delivery;
    e.organization_id = row->organization_id;
    e.connection_id = row->id;
    e.channel = "whatsapp";
    e.event_type = "message_template_status_update";
    e.event_key = t.name;
    e.status_value = t.status;
    webhooks::record(store_.db(), e);
  }
  audit_.record(caller, channel_event("whatsapp_connection.templates_synced", "whatsapp_connection",
                                      row->id, row->display_name,
                                      std::to_string(rows.size()) + " provider templates synced"));
  tx.commit();
  return Json{{"synced", rows.size()}};
}

// Reads the stored rows only, without calling the provider, so the answer is as recent as the last
// sync. An inactive connection can still be read. The total is the number of items returned, as
// there is no paging.
result<Json> ChannelService::templates(const AuthContext& caller, const std::string& id,
                                       bool supported_only) {
  auto row = load(caller, "whatsapp", id);
  if (!row) return row.error();
  Json items = Json::array();
  for (const auto& t : store_.templates(row->id, supported_only)) items.push_back(template_wire(t));
  Json out{{"items", items}, {"total", items.size()}};
  return out;
}

result<Json> ChannelService::flows(const AuthContext& caller, const std::string& id) {
  auto row = load(caller, "whatsapp", id);
  if (!row) return row.error();
  Json items = Json::array();
  for (const auto& f : store_.flows(row->id)) items.push_back(flow_wire(f));
  Json out{{"items", items}, {"total", items.size()}};
  return out;
}

result<Json> ChannelService::flow(const AuthContext& caller, const std::string& id,
                                  const std::string& flow_id) {
  auto row = load(caller, "whatsapp", id);
  if (!row) return row.error();
  // The Flow is looked up together with the connection id, so the id in the path must belong to
  // that connection.
  auto f = store_.flow(row->id, flow_id);
  if (!f) return flow_not_found();
  return flow_wire(*f);
}

namespace {

// Shared by create_flow and rename_flow so both apply the same rules. The name is trimmed before
// it is tested: "  Orders  " becomes "Orders", while blanks alone count the same as a missing
// name.
result<std::string> read_flow_name(const Json& body) {
  auto v = Fields(body).optional_text("name");
  if (!v) return v.error();
  std::string name = trim(v->value_or(""));
  if (name.empty()) return make_error(ErrorKind::invalid, "Flow name is required.", "name");
  if (char_count(name) > kMaxFlowName) {
    return make_error(ErrorKind::invalid, "Flow name must be at most 200 characters.", "name");
  }
  return name;
}

}  // namespace

// Creates a Flow on an active connection. The name is read before the status test, so a blank name
// is reported first even when the connection is inactive.
result<Json> ChannelService::create_flow(const AuthContext& caller, const std::string& id,
                                         const Json& body) {
  auto row = load(caller, "whatsapp", id);
  if (!row) return row.error();
  auto name = read_flow_name(body);
  if (!name) return name.error();
  if (row->status != "active") return needs_active();
  // Opened before the name test, so that the test and the insert belong to the same transaction.
  storage::Transaction tx(store_.db());
  if (store_.flow_name_taken(row->id, *name)) {
    return make_error(ErrorKind::invalid, "A Flow with this name already exists.", "name");
  }
  storage::FlowRow f;
  f.id = crypto::new_id();
  f.connection_id = row->id;
  f.name = *name;
  f.created_at = f.updated_at = now_iso();
  store_.insert_flow(f);
  audit_.record(caller, channel_event("whatsapp_flow.created", "whatsapp_flow", f.id, f.name,
                                      "Flow created on " + row->display_name));
  tx.commit();
  return flow_wire(f);
}

result<Json> ChannelService::rename_flow(const AuthContext& caller, const std::string& id,
                                         const std::string& flow_id, const Json& body) {
  auto row = load(caller, "whatsapp", id);
  if (!row) return row.error();
  auto f = store_.flow(row->id, flow_id);
  if (!f) return flow_not_found();
  auto name = read_flow_name(body);
  if (!name) return name.error();
  // Published and deprecated Flows keep their name. This comes after the name is read, so a bad
  // name is reported first.
  if (f->status != "draft") {
    return make_error(ErrorKind::conflict, "Only a draft Flow can be changed.");
  }
  // A name that is unchanged after trimming ends here, with no new update time and no audit entry.
  if (*name == f->name) return flow_wire(*f);
  storage::Transaction tx(store_.db());
  // flow_name_taken is not told which Flow is being renamed, so it can find this very one. The
  // second test lets a change of letter case through: "orders" to "Orders" is allowed.
  if (store_.flow_name_taken(row->id, *name) && lower(*name) != lower(f->name)) {
    return make_error(ErrorKind::invalid, "A Flow with this name already exists.", "name");
  }
  // Must be built before f->name is overwritten, or the old name would be lost from the audit
  // entry.
  Json changes = Json::array({audit_change("name", f->name, *name)});
  f->name = *name;
  f->updated_at = now_iso();
  store_.update_flow(*f);
  audit_.record(caller, channel_event("whatsapp_flow.updated", "whatsapp_flow", f->id, f->name,
                                      "Flow renamed", changes));
  tx.commit();
  return flow_wire(*f);
}

// Moves a draft to published if the provider agrees. Both outcomes are written and audited, and
// both return the Flow as a normal result, so a caller must look at the Flow's state to learn
// whether the publish worked.
result<Json> ChannelService::publish_flow(const AuthContext& caller, const std::string& id,
                                          const std::string& flow_id) {
  auto row = load(caller, "whatsapp", id);
  if (!row) return row.error();
  auto f = store_.flow(row->id, flow_id);
  if (!f) return flow_not_found();
  if (f->status != "draft") {
    return make_error(ErrorKind::conflict, "Only a draft Flow can be published.");
  }
  auto key = store_.flow_key(row->id);
  // Having a key is not enough: generate_key also stores keys whose upload failed, and these have
  // no upload time.
  if (!key || !key->uploaded_to_meta_at) {
    return make_error(ErrorKind::conflict,
                      "A keypair must be generated and uploaded to Meta first.");
  }
  // Called before the transaction opens, so no transaction is held while the provider answers.
  auto a = provider_.publish_flow(account(*row), f->name);
  f->updated_at = now_iso();
  storage::Transaction tx(store_.db());
  if (a.ok()) {
    f->status = "published";
    // Clears the reason left by an earlier failed attempt, which would otherwise stay on a
    // published Flow.
    f->last_error_summary.reset();
    audit_.record(
        caller,
        channel_event("whatsapp_flow.published", "whatsapp_flow", f->id, f->name, "Flow published",
                      Json::array({audit_change("status", "draft", "published")})));
  } else {
    // The Flow stays a draft and carries the provider's reason.
    f->last_error_summary = a.failure.detail;
    audit_.record(caller, channel_event("whatsapp_flow.publish_failed", "whatsapp_flow", f->id,
                                        f->name, "Flow publish failed: " + a.failure.detail));
  }
  store_.update_flow(*f);
  tx.commit();
  return flow_wire(*f);
}

// Allows only the step from published to deprecated. The change is made in the local store and
// audit log alone; the provider is not called.
result<Json> ChannelService::deprecate_flow(const AuthContext& caller, const std::string& id,
                                            const std::string& flow_id) {
  auto row = load(caller, "whatsapp", id);
  if (!row) return row.error();
  auto f = store_.flow(row->id, flow_id);
  if (!f) return flow_not_found();
  if (f->status != "published") {
    return make_error(ErrorKind::conflict, "Only a published Flow can be deprecated.");
  }
  f->status = "deprecated";
  f->updated_at = now_iso();
  storage::Transaction tx(store_.db());
  store_.update_flow(*f);
  audit_.record(
      caller,
      channel_event("whatsapp_flow.deprecated", "whatsapp_flow", f->id, f->name, "Flow deprecated",
                    Json::array({audit_change("status", "published", "deprecated")})));
  tx.commit();
  return flow_wire(*f);
}

// Makes a key pair, tries to upload the public half and stores the pair either way. A failed
// upload is no error here: the key is kept without an upload time, and publish_flow refuses until
// a later call uploads a new one.
result<Json> ChannelService::generate_key(const AuthContext& caller, const std::string& id) {
  auto row = load(caller, "whatsapp", id);
  if (!row) return row.error();
  if (row->status != "active") return needs_active();
  auto pair = rsa_key_pair();
  if (!pair) return make_error(ErrorKind::internal, "The keypair could not be generated.");
  // Only the sealed private key enters the row. The last member, the upload time, starts empty and
  // is set after a successful upload.
  storage::FlowKeyRow key{row->id, pair->public_pem, box_.seal(pair->private_pem), now_iso(),
                          std::nullopt};
  // Must be read before put_flow_key, since afterwards a key would be found even on first use. It
  // decides between the "rotated" and "generated" audit actions.
  bool replaced = store_.flow_key(row->id).has_value();
  if (provider_.upload_flow_public_key(account(*row), key.public_key).ok()) {
    key.uploaded_to_meta_at = now_iso();
  }
  storage::Transaction tx(store_.db());
  store_.put_flow_key(key);
  audit_.record(
      caller,
      channel_event(replaced ? "whatsapp_flow_keypair.rotated" : "whatsapp_flow_keypair.generated",
                    "whatsapp_connection", row->id, row->display_name,
                    key.uploaded_to_meta_at ? "Flow keypair generated and uploaded"
                                            : "Flow keypair generated, not uploaded"));
  tx.commit();
  return flow_key_wire(key);
}

result<Json> ChannelService::flow_key(const AuthContext& caller, const std::string& id) {
  auto row = load(caller, "whatsapp", id);
  if (!row) return row.error();
  auto key = store_.flow_key(row->id);
  if (!key) return make_error(ErrorKind::not_found, "No Flow keypair has been generated yet.");
  return flow_key_wire(*key);
}

}  // namespace quorvia::channels
