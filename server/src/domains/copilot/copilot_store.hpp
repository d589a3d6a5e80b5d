/*
 * Declares the storage interface for one organization's copilot settings, drafts and usage
 * counters. Each query or write names its organization, either as an argument or inside the row,
 * so a caller never addresses a record by its own id alone. The store keeps no rows between calls
 * here; its one member is the shared database handle.
 */
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "storage/db.hpp"

namespace quorvia::storage {

struct CopilotSettingsRow {
  std::string organization_id;
  std::string provider = "builtin";  // builtin | openai_compatible
  // Unset and empty text are different states here, so test for a value before reading one.
  std::optional<std::string> base_url, model_name, api_key_sealed;
  bool configured = false, enabled = true, pii_redaction_enabled = true, verified = false;
  // Unset is distinct from a stored 0.
  std::optional<std::int64_t> retention_days;
  // 20'000 ms is 20 seconds.
  std::int64_t timeout_ms = 20'000;
  std::string status = "not_configured";
  std::optional<std::string> last_error_summary, last_checked_at;
  std::string updated_at;
};

struct DraftRow {
  std::string id, organization_id, conversation_id, body, status, provider_type;
  std::optional<std::string> instruction, created_by_user_id, resolved_at, resolved_by_user_id;
  std::string created_at;
  std::int64_t input_tokens = 0, output_tokens = 0;
};

struct CopilotUsageRow {
  std::int64_t chat_requests = 0, draft_requests = 0, failures = 0, rate_limited = 0,
               drafts_accepted = 0, drafts_discarded = 0, input_tokens = 0, output_tokens = 0;
  std::optional<std::string> last_used_at;
};

class CopilotStore {
 public:
  explicit CopilotStore(Db& db) : db_(db) {}
  Db& db() { return db_; }

  CopilotSettingsRow settings(const std::string& organization_id);  // defaults when none
  void save(const CopilotSettingsRow& row);

  void insert_draft(const DraftRow& row);
  // Takes both ids, so a draft id from another organization is not enough to name a draft.
  std::optional<DraftRow> find_draft(const std::string& organization_id, const std::string& id);
  void update_draft(const DraftRow& row);
  std::vector<DraftRow> drafts(const std::string& organization_id, const std::string& status,
                               const std::string& conversation_id);

  CopilotUsageRow usage(const std::string& organization_id);
  // Adds to one counter (a column of copilot_usage) and stamps the last use.
  void count(const std::string& organization_id, const std::string& counter);
  // Adds the tokens of one completion (chat or draft).
  void add_tokens(const std::string& organization_id, std::int64_t input, std::int64_t output);

 private:
  // Held by reference: the Db must outlive the store.
  Db& db_;
};

}  // namespace quorvia::storage
