/*
 * Holds the SQLite statements behind the platform service: paged listings, status changes, session
 * revocation, support sessions, identity checks, audit rows and automation pauses. Methods that
 * run several statements open no transaction themselves and count on the caller's to keep them
 * together. Column lists and the readers that decode them match by position, so they must change
 * together. Sessions live in session_families, where setting revoked_at ends one; a support
 * session shares its id with its family. Session and identity-check times are integer
 * milliseconds, while audit and update times are ISO text.
 */
#include "domains/platform/platform_store.hpp"

#include "core/clock.hpp"
#include "core/fields.hpp"

namespace quorvia::storage {

namespace {

// Needs organizations under the alias o. read_workspace reads these columns by position, and the
// last one counts active memberships, not all of them.
constexpr const char* kWorkspaceColumns =
    "o.id, o.name, o.slug, o.status, o.subscription_status, o.created_at, o.read_only, "
    "o.is_platform, (SELECT COUNT(*) FROM memberships m WHERE m.organization_id = o.id "
    "AND m.status = 'active')";

// The indexes follow kWorkspaceColumns, so a column added in the middle there shifts the ones
// after it here.
PlatformWorkspace read_workspace(const Stmt& st) {
  PlatformWorkspace w;
  w.id = st.text(0);
  w.name = st.text(1);
  w.slug = st.text(2);
  w.status = st.text(3);
  w.subscription_status = st.text(4);
  w.created_at = st.text(5);
  w.read_only = st.boolean(6);
  w.is_platform = st.boolean(7);
  w.member_count = st.integer(8);
  return w;
}

// Needs users as u and platform_role_assignments as r. The join has to be a LEFT JOIN, or accounts
// without a platform role would drop out.
constexpr const char* kUserColumns =
    "u.id, u.email, u.first_name, u.last_name, u.display_name, u.status, u.created_at, "
    "u.is_superuser, u.mfa_enabled, r.role_type, r.assigned_at";

// Accounts that hold console access: the older designation or a platform role.
constexpr const char* kAdministrator = "(u.is_superuser = 1 OR r.role_type IS NOT NULL)";

// Decodes kUserColumns by position. The last two are null for accounts without a role, hence
// opt_text. workspace_slugs is not filled here; users() adds it afterwards.
PlatformUser read_user(const Stmt& st) {
  PlatformUser u;
  u.id = st.text(0);
  u.email = st.text(1);
  u.first_name = st.text(2);
  u.last_name = st.text(3);
  u.display_name = st.text(4);
  u.status = st.text(5);
  u.created_at = st.text(6);
  u.is_superuser = st.boolean(7);
  u.mfa_enabled = st.boolean(8);
  u.platform_role = st.opt_text(9);
  u.role_assigned_at = st.opt_text(10);
  return u;
}

// Families that can still be refreshed: not revoked, and a refresh token not yet expired.
constexpr const char* kLiveFamily =
    "f.revoked_at IS NULL AND f.kind = 'user' AND EXISTS (SELECT 1 FROM refresh_tokens t "
    "WHERE t.family_id = f.id AND t.used_at IS NULL AND t.expires_at > ?9)";

// Reports the rows changed by the latest finished insert, update or delete on this connection, so
// read it right after run() and before another write.
std::int64_t changes(Db& db) { return sqlite3_changes(db.handle()); }

}  // namespace

// Prefers the display name. Otherwise it joins first and last name, and the trim removes the stray
// space when one is missing; with no names at all the result is empty.
std::string PlatformUser::name() const {
  if (!display_name.empty()) return display_name;
  return trim(first_name + " " + last_name);
}

// Builds a "contains" pattern and escapes LIKE's wildcards: 50%_a becomes %50\%\_a%. Queries must
// add ESCAPE '\' for the backslashes to work. Empty text gives %%, which matches any non-null
// value.
std::string like_pattern(const std::string& text) {
  std::string out = "%";
  for (char c : text) {
    if (c == '%' || c == '_' || c == '\\') out += '\\';
    out += c;
  }
  return out + "%";
}

// Returns the first column of the first row, or 0 when there is no row. Arguments are bound in
// order from ?1, so args[0] fills ?1, and they are all bound as text.
std::int64_t PlatformStore::scalar(const std::string& sql, const std::vector<std::string>& args) {
  auto st = db_.prepare(sql);
  for (std::size_t i = 0; i < args.size(); ++i) st.bind(static_cast<int>(i) + 1, args[i]);
  return st.step() ? st.integer(0) : 0;
}

// Lets callers work on a database where an optional table has not been created.
bool PlatformStore::has_table(const std::string& table) {
  return scalar("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?1", {table}) >
         0;
}

// Counts the rows of one table, for the whole platform when organization_id is empty, else for
// that workspace. A missing table counts as 0. The table name is joined into the SQL, since names
// cannot be bound as parameters.
std::int64_t PlatformStore::count_rows(const std::string& table,
                                       const std::string& organization_id) {
  if (!has_table(table)) return 0;
  // The name comes from this file's own lists, never from a request.
  if (organization_id.empty()) return scalar("SELECT COUNT(*) FROM \"" + table + "\"");
  // Messages are tied to a workspace through their conversation, so this count needs the join.
  // Other tables are expected to have an organization_id column.
  if (table == "messages") {
    return scalar(
        "SELECT COUNT(*) FROM messages m JOIN conversations c ON c.id = m.conversation_id "
        "WHERE c.organization_id = ?1",
        {organization_id});
  }
  return scalar("SELECT COUNT(*) FROM \"" + table + "\" WHERE organization_id = ?1",
                {organization_id});
}

// Returns one page, newest first, and writes the number of all matches to total, which must not be
// null.
std::vector<PlatformWorkspace> PlatformStore::workspaces(const std::string& search,
                                                         std::int64_t limit, std::int64_t offset,
                                                         std::int64_t* total) {
  // Count and page share this clause, so the total fits the listing. ?1 is the raw search text,
  // and an empty one switches the filter off; ?2 is the escaped pattern.
  std::string where =
      " WHERE (?1 = '' OR o.name LIKE ?2 ESCAPE '\\' OR o.slug LIKE ?2 ESCAPE '\\')";
  std::string pattern = like_pattern(search);
  *total = scalar("SELECT COUNT(*) FROM organizations o" + where, {search, pattern});
  // The id breaks ties between equal creation times, so rows do not move between pages from one
  // query to the next.
  auto st = db_.prepare(std::string("SELECT ") + kWorkspaceColumns + " FROM organizations o" +
                        where + " ORDER BY o.created_at DESC, o.id LIMIT ?3 OFFSET ?4");
  st.bind(1, search).bind(2, pattern).bind(3, limit).bind(4, offset);
  std::vector<PlatformWorkspace> out;
  while (st.step()) out.push_back(read_workspace(st));
  return out;
}

// An unknown id gives nullopt, which the service turns into a "not found" error.
std::optional<PlatformWorkspace> PlatformStore::workspace(const std::string& id) {
  auto st = db_.prepare(std::string("SELECT ") + kWorkspaceColumns +
                        " FROM organizations o WHERE o.id = ?1");
  st.bind(1, id);
  if (!st.step()) return std::nullopt;
  return read_workspace(st);
}

// Writes the status as given and does not report an unknown id; callers look up the workspace
// first.
void PlatformStore::set_workspace_status(const std::string& id, const std::string& status) {
  auto st = db_.prepare("UPDATE organizations SET status = ?2 WHERE id = ?1");
  st.bind(1, id).bind(2, status);
  st.run();
}

void PlatformStore::set_workspace_read_only(const std::string& id, bool read_only) {
  auto st = db_.prepare("UPDATE organizations SET read_only = ?2 WHERE id = ?1");
  st.bind(1, id).bind(2, read_only);
  st.run();
}

// The workspace's standing and its billing record change together (the caller's transaction),
// so the console, the write guard and the billing screen never disagree.
void PlatformStore::set_subscription_status(const std::string& id, const std::string& status) {
  auto st = db_.prepare("UPDATE organizations SET subscription_status = ?2 WHERE id = ?1");
  st.bind(1, id).bind(2, status);
  st.run();
  // Without a billing table, the status on the organization row is the whole change.
  if (!has_table("billing_subscriptions")) return;
  // The fee and currency values apply when the workspace has no billing row yet. An existing row
  // keeps its own, and just status and updated_at change.
  auto bill = db_.prepare(
      "INSERT INTO billing_subscriptions (organization_id, status, setup_fee_required, "
      "setup_fee_kobo, monthly_fee_kobo, currency, updated_at) VALUES (?1, ?2, 1, 500000, "
      "250000, 'KES', ?3) ON CONFLICT (organization_id) DO UPDATE SET status = excluded.status, "
      "updated_at = excluded.updated_at");
  bill.bind(1, id).bind(2, status).bind(3, now_iso());
  bill.run();
}

// Sets the subscription status and the platform flag in one statement. It leaves the billing table
// alone, unlike set_subscription_status. The flag is what may_suspend checks.
void PlatformStore::mark_platform_workspace(const std::string& id,
                                            const std::string& subscription_status,
                                            bool is_platform) {
  auto st = db_.prepare(
      "UPDATE organizations SET subscription_status = ?2, is_platform = ?3 WHERE id = ?1");
  st.bind(1, id).bind(2, subscription_status).bind(3, is_platform);
  st.run();
}

// Workspaces with an empty or null status are left out, so the counts may add up to less than the
// number of workspaces.
std::map<std::string, std::int64_t> PlatformStore::subscriptions_by_status() {
  auto st = db_.prepare(
      "SELECT subscription_status, COUNT(*) FROM organizations WHERE subscription_status <> '' "
      "GROUP BY subscription_status ORDER BY subscription_status");
  std::map<std::string, std::int64_t> out;
  while (st.step()) out[st.text(0)] = st.integer(1);
  return out;
}

// Lists accounts, newest first, by matching email, display name or full name. It writes the number
// of all matches to total, which must not be null.
std::vector<PlatformUser> PlatformStore::users(const std::string& search, bool administrators_only,
                                               std::int64_t limit, std::int64_t offset,
                                               std::int64_t* total) {
  // The search alternatives are enclosed in parentheses so that the administrator condition added
  // below applies to all of them, not just to the last OR.
  std::string from =
      " FROM users u LEFT JOIN platform_role_assignments r ON r.user_id = u.id WHERE (?1 = '' "
      "OR u.email LIKE ?2 ESCAPE '\\' OR u.display_name LIKE ?2 ESCAPE '\\' OR "
      "(u.first_name || ' ' || u.last_name) LIKE ?2 ESCAPE '\\')";
  if (administrators_only) from += std::string(" AND ") + kAdministrator;
  std::string pattern = like_pattern(search);
  *total = scalar("SELECT COUNT(*)" + from, {search, pattern});
  auto st = db_.prepare(std::string("SELECT ") + kUserColumns + from +
                        " ORDER BY u.created_at DESC, u.id LIMIT ?3 OFFSET ?4");
  st.bind(1, search).bind(2, pattern).bind(3, limit).bind(4, offset);
  std::vector<PlatformUser> out;
  while (st.step()) out.push_back(read_user(st));
  // Runs one more query per account on the page, so its cost grows with limit. Memberships of any
  // status contribute a slug.
  for (auto& u : out) {
    auto slugs = db_.prepare(
        "SELECT o.slug FROM memberships m JOIN organizations o ON o.id = m.organization_id "
        "WHERE m.user_id = ?1 ORDER BY o.slug");
    slugs.bind(1, u.id);
    while (slugs.step()) u.workspace_slugs.push_back(slugs.text(0));
  }
  return out;
}

// Same columns as users(), but workspace_slugs stays empty.
std::optional<PlatformUser> PlatformStore::user(const std::string& id) {
  auto st = db_.prepare(std::string("SELECT ") + kUserColumns +
                        " FROM users u LEFT JOIN platform_role_assignments r ON r.user_id = u.id "
                        "WHERE u.id = ?1");
  st.bind(1, id);
  if (!st.step()) return std::nullopt;
  return read_user(st);
}

// Changes the status alone. Ending the account's sessions is a separate call, which update_user
// makes on deactivation.
void PlatformStore::set_user_status(const std::string& id, const std::string& status) {
  auto st = db_.prepare("UPDATE users SET status = ?2 WHERE id = ?1");
  st.bind(1, id).bind(2, status);
  st.run();
}

void PlatformStore::set_superuser(const std::string& id, bool on) {
  auto st = db_.prepare("UPDATE users SET is_superuser = ?2 WHERE id = ?1");
  st.bind(1, id).bind(2, on);
  st.run();
}

// An account has at most one platform role. Assigning another overwrites the row along with its
// time and assigner, so the earlier role survives just in the audit metadata.
void PlatformStore::set_platform_role(const std::string& user_id,
                                      const std::optional<std::string>& role,
                                      const std::string& by) {
  // No role means no row, which is how the queries recognise an account without one. Deleting a
  // missing row does nothing.
  if (!role) {
    auto st = db_.prepare("DELETE FROM platform_role_assignments WHERE user_id = ?1");
    st.bind(1, user_id);
    st.run();
    return;
  }
  auto st = db_.prepare(
      "INSERT INTO platform_role_assignments (user_id, role_type, assigned_at, assigned_by) "
      "VALUES (?1,?2,?3,?4) ON CONFLICT(user_id) DO UPDATE SET role_type = excluded.role_type, "
      "assigned_at = excluded.assigned_at, assigned_by = excluded.assigned_by");
  st.bind(1, user_id).bind(2, *role).bind(3, now_iso()).bind(4, by);
  st.run();
}

// Role names from active memberships across workspaces. DISTINCT folds equal names, so being
// Manager in two workspaces yields one entry.
std::vector<std::string> PlatformStore::tenant_roles(const std::string& user_id) {
  auto st = db_.prepare(
      "SELECT DISTINCT r.name FROM memberships m JOIN roles r ON r.id = m.role_id "
      "WHERE m.user_id = ?1 AND m.status = 'active' ORDER BY r.name");
  st.bind(1, user_id);
  std::vector<std::string> out;
  while (st.step()) out.push_back(st.text(0));
  return out;
}

// Clears the active and the pending secret and deletes the recovery codes, so nothing from the old
// enrolment remains usable. The two statements belong in the caller's transaction.
void PlatformStore::reset_mfa(const std::string& user_id) {
  auto st = db_.prepare(
      "UPDATE users SET mfa_enabled = 0, mfa_secret = NULL, mfa_pending_secret = NULL "
      "WHERE id = ?1");
  st.bind(1, user_id);
  st.run();
  auto codes = db_.prepare("DELETE FROM recovery_codes WHERE user_id = ?1");
  codes.bind(1, user_id);
  codes.run();
}

// Lists the user's sessions that can still be refreshed, newest first. Support sessions are
// excluded by the kind test in kLiveFamily.
std::vector<FamilyRow> PlatformStore::active_families(const std::string& user_id) {
  auto st = db_.prepare(
      std::string("SELECT f.id, f.created_at, (SELECT MAX(t.created_at) FROM "
                  "refresh_tokens t WHERE t.family_id = f.id), f.ip_address, f.user_agent "
                  "FROM session_families f "
                  "WHERE f.user_id = ?1 AND ") +
      kLiveFamily + " ORDER BY f.created_at DESC");
  // Index 9 is the time parameter inside kLiveFamily. The high number keeps the shared fragment
  // clear of the low ones a query uses for itself.
  st.bind(1, user_id).bind(9, now_ms());
  std::vector<FamilyRow> out;
  while (st.step()) {
    // The newest refresh token's creation time stands for the last activity; the family's own
    // creation time is the fallback when that is null.
    std::int64_t seen = st.is_null(2) ? st.integer(1) : st.integer(2);
    FamilyRow f{st.text(0), iso8601(st.integer(1)), iso8601(seen), std::nullopt, std::nullopt};
    // Address and user agent stay unset when the column is null, which keeps "not recorded" apart
    // from an empty string.
    if (!st.is_null(3)) f.ip_address = st.text(3);
    if (!st.is_null(4)) f.user_agent = st.text(4);
    out.push_back(std::move(f));
  }
  return out;
}

// Returns how many sessions this call ended. Already revoked ones keep their first time and are
// not counted; support sessions are left out by kind.
std::int64_t PlatformStore::revoke_user_families(const std::string& user_id) {
  auto st = db_.prepare(
      "UPDATE session_families SET revoked_at = ?2 WHERE user_id = ?1 AND revoked_at IS NULL "
      "AND kind = 'user'");
  st.bind(1, user_id).bind(2, now_ms());
  st.run();
  return changes(db_);
}

// Both ids must match, so a session cannot be ended under the wrong user. False covers an unknown,
// foreign, already revoked or support session.
bool PlatformStore::revoke_user_family(const std::string& user_id, const std::string& family_id) {
  auto st = db_.prepare(
      "UPDATE session_families SET revoked_at = ?3 WHERE id = ?2 AND user_id = ?1 "
      "AND revoked_at IS NULL AND kind = 'user'");
  st.bind(1, user_id).bind(2, family_id).bind(3, now_ms());
  st.run();
  return changes(db_) > 0;
}

// Has no kind filter, so operators' support sessions in this workspace end together with its
// members' sessions.
std::int64_t PlatformStore::revoke_workspace_families(const std::string& organization_id) {
  auto st = db_.prepare(
      "UPDATE session_families SET revoked_at = ?2 WHERE organization_id = ?1 "
      "AND revoked_at IS NULL");
  st.bind(1, organization_id).bind(2, now_ms());
  st.run();
  return changes(db_);
}

// The subquery repeats the condition of kAdministrator, so a change to who counts as an
// administrator has to be made in both places.
std::int64_t PlatformStore::revoke_administrator_families() {
  auto st = db_.prepare(
      "UPDATE session_families SET revoked_at = ?1 WHERE revoked_at IS NULL AND kind = 'user' "
      "AND user_id IN (SELECT u.id FROM users u LEFT JOIN platform_role_assignments r "
      "ON r.user_id = u.id WHERE u.is_superuser = 1 OR r.role_type IS NOT NULL)");
  st.bind(1, now_ms());
  st.run();
  return changes(db_);
}

// Picks the member whose view a support session takes. The role rank decides first, then the
// earliest joined_at, then the id: an owner who joined last still comes before an administrator
// who joined first. Membership and account must both be active.
std::optional<std::string> PlatformStore::observable_member(const std::string& organization_id) {
  auto st = db_.prepare(
      "SELECT m.user_id FROM memberships m JOIN roles r ON r.id = m.role_id "
      "JOIN users u ON u.id = m.user_id WHERE m.organization_id = ?1 AND m.status = 'active' "
      "AND u.status = 'active' ORDER BY CASE r.role_type WHEN 'owner' THEN 0 "
      "WHEN 'administrator' THEN 1 WHEN 'admin' THEN 1 WHEN 'manager' THEN 2 "
      "WHEN 'agent' THEN 3 WHEN 'viewer' THEN 4 ELSE 5 END, m.joined_at, m.id LIMIT 1");
  st.bind(1, organization_id);
  if (!st.step()) return std::nullopt;
  return st.text(0);
}

// ended_at is not among the inserted columns, so a new row starts open whatever r.ended_at holds.
// started_at is ISO text, whereas expires_at is in milliseconds.
void PlatformStore::insert_support_session(const SupportSessionRow& r, const std::string& reason) {
  auto st = db_.prepare(
      "INSERT INTO platform_support_sessions (id, operator_user_id, organization_id, "
      "member_user_id, reason, started_at, expires_at) VALUES (?1,?2,?3,?4,?5,?6,?7)");
  st.bind(1, r.id)
      .bind(2, r.operator_user_id)
      .bind(3, r.organization_id)
      .bind(4, r.member_user_id)
      .bind(5, reason)
      .bind(6, now_iso())
      .bind(7, r.expires_at);
  st.run();
}

// Returns ended and expired sessions as well, so the caller must look at ended_at and at the
// operator itself.
std::optional<SupportSessionRow> PlatformStore::support_session(const std::string& id) {
  auto st = db_.prepare(
      "SELECT id, operator_user_id, organization_id, member_user_id, expires_at, ended_at "
      "FROM platform_support_sessions WHERE id = ?1");
  st.bind(1, id);
  if (!st.step()) return std::nullopt;
  return SupportSessionRow{st.text(0), st.text(1),    st.text(2),
                           st.text(3), st.integer(4), st.opt_text(5)};
}

// Closes the support row and revokes its session family. The IS NULL conditions make a repeated
// call harmless: the first end time and reason are kept.
void PlatformStore::end_support_session(const std::string& id, const std::string& reason) {
  auto st = db_.prepare(
      "UPDATE platform_support_sessions SET ended_at = ?2, end_reason = ?3 WHERE id = ?1 "
      "AND ended_at IS NULL");
  st.bind(1, id).bind(2, now_iso()).bind(3, reason);
  st.run();
  // Works with the same id because start_support stores the family and the support session under
  // one.
  auto family = db_.prepare(
      "UPDATE session_families SET revoked_at = ?2 WHERE id = ?1 AND revoked_at IS NULL");
  family.bind(1, id).bind(2, now_ms());
  family.run();
}

// Stores the hash that use_step_up looks up. The row starts unused, with expires_at in
// milliseconds.
void PlatformStore::insert_step_up(const std::string& token_hash, const std::string& user_id,
                                   std::int64_t expires_at) {
  auto st = db_.prepare(
      "INSERT INTO platform_step_ups (token_hash, user_id, expires_at) VALUES (?1,?2,?3)");
  st.bind(1, token_hash).bind(2, user_id).bind(3, expires_at);
  st.run();
}

// Tries to spend an identity check and returns an empty string on success, else "invalid", "used"
// or "expired", which the service turns into messages.
std::string PlatformStore::use_step_up(const std::string& token_hash, const std::string& user_id) {
  auto st = db_.prepare(
      "SELECT user_id, expires_at, used_at FROM platform_step_ups WHERE token_hash = ?1");
  st.bind(1, token_hash);
  // Another operator's check reads as no check at all.
  if (!st.step() || st.text(0) != user_id) return "invalid";
  // Tested before the expiry, so a token that was spent and has since expired reads as used.
  if (!st.is_null(2)) return "used";
  // The expiry moment itself is already too late: with expires_at 1000, a call at 999 passes and
  // one at 1000 does not.
  if (st.integer(1) <= now_ms()) return "expired";
  // The used_at IS NULL condition lets one caller win if two present the token at once. The other
  // changes no row and gets "used" below.
  auto use = db_.prepare(
      "UPDATE platform_step_ups SET used_at = ?2 WHERE token_hash = ?1 AND used_at IS NULL");
  use.bind(1, token_hash).bind(2, now_ms());
  use.run();
  return changes(db_) > 0 ? "" : "used";
}

// Appends one audit row. Actor and target names are stored as text, so later renames do not alter
// the record. A null workspace_id marks a change that belongs to no workspace.
void PlatformStore::insert_audit(const PlatformAuditRow& a) {
  auto st = db_.prepare(
      "INSERT INTO platform_audit_events (id, actor_id, actor_display_name, actor_email, action, "
      "target_type, target_id, target_label, workspace_id, reason, metadata, sensitive, "
      "created_at) VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13)");
  st.bind(1, a.id)
      .bind(2, a.actor_id)
      .bind(3, a.actor_display_name)
      .bind(4, a.actor_email)
      .bind(5, a.action)
      .bind(6, a.target_type)
      .bind(7, a.target_id)
      .bind(8, a.target_label)
      .bind(9, a.workspace_id)
      .bind(10, a.reason)
      .bind(11, a.metadata)
      .bind(12, a.sensitive)
      .bind(13, a.created_at);
  st.run();
}

// Returns one page of audit rows, newest first, for a workspace or for the whole platform, and
// writes the number of all matches to total.
std::vector<PlatformAuditRow> PlatformStore::audit(const std::optional<std::string>& workspace_id,
                                                   std::int64_t limit, std::int64_t offset,
                                                   std::int64_t* total) {
  // Without a workspace the clause still mentions ?1 and holds because the empty value is bound as
  // NULL. Both forms thus take the same parameters.
  std::string where = workspace_id ? " WHERE workspace_id = ?1" : " WHERE ?1 IS NULL";
  *total = [&] {
    auto st = db_.prepare("SELECT COUNT(*) FROM platform_audit_events" + where);
    st.bind(1, workspace_id);
    return st.step() ? st.integer(0) : 0;
  }();
  // seq orders rows that share a created_at, such as the two records one update_user call can
  // write.
  auto st = db_.prepare(
      "SELECT id, actor_id, actor_display_name, actor_email, action, target_type, target_id, "
      "target_label, workspace_id, reason, metadata, sensitive, created_at "
      "FROM platform_audit_events" +
      where + " ORDER BY created_at DESC, seq DESC LIMIT ?2 OFFSET ?3");
  st.bind(1, workspace_id).bind(2, limit).bind(3, offset);
  std::vector<PlatformAuditRow> out;
  while (st.step()) {
    // The values must follow both the SELECT list and the field order of PlatformAuditRow.
    out.push_back({st.text(0), st.opt_text(1), st.text(2), st.text(3), st.text(4), st.text(5),
                   st.text(6), st.text(7), st.opt_text(8), st.text(9), st.text(10), st.boolean(11),
                   st.text(12)});
  }
  return out;
}

// Disables the enabled rules and notes which ones, so that resume_automations can restore exactly
// those. Rules that were already disabled get no note and stay off after a resume.
std::int64_t PlatformStore::pause_automations(const std::string& organization_id) {
  if (!has_table("automations")) return 0;
  // One timestamp goes into both the note and the rule's updated_at. Their equality is how a
  // resume recognises an untouched rule, so two separate clock reads would break it.
  std::string now = now_iso();
  // Must run before the update below, since it selects rules that are still enabled. REPLACE swaps
  // an older note for the same rule for the new time.
  auto remember = db_.prepare(
      "INSERT OR REPLACE INTO platform_automation_pauses (automation_id, organization_id, "
      "paused_updated_at) SELECT id, organization_id, ?2 FROM automations "
      "WHERE organization_id = ?1 AND status = 'enabled'");
  remember.bind(1, organization_id).bind(2, now);
  remember.run();
  auto st = db_.prepare(
      "UPDATE automations SET status = 'disabled', updated_at = ?2 "
      "WHERE organization_id = ?1 AND status = 'enabled'");
  st.bind(1, organization_id).bind(2, now);
  st.run();
  return changes(db_);
}

// Enables the rules whose updated_at still equals the time noted at the pause. If a pause wrote
// 10:00 and a rule was saved at 10:20, the two differ and the rule stays as it is.
std::int64_t PlatformStore::resume_automations(const std::string& organization_id) {
  if (!has_table("automations")) return 0;
  // A rule a tenant administrator touched since the pause keeps their decision.
  auto st = db_.prepare(
      "UPDATE automations SET status = 'enabled', updated_at = ?2 WHERE organization_id = ?1 "
      "AND status = 'disabled' AND id IN (SELECT p.automation_id FROM platform_automation_pauses "
      "p WHERE p.organization_id = ?1 AND p.paused_updated_at = automations.updated_at)");
  st.bind(1, organization_id).bind(2, now_iso());
  st.run();
  // Read before the delete below, which would replace the count with its own.
  std::int64_t n = changes(db_);
  // Drops the notes for skipped rules too, so a later resume cannot act on an old pause.
  auto forget = db_.prepare("DELETE FROM platform_automation_pauses WHERE organization_id = ?1");
  forget.bind(1, organization_id);
  forget.run();
  return n;
}

}  // namespace quorvia::storage
