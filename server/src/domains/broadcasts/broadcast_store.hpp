/*
 * Declares the rows of broadcasts, their recipients and their events, and the store that reads and
 * writes them through one shared Db. A broadcast carries the content and the choice of audience;
 * recipient and event rows point back to it by broadcast_id. Counts are fetched by a separate
 * call, so a caller that has changed recipients must ask for them again.
 */
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "storage/db.hpp"

namespace quorvia::storage {

// The defaults describe a draft for all customers, so code that builds a row sets just what
// differs. The variable mappings and the selected ids start as valid empty JSON and parse without
// a test for an empty string.
struct BroadcastRow {
  std::string id, organization_id, name, description;
  std::string delivery_mode = "whatsapp_mock", purpose = "marketing";
  std::string audience_type = "all_customers";
  // segment_id goes with audience_type "segment"; a hand-picked audience keeps its ids in
  // selected_customer_ids instead.
  std::optional<std::string> segment_id, template_id, whatsapp_connection_id, provider_template_id,
      media_asset_id;
  std::string message_body;
  std::string variable_mappings = "{}";                   // JSON object
  std::optional<std::string> provider_template_snapshot;  // JSON object
  std::string selected_customer_ids = "[]";               // JSON list
  std::string status = "draft";
  std::optional<std::string> scheduled_at, started_at, completed_at, failure_reason;
  std::optional<std::string> created_by_user_id;
  std::string created_at, updated_at;
};

struct RecipientRow {
  std::string id, broadcast_id, customer_id;
  std::string status = "queued";  // skipped | queued | sent | delivered | read | failed | cancelled
  std::string eligibility_status = "eligible";  // eligible | ineligible
  std::optional<std::string> ineligibility_reason;
  std::string masked_recipient, consent_status_snapshot;
  std::optional<std::string> provider_message_id;
  std::int64_t attempt_count = 0;
  std::optional<std::string> last_error_code, last_error_summary;
  // Not stored: the address the simulator is handed.
  std::string phone, display_name, email;
};

struct BroadcastEventRow {
  std::string id, broadcast_id, event;
  std::optional<std::string> detail, actor_user_id;
  std::string created_at;
};

// Figures counted from the recipient rows, never stored apart from them.
struct BroadcastCounts {
  std::int64_t recipients = 0, eligible = 0, ineligible = 0, queued = 0, sent = 0, delivered = 0,
               read = 0, failed = 0, cancelled = 0, retry_scheduled = 0, ambiguous = 0;
};

struct BroadcastQuery {
  std::string organization_id, status, audience_type, search;
};

class BroadcastStore {
 public:
  // Keeps a reference, so the database must outlive the store.
  explicit BroadcastStore(Db& db) : db_(db) {}
  Db& db() { return db_; }

  std::vector<BroadcastRow> list(const BroadcastQuery& q);
  std::optional<BroadcastRow> find(const std::string& organization_id, const std::string& id);
  void insert(const BroadcastRow& row);
  void update(const BroadcastRow& row);
  void remove(const std::string& id);

  BroadcastCounts counts(const std::string& broadcast_id);
  std::map<std::string, BroadcastCounts> counts_of_workspace(const std::string& organization_id);

  std::vector<RecipientRow> recipients(const std::string& broadcast_id, std::int64_t limit = -1);
  // The organization id is a parameter because the recipient table has a column for it while
  // RecipientRow has no such member. The demo seed passes an empty list for drafts and scheduled
  // broadcasts.
  void replace_recipients(const std::string& broadcast_id, const std::string& organization_id,
                          const std::vector<RecipientRow>& rows);
  void update_recipient(const RecipientRow& row);
  // Moves every recipient in status from to status to; answers how many moved.
  std::int64_t move_recipients(const std::string& broadcast_id, const std::string& from,
                               const std::string& to);

  std::vector<BroadcastEventRow> events(const std::string& broadcast_id);
  void insert_event(const BroadcastEventRow& e);

  // The stored consent of a customer for a purpose ("opted_in", "opted_out"), or nothing.
  std::map<std::string, std::string> consents(const std::string& organization_id,
                                              const std::string& purpose);
  // The table's key is customer and purpose, so a customer has at most one stored status for a
  // given purpose.
  void set_consent(const std::string& organization_id, const std::string& customer_id,
                   const std::string& purpose, const std::string& status, const std::string& source,
                   const std::string& at);

 private:
  Db& db_;
};

}  // namespace quorvia::storage
