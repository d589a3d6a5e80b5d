/*
 * Tests the operator console against a seed of billing records, queue rows and automations that
 * ops_seed builds for two workspaces. Many expected numbers are sums over that seed, so a change
 * to one row there moves counts in several tests. Operators act through the platform-admin routes,
 * and the results are read back there and through the workspace owner's own routes. Retried
 * automation jobs run in a background worker, so settle polls until they come to rest before
 * outcomes are compared.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support.hpp"

using qt::Json;
using qt::TestServer;

namespace {

const std::string kBase = "/api/v1/platform-admin";
// The audit test compares this text word for word with the stored reason, and the shorter "short"
// is refused, so it has to be a full sentence.
const char* const kReason = "Queue backlog reviewed with the on-call engineer.";

// Every row gets the same error code, whatever its status, and has used all 3 of its 3 attempts.
// The incident search for provider_timeout relies on that code being present in both workspaces.
Json job(const std::string& queue, const std::string& kind, const std::string& status,
         Json payload = Json::object()) {
  return {{"queue", queue},
          {"kind", kind},
          {"status", status},
          {"attempts", 3},
          {"max_attempts", 3},
          {"minutes_ago", 30},
          {"payload", payload},
          {"error_code", "provider_timeout"},
          {"error_summary", "The store did not answer."}};
}

// Two workspaces with billing records, queue rows and an automation that can run, plus the
// platform's own workspace with an operator.
Json ops_seed() {
  // The code below takes the first two workspaces of the base seed to be acme and globex, in that
  // order. The references into the array stay valid because nothing is added to it afterwards.
  Json seed = qt::with_platform_operator(qt::test_seed());
  auto& acme = seed["workspaces"][0];
  // The paid invoice is 40 days old, so its 500000 counts in the all-time revenue but not in the
  // 30-day one. The failed invoice is 2 days old and adds no revenue; it is the one recent failed
  // payment.
  acme["billing"] = {
      {"status", "active"},
      {"setup_fee_required", false},
      {"current_period_days", 10},
      {"invoices",
       {{{"kind", "setup_fee"}, {"amount_kobo", 500000}, {"status", "paid"}, {"days_ago", 40}},
        {{"kind", "subscription"},
         {"amount_kobo", 250000},
         {"status", "failed"},
         {"days_ago", 2}}}}};
  // The jobs below refer to these rules by name, so a renamed rule needs the same change in the
  // job payloads. The disabled rule is there to make a retried run fail again.
  acme["automations"] = {
      {{"name", "Audit new customers"},
       {"trigger_type", "customer_created"},
       {"status", "enabled"}},
      {{"name", "Paused rule"}, {"trigger_type", "customer_created"}, {"status", "disabled"}}};
  // Three of these rows are failed, two for automation and one for broadcast. The processed row
  // serves the checks on finished jobs, and the one in retry_scheduled is counted as queued in the
  // summary.
  acme["jobs"] = {
      job("automation", "automation.run", "failed", {{"automation_name", "Audit new customers"}}),
      job("automation", "automation.run", "failed", {{"automation_name", "Paused rule"}}),
      job("automation", "automation.run", "processed"),
      job("media", "media.ingest", "retry_scheduled"),
      job("broadcast", "broadcast.dispatch", "failed")};
  auto& globex = seed["workspaces"][1];
  globex["billing"] = {{"status", "past_due"}, {"setup_fee_required", false}};
  // The fourth failed job of the seed, and the only one outside acme; it gives globex an incident
  // of its own.
  globex["jobs"] = {job("media", "media.ingest", "failed")};
  return seed;
}

// value() throws on JSON that is not an object, so the body's type is checked first. A reply
// without a usable detail gives an empty string, and the caller's comparison then prints a plain
// mismatch.
std::string detail_of(const qt::Resp& r) {
  const auto& d = r.body.is_object() ? r.body.value("detail", Json()) : Json();
  if (d.is_object()) return d.value("message", "");
  return d.is_string() ? d.get<std::string>() : "";
}

// Gives the name of the input that was refused, or an empty string when the detail is plain text
// or carries no field.
std::string field_of(const qt::Resp& r) {
  const auto& d = r.body.is_object() ? r.body.value("detail", Json()) : Json();
  return d.is_object() ? d.value("field", "") : "";
}

// The status is compared here and not in the query, and the first match wins. A miss returns JSON
// null, which is why callers test is_object() before they read an id.
Json find_job(TestServer& srv, const std::string& token, const std::string& queue,
              const std::string& slug, const std::string& status) {
  auto r = srv.get(kBase + "/jobs?queue=" + queue + "&search=" + slug, token);
  for (const auto& j : r.body["items"]) {
    if (j["status"] == status) return j;
  }
  return nullptr;
}

// Polls the job's own record until it leaves the states in `moving` (the worker's pace is
// not fixed); gives up after ten seconds.
std::string settle(TestServer& srv, const std::string& token, const std::string& queue,
                   const std::string& id) {
  // The steady clock keeps the deadline right even if the system time is changed during the wait.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::string status;
  while (std::chrono::steady_clock::now() < until) {
    auto r = srv.get(kBase + "/jobs?queue=" + queue + "&limit=100", token);
    for (const auto& j : r.body["items"]) {
      if (j["id"] == id) status = j["status"];
    }
    if (status != "queued" && status != "leased" && status != "pending") return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // On a timeout the last status seen is returned, for example "queued", so the caller's
  // comparison fails and the test does not hang.
  return status;
}

}  // namespace

TEST(PlatformOps, ReadsAreForOperatorsOnly) {
  TestServer srv(ops_seed());
  std::string owner = srv.login("owner@acme.test");
  for (const char* path : {"/subscriptions", "/billing/overview", "/jobs/summary", "/jobs",
                           "/incidents", "/incidents/summary", "/analytics/overview",
                           "/workspace-health", "/support-cases", "/audit"}) {
    EXPECT_EQ(srv.get(kBase + path, owner).status, 403) << path;
  }
  // There is no job x, yet the answer is 403 and not 404: the role is checked before the job is
  // looked up.
  EXPECT_EQ(srv.post(kBase + "/jobs/x/retry?queue=automation", {{"reason", kReason}}, owner).status,
            403);
}

TEST(PlatformOps, JobsRetryRunsThroughTheRunnerAndCancelKeepsItsRules) {
  TestServer srv(ops_seed());
  std::string op = srv.login("op@ops.test", "ops");

  auto summary = srv.get(kBase + "/jobs/summary", op);
  ASSERT_EQ(summary.status, 200) << summary.raw;
  // The summary adds up rows of all workspaces under its own names: processed counts as completed
  // and retry_scheduled as queued. The one failed media job belongs to globex.
  EXPECT_EQ(summary.body["automation"]["failed"], 2);
  EXPECT_EQ(summary.body["automation"]["completed"], 1);
  EXPECT_EQ(summary.body["media"]["queued"], 1);
  EXPECT_EQ(summary.body["media"]["failed"], 1);

  // Retry of a failed run: the real worker claims it and the rule runs.
  auto list = srv.get(kBase + "/jobs?queue=automation&status=failed", op).body["items"];
  // Has to stop the test on a mismatch, because outcomes[1] is read further down and needs two
  // entries.
  ASSERT_EQ(list.size(), 2u);
  // Both retries are sent before the first wait, so the two runs can overlap and the test waits
  // for them together.
  for (const auto& j : list) {
    auto r = srv.post(kBase + "/jobs/" + j["id"].get<std::string>() + "/retry?queue=automation",
                      {{"reason", kReason}}, op);
    EXPECT_EQ(r.status, 204) << r.raw;
  }
  std::vector<std::string> outcomes;
  for (const auto& j : list) {
    outcomes.push_back(settle(srv, op, "automation", j["id"]));
  }
  // Sorting removes any dependence on the order of the list. "failed" sorts before "processed", so
  // one success and one failure always leave "processed" at index 1.
  std::sort(outcomes.begin(), outcomes.end());
  // The enabled rule's run is processed; the disabled rule's run fails again after its
  // attempts, with the worker's reason.
  EXPECT_EQ(outcomes[1], "processed");
  // The sorted outcomes alone would also pass with two successes. The error code proves that the
  // disabled rule's run was refused by the worker, as the seed contains only provider_timeout.
  auto again = srv.get(kBase + "/jobs?queue=automation&limit=100", op).body["items"];
  bool saw_reason = false;
  for (const auto& j : again) {
    if (j["last_error_code"] == "automation_disabled") saw_reason = true;
  }
  EXPECT_TRUE(saw_reason);
  // The run left its trace in the workspace: an execution audit event.
  std::string owner = srv.login("owner@acme.test");
  auto audit = srv.get("/api/v1/audit", owner);
  bool executed = false;
  // Accepts a bare array as well as an object with items. The conditional yields a copy, which the
  // range-for keeps alive for the whole loop.
  for (const auto& e : audit.body.is_array() ? audit.body : audit.body.value("items", Json())) {
    if (e.value("action", "") == "automation.executed") executed = true;
  }
  EXPECT_TRUE(executed) << audit.raw.substr(0, 400);

  // A job that finished cannot be retried or cancelled; each refusal names the field.
  Json done = find_job(srv, op, "automation", "acme", "processed");
  ASSERT_TRUE(done.is_object());
  std::string done_id = done["id"];
  auto r =
      srv.post(kBase + "/jobs/" + done_id + "/retry?queue=automation", {{"reason", kReason}}, op);
  EXPECT_EQ(r.status, 422);
  EXPECT_EQ(field_of(r), "id");
  EXPECT_EQ(detail_of(r), "Only failed jobs can be retried; this job is processed.");
  r = srv.post(kBase + "/jobs/" + done_id + "/cancel?queue=automation", {{"reason", kReason}}, op);
  EXPECT_EQ(r.status, 422);
  EXPECT_EQ(detail_of(r), "Only queued, failed jobs can be cancelled; this job is processed.");

  // Media: a job waiting for its retry may be cancelled, not retried; broadcast takes neither.
  Json waiting = find_job(srv, op, "media", "acme", "retry_scheduled");
  ASSERT_TRUE(waiting.is_object());
  std::string wid = waiting["id"];
  r = srv.post(kBase + "/jobs/" + wid + "/retry?queue=media", {{"reason", kReason}}, op);
  EXPECT_EQ(r.status, 422);
  r = srv.post(kBase + "/jobs/" + wid + "/cancel?queue=media", {{"reason", kReason}}, op);
  EXPECT_EQ(r.status, 204) << r.raw;
  // The cancelled job stays in the list under its new status, so its id can be used again in the
  // checks that follow.
  EXPECT_TRUE(find_job(srv, op, "media", "acme", "cancelled").is_object());
  Json bjob = find_job(srv, op, "broadcast", "acme", "failed");
  r = srv.post(kBase + "/jobs/" + bjob["id"].get<std::string>() + "/retry?queue=broadcast",
               {{"reason", kReason}}, op);
  EXPECT_EQ(r.status, 422);
  EXPECT_EQ(detail_of(r), "Jobs in the broadcast queue cannot be retried.");

  // Reason, queue and id are checked; the wrong queue does not find the job.
  r = srv.post(kBase + "/jobs/" + wid + "/cancel?queue=media", {{"reason", "short"}}, op);
  EXPECT_EQ(field_of(r), "reason");
  r = srv.post(kBase + "/jobs/" + wid + "/cancel?queue=email", {{"reason", kReason}}, op);
  EXPECT_EQ(field_of(r), "queue");
  // The queue name is valid here and the id exists, but in media. The lookup is bound to the
  // queue, so the answer is 404.
  r = srv.post(kBase + "/jobs/" + wid + "/cancel?queue=automation", {{"reason", kReason}}, op);
  EXPECT_EQ(r.status, 404);

  // Every applied action is in the platform audit, with before and after.
  auto trail = srv.get(kBase + "/audit?action=platform.job.retried", op);
  ASSERT_EQ(trail.status, 200) << trail.raw;
  // Only the two accepted retries are recorded; the three refused ones left no entry. The stored
  // state is still "queued", the status right after the retry, although both runs have moved on
  // since.
  EXPECT_EQ(trail.body["total"], 2);
  EXPECT_EQ(trail.body["items"][0]["after_state"]["status"], "queued");
  EXPECT_EQ(trail.body["items"][0]["workspace_slug"], "acme");
  EXPECT_EQ(trail.body["items"][0]["reason"], kReason);
}

TEST(PlatformOps, BadFiltersAreRefusedWithTheirField) {
  TestServer srv(ops_seed());
  std::string op = srv.login("op@ops.test", "ops");
  // Pairs a query with the parameter the refusal must name. Where two parameters are given, the
  // one not named is valid by itself: with a date_from of 2 February and a date_to of 1 February,
  // the end date is blamed.
  struct Case {
    std::string path, field;
  } cases[] = {
      {"/jobs?queue=email", "queue"},
      {"/jobs?queue=broadcast&status=quarantined", "status"},
      {"/subscriptions?status=gold", "status"},
      {"/incidents?kind=email", "kind"},
      {"/incidents?severity=low", "severity"},
      {"/workspace-health?health_status=fine", "health_status"},
      {"/support-cases?priority=asap", "priority"},
      {"/audit?date_from=2026-13-01", "date_from"},
      {"/audit?date_from=2026-02-02&date_to=2026-02-01", "date_to"},
      {"/audit?target_type=planet", "target_type"},
      {"/analytics/trend?days=0", "days"},
      {"/jobs?limit=500", "limit"},
  };
  // A bad filter has to give 422 and not an empty list, which an operator could mistake for
  // "nothing found".
  for (const auto& c : cases) {
    auto r = srv.get(kBase + c.path, op);
    EXPECT_EQ(r.status, 422) << c.path;
    EXPECT_EQ(field_of(r), c.field) << c.path;
  }
}

TEST(PlatformOps, SubscriptionsComeFromBillingAndStayInStepWithTheWorkspace) {
  TestServer srv(ops_seed());
  std::string op = srv.login("op@ops.test", "ops");
  auto overview = srv.get(kBase + "/billing/overview", op);
  ASSERT_EQ(overview.status, 200) << overview.raw;
  // One workspace is active and one past due. Revenue counts the paid setup fee only: 500000 in
  // all, and 0 for the last 30 days because it was paid 40 days ago.
  EXPECT_EQ(overview.body["active_count"], 1);
  EXPECT_EQ(overview.body["past_due_count"], 1);
  EXPECT_EQ(overview.body["revenue_collected_kobo_all_time"], 500000);
  EXPECT_EQ(overview.body["revenue_collected_kobo_30d"], 0);
  ASSERT_EQ(overview.body["recent_failed_payments"].size(), 1u);
  EXPECT_EQ(overview.body["recent_failed_payments"][0]["workspace_slug"], "acme");

  // A part of the slug is enough for the search, and it must not match globex.
  auto subs = srv.get(kBase + "/subscriptions?search=acm", op);
  ASSERT_EQ(subs.body["total"], 1) << subs.raw;
  Json acme = subs.body["items"][0];
  EXPECT_EQ(acme["status"], "active");
  EXPECT_TRUE(acme["setup_fee_paid_at"].is_string());
  EXPECT_EQ(srv.get(kBase + "/subscriptions?status=past_due", op).body["total"], 1);

  // The console's change reaches the billing record, the workspace's own billing screen and
  // its write guard together.
  auto r = srv.patch(kBase + "/workspaces/" + acme["organization_id"].get<std::string>(),
                     {{"subscription_status", "read_only"}, {"reason", kReason}}, op);
  // The subscription's organization_id serves as the workspace id in the path. The change has to
  // succeed before the three views of it below mean anything.
  ASSERT_EQ(r.status, 204) << r.raw;
  std::string owner = srv.login("owner@acme.test");
  EXPECT_EQ(srv.get("/api/v1/billing/subscription", owner).body["status"], "read_only");
  EXPECT_EQ(srv.get(kBase + "/subscriptions?search=acme", op).body["items"][0]["status"],
            "read_only");
  // The guard only has to refuse the write, so any status outside 2xx passes.
  auto write = srv.post("/api/v1/customers", {{"display_name", "Blocked"}}, owner);
  EXPECT_NE(write.status / 100, 2) << write.raw;
  // And the owner's own cancellation shows in the console.
  r = srv.patch(kBase + "/workspaces/" + acme["organization_id"].get<std::string>(),
                {{"subscription_status", "active"}, {"reason", kReason}}, op);
  // The subscription is active again before the owner cancels it, so the status seen next comes
  // from the owner's call and not from the earlier change.
  ASSERT_EQ(r.status, 204);
  r = srv.post("/api/v1/billing/subscription/cancel", Json::object(), owner);
  ASSERT_EQ(r.status, 200) << r.raw;
  EXPECT_EQ(srv.get(kBase + "/subscriptions?search=acme", op).body["items"][0]["status"],
            "cancelled");
  // The workspace list is a second view of the same status and must agree with the subscription
  // list.
  auto ws = srv.get(kBase + "/workspaces?search=acme", op).body["items"][0];
  EXPECT_EQ(ws["subscription_status"], "cancelled");
}

TEST(PlatformOps, IncidentsHealthAndAnalyticsReadTheRecords) {
  TestServer srv(ops_seed());
  std::string op = srv.login("op@ops.test", "ops");
  auto summary = srv.get(kBase + "/incidents/summary", op);
  ASSERT_EQ(summary.status, 200) << summary.raw;
  // acme: three failed jobs (two automation, one broadcast) form one queue incident; globex:
  // one failed media job.
  EXPECT_EQ(summary.body["open_incidents"], 2);
  EXPECT_EQ(summary.body["affected_workspaces"], 2);
  // This figure counts signals, not incidents: 3 from acme and 1 from globex, while the open
  // incidents are 2.
  EXPECT_EQ(summary.body["by_kind"]["queue_job"], 4);
  auto list = srv.get(kBase + "/incidents?kind=queue_job&search=acme", op);
  ASSERT_EQ(list.body["total"], 1) << list.raw;
  // The acme media job waiting for its retry is no signal; only the three failed jobs are.
  EXPECT_EQ(list.body["items"][0]["signal_count"], 3);
  EXPECT_EQ(list.body["items"][0]["severity"], "warning");
  EXPECT_EQ(list.body["items"][0]["signals"].size(), 3u);
  EXPECT_EQ(srv.get(kBase + "/incidents?severity=elevated", op).body["items"][0]["workspace_slug"],
            "globex");
  // The search also looks at error codes, and each of the two incidents has jobs with this one.
  EXPECT_EQ(srv.get(kBase + "/incidents?search=provider_timeout", op).body["total"], 2);
  EXPECT_EQ(srv.get(kBase + "/incidents?search=globex", op).body["total"], 1);

  auto runtime = srv.get(kBase + "/runtime", op);
  ASSERT_EQ(runtime.status, 200);
  EXPECT_EQ(runtime.body["database_status"], "ok");
  EXPECT_EQ(runtime.body["database"]["quick_check"], "ok");
  EXPECT_GT(runtime.body["database"]["size_bytes"].get<std::int64_t>(), 0);
  // A lower bound, because the server's own workers may add failures to the four seeded ones while
  // the test runs.
  EXPECT_GE(runtime.body["queues"]["failed"].get<std::int64_t>(), 4);
  EXPECT_TRUE(runtime.body["errors"]["server_errors"].is_number());
  EXPECT_TRUE(runtime.body["uptime_seconds"].is_number());
  auto gates = srv.get(kBase + "/global-configuration", op);
  EXPECT_EQ(gates.body.size(), 6u);
  EXPECT_EQ(gates.body["meta_live_mode"], false);

  auto health = srv.get(kBase + "/workspace-health/summary", op);
  // The seed also holds the platform's own workspace, which is left out of the count here and in
  // the analytics overview.
  EXPECT_EQ(health.body["total_workspaces"], 2) << health.raw;
  auto rows = srv.get(kBase + "/workspace-health?search=globex", op);
  ASSERT_EQ(rows.body["total"], 1);
  // Past due billing is never healthy.
  EXPECT_NE(rows.body["items"][0]["health_status"], "healthy");

  auto trend = srv.get(kBase + "/analytics/trend?days=14", op);
  ASSERT_EQ(trend.body["points"].size(), 14u);
  // Adds up all 14 days before and after one new customer. Only the difference is compared, so
  // neither the seed's own customers nor the day the new one falls on matters.
  std::int64_t recent = 0;
  for (const auto& p : trend.body["points"]) recent += p["new_customers"].get<std::int64_t>();
  std::string owner = srv.login("owner@acme.test");
  ASSERT_EQ(srv.post("/api/v1/customers", {{"display_name", "Trend Customer"}}, owner).status / 100,
            2);
  std::int64_t after = 0;
  auto later = srv.get(kBase + "/analytics/trend?days=14", op);
  ASSERT_EQ(later.status, 200) << later.raw;
  for (const auto& p : later.body["points"]) {
    after += p["new_customers"].get<std::int64_t>();
  }
  EXPECT_EQ(after, recent + 1);
  auto overview = srv.get(kBase + "/analytics/overview", op);
  EXPECT_EQ(overview.body["total_workspaces"], 2);
  EXPECT_TRUE(overview.body["orders_revenue_by_currency"].is_object());
}
