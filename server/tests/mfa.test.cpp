/*
 * Exercises two-factor sign-in over HTTP, from enrolment to recovery codes and switching it off.
 * Enrolment has two routes: a signed-in user enrols with an access token, while a role that
 * requires MFA enrols during login with the mfa_session_token from the login answer. From then on
 * a login yields only such a challenge, and login-verify trades the challenge plus a code for an
 * access token. A refused code answers 401 there and an unusable challenge 400, and the tests rely
 * on that difference. Two tests also open the server's database file directly.
 */
#include <gtest/gtest.h>

#include "storage/db.hpp"
#include "support.hpp"

using qt::Json;
using qt::TestServer;

namespace {

Json login_body(const std::string& email, const std::string& slug) {
  return {{"email", email}, {"password", qt::kPassword}, {"organization_slug", slug}};
}

// Self-service enrolment for a signed-in user; answers the secret and recovery codes.
std::pair<std::string, Json> enable_mfa(TestServer& srv, const std::string& token) {
  auto enroll = srv.post("/api/v1/auth/mfa/enroll", nullptr, token);
  EXPECT_EQ(enroll.status, 200) << enroll.raw;
  std::string secret = enroll.body["secret"];
  EXPECT_NE(enroll.body["provisioning_uri"].get<std::string>().find("secret=" + secret),
            std::string::npos);
  // Enrolling alone does not switch MFA on; a correct code has to confirm it. This also spends the
  // code of the current time step, so a caller that needs another code must take it from a
  // different step.
  auto verify = srv.post("/api/v1/auth/mfa/verify", {{"code", qt::totp(secret)}}, token);
  EXPECT_EQ(verify.status, 200) << verify.raw;
  return {secret, verify.body["recovery_codes"]};
}

}  // namespace

TEST(Mfa, RoleThatRequiresMfaEnrolsAtLogin) {
  TestServer srv;
  auto login = srv.post("/api/v1/auth/login", login_body("owner@globex.test", "globex"));
  ASSERT_EQ(login.status, 200);
  EXPECT_EQ(login.body["mfa_required"], true);
  EXPECT_EQ(login.body["mfa_enrollment_required"], true);
  // Neither an access token nor a cookie may be handed out before the second factor has passed.
  EXPECT_FALSE(login.body.contains("access_token"));
  EXPECT_TRUE(login.set_cookie().empty());
  std::string mfa = login.body["mfa_session_token"];

  auto enroll = srv.post("/api/v1/auth/mfa/login-enroll", {{"mfa_session_token", mfa}});
  ASSERT_EQ(enroll.status, 200) << enroll.raw;
  std::string secret = enroll.body["secret"];
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test.
  EXPECT_EQ(enroll.body["provisioning_uri"].get<std::string>().rfind("otpauth://totp/", 0), 0u);

  // A wrong code leaves the challenge usable: the same token succeeds in the next request.
  auto wrong =
      srv.post("/api/v1/auth/mfa/login-verify", {{"mfa_session_token", mfa}, {"code", "000000"}});
  EXPECT_EQ(wrong.status, 401);

  auto ok = srv.post("/api/v1/auth/mfa/login-verify",
                     {{"mfa_session_token", mfa}, {"code", qt::totp(secret)}});
  ASSERT_EQ(ok.status, 200) << ok.raw;
  EXPECT_FALSE(ok.cookie().empty());
  auto me = srv.get("/api/v1/auth/me", ok.body["access_token"]);
  EXPECT_EQ(me.body["mfa_enabled"], true);

  // The challenge is spent.
  auto again = srv.post("/api/v1/auth/mfa/login-verify",
                        {{"mfa_session_token", mfa}, {"code", qt::totp(secret)}});
  // The answer is 400 and not 401 because the challenge is refused, whatever the code.
  EXPECT_EQ(again.status, 400);

  // Next sign-in asks for a code, not for enrolment; one step of drift is accepted.
  auto next = srv.post("/api/v1/auth/login", login_body("owner@globex.test", "globex"));
  EXPECT_EQ(next.body["mfa_enrollment_required"], false);
  // The second argument of totp shifts the time step. Step 1 gives a different code from the one
  // already used in the first sign-in.
  auto drift = srv.post(
      "/api/v1/auth/mfa/login-verify",
      {{"mfa_session_token", next.body["mfa_session_token"]}, {"code", qt::totp(secret, 1)}});
  EXPECT_EQ(drift.status, 200) << drift.raw;
}

TEST(Mfa, CodesOutsideTheDriftWindowAndBadSessionsAreRefused) {
  TestServer srv;
  std::string token = srv.login("agent@acme.test");
  auto [secret, codes] = enable_mfa(srv, token);
  auto login = srv.post("/api/v1/auth/login", login_body("agent@acme.test", "acme"));
  std::string mfa = login.body["mfa_session_token"];
  // Three steps ahead is outside the accepted drift. This refusal also counts as the first wrong
  // code on the challenge.
  EXPECT_EQ(srv.post("/api/v1/auth/mfa/login-verify",
                     {{"mfa_session_token", mfa}, {"code", qt::totp(secret, 3)}})
                .status,
            401);
  // The code is right but the challenge does not exist, so the answer is 400.
  EXPECT_EQ(srv.post("/api/v1/auth/mfa/login-verify",
                     {{"mfa_session_token", "unknown"}, {"code", qt::totp(secret)}})
                .status,
            400);
  // Five wrong codes end the challenge, even for a right code afterwards.
  for (int i = 0; i < 4; ++i) {
    // Together with the out-of-window code above these four make five failures.
    srv.post("/api/v1/auth/mfa/login-verify", {{"mfa_session_token", mfa}, {"code", "111111"}});
  }
  EXPECT_EQ(srv.post("/api/v1/auth/mfa/login-verify",
                     {{"mfa_session_token", mfa}, {"code", qt::totp(secret)}})
                .status,
            400);
}

TEST(Mfa, ExpiredChallengeIsNoLongerValid) {
  TestServer srv;
  auto login = srv.post("/api/v1/auth/login", login_body("owner@globex.test", "globex"));
  std::string mfa = login.body["mfa_session_token"];
  {
    // Opens a second connection to the running server's file and sets every challenge's expiry to
    // 0, so no waiting is needed. The block drops the connection before the next request is sent.
    auto db = quorvia::storage::Db::open(srv.dir() + "/server.db");
    ASSERT_TRUE(db);
    (*db)->exec("UPDATE mfa_login_sessions SET expires_at = 0");
  }
  EXPECT_EQ(srv.post("/api/v1/auth/mfa/login-enroll", {{"mfa_session_token", mfa}}).status, 400);
}

TEST(Mfa, RecoveryCodeSignsInOnceAndIsStoredHashed) {
  TestServer srv;
  std::string token = srv.login("manager@acme.test");
  auto [secret, codes] = enable_mfa(srv, token);
  ASSERT_EQ(codes.size(), 10u);
  std::string code = codes[0];

  // Signs in afresh on each call, because a successful verify spends its challenge. The second use
  // of a code therefore fails with 401 for the code itself, not with 400 for an old challenge.
  auto verify_with = [&](const std::string& c) {
    auto login = srv.post("/api/v1/auth/login", login_body("manager@acme.test", "acme"));
    return srv.post("/api/v1/auth/mfa/login-verify",
                    {{"mfa_session_token", login.body["mfa_session_token"]}, {"code", c}});
  };
  EXPECT_EQ(verify_with(code).status, 200);
  EXPECT_EQ(verify_with(code).status, 401) << "a recovery code works once";

  auto db = quorvia::storage::Db::open(srv.dir() + "/server.db");
  ASSERT_TRUE(db);
  // Reads the codes of all users, but only the manager has enrolled here, so ten rows are
  // expected. The code spent above still has its row.
  auto st = (*db)->prepare("SELECT code_hash FROM recovery_codes");
  int rows = 0;
  while (st.step()) {
    ++rows;
    std::string stored = st.text(0);
    // Searches each stored value for every plain code, so a code kept inside a longer text would
    // be caught too.
    for (const auto& c : codes) EXPECT_EQ(stored.find(c.get<std::string>()), std::string::npos);
  }
  EXPECT_EQ(rows, 10);
}

TEST(Mfa, SelfServiceDisableAndRegenerateCheckPasswordAndCode) {
  TestServer srv;
  std::string token = srv.login("viewer@acme.test");
  auto [secret, codes] = enable_mfa(srv, token);
  // Enrolling again while MFA is on is a conflict, so an active secret cannot be replaced this
  // way.
  EXPECT_EQ(srv.post("/api/v1/auth/mfa/enroll", nullptr, token).status, 409);

  // The code is already spent as well, yet the password is the field reported.
  auto bad_password = srv.post("/api/v1/auth/mfa/recovery-codes/regenerate",
                               {{"password", "nope"}, {"code", qt::totp(secret)}}, token);
  EXPECT_EQ(bad_password.status, 422);
  EXPECT_EQ(bad_password.body["detail"]["field"], "password");
  // Codes are single-use: the step used to enable MFA cannot be replayed here.
  auto replay = srv.post("/api/v1/auth/mfa/recovery-codes/regenerate",
                         {{"password", qt::kPassword}, {"code", qt::totp(secret)}}, token);
  EXPECT_EQ(replay.status, 422);
  // The next step's code lies within the drift window and has not been used yet.
  auto regen = srv.post("/api/v1/auth/mfa/recovery-codes/regenerate",
                        {{"password", qt::kPassword}, {"code", qt::totp(secret, 1)}}, token);
  ASSERT_EQ(regen.status, 200) << regen.raw;
  EXPECT_EQ(regen.body["recovery_codes"].size(), 10u);
  EXPECT_NE(regen.body["recovery_codes"], codes);

  // Disabling takes the password without a code.
  EXPECT_EQ(srv.post("/api/v1/auth/mfa/disable", {{"password", "nope"}}, token).status, 422);
  auto off = srv.post("/api/v1/auth/mfa/disable", {{"password", qt::kPassword}}, token);
  EXPECT_EQ(off.status, 204);
  // The access token from before the change still works.
  EXPECT_EQ(srv.get("/api/v1/auth/me", token).body["mfa_enabled"], false);
  auto login = srv.post("/api/v1/auth/login", login_body("viewer@acme.test", "acme"));
  EXPECT_TRUE(login.body.contains("access_token"));
}

TEST(Mfa, SelfVerifyWithoutEnrolOrWithWrongCodeFails) {
  TestServer srv;
  std::string token = srv.login("agent@acme.test");
  // A well-formed code without a started enrolment gives 400, whereas the five-digit code below is
  // refused with 422 and names the field.
  EXPECT_EQ(srv.post("/api/v1/auth/mfa/verify", {{"code", "123456"}}, token).status, 400);
  srv.post("/api/v1/auth/mfa/enroll", nullptr, token);
  auto r = srv.post("/api/v1/auth/mfa/verify", {{"code", "12345"}}, token);
  EXPECT_EQ(r.status, 422);
  EXPECT_EQ(r.body["detail"]["field"], "code");
  EXPECT_EQ(srv.get("/api/v1/auth/me", token).body["mfa_enabled"], false);
}
