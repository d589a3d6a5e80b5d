/*
 * Stores audit events and reads them back for one organization, and looks up the name to show for
 * a user. insert and list name the same thirteen columns in the same order, and values are matched
 * to them by position. A new column therefore has to be added to both statements, the binds and
 * the reads together.
 */
#include "storage/audit_store.hpp"

namespace quorvia::storage {

void AuditStore::insert(const AuditRow& a) {
  auto st = db_.prepare(
      "INSERT INTO audit_events (id, organization_id, actor_id, actor_display_name, action, "
      "entity_type, entity_id, entity_label, summary, changes, metadata, severity, created_at) "
      "VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13)");
  st.bind(1, a.id)
      .bind(2, a.organization_id)
      .bind(3, a.actor_id)
      .bind(4, a.actor_display_name)
      .bind(5, a.action)
      .bind(6, a.entity_type)
      .bind(7, a.entity_id)
      .bind(8, a.entity_label)
      .bind(9, a.summary)
      .bind(10, a.changes)
      .bind(11, a.metadata)
      .bind(12, a.severity)
      .bind(13, a.created_at);
  st.run();
}

std::vector<AuditRow> AuditStore::list(const std::string& organization_id, std::int64_t limit) {
  // seq settles the order of events with an equal created_at, so the latest insert still comes
  // first. SQLite treats a negative limit as no limit.
  auto st = db_.prepare(
      "SELECT id, organization_id, actor_id, actor_display_name, action, entity_type, entity_id, "
      "entity_label, summary, changes, metadata, severity, created_at FROM audit_events "
      "WHERE organization_id = ?1 ORDER BY created_at DESC, seq DESC LIMIT ?2");
  st.bind(1, organization_id).bind(2, limit);
  std::vector<AuditRow> out;
  while (st.step()) {
    AuditRow a;
    a.id = st.text(0);
    a.organization_id = st.text(1);
    a.actor_id = st.opt_text(2);
    a.actor_display_name = st.text(3);
    a.action = st.text(4);
    a.entity_type = st.text(5);
    a.entity_id = st.text(6);
    a.entity_label = st.text(7);
    a.summary = st.text(8);
    a.changes = st.text(9);
    a.metadata = st.text(10);
    a.severity = st.text(11);
    a.created_at = st.text(12);
    out.push_back(std::move(a));
  }
  return out;
}

std::string AuditStore::user_display_name(const std::string& user_id) {
  // NULLIF turns an empty display_name into NULL so that COALESCE moves on to the joined names: ''
  // with "Ana" and "Lee" gives "Ana Lee". An unknown user id gives an empty string.
  auto st = db_.prepare(
      "SELECT COALESCE(NULLIF(display_name, ''), TRIM(first_name || ' ' || last_name), email) "
      "FROM users WHERE id = ?1");
  st.bind(1, user_id);
  return st.step() ? st.text(0) : std::string();
}

}  // namespace quorvia::storage
