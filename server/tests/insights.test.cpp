/*
 * Drives the dashboard and analytics overview endpoints over HTTP and checks the figures they
 * report. A test starts its own TestServer, signs in, creates records through the API and reads an
 * overview back. Where the workspace already holds seeded records, most checks compare a snapshot
 * taken before the new records with one taken after, so the order of reading, creating and reading
 * again matters. The helpers pick rows and sums out of the JSON lists for those comparisons. Other
 * cases cover an empty workspace, role limits, refused query values and separation between
 * workspaces.
 */
#include <gtest/gtest.h>

#include "core/clock.hpp"
#include "support.hpp"

using qt::Json;
using qt::TestServer;

namespace {

const std::string kDashboard = "/api/v1/dashboard/overview";
const std::string kAnalytics = "/api/v1/analytics/overview";

// Looks the address up in the team list that the token's holder can see. An unknown address gives
// an empty string, not a test failure, so a mistyped one only shows up in a later check.
std::string membership_of(TestServer& srv, const std::string& token, const std::string& email) {
  for (const auto& m : srv.get("/api/v1/team", token).body) {
    if (m["email"] == email) return m["membership_id"];
  }
  return "";
}

// The status check is non-fatal, so on a refusal the error body is still returned and the caller
// carries on with it.
Json created(TestServer& srv, const std::string& path, const Json& body, const std::string& token) {
  auto r = srv.post(path, body, token);
  EXPECT_EQ(r.status, 201) << path << " " << r.raw;
  return r.body;
}

// The query is appended as it stands, so it has to bring its own question mark, as in "?range=7d".
Json overview(TestServer& srv, const std::string& token, const std::string& query = "") {
  auto r = srv.get(kDashboard + query, token);
  EXPECT_EQ(r.status, 200) << r.raw;
  return r.body;
}

// An empty list sums to 0. Values are read as integers, which drops any fraction, so amounts with
// cents must be added up as doubles instead.
std::int64_t sum_of(const Json& list, const char* key) {
  std::int64_t total = 0;
  for (const auto& item : list) total += item[key].get<std::int64_t>();
  return total;
}

// Returns the first match as a pointer into the list itself. The pointer is good only while that
// Json lives unchanged, so keep the list in a named variable before dereferencing; a temporary
// will do only for a comparison with nullptr.
const Json* find_by(const Json& list, const char* key, const std::string& value) {
  for (const auto& item : list) {
    // An item without the key yields null here, which equals no string, so mixed lists can be
    // searched.
    if (item.value(key, Json()) == value) return &item;
  }
  return nullptr;
}

// A member without a row gives -1, which keeps "not listed" apart from a listed member with 0 open
// items.
std::int64_t workload_of(const Json& overview, const std::string& membership) {
  const Json* row =
      find_by(overview["work_queues"]["team_workload"]["assigned_workload"], "user_id", membership);
  return row ? (*row)["total_open_work"].get<std::int64_t>() : -1;
}

// A workspace with one owner and nothing else.
Json empty_seed() {
  // A brace list of pairs that start with a string becomes a JSON object. The extra pair of braces
  // around the workspace and around the member makes each of them a one-element array.
  return {{"workspaces",
           {{{"name", "Quiet"},
             {"slug", "quiet"},
             {"members",
              {{{"email", "owner@quiet.test"},
                {"first_name", "Quiet"},
                {"last_name", "Owner"},
                {"password", qt::kPassword},
                {"role", "owner"}}}}}}}};
}

}  // namespace

// Creates one customer, one order, one ticket and one task, then checks that each related counter
// moved by exactly one.
TEST(Insights, DashboardFiguresFollowTheRecordsCreated) {
  TestServer srv;
  std::string owner = srv.login("owner@acme.test");
  std::string agent_membership = membership_of(srv, owner, "agent@acme.test");
  Json before = overview(srv, owner);

  Json customer = created(srv, "/api/v1/customers",
                          {{"display_name", "Dashboard Dana"}, {"primary_phone", "+254711000111"}},
                          owner);
  // Two pieces at 1800.00 make 3600.00, the revenue figure expected further down.
  created(srv, "/api/v1/orders",
          {{"customer_id", customer["id"]},
           {"items",
            {{{"product_name", "Kikoy"}, {"quantity", 2}, {"unit_price", "1800.00"}, {"sku", "K"}}}}},
          owner);
  const std::string soon = quorvia::iso8601(quorvia::now_ms() + 2LL * 3600 * 1000);
  Json ticket = created(srv, "/api/v1/tickets",
                        {{"title", "Parcel missing"},
                         {"customer_id", customer["id"]},
                         {"assigned_membership_id", agent_membership},
                         {"due_at", soon}},
                        owner);
  // A due date in the past makes the task count as both open and overdue, and puts an
  // overdue_tasks entry in the action centre.
  created(srv, "/api/v1/tasks",
          {{"title", "Call Dana"},
           {"assigned_membership_id", agent_membership},
           {"due_at", "2020-01-01T09:00"}},
          owner);

  Json after = overview(srv, owner);
  // Reads the same metric from both snapshots, so it has to exist as a number in each.
  auto delta = [&](const char* section, const char* metric) {
    return after["summary"][section][metric].get<std::int64_t>() -
           before["summary"][section][metric].get<std::int64_t>();
  };
  EXPECT_EQ(delta("customers", "new_in_range"), 1);
  EXPECT_EQ(delta("customers", "total_active"), 1);
  EXPECT_EQ(delta("orders", "total_in_range"), 1);
  EXPECT_EQ(delta("tickets", "open"), 1);
  EXPECT_EQ(delta("tasks", "open"), 1);
  EXPECT_EQ(delta("tasks", "overdue"), 1);
  // This is an absolute figure, not a difference, so it holds only while the seeded workspace has
  // no order value of its own in the default range.
  EXPECT_EQ(after["summary"]["orders"]["gross_order_value"], "KES 3,600.00") << after["summary"];
  // The ticket and the task are both assigned to the agent: 1 + 1 = 2.
  EXPECT_EQ(workload_of(after, agent_membership) - workload_of(before, agent_membership), 2);

  const Json* risk = find_by(after["insights"]["sla_breach_risk"], "ticket_id", ticket["id"]);
  // Fatal, because the next lines dereference the pointer.
  ASSERT_NE(risk, nullptr) << after["insights"];
  EXPECT_EQ((*risk)["is_breached"], false);
  // A little time has passed since the due date was computed, so slightly less than two hours
  // remain and the whole hours come to 1.
  EXPECT_EQ((*risk)["hours_until_due"], 1) << "due in two hours, whole hours left";
  EXPECT_NE(find_by(after["action_centre"], "type", "overdue_tasks"), nullptr);
  EXPECT_EQ(after["insights"]["revenue_anomaly"]["current_period_revenue"], 3600.0);

  auto buckets = after["trends"]["buckets"];
  EXPECT_EQ(buckets.size(), 10u) << "30 days in ten buckets";
  // Four records were created, yet the sum may grow by one only.
  EXPECT_EQ(sum_of(buckets, "incoming") - sum_of(before["trends"]["buckets"], "incoming"), 1);
  // Activity is listed newest first and the task was created last, so reordering the creations
  // above would break this check.
  EXPECT_EQ(after["recent_activity"][0]["action"], "task.created");
  EXPECT_EQ(after["integration_health"]["api"]["ready"], true);
  EXPECT_EQ(after["outcomes"]["median_first_response_seconds"]["status"], "unavailable");
  // The shorter range gets one bucket a day instead of ten buckets of three days.
  EXPECT_EQ(overview(srv, owner, "?range=7d")["trends"]["buckets"].size(), 7u);

  auto checklist = after["onboarding"]["items"];
  EXPECT_EQ((*find_by(checklist, "key", "add_customer"))["status"], "complete");
  EXPECT_EQ((*find_by(checklist, "key", "connect_channel"))["status"], "pending");
}

TEST(Insights, AnEmptyWorkspaceAnswersZeros) {
  TestServer srv(empty_seed());
  std::string owner = srv.login("owner@quiet.test", "quiet");
  Json d = overview(srv, owner, "?range=90d");
  // Walks the whole summary, so a metric added later is checked too. Every number must be 0 except
  // active_team_members, where the owner counts as 1; text values are skipped and the order value
  // is checked separately below.
  for (auto& [section, metrics] : d["summary"].items()) {
    for (auto& [name, value] : metrics.items()) {
      if (value.is_number()) {
        EXPECT_EQ(value, name == "active_team_members" ? 1 : 0) << section << "." << name;
      }
    }
  }
  EXPECT_EQ(d["summary"]["orders"]["gross_order_value"], "KES 0.00");
  EXPECT_EQ(sum_of(d["trends"]["buckets"], "incoming"), 0);
  // Without revenue there is no anomaly object at all, so clients get null and not a set of zeros.
  EXPECT_EQ(d["insights"]["revenue_anomaly"], nullptr);
  EXPECT_TRUE(d["insights"]["churn_risk_customers"].empty());
  EXPECT_EQ(d["outcomes"]["median_resolution_seconds"]["status"], "unavailable");

  auto r = srv.get(kAnalytics + "?days=7", owner);
  ASSERT_EQ(r.status, 200) << r.raw;
  EXPECT_EQ(r.body["ticket_series"].size(), 7u);
  EXPECT_EQ(sum_of(r.body["ticket_series"], "value"), 0);
  // A status without tickets is left out of the distribution and not listed as 0.
  EXPECT_TRUE(r.body["ticket_status_distribution"].empty());
  EXPECT_EQ(r.body["broadcast_performance"]["total_sent"], 0);
  // Nothing was sent, so the rate has no denominator; the endpoint must still answer a plain 0.0.
  EXPECT_EQ(r.body["broadcast_performance"]["avg_delivery_rate"], 0.0);
  for (const auto& m : r.body["metrics"]) EXPECT_TRUE(m["change"].is_null()) << m;
}

// Adds three tickets and one order to a seeded workspace and checks by how much each analytics
// figure grows.
TEST(Insights, AnalyticsCountTheWindowsRecords) {
  TestServer srv;
  std::string manager = srv.login("manager@acme.test");
  std::string agent = membership_of(srv, manager, "agent@acme.test");
  // The seed has to hold at least two customers: the first gets the tickets, the second the order.
  auto customers = srv.get("/api/v1/customers", manager).body["items"];
  Json before = srv.get(kAnalytics, manager).body;
  for (const char* priority : {"high", "high", "low"}) {
    created(srv, "/api/v1/tickets",
            {{"title", std::string("Issue ") + priority},
             {"priority", priority},
             {"customer_id", customers[0]["id"]},
             {"assigned_membership_id", agent}},
            manager);
  }
  created(srv, "/api/v1/orders",
          {{"customer_id", customers[1]["id"]},
           {"items", {{{"product_name", "Tea"}, {"quantity", 1}, {"unit_price", "250.50"}, {"sku", "T"}}}}},
          manager);
  Json after = srv.get(kAnalytics, manager).body;
  EXPECT_EQ(after["ticket_series"].size(), 30u);
  EXPECT_EQ(sum_of(after["ticket_series"], "value") - sum_of(before["ticket_series"], "value"), 3);
  // The high key may be absent before the tickets exist, hence the default of 0. Two of the three
  // new tickets are high.
  EXPECT_EQ(after["ticket_priority_distribution"]["high"].get<int>() -
                before["ticket_priority_distribution"].value("high", 0),
            2);
  double revenue = 0;
  for (const auto& p : after["revenue_series"]) revenue += p["value"].get<double>();
  double revenue_before = 0;
  for (const auto& p : before["revenue_series"]) revenue_before += p["value"].get<double>();
  EXPECT_DOUBLE_EQ(revenue - revenue_before, 250.5);
  const Json* row = find_by(after["agent_metrics"], "membership_id", agent);
  ASSERT_NE(row, nullptr);
  const Json* row_before = find_by(before["agent_metrics"], "membership_id", agent);
  // The agent must already be listed in the earlier snapshot, since its row is dereferenced as
  // well.
  EXPECT_EQ((*row)["tickets_assigned"].get<int>() - (*row_before)["tickets_assigned"].get<int>(), 3);
  EXPECT_EQ(after["metrics"][0]["label"], "Conversations");
}

TEST(Insights, RolesIsolationAndBadInput) {
  TestServer srv;
  std::string owner = srv.login("owner@acme.test");
  std::string agent = srv.login("agent@acme.test");
  std::string viewer = srv.login("viewer@acme.test");
  // Puts an action by somebody else into the activity log, which the agent's view further down has
  // to leave out.
  created(srv, "/api/v1/customers", {{"display_name", "Owner Made"}}, owner);

  struct Case {
    std::string token, path;
    int status;
  };
  // An empty token means not signed in and gives 401, while a signed-in role without the right
  // gets 403. Agents may see the dashboard but not the analytics.
  for (const auto& c : std::vector<Case>{{agent, kDashboard, 200},
                                         {viewer, kDashboard, 200},
                                         {agent, kAnalytics, 403},
                                         {viewer, kAnalytics, 200},
                                         {"", kDashboard, 401},
                                         {"", kAnalytics, 401}}) {
    EXPECT_EQ(srv.get(c.path, c.token).status, c.status) << c.path;
  }
  created(srv, "/api/v1/tasks", {{"title", "Agent's own follow-up"}}, agent);
  Json mine = overview(srv, agent);
  // Without this the loop below would pass on an empty list and prove nothing.
  ASSERT_FALSE(mine["recent_activity"].empty());
  for (const auto& entry : mine["recent_activity"]) {
    EXPECT_EQ(entry["actor_display_name"], "agent Tester") << "without the audit right: own only";
  }
  EXPECT_FALSE(overview(srv, owner)["recent_activity"].empty());
  EXPECT_EQ(find_by(mine["action_centre"], "type", "channel_setup"), nullptr)
      << "channel setup is offered to those who may see settings";
  EXPECT_NE(find_by(overview(srv, owner)["action_centre"], "type", "channel_setup"), nullptr);

  // An empty field marks a query that must be accepted; otherwise it names the parameter the 422
  // answer has to blame.
  struct Bad {
    std::string path, field;
  };
  // The encoded values decode to "7d' OR 1=1" and "30;DROP". Both begin with a valid value, so the
  // whole text has to be checked and not just its start.
  for (const auto& b : std::vector<Bad>{{kDashboard + "?range=3650d", "range"},
                                        {kDashboard + "?range=", ""},
                                        {kDashboard + "?range=7d%27%20OR%201=1", "range"},
                                        {kAnalytics + "?days=3650", "days"},
                                        {kAnalytics + "?days=0", "days"},
                                        {kAnalytics + "?days=-7", "days"},
                                        {kAnalytics + "?days=7.5", "days"},
                                        {kAnalytics + "?days=30%3BDROP", "days"}}) {
    auto r = srv.get(b.path, owner);
    if (b.field.empty()) {
      EXPECT_EQ(r.status, 200) << b.path << " empty means the default range";
    } else {
      EXPECT_EQ(r.status, 422) << b.path;
      EXPECT_EQ(r.body["detail"]["field"], b.field) << r.raw;
    }
  }

  // Another workspace's records never show.
  std::string globex = srv.login("agent@globex.test", "globex");
  // The customer created in the first workspace must not raise this count above the other
  // workspace's own single customer.
  EXPECT_EQ(overview(srv, globex)["summary"]["customers"]["total_active"], 1);
}
