/*
 * Manages a workspace's WhatsApp and Instagram connections through their life: draft, configured,
 * verified, active, with error and disabled beside them. Each call that works on an existing
 * connection loads it under the caller's organization; the edits change a copy and write it
 * through save, which pairs the row with an audit entry. Changes to identifiers, environment or
 * token send a connection back to be verified again. Verification comes first, then subscribe for
 * WhatsApp or activate for Instagram. Provider answers are also recorded as webhook events, and
 * the media listing is a separate read.
 */
#include "domains/channels/channel_service.hpp"

#include <algorithm>

#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "core/fields.hpp"
#include "domains/channels/channel_wire.hpp"
#include "services/webhook_events.hpp"

namespace quorvia::channels {

using Json = nlohmann::json;
using storage::ConnectionRow;

namespace {

// The name and ID limits are compared with char_count, while the token limit is compared with the
// string's size in bytes.
constexpr std::size_t kMaxName = 100;
constexpr std::size_t kMaxId = 32;
constexpr std::size_t kMaxToken = 4096;

AppError invalid(std::string message, std::string field) {
  return make_error(ErrorKind::invalid, std::move(message), std::move(field));
}

const char* label_of(const std::string& channel) {
  return channel == "whatsapp" ? "WhatsApp connection" : "Instagram connection";
}

// Gives "whatsapp_connection" or "instagram_connection". It serves both as the audit entity type
// and as the prefix of the action, as in "whatsapp_connection.created".
std::string entity_of(const std::string& channel) { return channel + "_connection"; }

bool all_of(const std::string& s, bool (*ok)(char)) { return std::all_of(s.begin(), s.end(), ok); }
// Explicit ranges keep these checks independent of the locale, and bytes of multi-byte characters
// fail them whether char is signed or not.
bool digit(char c) { return c >= '0' && c <= '9'; }
bool phone_char(char c) {
  return digit(c) || c == '+' || c == ' ' || c == '-' || c == '(' || c == ')' || c == '.';
}
bool username_char(char c) {
  return digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '_';
}

// A trimmed optional text; empty reads as absent. check tells whether the value is allowed.
result<std::optional<std::string>> read_text(const Fields& f, const std::string& name,
                                             std::size_t max, bool (*check)(char),
                                             const std::string& message) {
  auto v = f.optional_text(name);
  if (!v) return v.error();
  std::string s = trim(v->value_or(""));
  // The leading @ goes before the length check, so "@shop" is stored as "shop" and does not use up
  // one of the 30 characters. A lone "@" becomes empty and reads as absent.
  if (name == "ig_username" && !s.empty() && s[0] == '@') s.erase(0, 1);
  if (s.empty()) return std::optional<std::string>{};
  if (char_count(s) > max || !all_of(s, check)) return invalid(message, name);
  return std::optional<std::string>(s);
}

result<std::string> read_name(const Fields& f) {
  auto v = f.optional_text("display_name");
  if (!v) return v.error();
  // An absent value and one made of blanks both end up empty, so one check refuses them both.
  std::string name = trim(v->value_or(""));
  if (name.empty()) return invalid("Connection name is required.", "display_name");
  if (char_count(name) > kMaxName) {
    return invalid("Connection name must be at most 100 characters.", "display_name");
  }
  return name;
}

// Identifiers the connection needs before the provider can check it.
bool identified(const ConnectionRow& c) {
  // The token is not part of this test: a connection with its IDs but no token still counts as
  // configured, and verify then passes an empty token to the provider.
  return c.channel == "whatsapp" ? c.account_id && c.phone_number_id : c.account_id.has_value();
}

// New identifiers or a new token make the last verification meaningless.
void reset_verification(ConnectionRow& c) {
  // Editing a disabled connection must not switch it back on. Its old verification fields stay
  // until set_status re-enables it and calls this again.
  if (c.status == "disabled") return;
  // Clearing an ID moves the connection back to draft, which verify refuses, so the provider is
  // not asked about a connection without its identifiers.
  c.status = identified(c) ? "configured" : "draft";
  c.verified_business_name.reset();
  c.verified_at.reset();
  c.subscription_status.reset();
  c.subscribed_at.reset();
  c.activated_at.reset();
  c.last_error_code.reset();
  c.last_error_detail.reset();
}

// The text of what completes the sentence, so it must be a participle: status "draft" with
// "verified" gives "A connection in status draft cannot be verified."
AppError wrong_status(const ConnectionRow& c, const std::string& what) {
  return make_error(ErrorKind::conflict,
                    "A connection in status " + c.status + " cannot be " + what + ".");
}

}  // namespace

// Only builds the entry; nothing is stored until the caller hands it to the audit log, which the
// methods here do inside the transaction that changes the row.
AuditEntry channel_event(std::string action, std::string entity_type, std::string entity_id,
                         std::string label, std::string summary, Json changes, Json metadata,
                         std::string severity) {
  AuditEntry e;
  e.action = std::move(action);
  e.entity_type = std::move(entity_type);
  e.entity_id = std::move(entity_id);
  e.entity_label = std::move(label);
  e.summary = std::move(summary);
  e.changes = std::move(changes);
  e.metadata = std::move(metadata);
  e.severity = std::move(severity);
  return e;
}

// The provider's answer to a verification is also a webhook delivery; a refusal is kept as
// a failed one so the platform sees the connection's recent provider errors.
void ChannelService::provider_event(const ConnectionRow& row, const std::string& type,
                                    const std::optional<ProviderFailure>& failure) {
  webhooks::Event e;
  e.organization_id = row.organization_id;
  e.connection_id = row.id;
  e.channel = row.channel;
  e.event_type = type;
  e.event_key = row.account_id;
  // The presence of a failure alone decides the outcome, so a caller must pass nullopt on success
  // and not an empty ProviderFailure, which would be recorded as failed.
  e.status_value = failure ? "failed" : "verified";
  if (failure) {
    e.processing_error = failure->detail;
    e.error_code = failure->code;
  }
  webhooks::record(store_.db(), e);
}

// The lookup takes organization and channel along with the ID, so an ID from another workspace or
// of the other channel gets the same not-found answer as one that does not exist.
result<ConnectionRow> ChannelService::load(const AuthContext& caller, const std::string& channel,
                                           const std::string& id) {
  auto row = store_.find(caller.organization_id, channel, id);
  if (!row) return make_error(ErrorKind::not_found, std::string(label_of(channel)) + " not found.");
  return *row;
}

// A missing token and one that the box cannot open both come back as an empty string, so callers
// cannot tell the two apart.
std::string ChannelService::token_of(const ConnectionRow& row) const {
  if (!row.access_token) return {};
  return box_.open(*row.access_token).value_or("");
}

// Filled by position: account ID, phone number ID, then the opened token. Missing values become
// empty strings. The result holds the token in plain text, so keep it out of logs and audit
// entries.
WhatsAppAccount ChannelService::account(const ConnectionRow& row) const {
  return {row.account_id.value_or(""), row.phone_number_id.value_or(""), token_of(row)};
}

// The shared last step of the edits. The row update and its audit entry are committed together, so
// neither should be stored without the other. It also stamps updated_at on the caller's row, so
// the reply built afterwards shows the new time.
void ChannelService::save(const AuthContext& caller, ConnectionRow& row, const std::string& action,
                          const std::string& summary, Json changes) {
  row.updated_at = now_iso();
  storage::Transaction tx(store_.db());
  store_.update(row);
  audit_.record(caller, channel_event(entity_of(row.channel) + "." + action, entity_of(row.channel),
                                      row.id, row.display_name, summary, std::move(changes)));
  tx.commit();
}

Json ChannelService::list(const AuthContext& caller, const std::string& channel) {
  Json items = Json::array();
  for (const auto& row : store_.connections(caller.organization_id, channel)) {
    items.push_back(connection_wire(row));
  }
  // The total is the number of items in this same reply, as the list is not split into pages.
  Json out{{"items", items}, {"total", items.size()}};
  return out;
}

result<Json> ChannelService::get(const AuthContext& caller, const std::string& channel,
                                 const std::string& id) {
  auto row = load(caller, channel, id);
  if (!row) return row.error();
  return connection_wire(*row);
}

result<Json> ChannelService::create(const AuthContext& caller, const std::string& channel,
                                    const Json& body) {
  Fields f(body);
  auto name = read_name(f);
  if (!name) return name.error();
  auto env = f.optional_text("environment");
  if (!env) return env.error();
  // A WhatsApp connection starts in test unless told otherwise, an Instagram one in production.
  std::string environment = env->value_or(channel == "whatsapp" ? "test" : "production");
  if (environment != "test" && environment != "production") {
    return invalid("Environment must be test or production.", "environment");
  }
  // Only the name and environment are taken from the body. The identifiers come later through
  // update and the token through set_token, which is why a new row starts as a draft.
  ConnectionRow row;
  row.id = crypto::new_id();
  row.organization_id = caller.organization_id;
  row.channel = channel;
  row.display_name = *name;
  row.environment = environment;
  row.status = "draft";
  row.created_at = row.updated_at = now_iso();
  storage::Transaction tx(store_.db());
  store_.insert(row);
  audit_.record(caller,
                channel_event(entity_of(channel) + ".created", entity_of(channel), row.id,
                              row.display_name, std::string(label_of(channel)) + " created",
                              Json::array({audit_change("environment", nullptr, environment)})));
  tx.commit();
  return connection_wire(row);
}

result<Json> ChannelService::update(const AuthContext& caller, const std::string& channel,
                                    const std::string& id, const Json& body) {
  auto found = load(caller, channel, id);
  if (!found) return found.error();
  // Edits go to a copy, and found keeps the stored state for the status comparison at the end. An
  // error return on a later field therefore drops the earlier edits too.
  ConnectionRow row = *found;
  Fields f(body);
  Json changes = Json::array();
  // Sets an optional field and notes the change only when the value differs. An absent side is
  // written as null, so clearing "123" is recorded as "123" to null.
  auto apply = [&](const std::string& field, std::optional<std::string>& slot,
                   std::optional<std::string> value) {
    if (slot == value) return;
    changes.push_back(audit_change(field, slot ? Json(*slot) : Json(nullptr),
                                   value ? Json(*value) : Json(nullptr)));
    slot = std::move(value);
  };
  if (f.has("display_name")) {
    auto name = read_name(f);
    if (!name) return name.error();
    if (*name != row.display_name) {
      changes.push_back(audit_change("display_name", row.display_name, *name));
      row.display_name = *name;
    }
  }
  // Counted after the name, so that a rename alone does not undo the verification. Every change
  // added below this point does.
  std::size_t before = changes.size();
  // A connection moved between the test and production accounts needs checking again.
  if (f.has("environment")) {
    auto env = f.optional_text("environment");
    if (!env) return env.error();
    // An environment that is present but holds no value differs from both words and is refused
    // here, which makes the double dereference below valid.
    if (*env != "test" && *env != "production") {
      return invalid("Environment must be test or production.", "environment");
    }
    if (**env != row.environment) {
      changes.push_back(audit_change("environment", row.environment, **env));
      row.environment = **env;
    }
  }
  const std::string id_field = channel == "whatsapp" ? "waba_id" : "ig_user_id";
  if (f.has(id_field)) {
    auto v = read_text(f, id_field, kMaxId, digit, "The account ID must contain only digits.");
    if (!v) return v.error();
    apply(id_field, row.account_id, *v);
  }
  // Fields of the other channel are not read, so an ig_username sent for a WhatsApp connection has
  // no effect.
  if (channel == "whatsapp") {
    if (f.has("phone_number_id")) {
      auto v = read_text(f, "phone_number_id", kMaxId, digit,
                         "The phone number ID must contain only digits.");
      if (!v) return v.error();
      apply("phone_number_id", row.phone_number_id, *v);
    }
    if (f.has("phone_number")) {
      auto v = read_text(f, "phone_number", 32, phone_char, "Enter a valid phone number.");
      if (!v) return v.error();
      apply("phone_number", row.phone_number, *v);
    }
  } else if (f.has("ig_username")) {
    auto v = read_text(f, "ig_username", 30, username_char,
                       "A username has at most 30 letters, digits, dots and underscores.");
    if (!v) return v.error();
    apply("ig_username", row.username, *v);
  }
  // With a rename and a new phone number, before is 1 and the size is 2, so verification is reset.
  // With the rename alone both are 1 and the status stays, unless it is draft.
  bool identifiers_changed = changes.size() > before;
  // A draft is recomputed each time, so it turns into configured once its last missing ID arrives.
  if (identifiers_changed || row.status == "draft") reset_verification(row);
  // The status is compared as well because a draft that already had its IDs can become configured
  // without any field change, and that still has to be saved.
  if (changes.empty() && row.status == found->status) return connection_wire(row);
  save(caller, row, "updated", std::string(label_of(channel)) + " updated", changes);
  return connection_wire(row);
}

result<Json> ChannelService::set_token(const AuthContext& caller, const std::string& channel,
                                       const std::string& id, const Json& body) {
  auto found = load(caller, channel, id);
  if (!found) return found.error();
  ConnectionRow row = *found;
  auto v = Fields(body).optional_text("access_token");
  if (!v) return v.error();
  std::string token = trim(v->value_or(""));
  if (token.empty()) return invalid("Access token is required.", "access_token");
  // Blanks and control characters inside the token are refused; those at the ends may already have
  // been trimmed. Taking each byte as unsigned keeps bytes above 127 from looking negative and
  // failing the test.
  if (token.size() > kMaxToken ||
      std::any_of(token.begin(), token.end(), [](unsigned char c) { return c <= ' '; })) {
    return invalid("The access token is not valid.", "access_token");
  }
  // Sending the same token again keeps the verification. A stored token that cannot be opened
  // reads as empty, never equals the new one, and so gets replaced.
  if (token_of(row) == token) return connection_wire(row);
  row.access_token = box_.seal(token);
  // Even an active connection falls back to configured here and must be verified, then subscribed
  // or activated, again.
  reset_verification(row);
  // The audit event says that the token changed, never what it is.
  save(caller, row, "token_set", "Access token replaced",
       Json::array({audit_change("has_access_token", found->access_token.has_value(), true)}));
  return connection_wire(row);
}

result<Json> ChannelService::set_webhook_secret(const AuthContext& caller,
                                                const std::string& channel, const std::string& id,
                                                const Json& body) {
  auto found = load(caller, channel, id);
  if (!found) return found.error();
  ConnectionRow row = *found;
  auto v = Fields(body).optional_text("app_secret");
  if (!v) return v.error();
  std::string secret = trim(v->value_or(""));
  if (secret.empty()) return invalid("App secret is required.", "app_secret");
  if (secret.size() < 16 || secret.size() > 256 ||
      std::any_of(secret.begin(), secret.end(), [](unsigned char c) { return c <= ' '; })) {
    return invalid("The app secret is not valid.", "app_secret");
  }
  // The same secret again writes neither a row nor an audit entry. Unlike a new token, a new
  // secret leaves the status alone, since verify does not send it to the provider.
  if (row.webhook_secret && box_.open(*row.webhook_secret) == secret) return connection_wire(row);
  row.webhook_secret = box_.seal(secret);
  save(caller, row, "webhook_secret_set", "Webhook app secret replaced",
       Json::array({audit_change("has_webhook_secret", found->webhook_secret.has_value(), true)}));
  return connection_wire(row);
}

result<Json> ChannelService::set_status(const AuthContext& caller, const std::string& channel,
                                        const std::string& id, const Json& body) {
  auto found = load(caller, channel, id);
  if (!found) return found.error();
  ConnectionRow row = *found;
  auto v = Fields(body).optional_text("status");
  if (!v) return v.error();
  std::string wanted = v->value_or("");
  // Callers can ask for these two only. The statuses verified, active and error are set by verify,
  // subscribe and activate.
  if (wanted != "disabled" && wanted != "configured") {
    return invalid("Status must be disabled or configured.", "status");
  }
  if (wanted == row.status) return connection_wire(row);
  if (wanted == "configured") {
    // Configured can be requested only from disabled; otherwise an active or failed connection
    // could be moved back by hand.
    if (row.status != "disabled") return wrong_status(row, "re-enabled");
    if (!identified(row)) {
      return make_error(ErrorKind::conflict, "The connection needs its account IDs first.");
    }
    // The draft value is needed because reset_verification returns at once for a disabled row. The
    // IDs were checked above, so the reset then turns draft into configured.
    row.status = "draft";  // re-enabled connections are checked again
    reset_verification(row);
  } else {
    row.status = "disabled";
  }
  save(caller, row, "status_changed", std::string(label_of(channel)) + " " + row.status,
       Json::array({audit_change("status", found->status, row.status)}));
  return connection_wire(row);
}

result<Json> ChannelService::verify(const AuthContext& caller, const std::string& channel,
                                    const std::string& id) {
  auto found = load(caller, channel, id);
  if (!found) return found.error();
  ConnectionRow row = *found;
  // A draft lacks identifiers, a disabled connection must be re-enabled first, and an active one
  // is not checked again unless an edit sends it back to configured.
  if (row.status != "configured" && row.status != "verified" && row.status != "error") {
    return wrong_status(row, "verified");
  }
  std::optional<std::string> name;
  ProviderFailure failure;
  if (channel == "whatsapp") {
    auto a = provider_.verify_whatsapp(account(row));
    name = a.value;
    failure = a.failure;
  } else {
    auto a = provider_.verify_instagram(row.account_id.value_or(""), token_of(row));
    name = a.value;
    failure = a.failure;
  }
  std::string before = row.status;
  // Recorded before save and outside its transaction, for success and refusal alike. A returned
  // name is what counts as success.
  provider_event(row, "account_verification", name ? std::nullopt : std::optional(failure));
  if (name) {
    row.status = "verified";
    row.verified_at = now_iso();
    if (channel == "whatsapp") {
      row.verified_business_name = *name;
    } else if (!row.username) {
      row.username = *name;
    }
    row.last_error_code.reset();
    row.last_error_detail.reset();
    save(caller, row, "verified", std::string(label_of(channel)) + " verified",
         Json::array({audit_change("status", before, row.status)}));
  } else {
    // A refusal is stored and returned as a normal result with status error, not as an error of
    // this call. The connection can be verified again from there.
    row.status = "error";
    row.last_error_code = failure.code;
    row.last_error_detail = failure.detail;
    save(caller, row, "verification_failed", "Verification failed: " + failure.detail,
         Json::array({audit_change("status", before, row.status)}));
  }
  return connection_wire(row);
}

result<Json> ChannelService::subscribe(const AuthContext& caller, const std::string& id) {
  auto found = load(caller, "whatsapp", id);
  if (!found) return found.error();
  ConnectionRow row = *found;
  // Only verified is accepted, so an active connection cannot subscribe twice, and the audit
  // entries below can name "verified" as the old status.
  if (row.status != "verified") return wrong_status(row, "subscribed to webhooks");
  auto a = provider_.subscribe_webhooks(account(row));
  provider_event(row, "webhook_verification", a.ok() ? std::nullopt : std::optional(a.failure));
  if (a.ok()) {
    row.status = "active";
    row.subscription_status = "subscribed";
    row.subscribed_at = row.activated_at = now_iso();
    save(caller, row, "subscribed", "Subscribed to webhooks",
         Json::array({audit_change("status", "verified", "active")}));
  } else {
    // After a failed subscription the connection has to pass verify again before another attempt,
    // because this method does not accept status error.
    row.status = "error";
    row.last_error_code = a.failure.code;
    row.last_error_detail = a.failure.detail;
    save(caller, row, "subscription_failed", "Webhook subscription failed: " + a.failure.detail,
         Json::array({audit_change("status", "verified", "error")}));
  }
  return connection_wire(row);
}

// The Instagram counterpart of subscribe: it makes no provider call, so it changes only the status
// and activation time.
result<Json> ChannelService::activate(const AuthContext& caller, const std::string& id) {
  auto found = load(caller, "instagram", id);
  if (!found) return found.error();
  ConnectionRow row = *found;
  if (row.status != "verified") return wrong_status(row, "activated");
  row.status = "active";
  row.activated_at = now_iso();
  save(caller, row, "activated", "Instagram connection activated",
       Json::array({audit_change("status", "verified", "active")}));
  return connection_wire(row);
}

status ChannelService::remove(const AuthContext& caller, const std::string& channel,
                              const std::string& id) {
  auto row = load(caller, channel, id);
  if (!row) return row.error();
  storage::Transaction tx(store_.db());
  // The label and ID come from the row loaded beforehand, so the audit entry can still name the
  // connection after its deletion.
  store_.remove(row->id);
  audit_.record(caller,
                channel_event(entity_of(channel) + ".deleted", entity_of(channel), row->id,
                              row->display_name, std::string(label_of(channel)) + " deleted",
                              Json::array(), Json::object(), "warning"));
  tx.commit();
  return ok();
}

result<Json> ChannelService::media(const AuthContext& caller, const std::string& media_type,
                                   bool ready_only, std::int64_t limit) {
  // An empty media_type passes the check and goes to the store as it is; any other unknown word is
  // refused before the query runs.
  if (!media_type.empty() && media_type != "image" && media_type != "video" &&
      media_type != "document" && media_type != "audio") {
    return invalid("media_type must be image, video, document or audio.", "media_type");
  }
  // Out-of-range limits are refused, not clamped: 1 and 200 pass, 0 and 201 do not.
  if (limit < 1 || limit > 200) return invalid("limit must be between 1 and 200.", "limit");
  Json items = Json::array();
  for (const auto& m : store_.media(caller.organization_id, media_type, ready_only, limit)) {
    items.push_back(media_wire(m));
  }
  Json out{{"items", items}, {"total", items.size()}};
  return out;
}

}  // namespace quorvia::channels
