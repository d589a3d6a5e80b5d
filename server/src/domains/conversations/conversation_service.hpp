#pragma once
#include <nlohmann/json.hpp>
#include <string>

#include "core/result.hpp"
#include "domains/conversations/conversation_jobs.hpp"
#include "domains/conversations/conversation_store.hpp"
#include "domains/conversations/message_channel.hpp"
#include "identity/auth_context.hpp"
#include "routes/router.hpp"
#include "services/audit_log.hpp"

namespace quorvia {

struct ConversationFilters {
  std::string search, status, customer_id, assigned_membership_id;
  bool unread_only = false, assigned_only = false, unassigned = false;
  std::int64_t limit = 40, offset = 0;
};

struct MediaUpload {
  std::string media_type, caption, filename, content_type, data;
};

// Conversations of the caller's workspace and their messages. Outbound messages go through
// the channel; every applied write records an audit event in its transaction.
class ConversationService {
 public:
  static constexpr std::size_t kMaxBodyChars = 4096;
  static constexpr std::size_t kMaxMediaBytes = 16 * 1024 * 1024;

  // Without a job runner accepted messages stay "sent" (no delivery reports arrive).
  ConversationService(storage::ConversationStore& store, MessageChannel& channel, AuditLog& audit,
                      std::string media_root, jobs::JobRunner* jobs = nullptr,
                      DeliveryTiming timing = {})
      : store_(store),
        channel_(channel),
        audit_(audit),
        media_root_(std::move(media_root)),
        jobs_(jobs),
        timing_(timing) {}

  nlohmann::json list(const AuthContext& caller, const ConversationFilters& filters);
  result<nlohmann::json> get(const AuthContext& caller, const std::string& id);
  result<nlohmann::json> messages(const AuthContext& caller, const std::string& id,
                                  const std::string& before_id, std::int64_t limit);
  result<nlohmann::json> send_text(const AuthContext& caller, const std::string& id,
                                   const nlohmann::json& body, int* status);
  result<nlohmann::json> send_media(const AuthContext& caller, const std::string& id,
                                    const MediaUpload& upload);
  result<nlohmann::json> send_flow(const AuthContext& caller, const std::string& id,
                                   const nlohmann::json& body);
  result<nlohmann::json> retry(const AuthContext& caller, const std::string& id,
                               const std::string& message_id);
  result<nlohmann::json> assign(const AuthContext& caller, const std::string& id,
                                const nlohmann::json& body);
  result<nlohmann::json> set_status(const AuthContext& caller, const std::string& id,
                                    const nlohmann::json& body);
  result<nlohmann::json> mark_read(const AuthContext& caller, const std::string& id);

 private:
  result<storage::ConversationRow> open(const AuthContext& caller, const std::string& id);
  // Hands the message to the channel and stores the outcome on it.
  void dispatch(const storage::ConversationRow& conversation, storage::MessageRow& message);
  // Once the message is stored: an accepted one waits for its delivery report.
  void await_report(const storage::ConversationRow& conversation,
                    const storage::MessageRow& message);
  nlohmann::json store_outbound(const AuthContext& caller, storage::ConversationRow& conversation,
                                storage::MessageRow& message, const std::string& preview);
  std::optional<AppError> outbound_frozen(const storage::ConversationRow& conversation,
                                          const std::string& field);

  storage::ConversationStore& store_;
  MessageChannel& channel_;
  AuditLog& audit_;
  std::string media_root_;
  jobs::JobRunner* jobs_;
  DeliveryTiming timing_;
};

bool valid_conversation_status(const std::string& s);
// Whether a reply can go out on the conversation's channel (notes always can).
bool channel_can_send(const storage::ConversationRow& c);
nlohmann::json conversation_wire(const storage::ConversationRow& c);
nlohmann::json message_wire(const storage::MessageRow& m);

}  // namespace quorvia
