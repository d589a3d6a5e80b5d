#pragma once
// The endpoint a messaging provider posts to: checks that the post is signed with the
// connection's app secret (HMAC-SHA256 of the body, as "sha256=<hex>" in X-Hub-Signature-256),
// records each delivery in the webhook events and appends received messages to the inbox.
#include <nlohmann/json.hpp>
#include <string>

#include "core/result.hpp"
#include "core/secret_box.hpp"
#include "domains/channels/channel_store.hpp"
#include "domains/conversations/conversation_store.hpp"
#include "services/audit_log.hpp"

namespace quorvia::channels {

class WebhookReceiver {
 public:
  WebhookReceiver(storage::ChannelStore& store, const crypto::SecretBox& box,
                  storage::ConversationStore& conversations, AuditLog& audit)
      : store_(store), box_(box), conversations_(conversations), audit_(audit) {}

  // provider: "whatsapp", "instagram" or "messenger". 404 for an unknown connection; 401
  // without a signature, 403 when it does not match (nothing is recorded then); 422 for a body
  // that is not the provider's payload. Answers {received, duplicates}.
  result<nlohmann::json> receive(const std::string& provider, const std::string& connection_id,
                                 const std::string& signature, const std::string& body);

 private:
  storage::ChannelStore& store_;
  const crypto::SecretBox& box_;
  storage::ConversationStore& conversations_;
  AuditLog& audit_;
};

}  // namespace quorvia::channels
