/*
 * Declares plain row structs and the class that loads and changes them through one borrowed
 * database handle. Ids travel as text, and optional fields keep a missing value apart from an
 * empty one. Paged reads take a limit and an offset and pass a total back through a pointer beside
 * the returned rows. Queries over tables that other domains own depend on has_table being asked
 * first. like_pattern prepares search text and must be paired with an ESCAPE clause in the SQL
 * that uses it.
 */
#pragma once
// Every platform query: reads span all workspaces, writes touch workspace standing, accounts,
// session families, identity checks and the platform audit trail.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "storage/db.hpp"

namespace quorvia::storage {

struct PlatformWorkspace {
  std::string id, name, slug, status, subscription_status, created_at;
  // Workspace health and the analytics workspace total select organizations with is_platform = 0,
  // so a flagged workspace drops out of both.
  bool read_only = false, is_platform = false;
  std::int64_t member_count = 0;
};

struct PlatformUser {
  std::string id, email, first_name, last_name, display_name, status, created_at;
  bool is_superuser = false, mfa_enabled = false;
  std::optional<std::string> platform_role, role_assigned_at;
  std::vector<std::string> workspace_slugs;
  std::string name() const;
};

struct PlatformAuditRow {
  std::string id;
  std::optional<std::string> actor_id;
  std::string actor_display_name, actor_email, action, target_type, target_id, target_label;
  // Can be empty: the audit read joins organizations with a LEFT JOIN, so an entry without a
  // workspace is still listed.
  std::optional<std::string> workspace_id;
  // The default is an empty JSON object, which the audit read turns into null before and after
  // states.
  std::string reason, metadata = "{}";
  // The audit read reports a set flag as severity "critical" and a clear one as "warning".
  bool sensitive = false;
  std::string created_at;
};

struct FamilyRow {
  std::string id, created_at, last_seen_at;
  std::optional<std::string> ip_address, user_agent;
};

struct SupportSessionRow {
  std::string id, operator_user_id, organization_id, member_user_id;
  // Expiry is an integer while the end is optional text, so the two cannot be compared without
  // converting one of them.
  std::int64_t expires_at = 0;
  std::optional<std::string> ended_at;
};

class PlatformStore {
 public:
  // Keeps a reference and takes no ownership, so the Db must outlive the store.
  explicit PlatformStore(Db& db) : db_(db) {}
  Db& db() { return db_; }

  std::int64_t scalar(const std::string& sql, const std::vector<std::string>& args = {});
  // Zero when a domain that owns the table is not part of this server.
  std::int64_t count_rows(const std::string& table, const std::string& organization_id = "");
  // Ask this before preparing SQL on a table of another domain: SQLite cannot prepare a statement
  // that names a missing table.
  bool has_table(const std::string& table);

  std::vector<PlatformWorkspace> workspaces(const std::string& search, std::int64_t limit,
                                            std::int64_t offset, std::int64_t* total);
  std::optional<PlatformWorkspace> workspace(const std::string& id);
  void set_workspace_status(const std::string& id, const std::string& status);
  void set_workspace_read_only(const std::string& id, bool read_only);
  void set_subscription_status(const std::string& id, const std::string& status);
  void mark_platform_workspace(const std::string& id, const std::string& subscription_status,
                               bool is_platform);
  std::map<std::string, std::int64_t> subscriptions_by_status();

  std::vector<PlatformUser> users(const std::string& search, bool administrators_only,
                                  std::int64_t limit, std::int64_t offset, std::int64_t* total);
  std::optional<PlatformUser> user(const std::string& id);
  void set_user_status(const std::string& id, const std::string& status);
  void set_superuser(const std::string& id, bool on);
  void set_platform_role(const std::string& user_id, const std::optional<std::string>& role,
                         const std::string& by);
  std::vector<std::string> tenant_roles(const std::string& user_id);
  void reset_mfa(const std::string& user_id);

  // Active ordinary sessions (refresh families) of an account.
  std::vector<FamilyRow> active_families(const std::string& user_id);
  std::int64_t revoke_user_families(const std::string& user_id);
  bool revoke_user_family(const std::string& user_id, const std::string& family_id);
  std::int64_t revoke_workspace_families(const std::string& organization_id);
  std::int64_t revoke_administrator_families();

  // The workspace member a support session observes: active, highest system role first.
  std::optional<std::string> observable_member(const std::string& organization_id);
  void insert_support_session(const SupportSessionRow& row, const std::string& reason);
  std::optional<SupportSessionRow> support_session(const std::string& id);
  void end_support_session(const std::string& id, const std::string& reason);

  // Takes a hash, so the caller must hash the token the same way here and in use_step_up for the
  // two to match.
  void insert_step_up(const std::string& token_hash, const std::string& user_id,
                      std::int64_t expires_at);
  // Uses the check once; answers why it cannot be used otherwise ("" when it was used now).
  std::string use_step_up(const std::string& token_hash, const std::string& user_id);

  void insert_audit(const PlatformAuditRow& row);
  std::vector<PlatformAuditRow> audit(const std::optional<std::string>& workspace_id,
                                      std::int64_t limit, std::int64_t offset, std::int64_t* total);

  std::int64_t pause_automations(const std::string& organization_id);
  std::int64_t resume_automations(const std::string& organization_id);

 private:
  Db& db_;
};

// "%text%" for LIKE with its wildcards escaped (ESCAPE '\').
std::string like_pattern(const std::string& text);

}  // namespace quorvia::storage
