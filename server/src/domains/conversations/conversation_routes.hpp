/*
 * Declares the hook that connects a ConversationService to a Router.
 */
#pragma once
#include "domains/conversations/conversation_service.hpp"
#include "routes/router.hpp"

namespace quorvia::http {

void add_conversation_routes(Router& r, ConversationService& s);

}  // namespace quorvia::http
