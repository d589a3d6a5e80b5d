#pragma once
// The provider's webhook deliveries as the local server receives them. The simulators record
// here what a real provider would have posted, so the platform console sees the same trail a
// live webhook endpoint would leave.
#include <optional>
#include <string>

#include "storage/db.hpp"

namespace quorvia::webhooks {

struct Event {
  std::optional<std::string> organization_id, connection_id;
  std::string channel = "unknown";  // whatsapp, instagram, facebook or unknown
  std::string event_type;
  std::optional<std::string> wamid, event_key, status_value, processing_error, error_code;
  bool skipped = false, processed = true;
  // Events posted together share one delivery; empty means a delivery of its own.
  std::string delivery_id;
  std::optional<std::string> created_at;  // now when empty
};

void record(storage::Db& db, const Event& e);

// "whatsapp_cloud" -> "whatsapp" and so on; anything else is "unknown".
std::string channel_of(const std::string& conversation_channel);

}  // namespace quorvia::webhooks
