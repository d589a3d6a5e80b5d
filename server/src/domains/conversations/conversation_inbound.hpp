#pragma once
// A message a customer sent, as the channel's webhook reports it: appended to the customer's
// conversation on that connection (a new conversation, and a new customer, when there is none)
// and left unread.
#include <optional>
#include <string>

#include "domains/conversations/conversation_store.hpp"

namespace quorvia {

struct InboundMessage {
  std::string organization_id;
  std::string channel;  // whatsapp_cloud | instagram_dm | facebook_page
  std::string connection_id;
  std::optional<std::string> customer_id;  // known sender; else found by phone or created
  std::string sender_name, sender_phone;   // for a sender not yet known
  std::string text;
};

struct InboundResult {
  storage::ConversationRow conversation;
  storage::MessageRow message;
  bool new_customer = false;
};

// Inside the caller's transaction.
InboundResult append_inbound(storage::ConversationStore& store, const InboundMessage& in);

}  // namespace quorvia
