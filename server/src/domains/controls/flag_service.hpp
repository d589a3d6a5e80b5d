#pragma once
#include <nlohmann/json.hpp>
#include <string>

#include "core/result.hpp"
#include "domains/controls/console_audit.hpp"
#include "domains/controls/flag_store.hpp"
#include "identity/auth_context.hpp"

namespace quorvia {

// Feature flags as the platform console manages them; evaluation lives in
// services/feature_flags so every gated call site shares it.
class FlagService {
 public:
  FlagService(storage::FlagStore& store, ConsoleAudit& audit) : store_(store), audit_(audit) {}

  nlohmann::json list();
  result<nlohmann::json> get(const std::string& id);
  result<nlohmann::json> create(const AuthContext& op, const nlohmann::json& body);
  result<nlohmann::json> update(const AuthContext& op, const std::string& id,
                                const nlohmann::json& body);
  result<nlohmann::json> add_target(const AuthContext& op, const std::string& id,
                                    const nlohmann::json& body);
  status remove_target(const AuthContext& op, const std::string& id, const std::string& target_id,
                       const nlohmann::json& body);
  result<nlohmann::json> evaluate(const std::string& id, const nlohmann::json& body);

  // For the demo seed: a target on a flag by key, with no audit.
  status seed_target(const std::string& key, const std::string& type, const std::string& id,
                     bool enabled);
  status seed_flag(const nlohmann::json& spec);

 private:
  result<storage::FlagRow> find(const std::string& id);
  nlohmann::json wire(const storage::FlagRow& f);
  nlohmann::json full(const storage::FlagRow& f);

  storage::FlagStore& store_;
  ConsoleAudit& audit_;
};

bool valid_flag_key(const std::string& key);

}  // namespace quorvia
