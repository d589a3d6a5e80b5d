/*
 * Checks the rules that hold across the API, mostly through the customers endpoints: idempotency
 * keys, version checks, permissions, workspace separation, paging, malformed bodies, CORS and
 * token expiry. The tests send requests to a TestServer of their own and compare status, body and
 * headers. Several follow a refused write with a read, to show that nothing was stored. The exact
 * totals depend on the customers and members that the test seed provides.
 */
#include <gtest/gtest.h>
#include <openssl/hmac.h>

#include "core/crypto.hpp"
#include "support.hpp"

using qt::Json;
using qt::TestServer;

TEST(Contract, IdempotencyKeyAppliesAWriteOnce) {
  TestServer srv;
  std::string token = srv.login("agent@acme.test");
  httplib::Headers key{{"X-Idempotency-Key", "create-once-1"}};
  Json body{{"display_name", "Repeat Buyer"}, {"primary_phone", "+254711000111"}};
  auto first = srv.post("/api/v1/customers", body, token, key);
  ASSERT_EQ(first.status, 201) << first.raw;
  auto second = srv.post("/api/v1/customers", body, token, key);
  EXPECT_EQ(second.status, 201);
  EXPECT_EQ(second.body, first.body);
  // The repeat gets the first answer again, including its 201, so this header is how a client can
  // tell a replay from a new write.
  EXPECT_EQ(second.header("Idempotent-Replayed"), "true");

  auto list = srv.get("/api/v1/customers?search=Repeat%20Buyer", token);
  EXPECT_EQ(list.body["total"], 1);
  // The same key under another account is another write.
  std::string other = srv.login("manager@acme.test");
  EXPECT_EQ(srv.post("/api/v1/customers", body, other, key).status, 201);
  EXPECT_EQ(srv.get("/api/v1/customers?search=Repeat%20Buyer", token).body["total"], 2);
  // Reusing a key for a different request is refused rather than answered wrongly.
  auto id = first.body["id"].get<std::string>();
  EXPECT_EQ(srv.patch("/api/v1/customers/" + id, {{"display_name", "x"}}, token, key).status, 422);
}

TEST(Contract, StaleExpectedVersionIs409AndCurrentOneBumpsIt) {
  TestServer srv;
  std::string token = srv.login("agent@acme.test");
  auto created = srv.post("/api/v1/customers", {{"display_name", "Versioned"}}, token);
  std::string path = "/api/v1/customers/" + created.body["id"].get<std::string>();
  EXPECT_EQ(created.body["version"], 1);

  auto updated = srv.patch(path, {{"display_name", "Versioned 2"}, {"expected_version", 1}}, token);
  ASSERT_EQ(updated.status, 200) << updated.raw;
  EXPECT_EQ(updated.body["version"], 2);
  // The update above raised the version to 2, so expecting 1 means writing over a change this
  // caller has not seen. The read below confirms that the name was left alone.
  auto stale = srv.patch(path, {{"display_name", "Lost update"}, {"expected_version", 1}}, token);
  EXPECT_EQ(stale.status, 409);
  EXPECT_TRUE(stale.body["detail"].is_string());
  EXPECT_EQ(srv.get(path, token).body["display_name"], "Versioned 2");
  // The text "2" equals the current version, yet it must be refused for its type: 422, not 409 and
  // not a quiet conversion.
  auto typed = srv.patch(path, {{"expected_version", "2"}}, token);
  EXPECT_EQ(typed.status, 422);
  EXPECT_EQ(typed.body["detail"]["field"], "expected_version");
}

TEST(Contract, MissingPermissionIs403) {
  TestServer srv;
  std::string viewer = srv.login("viewer@acme.test");
  EXPECT_EQ(srv.get("/api/v1/customers", viewer).status, 200);
  auto r = srv.post("/api/v1/customers", {{"display_name", "Nope"}}, viewer);
  EXPECT_EQ(r.status, 403);
  // The answer names the missing permission, so a caller can tell what to ask for.
  EXPECT_NE(r.body["detail"].get<std::string>().find("customers.create"), std::string::npos);
  EXPECT_EQ(srv.get("/api/v1/customers?search=Nope", viewer).body["total"], 0);
  EXPECT_EQ(srv.get("/api/v1/customers").status, 401);
}

TEST(Contract, AnotherWorkspacesRecordIsInvisible) {
  TestServer srv;
  std::string globex = srv.login("agent@globex.test", "globex");
  auto theirs = srv.get("/api/v1/customers", globex);
  // Asserted, not merely expected, because the next line reads the first item and needs it to
  // exist.
  ASSERT_EQ(theirs.body["total"], 1);
  std::string id = theirs.body["items"][0]["id"];

  std::string acme = srv.login("owner@acme.test");
  EXPECT_EQ(srv.get("/api/v1/customers/" + id, acme).status, 404);
  // Writing gives the same 404 as reading, so neither reveals that the id exists in another
  // workspace.
  EXPECT_EQ(srv.patch("/api/v1/customers/" + id, {{"display_name", "Hijack"}}, acme).status, 404);
  auto mine = srv.get("/api/v1/customers?search=Globex", acme);
  EXPECT_EQ(mine.body["total"], 0);
  EXPECT_EQ(srv.get("/api/v1/customers/" + id, globex).body["display_name"],
            "Globex Secret Customer");
}

TEST(Contract, PageNumberedListAnswersTheEnvelope) {
  TestServer srv;
  std::string token = srv.login("agent@acme.test");
  auto p3 = srv.get("/api/v1/customers?page=3&page_size=3", token);
  ASSERT_EQ(p3.status, 200);
  // Seven customers at 3 per page make 3 pages, rounding 7/3 up. The first two hold 6, so page 3
  // has 1 item while total still counts all 7.
  EXPECT_EQ(p3.body["total"], 7);
  EXPECT_EQ(p3.body["page"], 3);
  EXPECT_EQ(p3.body["page_size"], 3);
  EXPECT_EQ(p3.body["pages"], 3);
  EXPECT_EQ(p3.body["items"].size(), 1u);
  EXPECT_EQ(srv.get("/api/v1/customers?lifecycle_status=all", token).body["total"], 7);
  EXPECT_EQ(srv.get("/api/v1/customers?lifecycle_status=active", token).body["total"], 3);
  // %25 decodes to a lone %, which is a wildcard in SQL LIKE. Passed on unescaped it would match
  // all 7 customers instead of none.
  EXPECT_EQ(srv.get("/api/v1/customers?search=%25", token).body["total"], 0)
      << "search text is matched literally";
  for (const char* bad :
       {"page=0", "page=x", "page_size=1000", "include_archived=yes", "lifecycle_status=gold"}) {
    auto r = srv.get(std::string("/api/v1/customers?") + bad, token);
    EXPECT_EQ(r.status, 422) << bad;
    EXPECT_TRUE(r.body["detail"].is_object()) << bad;
  }
}

TEST(Contract, BadBodiesNeverReachA500) {
  TestServer srv;
  std::string token = srv.login("agent@acme.test");
  // Sends the body as raw text, because broken JSON and an empty body cannot be expressed as a
  // Json value.
  auto send = [&](const std::string& path, const std::string& raw) {
    return srv.call("POST", path, raw, {{"Authorization", "Bearer " + token}});
  };
  // Text that does not parse is a 400. An empty body, or valid JSON of the wrong shape or type, is
  // a 422.
  struct Case {
    std::string path, body;
    int status;
  } cases[] = {
      {"/api/v1/auth/login", "{not json", 400},
      {"/api/v1/auth/login", "[1,2]", 422},
      {"/api/v1/auth/login", R"({"email": 5, "password": "x", "organization_slug": "acme"})", 422},
      {"/api/v1/auth/login", R"({"email": "a@b.c", "password": "x", "organization_slug": "acme",
                                 "remember_me": "yes"})",
       422},
      {"/api/v1/auth/login", "", 422},
      {"/api/v1/customers", "\"text\"", 422},
      {"/api/v1/customers", R"({"display_name": ["x"]})", 422},
      {"/api/v1/customers", R"({"display_name": "", "primary_phone": null})", 422},
      {"/api/v1/auth/mfa/login-verify", R"({"mfa_session_token": {}, "code": 1})", 422},
      {"/api/v1/auth/register", "null", 422},
  };
  for (const auto& c : cases) {
    auto r = send(c.path, c.body);
    EXPECT_EQ(r.status, c.status) << c.path << " " << c.body;
    EXPECT_TRUE(r.body.is_object() && r.body.contains("detail")) << r.raw;
  }
  // 80 * 1024 is 81920 bytes of name, which puts the body above the accepted size. The JSON is
  // well formed, so the 413 is due to its length alone.
  std::string big(80 * 1024, 'a');
  auto large = send("/api/v1/customers", "{\"display_name\": \"" + big + "\"}");
  EXPECT_EQ(large.status, 413);
  EXPECT_TRUE(large.body.contains("detail")) << large.raw;
}

TEST(Contract, UnknownRouteIsJson404AndPreflightIsAnswered) {
  TestServer srv;
  auto r = srv.get("/api/v1/nothing-here");
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(r.body["detail"], "Not found.");
  EXPECT_NE(r.header("Content-Type").find("json"), std::string::npos);

  auto pre = srv.call("OPTIONS", "/api/v1/customers", "",
                      {{"Origin", "http://127.0.0.1:4173"},
                       {"Access-Control-Request-Method", "PATCH"},
                       {"Access-Control-Request-Headers", "authorization,x-idempotency-key"}});
  // A browser sends this preflight by itself and without a token, so it must be answered without a
  // login.
  EXPECT_EQ(pre.status, 204);
  EXPECT_EQ(pre.header("Access-Control-Allow-Origin"), "http://127.0.0.1:4173");
  EXPECT_EQ(pre.header("Access-Control-Allow-Credentials"), "true");
  EXPECT_NE(pre.header("Access-Control-Allow-Headers").find("X-Idempotency-Key"),
            std::string::npos);
  auto foreign = srv.call("OPTIONS", "/api/v1/customers", "", {{"Origin", "https://evil.example"}});
  // Leaving the header out is the refusal: the browser then keeps the answer from the calling
  // page.
  EXPECT_TRUE(foreign.header("Access-Control-Allow-Origin").empty());
  // Error answers carry CORS too, so the interface can read them.
  auto err = srv.call("GET", "/api/v1/auth/me", "", {{"Origin", "quorvia://app"}});
  EXPECT_EQ(err.status, 401);
  EXPECT_EQ(err.header("Access-Control-Allow-Origin"), "quorvia://app");
}

TEST(Contract, ExpiredAccessTokenIs401) {
  TestServer srv;
  std::string token = srv.login("agent@acme.test");
  // Re-sign the same claims with an expiry in the past, using the test's signing key.
  std::string body = token.substr(4, token.find('.', 4) - 4);
  // The token has the form qv1.claims.mac. The substr above skips the 4 characters of "qv1." and
  // stops at the next dot, leaving the encoded claims.
  std::string claims = *quorvia::crypto::base64url_decode(body);
  // Keeps everything up to and including the last colon and puts 1000 after it. This works because
  // the expiry is the last value in the claims; a field added behind it would be overwritten
  // instead.
  claims = claims.substr(0, claims.rfind(':') + 1) + "1000";
  // The mac is taken over the decoded claims, not over their base64url text. With a matching
  // signature the token can fail on its expiry alone, which the exact message below confirms.
  std::string mac = quorvia::crypto::hmac_sha256(qt::kTokenSecret, claims);
  std::string expired =
      "qv1." + quorvia::crypto::base64url(claims) + "." + quorvia::crypto::base64url(mac);
  auto r = srv.get("/api/v1/auth/me", expired);
  EXPECT_EQ(r.status, 401);
  EXPECT_EQ(r.body["detail"], "Token expired.");
}

TEST(Team, ListsMembersOfTheCallersWorkspaceOnly) {
  TestServer srv;
  auto r = srv.get("/api/v1/team", srv.login("viewer@acme.test"));
  ASSERT_EQ(r.status, 200);
  ASSERT_TRUE(r.body.is_array());
  EXPECT_EQ(r.body.size(), 5u);
  // Searching the raw answer for the other workspace's name catches a foreign member in whichever
  // field it would show, such as the email.
  EXPECT_EQ(r.raw.find("globex"), std::string::npos);
}
