#pragma once
// The platform audit for console changes made outside the platform domain: one row in the
// platform trail and, when the change concerns a workspace, one in that workspace's own trail.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/result.hpp"
#include "domains/platform/platform_store.hpp"
#include "identity/auth_context.hpp"
#include "services/audit_log.hpp"

namespace quorvia {

struct ConsoleChange {
  std::string action, target_type, target_id, target_label;
  std::optional<std::string> workspace_id;
  nlohmann::json metadata = nlohmann::json::object();
};

class ConsoleAudit {
 public:
  ConsoleAudit(storage::Db& db, AuditLog& audit) : store_(db), audit_(audit) {}
  // The trimmed reason, 10 to 500 characters, or a 422 on `reason`.
  static result<std::string> reason(const nlohmann::json& body);
  // Inside the caller's transaction.
  void record(const AuthContext& op, const ConsoleChange& change, const std::string& reason);
  storage::PlatformStore& store() { return store_; }

 private:
  storage::PlatformStore store_;
  AuditLog& audit_;
};

}  // namespace quorvia
