/*
 * Writes webhook events to the database and reduces detailed channel names to the short ones used
 * there. Each call to record inserts one row, and events of one delivery are tied together by a
 * shared delivery_id.
 */
#include "services/webhook_events.hpp"

#include "core/clock.hpp"
#include "core/crypto.hpp"

namespace quorvia::webhooks {

void record(storage::Db& db, const Event& e) {
  // The placeholders are numbered, so ?14 can stand second in the list to match the delivery_id
  // column.
  auto st = db.prepare(
      "INSERT INTO channel_webhook_events (id, delivery_id, organization_id, connection_id, "
      "channel, "
      "event_type, wamid, event_key, status_value, processing_error, error_code, skipped, "
      "processed, created_at) VALUES (?1, ?14, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, "
      "?13)");
  std::string id = crypto::new_id();
  st.bind(1, id)
      .bind(2, e.organization_id)
      .bind(3, e.connection_id)
      .bind(4, e.channel)
      .bind(5, e.event_type)
      .bind(6, e.wamid)
      .bind(7, e.event_key)
      .bind(8, e.status_value)
      .bind(9, e.processing_error)
      .bind(10, e.error_code)
      .bind(11, e.skipped)
      .bind(12, e.processed)
      .bind(13, e.created_at.value_or(now_iso()))
      .bind(14, e.delivery_id.empty() ? id : e.delivery_id);
  st.run();
}

std::string channel_of(const std::string& c) {
  // rfind with position 0 tests for a prefix. Case matters, so "Instagram" gives "unknown".
  if (c.rfind("whatsapp", 0) == 0) return "whatsapp";
  if (c.rfind("instagram", 0) == 0) return "instagram";
  if (c.rfind("facebook", 0) == 0) return "facebook";
  return "unknown";
}

}  // namespace quorvia::webhooks
