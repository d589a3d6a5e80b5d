/*
 * Holds the SQL for accounts, organizations, memberships, login sessions, two-factor state and
 * server settings. Most methods run one statement, and lookups answer nullopt when no row matches.
 * Where something may be spent only once, such as a refresh token, a recovery code or a TOTP step,
 * the condition sits in the UPDATE itself and the changed-row count tells whether this call won.
 * Expiry and attempt limits are stored and returned here, but it is the caller who must enforce
 * them.
 */
#include "storage/auth_store.hpp"

#include "core/clock.hpp"

namespace quorvia::storage {

namespace {

// read_user picks these columns by position, so the order here and the indexes there must change
// together.
const char* kUserCols =
    "id, email, first_name, last_name, display_name, password_hash, status, is_superuser, "
    "mfa_enabled, mfa_secret, mfa_pending_secret, mfa_last_step";

UserRow read_user(const Stmt& st) {
  UserRow u;
  u.id = st.text(0);
  u.email = st.text(1);
  u.first_name = st.text(2);
  u.last_name = st.text(3);
  u.display_name = st.text(4);
  u.password_hash = st.text(5);
  u.status = st.text(6);
  u.is_superuser = st.boolean(7);
  u.mfa_enabled = st.boolean(8);
  u.mfa_secret = st.opt_text(9);
  u.mfa_pending_secret = st.opt_text(10);
  u.mfa_last_step = st.integer(11);
  return u;
}

OrganizationRow read_org(const Stmt& st) {
  // Filled by position: every query passed here must select id, name, slug, status and created_at
  // in that order.
  return {st.text(0), st.text(1), st.text(2), st.text(3), st.text(4)};
}

}  // namespace

std::optional<std::string> AuthStore::meta(const std::string& key) {
  auto st = db_.prepare("SELECT value FROM server_meta WHERE key = ?1");
  st.bind(1, key);
  if (!st.step()) return std::nullopt;
  return st.text(0);
}

void AuthStore::set_meta(const std::string& key, const std::string& value) {
  // One statement covers both cases: a new key is inserted, and an existing one has its value
  // overwritten with the one just offered (excluded.value).
  auto st = db_.prepare(
      "INSERT INTO server_meta (key, value) VALUES (?1, ?2) "
      "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
  st.bind(1, key).bind(2, value);
  st.run();
}

std::optional<OrganizationRow> AuthStore::organization_by_slug(const std::string& slug) {
  auto st =
      db_.prepare("SELECT id, name, slug, status, created_at FROM organizations WHERE slug = ?1");
  st.bind(1, slug);
  if (!st.step()) return std::nullopt;
  return read_org(st);
}

std::optional<OrganizationRow> AuthStore::organization_by_id(const std::string& id) {
  auto st =
      db_.prepare("SELECT id, name, slug, status, created_at FROM organizations WHERE id = ?1");
  st.bind(1, id);
  if (!st.step()) return std::nullopt;
  return read_org(st);
}

status AuthStore::insert_organization(const OrganizationRow& r) {
  auto st = db_.prepare(
      "INSERT INTO organizations (id, name, slug, status, created_at) VALUES (?1,?2,?3,?4,?5)");
  st.bind(1, r.id).bind(2, r.name).bind(3, r.slug).bind(4, r.status).bind(5, r.created_at);
  return st.run();
}

bool AuthStore::any_organization() {
  // Only existence matters, so the search stops at the first row. seed_demo_data relies on this to
  // leave a database in use alone.
  auto st = db_.prepare("SELECT 1 FROM organizations LIMIT 1");
  return st.step();
}

std::optional<UserRow> AuthStore::user_by_email(const std::string& email) {
  auto st = db_.prepare(std::string("SELECT ") + kUserCols + " FROM users WHERE email = ?1");
  st.bind(1, email);
  if (!st.step()) return std::nullopt;
  return read_user(st);
}

std::optional<UserRow> AuthStore::user_by_id(const std::string& id) {
  auto st = db_.prepare(std::string("SELECT ") + kUserCols + " FROM users WHERE id = ?1");
  st.bind(1, id);
  if (!st.step()) return std::nullopt;
  return read_user(st);
}

status AuthStore::insert_user(const UserRow& u) {
  // The two-factor columns are not listed, so a new user gets the table's defaults for them,
  // whatever the given row holds.
  auto st = db_.prepare(
      "INSERT INTO users (id, email, first_name, last_name, display_name, password_hash, "
      "status, is_superuser, created_at) VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9)");
  st.bind(1, u.id)
      .bind(2, u.email)
      .bind(3, u.first_name)
      .bind(4, u.last_name)
      .bind(5, u.display_name)
      .bind(6, u.password_hash)
      .bind(7, u.status)
      .bind(8, u.is_superuser)
      .bind(9, now_iso());
  return st.run();
}

// Passing nullopt clears the pending secret. The active mfa_secret is not touched, so an enrolment
// under way does not disturb the current one.
void AuthStore::set_mfa_pending(const std::string& user_id,
                                const std::optional<std::string>& secret) {
  auto st = db_.prepare("UPDATE users SET mfa_pending_secret = ?2 WHERE id = ?1");
  st.bind(1, user_id).bind(2, secret);
  st.run();
}

void AuthStore::enable_mfa(const std::string& user_id, const std::string& secret,
                           std::int64_t step) {
  // The secret becomes active and the pending one is dropped in a single statement, so no reader
  // sees a half-finished change. Storing the step means consume_totp_step will refuse the code
  // that confirmed the enrolment.
  auto st = db_.prepare(
      "UPDATE users SET mfa_enabled = 1, mfa_secret = ?2, mfa_pending_secret = NULL, "
      "mfa_last_step = ?3 WHERE id = ?1");
  st.bind(1, user_id).bind(2, secret).bind(3, step);
  st.run();
}

void AuthStore::disable_mfa(const std::string& user_id) {
  // The user row and the recovery codes change in one transaction, so that codes do not outlive
  // the second factor they stand in for.
  Transaction tx(db_);
  {
    auto st = db_.prepare(
        "UPDATE users SET mfa_enabled = 0, mfa_secret = NULL, mfa_pending_secret = NULL "
        "WHERE id = ?1");
    st.bind(1, user_id);
    st.run();
  }
  {
    auto st = db_.prepare("DELETE FROM recovery_codes WHERE user_id = ?1");
    st.bind(1, user_id);
    st.run();
  }
  tx.commit();
}

bool AuthStore::consume_totp_step(const std::string& user_id, std::int64_t step) {
  // Steps can only move forward. With 100 stored, step 101 is accepted and stored, after which 100
  // and 101 are both refused; this stops a code from being used twice, even by two requests at
  // once.
  auto st = db_.prepare("UPDATE users SET mfa_last_step = ?2 WHERE id = ?1 AND mfa_last_step < ?2");
  st.bind(1, user_id).bind(2, step);
  st.run();
  // sqlite3_changes reports on the latest write of this connection, so it must be read straight
  // after run, with no other statement between.
  return sqlite3_changes(db_.handle()) > 0;
}

std::optional<MembershipRow> AuthStore::membership(const std::string& organization_id,
                                                   const std::string& user_id) {
  // The membership is returned whatever its status, so callers must check that field themselves.
  // The inner join also means that a membership whose role row is gone is not found.
  auto st = db_.prepare(
      "SELECT m.id, m.organization_id, m.user_id, m.role_id, r.role_type, r.name, m.status, "
      "m.joined_at, r.requires_mfa FROM memberships m JOIN roles r ON r.id = m.role_id "
      "WHERE m.organization_id = ?1 AND m.user_id = ?2");
  st.bind(1, organization_id).bind(2, user_id);
  if (!st.step()) return std::nullopt;
  return MembershipRow{st.text(0), st.text(1), st.text(2), st.text(3),   st.text(4),
                       st.text(5), st.text(6), st.text(7), st.boolean(8)};
}

status AuthStore::insert_membership(const std::string& id, const std::string& organization_id,
                                    const std::string& user_id, const std::string& role_id) {
  // The status column is left to the table's default. The result is passed back because
  // seed_workspace uses a failed insert to report a duplicate member.
  auto st = db_.prepare(
      "INSERT INTO memberships (id, organization_id, user_id, role_id, joined_at) "
      "VALUES (?1,?2,?3,?4,?5)");
  st.bind(1, id).bind(2, organization_id).bind(3, user_id).bind(4, role_id).bind(5, now_iso());
  return st.run();
}

std::vector<std::string> AuthStore::role_permissions(const std::string& role_id) {
  // The join supplies the display order and also drops keys that have no row in permissions.
  auto st = db_.prepare(
      "SELECT rp.permission_key FROM role_permissions rp JOIN permissions p "
      "ON p.key = rp.permission_key WHERE rp.role_id = ?1 ORDER BY p.position");
  st.bind(1, role_id);
  std::vector<std::string> out;
  while (st.step()) out.push_back(st.text(0));
  return out;
}

std::map<std::string, bool> AuthStore::feature_flags(const std::string& organization_id) {
  // The LEFT JOIN keeps flags without a row for this workspace; for those t.enabled is NULL and
  // COALESCE takes the flag's own value. The target conditions belong in ON, because in WHERE they
  // would remove those flags.
  auto st = db_.prepare(
      "SELECT f.key, COALESCE(t.enabled, f.enabled) FROM feature_flags f "
      "LEFT JOIN feature_flag_targets t ON t.flag_key = f.key AND t.target_type = 'workspace' "
      "AND t.target_id = ?1");
  st.bind(1, organization_id);
  std::map<std::string, bool> out;
  while (st.step()) out[st.text(0)] = st.boolean(1);
  return out;
}

std::vector<TeamMemberRow> AuthStore::team(const std::string& organization_id) {
  auto st = db_.prepare(
      "SELECT m.id, u.first_name, u.last_name, u.display_name, u.email, m.role_id, m.status, "
      "m.joined_at FROM memberships m JOIN users u ON u.id = m.user_id "
      "WHERE m.organization_id = ?1 ORDER BY m.joined_at, u.email");
  st.bind(1, organization_id);
  std::vector<TeamMemberRow> out;
  while (st.step()) {
    out.push_back({st.text(0), st.text(1), st.text(2), st.text(3), st.text(4), st.text(5),
                   st.text(6), st.text(7)});
  }
  return out;
}

void AuthStore::insert_family(const std::string& id, const std::string& user_id,
                              const std::string& organization_id, bool persistent) {
  // A family stands for one login and carries the user, workspace and revocation state for the
  // refresh tokens that point to it.
  auto st = db_.prepare(
      "INSERT INTO session_families (id, user_id, organization_id, persistent, created_at) "
      "VALUES (?1,?2,?3,?4,?5)");
  st.bind(1, id).bind(2, user_id).bind(3, organization_id).bind(4, persistent).bind(5, now_ms());
  st.run();
}

void AuthStore::insert_refresh(const std::string& token_hash, const std::string& family_id,
                               std::int64_t expires_at) {
  auto st = db_.prepare(
      "INSERT INTO refresh_tokens (token_hash, family_id, expires_at, created_at) "
      "VALUES (?1,?2,?3,?4)");
  st.bind(1, token_hash).bind(2, family_id).bind(3, expires_at).bind(4, now_ms());
  st.run();
}

std::optional<RefreshRow> AuthStore::refresh_by_hash(const std::string& token_hash) {
  // Used, expired and revoked tokens are returned too, so the caller can tell these cases apart
  // from an unknown token.
  auto st = db_.prepare(
      "SELECT t.token_hash, t.family_id, f.user_id, f.organization_id, f.persistent, "
      "t.expires_at, t.used_at, f.revoked_at FROM refresh_tokens t "
      "JOIN session_families f ON f.id = t.family_id WHERE t.token_hash = ?1");
  st.bind(1, token_hash);
  if (!st.step()) return std::nullopt;
  RefreshRow r{st.text(0),    st.text(1),    st.text(2),   st.text(3),
               st.boolean(4), st.integer(5), std::nullopt, std::nullopt};
  // NULL must stay nullopt, because a set value is what marks the token as used or its family as
  // revoked.
  if (!st.is_null(6)) r.used_at = st.integer(6);
  if (!st.is_null(7)) r.family_revoked_at = st.integer(7);
  return r;
}

bool AuthStore::mark_refresh_used(const std::string& token_hash) {
  // Only the first call for a token changes a row and gets true; a repeat, or an unknown hash,
  // gets false.
  auto st = db_.prepare(
      "UPDATE refresh_tokens SET used_at = ?2 WHERE token_hash = ?1 AND used_at IS NULL");
  st.bind(1, token_hash).bind(2, now_ms());
  st.run();
  return sqlite3_changes(db_.handle()) > 0;
}

void AuthStore::revoke_family(const std::string& family_id) {
  // The NULL check keeps the time of the first revocation when a family is revoked again.
  auto st = db_.prepare(
      "UPDATE session_families SET revoked_at = ?2 WHERE id = ?1 AND revoked_at IS NULL");
  st.bind(1, family_id).bind(2, now_ms());
  st.run();
}

// Ends the user's sessions in every organization, not just the current one.
void AuthStore::revoke_user_families(const std::string& user_id) {
  auto st = db_.prepare(
      "UPDATE session_families SET revoked_at = ?2 WHERE user_id = ?1 AND revoked_at IS NULL");
  st.bind(1, user_id).bind(2, now_ms());
  st.run();
}

bool AuthStore::family_active(const std::string& family_id) {
  auto st = db_.prepare("SELECT revoked_at IS NULL FROM session_families WHERE id = ?1");
  st.bind(1, family_id);
  // An unknown family counts as inactive, the same as a revoked one.
  return st.step() && st.boolean(0);
}

void AuthStore::insert_mfa_login(const MfaLoginRow& r) {
  // The pending secret, failure count and consumed time are not written here and start from the
  // table's defaults.
  auto st = db_.prepare(
      "INSERT INTO mfa_login_sessions (token_hash, user_id, organization_id, remember_me, "
      "enrollment_required, expires_at) VALUES (?1,?2,?3,?4,?5,?6)");
  st.bind(1, r.token_hash)
      .bind(2, r.user_id)
      .bind(3, r.organization_id)
      .bind(4, r.remember_me)
      .bind(5, r.enrollment_required)
      .bind(6, r.expires_at);
  st.run();
}

std::optional<MfaLoginRow> AuthStore::mfa_login(const std::string& token_hash) {
  // The row comes back even when it is expired or consumed, so expires_at, consumed_at and
  // failed_attempts have to be checked by the caller.
  auto st = db_.prepare(
      "SELECT token_hash, user_id, organization_id, remember_me, enrollment_required, "
      "pending_secret, failed_attempts, expires_at, consumed_at FROM mfa_login_sessions "
      "WHERE token_hash = ?1");
  st.bind(1, token_hash);
  if (!st.step()) return std::nullopt;
  MfaLoginRow r{st.text(0),
                st.text(1),
                st.text(2),
                st.boolean(3),
                st.boolean(4),
                st.opt_text(5),
                static_cast<int>(st.integer(6)),
                st.integer(7),
                std::nullopt};
  if (!st.is_null(8)) r.consumed_at = st.integer(8);
  return r;
}

void AuthStore::set_mfa_login_secret(const std::string& token_hash, const std::string& secret) {
  auto st = db_.prepare("UPDATE mfa_login_sessions SET pending_secret = ?2 WHERE token_hash = ?1");
  st.bind(1, token_hash).bind(2, secret);
  st.run();
}

void AuthStore::count_mfa_login_failure(const std::string& token_hash) {
  auto st = db_.prepare(
      "UPDATE mfa_login_sessions SET failed_attempts = failed_attempts + 1 WHERE token_hash = ?1");
  st.bind(1, token_hash);
  st.run();
}

void AuthStore::consume_mfa_login(const std::string& token_hash) {
  auto st = db_.prepare("UPDATE mfa_login_sessions SET consumed_at = ?2 WHERE token_hash = ?1");
  st.bind(1, token_hash).bind(2, now_ms());
  st.run();
}

void AuthStore::replace_recovery_codes(const std::string& user_id,
                                       const std::vector<std::string>& hashes) {
  // The old codes go and the new ones arrive in one commit, so other connections never see a
  // partial set. An empty list leaves the user without codes.
  Transaction tx(db_);
  {
    auto del = db_.prepare("DELETE FROM recovery_codes WHERE user_id = ?1");
    del.bind(1, user_id);
    del.run();
  }
  for (const auto& h : hashes) {
    auto st = db_.prepare("INSERT INTO recovery_codes (user_id, code_hash) VALUES (?1, ?2)");
    st.bind(1, user_id).bind(2, h);
    st.run();
  }
  tx.commit();
}

bool AuthStore::use_recovery_code(const std::string& user_id, const std::string& code_hash) {
  // A code works once and only for its owner: an unknown, foreign or already used hash changes no
  // row and gives false. The row is kept with its used_at time.
  auto st = db_.prepare(
      "UPDATE recovery_codes SET used_at = ?3 WHERE user_id = ?1 AND code_hash = ?2 "
      "AND used_at IS NULL");
  st.bind(1, user_id).bind(2, code_hash).bind(3, now_ms());
  st.run();
  return sqlite3_changes(db_.handle()) > 0;
}

}  // namespace quorvia::storage
