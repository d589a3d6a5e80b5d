#pragma once
// Conversations and channel connections are owned by domains that may not be installed in
// this build. Their figures are read only when their tables exist (checked in sqlite_master
// through table_info) and read as zero otherwise, so they fill in once those domains land.
#include <nlohmann/json.hpp>
#include <string>

#include "storage/db.hpp"

namespace quorvia::insights {

struct ConversationTable {
  bool ready = false;        // organization_id, status, created_at
  bool assignment = false;   // assigned_membership_id
  bool streams = false;      // customer_id, channel, last_message_at
  bool resolved_at = false;  // resolved_at
};
ConversationTable conversation_table(storage::Db& db);

struct ChannelState {
  bool table = false;  // the channel's connection table exists
  bool connected = false;
  bool live = false;
};

struct ChannelStates {
  ChannelState whatsapp, instagram, facebook_page;
  bool any_ready() const {
    return whatsapp.connected || instagram.connected || facebook_page.connected;
  }
  nlohmann::json health() const;
};
ChannelStates channel_states(storage::Db& db, const std::string& organization_id);

}  // namespace quorvia::insights
