#pragma once
// Where a broadcast's messages go. The local server has no live provider: the simulator
// answers as a provider would (accepted, delivered, read or failed), and a real WhatsApp
// adapter replaces it behind the same interface.
#include <optional>
#include <string>

namespace quorvia {

struct OutboundMessage {
  std::string broadcast_id, customer_id, phone, text;
};

struct DispatchOutcome {
  std::string status;  // "delivered" | "read" | "failed"
  std::optional<std::string> provider_message_id, error_code, error_summary;
};

class ChannelSender {
 public:
  virtual ~ChannelSender() = default;
  virtual DispatchOutcome send(const OutboundMessage& message) = 0;
};

// Deterministic: the same message always has the same outcome, so counts can be checked.
// A number that is not a plausible WhatsApp number fails; about six in ten delivered
// messages are read.
class ChannelSimulator : public ChannelSender {
 public:
  DispatchOutcome send(const OutboundMessage& message) override;
};

}  // namespace quorvia
