#pragma once
// The simulated provider's later reports on an accepted outbound message: "delivered", then
// "read", each a queued job due when the provider would have posted it, each leaving the
// webhook event the provider's post would have left.
#include <cstdint>

#include "domains/conversations/conversation_store.hpp"
#include "jobs/job_runner.hpp"

namespace quorvia {

struct DeliveryTiming {
  std::int64_t delivered_after_ms = 60 * 1000;
  std::int64_t read_after_ms = 3 * 60 * 1000;
};

// Inside the caller's transaction: the report is queued only if the send is stored.
void queue_delivery_report(jobs::JobRunner& runner, const DeliveryTiming& timing,
                           const storage::ConversationRow& conversation,
                           const storage::MessageRow& message);
void register_message_jobs(jobs::JobRunner& runner, storage::ConversationStore& store,
                           DeliveryTiming timing);
// The webhook event the provider posts when an outbound message changes status.
void message_status_event(storage::Db& db, const storage::ConversationRow& conversation,
                          const storage::MessageRow& message);

}  // namespace quorvia
