/*
 * Builds the console's JSON answers: totals, runtime figures, search, lists, one workspace's
 * diagnostics and history, and the security picture. Methods ask the store for rows or counts and
 * shape them into wire objects; the SQL written here only selects. Those that concern a single
 * workspace or user look it up first and answer not_found, while the rest return plain JSON. Raw
 * SQL over webhooks, customers, orders, automation executions and broadcasts runs only after
 * has_table confirms the table. attention reuses the result of security_overview, so both show the
 * same administrator warnings.
 */
#include <array>
#include <map>

#include "core/clock.hpp"
#include "domains/platform/platform_service.hpp"
#include "services/process_health.hpp"

namespace quorvia {

using Json = nlohmann::json;

namespace {

// 86,400,000 ms. Subtracted from now_ms it gives a rolling 24-hour window, not the start of a
// calendar day.
constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;
// Goes into the SQL of security_overview as the literal 900000, where it is added to a created_at
// held in milliseconds.
constexpr std::int64_t kRepeatWindowMs = 15LL * 60 * 1000;

// For comparison with created_at columns stored as text. SQLite compares those alphabetically, so
// the result is right only while both sides use the same ISO layout.
std::string since(std::int64_t ms_ago) { return iso8601(now_ms() - ms_ago); }

// The fields shared by the workspace list and the diagnostics. is_active holds only for the exact
// status "active", so a status added later would read as inactive.
Json workspace_wire(const storage::PlatformWorkspace& w) {
  return Json{{"id", w.id},
              {"name", w.name},
              {"slug", w.slug},
              {"is_active", w.status == "active"},
              {"subscription_status", w.subscription_status},
              {"member_count", w.member_count},
              {"created_at", w.created_at}};
}

// Suspension outranks read-only: an inactive workspace with read_only set still answers
// "suspended". Read-only has two sources, the workspace's flag and a billing status of read_only,
// and either one is enough.
std::string lifecycle(const storage::PlatformWorkspace& w) {
  if (w.status != "active") return "suspended";
  if (w.read_only || w.subscription_status == "read_only") return "read_only";
  return "active";
}

// Gives attention and security_overview one item shape, so that the items of the second can be
// copied into the first unchanged.
Json attention_item(const std::string& id, const std::string& title, const std::string& detail,
                    const std::string& severity, const std::string& link) {
  return Json{{"id", id},
              {"title", title},
              {"detail", detail},
              {"severity", severity},
              {"link_section", link}};
}

// The phrases carry the verb when a sentence needs one: 1 gives "1 workspace is", while 0 and 3
// give "0 workspaces are" and "3 workspaces are".
std::string plural(std::int64_t n, const std::string& one, const std::string& many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The data families of a workspace, in display order.
constexpr std::array<std::pair<const char*, const char*>, 11> kFamilies{{
    {"customers", "customers"},
    {"conversations", "conversations"},
    {"messages", "messages"},
    {"orders", "orders"},
    {"tickets", "tickets"},
    {"products", "products"},
    {"catalogues", "catalogues"},
    {"media_assets", "media_assets"},
    {"broadcasts", "broadcasts"},
    {"automation_rules", "automations"},
    {"message_drafts", "message_drafts"},
}};

}  // namespace

Json PlatformService::overview() {
  auto& s = store_;
  auto by_status = s.subscriptions_by_status();
  std::int64_t subscriptions = 0;
  // The total is summed from the groups instead of being queried, so it cannot disagree with the
  // by_status figures sent beside it.
  for (auto& [k, n] : by_status) subscriptions += n;
  return Json{
      {"workspaces",
       {{"total", s.scalar("SELECT COUNT(*) FROM organizations")},
        {"active", s.scalar("SELECT COUNT(*) FROM organizations WHERE status = 'active'")}}},
      {"users",
       {{"total", s.scalar("SELECT COUNT(*) FROM users")},
        {"active", s.scalar("SELECT COUNT(*) FROM users WHERE status = 'active'")}}},
      {"memberships", {{"total", s.scalar("SELECT COUNT(*) FROM memberships")}}},
      {"subscriptions", {{"total", subscriptions}, {"by_status", by_status}}}};
}

Json PlatformService::runtime() {
  auto& s = store_;
  // A session family counts as live until it is revoked, and a support family must also be short
  // of its expires_at. Other kinds are counted whatever that column holds. The time is passed as
  // text, but the column's INTEGER affinity makes SQLite compare it as a number.
  std::int64_t live_sessions = s.scalar(
      "SELECT COUNT(*) FROM session_families f WHERE f.revoked_at IS NULL AND (f.kind <> "
      "'support' OR f.expires_at > ?1)",
      {std::to_string(now_ms())});
  // A webhook table that does not exist counts as zero, so clients find the same keys in either
  // case.
  Json out{{"usage",
            {{"customers", s.count_rows("customers")},
             {"conversations", s.count_rows("conversations")},
             {"messages", s.count_rows("messages")},
             {"orders", s.count_rows("orders")}}},
           {"webhooks",
            {{"failed", s.has_table("webhook_events")
                            ? s.scalar("SELECT COUNT(*) FROM webhook_events WHERE status = "
                                       "'failed'")
                            : 0},
             {"pending", s.has_table("webhook_events")
                             ? s.scalar("SELECT COUNT(*) FROM webhook_events WHERE status = "
                                        "'pending'")
                             : 0}}},
           {"sessions", {{"active", live_sessions}}},
           {"generated_at", now_iso()}};
  // Merges the process figures into the top level. update overwrites keys of the same name, so
  // process_health must not use usage, webhooks, sessions or generated_at.
  out.update(process_health(s.db()));
  return out;
}

Json PlatformService::attention() {
  auto& s = store_;
  Json items = Json::array();
  // Any status but 'active' counts here, which is the same test lifecycle uses for "suspended".
  std::int64_t suspended = s.scalar("SELECT COUNT(*) FROM organizations WHERE status <> 'active'");
  if (suspended > 0) {
    items.push_back(attention_item(
        "suspended-workspaces", plural(suspended, "workspace is", "workspaces are") + " suspended",
        "Their members cannot sign in until a platform administrator "
        "reactivates them.",
        "warning", "workspaces"));
  }
  // Looks at the billing status alone, so a workspace that is read-only merely through its flag is
  // not counted. A workspace that is both suspended and past due adds to both items.
  std::int64_t past_due = s.scalar(
      "SELECT COUNT(*) FROM organizations WHERE subscription_status IN ('past_due', 'read_only')");
  if (past_due > 0) {
    items.push_back(attention_item(
        "billing-standing",
        plural(past_due, "workspace needs", "workspaces need") + " billing attention",
        "Past-due or read-only subscriptions limit what these workspaces can do.", "info",
        "workspaces"));
  }
  // Kept in a local variable because the loop borrows its attention array, which must live until
  // the loop ends. The call computes the whole security report, including a session lookup for
  // each administrator, so this method costs at least as much as that one.
  auto security = security_overview();
  for (const auto& a : security["attention"]) items.push_back(a);
  return Json{{"items", items}};
}

// Runs up to four separate lookups with a limit of five each and appends them in a fixed order:
// workspaces, users, customers, orders. The answer therefore holds at most twenty entries and is
// not ranked across categories. The store calls require a total, which is not used in the answer.
Json PlatformService::search(const std::string& q) {
  Json results = Json::array();
  std::int64_t total = 0;
  for (const auto& w : store_.workspaces(q, 5, 0, &total)) {
    results.push_back({{"id", w.id},
                       {"category", "workspace"},
                       {"title", w.name},
                       {"subtitle", w.slug},
                       {"link_section", "workspaces/" + w.id}});
  }
  for (const auto& u : store_.users(q, false, 5, 0, &total)) {
    results.push_back({{"id", u.id},
                       {"category", "user"},
                       {"title", u.name()},
                       {"subtitle", u.email},
                       {"link_section", "users"}});
  }
  if (store_.has_table("customers")) {
    // The pattern is bound once and tested against name, phone and e-mail. The subtitle prefers
    // the phone: a null phone falls back to the e-mail, and if both are null the text is empty.
    auto st = store_.db().prepare(
        "SELECT c.id, c.display_name, COALESCE(c.primary_phone, c.primary_email, ''), o.name, "
        "o.id FROM customers c JOIN organizations o ON o.id = c.organization_id WHERE "
        "c.display_name LIKE ?1 ESCAPE '\\' OR c.primary_phone LIKE ?1 ESCAPE '\\' OR "
        "c.primary_email LIKE ?1 ESCAPE '\\' ORDER BY c.display_name LIMIT 5");
    // like_pattern has to escape with the same backslash the ESCAPE clauses name; otherwise a
    // typed % or _ would act as a wildcard.
    st.bind(1, storage::like_pattern(q));
    while (st.step()) {
      results.push_back({{"id", st.text(0)},
                         {"category", "customer"},
                         {"title", st.text(1)},
                         {"subtitle", st.text(2)},
                         {"workspace_name", st.text(3)},
                         {"link_section", "workspaces/" + st.text(4)}});
    }
  }
  if (store_.has_table("orders")) {
    // Matches the order number only. Column 4 is the owning workspace's id, so the link opens that
    // workspace and not the order itself.
    auto st = store_.db().prepare(
        "SELECT r.id, r.order_number, r.status, o.name, o.id FROM orders r JOIN organizations o "
        "ON o.id = r.organization_id WHERE r.order_number LIKE ?1 ESCAPE '\\' "
        "ORDER BY r.order_number LIMIT 5");
    st.bind(1, storage::like_pattern(q));
    while (st.step()) {
      results.push_back({{"id", st.text(0)},
                         {"category", "order"},
                         {"title", st.text(1)},
                         {"subtitle", st.text(2)},
                         {"workspace_name", st.text(3)},
                         {"link_section", "workspaces/" + st.text(4)}});
    }
  }
  return Json{{"results", results}};
}

Json PlatformService::workspaces(const std::string& search, Window w) {
  std::int64_t total = 0;
  Json items = Json::array();
  for (const auto& row : store_.workspaces(search, w.limit, w.offset, &total)) {
    items.push_back(workspace_wire(row));
  }
  return Json{{"items", items}, {"total", total}};
}

// Collects one workspace's counts, turns them into four checks, and derives the overall status
// from those checks.
result<Json> PlatformService::diagnostics(const std::string& id) {
  auto w = store_.workspace(id);
  if (!w) return make_error(ErrorKind::not_found, "Workspace not found.");
  auto& s = store_;
  Json ws = workspace_wire(*w);
  ws["lifecycle_status"] = lifecycle(*w);
  // The lambda is called on the spot, so last is a value. MAX over no rows still yields one row
  // holding NULL, so is_null, not step, is what detects a workspace without audit events; it is
  // sent as JSON null.
  auto last = [&]() -> Json {
    auto st = s.db().prepare("SELECT MAX(created_at) FROM audit_events WHERE organization_id = ?1");
    st.bind(1, id);
    return st.step() && !st.is_null(0) ? Json(st.text(0)) : Json(nullptr);
  }();
  std::int64_t exec_total = s.count_rows("automation_executions", id);
  // Preparing SQL that names an absent table fails in SQLite, so the has_table test must come
  // before the query; without the table the figure is 0. The broadcast count below follows the
  // same rule.
  std::int64_t exec_failed =
      s.has_table("automation_executions")
          ? s.scalar(
                "SELECT COUNT(*) FROM automation_executions WHERE organization_id = ?1 AND "
                "status = 'failed'",
                {id})
          : 0;
  std::int64_t broadcast_total = s.count_rows("broadcasts", id);
  std::int64_t broadcast_failed =
      s.has_table("broadcasts")
          ? s.scalar(
                "SELECT COUNT(*) FROM broadcasts WHERE organization_id = ?1 AND status = "
                "'failed'",
                {id})
          : 0;
  // Holds the ten most recently started failures at most, while exec_failed counts all of them.
  // With 25 failures the answer says 25 and lists 10.
  Json failures = Json::array();
  if (s.has_table("automation_executions")) {
    auto st = s.db().prepare(
        "SELECT id, safe_error_summary, started_at FROM automation_executions WHERE "
        "organization_id = ?1 AND status = 'failed' ORDER BY started_at DESC LIMIT 10");
    st.bind(1, id);
    while (st.step()) {
      failures.push_back({{"id", st.text(0)},
                          {"safe_error_code", nullptr},
                          {"safe_error_summary", st.opt_text(1) ? Json(st.text(1)) : Json()},
                          {"started_at", st.text(2)}});
    }
  }
  std::string life = lifecycle(*w);
  auto check = [](const std::string& key, const std::string& label, const std::string& detail,
                  const std::string& status) {
    return Json{{"key", key}, {"label", label}, {"detail", detail}, {"status", status}};
  };
  Json checks = Json::array();
  // Only suspension fails this check; a read_only workspace passes, since its members can still
  // sign in.
  checks.push_back(
      check("access", "Workspace access",
            life == "suspended" ? "The workspace is suspended." : "Members can sign in.",
            life == "suspended" ? "fail" : "pass"));
  std::string sub = w->subscription_status;
  // Only active and trialing pass. An empty status means that nothing is configured and merely
  // warns, while any other value, such as past_due, fails and so puts the workspace at risk.
  checks.push_back(check("subscription", "Subscription standing",
                         sub.empty() ? "No subscription is configured." : "Status: " + sub + ".",
                         sub == "active" || sub == "trialing" ? "pass"
                         : sub.empty()                        ? "warn"
                                                              : "fail"));
  // The count has no time limit, so a single failed execution fails the check for as long as its
  // row exists. Broadcasts are judged in the same way.
  checks.push_back(check("automations", "Automation health",
                         plural(exec_failed, "failed execution", "failed executions") + ".",
                         exec_failed > 0 ? "fail" : "pass"));
  checks.push_back(check("broadcasts", "Broadcast delivery",
                         plural(broadcast_failed, "failed broadcast", "failed broadcasts") + ".",
                         broadcast_failed > 0 ? "fail" : "pass"));
  // Warnings do not count against the workspace: pass, warn, pass, pass is still "healthy", while
  // a single "fail" makes it "at_risk".
  bool any_fail = false;
  for (const auto& c : checks) any_fail = any_fail || c["status"] == "fail";
  return Json{{"workspace", ws},
              {"subscription", sub.empty() ? Json(nullptr) : Json{{"status", sub}}},
              {"last_activity_at", last},
              {"overall_status", any_fail ? "at_risk" : "healthy"},
              {"checks", checks},
              {"connections", Json::array()},
              {"webhooks", {{"total", 0}, {"failed", 0}, {"pending", 0}}},
              {"queues",
               {{"automation", {{"total", exec_total}, {"failed", exec_failed}}},
                {"broadcast", {{"total", broadcast_total}, {"failed", broadcast_failed}}},
                {"media", {{"total", 0}, {"failed", 0}}}}},
              {"recent_failed_jobs", Json::array()},
              {"automation",
               {{"trigger_queue_failed", 0},
                {"execution_failed", exec_failed},
                {"recent_execution_failures", failures}}},
              {"recent_provider_errors", Json::array()}};
}

result<Json> PlatformService::data_inventory(const std::string& id) {
  auto w = store_.workspace(id);
  if (!w) return make_error(ErrorKind::not_found, "Workspace not found.");
  Json out{{"workspace_name", w->name}, {"workspace_slug", w->slug}, {"generated_at", now_iso()}};
  // The first half of each pair is the key on the wire, the second the table to count; they differ
  // only for automation_rules, which counts automations. A new family also needs the fixed size of
  // kFamilies raised.
  for (const auto& [key, table] : kFamilies) out[key] = store_.count_rows(table, id);
  return out;
}

result<Json> PlatformService::timeline(const std::string& id, Window win) {
  auto w = store_.workspace(id);
  if (!w) return make_error(ErrorKind::not_found, "Workspace not found.");
  std::int64_t total = 0;
  // Platform actions newest first, then the workspace's creation as the oldest entry.
  auto rows = store_.audit(id, win.limit, win.offset, &total);
  Json items = Json::array();
  for (const auto& r : rows) {
    items.push_back({{"title", r.action},
                     {"detail", r.reason},
                     {"actor_email", r.actor_email},
                     {"source", "platform_admin"},
                     {"occurred_at", r.created_at}});
  }
  // The creation entry follows the last audit row, and only where the page has room. With 50
  // events and a limit of 50, the first page is full and leaves it out; at offset 50 no rows come
  // back, 50 + 0 >= 50 holds, and the entry stands alone.
  if (win.offset + static_cast<std::int64_t>(rows.size()) >= total &&
      static_cast<std::int64_t>(items.size()) < win.limit) {
    items.push_back({{"title", "Workspace created"},
                     {"detail", w->name + " (" + w->slug + ")"},
                     {"actor_email", nullptr},
                     {"source", "milestone"},
                     {"occurred_at", w->created_at}});
  }
  // The extra one is the creation entry. Without it, a client paging by total would never ask for
  // a last page that holds only that entry.
  return Json{{"items", items}, {"total", total + 1}};
}

Json PlatformService::users(const std::string& search, Window w) {
  std::int64_t total = 0;
  Json items = Json::array();
  // The flag is false here and in search, so ordinary accounts are listed too; administrators and
  // security_overview pass true.
  for (const auto& u : store_.users(search, false, w.limit, w.offset, &total)) {
    items.push_back({{"id", u.id},
                     {"display_name", u.name()},
                     {"email", u.email},
                     {"is_active", u.status == "active"},
                     {"platform_role_type", u.platform_role ? Json(*u.platform_role) : Json()},
                     {"platform_role_name",
                      u.platform_role ? Json(platform_role_name(*u.platform_role)) : Json()},
                     {"is_superuser", u.is_superuser},
                     {"workspace_slugs", u.workspace_slugs},
                     {"created_at", u.created_at}});
  }
  return Json{{"items", items}, {"total", total}};
}

result<Json> PlatformService::user_sessions(const std::string& id) {
  // The lookup separates an unknown id, which gets not_found, from a known user without active
  // sessions, who gets an empty list.
  if (!store_.user(id)) return make_error(ErrorKind::not_found, "User not found.");
  Json items = Json::array();
  for (const auto& f : store_.active_families(id)) {
    items.push_back({{"id", f.id},
                     {"ip_address", f.ip_address ? Json(*f.ip_address) : Json()},
                     {"user_agent", f.user_agent ? Json(*f.user_agent) : Json()},
                     {"created_at", f.created_at},
                     {"last_seen_at", f.last_seen_at}});
  }
  return Json{{"items", items}};
}

Json PlatformService::administrators(const std::string& search, Window w) {
  std::int64_t total = 0;
  Json items = Json::array();
  for (const auto& u : store_.users(search, true, w.limit, w.offset, &total)) {
    // Sessions and tenant roles are fetched separately for each administrator, so the work grows
    // with the page size, which the routes cap at 100.
    auto families = store_.active_families(u.id);
    // A legacy administrator has the superuser flag but no assigned role. last_session_at reads
    // the front of the list, so it depends on active_families returning the most recently seen
    // session first.
    items.push_back(
        {{"id", u.id},
         {"display_name", u.name()},
         {"email", u.email},
         {"is_legacy_admin", u.is_superuser && !u.platform_role},
         {"platform_role_type", u.platform_role ? Json(*u.platform_role) : Json()},
         {"platform_role_name",
          u.platform_role ? Json(platform_role_name(*u.platform_role)) : Json()},
         {"tenant_roles", store_.tenant_roles(u.id)},
         {"is_active", u.status == "active"},
         {"mfa_enabled", u.mfa_enabled},
         {"active_session_count", families.size()},
         {"last_session_at", families.empty() ? Json() : Json(families.front().last_seen_at)},
         {"role_assigned_at", u.role_assigned_at ? Json(*u.role_assigned_at) : Json()}});
  }
  return Json{{"items", items}, {"total", total}};
}

// Loads the administrators once and tallies them in a single pass, then adds counts of recent
// events taken straight from the database.
Json PlatformService::security_overview() {
  auto& s = store_;
  std::int64_t total = 0;
  // The huge limit stands for "no limit": the tallies below have to cover the full set of
  // administrators, not one page of it.
  auto admins = s.users("", true, 1'000'000, 0, &total);
  std::int64_t active = 0, owners = 0, legacy = 0, protected_ = 0, missing = 0, live = 0;
  std::map<std::string, std::int64_t> coverage;
  std::vector<std::string> missing_names;
  for (const auto& u : admins) {
    // Adding a bool adds 0 or 1, so these lines count the administrators for whom the condition
    // holds.
    active += u.status == "active";
    legacy += u.is_superuser && !u.platform_role;
    protected_ += u.mfa_enabled;
    if (u.platform_role) {
      owners += *u.platform_role == "platform_owner";
      coverage[*u.platform_role] += 1;
      // Only an assigned role can make MFA mandatory. A legacy administrator without MFA is
      // therefore not counted as missing, and shows up in the legacy figure instead.
      if (platform_role_needs_mfa(*u.platform_role) && !u.mfa_enabled) {
        ++missing;
        missing_names.push_back(u.name());
      }
    }
    live += static_cast<std::int64_t>(s.active_families(u.id).size());
  }
  // One cut-off in two forms: platform_audit_events stores ISO text, while failed_sign_ins and
  // session_families are compared as integer milliseconds. Swapping the two would make the counts
  // meaningless.
  std::string day = since(kDayMs);
  std::string day_ms = std::to_string(now_ms() - kDayMs);
  // States in SQL who is an administrator: a superuser or the holder of a platform role. The LEFT
  // JOIN keeps superusers who have no role row. It must agree with the store's own administrator
  // list, or the sign-in figures would describe other people than the tallies above.
  constexpr const char* kAdminIds =
      "(SELECT u.id FROM users u LEFT JOIN platform_role_assignments r ON r.user_id = u.id "
      "WHERE u.is_superuser = 1 OR r.role_type IS NOT NULL)";
  Json roles_coverage = Json::array();
  for (const auto& r : roles()["items"]) {
    std::string type = r["role_type"];
    // Indexing the map creates a zero for a role nobody holds, so such a role is reported with a
    // count of 0 instead of being left out.
    roles_coverage.push_back(
        {{"role_type", type}, {"role_name", r["name"]}, {"user_count", coverage[type]}});
  }
  Json recent = Json::array();
  std::int64_t audit_total = 0;
  for (const auto& a : s.audit(std::nullopt, 10, 0, &audit_total)) {
    std::string slug;
    // The slug stays empty for an event without a workspace, and also when its workspace can no
    // longer be found.
    if (a.workspace_id) {
      if (auto w = s.workspace(*a.workspace_id)) slug = w->slug;
    }
    recent.push_back({{"id", a.id},
                      {"action", a.action},
                      {"actor_display_name", a.actor_display_name},
                      {"entity_label", a.target_label},
                      {"workspace_slug", slug},
                      {"created_at", a.created_at}});
  }
  Json attention = Json::array();
  // The roles in the detail text are written out by hand and have to be kept in step with
  // platform_role_needs_mfa, which decides the count.
  if (missing > 0) {
    attention.push_back(attention_item(
        "administrators-without-mfa",
        plural(missing, "administrator lacks", "administrators lack") + " mandatory MFA",
        "Roles platform_owner, platform_admin and security_admin require two-factor "
        "authentication.",
        "critical", "security"));
  }
  if (legacy > 0) {
    attention.push_back(attention_item(
        "legacy-administrators",
        plural(legacy, "legacy administrator", "legacy administrators") + " hold full access",
        "Assign a specific platform role instead of the all-or-nothing designation.", "warning",
        "users"));
  }
  // The sign-in figures filter on kind 'user', so support sessions do not count as logins. For
  // repeated failures, each failure of the last day opens a window that includes itself and
  // excludes its end. Failures at minutes 0, 3, 6, 9 and 14 make five and qualify; if the last
  // came at minute 15, the window would hold four. DISTINCT counts an account once however many of
  // its windows qualify.
  return Json{
      {"attention", attention},
      {"administrators_total", total},
      {"active_administrators", active},
      {"platform_owners_total", owners},
      {"legacy_admins_total", legacy},
      {"sensitive_actions_24h",
       s.scalar("SELECT COUNT(*) FROM platform_audit_events WHERE sensitive = 1 AND "
                "created_at >= ?1",
                {day})},
      {"mfa_protected_administrators", protected_},
      {"administrators_without_mandatory_mfa", missing},
      {"privilege_changes_24h",
       s.scalar("SELECT COUNT(*) FROM platform_audit_events WHERE action IN "
                "('platform.user.platform_role_changed', 'platform.user.superuser_granted', "
                "'platform.user.superuser_revoked') AND created_at >= ?1",
                {day})},
      {"failed_logins_24h",
       s.scalar(std::string("SELECT COUNT(*) FROM failed_sign_ins WHERE "
                            "created_at >= CAST(?1 AS INTEGER) AND user_id IN ") +
                    kAdminIds,
                {day_ms})},
      {"successful_logins_24h",
       s.scalar(std::string("SELECT COUNT(*) FROM session_families WHERE kind = 'user' AND "
                            "created_at >= CAST(?1 AS INTEGER) AND user_id IN ") +
                    kAdminIds,
                {day_ms})},
      {"active_administrator_sessions", live},
      {"revoked_administrator_sessions_24h",
       s.scalar(std::string("SELECT COUNT(*) FROM session_families WHERE kind = 'user' AND "
                            "revoked_at >= CAST(?1 AS INTEGER) AND user_id IN ") +
                    kAdminIds,
                {day_ms})},
      // Five failures of one account within any fifteen minutes of the last day.
      {"accounts_with_repeated_failures",
       s.scalar(std::string("SELECT COUNT(DISTINCT f.user_id) FROM failed_sign_ins f WHERE "
                            "f.created_at >= CAST(?1 AS INTEGER) AND f.user_id IN ") +
                    kAdminIds +
                    " AND (SELECT COUNT(*) FROM failed_sign_ins g WHERE g.user_id = f.user_id "
                    "AND g.created_at >= f.created_at AND g.created_at < f.created_at + " +
                    std::to_string(kRepeatWindowMs) + ") >= 5",
                {day_ms})},
      {"role_coverage", roles_coverage},
      {"recent_activity", recent}};
}

}  // namespace quorvia
