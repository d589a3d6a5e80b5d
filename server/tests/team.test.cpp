/*
 * Exercises team administration over HTTP: invitations, suspension, deactivation, role changes and
 * profile edits. Each test starts its own server, signs in as one or more seeded members, looks up
 * role and membership ids by the current listing, and then acts on those ids. Refusals are checked
 * by status together with the message or the field they name, because several rules share a
 * status. Where a change should affect someone's access, the test signs in as that person or
 * reuses their earlier token to see it.
 */
#include <gtest/gtest.h>

#include "team_admin.hpp"

using qt::Json;
using qt::TestServer;

TEST(Team, InvitationJoinsWithTheRoleAndIsRefusedTwice) {
  TestServer srv;
  std::string admin = srv.login("administrator@acme.test");
  Json agent_role = qt::role_by_type(srv, admin, "agent");
  // The padded values show the clean-up: the email is trimmed and lower-cased, the department is
  // trimmed, and a message of only spaces is stored as null.
  auto inv = srv.post("/api/v1/team/invitations",
                      {{"email", "  Neo@Acme.TEST "},
                       {"role_id", agent_role["id"]},
                       {"department", " Support "},
                       {"message", "  "}},
                      admin);
  ASSERT_EQ(inv.status, 201) << inv.raw;
  EXPECT_EQ(inv.body["email"], "neo@acme.test");
  EXPECT_EQ(inv.body["status"], "pending");
  EXPECT_EQ(inv.body["department"], "Support");
  EXPECT_TRUE(inv.body["message"].is_null());
  // Kept from this answer because the listing leaves it out; the acceptance below depends on it.
  std::string token = inv.body["accept_token"];
  auto listed = srv.get("/api/v1/team/invitations", admin);
  ASSERT_EQ(listed.body.size(), 1u);
  EXPECT_FALSE(listed.body[0].contains("accept_token")) << "the token is shown once";

  // The email is now typed in its cleaned form, so the duplicate is found by the stored address
  // and not by the text first sent.
  auto again = srv.post("/api/v1/team/invitations",
                        {{"email", "neo@acme.test"}, {"role_id", agent_role["id"]}}, admin);
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(qt::detail(again), "A pending invitation already exists for this email.");

  // No access token is sent: the invitation token alone lets the newcomer create an account and
  // join.
  auto accepted = srv.post("/api/v1/team/invitations/accept", {{"token", token},
                                                               {"first_name", "Neo"},
                                                               {"last_name", "Anderson"},
                                                               {"password", qt::kPassword}});
  ASSERT_EQ(accepted.status, 201) << accepted.raw;
  EXPECT_EQ(accepted.body["organization_slug"], "acme");
  // The role and department chosen in the invitation must carry over to the membership.
  Json m = qt::member_by_email(srv, admin, "neo@acme.test");
  EXPECT_EQ(m["role_id"], agent_role["id"]);
  EXPECT_EQ(m["status"], "active");
  EXPECT_EQ(m["department"], "Support");
  EXPECT_FALSE(srv.login("neo@acme.test").empty());
  // A token works once. The second use is a conflict and does not update the account.
  auto reused =
      srv.post("/api/v1/team/invitations/accept", {{"token", token}, {"password", qt::kPassword}});
  EXPECT_EQ(reused.status, 409);
}

TEST(Team, BadInvitationsAreRefusedWithTheirMessage) {
  TestServer srv;
  std::string admin = srv.login("administrator@acme.test");
  std::string agent_role = qt::role_by_type(srv, admin, "agent")["id"];
  std::string owner_role = qt::role_by_type(srv, admin, "owner")["id"];
  struct Case {
    Json body;
    int status;
    std::string detail, field;
  } cases[] = {
      {{{"email", "not-an-address"}, {"role_id", agent_role}},
       422,
       "Invalid email address.",
       "email"},
      {{{"email", "MANAGER@acme.test"}, {"role_id", agent_role}},
       409,
       "This email is already a team member.",
       "email"},
      {{{"email", "x@acme.test"}, {"role_id", owner_role}},
       422,
       "Invitations cannot grant the owner role.",
       "role_id"},
      {{{"email", "x@acme.test"}, {"role_id", "nope"}}, 422, "Role is required.", "role_id"},
      {{{"email", "x@acme.test"}, {"role_id", agent_role}, {"message", std::string(1001, 'a')}},
       422,
       "message must be at most 1000 characters.",
       "message"},
  };
  for (const auto& c : cases) {
    auto r = srv.post("/api/v1/team/invitations", c.body, admin);
    EXPECT_EQ(r.status, c.status) << c.body.dump() << r.raw;
    EXPECT_EQ(qt::detail(r), c.detail) << c.body.dump();
    EXPECT_EQ(qt::field(r), c.field) << c.body.dump();
  }
  std::string agent = srv.login("agent@acme.test");
  // This body would be valid coming from an administrator, so the 403 comes from the agent's lack
  // of a grant.
  EXPECT_EQ(srv.post("/api/v1/team/invitations",
                     {{"email", "y@acme.test"}, {"role_id", agent_role}}, agent)
                .status,
            403);
}

TEST(Team, SuspensionEndsSessionsAndRefusesSignInUntilReactivated) {
  TestServer srv;
  std::string admin = srv.login("administrator@acme.test");
  std::string cookie;
  std::string agent = srv.login("agent@acme.test", "acme", &cookie);
  // Proves that the token works before the suspension, so the 401 below can only be its effect.
  ASSERT_EQ(srv.get("/api/v1/customers", agent).status, 200);
  std::string id = qt::member_by_email(srv, admin, "agent@acme.test")["membership_id"];

  auto suspended = srv.post("/api/v1/team/" + id + "/suspend", Json::object(), admin);
  ASSERT_EQ(suspended.status, 200) << suspended.raw;
  EXPECT_EQ(suspended.body["status"], "suspended");
  EXPECT_EQ(srv.get("/api/v1/customers", agent).status, 401) << "open sessions end";
  // The refresh cookie must fail too, or the member could trade it for a new access token.
  EXPECT_EQ(srv.refresh(cookie).status, 401);
  auto login = srv.post(
      "/api/v1/auth/login",
      {{"email", "agent@acme.test"}, {"password", qt::kPassword}, {"organization_slug", "acme"}});
  // The password is right, so the refusal is 403 and not the 401 that ended sessions get.
  EXPECT_EQ(login.status, 403) << login.raw;

  auto back = srv.post("/api/v1/team/" + id + "/reactivate", Json::object(), admin);
  ASSERT_EQ(back.status, 200);
  EXPECT_FALSE(srv.login("agent@acme.test").empty());
  // The flag stays true once set, so the entry may stand anywhere in the log. The default in
  // value() covers entries without an action.
  bool audited = false;
  for (const auto& e : srv.get("/api/v1/audit", srv.login("owner@acme.test")).body) {
    audited = audited || e.value("action", "") == "team_member.suspended";
  }
  EXPECT_TRUE(audited);
}

TEST(Team, DeactivationTransfersOpenTicketsAndRefusesSignIn) {
  TestServer srv;
  std::string admin = srv.login("administrator@acme.test");
  std::string manager_id = qt::member_by_email(srv, admin, "manager@acme.test")["membership_id"];
  std::string agent_id = qt::member_by_email(srv, admin, "agent@acme.test")["membership_id"];
  // Both tickets go to the agent, so the count moves from 2 to 0 on the agent and from 0 to 2 on
  // the manager.
  for (int i = 0; i < 2; ++i) {
    auto t = srv.post(
        "/api/v1/tickets",
        {{"title", "Ticket " + std::to_string(i)}, {"assigned_membership_id", agent_id}}, admin);
    ASSERT_EQ(t.status, 201) << t.raw;
  }
  EXPECT_EQ(qt::member_by_email(srv, admin, "agent@acme.test")["assigned_ticket_count"], 2);
  // Handing tickets to the member who is leaving is refused. The answer names the field
  // to_membership_id, although the request's key is transfer_to. Nothing changes, so the valid
  // call below still finds both tickets.
  auto bad =
      srv.post("/api/v1/team/" + agent_id + "/deactivate", {{"transfer_to", agent_id}}, admin);
  EXPECT_EQ(bad.status, 422);
  EXPECT_EQ(qt::field(bad), "to_membership_id");
  auto done =
      srv.post("/api/v1/team/" + agent_id + "/deactivate", {{"transfer_to", manager_id}}, admin);
  ASSERT_EQ(done.status, 200) << done.raw;
  EXPECT_EQ(done.body["status"], "deactivated");
  EXPECT_TRUE(done.body["deactivated_at"].is_string());
  EXPECT_EQ(done.body["assigned_ticket_count"], 0);
  EXPECT_EQ(qt::member_by_email(srv, admin, "manager@acme.test")["assigned_ticket_count"], 2);
  auto refused = srv.post(
      "/api/v1/auth/login",
      {{"email", "agent@acme.test"}, {"password", qt::kPassword}, {"organization_slug", "acme"}});
  EXPECT_EQ(refused.status, 403) << refused.raw;
  // Deactivation outranks suspension: a deactivated member cannot be moved to suspended.
  auto suspend = srv.post("/api/v1/team/" + agent_id + "/suspend", Json::object(), admin);
  EXPECT_EQ(qt::detail(suspend), "Cannot suspend a deactivated member.");
}

TEST(Team, OwnerAndSelfProtections) {
  TestServer srv;
  std::string owner = srv.login("owner@acme.test");
  std::string admin = srv.login("administrator@acme.test");
  std::string owner_id = qt::member_by_email(srv, admin, "owner@acme.test")["membership_id"];
  std::string admin_id =
      qt::member_by_email(srv, admin, "administrator@acme.test")["membership_id"];
  std::string viewer_role = qt::role_by_type(srv, admin, "viewer")["id"];
  std::string owner_role = qt::role_by_type(srv, admin, "owner")["id"];
  // The rows are all refusals, so they leave the roles as seeded for the steps after the loop. An
  // administrator changing an owner's role gets 403, while the rules on owners and on oneself give
  // 409. Asking for the owner role for oneself gets the own-role message, and an owner is bound by
  // that rule as well.
  struct Case {
    std::string who, path;
    Json body;
    int status;
    std::string detail;
  } cases[] = {
      {admin, "/" + owner_id + "/suspend", Json::object(), 409, "Owners cannot be suspended."},
      {admin, "/" + owner_id + "/deactivate", Json::object(), 409, "Owners cannot be deactivated."},
      {admin,
       "/" + owner_id + "/role",
       {{"role_id", viewer_role}},
       403,
       "Only an owner can change an owner's role."},
      {admin,
       "/" + admin_id + "/role",
       {{"role_id", viewer_role}},
       409,
       "You cannot change your own role."},
      {admin, "/" + admin_id + "/suspend", Json::object(), 409, "You cannot suspend yourself."},
      {owner,
       "/" + owner_id + "/role",
       {{"role_id", viewer_role}},
       409,
       "You cannot change your own role."},
      {admin,
       "/" + admin_id + "/role",
       {{"role_id", owner_role}},
       409,
       "You cannot change your own role."},
      {admin, "/nope/suspend", Json::object(), 404, "Member nope not found."},
  };
  for (const auto& c : cases) {
    // Each path is appended to the team address, so a row carries only the member id and the
    // action.
    auto r = srv.post("/api/v1/team" + c.path, c.body, c.who);
    EXPECT_EQ(r.status, c.status) << c.path << r.raw;
    EXPECT_EQ(qt::detail(r), c.detail) << c.path;
  }
  // An owner may hand the owner role on, then step down while another owner remains.
  std::string manager_id = qt::member_by_email(srv, admin, "manager@acme.test")["membership_id"];
  auto promoted =
      srv.post("/api/v1/team/" + manager_id + "/role", {{"role_id", owner_role}}, owner);
  ASSERT_EQ(promoted.status, 200) << promoted.raw;
  std::string new_owner = srv.login("manager@acme.test");
  // The new owner has to do this, since the first owner may not change their own role.
  auto demoted =
      srv.post("/api/v1/team/" + owner_id + "/role", {{"role_id", viewer_role}}, new_owner);
  EXPECT_EQ(demoted.status, 200) << demoted.raw;
  // The former owner can still sign in, but the owner role they just lost is needed to change
  // another owner's role, so the attempt is refused.
  auto last = srv.post("/api/v1/team/" + manager_id + "/role", {{"role_id", viewer_role}},
                       srv.login("owner@acme.test"));
  EXPECT_EQ(last.status, 403) << "the former owner is a viewer now";
}

TEST(Team, LastOwnerCannotBeDemoted) {
  TestServer srv;
  std::string owner = srv.login("owner@acme.test");
  std::string admin_role = qt::role_by_type(srv, owner, "administrator")["id"];
  std::string owner_role = qt::role_by_type(srv, owner, "owner")["id"];
  // The role and member ids are read up front, while the first owner's token still has its full
  // rights.
  std::string manager_id = qt::member_by_email(srv, owner, "manager@acme.test")["membership_id"];
  ASSERT_EQ(
      srv.post("/api/v1/team/" + manager_id + "/role", {{"role_id", owner_role}}, owner).status,
      200);
  std::string second = srv.login("manager@acme.test");
  std::string first_id = qt::member_by_email(srv, owner, "owner@acme.test")["membership_id"];
  // With two owners one may demote the other; the one left is the last owner.
  ASSERT_EQ(
      srv.post("/api/v1/team/" + first_id + "/role", {{"role_id", admin_role}}, second).status,
      200);
  // The second owner is now the only one, and no other owner is left to demote them. Their own
  // attempt goes through a profile patch instead of the role address and still meets the own-role
  // rule, as the message shows.
  auto r = srv.patch("/api/v1/team/" + manager_id, {{"role_id", admin_role}}, second);
  EXPECT_EQ(r.status, 409);
  EXPECT_EQ(qt::detail(r), "You cannot change your own role.");
  // Read back to confirm that the refused patch left the owner role in place.
  EXPECT_EQ(qt::member_by_email(srv, second, "manager@acme.test")["role_id"], owner_role);
}

TEST(Team, ProfileEditValidatesAndKeepsOtherWorkspacesApart) {
  TestServer srv;
  std::string admin = srv.login("administrator@acme.test");
  std::string id = qt::member_by_email(srv, admin, "agent@acme.test")["membership_id"];
  auto ok = srv.patch("/api/v1/team/" + id,
                      {{"first_name", " Amina "},
                       {"last_name", "Otieno"},
                       {"phone", "+254 700 1"},
                       {"job_title", "Lead"},
                       {"language", "sw"}},
                      admin);
  ASSERT_EQ(ok.status, 200) << ok.raw;
  // The display name is built from the two names after trimming, so " Amina " and "Otieno" give
  // "Amina Otieno".
  EXPECT_EQ(ok.body["display_name"], "Amina Otieno");
  EXPECT_EQ(ok.body["language"], "sw");
  EXPECT_EQ(ok.body["job_title"], "Lead");
  struct Case {
    Json body;
    std::string field;
  } cases[] = {{{{"first_name", "  "}}, "first_name"},
               {{{"email", "manager@acme.test"}}, "email"},
               {{{"email", "nope"}}, "email"},
               {{{"language", "de"}}, "language"},
               {{{"phone", "call me"}}, "phone"}};
  for (const auto& c : cases) {
    auto r = srv.patch("/api/v1/team/" + id, c.body, admin);
    // Either status passes because the rows mix malformed values with an email that another member
    // already uses. The field check below is the exact one.
    EXPECT_TRUE(r.status == 422 || r.status == 409) << c.body.dump() << r.raw;
    EXPECT_EQ(qt::field(r), c.field) << c.body.dump();
  }
  // Another workspace's member is not found from here.
  std::string globex = srv.login("agent@globex.test", "globex");
  // The id is real and read with its own workspace's token, so the 404 answers come from the
  // workspace boundary and not from a made-up id.
  std::string globex_id = qt::member_by_email(srv, globex, "agent@globex.test")["membership_id"];
  EXPECT_EQ(srv.post("/api/v1/team/" + globex_id + "/suspend", Json::object(), admin).status, 404);
  EXPECT_EQ(srv.patch("/api/v1/team/" + globex_id, {{"first_name", "X"}}, admin).status, 404);
}

TEST(Team, AcceptLinkPreviewsTheInvitationAndAnExistingAccountJoinsWithItsPassword) {
  TestServer srv;
  std::string admin = srv.login("administrator@acme.test");
  std::string agent_role = qt::role_by_type(srv, admin, "agent")["id"];
  auto fresh = srv.post("/api/v1/team/invitations",
                        {{"email", "fresh@acme.test"}, {"role_id", agent_role}}, admin);
  ASSERT_EQ(fresh.status, 201) << fresh.raw;
  // The preview needs only the invitation token, no sign-in, so the page can show who is invited,
  // where and as what before an account exists.
  auto preview =
      srv.post("/api/v1/team/invitations/preview", {{"token", fresh.body["accept_token"]}});
  ASSERT_EQ(preview.status, 200) << preview.raw;
  EXPECT_EQ(preview.body["email"], "fresh@acme.test");
  EXPECT_EQ(preview.body["organization_slug"], "acme");
  EXPECT_EQ(preview.body["role_name"], "Agent");
  // Tells the page whether to ask for a new password or for the one the account already has.
  EXPECT_EQ(preview.body["has_account"], false);
  // One body has an unknown token and the other has none; either refusal status is accepted for
  // both.
  for (const Json& bad : {Json{{"token", "nope"}}, Json::object()}) {
    auto r = srv.post("/api/v1/team/invitations/preview", bad);
    EXPECT_TRUE(r.status == 404 || r.status == 422) << r.raw;
  }

  // An address that already has an account (a member of another workspace) joins with its
  // own password; a wrong one is refused without reading as an expired session.
  auto other = srv.post("/api/v1/team/invitations",
                        {{"email", "owner@globex.test"}, {"role_id", agent_role}}, admin);
  ASSERT_EQ(other.status, 201) << other.raw;
  std::string token = other.body["accept_token"];
  EXPECT_EQ(srv.post("/api/v1/team/invitations/preview", {{"token", token}}).body["has_account"],
            true);
  auto wrong = srv.post("/api/v1/team/invitations/accept",
                        {{"token", token}, {"password", "not-the-password"}});
  EXPECT_EQ(wrong.status, 403) << wrong.raw;
  EXPECT_EQ(qt::detail(wrong), "Incorrect password for this account.");
  // The same token still works here, so neither the preview nor the wrong password used up the
  // invitation.
  auto joined =
      srv.post("/api/v1/team/invitations/accept", {{"token", token}, {"password", qt::kPassword}});
  ASSERT_EQ(joined.status, 201) << joined.raw;
  // Once accepted, the invitation cannot even be previewed.
  EXPECT_EQ(srv.post("/api/v1/team/invitations/preview", {{"token", token}}).status, 409);
  // The person owns Globex, where owners must use MFA, but joins Acme as an agent. Acme's seed
  // sets no such rule, so the plain sign-in succeeds.
  EXPECT_FALSE(srv.login("owner@globex.test", "acme").empty());
}
