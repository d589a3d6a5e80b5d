/*
 * Walks a sent message through its later statuses with queued jobs. queue_delivery_report enqueues
 * channel.deliver, whose handler moves the message from sent to delivered and enqueues
 * channel.read, whose handler moves it on to read. Both handlers go through report(), which
 * changes the status, records the webhook event and runs any follow-up step before it commits.
 */
#include "domains/conversations/conversation_jobs.hpp"

#include <algorithm>
#include <functional>

#include "services/webhook_events.hpp"

namespace quorvia {

using Json = nlohmann::json;

namespace {

constexpr const char* kQueue = "channel";

// Gives nullopt for a missing key and for a value that isn't a string, so report() can fail a
// malformed job without an exception.
std::optional<std::string> text(const Json& payload, const char* key) {
  auto it = payload.find(key);
  if (it == payload.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Moves the message from `from` to `to`; anything else (a retried, failed or removed message)
// leaves it as it is and the report is spent.
jobs::Outcome report(
    storage::ConversationStore& store, const jobs::Job& job, const std::string& from,
    const std::string& to,
    const std::function<void(const storage::ConversationRow&, const storage::MessageRow&)>& then) {
  auto conversation_id = text(job.payload, "conversation_id");
  auto message_id = text(job.payload, "message_id");
  if (!job.organization_id || !conversation_id || !message_id) {
    return jobs::Outcome::failed("bad_job", "The job names no message.");
  }
  storage::Transaction tx(store.db());
  auto c = store.find(*job.organization_id, *conversation_id);
  auto m = c ? store.find_message(c->id, *message_id) : std::nullopt;
  // Covers a missing conversation, a missing message and a status that has moved on. It also makes
  // a repeated job do nothing: once the message is delivered its status is no longer sent, so no
  // second event is recorded.
  if (!m || m->status != from) return jobs::Outcome::done();
  m->status = to;
  store.update_message_status(*m);
  message_status_event(store.db(), *c, *m);
  if (then) then(*c, *m);
  tx.commit();
  return jobs::Outcome::done();
}

// The keys must match the ones report() reads.
Json payload_of(const storage::ConversationRow& c, const storage::MessageRow& m) {
  return Json{{"conversation_id", c.id}, {"message_id", m.id}};
}

}  // namespace

void message_status_event(storage::Db& db, const storage::ConversationRow& c,
                          const storage::MessageRow& m) {
  webhooks::Event e;
  e.organization_id = c.organization_id;
  e.channel = webhooks::channel_of(c.channel);
  e.connection_id = e.channel == "whatsapp"    ? c.whatsapp_connection_id
                    : e.channel == "instagram" ? c.instagram_connection_id
                                               : c.facebook_page_connection_id;
  e.event_type = "message_status";
  e.wamid = m.id;
  e.status_value = m.status;
  webhooks::record(db, e);
}

void queue_delivery_report(jobs::JobRunner& runner, const DeliveryTiming& t,
                           const storage::ConversationRow& c, const storage::MessageRow& m) {
  runner.enqueue(kQueue, "channel.deliver", c.organization_id, payload_of(c, m), 3,
                 std::max<std::int64_t>(0, t.delivered_after_ms));
}

void register_message_jobs(jobs::JobRunner& runner, storage::ConversationStore& store,
                           DeliveryTiming t) {
  // store and runner are captured by reference and must outlive the registered handlers; t is a
  // copy.
  runner.handle("channel.deliver", [&store, &runner, t](const jobs::Job& job) {
    return report(store, job, "sent", "delivered",
                  [&runner, t](const storage::ConversationRow& c, const storage::MessageRow& m) {
                    // Both times count from the send, but this job is queued at delivery, so the
                    // first wait is taken off: with the defaults, 180000 - 60000 = 120000 ms. A
                    // read time earlier than the delivery time gives 0.
                    runner.enqueue(
                        kQueue, "channel.read", c.organization_id, payload_of(c, m), 3,
                        std::max<std::int64_t>(0, t.read_after_ms - t.delivered_after_ms));
                  });
  });
  runner.handle("channel.read", [&store](const jobs::Job& job) {
    return report(store, job, "delivered", "read", nullptr);
  });
}

}  // namespace quorvia
