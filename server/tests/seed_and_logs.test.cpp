/*
 * Checks two properties that span many endpoints: the shipped demo data can be logged into, and
 * sensitive values do not reach the log. The first test walks the demo document and signs in each
 * member it lists. The second collects secrets while it makes requests and searches the log once
 * at the end, so any new request has to come before the call to logs().
 */
#include <gtest/gtest.h>

#include <fstream>

#include "support.hpp"

using qt::Json;
using qt::TestServer;

TEST(DemoData, SeedsEveryRoleASuperuserAndASecondWorkspace) {
  Json demo = qt::shipped_demo();
  // The server is seeded from the same document that the loops read, so emails, passwords and
  // slugs always match what it was given.
  TestServer srv(demo);
  std::set<std::string> roles;
  bool superuser = false;
  for (const auto& w : demo["workspaces"]) {
    for (const auto& m : w["members"]) {
      auto login = srv.post(
          "/api/v1/auth/login",
          {{"email", m["email"]}, {"password", m["password"]}, {"organization_slug", w["slug"]}});
      ASSERT_EQ(login.status, 200) << m["email"];
      // Such a login stops before a full session, so this member's role is not collected. Each
      // expected role therefore needs at least one member without MFA. The default of false covers
      // answers that lack the key.
      if (login.body.value("mfa_required", false)) continue;
      auto me = srv.get("/api/v1/auth/me", login.body["access_token"]);
      roles.insert(me.body["role_type"].get<std::string>());
      superuser = superuser || me.body["is_superuser"].get<bool>();
    }
  }
  // The set drops duplicates, and the equality also fails if the demo data brings in a sixth role.
  EXPECT_EQ(roles, (std::set<std::string>{"owner", "administrator", "manager", "agent", "viewer"}));
  EXPECT_TRUE(superuser);
  EXPECT_GE(demo["workspaces"].size(), 2u);
}

TEST(Logs, NeverContainPasswordsTokensSecretsCodesOrCookies) {
  TestServer srv;
  std::vector<std::string> secrets{qt::kPassword, qt::kTokenSecret};
  std::string cookie;
  std::string token = srv.login("agent@acme.test", "acme", &cookie, true);
  secrets.push_back(token);
  secrets.push_back(cookie);
  auto refreshed = srv.refresh(cookie);
  secrets.push_back(refreshed.body["access_token"]);
  secrets.push_back(refreshed.cookie());
  // Puts a listed secret into the query string, so a log line with the full URL would fail the
  // test.
  srv.call("GET", "/api/v1/customers?search=" + std::string(qt::kTokenSecret), "",
           {{"Authorization", "Bearer " + token}});

  // Enrolment must be verified before the next login, since only then does that login answer with
  // an mfa_session_token to collect.
  auto enroll = srv.post("/api/v1/auth/mfa/enroll", nullptr, token);
  std::string secret = enroll.body["secret"];
  std::string code = qt::totp(secret);
  auto verify = srv.post("/api/v1/auth/mfa/verify", {{"code", code}}, token);
  secrets.insert(secrets.end(), {secret, code, verify.body["recovery_codes"][0]});
  auto login = srv.post(
      "/api/v1/auth/login",
      {{"email", "agent@acme.test"}, {"password", qt::kPassword}, {"organization_slug", "acme"}});
  secrets.push_back(login.body["mfa_session_token"]);
  srv.post("/api/v1/auth/login", {{"email", "agent@acme.test"},
                                  {"password", "typo-password-77"},
                                  {"organization_slug", "acme"}});
  secrets.push_back("typo-password-77");
  srv.post("/api/v1/auth/register", {{"organization_name", "Leak Test"},
                                     {"organization_slug", "leak-test"},
                                     {"first_name", "L"},
                                     {"last_name", "T"},
                                     {"email", "leak@test.test"},
                                     {"password", "register-pass-99"}});
  secrets.push_back("register-pass-99");

  std::string logs = srv.logs();
  // Proves that the log was captured at all: in an empty log no secret would be found and the loop
  // would pass for nothing.
  EXPECT_NE(logs.find("POST /api/v1/auth/login 200"), std::string::npos) << logs;
  for (const auto& s : secrets) {
    // find("") matches at position 0, so a value that was never filled in would otherwise be
    // reported as a leak.
    ASSERT_FALSE(s.empty());
    EXPECT_EQ(logs.find(s), std::string::npos) << "log leaks a secret";
  }
}
