/*
 * Exercises the role endpoints over HTTP, from the rules for names and system roles to who may
 * grant what. Most tests log in as the owner, prepare roles through the API and then repeat a
 * request as a weaker user or from another workspace. Permissions are read back through the role,
 * through /auth/me and through the status of ordinary requests. Setup steps use ASSERT where later
 * lines would make no sense without them.
 */
#include <gtest/gtest.h>

#include "team_admin.hpp"

using qt::Json;
using qt::TestServer;

namespace {

// Returns the body even when the status is not the expected one, because EXPECT_EQ records the
// failure and carries on. Callers that read "id" from the result depend on the create having
// worked.
Json create_role(TestServer& srv, const std::string& token, const Json& body, int expect = 201) {
  auto r = srv.post("/api/v1/roles", body, token);
  EXPECT_EQ(r.status, expect) << r.raw;
  return r.body;
}

}  // namespace

TEST(Roles, RoleRulesHoldOnTheServer) {
  TestServer srv;
  std::string owner = srv.login("owner@acme.test");
  // Stored without its outer spaces. The duplicate case below sends "SUPPORT lead " and must
  // clash, which needs both trimming and a comparison that ignores letter case.
  Json custom =
      create_role(srv, owner, {{"name", " Support Lead "}, {"permissions", {"inbox.view"}}});
  std::string custom_id = custom["id"];
  std::string owner_role = qt::role_by_type(srv, owner, "owner")["id"];
  std::string manager_role = qt::role_by_type(srv, owner, "manager")["id"];
  std::string agent_role = qt::role_by_type(srv, owner, "agent")["id"];
  std::string html_name = "<b>Boss</b>";
  // An empty field marks refusals that concern the role as a whole rather than one input, such as
  // editing a system role. The 422 cases and the name clash each point at the key that caused
  // them.
  struct Case {
    std::string method, path;
    Json body;
    int status;
    std::string detail, field;
  } cases[] = {
      {"POST",
       "/api/v1/roles",
       {{"name", std::string(500, 'r')}},
       422,
       "Role name must be at most 80 characters.",
       "name"},
      {"POST",
       "/api/v1/roles",
       {{"name", html_name}},
       422,
       "Role name cannot contain HTML.",
       "name"},
      {"POST", "/api/v1/roles", {{"name", "   "}}, 422, "Role name is required.", "name"},
      {"POST",
       "/api/v1/roles",
       {{"name", "SUPPORT lead "}},
       409,
       "A role named \"SUPPORT lead\" already exists.",
       "name"},
      {"POST",
       "/api/v1/roles",
       {{"name", "X"}, {"permissions", {"inbox.fly"}}},
       422,
       "Unknown permission key: inbox.fly.",
       "permissions"},
      {"PATCH",
       "/api/v1/roles/" + manager_role,
       {{"name", "Managers"}},
       409,
       "System roles cannot be edited.",
       ""},
      {"PUT",
       "/api/v1/roles/" + owner_role + "/permissions",
       {{"permissions", Json::array()}},
       409,
       "Owner permissions cannot be modified.",
       ""},
      {"DELETE", "/api/v1/roles/" + agent_role, nullptr, 409, "System roles cannot be deleted.",
       ""},
      {"POST", "/api/v1/roles/" + owner_role + "/default", Json::object(), 409,
       "The owner role cannot be the default role.", ""},
      {"PATCH", "/api/v1/roles/nope", {{"name", "Y"}}, 404, "Role nope not found.", ""},
  };
  // None of these requests may succeed, so they can share one server and the order of the cases
  // does not matter. Only the custom role created above has to exist first, for the name clash.
  for (const auto& c : cases) {
    auto r = qt::send(srv, c.method, c.path, c.body, owner);
    EXPECT_EQ(r.status, c.status) << c.method << " " << c.path << " " << r.raw;
    EXPECT_EQ(qt::detail(r), c.detail) << c.method << " " << c.path;
    EXPECT_EQ(qt::field(r), c.field) << c.method << " " << c.path;
  }
  // Renaming a role to its own name in other letter case is no clash.
  auto renamed = srv.patch("/api/v1/roles/" + custom_id, {{"name", "support LEAD"}}, owner);
  EXPECT_EQ(renamed.status, 200) << renamed.raw;
  // A system manager role's permissions may change.
  auto narrowed = qt::send(srv, "PUT", "/api/v1/roles/" + manager_role + "/permissions",
                           {{"permissions", {"dashboard.view", "inbox.view"}}}, owner);
  EXPECT_EQ(narrowed.status, 200) << narrowed.raw;
  // Compares the whole list, so a key left over from the manager's earlier permissions would fail
  // here, as would a different order.
  EXPECT_EQ(narrowed.body["permissions"], Json({"dashboard.view", "inbox.view"}));
}

// Follows one session across a permission change. The clerk logs in once, and the token from that
// login is used before and after the role is narrowed, so permissions must be looked up per
// request and not frozen into the token.
TEST(Roles, NarrowingARoleRefusesItsHoldersAtTheirNextRequest) {
  TestServer srv;
  std::string owner = srv.login("owner@acme.test");
  Json role = create_role(srv, owner,
                          {{"name", "Catalogue clerk"},
                           {"permissions", {"dashboard.view", "products.view", "customers.view"}}});
  std::string id = role["id"];
  ASSERT_FALSE(qt::join_as(srv, owner, "clerk@acme.test", id).empty());
  std::string clerk = srv.login("clerk@acme.test");
  // This 200 is the baseline for the 403 further down: without it, a clerk who could never read
  // customers would pass the test too.
  ASSERT_EQ(srv.get("/api/v1/customers", clerk).status, 200);
  auto me = srv.get("/api/v1/auth/me", clerk).body;
  EXPECT_EQ(me["permissions"].size(), 3u);
  EXPECT_EQ(me["role_name"], "Catalogue clerk") << "the session names the real role";
  EXPECT_EQ(me["role_id"], id);

  // PUT replaces the set instead of adding to it: customers.view is taken away simply by leaving
  // it out.
  auto r = qt::send(srv, "PUT", "/api/v1/roles/" + id + "/permissions",
                    {{"permissions", {"dashboard.view", "products.view"}}}, owner);
  ASSERT_EQ(r.status, 200) << r.raw;
  EXPECT_EQ(srv.get("/api/v1/customers", clerk).status, 403) << "the same token, refused at once";
  EXPECT_EQ(srv.get("/api/v1/products", clerk).status, 200);
  EXPECT_EQ(srv.get("/api/v1/auth/me", clerk).body["permissions"],
            Json({"dashboard.view", "products.view"}));

  // Relies on role_by_type finding the role made above. Its one member is the clerk, and that
  // membership is what makes the delete a 409.
  EXPECT_EQ(qt::role_by_type(srv, owner, "custom")["member_count"], 1);
  auto del = qt::send(srv, "DELETE", "/api/v1/roles/" + id, nullptr, owner);
  EXPECT_EQ(del.status, 409);
  EXPECT_EQ(qt::detail(del), "Cannot delete a role that has members assigned.");
}

// Tries three ways around the limits on granting: naming a key the caller lacks, copying a role
// that has it, and editing a role without the right to touch high-risk keys. The first two use the
// administrator, the third a custom role built for the purpose.
TEST(Roles, NobodyGrantsWhatTheyDoNotHold) {
  TestServer srv;
  std::string owner = srv.login("owner@acme.test");
  std::string admin = srv.login("administrator@acme.test");
  // The administrator lacks billing.manage, an owner-only right.
  auto escalate =
      srv.post("/api/v1/roles", {{"name", "Sneaky"}, {"permissions", {"billing.manage"}}}, admin);
  EXPECT_EQ(escalate.status, 403) << escalate.raw;
  std::string owner_role = qt::role_by_type(srv, owner, "owner")["id"];
  // Copying the owner role would hand over billing.manage without ever naming it, so duplication
  // has to apply the same check as creation.
  EXPECT_EQ(srv.post("/api/v1/roles/" + owner_role + "/duplicate", Json::object(), admin).status,
            403);
  // Without roles.manage, high-risk keys do not move either way.
  Json limited = create_role(srv, owner,
                             {{"name", "Role editor"},
                              {"permissions",
                               {"roles.view", "roles.edit", "roles.manage_permissions",
                                "broadcasts.send", "inbox.view"}}});
  ASSERT_FALSE(qt::join_as(srv, owner, "editor@acme.test", limited["id"]).empty());
  std::string editor = srv.login("editor@acme.test");
  // The editor does hold roles.manage_permissions, so the refusal has to come from the high-risk
  // check. The new list only removes keys (roles.edit, roles.manage_permissions and
  // broadcasts.send), which shows that taking such a key away is guarded as well as adding one.
  auto risky =
      qt::send(srv, "PUT", "/api/v1/roles/" + limited["id"].get<std::string>() + "/permissions",
               {{"permissions", {"roles.view", "inbox.view"}}}, editor);
  EXPECT_EQ(risky.status, 403) << risky.raw;
  EXPECT_EQ(qt::detail(risky), "Changing high-risk permissions requires roles.manage.");
}

TEST(Roles, OneDefaultRoleAndUniqueCopies) {
  TestServer srv;
  std::string owner = srv.login("owner@acme.test");
  Json a = create_role(srv, owner, {{"name", "Night shift"}, {"is_default", true}});
  // Each true flag adds 1, so the sum is 1 only when exactly one role is the default. Had an
  // earlier default kept its flag beside "Night shift", it would be 2.
  int defaults = 0;
  for (const auto& r : srv.get("/api/v1/roles", owner).body)
    defaults += r["is_default"].get<bool>();
  EXPECT_EQ(defaults, 1);
  EXPECT_TRUE(a["is_default"].get<bool>());
  std::string agent_role = qt::role_by_type(srv, owner, "agent")["id"];
  auto set = srv.post("/api/v1/roles/" + agent_role + "/default", Json::object(), owner);
  ASSERT_EQ(set.status, 200);
  for (const auto& r : srv.get("/api/v1/roles", owner).body) {
    // Checks both directions at once: the agent role must carry the flag, and every other role,
    // "Night shift" included, must have lost it.
    EXPECT_EQ(r["is_default"].get<bool>(), r["id"] == agent_role) << r["name"];
  }
  // Two copies in a row make the second one meet the name "Copy of Agent" already in use, which is
  // where the "(2)" comes from.
  auto c1 = srv.post("/api/v1/roles/" + agent_role + "/duplicate", Json::object(), owner);
  auto c2 = srv.post("/api/v1/roles/" + agent_role + "/duplicate", Json::object(), owner);
  ASSERT_EQ(c1.status, 201);
  EXPECT_EQ(c1.body["name"], "Copy of Agent");
  EXPECT_EQ(c2.body["name"], "Copy of Agent (2)");
  EXPECT_EQ(c1.body["role_type"], "custom");
  // The agent role is the default at this point, so this shows that a copy leaves the flag behind
  // and the single default stays single.
  EXPECT_EQ(c1.body["is_default"], false);
  EXPECT_EQ(c1.body["permissions"], qt::role_by_type(srv, owner, "agent")["permissions"]);
  // A copy is an ordinary custom role, and with no members assigned it can be deleted, unlike the
  // system role it was made from.
  auto gone =
      qt::send(srv, "DELETE", "/api/v1/roles/" + c2.body["id"].get<std::string>(), nullptr, owner);
  EXPECT_EQ(gone.status, 204);
  // Another workspace's roles are neither listed nor reachable from here.
  std::string globex = srv.login("agent@globex.test", "globex");
  Json theirs = srv.get("/api/v1/roles", globex).body;
  // Acme has gained "Night shift" and a copy by now, so a list that mixed workspaces would be
  // longer than five. The ASSERT also guards the index on the next line.
  ASSERT_EQ(theirs.size(), 5u);
  std::string their_agent = theirs[3]["id"];
  // The owner may duplicate roles in acme, so this 404 comes from the workspace boundary. It is
  // the same status an unknown id such as "nope" gets.
  EXPECT_EQ(srv.post("/api/v1/roles/" + their_agent + "/duplicate", Json::object(), owner).status,
            404);
  EXPECT_EQ(qt::send(srv, "PUT", "/api/v1/roles/" + their_agent + "/permissions",
                     {{"permissions", Json::array()}}, owner)
                .status,
            404);
}
