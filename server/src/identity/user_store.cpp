/*
 * Reads and writes accounts, their second-factor state and their recovery codes through SQL on one
 * shared Db. Second-factor secrets pass through seal() on the way in and read_user() on the way
 * out; with no box set, both leave the text as it is, so seal_with() has to come before any call
 * that should seal. One-time use of TOTP steps and recovery codes rests on conditional UPDATEs
 * whose changed-row count is the answer.
 */
#include "identity/user_store.hpp"

#include <array>

#include "core/clock.hpp"

namespace quorvia::storage {

namespace {

// read_user() reads these columns by position, 0 to 11, so a change of order or a new column must
// be made in both places.
const char* kUserCols =
    "id, email, first_name, last_name, display_name, password_hash, status, is_superuser, "
    "mfa_enabled, mfa_secret, mfa_pending_secret, mfa_last_step";

UserRow read_user(const Stmt& st, const crypto::SecretBox* box) {
  // An absent secret stays absent, and without a box the stored text is returned unchanged.
  auto open = [box](std::optional<std::string> v) -> std::optional<std::string> {
    return v && box ? box->open(*v) : v;
  };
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
  u.mfa_secret = open(st.opt_text(9));
  u.mfa_pending_secret = open(st.opt_text(10));
  u.mfa_last_step = st.integer(11);
  return u;
}

}  // namespace

// The address is compared as passed; register_workspace() trims and lowercases it before calling.
std::optional<UserRow> UserStore::user_by_email(const std::string& email) {
  auto st = db_.prepare(std::string("SELECT ") + kUserCols + " FROM users WHERE email = ?1");
  st.bind(1, email);
  if (!st.step()) return std::nullopt;
  return read_user(st, box_);
}

std::optional<UserRow> UserStore::user_by_id(const std::string& id) {
  auto st = db_.prepare(std::string("SELECT ") + kUserCols + " FROM users WHERE id = ?1");
  st.bind(1, id);
  if (!st.step()) return std::nullopt;
  return read_user(st, box_);
}

// The mfa_ fields of the row are not written, so those columns take their table defaults.
// created_at is set here, and a failed insert comes back in the status for the caller to
// interpret.
status UserStore::insert_user(const UserRow& u) {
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

// Absent input stays absent, while an empty string is still a value and gets sealed. A present
// input therefore always gives a present result, which enable_mfa() relies on when it
// dereferences.
std::optional<std::string> UserStore::seal(const std::optional<std::string>& plain) const {
  return plain && box_ ? std::optional(box_->seal(*plain)) : plain;
}

void UserStore::seal_stored_secrets() {
  if (!box_) return;
  Transaction tx(db_);
  std::vector<std::array<std::optional<std::string>, 3>> rows;
  {
    // In SQL, NULL NOT LIKE gives NULL, so a row with neither secret is skipped, while one plain
    // secret beside a NULL is enough to select the row. The inner block ends this read before the
    // updates to the same table begin.
    auto st = db_.prepare(
        "SELECT id, mfa_secret, mfa_pending_secret FROM users "
        "WHERE mfa_secret NOT LIKE 'enc1:%' OR mfa_pending_secret NOT LIKE 'enc1:%'");
    while (st.step()) rows.push_back({st.text(0), st.opt_text(1), st.opt_text(2)});
  }
  for (auto& r : rows) {
    auto sealed = [this](const std::optional<std::string>& v) {
      // A selected row may hold one sealed and one plain secret; the sealed one is kept as it is,
      // since sealing it twice would make a single open() return sealed text.
      return v && !crypto::SecretBox::is_sealed(*v) ? seal(v) : v;
    };
    auto st =
        db_.prepare("UPDATE users SET mfa_secret = ?2, mfa_pending_secret = ?3 WHERE id = ?1");
    st.bind(1, *r[0]).bind(2, sealed(r[1])).bind(3, sealed(r[2]));
    st.run();
  }
  tx.commit();
}

// Passing no secret clears the pending one. The active secret and mfa_enabled are untouched until
// enable_mfa().
void UserStore::set_mfa_pending(const std::string& user_id,
                                const std::optional<std::string>& secret) {
  auto st = db_.prepare("UPDATE users SET mfa_pending_secret = ?2 WHERE id = ?1");
  st.bind(1, user_id).bind(2, seal(secret));
  st.run();
}

void UserStore::enable_mfa(const std::string& user_id, const std::string& secret,
                           std::int64_t step) {
  // Storing the step along with the secret keeps the confirming code from being used again: after
  // enabling with step 100, consume_totp_step() refuses 100 and accepts 101.
  auto st = db_.prepare(
      "UPDATE users SET mfa_enabled = 1, mfa_secret = ?2, mfa_pending_secret = NULL, "
      "mfa_last_step = ?3 WHERE id = ?1");
  st.bind(1, user_id).bind(2, *seal(secret)).bind(3, step);
  st.run();
}

void UserStore::disable_mfa(const std::string& user_id) {
  // The flag, secrets and recovery codes go together, so no codes outlive the factor they stand in
  // for. mfa_last_step stays until enable_mfa() overwrites it.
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

bool UserStore::consume_totp_step(const std::string& user_id, std::int64_t step) {
  // Test and write are one statement, so the same step cannot pass twice. An unknown user also
  // changes no row and gives false.
  auto st = db_.prepare("UPDATE users SET mfa_last_step = ?2 WHERE id = ?1 AND mfa_last_step < ?2");
  st.bind(1, user_id).bind(2, step);
  st.run();
  return sqlite3_changes(db_.handle()) > 0;
}

void UserStore::replace_recovery_codes(const std::string& user_id,
                                       const std::vector<std::string>& hashes) {
  // Delete and inserts share a transaction, so the old set is not lost without the new one. An
  // empty list leaves the user with no codes.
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

bool UserStore::use_recovery_code(const std::string& user_id, const std::string& code_hash) {
  // The used_at test makes a code work once; the spent row stays in the table until the set is
  // replaced or MFA is disabled.
  auto st = db_.prepare(
      "UPDATE recovery_codes SET used_at = ?3 WHERE user_id = ?1 AND code_hash = ?2 "
      "AND used_at IS NULL");
  st.bind(1, user_id).bind(2, code_hash).bind(3, now_ms());
  st.run();
  return sqlite3_changes(db_.handle()) > 0;
}

std::optional<std::string> UserStore::platform_role(const std::string& user_id) {
  auto st = db_.prepare("SELECT role_type FROM platform_role_assignments WHERE user_id = ?1");
  st.bind(1, user_id);
  if (!st.step()) return std::nullopt;
  return st.text(0);
}

}  // namespace quorvia::storage
