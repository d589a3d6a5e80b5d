#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "storage/db.hpp"

namespace quorvia::storage {

struct ConversationRow {
  std::string id, organization_id, customer_id, channel, status = "open";
  std::optional<std::string> assigned_membership_id;
  std::int64_t unread_count = 0;
  std::optional<std::string> last_message_preview, last_message_at;
  std::optional<std::string> whatsapp_connection_id, instagram_connection_id,
      facebook_page_connection_id;
  std::string created_at, updated_at;
  // Joined for the wire, never written.
  std::string customer_name;
  std::optional<std::string> customer_phone, assigned_name;
};

struct MessageRow {
  std::string id, conversation_id, organization_id, customer_id;
  std::string direction;  // inbound | outbound | internal
  std::string
      message_type;  // text | internal_note | image | document | audio | video | interactive
  std::string body, status;  // queued | sent | delivered | read | failed | received
  bool simulated = false;
  std::optional<std::string> failure_reason, sender_user_id, client_message_id;
  std::optional<std::string> interactive_type, interactive_reply_id, interactive_title,
      interactive_description, interactive_payload;  // payload: JSON text
  std::optional<std::string> media_file, media_name, media_mime;
  std::int64_t media_size = 0;
  std::string created_at;
  std::int64_t dispatched_ms = 0;  // when the channel accepted it; 0 when it never did
  std::int64_t seq = 0;
};

struct ConversationQuery {
  std::string organization_id, search, status, customer_id;
  bool unread_only = false, unassigned = false;
  std::string assigned_to;  // empty: anyone
  std::int64_t limit = 40, offset = 0;
};

struct ConversationPage {
  std::vector<ConversationRow> items;
  std::int64_t total = 0;
};

struct MessageWindow {
  std::vector<MessageRow> items;  // oldest first
  bool has_more = false;
};

class ConversationStore {
 public:
  explicit ConversationStore(Db& db) : db_(db) {}
  Db& db() { return db_; }

  ConversationPage list(const ConversationQuery& q);
  // Only within the organization: another workspace's conversation is never found.
  std::optional<ConversationRow> find(const std::string& organization_id, const std::string& id);
  void insert(const ConversationRow& row);
  void update(const ConversationRow& row);

  // The last `limit` messages before `before_seq` (0: the newest), oldest first.
  MessageWindow messages(const std::string& conversation_id, std::int64_t before_seq,
                         std::int64_t limit);
  std::optional<MessageRow> find_message(const std::string& conversation_id, const std::string& id);
  std::optional<MessageRow> find_by_client_id(const std::string& conversation_id,
                                              const std::string& client_message_id);
  void insert_message(const MessageRow& row);
  void update_message_status(const MessageRow& row);

  bool active_membership(const std::string& organization_id, const std::string& membership_id);
  std::optional<std::string> customer_phone(const std::string& organization_id,
                                            const std::string& customer_id);
  bool recipient_unreachable(const std::string& organization_id, const std::string& recipient);
  void mark_unreachable(const std::string& organization_id, const std::string& recipient);
  // A published Flow of the workspace by id: its name, when the Flow tables exist.
  std::optional<std::string> published_flow_name(const std::string& organization_id,
                                                 const std::string& flow_id);

 private:
  Db& db_;
};

}  // namespace quorvia::storage
