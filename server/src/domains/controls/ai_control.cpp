/*
 * Reports copilot settings, usage and drafts across workspaces, and lets an operator switch
 * generation off or on for the platform or for one workspace. Both switches take the same path:
 * the reason is checked, a transaction opens, a request that changes nothing is a conflict, and
 * the write and its audit entry precede the commit. A workspace hold is a row in
 * platform_ai_blocks, apart from copilot_settings, so lifting it brings the tenant's own enabled
 * setting back into effect. The reports derive their status from that same table, so a hold shows
 * in them at once.
 */
#include "domains/controls/ai_control.hpp"

#include "core/clock.hpp"

namespace quorvia {

using Json = nlohmann::json;

namespace {

// The four statuses the console knows, from the copilot's own finer states.
constexpr const char* kShownStatus =
    "CASE WHEN EXISTS (SELECT 1 FROM platform_ai_blocks k WHERE k.organization_id = "
    "s.organization_id) THEN 'disabled' WHEN s.configured = 0 THEN 'not_configured' "
    "WHEN s.status = 'error' OR s.last_error_summary IS NOT NULL THEN 'error' "
    "ELSE 'configured' END";

// Callers read these columns by position: 5 is the shown status, 6 the effective enabled flag, 9
// the stored status and 10 the error summary. A new column belongs at the end, or summary and
// configs will read the wrong ones. Enabled is true only when the tenant has it on and no hold
// exists.
std::string config_select() {
  return std::string("SELECT s.organization_id, o.name, o.slug, s.provider, s.model_name, ") +
         kShownStatus +
         ", s.enabled AND NOT EXISTS (SELECT 1 FROM platform_ai_blocks k WHERE "
         "k.organization_id = s.organization_id), s.pii_redaction_enabled, s.retention_days, "
         "s.status, s.last_error_summary, s.last_checked_at FROM copilot_settings s JOIN "
         "organizations o ON o.id = s.organization_id";
}

Json nullable(const storage::Stmt& st, int col) {
  return st.is_null(col) ? Json(nullptr) : Json(st.text(col));
}

// Makes a contains pattern in which the user's wildcards are literal: 50%_a becomes %50\%\_a%. The
// query must say ESCAPE '\' for the backslashes to have that meaning.
std::string like(const std::string& text) {
  std::string out = "%";
  for (char c : text) {
    if (c == '%' || c == '_' || c == '\\') out += '\\';
    out += c;
  }
  return out + "%";
}

}  // namespace

// With no row stored, generation counts as enabled, and configured tells the caller that nobody
// has set it yet.
Json AiControl::governance() {
  auto st = db_.prepare("SELECT enabled, updated_at FROM platform_ai_governance WHERE id = 1");
  if (!st.step()) return Json{{"configured", false}, {"enabled", true}, {"updated_at", nullptr}};
  return Json{{"configured", true}, {"enabled", st.boolean(0)}, {"updated_at", st.text(1)}};
}

status AiControl::set_governance(const AuthContext& op, const Json& body, bool enabled) {
  auto why = ConsoleAudit::reason(body);
  if (!why) return why.error();
  storage::Transaction tx(db_);
  // The current state is read inside the transaction, so the comparison and the write belong
  // together. Because a missing row reads as enabled, enabling on a fresh database is a conflict
  // and the first change that can succeed is a disable.
  if (governance()["enabled"].get<bool>() == enabled) {
    return make_error(ErrorKind::conflict,
                      enabled ? "AI generation is already enabled platform-wide."
                              : "AI generation is already disabled platform-wide.");
  }
  // The fixed id 1 makes the first change an insert and later ones updates of the same row, which
  // is the row governance() reads.
  auto st = db_.prepare(
      "INSERT INTO platform_ai_governance (id, enabled, updated_at, updated_by) VALUES "
      "(1, ?1, ?2, ?3) ON CONFLICT(id) DO UPDATE SET enabled = ?1, updated_at = ?2, "
      "updated_by = ?3");
  st.bind(1, enabled).bind(2, now_iso()).bind(3, op.user_id);
  st.run();
  audit_.record(op,
                {enabled ? "platform.ai.generation_enabled" : "platform.ai.generation_disabled",
                 "platform", "ai_generation", "AI generation", std::nullopt},
                *why);
  tx.commit();
  return ok();
}

// Status and error counts are taken independently. A held workspace with a stored error summary is
// counted under disabled in by_status and also in error_count, so the two need not agree.
Json AiControl::summary() {
  std::int64_t total = 0, enabled = 0, errors = 0;
  Json by_status = Json::object();
  auto st = db_.prepare(config_select());
  while (st.step()) {
    ++total;
    std::string s = st.text(5);
    by_status[s] = by_status.value(s, 0) + 1;
    enabled += st.boolean(6);
    errors += !st.is_null(10);
  }
  return Json{{"total_configs", total},
              {"enabled_count", enabled},
              {"error_count", errors},
              {"by_status", by_status}};
}

Json AiControl::usage_summary() {
  auto st = db_.prepare(
      "SELECT COUNT(*), COUNT(DISTINCT organization_id), COALESCE(SUM(input_tokens), 0), "
      "COALESCE(SUM(output_tokens), 0) FROM copilot_drafts");
  // An aggregate without GROUP BY yields one row even for an empty table, so the step needs no
  // test. SUM over no rows is NULL, which COALESCE turns into 0.
  st.step();
  return Json{{"total_drafts", st.integer(0)},
              {"workspaces_with_drafts", st.integer(1)},
              {"total_input_tokens", st.integer(2)},
              {"total_output_tokens", st.integer(3)}};
}

// The status filter compares the derived status, not the stored one, so disabled finds held
// workspaces whatever their settings say. An empty filter value switches its clause off.
Json AiControl::configs(const AiFilter& f) {
  std::string where = std::string(" WHERE (?1 = '' OR ") + kShownStatus +
                      " = ?1) AND (?2 = '' OR o.name LIKE ?2 ESCAPE '\\' OR o.slug LIKE ?2 "
                      "ESCAPE '\\')";
  // like() would turn an empty search into %%, and the ?2 = '' test that skips the search would
  // then fail.
  std::string pattern = f.search.empty() ? "" : like(f.search);
  std::int64_t total = 0;
  {
    auto st = db_.prepare(
        "SELECT COUNT(*) FROM copilot_settings s JOIN organizations o ON o.id = "
        "s.organization_id" +
        where);
    st.bind(1, f.status).bind(2, pattern);
    if (st.step()) total = st.integer(0);
  }
  // The same where text serves the count and the page, so total covers all matches and not just
  // this page. The id breaks ties between equal names, which keeps rows from moving between pages.
  auto st = db_.prepare(config_select() + where + " ORDER BY o.name, o.id LIMIT ?3 OFFSET ?4");
  st.bind(1, f.status).bind(2, pattern).bind(3, f.limit).bind(4, f.offset);
  Json items = Json::array();
  while (st.step()) {
    // The stored status is passed on as the error code only when an error summary exists;
    // otherwise an ordinary state would look like an error.
    bool has_error = !st.is_null(10);
    items.push_back({{"workspace_id", st.text(0)},
                     {"workspace_name", st.text(1)},
                     {"workspace_slug", st.text(2)},
                     {"provider_type", st.text(3)},
                     {"model_name", nullable(st, 4)},
                     {"status", st.text(5)},
                     {"enabled", st.boolean(6)},
                     {"pii_redaction_enabled", st.boolean(7)},
                     {"retention_days", st.is_null(8) ? Json(nullptr) : Json(st.integer(8))},
                     {"last_error_code", has_error ? Json(st.text(9)) : Json(nullptr)},
                     {"last_error_summary", nullable(st, 10)},
                     {"last_checked_at", nullable(st, 11)}});
  }
  return Json{{"items", std::move(items)}, {"total", total}};
}

// An unknown workspace is an error, while a known one without copilot settings succeeds with an
// empty account object. The LEFT JOIN keeps provider and model for a workspace that has settings
// but no usage row.
result<Json> AiControl::workspace_usage(const std::string& workspace_id) {
  auto w = audit_.store().workspace(workspace_id);
  if (!w) return make_error(ErrorKind::not_found, "Workspace not found.");
  Json account = Json::object();
  auto st = db_.prepare(
      "SELECT s.provider, s.model_name, u.chat_requests, u.draft_requests, u.failures, "
      "u.rate_limited, u.drafts_accepted, u.drafts_discarded, u.last_used_at, u.input_tokens, "
      "u.output_tokens FROM "
      "copilot_settings s LEFT JOIN copilot_usage u ON u.organization_id = s.organization_id "
      "WHERE s.organization_id = ?1");
  st.bind(1, workspace_id);
  if (st.step()) {
    account = Json{{"provider", st.text(0)},           {"model", nullable(st, 1)},
                   {"chat_requests", st.integer(2)},   {"draft_requests", st.integer(3)},
                   {"failures", st.integer(4)},        {"rate_limited", st.integer(5)},
                   {"drafts_accepted", st.integer(6)}, {"drafts_discarded", st.integer(7)},
                   {"last_used_at", nullable(st, 8)},  {"input_tokens", st.integer(9)},
                   {"output_tokens", st.integer(10)}};
  }
  return Json{{"workspace_name", w->name}, {"workspace_slug", w->slug}, {"account", account}};
}

status AiControl::set_workspace(const AuthContext& op, const std::string& workspace_id,
                                const Json& body, bool enabled) {
  auto why = ConsoleAudit::reason(body);
  if (!why) return why.error();
  storage::Transaction tx(db_);
  auto w = audit_.store().workspace(workspace_id);
  if (!w) return make_error(ErrorKind::not_found, "Workspace not found.");
  auto blocked = db_.prepare("SELECT 1 FROM platform_ai_blocks WHERE organization_id = ?1");
  blocked.bind(1, workspace_id);
  bool is_blocked = blocked.step();
  // A hold is the opposite of enabled, so equality with !enabled means nothing would change.
  // Enabling a held workspace compares true with false and goes on; disabling it compares true
  // with true and is a conflict.
  if (is_blocked == !enabled) {
    return make_error(ErrorKind::conflict,
                      enabled ? "AI Copilot is not disabled for this workspace."
                              : "AI Copilot is already disabled for this workspace.");
  }
  auto st = enabled ? db_.prepare("DELETE FROM platform_ai_blocks WHERE organization_id = ?1")
                    : db_.prepare(
                          "INSERT INTO platform_ai_blocks (organization_id, blocked_at, "
                          "blocked_by) VALUES (?1, ?2, ?3)");
  st.bind(1, workspace_id);
  // Only the INSERT has parameters 2 and 3; the DELETE takes just the workspace id, which is
  // parameter 1 in both statements.
  if (!enabled) st.bind(2, now_iso()).bind(3, op.user_id);
  st.run();
  audit_.record(op,
                {enabled ? "platform.ai.workspace_enabled" : "platform.ai.workspace_disabled",
                 "workspace", workspace_id, w->name, workspace_id},
                *why);
  tx.commit();
  return ok();
}

Json AiControl::executions(const AiFilter& f) {
  // Every stored draft came from the copilot; automations do not generate drafts here.
  bool none = !f.source.empty() && f.source != "copilot";
  // When another source is asked for, ?5 is 1 and the last condition fails for each row, so the
  // ordinary queries return an empty page with total 0.
  std::string where = " WHERE (?1 = '' OR d.status = ?1) AND ?5 = 0";
  std::int64_t total = 0;
  {
    auto st = db_.prepare("SELECT COUNT(*) FROM copilot_drafts d" + where);
    st.bind(1, f.status).bind(5, none);
    if (st.step()) total = st.integer(0);
  }
  auto st = db_.prepare(
      "SELECT o.name, o.slug, d.status, d.provider_type, d.resolved_at, d.created_at, "
      "s.model_name, d.input_tokens, d.output_tokens FROM copilot_drafts d JOIN organizations o ON "
      "o.id = d.organization_id LEFT "
      "JOIN copilot_settings s ON s.organization_id = d.organization_id" +
      where + " ORDER BY d.created_at DESC, d.id LIMIT ?3 OFFSET ?4");
  st.bind(1, f.status).bind(3, f.limit).bind(4, f.offset).bind(5, none);
  Json items = Json::array();
  while (st.step()) {
    // The model comes from the workspace's settings row. If that row or its model name is absent,
    // the provider type stored with the draft stands in for it.
    items.push_back({{"workspace_name", st.text(0)},
                     {"workspace_slug", st.text(1)},
                     {"status", st.text(2)},
                     {"source", "copilot"},
                     {"model_used", st.is_null(6) ? Json(st.text(3)) : Json(st.text(6))},
                     {"input_tokens", st.integer(7)},
                     {"output_tokens", st.integer(8)},
                     {"resolved_at", nullable(st, 4)},
                     {"created_at", st.text(5)}});
  }
  return Json{{"items", std::move(items)}, {"total", total}};
}

}  // namespace quorvia
