#include "domains/insights/channels.hpp"

#include "domains/insights/figures.hpp"

namespace quorvia::insights {

namespace {

using Json = nlohmann::json;

// Connections live in one table with a channel column; a channel counts as connected when
// one of its connections is active, and as live when an active one is in production.
ChannelState read_channel(storage::Db& db, const std::string& channel, const std::string& org) {
  ChannelState s;
  s.table = has_columns(db, "channel_connections", {"organization_id", "channel", "status"});
  if (!s.table) return s;
  s.connected = scalar(db,
                       "SELECT count(*) FROM channel_connections WHERE organization_id = ? AND "
                       "channel = ? AND status = 'active'",
                       {org, channel}) > 0;
  s.live = scalar(db,
                  "SELECT count(*) FROM channel_connections WHERE organization_id = ? AND "
                  "channel = ? AND status = 'active' AND environment = 'production'",
                  {org, channel}) > 0;
  return s;
}

Json entry(const ChannelState& c, const char* not_connected_label) {
  if (c.connected) {
    return {{"status", "connected"},
            {"label", "Connected"},
            {"ready", true},
            {"live_mode", c.live},
            {"send_enabled", c.live}};
  }
  return {{"status", "not_configured"},
          {"label", not_connected_label ? Json(not_connected_label) : Json(nullptr)},
          {"ready", false},
          {"live_mode", false},
          {"send_enabled", false}};
}

}  // namespace

ConversationTable conversation_table(storage::Db& db) {
  ConversationTable t;
  t.ready = has_columns(db, "conversations", {"organization_id", "status", "created_at"});
  if (!t.ready) return t;
  t.assignment = has_columns(db, "conversations", {"assigned_membership_id"});
  t.streams = has_columns(db, "conversations", {"customer_id", "channel", "last_message_at"});
  t.resolved_at = has_columns(db, "conversations", {"resolved_at"});
  return t;
}

ChannelStates channel_states(storage::Db& db, const std::string& organization_id) {
  ChannelStates s;
  s.whatsapp = read_channel(db, "whatsapp", organization_id);
  s.instagram = read_channel(db, "instagram", organization_id);
  s.facebook_page = read_channel(db, "facebook_page", organization_id);
  return s;
}

Json ChannelStates::health() const {
  // The workspace API is this server: answering at all means it is available.
  return {{"api",
           {{"status", "ok"},
            {"label", "Available"},
            {"ready", true},
            {"live_mode", false},
            {"send_enabled", false}}},
          {"whatsapp", entry(whatsapp, nullptr)},
          {"instagram", entry(instagram, nullptr)},
          {"facebook_page", entry(facebook_page, "Not connected")},
          // No copilot domain is installed, so it reads as not configured.
          {"ai_copilot",
           {{"status", "not_configured"},
            {"label", nullptr},
            {"ready", false},
            {"live_mode", false},
            {"send_enabled", false}}}};
}

}  // namespace quorvia::insights
