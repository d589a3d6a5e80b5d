/*
 * Turns audit entries into stored rows, and rows back into JSON for the workspace's list. record
 * looks up the actor's name and the current time, then goes through record_as, which builds and
 * inserts the row. Changes and metadata are stored as JSON text and parsed again on reading.
 */
#include "services/audit_log.hpp"

#include "core/clock.hpp"
#include "core/crypto.hpp"

namespace quorvia {

using Json = nlohmann::json;

namespace {

// The fallback also sets the expected type: with an array fallback, the text "{}" gives [], and so
// does text that isn't JSON.
Json parsed(const std::string& text, Json fallback) {
  Json j = Json::parse(text, nullptr, false);
  return j.is_discarded() || j.type() != fallback.type() ? fallback : j;
}

Json wire(const storage::AuditRow& a) {
  return Json{{"id", a.id},
              {"actor_id", a.actor_id ? Json(*a.actor_id) : Json(nullptr)},
              {"actor_display_name", a.actor_display_name},
              {"action", a.action},
              {"entity_type", a.entity_type},
              {"entity_id", a.entity_id},
              {"entity_label", a.entity_label},
              {"summary", a.summary},
              {"changes", parsed(a.changes, Json::array())},
              {"metadata", parsed(a.metadata, Json::object())},
              {"severity", a.severity},
              {"created_at", a.created_at}};
}

}  // namespace

Json audit_change(const std::string& field, Json before, Json after) {
  return Json{{"field", field}, {"before", std::move(before)}, {"after", std::move(after)}};
}

void AuditLog::record(const AuthContext& actor, const AuditEntry& entry) {
  // The name is looked up now and stored with the event, beside the id.
  AuditActor who{actor.user_id, store_.user_display_name(actor.user_id)};
  record_as(actor.organization_id, who, entry, now_iso());
}

void AuditLog::record_as(const std::string& organization_id, const AuditActor& actor,
                         const AuditEntry& e, const std::string& created_at) {
  storage::AuditRow row;
  row.id = crypto::new_id();
  row.organization_id = organization_id;
  row.actor_id = actor.id;
  row.actor_display_name = actor.display_name;
  row.action = e.action;
  row.entity_type = e.entity_type;
  row.entity_id = e.entity_id;
  row.entity_label = e.entity_label;
  row.summary = e.summary;
  // A value of the wrong JSON type is replaced by an empty one, not refused, so the event is still
  // written.
  row.changes = e.changes.is_array() ? e.changes.dump() : "[]";
  row.metadata = e.metadata.is_object() ? e.metadata.dump() : "{}";
  row.severity = e.severity;
  row.created_at = created_at;
  store_.insert(row);
}

Json AuditLog::list(const AuthContext& caller) {
  Json out = Json::array();
  for (const auto& row : store_.list(caller.organization_id, kListLimit)) out.push_back(wire(row));
  return out;
}

}  // namespace quorvia
