#pragma once
#include <nlohmann/json.hpp>
#include <string>

#include "core/result.hpp"
#include "core/secret_box.hpp"
#include "domains/copilot/ai_provider.hpp"
#include "domains/copilot/copilot_store.hpp"
#include "identity/auth_context.hpp"
#include "services/audit_log.hpp"

namespace quorvia {

// The workspace's AI gateway: its provider settings, chat, reply drafts and usage. The API key
// is sealed at rest and never leaves the server again; nothing generated is sent to a customer.
class CopilotService {
 public:
  CopilotService(storage::CopilotStore& store, AuditLog& audit, crypto::SecretBox box)
      : store_(store), audit_(audit), box_(std::move(box)) {}

  nlohmann::json readiness(const AuthContext& caller);
  nlohmann::json usage(const AuthContext& caller);
  result<nlohmann::json> connect(const AuthContext& caller);
  status disconnect(const AuthContext& caller);
  status update_config(const AuthContext& caller, const nlohmann::json& body);
  result<nlohmann::json> chat(const AuthContext& caller, const nlohmann::json& body);
  result<nlohmann::json> draft(const AuthContext& caller, const std::string& conversation_id,
                               const nlohmann::json& body);
  result<nlohmann::json> drafts(const AuthContext& caller, const std::string& status,
                                const std::string& conversation_id);
  status resolve(const AuthContext& caller, const std::string& id, const nlohmann::json& body);

 private:
  std::unique_ptr<AiProvider> provider_for(const storage::CopilotSettingsRow& s);
  // Runs the request and keeps the outcome in the readiness and the usage counters.
  result<std::string> run(const AuthContext& caller, storage::CopilotSettingsRow& s,
                          AiRequest request, AiUsage* usage = nullptr);
  nlohmann::json workspace_facts(const std::string& organization_id);

  storage::CopilotStore& store_;
  AuditLog& audit_;
  crypto::SecretBox box_;
};

}  // namespace quorvia
