/*
 * Exercises the platform administration API over HTTP and checks status codes, exact error texts
 * and the audit trail. Each test starts its own server from platform_seed(), signs in through the
 * helpers, then works through one area: access, identity checks, suspension, read-only mode,
 * support sessions, accounts or security figures. Sensitive calls depend on an order:
 * operator_account() enrols the second factor and consumes one code, then step_up() spends another
 * for a single-use token that goes into the request body. Some tests also open the server's
 * database file, to count audit rows or move an expiry into the past.
 */
#include <gtest/gtest.h>

#include <regex>

#include "storage/db.hpp"
#include "support.hpp"

using qt::Json;
using qt::TestServer;

namespace {

// The route-walking test compares this with the start of each registered pattern, so it has to
// match the server's prefix exactly or that test finds no routes.
const std::string kBase = "/api/v1/platform-admin";
// Has 38 characters, inside the accepted 10 to 500, so calls using it are not refused because of
// their reason.
const char* const kReason = "Customer asked for help with an order.";

// The test seed plus the platform's own workspace with four operators (one identity check
// each per test: a code is accepted once) and a member with no platform rights.
Json platform_seed() {
  // The overview test depends on the totals this produces: it expects 3 workspaces and 12 users,
  // of which 1 and 5 are added here. Adding a member means updating those figures.
  Json seed = qt::test_seed();
  Json members = Json::array();
  for (const char* who : {"op-a", "op-b", "op-c", "op-d"}) {
    members.push_back({{"email", std::string(who) + "@ops.test"},
                       {"first_name", who},
                       {"last_name", "Operator"},
                       {"password", qt::kPassword},
                       {"role", "owner"},
                       {"is_superuser", true}});
  }
  // Belongs to the platform's workspace but has no is_superuser flag, which lets the access test
  // show that membership there does not open the console.
  members.push_back({{"email", "clerk@ops.test"},
                     {"first_name", "Clerk"},
                     {"last_name", "Plain"},
                     {"password", qt::kPassword},
                     {"role", "agent"}});
  seed["workspaces"].push_back(
      {{"name", "Ops"}, {"slug", "ops"}, {"is_platform", true}, {"members", members}});
  // The overview test expects by_status to be exactly {"active": 1}, so only one seeded workspace
  // may count with a status.
  seed["workspaces"][0]["subscription_status"] = "active";
  return seed;
}

// An operator's bearer token, second-factor secret and user id. The secret is what step_up()
// computes codes from, so an Operator built with an empty one must not be passed to it.
struct Operator {
  std::string token, secret, id;
};

// Signs an operator in and turns on their second factor (consuming the current code).
Operator operator_account(TestServer& srv, const std::string& who) {
  Operator op;
  op.token = srv.login(who + "@ops.test", "ops");
  auto enroll = srv.post("/api/v1/auth/mfa/enroll", nullptr, op.token);
  // EXPECT is used because gtest's ASSERT macros only work in functions returning void. A failure
  // here is recorded and the function carries on.
  EXPECT_EQ(enroll.status, 200) << enroll.raw;
  op.secret = enroll.body["secret"];
  auto verify = srv.post("/api/v1/auth/mfa/verify", {{"code", qt::totp(op.secret)}}, op.token);
  EXPECT_EQ(verify.status, 200) << verify.raw;
  op.id = srv.get("/api/v1/auth/me", op.token).body["id"];
  return op;
}

// Trades the password and a second-factor code for a step-up token. The offset of 1 picks another
// code than the one enrolment consumed, and since a code is accepted once, a second call for the
// same operator in the same test would normally be refused. The spaces around the code check that
// the server tolerates padding. A reply without a token yields "".
std::string step_up(TestServer& srv, const Operator& op) {
  auto r = srv.post(kBase + "/step-up",
                    {{"password", qt::kPassword}, {"code", " " + qt::totp(op.secret, 1) + " "}},
                    op.token);
  EXPECT_EQ(r.status, 200) << r.raw;
  return r.body.value("step_up_token", "");
}

// The search can return other workspaces too, so the slug is compared exactly before an id is
// taken. When nothing matches, the failure is recorded but the test goes on with an empty id. The
// slug goes into the query string unescaped.
std::string workspace_id(TestServer& srv, const std::string& token, const std::string& slug) {
  auto r = srv.get(kBase + "/workspaces?search=" + slug, token);
  for (const auto& w : r.body["items"]) {
    if (w["slug"] == slug) return w["id"];
  }
  ADD_FAILURE() << "no workspace " << slug << ": " << r.raw;
  return "";
}

// Takes the first hit without comparing addresses, relying on the search to return exactly one
// user. Pass a full address, since a fragment shared by several users fails the size check.
std::string user_id(TestServer& srv, const std::string& token, const std::string& email) {
  auto r = srv.get(kBase + "/users?search=" + email, token);
  EXPECT_EQ(r.body["items"].size(), 1u) << r.raw;
  return r.body["items"].empty() ? "" : r.body["items"][0]["id"].get<std::string>();
}

// A concrete path for a route pattern: every capture becomes `id`.
// Every capture group of a route pattern (whatever its character class) becomes the id.
std::string concrete(const std::string& pattern, const std::string& id) {
  // Matches a parenthesised group with no parentheses inside it: "/users/([^/]+)/sessions" with
  // "nope" becomes "/users/nope/sessions". With nested groups only the innermost would be
  // replaced, leaving the outer parentheses in the path.
  return std::regex_replace(pattern, std::regex(R"(\([^()]*\))"), id);
}

// The failure's text, whether or not it names a field.
std::string detail_of(const qt::Resp& r) {
  // Errors arrive either as a plain string or as an object with "message" and "field". Anything
  // else, such as a success body, gives "", so a comparison with an expected error text fails
  // instead of throwing.
  if (!r.body.is_object() || !r.body.contains("detail")) return "";
  const auto& d = r.body.at("detail");
  if (d.is_object()) return d.value("message", "");
  return d.is_string() ? d.get<std::string>() : "";
}

// Only the object form of an error names a field; the plain string form gives "".
std::string field_of(const qt::Resp& r) {
  if (!r.body.is_object() || !r.body.contains("detail")) return "";
  const auto& d = r.body.at("detail");
  return d.is_object() ? d.value("field", "") : "";
}

// Takes the method as a string so that tests can loop over the route table. A JSON body is sent
// even with GET, and an empty token still sends a "Bearer " header, which the access test expects
// to be answered with 401.
qt::Resp send(TestServer& srv, const std::string& method, const std::string& path,
              const std::string& token, const Json& body = Json::object()) {
  return srv.call(method, path, body.dump(), {{"Authorization", "Bearer " + token}});
}

// Reads through a second connection to the server's database file, so it sees what was really
// stored and not what the API reports. A result of -1 means the query gave no row, which keeps a
// failed read apart from a count of zero.
std::int64_t platform_audit_count(TestServer& srv, const std::string& action) {
  auto db = quorvia::storage::Db::open(srv.dir() + "/server.db");
  auto st = (*db)->prepare("SELECT COUNT(*) FROM platform_audit_events WHERE action = ?1");
  st.bind(1, action);
  return st.step() ? st.integer(0) : -1;
}

}  // namespace

// Walks the server's own route table, so a newly registered console route is covered without
// editing this test. Three callers are refused: one with no token, a customer workspace's owner
// and a plain member of the platform's workspace.
TEST(Platform, EveryConsoleRouteIsForOperatorsOnly) {
  TestServer srv(platform_seed());
  std::string owner = srv.login("owner@acme.test");
  std::string clerk = srv.login("clerk@ops.test", "ops");
  std::string op = srv.login("op-a@ops.test", "ops");
  int checked = 0;
  for (const auto& route : srv.app().routes()) {
    // With a start position of 0, rfind can only match at the beginning, which makes this a prefix
    // test.
    if (route.pattern.rfind(kBase, 0) != 0) continue;
    ++checked;
    // The id exists nowhere, so the 403 expected below also shows that access is decided before
    // any record is looked up; otherwise a 404 could come back.
    std::string path = concrete(route.pattern, "no-such-id");
    EXPECT_EQ(send(srv, route.method, path, "").status, 401) << route.method << " " << path;
    for (const auto& token : {owner, clerk}) {
      auto r = send(srv, route.method, path, token, {{"reason", kReason}});
      EXPECT_EQ(r.status, 403) << route.method << " " << path << " " << r.raw;
      EXPECT_EQ(detail_of(r), "Platform administrator access is required.");
    }
    // An operator gets past the gate: the answer is the route's own, never the gate's.
    auto r = send(srv, route.method, path, op, {{"reason", kReason}});
    // Compares the message and not the status, because a route may have its own reason to answer
    // 403, for example when the identity check is absent. An empty detail passes too.
    EXPECT_NE(detail_of(r), "Platform administrator access is required.")
        << route.method << " " << path;
  }
  // Without this floor, a changed prefix would let the loop skip everything and the test pass
  // having checked nothing.
  EXPECT_GE(checked, 30) << "the console's routes are registered";
}

// Reads the figures, registers a new organisation and reads them again, so the numbers must follow
// the live data. The wildcard search sends %25, which decodes to "%"; if it acted as a LIKE
// wildcard it would match all four workspaces instead of none.
TEST(Platform, OverviewAndListsAnswerFromTheServersState) {
  TestServer srv(platform_seed());
  std::string op = srv.login("op-a@ops.test", "ops");
  auto before = srv.get(kBase + "/overview", op).body;
  EXPECT_EQ(before["workspaces"]["total"], 3);
  EXPECT_EQ(before["users"]["total"], 12);
  EXPECT_EQ(before["subscriptions"]["by_status"], Json({{"active", 1}}));

  // One registration adds a workspace, a user and a membership together: 3 becomes 4, 12 becomes
  // 13, and memberships rise by one.
  auto reg = srv.post("/api/v1/auth/register", {{"organization_name", "Fresh Farm"},
                                                {"organization_slug", "fresh-farm"},
                                                {"first_name", "Juma"},
                                                {"last_name", "Hassan"},
                                                {"email", "juma@fresh.test"},
                                                {"password", "Fresh-Farm-2026"}});
  ASSERT_EQ(reg.status, 201) << reg.raw;
  auto after = srv.get(kBase + "/overview", op).body;
  EXPECT_EQ(after["workspaces"]["total"], 4);
  EXPECT_EQ(after["users"]["total"], 13);
  EXPECT_EQ(after["memberships"]["total"], before["memberships"]["total"].get<int>() + 1);
  EXPECT_EQ(srv.get(kBase + "/runtime", op).body["usage"]["customers"], 8);

  // "total" counts all matches regardless of the page size: 4 workspaces, of which limit=2 returns
  // two.
  auto page = srv.get(kBase + "/workspaces?limit=2&offset=0", op).body;
  EXPECT_EQ(page["total"], 4);
  EXPECT_EQ(page["items"].size(), 2u);
  auto fresh = srv.get(kBase + "/workspaces?search=fresh", op).body["items"];
  ASSERT_EQ(fresh.size(), 1u);
  EXPECT_EQ(fresh[0]["member_count"], 1);
  EXPECT_EQ(fresh[0]["is_active"], true);
  // LIKE wildcards in a search are plain characters.
  EXPECT_EQ(srv.get(kBase + "/workspaces?search=%25", op).body["total"], 0);

  auto users = srv.get(kBase + "/users?search=juma", op).body["items"];
  ASSERT_EQ(users.size(), 1u);
  EXPECT_EQ(users[0]["workspace_slugs"], Json::array({"fresh-farm"}));
  EXPECT_TRUE(users[0]["platform_role_type"].is_null());

  auto found = srv.get(kBase + "/search?q=Acme%20Customer%203", op).body["results"];
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]["category"], "customer");
  EXPECT_EQ(found[0]["workspace_name"], "Acme");
  // A one-letter query gets an empty array, not null.
  EXPECT_EQ(srv.get(kBase + "/search?q=a", op).body["results"], Json::array());

  // Paging values just outside the range are refused with 422 and not silently clamped.
  for (const char* bad : {"/workspaces?limit=0", "/workspaces?limit=101", "/users?offset=-1"}) {
    EXPECT_EQ(srv.get(kBase + bad, op).status, 422) << bad;
  }
}

// The steps share two identity checks, so their order matters: a's token must survive a refused
// reason before it is spent, and b's must remain unspent until its expiry is tested.
TEST(Platform, ReasonAndIdentityCheckRules) {
  TestServer srv(platform_seed());
  Operator a = operator_account(srv, "op-a");
  Operator b = operator_account(srv, "op-b");
  std::string acme = workspace_id(srv, a.token, "acme");
  std::string viewer = user_id(srv, a.token, "viewer@acme.test");
  std::string role_path = kBase + "/users/" + viewer + "/platform-role";
  // Lays the extra fields over a valid default body, so a case can add a token or replace the
  // reason. Passing {} gives a null Json, and update() throws on anything but an object, hence the
  // guard.
  auto assign = [&](const Operator& op, const Json& extra) {
    Json body = {{"role_type", "support_agent"}, {"reason", kReason}};
    if (extra.is_object()) body.update(extra);
    return srv.patch(role_path, body, op.token);
  };

  struct Case {
    const char* name;
    Json body;
    int status;
    const char* detail;
  };
  // One below the minimum of 10 and one above the maximum of 500. The padded case is 3 + 9 + 3 =
  // 15 characters as sent, so it is refused only because the length is measured after trimming.
  std::string nine(9, 'x'), five_hundred_one(501, 'x');
  for (const Case& c : std::vector<Case>{
           {"nine characters",
            {{"reason", nine}},
            422,
            "Reason must be between 10 and 500 characters."},
           {"nine after trimming",
            {{"reason", "   " + nine + "   "}},
            422,
            "Reason must be between 10 and 500 characters."},
           {"501 characters",
            {{"reason", five_hundred_one}},
            422,
            "Reason must be between 10 and 500 characters."},
           {"no reason", Json::object(), 422, "Reason must be between 10 and 500 characters."},
       }) {
    auto r = srv.post(kBase + "/workspaces/" + acme + "/revoke-sessions", c.body, a.token);
    EXPECT_EQ(r.status, c.status) << c.name << " " << r.raw;
    EXPECT_EQ(detail_of(r), c.detail) << c.name;
    EXPECT_EQ(field_of(r), "reason") << c.name;
  }

  // The identity check itself.
  auto wrong =
      srv.post(kBase + "/step-up", {{"password", qt::kPassword}, {"code", "000000"}}, a.token);
  EXPECT_EQ(wrong.status, 403);
  EXPECT_EQ(detail_of(wrong), "Incorrect password or authentication code.");
  // The correct code sent with a wrong password is not used up: step_up() sends the same code for
  // this operator straight afterwards and must succeed.
  auto bad_password = srv.post(kBase + "/step-up",
                               {{"password", "not it"}, {"code", qt::totp(a.secret, 1)}}, a.token);
  EXPECT_EQ(bad_password.status, 403);
  std::string a_token = step_up(srv, a);
  std::string b_token = step_up(srv, b);
  // The code a check used is spent.
  EXPECT_EQ(srv.post(kBase + "/step-up",
                     {{"password", qt::kPassword}, {"code", qt::totp(a.secret, 1)}}, a.token)
                .status,
            403);

  EXPECT_EQ(assign(a, {}).status, 403) << "no token";
  // A token is tied to the operator who obtained it. The attempt also leaves b's token unspent,
  // since it is later reported as expired and not as already used.
  auto other = assign(a, {{"step_up_token", b_token}});
  EXPECT_EQ(other.status, 403);
  EXPECT_EQ(detail_of(other), "The identity check is not valid. Verify again.");
  auto too_short = assign(a, {{"step_up_token", a_token}, {"reason", nine}});
  EXPECT_EQ(too_short.status, 422) << "the reason is checked before the token is spent";
  // Works with the very token the short reason was refused with, and spends it, which sets up the
  // reuse check that follows.
  EXPECT_EQ(assign(a, {{"step_up_token", a_token}}).status, 204);
  auto reused = assign(a, {{"step_up_token", a_token}});
  EXPECT_EQ(reused.status, 403);
  EXPECT_EQ(detail_of(reused), "The identity check was already used. Verify again.");
  {
    // Puts every stored check in the past, avoiding a real wait. It has to come after the token
    // from a has been accepted above.
    auto db = quorvia::storage::Db::open(srv.dir() + "/server.db");
    (*db)->exec("UPDATE platform_step_ups SET expires_at = 0");
  }
  auto expired = assign(b, {{"step_up_token", b_token}});
  EXPECT_EQ(expired.status, 403);
  EXPECT_EQ(detail_of(expired), "The identity check has expired. Verify again.");

  // The applied change: the role, its audit record with the reason, console access.
  auto listed = srv.get(kBase + "/users?search=viewer@acme", a.token).body["items"][0];
  EXPECT_EQ(listed["platform_role_type"], "support_agent");
  EXPECT_EQ(listed["platform_role_name"], "Support agent");
  // Exactly one row: the five refused attempts with a missing, foreign, reused or expired token or
  // a short reason recorded no role change.
  EXPECT_EQ(platform_audit_count(srv, "platform.user.platform_role_changed"), 1);
  // Signs in after the change, so this token belongs to an account that already holds the role.
  // The viewer now counts as a superuser and can open the console.
  std::string viewer_token = srv.login("viewer@acme.test");
  EXPECT_EQ(srv.get("/api/v1/auth/me", viewer_token).body["is_superuser"], true);
  EXPECT_EQ(srv.get(kBase + "/overview", viewer_token).status, 200);
  auto activity = srv.get(kBase + "/security/overview", a.token).body["recent_activity"];
  ASSERT_FALSE(activity.empty());
  EXPECT_EQ(activity[0]["action"], "platform.user.platform_role_changed");
  EXPECT_EQ(activity[0]["actor_display_name"], "op-a Operator");
}

// Suspends a workspace, restores it through the other route, then runs a table of requests that
// must be refused. The member signs in before the suspension, so the 401 that follows shows that a
// token already issued stops working.
TEST(Platform, SuspendAndRestoreWorkspaceWithItsGuards) {
  TestServer srv(platform_seed());
  std::string op = srv.login("op-a@ops.test", "ops");
  std::string member = srv.login("agent@acme.test");
  std::string acme = workspace_id(srv, op, "acme");
  std::string ops = workspace_id(srv, op, "ops");
  std::string globex = workspace_id(srv, srv.login("op-b@ops.test", "ops"), "globex");

  auto suspended = srv.post(kBase + "/workspaces/" + acme + "/suspend", {{"reason", kReason}}, op);
  ASSERT_EQ(suspended.status, 204) << suspended.raw;
  EXPECT_EQ(srv.get("/api/v1/customers", member).status, 401) << "issued tokens stop working";
  // Uses a plain request because the sign-in is meant to fail. The 403 differs from the 401 that a
  // wrong password gets.
  auto login = srv.post(
      "/api/v1/auth/login",
      {{"email", "agent@acme.test"}, {"password", qt::kPassword}, {"organization_slug", "acme"}});
  EXPECT_EQ(login.status, 403);
  auto listed = srv.get(kBase + "/workspaces?search=acme", op).body["items"][0];
  EXPECT_EQ(listed["is_active"], false);
  auto diag = srv.get(kBase + "/workspaces/" + acme + "/diagnostics", op).body;
  EXPECT_EQ(diag["workspace"]["lifecycle_status"], "suspended");
  EXPECT_EQ(diag["overall_status"], "at_risk");
  // Read-only mode cannot be set on a suspended workspace; it has to be reactivated first.
  auto ro =
      srv.post(kBase + "/workspaces/" + acme + "/read-only/enable", {{"reason", kReason}}, op);
  EXPECT_EQ(ro.status, 422);
  EXPECT_EQ(detail_of(ro), "Reactivate the workspace first.");

  // The list's way back: PATCH with is_active and a reason.
  auto restored =
      srv.patch(kBase + "/workspaces/" + acme, {{"is_active", true}, {"reason", kReason}}, op);
  ASSERT_EQ(restored.status, 204) << restored.raw;
  EXPECT_EQ(srv.get("/api/v1/customers", srv.login("agent@acme.test")).status, 200);
  auto timeline = srv.get(kBase + "/workspaces/" + acme + "/timeline", op).body;
  // Newest first: the reactivation, the suspension and, at index 2, a milestone. The refused
  // read-only request left no entry.
  ASSERT_EQ(timeline["total"], 3);
  EXPECT_EQ(timeline["items"][0]["title"], "platform.workspace.reactivated");
  EXPECT_EQ(timeline["items"][0]["detail"], kReason);
  EXPECT_EQ(timeline["items"][0]["actor_email"], "op-a@ops.test");
  EXPECT_EQ(timeline["items"][2]["source"], "milestone");
  // The workspace's own audit shows it too.
  auto audit = srv.get("/api/v1/audit", srv.login("owner@acme.test")).body;
  ASSERT_TRUE(audit.is_array()) << audit;
  bool seen = false;
  // Looks through all entries, so the check does not depend on where other audit events fall.
  for (const auto& e : audit) seen = seen || e["action"] == "platform.workspace.suspended";
  EXPECT_TRUE(seen);

  // One request that must be refused, with its expected status and message. Both ways of
  // suspending, the POST action and the PATCH field, appear for the platform's workspace, so the
  // guard has to hold on each.
  struct Refusal {
    const char* name;
    std::string method, path;
    Json body;
    int status;
    std::string detail;
  };
  std::string self = srv.get("/api/v1/auth/me", op).body["id"];
  for (const auto& c : std::vector<Refusal>{
           {"platform workspace",
            "POST",
            kBase + "/workspaces/" + ops + "/suspend",
            {{"reason", kReason}},
            422,
            "The platform's own workspace cannot be suspended."},
           {"platform workspace by patch",
            "PATCH",
            kBase + "/workspaces/" + ops,
            {{"is_active", false}, {"reason", kReason}},
            422,
            "The platform's own workspace cannot be suspended."},
           {"own account",
            "PATCH",
            kBase + "/users/" + self,
            {{"is_active", false}, {"reason", kReason}},
            422,
            "You cannot remove your own access."},
           {"own legacy access",
            "PATCH",
            kBase + "/users/" + self,
            {{"is_superuser", false}, {"reason", kReason}},
            422,
            "You cannot remove your own access."},
           {"unknown workspace",
            "POST",
            kBase + "/workspaces/nope/suspend",
            {{"reason", kReason}},
            404,
            "Workspace not found."},
           {"unknown user",
            "PATCH",
            kBase + "/users/nope",
            {{"is_active", false}, {"reason", kReason}},
            404,
            "User not found."},
           {"unknown diagnostics", "GET", kBase + "/workspaces/nope/diagnostics", nullptr, 404,
            "Workspace not found."},
           {"bad status",
            "PATCH",
            kBase + "/workspaces/" + globex,
            {{"subscription_status", "gold"}, {"reason", kReason}},
            422,
            "Unknown subscription_status."},
       }) {
    // The diagnostics case has a null body, which is turned into an empty object before sending.
    auto r = send(srv, c.method, c.path, op, c.body.is_null() ? Json::object() : c.body);
    EXPECT_EQ(r.status, c.status) << c.name << " " << r.raw;
    EXPECT_EQ(detail_of(r), c.detail) << c.name;
  }
  // Still the single suspension of acme: both refused attempts on the platform's workspace left no
  // audit row.
  EXPECT_EQ(platform_audit_count(srv, "platform.workspace.suspended"), 1);
}

// The manager signs in once and keeps the same token throughout, so both switching to read-only
// and back must take effect for sessions that are already open.
TEST(Platform, ReadOnlyWorkspaceRefusesWritesButNotReads) {
  TestServer srv(platform_seed());
  std::string op = srv.login("op-a@ops.test", "ops");
  std::string acme = workspace_id(srv, op, "acme");
  std::string manager = srv.login("manager@acme.test");
  ASSERT_EQ(srv.patch(kBase + "/workspaces/" + acme,
                      {{"subscription_status", "read_only"}, {"reason", kReason}}, op)
                .status,
            204);
  auto write = srv.post("/api/v1/customers", {{"display_name", "Blocked"}}, manager);
  EXPECT_EQ(write.status, 403);
  EXPECT_EQ(detail_of(write), "This workspace is read-only: changes are not permitted.");
  EXPECT_EQ(srv.get("/api/v1/customers", manager).status, 200);
  ASSERT_EQ(srv.patch(kBase + "/workspaces/" + acme,
                      {{"subscription_status", "active"}, {"reason", kReason}}, op)
                .status,
            204);
  EXPECT_EQ(srv.post("/api/v1/customers", {{"display_name", "Allowed"}}, manager).status, 201);
}

// Opens a support session on a customer's workspace, shows that it can look but not change
// anything, and then ends it. The session presents the observed member's identity, while the
// "impersonation" block names the operator behind it.
TEST(Platform, SupportSessionIsReadOnlyAuditedAndEnds) {
  TestServer srv(platform_seed());
  Operator a = operator_account(srv, "op-a");
  std::string acme = workspace_id(srv, a.token, "acme");
  auto start =
      srv.post(kBase + "/impersonation/start",
               {{"organization_id", acme}, {"reason", kReason}, {"step_up_token", step_up(srv, a)}},
               a.token);
  ASSERT_EQ(start.status, 200) << start.raw;
  std::string support = start.body["access_token"];
  std::string session = start.body["session"]["id"];

  auto me = srv.get("/api/v1/auth/me", support).body;
  EXPECT_EQ(me["email"], "owner@acme.test") << "the highest-privilege member is observed";
  EXPECT_EQ(me["impersonation"]["session_id"], session);
  EXPECT_EQ(me["impersonation"]["actor_email"], "op-a@ops.test");
  EXPECT_EQ(me["impersonation"]["actor_display_name"], "op-a Operator");
  EXPECT_EQ(me["impersonation"]["expires_at"], start.body["session"]["expires_at"]);
  EXPECT_EQ(srv.get("/api/v1/customers", support).status, 200);
  EXPECT_EQ(srv.get(kBase + "/overview", support).status, 403)
      << "the console is closed inside a support session";

  // Every write of every routed endpoint is refused before it runs.
  auto customers_before = srv.get("/api/v1/customers", support).body["total"];
  int writes = 0;
  for (const auto& route : srv.app().routes()) {
    // Treats every method other than GET as a write. That includes sign-out and the console's own
    // actions, so a new route using another method is covered automatically.
    if (route.method == "GET") continue;
    ++writes;
    // No record has this id, so getting 403 and not 404 shows that the refusal comes before the
    // route looks anything up.
    std::string path = concrete(route.pattern, "any-id");
    auto r = send(srv, route.method, path, support,
                  {{"display_name", "Support wrote this"}, {"reason", kReason}});
    EXPECT_EQ(r.status, 403) << route.method << " " << path << " " << r.raw;
    EXPECT_EQ(detail_of(r), "This is a read-only support session: changes are not permitted.")
        << route.method << " " << path;
  }
  EXPECT_GE(writes, 50);
  // The bodies carried a display_name, so a create that slipped through could show up as a higher
  // total.
  EXPECT_EQ(srv.get("/api/v1/customers", support).body["total"], customers_before);
  EXPECT_EQ(srv.get("/api/v1/auth/me", support).status, 200) << "not even sign-out ended it";

  // Who looked, why and when: the platform audit and the workspace's own.
  EXPECT_EQ(platform_audit_count(srv, "platform.support_session.started"), 1);
  auto audit = srv.get("/api/v1/audit", srv.login("owner@acme.test")).body;
  bool seen = false;
  for (const auto& e : audit) {
    if (e["action"] != "platform.support_session.started") continue;
    seen = true;
    EXPECT_EQ(e["metadata"]["reason"], kReason);
    EXPECT_EQ(e["actor_display_name"], "op-a Operator");
  }
  EXPECT_TRUE(seen);

  // Only the operator who started it ends it; ending twice is harmless; the token then stops.
  Operator b{srv.login("op-b@ops.test", "ops"), "", ""};
  auto end_body = Json{{"reason", "Support session ended by operator."}};
  // Another operator's session gets the same 404 as an unknown id, so the status does not reveal
  // that it exists.
  EXPECT_EQ(srv.post(kBase + "/impersonation/" + session + "/end", end_body, b.token).status, 404);
  EXPECT_EQ(srv.post(kBase + "/impersonation/nope/end", end_body, a.token).status, 404);
  EXPECT_EQ(srv.post(kBase + "/impersonation/" + session + "/end", end_body, a.token).status, 204);
  EXPECT_EQ(srv.post(kBase + "/impersonation/" + session + "/end", end_body, a.token).status, 204);
  EXPECT_EQ(srv.get("/api/v1/customers", support).status, 401);
  // Ending twice returned 204 both times, but only the first was recorded.
  EXPECT_EQ(platform_audit_count(srv, "platform.support_session.ended"), 1);
}

// Two operators are enrolled because two starts each need an identity check, and a code works once
// per operator.
TEST(Platform, SupportSessionExpiresAtItsStatedTimeAndNeedsAnActiveWorkspace) {
  TestServer srv(platform_seed());
  Operator a = operator_account(srv, "op-a");
  Operator b = operator_account(srv, "op-b");
  std::string acme = workspace_id(srv, a.token, "acme");
  auto start =
      srv.post(kBase + "/impersonation/start",
               {{"organization_id", acme}, {"reason", kReason}, {"step_up_token", step_up(srv, a)}},
               a.token);
  ASSERT_EQ(start.status, 200) << start.raw;
  std::string support = start.body["access_token"];
  {
    // The kind filter expires support sessions only; the operators' own sessions must stay valid
    // for the rest of the test.
    auto db = quorvia::storage::Db::open(srv.dir() + "/server.db");
    (*db)->exec("UPDATE session_families SET expires_at = 1 WHERE kind = 'support'");
  }
  auto r = srv.get("/api/v1/customers", support);
  EXPECT_EQ(r.status, 401);
  // The message separates an expired support session from an ordinary 401.
  EXPECT_EQ(detail_of(r), "The support session has expired.");

  ASSERT_EQ(
      srv.post(kBase + "/workspaces/" + acme + "/suspend", {{"reason", kReason}}, a.token).status,
      204);
  auto refused =
      srv.post(kBase + "/impersonation/start",
               {{"organization_id", acme}, {"reason", kReason}, {"step_up_token", step_up(srv, b)}},
               b.token);
  EXPECT_EQ(refused.status, 422);
  EXPECT_EQ(detail_of(refused), "Reactivate the workspace first.");
  // Sends no step-up token and still gets 404, so the workspace is looked up before the identity
  // check is demanded.
  auto unknown = srv.post(kBase + "/impersonation/start",
                          {{"organization_id", "nope"}, {"reason", kReason}}, b.token);
  EXPECT_EQ(unknown.status, 404);
}

// The actions build on each other: two sign-ins give two sessions, one is deleted by id, and the
// bulk revoke then reports just 1. Deleting the same session again gives 404, unlike ending a
// support session twice.
TEST(Platform, AccountControlsSessionsAndMfaReset) {
  TestServer srv(platform_seed());
  Operator a = operator_account(srv, "op-a");
  std::string agent = user_id(srv, a.token, "agent@acme.test");
  std::string cookie;
  srv.login("agent@acme.test", "acme", &cookie);
  srv.login("agent@acme.test");
  auto sessions = srv.get(kBase + "/users/" + agent + "/sessions", a.token).body["items"];
  ASSERT_EQ(sessions.size(), 2u);
  std::string one = sessions[0]["id"];
  EXPECT_EQ(send(srv, "DELETE", kBase + "/users/" + agent + "/sessions/" + one, a.token).status,
            204);
  EXPECT_EQ(send(srv, "DELETE", kBase + "/users/" + agent + "/sessions/" + one, a.token).status,
            404);
  auto revoked =
      srv.post(kBase + "/users/" + agent + "/revoke-sessions", {{"reason", kReason}}, a.token);
  EXPECT_EQ(revoked.body["revoked_count"], 1);

  ASSERT_EQ(
      srv.patch(kBase + "/users/" + agent, {{"is_active", false}, {"reason", kReason}}, a.token)
          .status,
      204);
  EXPECT_EQ(srv.post("/api/v1/auth/login", {{"email", "agent@acme.test"},
                                            {"password", qt::kPassword},
                                            {"organization_slug", "acme"}})
                .status,
            403);
  EXPECT_EQ(srv.get(kBase + "/users?search=agent@acme", a.token).body["items"][0]["is_active"],
            false);

  // The administrators view and an MFA reset behind an identity check.
  auto admins = srv.get(kBase + "/security/administrators?search=op-a", a.token).body["items"];
  ASSERT_EQ(admins.size(), 1u);
  EXPECT_EQ(admins[0]["mfa_enabled"], true);
  EXPECT_EQ(admins[0]["is_legacy_admin"], true);
  EXPECT_EQ(admins[0]["tenant_roles"], Json::array({"Owner"}));
  std::string b = user_id(srv, a.token, "op-b@ops.test");
  // Refused with 422 although no step-up token was sent: whether the user has a second factor is
  // checked before the identity check.
  auto not_enrolled =
      srv.post(kBase + "/users/" + b + "/mfa/reset", {{"reason", kReason}}, a.token);
  EXPECT_EQ(not_enrolled.status, 422);
  // The step_up() argument is evaluated before the request goes out, while the second factor still
  // exists. The sign-in survives the reset, since the same token is used for the calls below.
  auto self_reset = srv.post(kBase + "/users/" + a.id + "/mfa/reset",
                             {{"reason", kReason}, {"step_up_token", step_up(srv, a)}}, a.token);
  EXPECT_EQ(self_reset.status, 204) << self_reset.raw;
  EXPECT_EQ(srv.get("/api/v1/auth/me", a.token).body["mfa_enabled"], false);
  auto overview = srv.get(kBase + "/security/overview", a.token).body;
  EXPECT_EQ(overview["legacy_admins_total"], 4);
  // op-a was the only operator enrolled and has just been reset, so none of the four remains
  // protected. Neither the deactivation nor the reset counts as a privilege change.
  EXPECT_EQ(overview["mfa_protected_administrators"], 0);
  EXPECT_EQ(overview["privilege_changes_24h"], 0);
  EXPECT_GE(overview["sensitive_actions_24h"].get<int>(), 3);
}

TEST(Platform, SecurityFiguresAndSessionOriginsComeFromSignIns) {
  TestServer srv(platform_seed());
  Operator a = operator_account(srv, "op-a");
  // Sends the sign-in directly so that a test can look at failures and add its own headers.
  auto sign_in = [&](const std::string& email, const std::string& password, const std::string& slug,
                     httplib::Headers headers = {}) {
    return srv.post("/api/v1/auth/login",
                    {{"email", email}, {"password", password}, {"organization_slug", slug}}, "",
                    std::move(headers));
  };
  // Adds five failures to op-c's single one for a total of 6; the agent and the unknown address
  // add nothing. Five failures put an account among the repeated ones, a single one does not.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(sign_in("op-b@ops.test", "wrong-pass", "ops").status, 401);
  // Only administrators' sign-ins are counted: a member's or an unknown address's are not.
  EXPECT_EQ(sign_in("agent@acme.test", "wrong-pass", "acme").status, 401);
  EXPECT_EQ(sign_in("nobody@ops.test", "wrong-pass", "ops").status, 401);
  EXPECT_EQ(sign_in("op-c@ops.test", "wrong-pass", "ops").status, 401);
  auto overview = srv.get(kBase + "/security/overview", a.token).body;
  EXPECT_EQ(overview["failed_logins_24h"], 6);
  EXPECT_EQ(overview["accounts_with_repeated_failures"], 1) << "op-b, not op-c";

  // The session remembers where it was started, as printable text of bounded length.
  std::string agent(300, 'x');
  auto ok = sign_in("op-c@ops.test", qt::kPassword, "ops",
                    {{"User-Agent", "Probe/1.0\t<b>desk</b> " + agent}});
  ASSERT_EQ(ok.status, 200) << ok.raw;
  std::string c = user_id(srv, a.token, "op-c@ops.test");
  auto sessions = srv.get(kBase + "/users/" + c + "/sessions", a.token).body["items"];
  // Only the successful sign-in created a session; op-c's earlier wrong password did not.
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(sessions[0]["ip_address"], "127.0.0.1");
  std::string shown = sessions[0]["user_agent"];
  // The transport refuses other control characters in a header outright (400).
  EXPECT_EQ(shown.find('\t'), std::string::npos) << shown;
  // The markup comes back unchanged, and one space separates it from the run of x: the text is
  // shortened but not escaped here.
  EXPECT_NE(shown.find("<b>desk</b> xxx"), std::string::npos) << shown;
  EXPECT_EQ(shown.size(), 256u);
}
