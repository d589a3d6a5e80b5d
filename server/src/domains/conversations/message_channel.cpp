/*
 * Decides without any network call whether an outbound message counts as accepted; the first
 * failing check supplies the reason.
 */
#include "domains/conversations/message_channel.hpp"

#include <algorithm>

namespace quorvia {

ChannelAnswer InboxChannelSimulator::send(const ChannelDelivery& d) {
  ChannelAnswer out;
  if (d.channel == "whatsapp_cloud" || d.channel == "whatsapp_mock") {
    // Counts digits only, so spaces, dashes and a plus sign do not matter: nine digits fail, ten
    // pass.
    auto digits = std::count_if(d.recipient.begin(), d.recipient.end(),
                                [](char c) { return c >= '0' && c <= '9'; });
    if (digits < 10 || digits > 15) {
      out.failure_reason = "Recipient phone number is missing or invalid (simulated provider).";
      return out;
    }
  }
  if (d.recipient.empty() || store_.recipient_unreachable(d.organization_id, d.recipient)) {
    out.failure_reason =
        "Recipient phone unreachable: the provider could not deliver "
        "(simulated failure).";
    return out;
  }
  out.accepted = true;
  return out;
}

}  // namespace quorvia
