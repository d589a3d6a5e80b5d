/*
 * Plain row structs and a store class that moves them to and from the database through one
 * borrowed Db. Lookups return an optional, so a missing row is an empty value and not an error,
 * while the inserts of organizations, users and memberships return a status for the caller to
 * check. The store keeps nothing but the Db reference, so the Db has to outlive it. Callers can
 * reach that Db through db(), for instance to put one Transaction around several calls.
 */
#pragma once
// Rows and queries behind sign-in, sessions and multi-factor authentication.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "storage/db.hpp"

namespace quorvia::storage {

struct OrganizationRow {
  std::string id, name, slug, status, created_at;
};

struct UserRow {
  std::string id, email, first_name, last_name, display_name, password_hash, status;
  bool is_superuser = false;
  bool mfa_enabled = false;
  std::optional<std::string> mfa_secret, mfa_pending_secret;
  // Zero matches the column default, so it stands for a user with no recorded step.
  std::int64_t mfa_last_step = 0;
};

// Spans two tables: role_type, role_name and role_requires_mfa describe the role that role_id
// points to, the rest belongs to the membership itself. The schema keeps the organization and user
// pair unique, so a lookup by both has at most one match.
struct MembershipRow {
  std::string id, organization_id, user_id, role_id, role_type, role_name, status, joined_at;
  bool role_requires_mfa = false;
};

// Combines a token with its family: the hash, expires_at and used_at are stored per token, while
// user, organization, persistent and the revocation time are stored once in session_families. One
// family update can therefore end a whole chain of tokens without touching their rows.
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

struct TeamMemberRow {
  std::string membership_id, first_name, last_name, display_name, email, role_id, status, joined_at;
};

class AuthStore {
 public:
  explicit AuthStore(Db& db) : db_(db) {}
  Db& db() { return db_; }

  std::optional<std::string> meta(const std::string& key);
  void set_meta(const std::string& key, const std::string& value);

  std::optional<OrganizationRow> organization_by_slug(const std::string& slug);
  std::optional<OrganizationRow> organization_by_id(const std::string& id);
  status insert_organization(const OrganizationRow& row);
  bool any_organization();

  std::optional<UserRow> user_by_email(const std::string& email);
  std::optional<UserRow> user_by_id(const std::string& id);
  status insert_user(const UserRow& row);
  // Takes an optional because the column is nullable and an empty value binds as NULL.
  void set_mfa_pending(const std::string& user_id, const std::optional<std::string>& secret);
  void enable_mfa(const std::string& user_id, const std::string& secret, std::int64_t step);
  void disable_mfa(const std::string& user_id);
  // Records a used TOTP step; false when that step (or a later one) was already used.
  bool consume_totp_step(const std::string& user_id, std::int64_t step);

  std::optional<MembershipRow> membership(const std::string& organization_id,
                                          const std::string& user_id);
  status insert_membership(const std::string& id, const std::string& organization_id,
                           const std::string& user_id, const std::string& role_id);
  std::vector<std::string> role_permissions(const std::string& role_id);
  std::map<std::string, bool> feature_flags(const std::string& organization_id);
  std::vector<TeamMemberRow> team(const std::string& organization_id);

  void insert_family(const std::string& id, const std::string& user_id,
                     const std::string& organization_id, bool persistent);
  void insert_refresh(const std::string& token_hash, const std::string& family_id,
                      std::int64_t expires_at);
  std::optional<RefreshRow> refresh_by_hash(const std::string& token_hash);
  // Marks a refresh token used; false when another request used it first.
  bool mark_refresh_used(const std::string& token_hash);
  void revoke_family(const std::string& family_id);
  void revoke_user_families(const std::string& user_id);
  bool family_active(const std::string& family_id);

  void insert_mfa_login(const MfaLoginRow& row);
  std::optional<MfaLoginRow> mfa_login(const std::string& token_hash);
  void set_mfa_login_secret(const std::string& token_hash, const std::string& secret);
  void count_mfa_login_failure(const std::string& token_hash);
  void consume_mfa_login(const std::string& token_hash);

  void replace_recovery_codes(const std::string& user_id, const std::vector<std::string>& hashes);
  bool use_recovery_code(const std::string& user_id, const std::string& code_hash);

 private:
  Db& db_;
};

}  // namespace quorvia::storage
