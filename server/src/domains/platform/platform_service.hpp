/*
 * Declares the service behind the platform console: reads for its screens, and controls that
 * change workspaces, accounts and sessions. The controls take the acting operator, and nearly all
 * take a JSON body that carries the reason. They report refusals through result or status values
 * instead of throwing them. step_up comes first for the most sensitive actions, because its token
 * must be in the body of the later call.
 */
#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/result.hpp"
#include "domains/platform/platform_store.hpp"
#include "identity/auth_context.hpp"
#include "identity/identity.hpp"
#include "services/audit_log.hpp"
#include "services/paging.hpp"

namespace quorvia {

// A page of a listing: how many rows to return and how many to skip, by default the first 20.
struct Window {
  std::int64_t limit = 20, offset = 0;
};

// One privileged change as the platform audit records it.
struct PlatformChange {
  // target_label is the readable name at the time of the change, kept so that the record can be
  // read without looking up the target.
  std::string action, target_type, target_id, target_label;
  // When set, record also writes to that workspace's own audit log. Account-level changes leave it
  // empty.
  std::optional<std::string> workspace_id;
  nlohmann::json metadata = nlohmann::json::object();
  // Marks changes such as suspensions, session revocations and role changes in the stored audit
  // row.
  bool sensitive = false;
};

class PlatformService {
 public:
  // Five minutes, or 300,000 ms, counted from the successful check.
  static constexpr std::int64_t kStepUpMs = 5 * 60 * 1000;
  // Thirty minutes, or 1,800,000 ms. It bounds the support session and its access token alike.
  static constexpr std::int64_t kSupportSessionMs = 30 * 60 * 1000;

  PlatformService(storage::PlatformStore& store, Identity& identity, AuditLog& audit)
      : store_(store), identity_(identity), audit_(audit) {}

  // Console reads.
  nlohmann::json overview();
  nlohmann::json runtime();
  nlohmann::json attention();
  nlohmann::json search(const std::string& q);
  nlohmann::json workspaces(const std::string& search, Window w);
  result<nlohmann::json> diagnostics(const std::string& id);
  result<nlohmann::json> data_inventory(const std::string& id);
  result<nlohmann::json> timeline(const std::string& id, Window w);
  nlohmann::json users(const std::string& search, Window w);
  nlohmann::json roles();
  result<nlohmann::json> user_sessions(const std::string& id);
  nlohmann::json security_overview();
  nlohmann::json administrators(const std::string& search, Window w);

  // Workspace controls.
  status update_workspace(const AuthContext& op, const std::string& id, const nlohmann::json& body);
  status set_workspace_active(const AuthContext& op, const std::string& id,
                              const nlohmann::json& body, bool active);
  status set_workspace_read_only(const AuthContext& op, const std::string& id,
                                 const nlohmann::json& body, bool read_only);
  result<nlohmann::json> revoke_workspace_sessions(const AuthContext& op, const std::string& id,
                                                   const nlohmann::json& body);
  result<nlohmann::json> set_automations_paused(const AuthContext& op, const std::string& id,
                                                const nlohmann::json& body, bool paused);

  // Account controls.
  status update_user(const AuthContext& op, const std::string& id, const nlohmann::json& body);
  result<nlohmann::json> revoke_user_sessions(const AuthContext& op, const std::string& id,
                                              const nlohmann::json& body);
  // Takes no body and therefore no typed reason; the audit text is fixed.
  status revoke_user_session(const AuthContext& op, const std::string& id,
                             const std::string& session_id);
  status assign_platform_role(const AuthContext& op, const std::string& id,
                              const nlohmann::json& body);
  status reset_mfa(const AuthContext& op, const std::string& id, const nlohmann::json& body);
  result<nlohmann::json> revoke_administrator_sessions(const AuthContext& op,
                                                       const nlohmann::json& body);

  // Identity checks and support sessions.
  result<nlohmann::json> step_up(const AuthContext& op, const nlohmann::json& body);
  result<nlohmann::json> start_support(const AuthContext& op, const nlohmann::json& body);
  status end_support(const AuthContext& op, const std::string& id, const nlohmann::json& body);

 private:
  // Returns the trimmed reason, or an error that names the field. Changes call it before they open
  // a transaction.
  result<std::string> reason(const nlohmann::json& body);
  // Spends a token from step_up, so call it once per request and after the other checks.
  status use_step_up(const AuthContext& op, const nlohmann::json& body);
  result<storage::PlatformWorkspace> workspace_for_change(const std::string& id);
  status may_suspend(const AuthContext& op, const storage::PlatformWorkspace& w);
  // Platform audit (and the workspace's own audit when the change targets one), inside the
  // caller's transaction.
  void record(const AuthContext& op, const PlatformChange& change, const std::string& reason);

  // The service holds plain references and owns none of the three, so they must outlive it.
  storage::PlatformStore& store_;
  Identity& identity_;
  AuditLog& audit_;
};

// Role types an operator can hold, and those that must use two-factor authentication.
bool valid_platform_role(const std::string& role_type);
// Answers false for an unknown type as well.
bool platform_role_needs_mfa(const std::string& role_type);
// Returns the input itself when the type is unknown.
std::string platform_role_name(const std::string& role_type);

}  // namespace quorvia
