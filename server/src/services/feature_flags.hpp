#pragma once
// Server-side evaluation of feature flags. Every call site that a flag gates asks here, so
// the answer a client is shown and the one the server acts on never differ.
#include <map>
#include <string>

#include "storage/db.hpp"

namespace quorvia::flags {

struct Evaluation {
  bool enabled = false;
  // archived, user_override, platform_role_override, workspace_override, rollout,
  // global_default or unknown_flag
  std::string reason;
};

// Explicit overrides first (user, platform role, workspace), then the percentage rollout
// bucket of the subject (the user, else the workspace), then the global default. An archived
// flag always resolves disabled.
Evaluation evaluate(storage::Db& db, const std::string& key, const std::string& organization_id,
                    const std::string& user_id);

// A capability gated by a flag that does not exist runs: kill-switches fail open.
bool enabled(storage::Db& db, const std::string& key, const std::string& organization_id,
             const std::string& user_id = "");

// Every flag as it resolves for one signed-in member.
std::map<std::string, bool> evaluate_all(storage::Db& db, const std::string& organization_id,
                                         const std::string& user_id);

// 0-99, stable for a flag key and subject.
int rollout_bucket(const std::string& key, const std::string& subject);

}  // namespace quorvia::flags
