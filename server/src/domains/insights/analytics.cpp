/*
 * Builds the analytics report for one organization as a single JSON document: headline figures
 * with their change, daily series, ticket distributions, broadcast rates and per-agent counts.
 * analytics_overview checks the conversations table once and passes the result down, so the parts
 * that use conversations can fall back to zero when the table or a column is missing. The Window
 * supplies both the reported period and the prior one that headline changes are measured against.
 * The SQL here only reads.
 */
#include <cmath>
#include <cstdio>

#include "core/clock.hpp"

#include "domains/insights/channels.hpp"
#include "domains/insights/money_text.hpp"
#include "domains/insights/overviews.hpp"

namespace quorvia::insights {

namespace {

using Json = nlohmann::json;
using storage::Db;

// Pairs each day of the window with the value at the same index, so `values` needs an entry for
// every day that window_days returns. At the default scale the numbers stay integers; any other
// scale divides as double, so 12345 cents at scale 100 goes out as 123.45.
Json series(const Window& w, const std::vector<std::int64_t>& values, double scale = 1.0) {
  const auto days = window_days(w);
  Json out = Json::array();
  for (std::size_t i = 0; i < days.size(); ++i) {
    if (scale == 1.0) {
      out.push_back({{"date", days[i]}, {"value", values[i]}});
    } else {
      out.push_back({{"date", days[i]}, {"value", static_cast<double>(values[i]) / scale}});
    }
  }
  return out;
}

// A headline figure with its change against the period of the same length before it.
Json metric(const std::string& label, Json value, std::int64_t current, std::int64_t prior,
            int days) {
  Json m = {{"label", label}, {"value", std::move(value)}};
  const std::string period = " vs prior " + std::to_string(days) + "d";
  // A percentage of zero is undefined, so the change goes out as null and the label tells the two
  // cases apart: 0 after 0 gives "No activity vs prior 30d" and a flat trend, 5 after 0 gives "New
  // vs prior 30d" and an upward one.
  if (prior == 0) {
    m["change"] = nullptr;
    m["change_label"] = current == 0 ? "No activity" + period : "New" + period;
    m["trend"] = current == 0 ? "flat" : "up";
    return m;
  }
  // Multiplying by 1000, rounding and dividing by 10 keeps one decimal. With 45 now and 40 before,
  // 5 * 1000 / 40 = 125 becomes 12.5, labelled "+12.5% vs prior 30d". The trend follows the
  // rounded value, so a tiny change reads as flat.
  double change = std::round((current - prior) * 1000.0 / static_cast<double>(prior)) / 10.0;
  char text[64];
  std::snprintf(text, sizeof text, "%s%.1f%%", change > 0 ? "+" : "", change);
  m["change"] = change;
  m["change_label"] = text + period;
  m["trend"] = change > 0 ? "up" : change < 0 ? "down" : "flat";
  return m;
}

// Holds references only, so it must not outlive the database handle, window and organization
// string it was built from.
struct Counter {
  Db& db;
  const Window& w;
  const std::string& org;
  // Rows of `sql` (with the organization, then the period's bounds bound) in both periods.
  std::pair<std::int64_t, std::int64_t> both(const std::string& sql) const {
    // The prior period ends at `from`, where the current one starts. The queries test the lower
    // bound with >= and the upper with <, so a row exactly on the boundary is counted once.
    return {scalar(db, sql, {org, w.from, w.to}), scalar(db, sql, {org, w.prior_from, w.from})};
  }
};

Json metrics(Db& db, const Window& w, const std::string& org, const ConversationTable& conv) {
  Counter c{db, w, org};
  Json out = Json::array();
  if (conv.ready) {
    auto [now, before] = c.both(
        "SELECT count(*) FROM conversations WHERE organization_id = ? AND created_at >= ? AND "
        "created_at < ?");
    out.push_back(metric("Conversations", now, now, before, w.days));
  } else {
    // A zero card keeps the list the same length and order when there is no conversations table.
    out.push_back(metric("Conversations", 0, 0, 0, w.days));
  }
  auto [created, created_before] = c.both(
      "SELECT count(*) FROM tickets WHERE organization_id = ? AND created_at >= ? AND "
      "created_at < ?");
  out.push_back(metric("Tickets created", created, created, created_before, w.days));
  auto [resolved, resolved_before] = c.both(
      "SELECT count(*) FROM tickets WHERE organization_id = ? AND resolved_at >= ? AND "
      "resolved_at < ?");
  out.push_back(metric("Tickets resolved", resolved, resolved, resolved_before, w.days));
  auto [orders, orders_before] = c.both(
      "SELECT count(*) FROM orders WHERE organization_id = ? AND created_at >= ? AND "
      "created_at < ?");
  out.push_back(metric("Orders", orders, orders, orders_before, w.days));
  // Amounts in different currencies cannot be added up, so revenue covers one currency. That adds
  // a fourth parameter, which `both` does not bind, hence the two direct calls.
  const std::string currency = main_currency(db, org);
  const std::string revenue_sql =
      "SELECT sum(grand_total_cents) FROM orders WHERE organization_id = ? AND currency = ? AND "
      "status <> 'cancelled' AND created_at >= ? AND created_at < ?";
  std::int64_t revenue = scalar(db, revenue_sql, {org, currency, w.from, w.to});
  std::int64_t revenue_before = scalar(db, revenue_sql, {org, currency, w.prior_from, w.from});
  // The card shows formatted money, while the change is worked out from the raw cents.
  out.push_back(
      metric("Revenue", money_text(revenue, currency), revenue, revenue_before, w.days));
  return out;
}

// A column name cannot be a bound parameter, so it is joined into the SQL text and must come from
// code, never from a request. A status or priority that no ticket of the period has gets no key.
Json distribution(Db& db, const std::string& column, const std::string& org, const Window& w) {
  // `column` is one of two fixed names chosen by the caller below.
  auto st = db.prepare("SELECT " + column +
                       ", count(*) FROM tickets WHERE organization_id = ? AND created_at >= ? "
                       "AND created_at < ? GROUP BY 1 ORDER BY 2 DESC, 1");
  st.bind(1, org).bind(2, w.from).bind(3, w.to);
  Json out = Json::object();
  while (st.step()) out[st.text(0)] = st.integer(1);
  return out;
}

// The stages are nested: a read recipient also counts as delivered and sent, a failed one only as
// sent. The period goes by the start of the broadcast, not by the recipient row.
Json broadcast_performance(Db& db, const std::string& org, const Window& w) {
  auto st = db.prepare(
      "SELECT count(*) FILTER (WHERE r.status IN ('sent','delivered','read','failed')), "
      "count(*) FILTER (WHERE r.status IN ('delivered','read')), "
      "count(*) FILTER (WHERE r.status = 'read') FROM broadcast_recipients r JOIN broadcasts b "
      "ON b.id = r.broadcast_id WHERE r.organization_id = ? AND b.started_at >= ? AND "
      "b.started_at < ?");
  st.bind(1, org).bind(2, w.from).bind(3, w.to);
  std::int64_t sent = 0, delivered = 0, read = 0;
  if (st.step()) {
    sent = st.integer(0);
    delivered = st.integer(1);
    read = st.integer(2);
  }
  auto rate = [](std::int64_t part, std::int64_t whole) {
    // With 200 sent, 180 delivered and 45 read, the delivery rate is 90.0 and the open rate, taken
    // from delivered rather than sent, is 25.0. An empty base gives 0.0 instead of a division by
    // zero.
    return whole == 0 ? 0.0 : std::round(part * 1000.0 / static_cast<double>(whole)) / 10.0;
  };
  return {{"total_sent", sent},
          {"total_delivered", delivered},
          {"total_read", read},
          {"avg_delivery_rate", rate(delivered, sent)},
          {"avg_open_rate", rate(read, delivered)}};
}

// ?1 and ?2 are numbered so that one binding each serves all the subqueries. tickets_assigned
// covers open tickets plus those resolved since the period began, so it includes every ticket in
// tickets_resolved.
Json agent_metrics(Db& db, const std::string& org, const Window& w, const ConversationTable& conv) {
  std::string sql =
      "SELECT m.id, CASE WHEN u.display_name <> '' THEN u.display_name ELSE "
      "trim(u.first_name || ' ' || u.last_name) END, "
      "(SELECT count(*) FROM tickets t WHERE t.organization_id = m.organization_id AND "
      "t.assigned_membership_id = m.id AND (t.status NOT IN ('resolved','closed') OR "
      "t.resolved_at >= ?2)), "
      "(SELECT count(*) FROM tickets t WHERE t.organization_id = m.organization_id AND "
      "t.assigned_membership_id = m.id AND t.resolved_at >= ?2 AND t.status IN "
      "('resolved','closed')), ";
  // SQLite refuses to prepare a query that names a missing column, so a literal 0 takes its place
  // and keeps the result index 4 valid. The count is of unresolved conversations now, whatever the
  // period.
  sql += conv.assignment
             ? "(SELECT count(*) FROM conversations c WHERE c.organization_id = m.organization_id "
               "AND c.assigned_membership_id = m.id AND c.status <> 'resolved')"
             : "0";
  sql += " FROM memberships m JOIN users u ON u.id = m.user_id WHERE m.organization_id = ?1 AND "
         "m.status = 'active' ORDER BY 2, m.id";
  auto st = db.prepare(sql);
  st.bind(1, org).bind(2, w.from);
  Json out = Json::array();
  while (st.step()) {
    out.push_back({{"membership_id", st.text(0)},
                   {"display_name", st.text(1)},
                   {"tickets_assigned", st.integer(2)},
                   {"tickets_resolved", st.integer(3)},
                   {"conversations_handled", st.integer(4)}});
  }
  return out;
}

}  // namespace

Json analytics_overview(Db& db, const AuthContext& who, const Window& w) {
  const std::string& org = who.organization_id;
  const ConversationTable conv = conversation_table(db);
  Json conversations = Json::array();
  if (conv.ready) {
    conversations = series(
        w, daily_counts(db,
                        "SELECT created_at AS t FROM conversations WHERE organization_id = ? AND "
                        "created_at >= ?",
                        {org, w.from}, w));
  } else {
    // series reads by index, so it needs a zero for each day rather than an empty vector.
    conversations = series(w, std::vector<std::int64_t>(static_cast<std::size_t>(w.days), 0));
  }
  const std::string currency = main_currency(db, org);
  return {
      {"generated_at", iso8601(w.now)},
      {"days", w.days},
      {"metrics", metrics(db, w, org, conv)},
      {"conversation_series", conversations},
      {"ticket_series",
       series(w, daily_counts(db,
                              "SELECT created_at AS t FROM tickets WHERE organization_id = ? AND "
                              "created_at >= ?",
                              {org, w.from}, w))},
      {"broadcast_series",
       series(w, daily_counts(db,
                              "SELECT b.started_at AS t FROM broadcast_recipients r JOIN "
                              "broadcasts b ON b.id = r.broadcast_id WHERE r.organization_id = ? "
                              "AND b.started_at >= ? AND r.status IN "
                              "('sent','delivered','read','failed')",
                              {org, w.from}, w))},
      {"revenue_series",
       series(w,
              daily_sums(db,
                         "SELECT created_at AS t, grand_total_cents AS v FROM orders WHERE "
                         "organization_id = ? AND currency = ? AND status <> 'cancelled' AND "
                         "created_at >= ?",
                         {org, currency, w.from}, w),
              100.0)},
      {"revenue_currency", currency},
      {"ticket_status_distribution", distribution(db, "status", org, w)},
      {"ticket_priority_distribution", distribution(db, "priority", org, w)},
      {"broadcast_performance", broadcast_performance(db, org, w)},
      {"agent_metrics", agent_metrics(db, org, w, conv)}};
}

}  // namespace quorvia::insights
