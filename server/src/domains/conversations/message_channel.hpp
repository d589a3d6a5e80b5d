#pragma once
// Where the inbox's outbound messages go. The local server has no live provider: the simulator
// accepts a message as a provider would and lets it become delivered and then read over the
// following minutes; a real adapter per channel replaces it behind the same interface.
#include <cstdint>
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
  // What became of an accepted message `elapsed_ms` after the channel took it.
  virtual std::string progress(const std::string& message_id, std::int64_t elapsed_ms) = 0;
  // True while no provider really delivers (messages are marked simulated).
  virtual bool simulated() const = 0;
};

class InboxChannelSimulator : public MessageChannel {
 public:
  static constexpr std::int64_t kDeliveredAfterMs = 60 * 1000;
  static constexpr std::int64_t kReadAfterMs = 3 * 60 * 1000;

  explicit InboxChannelSimulator(storage::ConversationStore& store) : store_(store) {}
  ChannelAnswer send(const ChannelDelivery& delivery) override;
  std::string progress(const std::string& message_id, std::int64_t elapsed_ms) override;
  bool simulated() const override { return true; }

 private:
  storage::ConversationStore& store_;
};

}  // namespace quorvia
