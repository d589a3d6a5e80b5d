/*
 * Runs the SQL behind feature flags and their targets and turns the rows into FlagRow and
 * FlagTargetRow values. Flag and target reads each share one SELECT builder, paired with a reader
 * that picks columns by position, so a column added or moved in one must be matched in the other.
 * Display names, labels and the target count are worked out by the query at read time and are not
 * written back. Targets hang on a flag by its key, not its id.
 */
#include "domains/controls/flag_store.hpp"

namespace quorvia::storage {

namespace {

// NULLIF turns an empty display name into NULL so that COALESCE moves on to the joined names. The
// final '' also covers a LEFT JOIN that found no user, where all the columns are NULL.
constexpr const char* kUserName =
    "COALESCE(NULLIF({u}.display_name, ''), TRIM({u}.first_name || ' ' || {u}.last_name), '')";

// Fills in the table alias wherever {u} stands: with "cu", {u}.display_name becomes
// cu.display_name. The search starts again from the front after each replacement, so an alias that
// itself held {u} would loop forever.
std::string user_name_sql(const std::string& alias) {
  std::string s = kUserName;
  for (auto at = s.find("{u}"); at != std::string::npos; at = s.find("{u}")) {
    s.replace(at, 3, alias);
  }
  return s;
}

// users is joined twice, as cu for the creator and uu for the last updater. LEFT JOIN keeps a flag
// whose created_by or updated_by is NULL or matches no user.
std::string flag_select() {
  return "SELECT f.id, f.key, f.name, f.description, f.classification, f.status, f.created_at, "
         "f.updated_at, f.enabled, f.rollout_percentage, (SELECT COUNT(*) FROM "
         "feature_flag_targets t WHERE t.flag_key = f.key), " +
         user_name_sql("cu") + ", " + user_name_sql("uu") +
         ", f.created_by, f.updated_by FROM feature_flags f LEFT JOIN users cu ON cu.id = "
         "f.created_by LEFT JOIN users uu ON uu.id = f.updated_by";
}

FlagRow read_flag(const Stmt& st) {
  FlagRow f;
  f.id = st.text(0);
  f.key = st.text(1);
  f.name = st.text(2);
  f.description = st.text(3);
  f.classification = st.text(4);
  f.status = st.text(5);
  f.created_at = st.text(6);
  f.updated_at = st.text(7);
  f.enabled = st.boolean(8);
  f.rollout_percentage = st.integer(9);
  f.target_count = st.integer(10);
  f.created_by_name = st.is_null(11) ? "" : st.text(11);
  f.updated_by_name = st.is_null(12) ? "" : st.text(12);
  f.created_by = st.opt_text(13);
  f.updated_by = st.opt_text(14);
  return f;
}

// The CASE has no ELSE, so a target type other than workspace or user gets a NULL label, as does
// an id that matches no row.
std::string target_select() {
  return "SELECT t.id, t.flag_key, t.target_type, t.target_id, t.enabled, t.created_at, "
         "CASE t.target_type WHEN 'workspace' THEN (SELECT o.name FROM organizations o WHERE "
         "o.id = t.target_id) WHEN 'user' THEN (SELECT " +
         user_name_sql("u") +
         " FROM users u WHERE u.id = t.target_id) END FROM feature_flag_targets t";
}

FlagTargetRow read_target(const Stmt& st) {
  FlagTargetRow t;
  t.id = st.text(0);
  t.flag_key = st.text(1);
  t.target_type = st.text(2);
  t.target_id = st.text(3);
  t.enabled = st.boolean(4);
  t.created_at = st.text(5);
  // A missing or empty label falls back to the raw target id.
  t.target_label = st.is_null(6) || st.text(6).empty() ? t.target_id : st.text(6);
  return t;
}

}  // namespace

std::vector<FlagRow> FlagStore::list() {
  // The comparison sorts as 0 or 1, which puts archived flags after the rest, each group in key
  // order.
  auto st = db_.prepare(flag_select() + " ORDER BY f.status = 'archived', f.key");
  std::vector<FlagRow> out;
  while (st.step()) out.push_back(read_flag(st));
  return out;
}

std::optional<FlagRow> FlagStore::find(const std::string& id) {
  auto st = db_.prepare(flag_select() + " WHERE f.id = ?1");
  st.bind(1, id);
  if (!st.step()) return std::nullopt;
  return read_flag(st);
}

std::optional<FlagRow> FlagStore::find_by_key(const std::string& key) {
  auto st = db_.prepare(flag_select() + " WHERE f.key = ?1");
  st.bind(1, key);
  if (!st.step()) return std::nullopt;
  return read_flag(st);
}

void FlagStore::insert(const FlagRow& f) {
  auto st = db_.prepare(
      "INSERT INTO feature_flags (id, key, name, description, classification, status, enabled, "
      "rollout_percentage, created_by, updated_by, created_at, updated_at) VALUES "
      "(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12)");
  st.bind(1, f.id)
      .bind(2, f.key)
      .bind(3, f.name)
      .bind(4, f.description)
      .bind(5, f.classification)
      .bind(6, f.status)
      .bind(7, f.enabled)
      .bind(8, f.rollout_percentage)
      .bind(9, f.created_by)
      .bind(10, f.updated_by)
      .bind(11, f.created_at)
      .bind(12, f.updated_at);
  st.run();
}

// Writes only these five columns: a changed key, name, description or classification in f is not
// stored. An id that matches no row changes nothing.
void FlagStore::update(const FlagRow& f) {
  auto st = db_.prepare(
      "UPDATE feature_flags SET enabled = ?2, rollout_percentage = ?3, status = ?4, "
      "updated_by = ?5, updated_at = ?6 WHERE id = ?1");
  st.bind(1, f.id)
      .bind(2, f.enabled)
      .bind(3, f.rollout_percentage)
      .bind(4, f.status)
      .bind(5, f.updated_by)
      .bind(6, f.updated_at);
  st.run();
}

std::vector<FlagTargetRow> FlagStore::targets(const std::string& flag_key) {
  auto st = db_.prepare(target_select() + " WHERE t.flag_key = ?1 ORDER BY t.created_at, t.id");
  st.bind(1, flag_key);
  std::vector<FlagTargetRow> out;
  while (st.step()) out.push_back(read_target(st));
  return out;
}

std::optional<FlagTargetRow> FlagStore::target(const std::string& flag_key, const std::string& id) {
  // Both must match, so the id of a target on another flag yields nullopt.
  auto st = db_.prepare(target_select() + " WHERE t.flag_key = ?1 AND t.id = ?2");
  st.bind(1, flag_key).bind(2, id);
  if (!st.step()) return std::nullopt;
  return read_target(st);
}

bool FlagStore::insert_target(const FlagTargetRow& t) {
  auto st = db_.prepare(
      "INSERT INTO feature_flag_targets (id, flag_key, target_type, target_id, enabled, "
      "created_at) VALUES (?1,?2,?3,?4,?5,?6)");
  st.bind(1, t.id)
      .bind(2, t.flag_key)
      .bind(3, t.target_type)
      .bind(4, t.target_id)
      .bind(5, t.enabled)
      .bind(6, t.created_at);
  return static_cast<bool>(st.run());
}

void FlagStore::delete_target(const std::string& id) {
  auto st = db_.prepare("DELETE FROM feature_flag_targets WHERE id = ?1");
  st.bind(1, id);
  st.run();
}

std::optional<std::string> FlagStore::workspace_name(const std::string& id) {
  auto st = db_.prepare("SELECT name FROM organizations WHERE id = ?1");
  st.bind(1, id);
  if (!st.step()) return std::nullopt;
  return st.text(0);
}

// nullopt means no such user; a user without any name gives an empty string instead.
std::optional<std::string> FlagStore::user_name(const std::string& id) {
  auto st = db_.prepare("SELECT " + user_name_sql("u") + " FROM users u WHERE u.id = ?1");
  st.bind(1, id);
  if (!st.step()) return std::nullopt;
  return st.text(0);
}

}  // namespace quorvia::storage
