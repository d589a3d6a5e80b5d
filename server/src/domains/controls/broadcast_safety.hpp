#pragma once
// Broadcasts across every workspace, with the tenant's own pause, resume and cancel applied
// by an operator, and a workspace-wide pause that a later resume undoes exactly.
#include <nlohmann/json.hpp>
#include <string>

#include "core/result.hpp"
#include "domains/broadcasts/broadcast_service.hpp"
#include "domains/controls/console_audit.hpp"

namespace quorvia {

struct BroadcastFilter {
  std::string status, search;
  bool active_only = false;
  std::int64_t limit = 20, offset = 0;
};

class BroadcastSafety {
 public:
  static constexpr std::int64_t kLargeSend = 1000;
  static constexpr double kHighFailure = 0.25;

  BroadcastSafety(storage::Db& db, ConsoleAudit& audit, BroadcastService& broadcasts)
      : db_(db), audit_(audit), broadcasts_(broadcasts) {}

  nlohmann::json summary();
  nlohmann::json list(const BroadcastFilter& f);
  status act(const AuthContext& op, const std::string& id, const std::string& action,
             const nlohmann::json& body);
  result<nlohmann::json> pause_workspace(const AuthContext& op, const std::string& workspace_id,
                                         const nlohmann::json& body, bool pause);

 private:
  storage::Db& db_;
  ConsoleAudit& audit_;
  BroadcastService& broadcasts_;
};

}  // namespace quorvia
