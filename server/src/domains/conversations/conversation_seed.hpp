#pragma once
#include "domains/conversations/conversation_store.hpp"
#include "domains/module.hpp"

namespace quorvia::domains {

// The workspace's "conversations" object: listed conversations ("list") and generated ones
// ("generated": count, seed, channels, texts, one long thread, unreachable numbers).
status seed_conversations(SeedWorkspace& ws, storage::ConversationStore& store);

}  // namespace quorvia::domains
