#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "storage/db.hpp"

namespace quorvia::storage {

// One channel connection; `channel` is "whatsapp" or "instagram". WhatsApp uses account_id
// for the WABA ID, Instagram for ig_user_id (and username for ig_username).
struct ConnectionRow {
  std::string id, organization_id, channel, display_name, environment = "test", status = "draft";
  std::optional<std::string> account_id, phone_number_id, phone_number, username;
  std::optional<std::string> access_token;  // sealed; never leaves the service
  // The provider app's secret that signs its webhook posts; sealed, never answered.
  std::optional<std::string> webhook_secret;
  std::optional<std::string> verified_business_name, verified_at, subscription_status,
      subscribed_at, activated_at, last_error_code, last_error_detail;
  std::string created_at, updated_at;
};

struct ProviderTemplateRow {
  std::string id, connection_id, name, language, category, status, body_text;
  std::string variable_schema = "[]";  // JSON list of variable names
  std::optional<std::string> required_media_type;
  bool supported = false;
  std::optional<std::string> quality_rating;
};

struct FlowRow {
  std::string id, connection_id, name, status = "draft";
  std::optional<std::string> last_error_summary;
  std::string created_at, updated_at;
};

struct FlowKeyRow {
  std::string connection_id, public_key, private_key;  // private key sealed
  std::string created_at;
  std::optional<std::string> uploaded_to_meta_at;
};

struct MediaAssetRow {
  std::string id, organization_id, safe_filename, original_filename, content_type, media_type;
  std::int64_t byte_size = 0;
  std::string status = "ready", created_at;
};

struct OAuthStateRow {
  std::string state_hash, organization_id, user_id, return_origin, code_hash;
  std::int64_t expires_ms = 0;
  bool used = false;
};

class ChannelStore {
 public:
  explicit ChannelStore(Db& db) : db_(db) {}
  Db& db() { return db_; }

  std::vector<ConnectionRow> connections(const std::string& organization_id,
                                         const std::string& channel);
  // Only within the organization and channel.
  std::optional<ConnectionRow> find(const std::string& organization_id, const std::string& channel,
                                    const std::string& id);
  // Across workspaces: for the provider's webhook posts, which name only the connection.
  std::optional<ConnectionRow> find_any(const std::string& channel, const std::string& id);
  // The customer a sender id (Instagram or Messenger scoped id) of the connection belongs to.
  std::optional<std::string> contact(const std::string& connection_id,
                                     const std::string& sender_id);
  void put_contact(const std::string& connection_id, const std::string& sender_id,
                   const std::string& customer_id);
  std::optional<ConnectionRow> find_by_account(const std::string& organization_id,
                                               const std::string& channel,
                                               const std::string& account_id);
  void insert(const ConnectionRow& row);
  void update(const ConnectionRow& row);
  void remove(const std::string& id);

  void replace_templates(const std::string& connection_id,
                         const std::vector<ProviderTemplateRow>& rows);
  std::vector<ProviderTemplateRow> templates(const std::string& connection_id, bool supported_only);

  std::vector<FlowRow> flows(const std::string& connection_id);
  std::optional<FlowRow> flow(const std::string& connection_id, const std::string& id);
  bool flow_name_taken(const std::string& connection_id, const std::string& name);
  void insert_flow(const FlowRow& row);
  void update_flow(const FlowRow& row);

  std::optional<FlowKeyRow> flow_key(const std::string& connection_id);
  void put_flow_key(const FlowKeyRow& row);

  std::vector<MediaAssetRow> media(const std::string& organization_id,
                                   const std::string& media_type, bool ready_only,
                                   std::int64_t limit);
  void insert_media(const MediaAssetRow& row);

  void insert_oauth_state(const OAuthStateRow& row);
  std::optional<OAuthStateRow> oauth_state(const std::string& state_hash);
  void set_oauth_code(const std::string& state_hash, const std::string& code_hash);
  // Marks the state used; false when it already was (a replayed callback).
  bool consume_oauth_state(const std::string& state_hash);

 private:
  Db& db_;
};

}  // namespace quorvia::storage
