#pragma once
// Accounts, their multi-factor state and recovery codes.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/secret_box.hpp"
#include "storage/db.hpp"

namespace quorvia::storage {

struct UserRow {
  std::string id, email, first_name, last_name, display_name, password_hash, status;
  bool is_superuser = false;
  bool mfa_enabled = false;
  std::optional<std::string> mfa_secret, mfa_pending_secret;
  std::int64_t mfa_last_step = 0;
};

class UserStore {
 public:
  explicit UserStore(Db& db) : db_(db) {}
  std::optional<UserRow> user_by_email(const std::string& email);
  std::optional<UserRow> user_by_id(const std::string& id);
  status insert_user(const UserRow& row);
  void set_mfa_pending(const std::string& user_id, const std::optional<std::string>& secret);
  void enable_mfa(const std::string& user_id, const std::string& secret, std::int64_t step);
  void disable_mfa(const std::string& user_id);
  // Records a used TOTP step; false when that step (or a later one) was already used.
  bool consume_totp_step(const std::string& user_id, std::int64_t step);
  // The platform role assigned to an account, if any (console access comes with one).
  std::optional<std::string> platform_role(const std::string& user_id);

  void replace_recovery_codes(const std::string& user_id, const std::vector<std::string>& hashes);
  bool use_recovery_code(const std::string& user_id, const std::string& code_hash);

  // Second-factor secrets are sealed with this box when written and opened when read.
  void seal_with(const crypto::SecretBox& box) { box_ = &box; }
  // Seals secrets stored before sealing existed.
  void seal_stored_secrets();

 private:
  std::optional<std::string> seal(const std::optional<std::string>& plain) const;
  Db& db_;
  const crypto::SecretBox* box_ = nullptr;
};

}  // namespace quorvia::storage
