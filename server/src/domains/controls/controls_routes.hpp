#pragma once
#include "domains/controls/ai_control.hpp"
#include "domains/controls/broadcast_safety.hpp"
#include "domains/controls/channel_safety.hpp"
#include "domains/controls/flag_service.hpp"
#include "routes/router.hpp"

namespace quorvia::http {

// Platform operators only, and never from inside a support session.
Handler console_only(Handler h);
void add_flag_routes(Router& r, FlagService& flags);
void add_safety_routes(Router& r, BroadcastSafety& broadcasts, AiControl& ai);
void add_channel_safety_routes(Router& r, ChannelSafety& channels);

}  // namespace quorvia::http
