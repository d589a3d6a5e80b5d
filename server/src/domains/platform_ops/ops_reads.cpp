/*
 * Answers the console's read requests for health, analytics, support cases and the audit trail,
 * building JSON straight from SQL rows. health_rows is the shared base for workspace health and
 * for the workspace figures in the analytics overview, and it recomputes everything on each call.
 * The SQL lists validate their filters first, collect them in a Where, and use that same Where for
 * the count and the page so the two agree. Times are largely compared as text, which works only
 * while they share one fixed-width UTC format. Tables of other domains are checked with has_table,
 * and a missing one yields zeros or empty lists.
 */
#include <algorithm>
#include <array>
#include <map>

#include "core/clock.hpp"
#include "core/fields.hpp"
#include "domains/common/engagement_text.hpp"
#include "domains/platform_ops/ops_common.hpp"
#include "domains/platform_ops/ops_service.hpp"
#include "domains/platform_ops/ops_sql.hpp"
#include "services/process_health.hpp"

namespace quorvia {

using Json = nlohmann::json;
using ops::invalid;
using ops::kDayMs;
using ops::kEscape;
using ops::list_body;
using ops::one_of;
using ops::opt;
using ops::Where;

namespace {

// The length test comes first so that the indexing below stays in bounds. Fixed width matters
// because the audit filter compares dates as text: "2024-9-01" would sort after "2024-10-01".
bool is_date(const std::string& s) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (s[i] < '0' || s[i] > '9') return false;
  }
  return engagement::parse_iso_utc(s + "T00:00:00Z").has_value();
}

std::int64_t scalar(storage::Db& db, const std::string& sql) {
  auto st = db.prepare(sql);
  return st.step() ? st.integer(0) : 0;
}

// Pasted into SQL as a ready list. support_cases repeats the same four names in C++ for its
// overdue flag, so a change must be made in both places.
const char* kOpenTickets = "('open', 'in_progress', 'waiting_on_customer', 'reopened')";

}  // namespace

Json OpsService::health() { return process_health(db_); }
Json OpsService::global_configuration() { return live_send_gates(); }

Json OpsService::analytics_overview() {
  // Compared as text with last_activity_at below, so both must have the same timestamp layout.
  std::string week = iso8601(now_ms() - 7 * kDayMs);
  std::int64_t active7 = 0, total = 0;
  // health_rows leaves out platform workspaces, so these two totals do too, while the counts
  // further down span every workspace.
  for (const auto& r : health_rows()) {
    ++total;
    if (r.last_activity_at && *r.last_activity_at >= week) ++active7;
  }
  auto has = [&](const char* t) { return store_.has_table(t); };
  Json revenue = Json::object();
  if (has("orders")) {
    auto st = db_.prepare(
        "SELECT currency, SUM(grand_total_cents) FROM orders WHERE status = 'completed' "
        "GROUP BY currency ORDER BY currency");
    while (st.step()) {
      // Splits whole cents without floating point. 12305 gives 123 and a remainder of 5, which is
      // padded to "05", so the text is "123.05".
      std::int64_t cents = st.integer(1);
      std::string frac = std::to_string(cents % 100);
      revenue[st.text(0)] = std::to_string(cents / 100) + "." + (frac.size() < 2 ? "0" : "") + frac;
    }
  }
  auto count = [&](const char* table, const std::string& where) -> std::int64_t {
    // Without this check the statement would name a missing table and could not be prepared.
    if (!has(table)) return 0;
    return scalar(db_, std::string("SELECT COUNT(*) FROM ") + table + where);
  };
  return Json{{"active_workspaces_7d", active7},
              {"total_workspaces", total},
              {"total_customers", count("customers", "")},
              {"total_conversations", count("conversations", "")},
              {"total_messages_inbound", count("messages", " WHERE direction = 'inbound'")},
              {"total_messages_outbound", count("messages", " WHERE direction = 'outbound'")},
              {"total_orders", count("orders", "")},
              {"open_tickets", count("tickets", std::string(" WHERE status IN ") + kOpenTickets)},
              {"resolved_tickets", count("tickets", " WHERE status IN ('resolved', 'closed')")},
              {"orders_revenue_by_currency", revenue}};
}

Json OpsService::analytics_trend(std::int64_t days) {
  std::map<std::string, std::int64_t> by_day;
  // Dividing first drops the part of the day already gone, so multiplying back gives today's
  // midnight in UTC.
  std::int64_t today = now_ms() / kDayMs * kDayMs;
  // Today counts as one of the days: for days = 7 the range starts six days back.
  std::string first = iso8601(today - (days - 1) * kDayMs).substr(0, 10);
  if (store_.has_table("customers")) {
    auto st = db_.prepare(
        "SELECT substr(created_at, 1, 10) AS d, COUNT(*) FROM customers WHERE d >= ?1 "
        "GROUP BY d");
    st.bind(1, first);
    while (st.step()) by_day[st.text(0)] = st.integer(1);
  }
  Json points = Json::array();
  // Walks the calendar rather than the query result, oldest day first, so a day without new
  // customers still gets a point with 0. Exactly days points come out.
  for (std::int64_t i = days - 1; i >= 0; --i) {
    std::string d = iso8601(today - i * kDayMs).substr(0, 10);
    points.push_back({{"date", d}, {"new_customers", by_day.count(d) ? by_day[d] : 0}});
  }
  return Json{{"days", days}, {"points", points}};
}

// Healthy: paying and used in the last 14 days. At risk: writes blocked or lapsed billing,
// suspended, or nothing for 30 days. Anything between needs attention.
std::vector<OpsService::HealthRow> OpsService::health_rows() {
  std::vector<HealthRow> out;
  auto st = db_.prepare(
      "SELECT id, name, slug, subscription_status, status FROM organizations "
      "WHERE is_platform = 0 ORDER BY name COLLATE NOCASE, id");
  // Copies the organizations out first, so the outer statement is read to its end before the
  // queries per workspace begin.
  std::vector<std::array<std::string, 5>> orgs;
  while (st.step()) orgs.push_back({st.text(0), st.text(1), st.text(2), st.text(3), st.text(4)});
  std::int64_t now = now_ms();
  for (const auto& o : orgs) {
    HealthRow r;
    r.id = o[0];
    r.name = o[1];
    r.slug = o[2];
    r.subscription_status = o[3];
    // These four sources define activity; the newest time among them wins. A workspace whose only
    // change is in some other table looks unused.
    for (const auto& [table, column] :
         {std::pair{"messages", "created_at"}, std::pair{"customers", "updated_at"},
          std::pair{"tickets", "updated_at"}, std::pair{"orders", "created_at"}}) {
      if (!store_.has_table(table)) continue;
      auto q = db_.prepare(std::string("SELECT MAX(") + column + ") FROM " + table +
                           " WHERE organization_id = ?1");
      q.bind(1, r.id);
      // MAX over no rows still returns one row, holding NULL, so a successful step alone does not
      // prove there was activity.
      if (q.step() && !q.is_null(0)) {
        std::string t = q.text(0);
        if (!r.last_activity_at || t > *r.last_activity_at) r.last_activity_at = t;
      }
    }
    if (r.last_activity_at) {
      // If the time cannot be parsed, days stays empty and the workspace is treated below as
      // dormant.
      if (auto ms = engagement::parse_iso_utc(*r.last_activity_at)) {
        // Rounds down to whole days, so 13 days and 23 hours count as 13. A time slightly in the
        // future is held at 0.
        r.days = std::max<std::int64_t>(0, (now - *ms) / kDayMs);
      }
    }
    if (store_.has_table("tickets")) {
      auto q = db_.prepare(std::string("SELECT COUNT(*) FROM tickets WHERE organization_id = ?1 "
                                       "AND status IN ") +
                           kOpenTickets);
      q.bind(1, r.id);
      r.open_tickets = q.step() ? q.integer(0) : 0;
    }
    const std::string& sub = r.subscription_status;
    // No recorded activity counts as dormant too, so a brand new, empty workspace starts as at
    // risk.
    bool dormant = !r.days || *r.days >= 30;
    // The at-risk test must come first, or a suspended workspace with a paid, busy account would
    // pass as healthy. For an active workspace on an active subscription, 13 days gives healthy,
    // 14 to 29 needs_attention, and 30 at_risk.
    if (o[4] != "active" || one_of(sub, {"read_only", "cancelled"}) || dormant) {
      r.health = "at_risk";
    } else if (sub == "active" && r.days && *r.days < 14) {
      r.health = "healthy";
    } else {
      r.health = "needs_attention";
    }
    out.push_back(std::move(r));
  }
  return out;
}

Json OpsService::workspace_health_summary() {
  // Starting all three at zero keeps each status in the reply even when no workspace has it.
  std::map<std::string, std::int64_t> by{{"healthy", 0}, {"needs_attention", 0}, {"at_risk", 0}};
  auto rows = health_rows();
  for (const auto& r : rows) ++by[r.health];
  return Json{{"total_workspaces", rows.size()}, {"by_health_status", by}};
}

result<Json> OpsService::workspace_health(const OpsFilters& f, OpsWindow w) {
  if (!f.health_status.empty() &&
      !one_of(f.health_status, {"healthy", "needs_attention", "at_risk"})) {
    return invalid("Health status must be healthy, needs_attention or at_risk.", "health_status");
  }
  std::string needle = lower(f.search);
  std::vector<HealthRow> hits;
  // The rows are a temporary owned by this loop, so matching ones can be moved out instead of
  // copied.
  for (auto& r : health_rows()) {
    if (!f.health_status.empty() && r.health != f.health_status) continue;
    if (!needle.empty() && lower(r.name).find(needle) == std::string::npos &&
        lower(r.slug).find(needle) == std::string::npos) {
      continue;
    }
    hits.push_back(std::move(r));
  }
  Json items = Json::array();
  // Health is computed, not stored, so filtering and paging happen in memory. With 45 hits, offset
  // 40 and limit 20, the loop returns indexes 40 to 44; an offset past the end gives no items but
  // the true total.
  auto total = static_cast<std::int64_t>(hits.size());
  for (std::int64_t i = w.offset; i < total && i < w.offset + w.limit; ++i) {
    const auto& r = hits[static_cast<std::size_t>(i)];
    items.push_back({{"workspace_id", r.id},
                     {"workspace_name", r.name},
                     {"workspace_slug", r.slug},
                     {"subscription_status",
                      r.subscription_status.empty() ? Json(nullptr) : Json(r.subscription_status)},
                     {"last_activity_at", opt(r.last_activity_at)},
                     {"days_since_last_activity", r.days ? Json(*r.days) : Json(nullptr)},
                     {"open_ticket_count", r.open_tickets},
                     {"health_status", r.health}});
  }
  return list_body(std::move(items), total, w);
}

Json OpsService::support_cases_summary() {
  std::map<std::string, std::int64_t> by_status, by_priority;
  std::int64_t total = 0, overdue = 0;
  if (store_.has_table("tickets")) {
    // SQLite yields 1 or 0 for the third column, so it can be summed directly. The IS NOT NULL
    // test makes a ticket without a due time give 0 instead of NULL.
    auto st =
        db_.prepare("SELECT status, priority, due_at IS NOT NULL AND due_at < ?1 AND status IN " +
                    std::string(kOpenTickets) + " FROM tickets");
    st.bind(1, now_iso());
    while (st.step()) {
      ++total;
      ++by_status[st.text(0)];
      ++by_priority[st.text(1)];
      overdue += st.integer(2);
    }
  }
  return Json{{"total_tickets", total},
              {"by_status", by_status},
              {"by_priority", by_priority},
              {"overdue_count", overdue}};
}

result<Json> OpsService::support_cases(const OpsFilters& f, OpsWindow w) {
  Where where;
  if (!f.status.empty()) {
    if (!one_of(f.status,
                {"open", "in_progress", "waiting_on_customer", "resolved", "closed", "reopened"})) {
      return invalid("Unknown ticket status.", "status");
    }
    where.add("t.status = {}", f.status);
  }
  if (!f.priority.empty()) {
    if (!one_of(f.priority, {"low", "normal", "high", "urgent"})) {
      return invalid("Priority must be low, normal, high or urgent.", "priority");
    }
    where.add("t.priority = {}", f.priority);
  }
  if (!f.category.empty()) where.add("t.category = {}", f.category);
  if (!f.workspace_id.empty()) where.add("t.organization_id = {}", f.workspace_id);
  // Placed after the checks above, so a bad filter is rejected even on a server without tickets.
  if (!store_.has_table("tickets")) return list_body(Json::array(), 0, w);
  // The inner join drops a ticket whose organization row is gone. The count uses the same text, so
  // the total drops it as well.
  const std::string from = "tickets t JOIN organizations o ON o.id = t.organization_id";
  std::int64_t total = ops::count(db_, from, where);
  // The id breaks ties between equal creation times; without it a ticket could repeat or vanish
  // between pages.
  auto st = db_.prepare(
      "SELECT t.id, t.ticket_number, t.category, o.name, o.slug, t.status, t.priority, "
      "t.created_at, t.due_at, t.resolved_at FROM " +
      from + where.sql() + " ORDER BY t.created_at DESC, t.id" + where.page());
  where.bind_page(st, w.limit, w.offset);
  Json items = Json::array();
  std::int64_t now = now_ms();
  std::string now_text = now_iso();
  while (st.step()) {
    auto created = engagement::parse_iso_utc(st.text(7));
    std::string status = st.text(5);
    auto due = st.opt_text(8);
    // Applies the same rule as the summary: a ticket resolved or closed after its due time is not
    // overdue.
    bool overdue = due && *due < now_text &&
                   one_of(status, {"open", "in_progress", "waiting_on_customer", "reopened"});
    items.push_back(
        {{"ticket_id", st.text(0)},
         {"ticket_number", st.text(1)},
         {"category", st.text(2)},
         {"workspace_name", st.text(3)},
         {"workspace_slug", st.text(4)},
         {"status", status},
         {"priority", st.text(6)},
         {"age_days", created ? std::max<std::int64_t>(0, (now - *created) / kDayMs) : 0},
         {"is_overdue", overdue},
         {"resolved_at", opt(st.opt_text(9))}});
  }
  return list_body(std::move(items), total, w);
}

namespace {

// Stored metadata as before/after maps: explicit "before"/"after" objects, single values under
// "value", and any other facts on the after side.
std::pair<Json, Json> states_of(const std::string& metadata) {
  // For {"before":"active","after":"suspended","n":7} this returns {"value":"active"} and
  // {"value":"suspended","n":7}. Metadata that is not an object gives two nulls.
  Json m = engagement::parsed(metadata, Json::object());
  if (!m.is_object()) return {nullptr, nullptr};
  Json before = nullptr, after = nullptr;
  // An explicit null is wrapped as well, as {"value":null}, which keeps it apart from a side that
  // was not recorded.
  auto side = [](const Json& v) { return v.is_object() ? v : Json{{"value", v}}; };
  if (m.contains("before")) before = side(m["before"]);
  if (m.contains("after")) after = side(m["after"]);
  Json rest = Json::object();
  for (const auto& [k, v] : m.items()) {
    if (k != "before" && k != "after") rest[k] = v;
  }
  // Null cannot be updated like an object, so a missing after side is created first. If a loose
  // fact shares a key with the after object, the loose fact wins.
  if (!rest.empty()) {
    if (after.is_null()) after = Json::object();
    after.update(rest);
  }
  return {before, after};
}

}  // namespace

result<Json> OpsService::audit(const OpsFilters& f, OpsWindow w) {
  Where where;
  if (!f.date_from.empty() && !is_date(f.date_from)) {
    return invalid("date_from must be a date (YYYY-MM-DD).", "date_from");
  }
  if (!f.date_to.empty() && !is_date(f.date_to)) {
    return invalid("date_to must be a date (YYYY-MM-DD).", "date_to");
  }
  // Comparing text is enough because is_date has already forced both into the same layout. Equal
  // dates are allowed and select a single day.
  if (!f.date_from.empty() && !f.date_to.empty() && f.date_to < f.date_from) {
    return invalid("date_to must not be before date_from.", "date_to");
  }
  if (!f.target_type.empty() &&
      !one_of(f.target_type, {"organization", "workspace", "user", "job"})) {
    return invalid("Target type must be organization, user or job.", "target_type");
  }
  if (!f.workspace_id.empty()) where.add("a.workspace_id = {}", f.workspace_id);
  if (!f.actor_id.empty()) where.add("a.actor_id = {}", f.actor_id);
  if (!f.action.empty()) {
    // "platform.workspace.updated" names every change to a workspace, whatever its detail.
    const std::string suffix = ".updated";
    // The strict size test leaves a bare ".updated" to the exact match below.
    if (f.action.size() > suffix.size() &&
        f.action.compare(f.action.size() - suffix.size(), suffix.size(), suffix) == 0) {
      // The + 1 keeps the dot: "platform.workspace.updated" becomes "platform.workspace.".
      // like_pattern wraps that in percent signs, and substr(1) removes the leading one, so the
      // match is tied to the start of the action.
      std::string family = f.action.substr(0, f.action.size() - suffix.size() + 1);
      where.add(std::string("a.action LIKE {}") + kEscape, storage::like_pattern(family).substr(1));
    } else {
      where.add("a.action = {}", f.action);
    }
  }
  if (!f.target_type.empty()) {
    // Both names select the same entries, whether stored as workspace or organization. For user or
    // job the second half of the condition is false, so just the exact type matches.
    std::string t = f.target_type == "organization" ? "workspace" : f.target_type;
    where.add("(a.target_type = {} OR (a.target_type = 'organization' AND {} = 'workspace'))", t);
  }
  // Cuts the stored time down to its day, so entries from the whole of the date_to day are
  // included.
  if (!f.date_from.empty()) where.add("substr(a.created_at, 1, 10) >= {}", f.date_from);
  if (!f.date_to.empty()) where.add("substr(a.created_at, 1, 10) <= {}", f.date_to);
  if (!f.search.empty()) {
    std::string e = kEscape;
    where.add("(a.action LIKE {}" + e + " OR a.actor_display_name LIKE {}" + e +
                  " OR a.actor_email LIKE {}" + e + " OR a.target_label LIKE {}" + e +
                  " OR a.reason LIKE {}" + e + ")",
              storage::like_pattern(f.search));
  }
  // LEFT JOINs keep entries whose workspace or role assignment is absent. The role shown is the
  // one assigned at the time of reading, not the one held when the action took place.
  const std::string from =
      "platform_audit_events a LEFT JOIN organizations o ON o.id = a.workspace_id "
      "LEFT JOIN platform_role_assignments r ON r.user_id = a.actor_id";
  std::int64_t total = ops::count(db_, from, where);
  // seq settles the order of entries with the same time, newest first, which keeps pages stable.
  auto st = db_.prepare(
      "SELECT a.id, a.action, a.target_type, a.target_label, o.slug, a.actor_display_name, "
      "a.actor_email, r.role_type, a.reason, a.sensitive, a.metadata, a.created_at, "
      "a.actor_id, a.workspace_id, a.target_id FROM " +
      from + where.sql() + " ORDER BY a.created_at DESC, a.seq DESC" + where.page());
  where.bind_page(st, w.limit, w.offset);
  Json items = Json::array();
  while (st.step()) {
    auto [before, after] = states_of(st.text(10));
    // The indexes follow the SELECT list above, where target_id comes last as 14, so reordering
    // those columns means renumbering here.
    items.push_back({{"id", st.text(0)},
                     {"action", st.text(1)},
                     {"entity_type", st.text(2)},
                     {"entity_id", st.text(14)},
                     {"entity_label", st.text(3)},
                     {"workspace_id", opt(st.opt_text(13))},
                     {"workspace_slug", st.is_null(4) ? "" : st.text(4)},
                     {"actor_id", opt(st.opt_text(12))},
                     {"actor_display_name", st.text(5)},
                     {"actor_email", st.text(6)},
                     {"actor_role", opt(st.opt_text(7))},
                     {"reason", st.text(8)},
                     {"severity", st.boolean(9) ? "critical" : "warning"},
                     {"ip_address", nullptr},
                     {"user_agent", nullptr},
                     {"request_id", nullptr},
                     {"before_state", before},
                     {"after_state", after},
                     {"created_at", st.text(11)}});
  }
  return list_body(std::move(items), total, w);
}

}  // namespace quorvia
