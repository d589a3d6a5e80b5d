#pragma once
// Where the inbox's outbound messages go. The local server has no live provider: the simulator
// accepts a message as a provider would; its later delivered and read reports arrive as queued
// jobs (conversation_jobs.hpp). A real adapter per channel replaces it behind the same interface.
#include <optional>
#include <string>

#include "domains/conversations/conversation_store.hpp"

namespace quorvia {

struct ChannelDelivery {
  std::string organization_id, channel, recipient, message_id, text;
};

struct ChannelAnswer {
  bool accepted = false;
  std::optional<std::string> failure_reason;
};

class MessageChannel {
 public:
  virtual ~MessageChannel() = default;
  virtual ChannelAnswer send(const ChannelDelivery& delivery) = 0;
  // True while no provider really delivers (messages are marked simulated).
  virtual bool simulated() const = 0;
};

class InboxChannelSimulator : public MessageChannel {
 public:
  explicit InboxChannelSimulator(storage::ConversationStore& store) : store_(store) {}
  ChannelAnswer send(const ChannelDelivery& delivery) override;
  bool simulated() const override { return true; }

 private:
  storage::ConversationStore& store_;
};

}  // namespace quorvia
