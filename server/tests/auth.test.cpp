/*
 * Tests login, refresh, logout and the me endpoint against a test server. A login yields an access
 * token, sent as a Bearer header, and a refresh token, carried in a cookie; both hang on one
 * session, so the tests end a session and then try each of them. A refresh token works once, which
 * means a test has to carry the newest cookie forward: showing a used one ends the session.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "storage/db.hpp"
#include "support.hpp"

using qt::Json;
using qt::TestServer;

TEST(Login, AnswersTokenCookieAndMeWithEveryField) {
  TestServer srv;
  // The address is sent with spaces and capitals on purpose; the me answer below must show it
  // trimmed and in lower case.
  auto r = srv.post("/api/v1/auth/login", {{"email", " Manager@ACME.test "},
                                           {"password", qt::kPassword},
                                           {"organization_slug", "acme"},
                                           {"remember_me", false}});
  ASSERT_EQ(r.status, 200) << r.raw;
  EXPECT_NE(r.header("Content-Type").find("application/json"), std::string::npos);
  std::string token = r.body["access_token"];
  std::string cookie = r.set_cookie();
  EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
  // The path keeps the client from sending the refresh cookie with requests outside the auth
  // routes.
  EXPECT_NE(cookie.find("Path=/api/v1/auth"), std::string::npos);
  EXPECT_EQ(cookie.find("Max-Age"), std::string::npos) << "session cookie without remember me";
  EXPECT_EQ(cookie.find("Secure"), std::string::npos) << "plain http must not set Secure";

  auto me = srv.get("/api/v1/auth/me", token);
  ASSERT_EQ(me.status, 200) << me.raw;
  for (const char* field :
       {"id", "email", "first_name", "last_name", "display_name", "role_type", "is_superuser",
        "mfa_enabled", "organization_id", "organization_name", "permissions", "feature_flags"}) {
    EXPECT_TRUE(me.body.contains(field)) << field;
  }
  EXPECT_EQ(me.body["email"], "manager@acme.test");
  EXPECT_EQ(me.body["role_type"], "manager");
  EXPECT_EQ(me.body["organization_name"], "Acme");
  EXPECT_EQ(me.body["feature_flags"]["new_automation_runs"], true);
  auto perms = me.body["permissions"].get<std::vector<std::string>>();
  // One key the manager holds and one the role lacks, so a list that simply contained every key
  // would fail as well.
  EXPECT_NE(std::find(perms.begin(), perms.end(), "customers.view"), perms.end());
  EXPECT_EQ(std::find(perms.begin(), perms.end(), "customers.delete"), perms.end());
}

TEST(Login, RememberMeGivesPersistentCookie) {
  TestServer srv;
  auto r = srv.post("/api/v1/auth/login", {{"email", "agent@acme.test"},
                                           {"password", qt::kPassword},
                                           {"organization_slug", "acme"},
                                           {"remember_me", true}});
  ASSERT_EQ(r.status, 200);
  // 2592000 seconds are 30 days of 86400 seconds.
  EXPECT_NE(r.set_cookie().find("Max-Age=2592000"), std::string::npos) << r.set_cookie();
}

// An unknown address and a wrong password give the same 401 text, so the answer does not tell
// which accounts exist. The two 403 cases use a correct password and fail on the workspace alone.
TEST(Login, FailuresCarryTheDetailsTheClientClassifies) {
  TestServer srv;
  struct Case {
    std::string email, password, slug;
    int status;
    std::string detail_part;
  } cases[] = {
      {"nobody@acme.test", qt::kPassword, "acme", 401, "invalid credentials"},
      {"agent@acme.test", "wrong password", "acme", 401, "invalid credentials"},
      {"agent@acme.test", qt::kPassword, "no-such-slug", 403, "no workspace exists"},
      {"agent@globex.test", qt::kPassword, "acme", 403, "don't have access"},
  };
  for (const auto& c : cases) {
    auto r =
        srv.post("/api/v1/auth/login",
                 {{"email", c.email}, {"password", c.password}, {"organization_slug", c.slug}});
    EXPECT_EQ(r.status, c.status) << c.email << " " << c.slug;
    std::string detail = r.body["detail"];
    // Lower-cases the answer so that capitals do not matter; the expected parts in the table must
    // therefore be lower case.
    std::transform(detail.begin(), detail.end(), detail.begin(), ::tolower);
    EXPECT_NE(detail.find(c.detail_part), std::string::npos) << detail;
  }
}

TEST(Login, SuspendedAccountIsRefusedWithSuspended) {
  Json seed = qt::test_seed();
  TestServer srv(seed);
  // Suspension is an administrative act no endpoint of this build offers yet.
  {
    // Edits the running server's database file through a second handle. This works because login
    // reads the status from the database, and the block drops the handle before the login is
    // tried.
    auto db = quorvia::storage::Db::open(srv.dir() + "/server.db");
    ASSERT_TRUE(db);
    (*db)->exec("UPDATE users SET status = 'suspended' WHERE email = 'viewer@acme.test'");
  }
  auto r = srv.post(
      "/api/v1/auth/login",
      {{"email", "viewer@acme.test"}, {"password", qt::kPassword}, {"organization_slug", "acme"}});
  EXPECT_EQ(r.status, 403);
  EXPECT_NE(r.raw.find("suspended"), std::string::npos) << r.raw;
}

TEST(Refresh, RotatesAndReuseOfAnOldTokenRevokesTheFamily) {
  TestServer srv;
  std::string first;
  std::string access = srv.login("agent@acme.test", "acme", &first);

  auto r1 = srv.refresh(first);
  ASSERT_EQ(r1.status, 200) << r1.raw;
  std::string second = r1.cookie();
  ASSERT_FALSE(second.empty());
  EXPECT_NE(second, first);
  std::string access2 = r1.body["access_token"];
  EXPECT_EQ(srv.get("/api/v1/auth/me", access2).status, 200);

  // The first cookie again: treated as stolen, the whole family ends.
  auto reuse = srv.refresh(first);
  EXPECT_EQ(reuse.status, 401);
  // This was the newest cookie and had not been used, yet it ends with the first one. The access
  // tokens below are refused too, although me accepted one of them moments ago, so a request
  // depends on the state of the session and not on the token alone.
  EXPECT_EQ(srv.refresh(second).status, 401);
  EXPECT_EQ(srv.get("/api/v1/auth/me", access2).status, 401);
  EXPECT_EQ(srv.get("/api/v1/auth/me", access).status, 401);
}

TEST(Refresh, WithoutOrWithUnknownCookieIs401) {
  TestServer srv;
  EXPECT_EQ(srv.call("POST", "/api/v1/auth/refresh").status, 401);
  EXPECT_EQ(srv.refresh("not-a-real-token").status, 401);
}

TEST(Refresh, FromForeignOriginIsRefused) {
  TestServer srv;
  std::string cookie;
  srv.login("agent@acme.test", "acme", &cookie);
  auto r = srv.call("POST", "/api/v1/auth/refresh", "",
                    {{"Cookie", "quorvia_refresh=" + cookie}, {"Origin", "https://evil.example"}});
  EXPECT_EQ(r.status, 403);
  // The cookie was not consumed by the refused call.
  auto ok = srv.call("POST", "/api/v1/auth/refresh", "",
                     {{"Cookie", "quorvia_refresh=" + cookie}, {"Origin", "quorvia://app"}});
  // Since a refresh token works once, the 200 shows that the foreign call was turned away before
  // the token was rotated.
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.header("Access-Control-Allow-Origin"), "quorvia://app");
}

TEST(Logout, EndsTheSessionAndClearsTheCookie) {
  TestServer srv;
  std::string cookie;
  std::string token = srv.login("agent@acme.test", "acme", &cookie);
  auto r =
      srv.call("POST", "/api/v1/auth/logout", "",
               {{"Cookie", "quorvia_refresh=" + cookie}, {"Authorization", "Bearer " + token}});
  EXPECT_EQ(r.status, 204);
  EXPECT_TRUE(r.raw.empty());
  // Max-Age=0 makes the client drop the cookie. The next two checks show that the server ended the
  // session as well, so a kept copy of either credential is useless.
  EXPECT_NE(r.set_cookie().find("Max-Age=0"), std::string::npos);
  EXPECT_EQ(srv.refresh(cookie).status, 401);
  EXPECT_EQ(srv.get("/api/v1/auth/me", token).status, 401);
  // Logging out without any credential still answers 204.
  EXPECT_EQ(srv.call("POST", "/api/v1/auth/logout").status, 204);
}

TEST(Logout, AllEndsEverySessionOfTheAccount) {
  TestServer srv;
  std::string c1, c2, other_cookie;
  std::string t1 = srv.login("agent@acme.test", "acme", &c1);
  // A remembered session, to show that logout-all reaches persistent logins too, using only the
  // token of the other session.
  std::string t2 = srv.login("agent@acme.test", "acme", &c2, true);
  std::string other = srv.login("viewer@acme.test", "acme", &other_cookie);

  EXPECT_EQ(srv.post("/api/v1/auth/logout-all", nullptr, t1).status, 204);
  EXPECT_EQ(srv.get("/api/v1/auth/me", t1).status, 401);
  EXPECT_EQ(srv.get("/api/v1/auth/me", t2).status, 401);
  EXPECT_EQ(srv.refresh(c2).status, 401);
  // Another account is untouched.
  EXPECT_EQ(srv.get("/api/v1/auth/me", other).status, 200);
  EXPECT_EQ(srv.refresh(other_cookie).status, 200);
  // Unlike plain logout, which answers 204 without credentials, this call needs an account to act
  // on.
  EXPECT_EQ(srv.post("/api/v1/auth/logout-all", nullptr).status, 401);
}

TEST(AccessToken, MissingForgedOrExpiredIs401) {
  TestServer srv;
  std::string token = srv.login("agent@acme.test");
  EXPECT_EQ(srv.get("/api/v1/auth/me").status, 401);
  EXPECT_EQ(srv.get("/api/v1/auth/me", "garbage").status, 401);
  std::string forged = token;
  // Makes sure the character really changes: an A becomes B, anything else becomes A.
  forged[forged.size() - 3] = forged[forged.size() - 3] == 'A' ? 'B' : 'A';
  EXPECT_EQ(srv.get("/api/v1/auth/me", forged).status, 401);
  // Has three parts split by dots where the text above has none, and must be refused in the same
  // way.
  auto r = srv.get("/api/v1/auth/me", "qv1.bm9wZQ.bm9wZQ");
  EXPECT_EQ(r.status, 401);
  EXPECT_TRUE(r.body["detail"].is_string());
}

TEST(RememberMe, SessionSurvivesARestartOfTheServer) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "quorvia-keep-XXXXXX").string();
  // mkdtemp writes the final name over the XXXXXX in place, so it needs the writable buffer of
  // tmpl.
  std::string dir = mkdtemp(tmpl.data());
  std::string cookie;
  {
    // The inner block ends the first server before the second opens the same directory. Only the
    // directory and the cookie carry over.
    TestServer first(qt::test_seed(), dir);
    first.login("agent@acme.test", "acme", &cookie, true);
  }
  TestServer second(qt::test_seed(), dir);
  auto r = second.refresh(cookie);
  EXPECT_EQ(r.status, 200) << r.raw;
  EXPECT_EQ(second.get("/api/v1/auth/me", r.body.value("access_token", "")).status, 200);
  // The directory was made by this test and has to outlive the first server, so the test removes
  // it itself.
  std::filesystem::remove_all(dir);
}
