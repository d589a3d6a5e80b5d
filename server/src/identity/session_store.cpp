/*
 * Persists session families, their refresh tokens, failed sign-ins and pending multi-factor
 * logins. A family is inserted before the refresh tokens that point to it, and revoking the family
 * is what ends them, since token rows are not touched and refresh_by_hash reports the family's
 * revocation. A multi-factor login is inserted, may receive a secret and failure counts, and is
 * finally consumed. Expiry times are stored and returned but not enforced here, so callers compare
 * them with the clock.
 */
#include "identity/session_store.hpp"

#include <utility>
#include <vector>

#include "core/clock.hpp"

namespace quorvia::storage {

void SessionStore::insert_family(const std::string& id, const std::string& user_id,
                                 const std::string& organization_id, bool persistent) {
  auto st = db_.prepare(
      "INSERT INTO session_families (id, user_id, organization_id, persistent, created_at) "
      "VALUES (?1,?2,?3,?4,?5)");
  st.bind(1, id).bind(2, user_id).bind(3, organization_id).bind(4, persistent).bind(5, now_ms());
  st.run();
}

void SessionStore::set_family_client(const std::string& family_id, const std::string& ip_address,
                                     const std::string& user_agent) {
  // Empty strings are stored as NULL, so an unknown address or agent is distinguishable from a
  // real value. A later call replaces both columns, even with NULL.
  auto st = db_.prepare(
      "UPDATE session_families SET ip_address = NULLIF(?2, ''), user_agent = NULLIF(?3, '') "
      "WHERE id = ?1");
  st.bind(1, family_id).bind(2, ip_address).bind(3, user_agent);
  st.run();
}

void SessionStore::record_failed_sign_in(const std::string& email, const std::string& user_id,
                                         const std::string& ip_address) {
  auto st = db_.prepare(
      "INSERT INTO failed_sign_ins (email, user_id, ip_address, created_at) "
      "VALUES (?1, NULLIF(?2, ''), NULLIF(?3, ''), ?4)");
  st.bind(1, email).bind(2, user_id).bind(3, ip_address).bind(4, now_ms());
  st.run();
}

void SessionStore::insert_refresh(const std::string& token_hash, const std::string& family_id,
                                  std::int64_t expires_at) {
  auto st = db_.prepare(
      "INSERT INTO refresh_tokens (token_hash, family_id, expires_at, created_at) "
      "VALUES (?1,?2,?3,?4)");
  st.bind(1, token_hash).bind(2, family_id).bind(3, expires_at).bind(4, now_ms());
  st.run();
}

// Used tokens and tokens of revoked families are returned too, with used_at or family_revoked_at
// set, so the caller can tell a replayed token from an unknown one.
std::optional<RefreshRow> SessionStore::refresh_by_hash(const std::string& token_hash) {
  auto st = db_.prepare(
      "SELECT t.token_hash, t.family_id, f.user_id, f.organization_id, f.persistent, "
      "t.expires_at, t.used_at, f.revoked_at FROM refresh_tokens t "
      "JOIN session_families f ON f.id = t.family_id WHERE t.token_hash = ?1");
  st.bind(1, token_hash);
  if (!st.step()) return std::nullopt;
  RefreshRow r{st.text(0),    st.text(1),    st.text(2),   st.text(3),
               st.boolean(4), st.integer(5), std::nullopt, std::nullopt};
  if (!st.is_null(6)) r.used_at = st.integer(6);
  if (!st.is_null(7)) r.family_revoked_at = st.integer(7);
  return r;
}

// The test for unused and the marking are one UPDATE, so when two requests present the same token
// only one changes the row and gets true. An unknown hash also gives false.
bool SessionStore::mark_refresh_used(const std::string& token_hash) {
  auto st = db_.prepare(
      "UPDATE refresh_tokens SET used_at = ?2 WHERE token_hash = ?1 AND used_at IS NULL");
  st.bind(1, token_hash).bind(2, now_ms());
  st.run();
  // Reports on the latest write of this connection, so no other statement may come between the
  // update and this call.
  return sqlite3_changes(db_.handle()) > 0;
}

// The revoked_at IS NULL condition keeps the first revocation time: a family revoked at 1000 and
// again at 5000 still says 1000.
void SessionStore::revoke_family(const std::string& family_id) {
  auto st = db_.prepare(
      "UPDATE session_families SET revoked_at = ?2 WHERE id = ?1 AND revoked_at IS NULL");
  st.bind(1, family_id).bind(2, now_ms());
  st.run();
}

void SessionStore::revoke_user_families(const std::string& user_id) {
  auto st = db_.prepare(
      "UPDATE session_families SET revoked_at = ?2 WHERE user_id = ?1 AND revoked_at IS NULL");
  st.bind(1, user_id).bind(2, now_ms());
  st.run();
}

void SessionStore::revoke_member_families(const std::string& user_id,
                                          const std::string& organization_id) {
  auto st = db_.prepare(
      "UPDATE session_families SET revoked_at = ?3 WHERE user_id = ?1 AND organization_id = ?2 "
      "AND revoked_at IS NULL");
  st.bind(1, user_id).bind(2, organization_id).bind(3, now_ms());
  st.run();
}

// Looks at revocation alone; a family past its expires_at still counts as active here. An unknown
// id gives false.
bool SessionStore::family_active(const std::string& family_id) {
  auto st = db_.prepare("SELECT revoked_at IS NULL FROM session_families WHERE id = ?1");
  st.bind(1, family_id);
  return st.step() && st.boolean(0);
}

FamilyState SessionStore::family_state(const std::string& family_id) {
  auto st = db_.prepare(
      "SELECT revoked_at IS NULL, kind, actor_user_id, expires_at FROM session_families "
      "WHERE id = ?1");
  st.bind(1, family_id);
  FamilyState out;
  // An unknown family keeps the defaults, and active is false among them, so it is treated like a
  // revoked one.
  if (!st.step()) return out;
  out.active = st.boolean(0);
  out.kind = st.text(1);
  out.actor_user_id = st.opt_text(2);
  if (!st.is_null(3)) out.expires_at = st.integer(3);
  return out;
}

// The member is stored as the family's user and the person acting for them as actor_user_id, which
// family_state hands back. Persistent is fixed at 0.
void SessionStore::insert_support_family(const std::string& id, const std::string& member_user_id,
                                         const std::string& organization_id,
                                         const std::string& actor_user_id,
                                         std::int64_t expires_at) {
  auto st = db_.prepare(
      "INSERT INTO session_families (id, user_id, organization_id, persistent, created_at, kind, "
      "actor_user_id, expires_at) VALUES (?1,?2,?3,0,?4,'support',?5,?6)");
  st.bind(1, id)
      .bind(2, member_user_id)
      .bind(3, organization_id)
      .bind(4, now_ms())
      .bind(5, actor_user_id)
      .bind(6, expires_at);
  st.run();
}

void SessionStore::insert_mfa_login(const MfaLoginRow& r) {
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

std::optional<MfaLoginRow> SessionStore::mfa_login(const std::string& token_hash) {
  auto st = db_.prepare(
      "SELECT token_hash, user_id, organization_id, remember_me, enrollment_required, "
      "pending_secret, failed_attempts, expires_at, consumed_at FROM mfa_login_sessions "
      "WHERE token_hash = ?1");
  st.bind(1, token_hash);
  if (!st.step()) return std::nullopt;
  // The secret is opened only when there is one and a box is set. Without a box the stored text is
  // returned as it is, and NULL stays an empty optional.
  MfaLoginRow r{st.text(0),
                st.text(1),
                st.text(2),
                st.boolean(3),
                st.boolean(4),
                st.is_null(5) || !box_ ? st.opt_text(5) : box_->open(st.text(5)),
                static_cast<int>(st.integer(6)),
                st.integer(7),
                std::nullopt};
  if (!st.is_null(8)) r.consumed_at = st.integer(8);
  return r;
}

// Seals the secret if a box is set and otherwise stores it as given, so seal_with has to come
// first for sealing to happen.
void SessionStore::set_mfa_login_secret(const std::string& token_hash, const std::string& secret) {
  auto st = db_.prepare("UPDATE mfa_login_sessions SET pending_secret = ?2 WHERE token_hash = ?1");
  st.bind(1, token_hash).bind(2, box_ ? box_->seal(secret) : secret);
  st.run();
}

void SessionStore::count_mfa_login_failure(const std::string& token_hash) {
  // Adding in SQL, not from a value read earlier, keeps concurrent failures from overwriting each
  // other's count.
  auto st = db_.prepare(
      "UPDATE mfa_login_sessions SET failed_attempts = failed_attempts + 1 WHERE token_hash = ?1");
  st.bind(1, token_hash);
  st.run();
}

// Can be run at each start: values already carrying the enc1: prefix are skipped, and so are
// NULLs, because NOT LIKE on NULL is not true. Without a box it does nothing.
void SessionStore::seal_stored_secrets() {
  if (!box_) return;
  // Consumed challenges keep no copy; live ones are sealed.
  db_.exec(
      "UPDATE mfa_login_sessions SET pending_secret = NULL "
      "WHERE consumed_at IS NOT NULL AND pending_secret IS NOT NULL");
  // Rows are collected first and the SELECT ends with its block, so the updates below don't change
  // the table while it is being scanned.
  std::vector<std::pair<std::string, std::string>> rows;
  {
    auto st = db_.prepare(
        "SELECT token_hash, pending_secret FROM mfa_login_sessions "
        "WHERE pending_secret NOT LIKE 'enc1:%'");
    while (st.step()) rows.emplace_back(st.text(0), st.text(1));
  }
  for (auto& [hash, secret] : rows) set_mfa_login_secret(hash, secret);
}

// The row itself stays, so a later mfa_login still finds it and shows consumed_at; callers must
// check that field before accepting a code.
void SessionStore::consume_mfa_login(const std::string& token_hash) {
  // The enrolment's copy of the secret goes with the challenge.
  auto st = db_.prepare(
      "UPDATE mfa_login_sessions SET consumed_at = ?2, pending_secret = NULL "
      "WHERE token_hash = ?1");
  st.bind(1, token_hash).bind(2, now_ms());
  st.run();
}

}  // namespace quorvia::storage
