/*
 * Simulates a provider by judging the phone number first and then deriving the message id and
 * outcome from a hash of broadcast and customer.
 */
#include <algorithm>

#include "core/crypto.hpp"
#include "domains/broadcasts/channel_sender.hpp"

namespace quorvia {

DispatchOutcome ChannelSimulator::send(const OutboundMessage& m) {
  DispatchOutcome out;
  auto digits =
      std::count_if(m.phone.begin(), m.phone.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (digits < 10 || digits > 15) {
    out.status = "failed";
    out.error_code = "invalid_recipient";
    out.error_summary = "Invalid recipient phone number (simulated provider).";
    return out;
  }
  std::string h = crypto::sha256_hex(m.broadcast_id + ":" + m.customer_id);
  out.provider_message_id = "sim-" + h.substr(0, 24);
  // The first two hex digits give 0 to 255: "3f" is 63, remainder 3, so read; "a7" is 167,
  // remainder 7, so delivered.
  out.status = std::stoi(h.substr(0, 2), nullptr, 16) % 10 < 6 ? "read" : "delivered";
  return out;
}

}  // namespace quorvia
