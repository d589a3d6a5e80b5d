/*
 * Keeps task rows in SQLite through prepared statements. The lookups, the list and the update all
 * filter on organization_id next to the id, so a row of another organization behaves as if it did
 * not exist. Reading goes from a statement through read() into a TaskRow, and writing goes the
 * other way through numbered parameters. Changes to a stored row pass through a version check, so
 * a writer holding an older copy changes nothing.
 */
#include "domains/tickets/task_store.hpp"

namespace quorvia::storage {

namespace {

// The order here is a contract: read() takes these columns by index 0 to 13 and insert() binds
// them as ?1 to ?14. A new column has to be added in all three places at the same position.
const char* kCols =
    "id, organization_id, title, description, status, priority, due_at, assigned_membership_id, "
    "customer_id, created_by_user_id, completed_at, version, created_at, updated_at";

TaskRow read(const Stmt& st) {
  TaskRow t;
  t.id = st.text(0);
  t.organization_id = st.text(1);
  t.title = st.text(2);
  t.description = st.text(3);
  t.status = st.text(4);
  t.priority = st.text(5);
  t.due_at = st.opt_text(6);
  t.assigned_membership_id = st.opt_text(7);
  t.customer_id = st.opt_text(8);
  t.created_by_user_id = st.opt_text(9);
  t.completed_at = st.opt_text(10);
  t.version = st.integer(11);
  t.created_at = st.text(12);
  t.updated_at = st.text(13);
  return t;
}

// An empty filter value makes its own test true, which switches that filter off. The count and the
// page query share this text and the same binder, so the total describes the same set of rows that
// is paged.
const char* kWhere =
    " WHERE organization_id = ?1 AND (?2 = '' OR status = ?2) AND (?3 = '' OR priority = ?3)"
    " AND (?4 = '' OR assigned_membership_id = ?4)"
    " AND (?5 = '' OR title LIKE ?5 ESCAPE '\\' OR description LIKE ?5 ESCAPE '\\')";

// Escapes the LIKE wildcards so that user text matches literally: 5%_a becomes %5\%\_a%. Empty
// input stays empty, because the ?5 = '' test in kWhere depends on it.
std::string like_pattern(const std::string& s) {
  if (s.empty()) return s;
  std::string out = "%";
  for (char c : s) {
    if (c == '%' || c == '_' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "%";
}

}  // namespace

TaskPage TaskStore::list(const TaskQuery& q) {
  TaskPage page;
  std::string pattern = like_pattern(q.search);
  auto bind = [&](Stmt& st) {
    st.bind(1, q.organization_id)
        .bind(2, q.status)
        .bind(3, q.priority)
        .bind(4, q.assigned_membership_id)
        .bind(5, pattern);
  };
  {
    auto st = db_.prepare(std::string("SELECT COUNT(*) FROM tasks") + kWhere);
    bind(st);
    st.step();
    page.total = st.integer(0);
  }
  // Rows created at the same moment are ordered by rowid, which keeps their order fixed from one
  // page to the next.
  auto st = db_.prepare(std::string("SELECT ") + kCols + " FROM tasks" + kWhere +
                        " ORDER BY created_at DESC, rowid DESC LIMIT ?6 OFFSET ?7");
  bind(st);
  st.bind(6, q.limit).bind(7, q.offset);
  while (st.step()) page.items.push_back(read(st));
  return page;
}

std::optional<TaskRow> TaskStore::find(const std::string& organization_id, const std::string& id) {
  auto st = db_.prepare(std::string("SELECT ") + kCols +
                        " FROM tasks WHERE organization_id = ?1 AND id = ?2");
  st.bind(1, organization_id).bind(2, id);
  if (!st.step()) return std::nullopt;
  return read(st);
}

void TaskStore::insert(const TaskRow& t) {
  auto st = db_.prepare(std::string("INSERT INTO tasks (") + kCols +
                        ") VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14)");
  st.bind(1, t.id)
      .bind(2, t.organization_id)
      .bind(3, t.title)
      .bind(4, t.description)
      .bind(5, t.status)
      .bind(6, t.priority)
      .bind(7, t.due_at)
      .bind(8, t.assigned_membership_id)
      .bind(9, t.customer_id)
      .bind(10, t.created_by_user_id)
      .bind(11, t.completed_at)
      .bind(12, t.version)
      .bind(13, t.created_at)
      .bind(14, t.updated_at);
  st.run();
}

// The row carries the new version while expected is the one it was read with. customer_id and
// created_by_user_id are not written, so changes to them in the row are not saved.
bool TaskStore::update_if_version(const TaskRow& t, std::int64_t expected) {
  auto st = db_.prepare(
      "UPDATE tasks SET title = ?3, description = ?4, status = ?5, priority = ?6, due_at = ?7, "
      "assigned_membership_id = ?8, completed_at = ?9, version = ?10, updated_at = ?11 "
      "WHERE organization_id = ?1 AND id = ?2 AND version = ?12");
  st.bind(1, t.organization_id)
      .bind(2, t.id)
      .bind(3, t.title)
      .bind(4, t.description)
      .bind(5, t.status)
      .bind(6, t.priority)
      .bind(7, t.due_at)
      .bind(8, t.assigned_membership_id)
      .bind(9, t.completed_at)
      .bind(10, t.version)
      .bind(11, t.updated_at)
      .bind(12, expected);
  st.run();
  // sqlite3_changes reports on the latest write of this connection, so it has to be read before
  // another statement runs. Zero means that the id, the organization or the version did not match.
  return sqlite3_changes(db_.handle()) > 0;
}

bool TaskStore::active_membership(const std::string& organization_id,
                                  const std::string& membership_id) {
  auto st = db_.prepare(
      "SELECT 1 FROM memberships WHERE organization_id = ?1 AND id = ?2 AND status = 'active'");
  st.bind(1, organization_id).bind(2, membership_id);
  return st.step();
}

bool TaskStore::customer_exists(const std::string& organization_id, const std::string& id) {
  auto st = db_.prepare("SELECT 1 FROM customers WHERE organization_id = ?1 AND id = ?2");
  st.bind(1, organization_id).bind(2, id);
  return st.step();
}

}  // namespace quorvia::storage
