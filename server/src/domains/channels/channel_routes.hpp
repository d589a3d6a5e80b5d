#pragma once
#include "core/settings.hpp"
#include "domains/channels/channel_service.hpp"
#include "domains/channels/webhook_receiver.hpp"
#include "routes/router.hpp"

namespace quorvia::http {

void add_channel_routes(Router& r, channels::ChannelService& s, const Settings& settings);
// Called by the providers themselves: no session; the signature is the credential.
void add_webhook_routes(Router& r, channels::WebhookReceiver& receiver);

}  // namespace quorvia::http
