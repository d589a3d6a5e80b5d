/*
 * Assembles the dashboard of one workspace as a single JSON document, with figures, alerts,
 * queues, risks, trends and a setup checklist. dashboard_overview first finds out which
 * conversation columns exist and which channels are connected, then hands these two results to the
 * section builders, so they are read once per request. Builders that receive the AuthContext use
 * its rights to decide what to include; those that receive only the organization id return the
 * same content for any member. Period figures use the bounds of the Window, while figures about
 * open or overdue work are taken as of now.
 */
#include <algorithm>
#include <cmath>

#include "core/clock.hpp"
#include "domains/insights/channels.hpp"
#include "domains/insights/money_text.hpp"
#include "domains/insights/overviews.hpp"

namespace quorvia::insights {

namespace {

using Json = nlohmann::json;
using storage::Db;

// Workspace service targets; the queue's "at risk" count is measured against them.
constexpr std::int64_t kFirstResponseTargetMinutes = 15;
// Sent to the client with the queue figures; no count in this code is computed from it.
constexpr std::int64_t kResolutionTargetHours = 24;
// Days without activity before a customer can appear as a churn risk.
constexpr std::int64_t kChurnInactiveDays = 30;
// Days without an update before an unfinished order counts as stalled.
constexpr std::int64_t kStalledOrderDays = 3;
// How far ahead of its due time an open ticket enters the risk list; overdue tickets are in it as
// well.
constexpr std::int64_t kSlaLookaheadHours = 24;
// Compared with the absolute change, so a drop of 50% is flagged just like a rise of 50%.
constexpr double kAnomalousChangePct = 50.0;

// These three conditions are pasted into larger queries, some right after a table alias such as
// "t.", so each has to start with its column name. A second condition joined by OR would also need
// brackets, because the callers put AND around them.
const std::string kOpenTicket = "status NOT IN ('resolved','closed')";
const std::string kOpenTask = "status NOT IN ('completed','cancelled')";
const std::string kOpenConversation = "status <> 'resolved'";

// The total is limited to the period, but the open count takes in unresolved conversations of any
// age, so it can be the larger of the two.
Json section_conversations(Db& db, const std::string& org, const Window& w,
                           const ConversationTable& conv) {
  if (!conv.ready) return {{"total_in_range", 0}, {"open", 0}};
  return {{"total_in_range",
           scalar(db,
                  "SELECT count(*) FROM conversations WHERE organization_id = ? AND "
                  "created_at >= ? AND created_at < ?",
                  {org, w.from, w.to})},
          {"open", scalar(db,
                          "SELECT count(*) FROM conversations WHERE organization_id = ? AND " +
                              kOpenConversation,
                          {org})}};
}

// A section is added only when the caller holds the matching right. Without it the key is absent
// rather than zero, so a client can tell "not allowed" from "nothing there".
Json summary(Db& db, const AuthContext& who, const Window& w, const ConversationTable& conv) {
  const std::string& org = who.organization_id;
  Json s = Json::object();
  if (who.can("inbox.view")) s["conversations"] = section_conversations(db, org, w, conv);
  if (who.can("customers.view")) {
    s["customers"] = {
        {"total_active", scalar(db,
                                "SELECT count(*) FROM customers WHERE organization_id = ? AND "
                                "is_archived = 0",
                                {org})},
        {"new_in_range", scalar(db,
                                "SELECT count(*) FROM customers WHERE organization_id = ? AND "
                                "created_at >= ? AND created_at < ?",
                                {org, w.from, w.to})}};
  }
  // The order count has no status filter, so cancelled orders are part of it.
  if (who.can("orders.view")) {
    s["orders"] = {{"total_in_range", scalar(db,
                                             "SELECT count(*) FROM orders WHERE organization_id = "
                                             "? AND created_at >= ? AND created_at < ?",
                                             {org, w.from, w.to})},
                   {"gross_order_value", order_value(db, org, w.from, w.to)}};
  }
  // Open tickets are counted as of now. Resolved ones go by resolved_at alone, without a look at
  // the current status.
  if (who.can("tickets.view")) {
    s["tickets"] = {
        {"open", scalar(db, "SELECT count(*) FROM tickets WHERE organization_id = ? AND " + kOpenTicket,
                        {org})},
        {"resolved_in_range", scalar(db,
                                     "SELECT count(*) FROM tickets WHERE organization_id = ? AND "
                                     "resolved_at >= ? AND resolved_at < ?",
                                     {org, w.from, w.to})}};
  }
  // Completed broadcasts belong to the period, while queued recipients are the ones waiting now.
  // The join leaves out recipients still marked queued under a broadcast in any state other than
  // scheduled, sending or paused.
  if (who.can("broadcasts.view")) {
    s["broadcasts"] = {
        {"completed_broadcasts", scalar(db,
                                        "SELECT count(*) FROM broadcasts WHERE organization_id = ? "
                                        "AND status = 'completed' AND completed_at >= ? AND "
                                        "completed_at < ?",
                                        {org, w.from, w.to})},
        {"recipients_queued", scalar(db,
                                     "SELECT count(*) FROM broadcast_recipients r JOIN broadcasts b "
                                     "ON b.id = r.broadcast_id WHERE r.organization_id = ? AND "
                                     "r.status = 'queued' AND b.status IN "
                                     "('scheduled','sending','paused')",
                                     {org})}};
  }
  // A task without a due date counts as open but never as overdue.
  if (who.can("tasks.read")) {
    s["tasks"] = {
        {"open", scalar(db, "SELECT count(*) FROM tasks WHERE organization_id = ? AND " + kOpenTask,
                        {org})},
        {"overdue", scalar(db,
                           "SELECT count(*) FROM tasks WHERE organization_id = ? AND " + kOpenTask +
                               " AND due_at IS NOT NULL AND due_at < ?",
                           {org, iso8601(w.now)})}};
  }
  // ?1 is used in both subqueries, so the organization is bound once. The workload here adds
  // tickets and tasks but no conversations, so it need not equal the sum of the per-member totals
  // from workloads().
  if (who.can("team.view")) {
    s["team"] = {
        {"active_team_members", scalar(db,
                                       "SELECT count(*) FROM memberships WHERE organization_id = ? "
                                       "AND status = 'active'",
                                       {org})},
        {"assigned_workload",
         scalar(db,
                "SELECT (SELECT count(*) FROM tickets WHERE organization_id = ?1 AND "
                "assigned_membership_id IS NOT NULL AND " + kOpenTicket +
                    ") + (SELECT count(*) FROM tasks WHERE organization_id = ?1 AND "
                    "assigned_membership_id IS NOT NULL AND " + kOpenTask + ")",
                {org})}};
  }
  return s;
}

// One active member with the number of open items assigned to them.
struct Workload {
  std::string membership_id, display_name, status;
  std::int64_t open = 0;
};

// Adds up open tickets, tasks and, where possible, conversations for each active member. The
// busiest come first, ties go by display name, and the list stops at 20, so its sum can fall short
// of the whole team's load. A blank display name is replaced by first and last name.
std::vector<Workload> workloads(Db& db, const std::string& org, const ConversationTable& conv) {
  std::string sql =
      "SELECT m.id, CASE WHEN u.display_name <> '' THEN u.display_name ELSE "
      "trim(u.first_name || ' ' || u.last_name) END, m.status, "
      "(SELECT count(*) FROM tickets t WHERE t.organization_id = m.organization_id AND "
      "t.assigned_membership_id = m.id AND t." + kOpenTicket + ") + "
      "(SELECT count(*) FROM tasks k WHERE k.organization_id = m.organization_id AND "
      "k.assigned_membership_id = m.id AND k." + kOpenTask + ")";
  // The subquery is added only when the column exists, since SQLite would otherwise reject the
  // whole statement and the ticket and task counts with it.
  if (conv.assignment) {
    sql += " + (SELECT count(*) FROM conversations c WHERE c.organization_id = m.organization_id "
           "AND c.assigned_membership_id = m.id AND c." + kOpenConversation + ")";
  }
  sql += " AS open_work FROM memberships m JOIN users u ON u.id = m.user_id "
         "WHERE m.organization_id = ? AND m.status = 'active' ORDER BY open_work DESC, 2 LIMIT 20";
  auto st = db.prepare(sql);
  st.bind(1, org);
  std::vector<Workload> out;
  while (st.step()) out.push_back({st.text(0), st.text(1), st.text(2), st.integer(3)});
  return out;
}

// Builds the queue health and team workload blocks. Each conversation figure depends on its own
// set of columns, so a partly matching table still fills the figures it can support.
Json work_queues(Db& db, const std::string& org, const Window& w, const ConversationTable& conv) {
  const std::string now = iso8601(w.now);
  std::int64_t unassigned = 0;
  // Starts with every key at its empty value, so the shape of the answer stays the same whichever
  // of the checks below pass.
  Json health = {{"awaiting_agent_response", 0},
                 {"unassigned", 0},
                 {"at_risk_first_response", 0},
                 {"longest_waiting_seconds", 0},
                 {"first_response_target_minutes", kFirstResponseTargetMinutes},
                 {"resolution_target_hours", kResolutionTargetHours},
                 {"streams", Json::array()}};
  if (conv.ready) {
    health["awaiting_agent_response"] = scalar(
        db, "SELECT count(*) FROM conversations WHERE organization_id = ? AND status = 'open'",
        {org});
  }
  if (conv.assignment) {
    // Kept in a variable because the same number appears twice: in queue health and again in the
    // team workload below.
    unassigned = scalar(db,
                        "SELECT count(*) FROM conversations WHERE organization_id = ? AND "
                        "assigned_membership_id IS NULL AND " + kOpenConversation,
                        {org});
    health["unassigned"] = unassigned;
  }
  if (conv.streams) {
    // Times are in milliseconds, so the target is 15 * 60 * 1000 = 900000: at 12:00 the cut-off is
    // 11:45. An open conversation whose last message is older than that is at risk; one without a
    // last message is timed from its creation.
    const std::string due = iso8601(w.now - kFirstResponseTargetMinutes * 60 * 1000);
    health["at_risk_first_response"] = scalar(
        db,
        "SELECT count(*) FROM conversations WHERE organization_id = ? AND status = 'open' AND "
        "COALESCE(last_message_at, created_at) < ?",
        {org, due});
    // The oldest last message among open conversations gives the longest wait, and 86400 turns the
    // day difference of julianday into seconds. With no open conversation min() yields NULL, not
    // an empty result.
    health["longest_waiting_seconds"] = scalar(
        db,
        "SELECT CAST((julianday(?) - julianday(min(COALESCE(last_message_at, created_at)))) * "
        "86400 AS INTEGER) FROM conversations WHERE organization_id = ? AND status = 'open'",
        {now, org});
    // The comparison c.status = 'open' is 1 or 0 in SQLite, so sorting it downwards puts open
    // conversations first, then those waiting longest. The left join keeps conversations that have
    // no matching customer, with an empty name. Only six are listed.
    auto st = db.prepare(
        "SELECT c.id, c.status, COALESCE(cu.display_name, ''), COALESCE(c.channel, ''), "
        "CAST((julianday(?) - julianday(COALESCE(c.last_message_at, c.created_at))) * 86400 AS "
        "INTEGER) FROM conversations c LEFT JOIN customers cu ON cu.id = c.customer_id "
        "WHERE c.organization_id = ? AND c." + kOpenConversation +
        " ORDER BY c.status = 'open' DESC, COALESCE(c.last_message_at, c.created_at) LIMIT 6");
    st.bind(1, now).bind(2, org);
    while (st.step()) {
      // Any unresolved state other than open is reported as waiting for the customer. A last
      // message stamped later than now would give a negative wait, so it is raised to 0.
      health["streams"].push_back(
          {{"id", st.text(0)},
           {"state", st.text(1) == "open" ? "waiting_for_agent" : "waiting_for_customer"},
           {"customer", st.text(2)},
           {"channel", st.text(3)},
           {"waiting_seconds", std::max<std::int64_t>(0, st.integer(4))},
           {"priority", "normal"},
           {"route", "/app/inbox/" + st.text(0)}});
    }
  }
  Json assigned = Json::array();
  for (const auto& wl : workloads(db, org, conv)) {
    assigned.push_back({{"user_id", wl.membership_id},
                        {"display_name", wl.display_name},
                        {"status", wl.status},
                        {"total_open_work", wl.open}});
  }
  Json team = {{"active_team_members",
                scalar(db,
                       "SELECT count(*) FROM memberships WHERE organization_id = ? AND "
                       "status = 'active'",
                       {org})},
               {"unassigned_workload", {{"conversations", unassigned}}},
               {"assigned_workload", assigned}};
  return {{"queue_health", health}, {"team_workload", team}};
}

// Lists the five customers most likely to drift away: unarchived and idle for more than 30 days.
// Idle time runs from last_activity_at, or from updated_at when that is NULL. Each open ticket
// weighs as much as 15 idle days.
Json churn_risk(Db& db, const std::string& org, const Window& w) {
  auto st = db.prepare(
      "SELECT c.id, c.display_name, CAST(julianday(?) - julianday(COALESCE(c.last_activity_at, "
      "c.updated_at)) AS INTEGER) AS idle, (SELECT count(*) FROM tickets t WHERE "
      "t.organization_id = c.organization_id AND t.customer_id = c.id AND t." + kOpenTicket +
      ") AS open_tickets FROM customers c WHERE c.organization_id = ? AND c.is_archived = 0 AND "
      "COALESCE(c.last_activity_at, c.updated_at) < ? ORDER BY idle + 15 * open_tickets DESC, "
      "c.id LIMIT 5");
  // Parameters are bound in the order the placeholders appear in the text: now for the idle days,
  // the organization, then the cut-off. The cut-off is compared with the stored value directly, so
  // both must use the same timestamp format.
  st.bind(1, iso8601(w.now)).bind(2, org).bind(3, iso8601(w.now - kChurnInactiveDays * kDayMs));
  Json out = Json::array();
  while (st.step()) {
    std::int64_t idle = st.integer(2), tickets = st.integer(3);
    // The score stops at 100 but the SQL sorts by the uncapped sum. A customer idle for 40 days
    // with 2 open tickets scores 40 + 30 = 70; with 5 tickets the sum is 115, sent as 100, and
    // still ranks above one at 105.
    out.push_back({{"customer_id", st.text(0)},
                   {"display_name", st.text(1)},
                   {"days_inactive", idle},
                   {"open_ticket_count", tickets},
                   {"risk_score", std::min<std::int64_t>(100, idle + 15 * tickets)}});
  }
  return out;
}

// Staleness is measured from updated_at, so a change to that column takes an order off the list
// whatever its age. The five left untouched longest are returned.
Json stalled_deals(Db& db, const std::string& org, const Window& w) {
  auto st = db.prepare(
      "SELECT id, order_number, CAST(julianday(?) - julianday(updated_at) AS INTEGER), "
      "grand_total_cents, currency FROM orders WHERE organization_id = ? AND status IN "
      "('draft','confirmed','processing') AND updated_at < ? ORDER BY updated_at, id LIMIT 5");
  st.bind(1, iso8601(w.now)).bind(2, org).bind(3, iso8601(w.now - kStalledOrderDays * kDayMs));
  Json out = Json::array();
  while (st.step()) {
    // Stored cents become a decimal amount in the order's own currency, which is sent along
    // because rows may differ in it.
    out.push_back({{"order_id", st.text(0)},
                   {"order_number", st.text(1)},
                   {"days_stalled", st.integer(2)},
                   {"grand_total", static_cast<double>(st.integer(3)) / 100.0},
                   {"currency", st.text(4)}});
  }
  return out;
}

// Lists open tickets that are already overdue or fall due within the next 24 hours, earliest due
// time first, so overdue ones lead the five rows. Tickets without a due date are left out.
Json sla_risk(Db& db, const std::string& org, const Window& w) {
  auto st = db.prepare(
      "SELECT id, ticket_number, title, due_at < ?, CAST((julianday(due_at) - julianday(?)) * 24 "
      "AS INTEGER) FROM tickets WHERE organization_id = ? AND " + kOpenTicket +
      " AND due_at IS NOT NULL AND due_at < ? ORDER BY due_at, id LIMIT 5");
  const std::string now = iso8601(w.now);
  // The current time is bound twice, once for the overdue flag and once for the hours left.
  st.bind(1, now).bind(2, now).bind(3, org).bind(4,
                                                 iso8601(w.now + kSlaLookaheadHours * 3600 * 1000));
  Json out = Json::array();
  while (st.step()) {
    bool breached = st.boolean(3);
    // Hours are cut to whole numbers: a ticket due in 90 minutes shows 1, one due in 30 minutes
    // shows 0 without being breached. Use is_breached, not a zero, to detect an overdue ticket.
    out.push_back({{"ticket_id", st.text(0)},
                   {"ticket_number", st.text(1)},
                   {"title", st.text(2)},
                   {"is_breached", breached},
                   {"hours_until_due", breached ? 0 : std::max<std::int64_t>(0, st.integer(4))}});
  }
  return out;
}

// Compares revenue with the prior period of the window, in the main currency only and without
// cancelled orders.
Json revenue_anomaly(Db& db, const std::string& org, const Window& w) {
  const std::string currency = main_currency(db, org);
  const std::string sql =
      "SELECT sum(grand_total_cents) FROM orders WHERE organization_id = ? AND currency = ? AND "
      "status <> 'cancelled' AND created_at >= ? AND created_at < ?";
  std::int64_t current = scalar(db, sql, {org, currency, w.from, w.to});
  std::int64_t prior = scalar(db, sql, {org, currency, w.prior_from, w.from});
  // With no revenue in either period there is nothing to compare, so the whole block becomes null.
  if (current == 0 && prior == 0) return nullptr;
  // A fall from 20000 to 12000 cents gives -8000 * 1000 / 20000 = -400, so -40.0, which stays
  // under the threshold. Without prior revenue the change is set to 100.0, and the prior > 0 test
  // below keeps that substitute from being flagged.
  double change = prior > 0 ? std::round((current - prior) * 1000.0 / prior) / 10.0 : 100.0;
  return {{"change_pct", change},
          {"current_period_revenue", static_cast<double>(current) / 100.0},
          {"currency", currency},
          {"is_anomalous", prior > 0 && std::fabs(change) >= kAnomalousChangePct},
          {"window_days", w.days}};
}

// All four keys are present from the start, so a caller who lacks a right gets an empty list or
// null. This differs from summary, which drops the key.
Json risk_insights(Db& db, const AuthContext& who, const Window& w) {
  const std::string& org = who.organization_id;
  Json out = {{"churn_risk_customers", Json::array()},
              {"stalled_deals", Json::array()},
              {"sla_breach_risk", Json::array()},
              {"revenue_anomaly", nullptr}};
  if (who.can("customers.view")) out["churn_risk_customers"] = churn_risk(db, org, w);
  if (who.can("orders.view")) {
    out["stalled_deals"] = stalled_deals(db, org, w);
    out["revenue_anomaly"] = revenue_anomaly(db, org, w);
  }
  if (who.can("tickets.view")) out["sla_breach_risk"] = sla_risk(db, org, w);
  return out;
}

// Counts incoming and resolved work per day, then groups the days into buckets for a chart.
// Tickets and conversations are added together by index, which relies on every daily_counts result
// covering the same days of the window in the same order.
Json trends(Db& db, const std::string& org, const Window& w, const ConversationTable& conv) {
  auto incoming = daily_counts(
      db, "SELECT created_at AS t FROM tickets WHERE organization_id = ? AND created_at >= ?",
      {org, w.from}, w);
  auto resolved = daily_counts(
      db, "SELECT resolved_at AS t FROM tickets WHERE organization_id = ? AND resolved_at >= ?",
      {org, w.from}, w);
  if (conv.ready) {
    auto more = daily_counts(
        db,
        "SELECT created_at AS t FROM conversations WHERE organization_id = ? AND created_at >= ?",
        {org, w.from}, w);
    for (std::size_t i = 0; i < more.size(); ++i) incoming[i] += more[i];
  }
  // Checked apart from `ready`, because the table can exist without a resolved_at column; then
  // only tickets count as resolved.
  if (conv.resolved_at) {
    auto more = daily_counts(
        db,
        "SELECT resolved_at AS t FROM conversations WHERE organization_id = ? AND resolved_at >= ?",
        {org, w.from}, w);
    for (std::size_t i = 0; i < more.size(); ++i) resolved[i] += more[i];
  }
  const auto days = window_days(w);
  // Aims for about ten buckets and never lets the width drop to 0, which would keep the loop below
  // from advancing. A window of 7 days gets 7 buckets of one day, and 30 days get 10 buckets of 3.
  const std::size_t per = std::max<std::size_t>(1, days.size() / 10);
  Json buckets = Json::array();
  // Oldest first; a shorter first bucket takes the days that do not divide evenly.
  std::size_t first = days.size() % per;
  for (std::size_t start = 0; start < days.size();) {
    // For 365 days the width is 36 and 5 days are left over, so the first bucket holds 5 days and
    // ten more hold 36 each. Taking the remainder first leaves a multiple of the width, so `end`
    // never passes the last day.
    std::size_t end = start == 0 && first > 0 ? first : start + per;
    std::int64_t in = 0, out = 0;
    for (std::size_t i = start; i < end; ++i) {
      in += incoming[i];
      out += resolved[i];
    }
    buckets.push_back({{"start", days[start]},
                       {"label", day_label(days[start])},
                       {"incoming", in},
                       {"resolved", out}});
    start = end;
  }
  return {{"buckets", buckets}};
}

// Reports the median time from creation to resolution for tickets resolved in the period, however
// long ago they were created.
Json outcomes(Db& db, const std::string& org, const Window& w) {
  // First replies are not recorded by any domain yet, so that signal is marked unavailable.
  Json out = {{"median_first_response_seconds", {{"status", "unavailable"}}},
              {"median_resolution_seconds", {{"status", "unavailable"}}}};
  // The sort is needed for the median, which picks values by their position.
  auto st = db.prepare(
      "SELECT CAST((julianday(resolved_at) - julianday(created_at)) * 86400 AS INTEGER) FROM "
      "tickets WHERE organization_id = ? AND resolved_at >= ? AND resolved_at < ? ORDER BY 1");
  st.bind(1, org).bind(2, w.from).bind(3, w.to);
  std::vector<std::int64_t> seconds;
  while (st.step()) seconds.push_back(st.integer(0));
  // With no resolved ticket the "unavailable" object stays, so clients must accept either an
  // object or a plain number of seconds under this key.
  if (!seconds.empty()) {
    std::size_t n = seconds.size();
    // An even count has two middle values, which are averaged in whole seconds: 600, 1200, 3600
    // and 7200 give (1200 + 3600) / 2 = 2400.
    out["median_resolution_seconds"] =
        n % 2 ? seconds[n / 2] : (seconds[n / 2 - 1] + seconds[n / 2]) / 2;
  }
  return out;
}

// Returns the ten newest audit events of the organization, regardless of the dashboard period.
// Events with the same timestamp are ordered by seq, so the list stays stable.
Json recent_activity(Db& db, const AuthContext& who) {
  // Without the audit right a member sees only their own changes.
  const bool all = who.can("audit.view");
  auto st = db.prepare(
      "SELECT id, action, actor_display_name, entity_label, created_at FROM audit_events "
      "WHERE organization_id = ? AND (? OR actor_id = ?) ORDER BY created_at DESC, seq DESC "
      "LIMIT 10");
  // The flag is bound into the condition itself: when true it satisfies the OR for each row, when
  // false only rows with the caller's own user id pass.
  st.bind(1, who.organization_id).bind(2, all).bind(3, who.user_id);
  Json out = Json::array();
  while (st.step()) {
    out.push_back({{"id", st.text(0)},
                   {"action", st.text(1)},
                   {"actor_display_name", st.text(2)},
                   {"entity_label", st.text(3)},
                   {"timestamp", st.text(4)}});
  }
  return out;
}

// Gives one setup step with its state. The blocking reason is filled only for a pending step that
// the caller has no right to do; a finished step never shows one, whoever asks.
Json checklist_item(const char* key, const char* title, const char* description, bool done,
                    const char* route, bool allowed) {
  return {{"key", key},
          {"title", title},
          {"description", description},
          {"status", done ? "complete" : "pending"},
          {"blocking_reason",
           done || allowed ? Json(nullptr) : Json("Ask a workspace administrator to do this.")},
          {"destination_route", route}};
}

Json onboarding(Db& db, const AuthContext& who, const ChannelStates& channels) {
  const std::string& org = who.organization_id;
  // Binds the organization and nothing else, so the count queries passed in must have exactly one
  // placeholder.
  auto any = [&](const std::string& sql) { return scalar(db, sql, {org}) > 0; };
  Json items = Json::array();
  items.push_back(checklist_item("connect_channel", "Connect a customer channel",
                                 "Link WhatsApp, Instagram or a Facebook Page so conversations "
                                 "land in the Inbox.",
                                 channels.any_ready(), "/app/settings/integrations",
                                 who.can("settings.manage_integrations")));
  items.push_back(checklist_item(
      "add_customer", "Add your first customer", "Keep contact details and history together.",
      any("SELECT count(*) FROM customers WHERE organization_id = ?"), "/app/customers",
      who.can("customers.create")));
  items.push_back(checklist_item(
      "add_product", "Start your catalogue", "Add the products your team sells most often.",
      any("SELECT count(*) FROM products WHERE organization_id = ?"), "/app/products",
      who.can("products.create")));
  // Needs more than one membership: a workspace with a single member is still pending, a second
  // one completes the step. Memberships of any status count.
  items.push_back(checklist_item(
      "invite_team", "Invite your team", "Give each teammate the access they need.",
      scalar(db, "SELECT count(*) FROM memberships WHERE organization_id = ?", {org}) > 1,
      "/app/team", who.can("team.invite")));
  return {{"items", items}};
}

// Skips a count of zero or less, so callers can pass their result without checking it first.
void add_alert(Json& list, const char* type, std::int64_t count, const std::string& title,
               const char* description, const char* severity, const char* route) {
  if (count <= 0) return;
  list.push_back({{"type", type},
                  {"title", title},
                  {"description", description},
                  {"severity", severity},
                  {"recommended_route", route}});
}

// Only 1 takes the singular form, so 0 would read as plural.
std::string counted(std::int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Collects the alerts the caller may see. They appear in the order they are added, with overdue
// tickets first and channel setup last, and nothing sorts them afterwards.
Json action_centre(Db& db, const AuthContext& who, const Window& w, const ConversationTable& conv,
                   const ChannelStates& channels) {
  const std::string& org = who.organization_id;
  const std::string now = iso8601(w.now);
  Json list = Json::array();
  if (who.can("tickets.view")) {
    std::int64_t n = scalar(db,
                            "SELECT count(*) FROM tickets WHERE organization_id = ? AND " +
                                kOpenTicket + " AND due_at IS NOT NULL AND due_at < ?",
                            {org, now});
    add_alert(list, "sla_breached", n, counted(n, "ticket is past its due time", "tickets are past their due time"),
              "Customers are waiting longer than promised.", "critical", "/app/tickets?status=open");
  }
  // Both conditions are needed: the column must exist for the query to run, and the caller must be
  // allowed to see the inbox.
  if (conv.assignment && who.can("inbox.view")) {
    std::int64_t n = scalar(db,
                            "SELECT count(*) FROM conversations WHERE organization_id = ? AND "
                            "assigned_membership_id IS NULL AND " + kOpenConversation,
                            {org});
    add_alert(list, "unassigned_conversations", n,
              counted(n, "conversation has no owner", "conversations have no owner"),
              "Assign them so no customer waits unseen.", "warning",
              "/app/inbox?assignment=unassigned");
  }
  if (who.can("tasks.read")) {
    std::int64_t n = scalar(db,
                            "SELECT count(*) FROM tasks WHERE organization_id = ? AND " + kOpenTask +
                                " AND due_at IS NOT NULL AND due_at < ?",
                            {org, now});
    add_alert(list, "overdue_tasks", n, counted(n, "task is overdue", "tasks are overdue"),
              "Follow-ups slipped past their due date.", "warning", "/app/tasks?due=overdue");
  }
  // This alert reports a missing setup, not a number of items, so a fixed count of 1 gets it past
  // the check in add_alert.
  if (!channels.any_ready() && who.can("settings.view")) {
    add_alert(list, "channel_setup", 1, "No customer channel is connected",
              "Connect a channel so customer messages reach the Inbox.", "info",
              "/app/settings/integrations");
  }
  return list;
}

}  // namespace

// The entry point. Every section gets the same Window, so they agree on the current time and the
// period bounds even though each runs its own queries.
Json dashboard_overview(Db& db, const AuthContext& who, const Window& w) {
  const ConversationTable conv = conversation_table(db);
  const ChannelStates channels = channel_states(db, who.organization_id);
  return {{"generated_at", iso8601(w.now)},
          {"range_days", w.days},
          {"partial_failures", Json::array()},
          {"summary", summary(db, who, w, conv)},
          {"action_centre", action_centre(db, who, w, conv, channels)},
          {"integration_health", channels.health()},
          {"work_queues", work_queues(db, who.organization_id, w, conv)},
          {"insights", risk_insights(db, who, w)},
          {"trends", trends(db, who.organization_id, w, conv)},
          {"outcomes", outcomes(db, who.organization_id, w)},
          {"recent_activity", recent_activity(db, who)},
          {"onboarding", onboarding(db, who, channels)}};
}

}  // namespace quorvia::insights
