/*
 * Checks how the server holds up against oversized bodies, malformed tokens, repeated failed
 * sign-ins, odd text and log-breaking paths, and how it keeps secrets on disk. Most tests send
 * HTTP requests to a TestServer and then look at the answers, its log or its database file. Two
 * work below that level: the throttle test drives FailureThrottle with a made-up clock, and the
 * data file test starts the application directly on its own directory. Where a refusal is
 * expected, a valid request is often sent as well, to show that the limit does not catch ordinary
 * use.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "core/crypto.hpp"
#include "core/secret_file.hpp"
#include "identity/failure_throttle.hpp"
#include "storage/db.hpp"
#include "support.hpp"

using qt::Json;
using qt::TestServer;

namespace {

// Sends `total` bytes as a chunked body (no Content-Length); answers the status, 0 when the
// connection failed before any answer.
int post_chunked(TestServer& srv, const std::string& path, std::size_t total,
                 std::size_t* sent = nullptr) {
  // The timeouts keep the test from hanging if the server stops reading without closing the
  // connection.
  httplib::Client cli("127.0.0.1", srv.port());
  cli.set_read_timeout(10, 0);
  cli.set_write_timeout(10, 0);
  std::string chunk(16 * 1024, ' ');
  std::size_t done = 0;
  // Passing a provider without a length makes the client send chunks. It is called repeatedly
  // until it signals done() or returns false.
  auto res = cli.Post(
      path,
      [&](std::size_t, httplib::DataSink& sink) {
        if (done >= total) {
          sink.done();
          return true;
        }
        // The last piece may be shorter: a total of 40 KiB goes out as 16, 16 and 8 KiB.
        std::size_t n = std::min(chunk.size(), total - done);
        // A failed write means that the connection is gone. Returning false cancels the request,
        // and the failed piece is not added to the count.
        if (!sink.write(chunk.data(), n)) return false;
        done += n;
        return true;
      },
      "application/json");
  if (sent) *sent = done;
  return res ? res->status : 0;
}

}  // namespace

TEST(Hardening, ChunkedBodyPastTheLimitIsRefusedBeforeAuthentication) {
  TestServer srv;  // 64 KiB body limit
  std::size_t sent = 0;
  // Unauthenticated login and an authenticated route alike: the size is judged first.
  for (const char* path : {"/api/v1/auth/login", "/api/v1/customers"}) {
    int status = post_chunked(srv, path, 64u * 1024 * 1024, &sent);
    // Either the 413 arrives or the server closes while the client is still sending; it must
    // never read the whole 64 MiB.
    EXPECT_TRUE(status == 413 || status == 0) << path << " " << status;
    // The count covers what the client could write, including bytes still sitting in socket
    // buffers, so it can pass 64 KiB by far. The 8 MiB bound allows for that and still proves that
    // the 64 MiB transfer was cut off early.
    EXPECT_LT(sent, 8u * 1024 * 1024) << path;
  }
  // A small chunked body is read and answered as usual.
  httplib::Client cli("127.0.0.1", srv.port());
  std::string login =
      Json{{"email", "owner@acme.test"}, {"password", qt::kPassword}, {"organization_slug", "acme"}}
          .dump();
  // Tells the two provider calls apart: the first writes the whole login, the second ends the
  // body. Without that ending the server would go on waiting for more chunks.
  bool given = false;
  auto ok = cli.Post(
      "/api/v1/auth/login",
      [&](std::size_t, httplib::DataSink& sink) {
        if (given) {
          sink.done();
        } else {
          sink.write(login.data(), login.size());
          given = true;
        }
        return true;
      },
      "application/json");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->status, 200) << ok->body;
  // And the server keeps answering.
  EXPECT_EQ(srv.get("/api/v1/customers", srv.login("owner@acme.test")).status, 200);
}

TEST(Hardening, BearerTokenWithTrailingBytesIsRefused) {
  TestServer srv;
  std::string token = srv.login("owner@acme.test");
  // The bare token works, so each 401 below is due to the suffix alone.
  ASSERT_EQ(srv.get("/api/v1/customers", token).status, 200);
  // The suffixes are percent-escapes for NUL, space and newline. A comparison that stopped at such
  // a byte would see just the valid token and let the request through.
  for (const std::string& suffix : {std::string("%00junk"), std::string("%00"),
                                    std::string("%20junk"), std::string("%0Ajunk")}) {
    auto r =
        srv.call("GET", "/api/v1/customers", "", {{"Authorization", "Bearer " + token + suffix}});
    EXPECT_EQ(r.status, 401) << suffix;
  }
  // A NUL inside an idempotency key does not cut it short: these are two keys.
  for (const char* key : {"order-%00-a", "order-%00-b"}) {
    auto r = srv.post("/api/v1/customers", {{"display_name", std::string("Key ") + key}}, token,
                      {{"X-Idempotency-Key", key}});
    EXPECT_EQ(r.status, 201) << key << " " << r.raw;
    // Cut at the NUL, both keys would be "order-" and the second request could pass for a repeat
    // of the first. No replay header means that it was handled as new.
    EXPECT_EQ(r.header("Idempotent-Replayed"), "") << key;
  }
}

TEST(Hardening, ThrottleDelaysGrowThenLockAndSuccessForgets) {
  quorvia::FailureThrottle t;
  // Time is handed in as a number of milliseconds, so long delays and the lock are tested without
  // sleeping.
  std::int64_t now = 1'000'000;
  // Stops one short of kFreeFailures: these failures cost nothing, and the next one starts the
  // delays.
  for (int i = 0; i < quorvia::FailureThrottle::kFreeFailures - 1; ++i) {
    t.failed("a", now);
    EXPECT_FALSE(t.refusal("a", now)) << i;
  }
  std::int64_t previous = 0;
  // f is the number of failures once the call below has been made, so the loop ends with
  // kLockAfter - 1 of them.
  for (int f = quorvia::FailureThrottle::kFreeFailures; f < quorvia::FailureThrottle::kLockAfter;
       ++f) {
    t.failed("a", now);
    auto refused = t.refusal("a", now);
    ASSERT_TRUE(refused) << f;
    EXPECT_NE(refused->message.find("Try again in"), std::string::npos);
    // Finds the delay by asking at ever later times in steps of 250 ms, so a delay of 900 would
    // measure as 1000. This relies on refusal() not counting as a failure or prolonging the wait.
    std::int64_t wait = 0;  // how long until it may try again
    while (t.refusal("a", now + wait)) wait += 250;
    // Growth has to show at the 250 ms resolution; two delays that round to the same step would
    // fail here.
    EXPECT_GT(wait, previous) << f;
    previous = wait;
    // Moves to the moment the delay has run out, so the next failure is one that a waiting caller
    // could really make.
    now += wait;
  }
  // Failure number kLockAfter, which turns the growing delays into the fixed lock.
  t.failed("a", now);  // the lock
  auto locked = t.refusal("a", now);
  ASSERT_TRUE(locked);
  EXPECT_NE(locked->message.find("15 minutes"), std::string::npos) << locked->message;
  // Pins the edge of the lock: still refused one millisecond before kLockMs, free again at exactly
  // kLockMs.
  EXPECT_TRUE(t.refusal("a", now + quorvia::FailureThrottle::kLockMs - 1));
  EXPECT_FALSE(t.refusal("a", now + quorvia::FailureThrottle::kLockMs));
  EXPECT_FALSE(t.refusal("b", now)) << "another key is not held back";
  // The clock has not moved, so the lock would still be in force; a success has to lift it at
  // once.
  t.succeeded("a");
  EXPECT_FALSE(t.refusal("a", now));
}

TEST(Hardening, RepeatedWrongPasswordsHoldBackKnownAndUnknownAddressesAlike) {
  TestServer srv;
  auto attempt = [&](const std::string& email, const std::string& password) {
    return srv.post("/api/v1/auth/login",
                    {{"email", email}, {"password", password}, {"organization_slug", "acme"}});
  };
  // Both addresses go through the same steps and must get the same answers. The second still
  // receives its full run of 401s after the first is held back, so the count is kept per address
  // and not per client or workspace.
  for (const std::string email : {"viewer@acme.test", "nobody@acme.test"}) {
    // The last of these attempts is itself still answered with 401; the hold applies from the
    // following one.
    for (int i = 0; i < quorvia::FailureThrottle::kFreeFailures; ++i) {
      auto r = attempt(email, "wrong password " + std::to_string(i));
      ASSERT_EQ(r.status, 401) << email << " " << i;
      EXPECT_EQ(r.body["detail"], "Invalid credentials.");
    }
    // Even the right password waits now; the answer does not tell whether the account exists.
    auto held = attempt(email, qt::kPassword);
    EXPECT_EQ(held.status, 429) << email << " " << held.raw;
    // rfind from position 0 tests for a prefix. The remaining text gives the waiting time, which
    // varies.
    EXPECT_EQ(
        held.body["detail"].get<std::string>().rfind("Too many failed attempts. Try again in", 0),
        0u)
        << held.raw;
  }
  // Other accounts sign in as usual, and a success clears an account's count.
  srv.login("agent@acme.test");
  // A single failure stays under the free limit, so the correct password is accepted straight
  // after it.
  auto wrong = attempt("agent@acme.test", "nope");
  EXPECT_EQ(wrong.status, 401);
  srv.login("agent@acme.test");
}

TEST(Hardening, TextLimitsCountCharactersAndControlBytesStayOut) {
  TestServer srv;
  std::string token = srv.login("manager@acme.test");
  auto repeat = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  // field names the input that a 422 must blame; it is not looked at for accepted cases.
  struct Case {
    Json body;
    int status;
    const char* field;
  };
  const std::string e = "\xC3\xA9";  // é: two bytes, one character
  // The limits are probed at the last accepted length and one past it. 200 of these characters
  // take 400 bytes, so a check that counted bytes would wrongly refuse the first case. The address
  // with a NUL passes its length, 17, because otherwise the string would end after "ann".
  const Case cases[] = {
      {{{"display_name", repeat(e, 200)}}, 201, ""},
      {{{"display_name", repeat(e, 201)}}, 422, "display_name"},
      {{{"display_name", "Custom"},
        {"custom_fields", {{{"label", repeat(e, 60)}, {"value", repeat(e, 500)}}}}},
       201,
       ""},
      {{{"display_name", "Custom"},
        {"custom_fields", {{{"label", repeat(e, 61)}, {"value", "x"}}}}},
       422,
       "custom_fields"},
      {{{"display_name", "Nul"}, {"primary_email", std::string("ann\0@mail.example", 17)}},
       422,
       "primary_email"},
      {{{"display_name", "Tab"}, {"primary_email", "ann\t@mail.example"}}, 422, "primary_email"},
  };
  for (const auto& c : cases) {
    auto r = srv.post("/api/v1/customers", c.body, token);
    EXPECT_EQ(r.status, c.status) << c.body.dump() << " " << r.raw;
    if (c.status == 422) {
      EXPECT_EQ(r.body["detail"]["field"], c.field) << r.raw;
    }
  }
  auto created = srv.post("/api/v1/customers", {{"display_name", "Noted"}}, token);
  ASSERT_EQ(created.status, 201) << created.raw;
  std::string notes = "/api/v1/customers/" + created.body["id"].get<std::string>() + "/notes";
  // 5000 characters are 10000 bytes, so this too would fail if bytes were counted.
  EXPECT_EQ(srv.post(notes, {{"body", repeat(e, 5000)}}, token).status, 200);
  EXPECT_EQ(srv.post(notes, {{"body", repeat(e, 5001)}}, token).status, 422);
}

TEST(Hardening, PathCannotForgeALogLine) {
  TestServer srv;
  // The escapes decode to a line break followed by text shaped like a log entry. Written raw, it
  // would read as a separate request.
  srv.call("GET", "/api/v1/nowhere%0AGET%20/api/v1/forged%20200");
  srv.call("GET", "/api/v1/nowhere%0D%0AGET%20/api/v1/forged%20200");
  std::string logs = srv.logs();
  // The doubled backslash stands for one in the log: the line break must appear as the four
  // visible characters \x0A.
  EXPECT_NE(logs.find("nowhere\\x0AGET /api/v1/forged"), std::string::npos) << logs;
  for (char c : logs) {
    if (c == '\n') continue;
    // The cast matters where char is signed: bytes from 0x80 up would be negative and be taken for
    // control bytes.
    EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20) << "control byte in the log";
  }
  EXPECT_EQ(logs.find("\nGET /api/v1/forged"), std::string::npos) << logs;
}

TEST(Hardening, DataFilesAreOwnerOnlyAndTheSigningKeyLivesOutsideTheDatabase) {
  namespace fs = std::filesystem;
  // mkdtemp overwrites the X characters in place, so it needs a writable string and not a literal.
  std::string tmpl = (fs::temp_directory_path() / "quorvia-secrets-XXXXXX").string();
  fs::path root = mkdtemp(tmpl.data());
  // Left uncreated on purpose, so that its mode shows what the server sets and not what mkdtemp
  // gave the parent.
  fs::path dir = root / "data";
  std::string db_path = (dir / "server.db").string();
  // Returns the permission bits, or -1 if the path cannot be read, so a missing file fails the
  // comparison too.
  auto mode = [](const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
  };
  // The application is destroyed when this returns, so the files are inspected after it has gone
  // and the second start has to work from what is on disk.
  auto start = [&]() {
    quorvia::Settings s;
    s.port = 0;
    s.db_path = db_path;
    auto app = quorvia::App::create(s, [](const std::string&) {});
    EXPECT_TRUE(app) << (app ? "" : app.error().message);
  };
  auto stored_key = [&]() {
    auto db = quorvia::storage::Db::open(db_path);
    auto st = (*db)->prepare("SELECT value FROM server_meta WHERE key = 'token_secret'");
    return st.step() ? st.text(0) : std::string();
  };
  start();
  EXPECT_EQ(mode(dir), 0700);
  EXPECT_EQ(mode(db_path), 0600);
  EXPECT_EQ(mode(db_path + ".token-key"), 0600);
  EXPECT_EQ(stored_key(), "");
  // A database from before keeps its key: it moves to the file and out of the database.
  fs::remove(db_path + ".token-key");
  {
    // The inner scope closes this connection before the server starts again. The row imitates a
    // database that still holds its own key.
    auto db = quorvia::storage::Db::open(db_path);
    (*db)->exec("INSERT INTO server_meta (key, value) VALUES ('token_secret', 'legacy-key-1')");
  }
  ::chmod(db_path.c_str(), 0644);
  start();
  // The mode was loosened to 0644 just before, so a start must also tighten a file that already
  // exists.
  EXPECT_EQ(mode(db_path), 0600);
  EXPECT_EQ(stored_key(), "");
  std::ifstream key(db_path + ".token-key");
  std::string text;
  std::getline(key, text);
  EXPECT_EQ(text, "legacy-key-1");
  EXPECT_EQ(mode(db_path + ".token-key"), 0600);
  fs::remove_all(root);
}

TEST(Hardening, SecondFactorSecretsAreSealedAndRecoveryCodesKeyed) {
  TestServer srv;
  std::string token = srv.login("manager@acme.test");
  auto enrol = srv.post("/api/v1/auth/mfa/enroll", Json::object(), token);
  ASSERT_EQ(enrol.status, 200) << enrol.raw;
  std::string secret = enrol.body["secret"];
  auto verified = srv.post("/api/v1/auth/mfa/verify", {{"code", qt::totp(secret)}}, token);
  ASSERT_EQ(verified.status, 200) << verified.raw;
  std::string code = verified.body["recovery_codes"][0];
  {
    // Reads the stored columns directly, as the API would not show how they are kept. The scope
    // closes the connection before the sign-in below.
    auto db = quorvia::storage::Db::open(srv.dir() + "/server.db");
    auto st = (*db)->prepare("SELECT mfa_secret, mfa_pending_secret FROM users WHERE email = ?1");
    st.bind(1, "manager@acme.test");
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.text(0).find(secret), std::string::npos);
    EXPECT_EQ(st.text(0).rfind("enc1:", 0), 0u);
    // Verifying must also clear the pending column, or a second copy of the secret would stay
    // behind.
    EXPECT_TRUE(st.is_null(1));
    // Drops the separator at index 4, so a code like abcd-efgh becomes abcdefgh. The plain SHA-256
    // of that must match no stored hash.
    std::string plain = code.substr(0, 4) + code.substr(5);
    auto rc = (*db)->prepare("SELECT count(*) FROM recovery_codes WHERE code_hash = ?1");
    rc.bind(1, quorvia::crypto::sha256_hex(plain));
    ASSERT_TRUE(rc.step());
    EXPECT_EQ(rc.integer(0), 0) << "an unkeyed digest can be tested offline";
  }
  // The sealed secret and the keyed code still sign in.
  auto login = srv.post(
      "/api/v1/auth/login",
      {{"email", "manager@acme.test"}, {"password", qt::kPassword}, {"organization_slug", "acme"}});
  ASSERT_EQ(login.status, 200) << login.raw;
  // With a second factor enrolled, the password step hands out a session token for the second
  // step, which the recovery code then completes.
  std::string mfa = login.body["mfa_session_token"];
  EXPECT_EQ(srv.post("/api/v1/auth/mfa/login-verify", {{"mfa_session_token", mfa}, {"code", code}})
                .status,
            200);
  // The 64 characters cannot be the "unused" argument, which has six, so the key came from the
  // file beside the database.
  EXPECT_EQ((*quorvia::secret_file(srv.dir() + "/server.db.data-key", "unused")).size(), 64u);
}

TEST(Hardening, EnrolmentAtSignInLeavesNoCopyOfTheSecret) {
  TestServer srv;
  auto login = srv.post("/api/v1/auth/login", {{"email", "owner@globex.test"},
                                               {"password", qt::kPassword},
                                               {"organization_slug", "globex"}});
  ASSERT_EQ(login.status, 200) << login.raw;
  std::string mfa = login.body["mfa_session_token"];
  auto enrol = srv.post("/api/v1/auth/mfa/login-enroll", {{"mfa_session_token", mfa}});
  ASSERT_EQ(enrol.status, 200) << enrol.raw;
  std::string secret = enrol.body["secret"];
  // LIKE gives 1 or 0 for each row, so the sum counts the sealed ones. Over no rows the sum is
  // NULL, which is why just the first number is checked at the end.
  auto count_pending = [&] {
    auto db = quorvia::storage::Db::open(srv.dir() + "/server.db");
    auto st = (*db)->prepare(
        "SELECT count(*), sum(pending_secret LIKE 'enc1:%') FROM mfa_login_sessions "
        "WHERE pending_secret IS NOT NULL");
    st.step();
    return std::pair{st.integer(0), st.integer(1)};
  };
  // One pending enrolment, and that one is sealed: a plain secret would give {1, 0}.
  EXPECT_EQ(count_pending(), (std::pair<std::int64_t, std::int64_t>{1, 1}))
      << "sealed while pending";
  auto done = srv.post("/api/v1/auth/mfa/login-verify",
                       {{"mfa_session_token", mfa}, {"code", qt::totp(secret)}});
  ASSERT_EQ(done.status, 200) << done.raw;
  // Completing the sign-in must leave no pending secret in the table, sealed or not.
  EXPECT_EQ(count_pending().first, 0);
}
