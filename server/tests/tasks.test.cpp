/*
 * Exercises the task endpoints over HTTP: life cycle, filters, role grants, workspace separation,
 * input checks, versions, idempotent replays and the shipped demo data. Each test starts its own
 * server with a fresh database, so totals and version numbers can be checked exactly. A test signs
 * in for a token, creates tasks through create(), addresses them through path_of() and compares
 * the answers. Steps within a test build on one another, because a task's status and version carry
 * over from call to call.
 */
#include <gtest/gtest.h>

#include <set>

#include "core/clock.hpp"
#include "support.hpp"

using qt::Json;
using qt::TestServer;

namespace {

const std::string kBase = "/api/v1/tasks";

Json create(TestServer& srv, const std::string& token, Json body) {
  auto r = srv.post(kBase, body, token);
  // A refused creation is reported here with the server's text, but the error body is still
  // returned, so the caller's own checks may fail after it.
  EXPECT_EQ(r.status, 201) << r.raw;
  return r.body;
}

std::string path_of(const Json& task) { return kBase + "/" + task["id"].get<std::string>(); }

std::string membership_of(TestServer& srv, const std::string& token, const std::string& email) {
  // The loop binds to a member of the temporary answer, which keeps the whole answer alive until
  // the loop ends.
  for (const auto& m : srv.get("/api/v1/team", token).body) {
    if (m["email"] == email) return m["membership_id"];
  }
  return "";
}

}  // namespace

TEST(Tasks, CreateCompleteAndReopen) {
  TestServer srv;
  std::string token = srv.login("agent@acme.test");
  Json t = create(srv, token,
                  {{"title", "  Call <b>Amina</b> back "},
                   {"priority", "high"},
                   {"due_at", "2031-03-01T14:00"}});
  // Outer spaces are trimmed, while the markup is stored as typed and not stripped or escaped.
  EXPECT_EQ(t["title"], "Call <b>Amina</b> back");
  EXPECT_TRUE(t["description"].is_null()) << "absent description stays absent";
  EXPECT_EQ(t["status"], "open");
  EXPECT_EQ(t["priority"], "high");
  EXPECT_EQ(t["due_at"], "2031-03-01T11:00:00.000Z") << "typed without zone: Nairobi time";
  // A timestamp such as "2031-03-01T11:00:00.000Z" has exactly 24 characters, which pins the
  // format without knowing the time.
  EXPECT_EQ(t["created_at"].get<std::string>().size(), 24u);
  EXPECT_EQ(t["version"], 1);
  EXPECT_EQ(create(srv, token, {{"title", "x"}, {"due_at", nullptr}})["due_at"], nullptr);
  EXPECT_EQ(create(srv, token, {{"title", "y"}, {"description", " Details "}})["description"],
            "Details");

  auto done = srv.post(path_of(t) + "/complete", Json::object(), token);
  ASSERT_EQ(done.status, 200) << done.raw;
  EXPECT_EQ(done.body["status"], "completed");
  EXPECT_TRUE(done.body["completed_at"].is_string());
  EXPECT_EQ(done.body["version"], 2);
  auto twice = srv.post(path_of(t) + "/complete", Json::object(), token);
  EXPECT_EQ(twice.body["version"], 2) << "completing a completed task changes nothing";

  auto open = srv.post(path_of(t) + "/reopen", Json::object(), token);
  ASSERT_EQ(open.status, 200);
  EXPECT_EQ(open.body["status"], "open");
  EXPECT_TRUE(open.body["completed_at"].is_null());
  // The version goes 1 on creation, 2 on completion and 3 on reopening. Reopening an open task
  // changes nothing, so it stays 3, and the read below must equal the first reopen's answer in
  // full.
  EXPECT_EQ(srv.post(path_of(t) + "/reopen", Json::object(), token).body["version"], 3);
  EXPECT_EQ(srv.get(path_of(t), token).body, open.body);
}

TEST(Tasks, CancelledAndBlockedTasksFollowTheRules) {
  TestServer srv;
  std::string token = srv.login("manager@acme.test");
  Json cancelled = create(srv, token, {{"title", "Dropped"}, {"status", "cancelled"}});
  auto refused = srv.post(path_of(cancelled) + "/complete", Json::object(), token);
  EXPECT_EQ(refused.status, 422);
  EXPECT_EQ(refused.body["detail"]["field"], "status");
  // A cancelled task has to be reopened before it can be completed; the refusal above left it
  // cancelled, so this reopening starts from that state.
  EXPECT_EQ(srv.post(path_of(cancelled) + "/reopen", Json::object(), token).body["status"], "open");
  Json blocked = create(srv, token, {{"title", "Waiting"}, {"status", "blocked"}});
  // A blocked task is the opposite case: reopening is refused, but it can be completed directly.
  EXPECT_EQ(srv.post(path_of(blocked) + "/reopen", Json::object(), token).status, 422);
  EXPECT_EQ(srv.post(path_of(blocked) + "/complete", Json::object(), token).body["status"],
            "completed");
  // A patch may move a completed task back to work, and completed_at must then be cleared so that
  // it agrees with the status.
  auto moved = srv.patch(path_of(blocked), {{"status", "in_progress"}}, token);
  EXPECT_EQ(moved.body["status"], "in_progress");
  EXPECT_TRUE(moved.body["completed_at"].is_null());
}

TEST(Tasks, FiltersSearchAndPages) {
  TestServer srv;
  std::string token = srv.login("manager@acme.test");
  std::string agent = membership_of(srv, token, "agent@acme.test");
  // Creation order matters: this task is the oldest, so it must come last in the newest-first
  // listing checked at the end.
  create(srv, token, {{"title", "Restock baskets"}, {"priority", "low"}});
  create(srv, token, {{"title", "Price list"}, {"description", "send to wholesale"}});
  create(srv, token,
         {{"title", "Chase invoice"}, {"priority", "urgent"}, {"assigned_membership_id", agent}});
  Json done = create(srv, token, {{"title", "Photograph beads"}, {"priority", "urgent"}});
  srv.post(path_of(done) + "/complete", Json::object(), token);

  // The four tasks are one low, one without a given priority and two urgent, of which "Photograph
  // beads" is completed. So urgent gives 2, urgent with open gives 1, and no filter gives 4
  // because completed tasks are included. The "_" search must find nothing: as an SQL LIKE
  // wildcard it would match any character and so every task.
  struct Case {
    std::string query;
    int total;
  } cases[] = {
      {"", 4},
      {"?status=all&priority=all", 4},
      {"?status=open", 3},
      {"?status=completed", 1},
      {"?priority=urgent", 2},
      {"?priority=urgent&status=open", 1},
      {"?assigned_membership_id=" + agent, 1},
      {"?search=WHOLESALE", 1},  // in the description
      {"?search=price", 1},
      {"?search=_", 0},
  };
  for (const auto& c : cases) {
    auto r = srv.get(kBase + c.query, token);
    // Stops the test on an error answer, since the checks below read fields that only a listing
    // has.
    ASSERT_EQ(r.status, 200) << c.query;
    EXPECT_EQ(r.body["total"], c.total) << c.query;
    EXPECT_EQ(r.body["items"].size(), static_cast<std::size_t>(c.total)) << c.query;
    EXPECT_FALSE(r.body.contains("pages")) << "without a page every task comes";
  }
  // Four tasks at three a page make two pages, and the second holds the one left over.
  auto page = srv.get(kBase + "?page=2&page_size=3", token).body;
  EXPECT_EQ(page["total"], 4);
  EXPECT_EQ(page["pages"], 2);
  ASSERT_EQ(page["items"].size(), 1u);
  EXPECT_EQ(page["items"][0]["title"], "Restock baskets") << "newest first";
  // Unknown filter values and out-of-range paging are refused, not ignored or clamped to a legal
  // value.
  for (const char* bad : {"?status=done", "?priority=p1", "?page=0", "?page_size=500"}) {
    EXPECT_EQ(srv.get(kBase + bad, token).status, 422) << bad;
  }
}

TEST(Tasks, EachRoleReachesWhatItsGrantsAllow) {
  TestServer srv;
  std::string owner = srv.login("owner@acme.test");
  std::string agent_member = membership_of(srv, owner, "agent@acme.test");
  // The numbers are the HTTP statuses expected for each action. An agent may edit a task but not
  // assign it, so two patches to the same path can get different answers.
  struct Case {
    const char* email;
    int read, create, complete, update, assign;
  } cases[] = {
      {"owner@acme.test", 200, 201, 200, 200, 200},
      {"manager@acme.test", 200, 201, 200, 200, 200},
      {"agent@acme.test", 200, 201, 200, 200, 403},
      {"viewer@acme.test", 200, 403, 403, 403, 403},
  };
  for (const auto& c : cases) {
    std::string token = srv.login(c.email);
    // The owner makes a new task for each role, so one role's completion cannot affect the next
    // role's result.
    Json t = create(srv, owner, {{"title", std::string("For ") + c.email}});
    EXPECT_EQ(srv.get(kBase, token).status, c.read) << c.email;
    EXPECT_EQ(srv.post(kBase, {{"title", "Mine"}}, token).status, c.create) << c.email;
    auto done = srv.post(path_of(t) + "/complete", Json::object(), token);
    EXPECT_EQ(done.status, c.complete) << c.email;
    if (c.complete == 403) {
      // The refusal must name the missing grant, so that a user can tell what to ask for.
      EXPECT_NE(done.body["detail"].get<std::string>().find("tasks.complete"), std::string::npos);
    }
    EXPECT_EQ(srv.patch(path_of(t), {{"priority", "urgent"}}, token).status, c.update) << c.email;
    // The target is the agent's own membership, so the agent's 403 shows that even taking a task
    // oneself needs the assign grant.
    EXPECT_EQ(srv.patch(path_of(t), {{"assigned_membership_id", agent_member}}, token).status,
              c.assign)
        << c.email;
  }
}

TEST(Tasks, AnotherWorkspaceIsNeverReached) {
  TestServer srv;
  std::string globex = srv.login("agent@globex.test", "globex");
  Json theirs = create(srv, globex, {{"title", "Globex to-do"}});
  // An owner may do all of this inside Acme, so the refusals below come from the workspace
  // boundary and not from a missing grant. They are 404, the same answer an unknown id gets.
  std::string acme = srv.login("owner@acme.test");
  EXPECT_EQ(srv.get(path_of(theirs), acme).status, 404);
  EXPECT_EQ(srv.post(path_of(theirs) + "/complete", Json::object(), acme).status, 404);
  EXPECT_EQ(srv.post(path_of(theirs) + "/reopen", Json::object(), acme).status, 404);
  EXPECT_EQ(srv.patch(path_of(theirs), {{"title", "Mine now"}}, acme).status, 404);
  EXPECT_EQ(srv.get(kBase, acme).body["total"], 0);
  // Read back from its own workspace, the task is still open, so the refused completion did not
  // touch it.
  EXPECT_EQ(srv.get(path_of(theirs), globex).body["status"], "open");
}

TEST(Tasks, BadInputVersionsAndReplays) {
  TestServer srv;
  std::string token = srv.login("owner@acme.test");
  struct Case {
    Json body;
    // Each body breaks one rule, so the field named in the answer is unambiguous. Due dates fail
    // both as text in another format and as a number.
    std::string field;
  } cases[] = {
      {Json::object(), "title"},
      {{{"title", " "}}, "title"},
      {{{"title", std::string(201, 't')}}, "title"},
      {{{"title", "t"}, {"priority", "p0"}}, "priority"},
      {{{"title", "t"}, {"status", "done"}}, "status"},
      {{{"title", "t"}, {"due_at", "31/12/2031"}}, "due_at"},
      {{{"title", "t"}, {"due_at", 20311231}}, "due_at"},
      {{{"title", "t"}, {"description", 5}}, "description"},
      {{{"title", "t"}, {"customer_id", "nobody"}}, "customer_id"},
  };
  for (const auto& c : cases) {
    auto r = srv.post(kBase, c.body, token);
    EXPECT_EQ(r.status, 422) << c.body.dump();
    EXPECT_EQ(r.body["detail"]["field"], c.field) << c.body.dump();
  }
  // None of the refused bodies may have left a task behind.
  EXPECT_EQ(srv.get(kBase, token).body["total"], 0);
  EXPECT_EQ(srv.post(kBase + "/nope/complete", Json::object(), token).status, 404);

  Json t = create(srv, token, {{"title", "Versioned"}});
  // The new task has version 1. Both a lower and a higher expected version conflict, so the number
  // must match exactly and not merely be recent enough.
  auto stale = srv.post(path_of(t) + "/complete", {{"expected_version", 0}}, token);
  EXPECT_EQ(stale.status, 409);
  EXPECT_EQ(srv.patch(path_of(t), {{"title", "Lost"}, {"expected_version", 5}}, token).status, 409);
  EXPECT_EQ(srv.get(path_of(t), token).body["status"], "open");

  httplib::Headers key{{"X-Idempotency-Key", "task-create-1"}};
  auto a = srv.post(kBase, {{"title", "Once only"}}, token, key);
  // The same key with the same body replays the first answer, id included, and stores no second
  // task.
  auto b = srv.post(kBase, {{"title", "Once only"}}, token, key);
  EXPECT_EQ(a.body, b.body);
  EXPECT_EQ(srv.get(kBase + "?search=Once", token).body["total"], 1);

  std::vector<std::string> actions;
  for (const auto& e : srv.get("/api/v1/audit", token).body) {
    if (e["entity_type"] == "task") actions.push_back(e["action"].get<std::string>());
  }
  // The two entries are "Versioned" and "Once only". Refused bodies, version conflicts and the
  // replay add no task entry to the audit log.
  EXPECT_EQ(actions, (std::vector<std::string>{"task.created", "task.created"}));
}

TEST(Tasks, DemoDataHasOpenDoneTodayOverdueAndLater) {
  TestServer srv(qt::shipped_demo());
  // Posts the sign-in directly because login() sends the test seed's password, which demo accounts
  // do not share.
  auto login = srv.post("/api/v1/auth/login", {{"email", "agent@savanna-goods.example"},
                                               {"password", "Savanna-Agent-2024"},
                                               {"organization_slug", "savanna-goods"}});
  ASSERT_EQ(login.status, 200);
  std::string token = login.body["access_token"];
  auto all = srv.get(kBase, token).body;
  std::set<std::string> statuses, assignees;
  const std::int64_t now = quorvia::now_ms();
  // Three hours are added before rounding down to a whole day and taken off again after. At 22:30
  // UTC on 5 March it is 01:30 on the 6th in Nairobi, so the day starts at 21:00 UTC on the 5th.
  const std::int64_t day = 24 * 3600 * 1000;
  // Local midnight in Nairobi (UTC+3).
  const std::int64_t midnight = (now + 3 * 3600 * 1000) / day * day - 3 * 3600 * 1000;
  int today = 0, overdue = 0, later = 0, none = 0;
  for (const auto& t : all["items"]) {
    statuses.insert(t["status"].get<std::string>());
    if (t["assigned_membership_id"].is_string())
      assignees.insert(t["assigned_membership_id"].get<std::string>());
    // A task without a due date is counted apart and skipped, since converting null to a string
    // would throw.
    if (!t["due_at"].is_string()) {
      ++none;
      continue;
    }
    std::string due = t["due_at"];
    // Both sides are UTC text of one fixed width, so comparing strings compares times. Today runs
    // from midnight up to but not including the next one. A completed task with a past date falls
    // into no group.
    if (due < quorvia::iso8601(midnight) && t["status"] != "completed") ++overdue;
    if (due >= quorvia::iso8601(midnight) && due < quorvia::iso8601(midnight + day)) ++today;
    if (due >= quorvia::iso8601(midnight + day)) ++later;
  }
  EXPECT_TRUE(statuses.count("open") && statuses.count("completed"));
  // Lower bounds let the demo data grow without breaking the test.
  EXPECT_GE(today, 2);
  EXPECT_GE(overdue, 2);
  EXPECT_GE(later, 2);
  EXPECT_GE(none, 1);
  EXPECT_GE(assignees.size(), 3u);
}
