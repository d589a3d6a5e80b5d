#pragma once
#include "core/result.hpp"
#include "core/secret_box.hpp"
#include "domains/channels/channel_store.hpp"
#include "domains/module.hpp"

namespace quorvia::domains {

// One demo workspace's "whatsapp_connections", "instagram_connections" and "media_assets".
// A connection marked "token": true gets a fresh random token, sealed: the data carries none.
status seed_channels(const SeedWorkspace& ws, storage::ChannelStore& store,
                     const crypto::SecretBox& box);

}  // namespace quorvia::domains
