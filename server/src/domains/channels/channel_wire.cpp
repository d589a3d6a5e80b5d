/*
 * Turns stored channel rows into the JSON objects given to clients. Each function is a pure
 * mapping that picks fields by hand, so a new column stays invisible until it is added here. Unset
 * optional values appear as null, which keeps the set of keys stable for clients.
 */
#include "domains/channels/channel_wire.hpp"

namespace quorvia::channels {

using Json = nlohmann::json;

namespace {

// Both branches are wrapped in Json because the conditional operator needs one common type.
Json opt(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }

}  // namespace

Json connection_wire(const storage::ConnectionRow& c) {
  Json j{{"id", c.id},
         {"display_name", c.display_name},
         {"environment", c.environment},
         {"status", c.status},
         {"has_access_token", c.access_token.has_value()},
         {"has_webhook_secret", c.webhook_secret.has_value()},
         {"verified_at", opt(c.verified_at)},
         {"activated_at", opt(c.activated_at)},
         {"last_error_code", opt(c.last_error_code)},
         {"last_error_detail", opt(c.last_error_detail)},
         {"created_at", c.created_at},
         {"updated_at", c.updated_at}};
  // Shared columns get channel-specific names: account_id goes out as waba_id or as ig_user_id.
  // Any channel other than "whatsapp" takes the Instagram branch, so a third channel would need
  // its own case.
  if (c.channel == "whatsapp") {
    j["waba_id"] = opt(c.account_id);
    j["phone_number_id"] = opt(c.phone_number_id);
    j["phone_number"] = opt(c.phone_number);
    j["verified_business_name"] = opt(c.verified_business_name);
    j["subscription_status"] = opt(c.subscription_status);
    j["subscribed_at"] = opt(c.subscribed_at);
  } else {
    j["ig_user_id"] = opt(c.account_id);
    j["ig_username"] = opt(c.username);
  }
  return j;
}

Json template_wire(const storage::ProviderTemplateRow& t) {
  // With exceptions turned off, bad JSON yields a discarded value instead of throwing. Both that
  // and valid JSON that isn't a list, such as {"a":1}, become [], so clients can rely on an array.
  Json vars = Json::parse(t.variable_schema, nullptr, false);
  if (vars.is_discarded() || !vars.is_array()) vars = Json::array();
  return Json{{"id", t.id},
              {"name", t.name},
              {"language", t.language},
              {"category", t.category},
              {"status", t.status},
              {"body_text", t.body_text},
              {"variable_schema", vars},
              {"required_media_type", opt(t.required_media_type)},
              {"supported", t.supported}};
}

Json flow_wire(const storage::FlowRow& f) {
  return Json{{"id", f.id},
              {"name", f.name},
              {"status", f.status},
              {"last_error_summary", opt(f.last_error_summary)},
              {"created_at", f.created_at},
              {"updated_at", f.updated_at}};
}

// private_key is left out on purpose of the field list; even in sealed form it has no place in an
// answer.
Json flow_key_wire(const storage::FlowKeyRow& k) {
  return Json{{"connection_id", k.connection_id},
              {"public_key", k.public_key},
              {"created_at", k.created_at},
              {"uploaded_to_meta_at", opt(k.uploaded_to_meta_at)}};
}

// organization_id is internal and isn't sent.
Json media_wire(const storage::MediaAssetRow& m) {
  return Json{{"id", m.id},
              {"safe_filename", m.safe_filename},
              {"original_filename", m.original_filename},
              {"content_type", m.content_type},
              {"media_type", m.media_type},
              {"byte_size", m.byte_size},
              {"status", m.status},
              {"created_at", m.created_at}};
}

}  // namespace quorvia::channels
