/*
 * Turns a console change into audit rows: reason() vets the operator's text, and record() fills
 * the platform row, then reuses its actor, target and time for the workspace entry. Both rows
 * carry the same timestamp, so the two trails can be matched.
 */
#include "domains/controls/console_audit.hpp"

#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "core/fields.hpp"

namespace quorvia {

result<std::string> ConsoleAudit::reason(const nlohmann::json& body) {
  auto it = body.find("reason");
  // A missing or non-string reason becomes empty text and so fails the length check below, as does
  // a reason of ten spaces, which trims to nothing.
  std::string text = it != body.end() && it->is_string() ? trim(it->get<std::string>()) : "";
  auto n = char_count(text);
  if (n < 10 || n > 500) {
    return make_error(ErrorKind::invalid, "Reason must be between 10 and 500 characters.",
                      "reason");
  }
  return text;
}

void ConsoleAudit::record(const AuthContext& op, const ConsoleChange& c, const std::string& why) {
  auto actor = store_.user(op.user_id);
  storage::PlatformAuditRow row;
  row.id = crypto::new_id();
  row.actor_id = op.user_id;
  row.actor_display_name = actor ? actor->name() : "";
  row.actor_email = actor ? actor->email : "";
  row.action = c.action;
  row.target_type = c.target_type;
  row.target_id = c.target_id;
  row.target_label = c.target_label;
  row.workspace_id = c.workspace_id;
  row.reason = why;
  row.metadata = c.metadata.dump();
  row.created_at = now_iso();
  store_.insert_audit(row);
  // Changes tied to no workspace, such as creating a flag, stop at the platform row.
  if (!c.workspace_id) return;
  AuditEntry entry;
  entry.action = c.action;
  entry.entity_type = c.target_type;
  entry.entity_id = c.target_id;
  entry.entity_label = c.target_label;
  entry.summary =
      "Platform operator " + row.actor_display_name + " (" + row.actor_email + "): " + why;
  // The workspace entry repeats the reason inside its metadata, while the platform row keeps it in
  // a field of its own.
  entry.metadata = c.metadata;
  entry.metadata["reason"] = why;
  entry.severity = "warning";
  audit_.record_as(*c.workspace_id, {op.user_id, row.actor_display_name}, entry, row.created_at);
}

}  // namespace quorvia
