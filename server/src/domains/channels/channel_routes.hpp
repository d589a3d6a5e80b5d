#pragma once
#include "core/settings.hpp"
#include "domains/channels/channel_service.hpp"
#include "routes/router.hpp"

namespace quorvia::http {

void add_channel_routes(Router& r, channels::ChannelService& s, const Settings& settings);

}  // namespace quorvia::http
