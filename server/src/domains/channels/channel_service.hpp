#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "core/secret_box.hpp"
#include "domains/channels/channel_provider.hpp"
#include "domains/channels/channel_store.hpp"
#include "identity/auth_context.hpp"
#include "services/audit_log.hpp"

namespace quorvia::channels {

// channel: "whatsapp" or "instagram".
// Provider calls run outside any transaction; what they change is written afterwards with
// its audit event in one transaction. Access tokens are sealed before they are stored.
class ChannelService {
 public:
  ChannelService(storage::ChannelStore& store, AuditLog& audit, const crypto::SecretBox& box,
                 ChannelProvider& provider)
      : store_(store), audit_(audit), box_(box), provider_(provider) {}

  nlohmann::json list(const AuthContext& caller, const std::string& channel);
  result<nlohmann::json> get(const AuthContext& caller, const std::string& channel,
                             const std::string& id);
  result<nlohmann::json> create(const AuthContext& caller, const std::string& channel,
                                const nlohmann::json& body);
  result<nlohmann::json> update(const AuthContext& caller, const std::string& channel,
                                const std::string& id, const nlohmann::json& body);
  result<nlohmann::json> set_token(const AuthContext& caller, const std::string& channel,
                                   const std::string& id, const nlohmann::json& body);
  // The provider app's secret that signs the connection's webhook posts.
  result<nlohmann::json> set_webhook_secret(const AuthContext& caller, const std::string& channel,
                                            const std::string& id, const nlohmann::json& body);
  result<nlohmann::json> set_status(const AuthContext& caller, const std::string& channel,
                                    const std::string& id, const nlohmann::json& body);
  // A refusal by the provider is kept on the record (status "error" with the provider's code
  // and detail) and answered as the record.
  result<nlohmann::json> verify(const AuthContext& caller, const std::string& channel,
                                const std::string& id);
  result<nlohmann::json> subscribe(const AuthContext& caller, const std::string& id);
  result<nlohmann::json> activate(const AuthContext& caller, const std::string& id);
  status remove(const AuthContext& caller, const std::string& channel, const std::string& id);

  result<nlohmann::json> sync_templates(const AuthContext& caller, const std::string& id);
  result<nlohmann::json> templates(const AuthContext& caller, const std::string& id,
                                   bool supported_only);

  result<nlohmann::json> flows(const AuthContext& caller, const std::string& id);
  result<nlohmann::json> flow(const AuthContext& caller, const std::string& id,
                              const std::string& flow_id);
  result<nlohmann::json> create_flow(const AuthContext& caller, const std::string& id,
                                     const nlohmann::json& body);
  result<nlohmann::json> rename_flow(const AuthContext& caller, const std::string& id,
                                     const std::string& flow_id, const nlohmann::json& body);
  result<nlohmann::json> publish_flow(const AuthContext& caller, const std::string& id,
                                      const std::string& flow_id);
  result<nlohmann::json> deprecate_flow(const AuthContext& caller, const std::string& id,
                                        const std::string& flow_id);
  result<nlohmann::json> generate_key(const AuthContext& caller, const std::string& id);
  result<nlohmann::json> flow_key(const AuthContext& caller, const std::string& id);

  result<nlohmann::json> media(const AuthContext& caller, const std::string& media_type,
                               bool ready_only, std::int64_t limit);

  // Instagram Login. `server_base` is the address the caller reached this server at;
  // `return_origin` the interface origin the browser is sent back to.
  nlohmann::json oauth_connect(const AuthContext& caller, const std::string& server_base,
                               const std::string& return_origin);
  // The consent page; a status and its HTML.
  std::pair<int, std::string> oauth_page(const std::string& state);
  // Where the browser goes next; empty when the state is unknown (no origin to return to).
  std::string oauth_callback(const std::string& state, const std::string& code,
                             const std::string& error);

 private:
  void provider_event(const storage::ConnectionRow& row, const std::string& type,
                      const std::optional<ProviderFailure>& failure);
  result<storage::ConnectionRow> load(const AuthContext& caller, const std::string& channel,
                                      const std::string& id);
  WhatsAppAccount account(const storage::ConnectionRow& row) const;
  std::string token_of(const storage::ConnectionRow& row) const;
  void save(const AuthContext& caller, storage::ConnectionRow& row, const std::string& action,
            const std::string& summary, nlohmann::json changes = nlohmann::json::array());

  storage::ChannelStore& store_;
  AuditLog& audit_;
  const crypto::SecretBox& box_;
  ChannelProvider& provider_;
};

AuditEntry channel_event(std::string action, std::string entity_type, std::string entity_id,
                         std::string label, std::string summary,
                         nlohmann::json changes = nlohmann::json::array(),
                         nlohmann::json metadata = nlohmann::json::object(),
                         std::string severity = "info");

}  // namespace quorvia::channels
