/*
 * Reads and writes the gateway's settings, drafts and usage counters in SQLite-style SQL with
 * numbered parameters. Settings and usage have one row per organization, made on first write;
 * until then reads return a default row, so callers need no case for a new workspace. No method
 * opens a transaction, so a caller that needs several calls to succeed together has to open one
 * around them.
 */
#include "domains/copilot/copilot_store.hpp"

#include <set>

#include "core/clock.hpp"

namespace quorvia::storage {

namespace {

// The order is a contract: read_draft reads by position and insert_draft binds by position. A new
// column has to be added in all three places.
const char* kDraftCols =
    "id, organization_id, conversation_id, body, status, provider_type, instruction, "
    "created_by_user_id, resolved_at, resolved_by_user_id, created_at, input_tokens, "
    "output_tokens";

// Expects a statement that selects kDraftCols and stands on a row. Indexes start at 0 here, while
// bound parameters start at 1.
DraftRow read_draft(const Stmt& st) {
  return DraftRow{st.text(0),  st.text(1),     st.text(2),     st.text(3),     st.text(4),
                  st.text(5),  st.opt_text(6), st.opt_text(7), st.opt_text(8), st.opt_text(9),
                  st.text(10), st.integer(11), st.integer(12)};
}

}  // namespace

// The organization is set before the query, so the default row can be changed and passed straight
// to save.
CopilotSettingsRow CopilotStore::settings(const std::string& org) {
  CopilotSettingsRow s;
  s.organization_id = org;
  auto st = db_.prepare(
      "SELECT provider, base_url, model_name, api_key_sealed, configured, enabled, "
      "pii_redaction_enabled, verified, retention_days, timeout_ms, status, last_error_summary, "
      "last_checked_at, updated_at FROM copilot_settings WHERE organization_id = ?1");
  st.bind(1, org);
  // No row yet: the defaults are returned and nothing is written.
  if (!st.step()) return s;
  s.provider = st.text(0);
  s.base_url = st.opt_text(1);
  s.model_name = st.opt_text(2);
  s.api_key_sealed = st.opt_text(3);
  s.configured = st.boolean(4);
  s.enabled = st.boolean(5);
  s.pii_redaction_enabled = st.boolean(6);
  s.verified = st.boolean(7);
  // NULL leaves the period unset, so that it is not mistaken for 0.
  if (!st.is_null(8)) s.retention_days = st.integer(8);
  s.timeout_ms = st.integer(9);
  s.status = st.text(10);
  s.last_error_summary = st.opt_text(11);
  s.last_checked_at = st.opt_text(12);
  s.updated_at = st.text(13);
  return s;
}

// Inserts or replaces the whole row, so start from a row that was just read: a half-filled one
// would overwrite the other settings. The numbered parameters serve the insert and the update
// alike. The row's own updated_at is ignored in favour of the current time.
void CopilotStore::save(const CopilotSettingsRow& s) {
  auto st = db_.prepare(
      "INSERT INTO copilot_settings (organization_id, provider, base_url, model_name, "
      "api_key_sealed, configured, enabled, pii_redaction_enabled, verified, retention_days, "
      "timeout_ms, status, last_error_summary, last_checked_at, updated_at) VALUES (?1, ?2, ?3, "
      "?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15) ON CONFLICT (organization_id) DO "
      "UPDATE SET provider = ?2, base_url = ?3, model_name = ?4, api_key_sealed = ?5, "
      "configured = ?6, enabled = ?7, pii_redaction_enabled = ?8, verified = ?9, "
      "retention_days = ?10, timeout_ms = ?11, status = ?12, last_error_summary = ?13, "
      "last_checked_at = ?14, updated_at = ?15");
  st.bind(1, s.organization_id)
      .bind(2, s.provider)
      .bind(3, s.base_url)
      .bind(4, s.model_name)
      .bind(5, s.api_key_sealed)
      .bind(6, s.configured)
      .bind(7, s.enabled)
      .bind(8, s.pii_redaction_enabled)
      .bind(9, s.verified);
  // An unset period is stored as NULL, the counterpart of the check made on reading.
  if (s.retention_days) {
    st.bind(10, *s.retention_days);
  } else {
    st.bind_null(10);
  }
  st.bind(11, s.timeout_ms)
      .bind(12, s.status)
      .bind(13, s.last_error_summary)
      .bind(14, s.last_checked_at)
      .bind(15, now_iso());
  st.run();
}

void CopilotStore::insert_draft(const DraftRow& d) {
  auto st = db_.prepare(std::string("INSERT INTO copilot_drafts (") + kDraftCols +
                        ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)");
  st.bind(1, d.id)
      .bind(2, d.organization_id)
      .bind(3, d.conversation_id)
      .bind(4, d.body)
      .bind(5, d.status)
      .bind(6, d.provider_type)
      .bind(7, d.instruction)
      .bind(8, d.created_by_user_id)
      .bind(9, d.resolved_at)
      .bind(10, d.resolved_by_user_id)
      .bind(11, d.created_at)
      .bind(12, d.input_tokens)
      .bind(13, d.output_tokens);
  st.run();
}

// The organization is part of the condition, so an id from another workspace gives the same empty
// result as an unknown one.
std::optional<DraftRow> CopilotStore::find_draft(const std::string& org, const std::string& id) {
  auto st = db_.prepare(std::string("SELECT ") + kDraftCols +
                        " FROM copilot_drafts WHERE organization_id = ?1 AND id = ?2");
  st.bind(1, org).bind(2, id);
  if (!st.step()) return std::nullopt;
  return read_draft(st);
}

// Writes only the three columns that a decision changes; the text and its origin stay as inserted.
// The condition is the id alone, so take the row from find_draft, which checks the organization.
void CopilotStore::update_draft(const DraftRow& d) {
  auto st = db_.prepare(
      "UPDATE copilot_drafts SET status = ?2, resolved_at = ?3, resolved_by_user_id = ?4 "
      "WHERE id = ?1");
  st.bind(1, d.id).bind(2, d.status).bind(3, d.resolved_at).bind(4, d.resolved_by_user_id);
  st.run();
}

// An empty status or conversation id switches that filter off. Newest drafts come first, and the
// id settles ties between equal times so that the order is stable. At most 200 rows are returned.
std::vector<DraftRow> CopilotStore::drafts(const std::string& org, const std::string& status,
                                           const std::string& conversation_id) {
  std::vector<DraftRow> out;
  auto st = db_.prepare(std::string("SELECT ") + kDraftCols +
                        " FROM copilot_drafts WHERE organization_id = ?1 AND (?2 = '' OR "
                        "status = ?2) AND (?3 = '' OR conversation_id = ?3) "
                        "ORDER BY created_at DESC, id LIMIT 200");
  st.bind(1, org).bind(2, status).bind(3, conversation_id);
  while (st.step()) out.push_back(read_draft(st));
  return out;
}

CopilotUsageRow CopilotStore::usage(const std::string& org) {
  CopilotUsageRow u;
  auto st = db_.prepare(
      "SELECT chat_requests, draft_requests, failures, rate_limited, drafts_accepted, "
      "drafts_discarded, last_used_at, input_tokens, output_tokens FROM copilot_usage WHERE "
      "organization_id = ?1");
  st.bind(1, org);
  // A workspace that has not used the gateway has no row and gets the default one.
  if (!st.step()) return u;
  u.chat_requests = st.integer(0);
  u.draft_requests = st.integer(1);
  u.failures = st.integer(2);
  u.rate_limited = st.integer(3);
  u.drafts_accepted = st.integer(4);
  u.drafts_discarded = st.integer(5);
  u.last_used_at = st.opt_text(6);
  u.input_tokens = st.integer(7);
  u.output_tokens = st.integer(8);
  return u;
}

void CopilotStore::count(const std::string& org, const std::string& counter) {
  // The column name comes from this fixed set only, never from a request.
  static const std::set<std::string> kCounters = {"chat_requests",   "draft_requests",
                                                  "failures",        "rate_limited",
                                                  "drafts_accepted", "drafts_discarded"};
  // A column name cannot be a bound parameter, so it is joined into the SQL below; this check has
  // to stay ahead of that. An unknown name is ignored without an error, so a new counter has to be
  // added to the set as well.
  if (!kCounters.count(counter)) return;
  // Makes sure there is a row to update. For a new workspace, counting "failures" inserts a row of
  // zeros and the update then makes that counter 1; an existing row is left alone by the insert.
  auto ins = db_.prepare("INSERT OR IGNORE INTO copilot_usage (organization_id) VALUES (?1)");
  ins.bind(1, org);
  ins.run();
  auto st = db_.prepare("UPDATE copilot_usage SET " + counter + " = " + counter +
                        " + 1, last_used_at = ?2 WHERE organization_id = ?1");
  st.bind(1, org).bind(2, now_iso());
  st.run();
}

// Creates the row itself, so it does not depend on count having run before. It leaves last_used_at
// alone, which count sets for the same request.
void CopilotStore::add_tokens(const std::string& org, std::int64_t input, std::int64_t output) {
  auto ins = db_.prepare("INSERT OR IGNORE INTO copilot_usage (organization_id) VALUES (?1)");
  ins.bind(1, org);
  ins.run();
  // Adding inside the UPDATE builds on the stored totals, so no earlier read of them is needed.
  auto st = db_.prepare(
      "UPDATE copilot_usage SET input_tokens = input_tokens + ?2, output_tokens = output_tokens "
      "+ ?3 WHERE organization_id = ?1");
  st.bind(1, org).bind(2, input).bind(3, output);
  st.run();
}

}  // namespace quorvia::storage
