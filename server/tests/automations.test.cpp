/*
 * Exercises automation rules through the API: creating and listing them, running them on events,
 * dry runs, deletion, role and workspace limits, and the job queue behind the runs. A rule starts
 * as a draft, runs only once it is enabled, and must not be enabled when it is deleted. The write
 * that causes an event does not wait for the run, so the tests poll for runs and jobs with a time
 * limit instead of reading them once.
 */
#include <chrono>
#include <thread>

#include "engagement_support.hpp"

using qt::Json;
using qt::TestServer;

namespace {

const std::string kBase = "/api/v1/automations";

// Adds one rule in the error state to the first workspace, with a failed run from 3 hours ago and
// an unfinished one from 1 hour ago. The rule counts in the totals: with three rules made by a
// test, the list has 4.
Json seed_with_rules() {
  Json seed = qt::engagement_seed();
  seed["workspaces"][0]["automations"] = {
      {{"name", "Broken follow-up"},
       {"trigger_type", "task_overdue"},
       {"status", "error"},
       {"actions", {{{"type", "create_task"}, {"params", Json::object()}}}},
       {"last_error_summary", "Action 1 (create_task) is not available in this workspace."},
       {"executions",
        {{{"status", "failed"}, {"hours_ago", 3}, {"error", "Action 1 failed"}},
         {{"status", "running"}, {"hours_ago", 1}, {"unfinished", true}}}}}};
  return seed;
}

// Answers the new rule, still a draft, so a test that wants it to run must call set_status next.
// Json::object() sends params as {}, where empty braces would send null.
Json create(TestServer& srv, const std::string& token, const std::string& name,
            const std::string& trigger) {
  auto r = srv.post(kBase,
                    {{"name", name},
                     {"description", "Made by a test"},
                     {"trigger_type", trigger},
                     {"actions", {{{"type", "write_audit_event"}, {"params", Json::object()}}}}},
                    token);
  EXPECT_EQ(r.status, 201) << r.raw;
  return r.body;
}

std::string path(const Json& rule) { return kBase + "/" + rule["id"].get<std::string>(); }

// Expects the change to be accepted. Tests of a refused change post to the status path themselves.
Json set_status(TestServer& srv, const std::string& token, const Json& rule, const char* status) {
  auto r = srv.post(path(rule) + "/status", {{"status", status}}, token);
  EXPECT_EQ(r.status, 200) << r.raw;
  return r.body;
}

// Runs are made by the job runner after the event's write: wait (bounded) for the count to
// settle at what the test expects, and answer what is there.
std::size_t runs(TestServer& srv, const std::string& token, const Json& rule,
                 std::size_t expected) {
  // The steady clock keeps the limit at 10 seconds even if the system time is changed.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    auto n = srv.get(path(rule) + "/executions", token).body["items"].size();
    // Ends on the first reading that matches, so waiting for 0 on a rule without runs returns at
    // once. After the deadline the real count is returned, and the caller's check then reports the
    // difference.
    if (n == expected || std::chrono::steady_clock::now() > deadline) return n;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

TEST(Automations, DraftsSearchFiltersAndPages) {
  TestServer srv(seed_with_rules());
  std::string token = srv.login("manager@acme.test");
  // Leaves out the actions and pads the name, to show the defaults: the name is trimmed, and one
  // write_audit_event action is filled in.
  auto bare =
      srv.post(kBase, {{"name", "  Welcome  "}, {"trigger_type", "customer_created"}}, token);
  ASSERT_EQ(bare.status, 201) << bare.raw;
  EXPECT_EQ(bare.body["name"], "Welcome");
  EXPECT_EQ(bare.body["status"], "draft");
  EXPECT_EQ(bare.body["actions"], Json::parse(R"([{"type":"write_audit_event","params":{}}])"));
  create(srv, token, "Order watcher", "order_status_changed");
  create(srv, token, "Ticket closer", "ticket_resolved");

  // Four rules exist here: the seeded one in error and three drafts. The search ignores case and
  // covers descriptions: "made by" finds the two rules from create, whose description is "Made by
  // a test", but not the one posted without a description. The total ignores paging, so page 2
  // with size 3 has total 4 and 1 item.
  struct Case {
    std::string query;
    int total, items;
  } cases[] = {
      {"", 4, 4},
      {"?q=watch", 1, 1},
      {"?q=made%20by", 2, 2},
      {"?status=draft", 3, 3},
      {"?status=error", 1, 1},
      {"?status=all", 4, 4},
      {"?trigger_type=ticket_resolved", 1, 1},
      {"?trigger=ticket_resolved", 4, 4},  // only trigger_type filters
      {"?page=2&page_size=3", 4, 1},
      {"?status=draft&trigger_type=customer_created&q=wel", 1, 1},
  };
  for (const auto& c : cases) {
    auto r = srv.get(kBase + c.query, token);
    ASSERT_EQ(r.status, 200) << c.query;
    EXPECT_EQ(r.body["total"], c.total) << c.query;
    EXPECT_EQ(r.body["items"].size(), static_cast<std::size_t>(c.items)) << c.query;
  }
  // An unknown value for a known filter is refused, while the unknown parameter name in the table
  // above is ignored.
  EXPECT_EQ(srv.get(kBase + "?status=paused", token).status, 422);
  EXPECT_EQ(srv.post(kBase, {{"name", " "}, {"trigger_type", "customer_created"}}, token)
                .body["detail"]["message"],
            "Name is required.");
  EXPECT_EQ(srv.post(kBase, {{"name", "x"}, {"trigger_type", "moon_phase"}}, token).status, 422);
  EXPECT_EQ(srv.post(kBase,
                     {{"name", "x"},
                      {"trigger_type", "customer_created"},
                      {"actions", {{{"type", "run_shell"}}}}},
                     token)
                .status,
            422);
  // Still 4, so none of the refused creations left a rule behind.
  EXPECT_EQ(srv.get(kBase, token).body["total"], 4);
}

TEST(Automations, EnabledRulesRunWhenTheirEventsHappen) {
  TestServer srv;
  std::string admin = srv.login("administrator@acme.test");
  std::string owner = srv.login("owner@acme.test");
  // One rule for each event type, so that a run on one of them also shows which event caused it.
  auto created_rule = create(srv, admin, "On new customer", "customer_created");
  auto updated_rule = create(srv, admin, "On customer change", "customer_updated");
  auto completed_rule = create(srv, admin, "On broadcast done", "broadcast_completed");
  auto failed_rule = create(srv, admin, "On broadcast failed", "broadcast_failed");

  // A draft does not run.
  srv.post("/api/v1/customers", {{"display_name", "Before enabling"}}, admin);
  EXPECT_EQ(runs(srv, admin, created_rule, 0u), 0u);

  for (const auto* r : {&created_rule, &updated_rule, &completed_rule, &failed_rule}) {
    EXPECT_EQ(set_status(srv, admin, *r, "enabled")["status"], "enabled");
  }
  auto customer = srv.post("/api/v1/customers", {{"display_name", "Wambui"}}, admin);
  ASSERT_EQ(customer.status, 201);
  // Called only to wait; the history read below would otherwise race with the job runner.
  runs(srv, admin, created_rule, 1u);
  auto history = srv.get(path(created_rule) + "/executions", admin).body["items"];
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0]["status"], "succeeded");
  EXPECT_EQ(history[0]["entity_id"], customer.body["id"]);
  EXPECT_TRUE(history[0]["finished_at"].is_string());
  EXPECT_EQ(qt::audit_count(srv, owner, "automation.executed"), 1);
  EXPECT_EQ(runs(srv, admin, updated_rule, 0u), 0u) << "creating is not updating";

  std::string cpath = "/api/v1/customers/" + customer.body["id"].get<std::string>();
  srv.patch(cpath, {{"display_name", "Wambui K."}}, admin);
  srv.patch(cpath, {{"display_name", "Wambui K."}}, admin);  // no change: no run
  EXPECT_EQ(runs(srv, admin, updated_rule, 1u), 1u);

  auto b = srv.post("/api/v1/broadcasts",
                    {{"name", "Notice"}, {"message_body", "Hi"}, {"purpose", "utility"}}, admin);
  std::string bpath = "/api/v1/broadcasts/" + b.body["id"].get<std::string>();
  srv.post(bpath + "/send", Json::object(), admin);
  // Starting the send is not completing it: the rule stays without a run until complete-send is
  // called.
  EXPECT_EQ(runs(srv, admin, completed_rule, 0u), 0u);
  EXPECT_EQ(srv.post(bpath + "/complete-send", Json::object(), admin).body["status"], "completed");
  EXPECT_EQ(runs(srv, admin, completed_rule, 1u), 1u);
  // The only recipient was created with just a name, so this broadcast reaches no one and fires
  // the failure event.
  auto nobody = srv.post("/api/v1/broadcasts",
                         {{"name", "Nobody"},
                          {"message_body", "Hi"},
                          {"audience_type", "selected_customers"},
                          {"customer_ids", {customer.body["id"]}}},
                         admin);
  srv.post("/api/v1/broadcasts/" + nobody.body["id"].get<std::string>() + "/send", Json::object(),
           admin);
  EXPECT_EQ(runs(srv, admin, failed_rule, 1u), 1u) << "no phone, no consent: the send failed";

  set_status(srv, admin, created_rule, "disabled");
  srv.post("/api/v1/customers", {{"display_name", "After disabling"}}, admin);
  // The run from before stays in the history, so the count is 1 and not 0; a run for the new
  // customer would make it 2.
  EXPECT_EQ(runs(srv, admin, created_rule, 1u), 1u);
}

TEST(Automations, DryRunReportsAndChangesNothing) {
  TestServer srv(seed_with_rules());
  std::string admin = srv.login("administrator@acme.test");
  std::string owner = srv.login("owner@acme.test");
  auto rule = create(srv, admin, "Welcome", "customer_created");
  // The seeded rule is the only one in the error state, so the first item is that rule.
  Json broken = srv.get(kBase + "?status=error", admin).body["items"][0];

  // Collects rules, runs, audit log and customers in one value, so that a single comparison
  // catches a write to any of them. It has to be taken after the rule is created.
  auto snapshot = [&] {
    return Json{{"rules", srv.get(kBase, admin).body},
                {"runs", srv.get(path(rule) + "/executions", admin).body},
                {"broken_runs", srv.get(path(broken) + "/executions", admin).body},
                {"audit", srv.get("/api/v1/audit", owner).body},
                {"customers", srv.get("/api/v1/customers", admin).body}};
  };
  Json before = snapshot();

  // An event without a type counts as a match. The next call names order_created, which differs
  // from the rule's customer_created, so nothing matches and no action is listed.
  auto dry = srv.post(path(rule) + "/dry-run", {{"trigger_event", Json::object()}}, admin);
  ASSERT_EQ(dry.status, 200) << dry.raw;
  EXPECT_EQ(dry.body["matched"], true);
  EXPECT_EQ(dry.body["actions_would_execute"].size(), 1u);
  EXPECT_EQ(dry.body["validation_errors"], Json::array());
  auto other =
      srv.post(path(rule) + "/dry-run", {{"trigger_event", {{"type", "order_created"}}}}, admin);
  EXPECT_EQ(other.body["matched"], false);
  EXPECT_EQ(other.body["actions_would_execute"], Json::array());

  // A rule that cannot run still answers 200; the problem is reported in validation_errors, with
  // the same text as the seed's last_error_summary.
  auto err = srv.post(path(broken) + "/dry-run", {{"trigger_event", Json::object()}}, admin);
  ASSERT_EQ(err.status, 200);
  EXPECT_EQ(err.body["matched"], false);
  EXPECT_EQ(err.body["validation_errors"],
            Json::array({"Action 1 (create_task) is not available in this workspace."}));
  EXPECT_EQ(srv.post(path(rule) + "/dry-run", {{"trigger_event", "x"}}, admin).status, 422);

  EXPECT_EQ(snapshot(), before) << "a dry run writes nothing";

  // The broken rule cannot be enabled; its history shows the unfinished run.
  auto refused = srv.post(path(broken) + "/status", {{"status", "enabled"}}, admin);
  EXPECT_EQ(refused.status, 422);
  // Newest first: the unfinished run from 1 hour ago is at index 0 and the failed one from 3 hours
  // ago at index 1.
  auto runs_of_broken = before["broken_runs"]["items"];
  ASSERT_EQ(runs_of_broken.size(), 2u);
  EXPECT_TRUE(runs_of_broken[0]["finished_at"].is_null());
  EXPECT_EQ(runs_of_broken[1]["safe_error_summary"], "Action 1 failed");
}

TEST(Automations, DeletingRolesAndWorkspaces) {
  TestServer srv(qt::engagement_seed());
  std::string admin = srv.login("administrator@acme.test");
  auto rule = create(srv, admin, "Welcome", "customer_created");
  set_status(srv, admin, rule, "enabled");
  // The rule is left enabled from here until the disabling near the end, since the checks in
  // between depend on it.
  auto refused = qt::del(srv, path(rule), admin);
  EXPECT_EQ(refused.status, 422);
  EXPECT_EQ(refused.body["detail"]["message"], "Disable the automation before deleting it.");

  // A manager may create rules and read their runs, but may not change a rule's status or try it
  // out.
  std::string manager = srv.login("manager@acme.test");
  EXPECT_EQ(srv.post(path(rule) + "/status", {{"status", "disabled"}}, manager).status, 403);
  EXPECT_EQ(srv.post(path(rule) + "/dry-run", Json::object(), manager).status, 403);
  EXPECT_EQ(srv.get(path(rule) + "/executions", manager).status, 200);
  for (const char* who : {"agent", "viewer"}) {
    std::string token = srv.login(std::string(who) + "@acme.test");
    EXPECT_EQ(srv.get(kBase, token).status, 200) << who;
    EXPECT_EQ(srv.post(kBase, {{"name", "x"}, {"trigger_type", "customer_created"}}, token).status,
              403)
        << who;
    EXPECT_EQ(qt::del(srv, path(rule), token).status, 403) << who;
  }
  // This account has rights in its own workspace, so it gets 404 and not 403: Acme's rule does not
  // exist for it.
  std::string globex = srv.login("admin@globex.test", "globex");
  EXPECT_EQ(srv.get(kBase, globex).body["total"], 0);
  EXPECT_EQ(srv.post(path(rule) + "/status", {{"status", "disabled"}}, globex).status, 404);
  EXPECT_EQ(srv.post(path(rule) + "/dry-run", Json::object(), globex).status, 404);
  EXPECT_EQ(srv.get(path(rule) + "/executions", globex).status, 404);
  EXPECT_EQ(qt::del(srv, path(rule), globex).status, 404);
  // Globex's customers do not run Acme's rules.
  srv.post("/api/v1/customers", {{"display_name", "Globex newcomer"}}, globex);
  // The rule is still enabled, so having no run comes from the separation of the workspaces and
  // not from its status.
  EXPECT_EQ(runs(srv, admin, rule, 0u), 0u);

  set_status(srv, admin, rule, "disabled");
  EXPECT_EQ(qt::del(srv, path(rule), admin).status, 204);
  EXPECT_EQ(srv.get(kBase, admin).body["total"], 0);
  std::string owner = srv.login("owner@acme.test");
  // One entry for each action, although disabling and deleting were tried several times: refused
  // attempts are not logged.
  for (const char* a :
       {"automation.created", "automation.enabled", "automation.disabled", "automation.deleted"}) {
    EXPECT_EQ(qt::audit_count(srv, owner, a), 1) << a;
  }
}

TEST(Automations, RunsGoThroughTheJobQueueAndWaitWhileTheWorkspaceIsFrozen) {
  TestServer srv(qt::with_platform_operator(seed_with_rules()));
  std::string admin = srv.login("administrator@acme.test");
  std::string op = srv.login("op@ops.test", "ops");
  auto rule = create(srv, admin, "Queued welcome", "customer_created");
  set_status(srv, admin, rule, "enabled");

  std::string acme, flag;
  Json workspaces = srv.get("/api/v1/platform-admin/workspaces?search=acme", op).body;
  // The search may return more than one workspace, so the slug is compared exactly.
  for (const auto& w : workspaces["items"]) {
    if (w["slug"] == "acme") acme = w["id"];
  }
  Json flags = srv.get("/api/v1/platform-admin/feature-flags", op).body;
  // Accepts the flags either as a bare array or as a page with items.
  for (const auto& f : flags.is_array() ? flags : flags["items"]) {
    if (f["key"] == "new_automation_runs") flag = f["id"];
  }
  // Both ids go into the requests below, so the test stops here if either was not found.
  ASSERT_FALSE(acme.empty()) << workspaces.dump();
  ASSERT_FALSE(flag.empty()) << flags.dump();
  const std::string reason = "Holding automation runs while we investigate.";
  // Turns the flag off for this one workspace by adding a target to it; removing that target later
  // is what lifts the freeze.
  auto frozen = srv.post(
      "/api/v1/platform-admin/feature-flags/" + flag + "/targets",
      {{"target_type", "workspace"}, {"target_id", acme}, {"enabled", false}, {"reason", reason}},
      op);
  ASSERT_EQ(frozen.status, 201) << frozen.raw;

  // The freeze holds back the automation run only; creating the customer still succeeds.
  ASSERT_EQ(srv.post("/api/v1/customers", {{"display_name", "Frozen Kamau"}}, admin).status, 201);
  // Polls for up to 10 seconds for an automation job of this workspace in the given status. A
  // timeout gives a null Json, which is why the callers check is_object.
  auto queued = [&](const std::string& status) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      Json jobs = srv.get("/api/v1/platform-admin/jobs?queue=automation&status=" + status, op).body;
      for (const auto& j : jobs["items"]) {
        if (j["workspace_slug"] == "acme" && j["kind"] == "automation.run") return j;
      }
      if (std::chrono::steady_clock::now() > deadline) return Json();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  };
  Json job = queued("queued");
  ASSERT_TRUE(job.is_object()) << "the event is queued while frozen";
  // Read only after the job was seen in the queue, so 0 means a held job and not one that is yet
  // to be made.
  EXPECT_EQ(runs(srv, admin, rule, 0u), 0u);
  EXPECT_EQ(job["attempts"], 0) << "holding spends no attempt";

  std::string target = frozen.body["targets"][0]["id"];
  // Goes through call because this DELETE carries a JSON body with the reason; the Bearer header
  // is then written by hand.
  auto thawed =
      srv.call("DELETE", "/api/v1/platform-admin/feature-flags/" + flag + "/targets/" + target,
               Json{{"reason", reason}}.dump(), {{"Authorization", "Bearer " + op}});
  ASSERT_EQ(thawed.status, 204) << thawed.raw;
  // No new customer is created after the thaw, so this run can only come from the job that was
  // held.
  EXPECT_EQ(runs(srv, admin, rule, 1u), 1u) << "the held run goes on once unfrozen";
  EXPECT_TRUE(queued("processed").is_object());
  auto history = srv.get(path(rule) + "/executions", admin).body["items"];
  // Exactly one run: holding the job and letting it go must not execute it twice.
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0]["entity_type"], "customer");
}
