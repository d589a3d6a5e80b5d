#pragma once
// The platform's view of every workspace's AI copilot: the global generation switch, the
// per-workspace hold, configurations, usage and the draft log. The holds are enforced where
// the copilot calls its provider (services/ai_governance).
#include <nlohmann/json.hpp>
#include <string>

#include "core/result.hpp"
#include "domains/controls/console_audit.hpp"

namespace quorvia {

struct AiFilter {
  std::string status, search, source;
  std::int64_t limit = 20, offset = 0;
};

class AiControl {
 public:
  AiControl(storage::Db& db, ConsoleAudit& audit) : db_(db), audit_(audit) {}

  nlohmann::json governance();
  status set_governance(const AuthContext& op, const nlohmann::json& body, bool enabled);
  nlohmann::json summary();
  nlohmann::json usage_summary();
  nlohmann::json configs(const AiFilter& f);
  result<nlohmann::json> workspace_usage(const std::string& workspace_id);
  status set_workspace(const AuthContext& op, const std::string& workspace_id,
                       const nlohmann::json& body, bool enabled);
  nlohmann::json executions(const AiFilter& f);

 private:
  storage::Db& db_;
  ConsoleAudit& audit_;
};

}  // namespace quorvia
