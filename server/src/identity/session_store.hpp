#pragma once
// Refresh-token families and the pending multi-factor steps of a sign-in.
#include <cstdint>
#include <optional>
#include <string>

#include "core/secret_box.hpp"
#include "storage/db.hpp"

namespace quorvia::storage {

struct RefreshRow {
  std::string token_hash, family_id, user_id, organization_id;
  bool persistent = false;
  std::int64_t expires_at = 0;
  std::optional<std::int64_t> used_at, family_revoked_at;
};

struct MfaLoginRow {
  std::string token_hash, user_id, organization_id;
  bool remember_me = false, enrollment_required = false;
  std::optional<std::string> pending_secret;
  int failed_attempts = 0;
  std::int64_t expires_at = 0;
  std::optional<std::int64_t> consumed_at;
};

// What authentication needs to know of a family beyond "still active".
struct FamilyState {
  bool active = false;
  std::string kind = "user";  // "user" or "support"
  std::optional<std::string> actor_user_id;
  std::optional<std::int64_t> expires_at;
};

class SessionStore {
 public:
  explicit SessionStore(Db& db) : db_(db) {}
  void insert_family(const std::string& id, const std::string& user_id,
                     const std::string& organization_id, bool persistent);
  void insert_refresh(const std::string& token_hash, const std::string& family_id,
                      std::int64_t expires_at);
  void set_family_client(const std::string& family_id, const std::string& ip_address,
                         const std::string& user_agent);
  // One password sign-in that failed; user_id is empty when the address has no account.
  void record_failed_sign_in(const std::string& email, const std::string& user_id,
                             const std::string& ip_address);
  std::optional<RefreshRow> refresh_by_hash(const std::string& token_hash);
  // Marks a refresh token used; false when another request used it first.
  bool mark_refresh_used(const std::string& token_hash);
  void revoke_family(const std::string& family_id);
  void revoke_user_families(const std::string& user_id);
  // Ends a member's sessions in one workspace (suspension, deactivation).
  void revoke_member_families(const std::string& user_id, const std::string& organization_id);
  bool family_active(const std::string& family_id);
  FamilyState family_state(const std::string& family_id);
  // A family without refresh tokens whose access token names the observed member; it ends at
  // expires_at whatever its token says.
  void insert_support_family(const std::string& id, const std::string& member_user_id,
                             const std::string& organization_id, const std::string& actor_user_id,
                             std::int64_t expires_at);

  void insert_mfa_login(const MfaLoginRow& row);
  std::optional<MfaLoginRow> mfa_login(const std::string& token_hash);
  void set_mfa_login_secret(const std::string& token_hash, const std::string& secret);
  void count_mfa_login_failure(const std::string& token_hash);
  void consume_mfa_login(const std::string& token_hash);

  void seal_with(const crypto::SecretBox& box) { box_ = &box; }
  void seal_stored_secrets();

 private:
  Db& db_;
  const crypto::SecretBox* box_ = nullptr;
};

}  // namespace quorvia::storage
