/*
 * Exercises the HTTP layer end to end against a running server, and the multipart parser by direct
 * call. Ordinary requests go through the client of a TestServer; requests that a client library
 * would refuse to build, or that must pause halfway, are written as raw bytes to a socket, and the
 * JSON is then cut out of the raw answer. The TLS test builds and runs its own App instead,
 * because it needs its own certificate settings and must stop the server and join its thread
 * before the directory is removed.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "routes/http_types.hpp"
#include "support.hpp"

using qt::Json;
using qt::TestServer;

namespace {

// A raw connection, for what a well-behaved client library would not send.
class Wire {
 public:
  // A failed connect is only remembered, so a test should check ok() before it sends.
  explicit Wire(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    timeval tv{10, 0};
    // Bounds each recv, so a server that neither answers nor closes ends the read instead of
    // hanging the suite.
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ok_ = connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~Wire() { close(fd_); }
  bool ok() const { return ok_; }
  void send_text(const std::string& text) {
    // The whole text must go out in one send. MSG_NOSIGNAL turns a write to a closed connection
    // into an error here, where SIGPIPE would kill the test process. A failed ASSERT leaves only
    // this function, and the caller carries on.
    ASSERT_EQ(::send(fd_, text.data(), text.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(text.size()));
  }
  // Reads until `marker` has arrived (or the server closes or goes quiet for 10 s).
  std::string read_until(const std::string& marker) {
    // Searches everything received since the connection opened, so a marker split over two reads
    // is still found, and a later call returns the earlier text as well.
    while (got_.find(marker) == std::string::npos) {
      char buf[4096];
      ssize_t n = recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) break;
      got_.append(buf, static_cast<std::size_t>(n));
    }
    return got_;
  }
  // The marker begins with a NUL byte that a text answer does not contain, so reading goes on
  // until close or timeout. It is built in two steps because a literal starting with NUL would
  // convert to an empty string, which matches at once.
  std::string read_all() { return read_until(std::string(1, '\0') + "never"); }

 private:
  int fd_ = -1;
  bool ok_ = false;
  std::string got_;
};

Json body_of(const std::string& answer) {
  auto at = answer.find("\r\n\r\n");
  if (at == std::string::npos) return nullptr;
  // Skips the four bytes of the blank line. Parsing without exceptions gives a discarded value for
  // bad JSON, which then fails the callers' is_object or contains checks.
  return Json::parse(answer.substr(at + 4), nullptr, false);
}

}  // namespace

TEST(Transport, HeaderValuesReachHandlersExactlyAsSent) {
  TestServer srv;
  std::string token = srv.login("owner@acme.test");
  // Each pair is one key and the key it would become if header values were percent-decoded.
  const std::vector<std::pair<std::string, std::string>> twins = {
      {"order-%41-1", "order-A-1"}, {"note%2B1%20x", "note+1 x"}, {"pct-%25", "pct-%"}};
  for (const auto& [sent, decoded] : twins) {
    auto create = [&](const std::string& key) {
      return srv.post("/api/v1/customers", {{"display_name", "Keyed " + key}}, token,
                      {{"X-Idempotency-Key", key}});
    };
    auto first = create(sent);
    auto second = create(decoded);
    ASSERT_EQ(first.status, 201) << sent << " " << first.raw;
    ASSERT_EQ(second.status, 201) << decoded << " " << second.raw;
    EXPECT_EQ(second.header("Idempotent-Replayed"), "") << decoded;
    EXPECT_NE(first.body["id"], second.body["id"]) << sent;
    // Repeating the first key must replay. Without this, a server that ignored the header
    // altogether would pass the checks above.
    auto again = create(sent);
    EXPECT_EQ(again.header("Idempotent-Replayed"), "true") << sent;
    EXPECT_EQ(again.body["id"], first.body["id"]) << sent;
  }
  // Paths and query strings are still decoded: they are URLs, headers are not.
  auto listed = srv.get("/api/v1/%63ustomers?search=Acme%20Customer%203", token);
  // %63 is the letter c, so the route matches only if the path was decoded; the single hit needs
  // %20 turned into spaces.
  ASSERT_EQ(listed.status, 200) << listed.raw;
  ASSERT_EQ(listed.body["items"].size(), 1u) << listed.raw;
  EXPECT_EQ(listed.body["items"][0]["display_name"], "Acme Customer 3");
}

TEST(Transport, MalformedOrOversizedRequestsAreRefusedWithJson) {
  TestServer srv;
  struct Case {
    std::string name;
    std::string request;
    int status;
  };
  // The third case declares 999999999 bytes but sends one, so the refusal has to come from the
  // declared length alone. In the last, zz is not a hexadecimal size.
  const std::vector<Case> cases = {
      {"header line without a colon", "GET /api/v1/auth/me HTTP/1.1\r\nHost: x\r\nNo colon\r\n\r\n",
       400},
      {"headers past the limit",
       "GET /api/v1/auth/me HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(40 * 1024, 'b') +
           "\r\n\r\n",
       431},
      {"declared body past the limit",
       "POST /api/v1/auth/login HTTP/1.1\r\nHost: x\r\nOrigin: quorvia://app\r\n"
       "Content-Type: application/json\r\nContent-Length: 999999999\r\n\r\n{",
       413},
      {"chunk size that is not a number",
       "POST /api/v1/auth/login HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
       400},
  };
  for (const auto& c : cases) {
    Wire w(srv.port());
    ASSERT_TRUE(w.ok());
    w.send_text(c.request);
    std::string answer = w.read_all();  // the server answers, then closes
    // rfind with position 0 tests for a prefix.
    ASSERT_EQ(answer.rfind("HTTP/1.1 " + std::to_string(c.status) + " ", 0), 0u)
        << c.name << ": " << answer.substr(0, 200);
    EXPECT_NE(answer.find("Connection: close"), std::string::npos) << c.name;
    Json body = body_of(answer);
    EXPECT_TRUE(body.is_object() && body.contains("detail")) << c.name << ": " << answer;
  }
  // Refusals carry CORS for an allowed origin, so the interface can read them.
  Wire w(srv.port());
  // Index 2 is the oversized body, the one case that sends an Origin header; reordering the list
  // would break this check.
  w.send_text(cases[2].request);
  EXPECT_NE(w.read_all().find("Access-Control-Allow-Origin: quorvia://app"), std::string::npos);
  // And the server goes on answering.
  EXPECT_EQ(srv.get("/api/v1/auth/me").status, 401);
}

TEST(Transport, ExpectContinueGetsAnInterimAnswerBeforeTheBody) {
  TestServer srv;
  std::string body =
      Json{{"email", "owner@acme.test"}, {"password", qt::kPassword}, {"organization_slug", "acme"}}
          .dump();
  Wire w(srv.port());
  ASSERT_TRUE(w.ok());
  // Only the head goes out here. Connection: close makes the server end the connection, so the
  // later read_all need not wait for its timeout.
  w.send_text("POST /api/v1/auth/login HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
              "Expect: 100-continue\r\nConnection: close\r\nContent-Length: " +
              std::to_string(body.size()) + "\r\n\r\n");
  ASSERT_EQ(w.read_until("\r\n\r\n").rfind("HTTP/1.1 100 Continue\r\n\r\n", 0), 0u);
  w.send_text(body);
  std::string answer = w.read_all();
  // The text still starts with the interim 100 answer. Parsing must begin at the 200, or body_of
  // would cut at the first blank line and take the final headers for JSON.
  auto second = answer.find("HTTP/1.1 200 ");
  ASSERT_NE(second, std::string::npos) << answer;
  EXPECT_TRUE(body_of(answer.substr(second)).contains("access_token")) << answer;
}

TEST(Transport, MultipartBodiesSplitIntoParts) {
  const std::string type = "multipart/form-data; boundary=\"b-42\"";
  // The file's data holds a near miss: a line starting --b-4 followed by a space, where the real
  // delimiter is --b-42. It must stay in the data, together with the line break before it.
  const std::string body =
      "--b-42\r\nContent-Disposition: form-data; name=\"caption\"\r\n\r\nHello\r\n"
      "--b-42\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a b.png\"\r\n"
      "Content-Type: image/png\r\n\r\n\x89PNG\r\n--b-4 z\r\n"
      "--b-42--\r\n";
  auto parts = quorvia::http::parse_form_data(type, body);
  ASSERT_TRUE(parts) << parts.error().message;
  ASSERT_EQ(parts->size(), 2u);
  EXPECT_EQ((*parts)[0].name, "caption");
  EXPECT_EQ((*parts)[0].data, "Hello");
  EXPECT_EQ((*parts)[0].filename, "");
  EXPECT_EQ((*parts)[1].name, "file");
  EXPECT_EQ((*parts)[1].filename, "a b.png");
  EXPECT_EQ((*parts)[1].content_type, "image/png");
  EXPECT_EQ((*parts)[1].data, "\x89PNG\r\n--b-4 z");

  struct Bad {
    std::string name, type, body;
  };
  const std::vector<Bad> bad = {
      {"not multipart", "application/json", "{}"},
      {"no boundary", "multipart/form-data", "--x\r\n"},
      {"no closing boundary", "multipart/form-data; boundary=x",
       "--x\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nno end"},
      {"part without headers' end", "multipart/form-data; boundary=x",
       "--x\r\nContent-Disposition: form-data; name=\"a\"\r\n"},
      {"part that is not form-data", "multipart/form-data; boundary=x",
       "--x\r\nContent-Disposition: attachment\r\n\r\nz\r\n--x--"},
  };
  for (const auto& b : bad) {
    auto r = quorvia::http::parse_form_data(b.type, b.body);
    EXPECT_FALSE(r) << b.name;
    // error() is read only when the parse did fail, so an unexpected success is reported by the
    // line above.
    if (!r) {
      EXPECT_EQ(r.error().kind, quorvia::ErrorKind::bad_request) << b.name;
    }
  }
}

TEST(Transport, ServesHttpsWithTheConfiguredCertificate) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "quorvia-tls-XXXXXX").string();
  std::string dir = mkdtemp(tmpl.data());
  std::string cert = dir + "/cert.pem", key = dir + "/key.pem";
  std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -keyout " +
                     key + " -out " + cert + " >/dev/null 2>&1";
  // The -nodes option leaves the key without a passphrase, so it can be loaded unattended.
  ASSERT_EQ(std::system(make.c_str()), 0) << "openssl could not make a certificate";
  {
    // The temporary stream closes at the end of this statement, so the seed is fully on disk
    // before the App is created.
    std::ofstream(dir + "/seed.json") << qt::test_seed().dump();
    quorvia::Settings s;
    // Port 0 lets the system pick a free port; bind() answers the one to connect to.
    s.port = 0;
    s.db_path = dir + "/server.db";
    s.demo_data = dir + "/seed.json";
    s.token_secret = qt::kTokenSecret;
    s.tls_cert = cert;
    s.tls_key = key;
    auto app = quorvia::App::create(s, [](const std::string&) {});
    ASSERT_TRUE(app) << app.error().message;
    auto port = (*app)->bind();
    ASSERT_TRUE(port);
    EXPECT_EQ((*app)->url().rfind("https://", 0), 0u);
    // serve() occupies its thread until stop() is called, so the clients below run on this one.
    std::thread serving([&] { (*app)->serve(); });

    httplib::SSLClient cli("127.0.0.1", *port);
    // The certificate is self-signed, so no authority could vouch for it.
    cli.enable_server_certificate_verification(false);
    cli.set_read_timeout(10, 0);
    auto login = cli.Post("/api/v1/auth/login",
                          Json{{"email", "owner@acme.test"},
                               {"password", qt::kPassword},
                               {"organization_slug", "acme"}}
                              .dump(),
                          "application/json");
    ASSERT_TRUE(login);
    EXPECT_EQ(login->status, 200) << login->body;
    std::string token = Json::parse(login->body).value("access_token", "");
    auto me = cli.Get("/api/v1/auth/me", {{"Authorization", "Bearer " + token}});
    ASSERT_TRUE(me);
    EXPECT_EQ(me->status, 200) << me->body;

    // Plain HTTP on the HTTPS port gets no answer.
    httplib::Client plain("127.0.0.1", *port);
    plain.set_read_timeout(10, 0);
    auto refused = plain.Get("/api/v1/auth/me");
    // Either a failed exchange or an error status will do; only a successful answer over plain
    // HTTP fails.
    EXPECT_TRUE(!refused || refused->status >= 400);

    (*app)->stop();
    serving.join();
  }
  // A certificate that cannot be read stops the start with a clear message.
  quorvia::Settings bad;
  bad.db_path = dir + "/other.db";
  bad.tls_cert = dir + "/missing.pem";
  // The key is the valid one from above, which leaves the missing certificate as the cause of the
  // failure.
  bad.tls_key = key;
  auto broken = quorvia::App::create(bad, [](const std::string&) {});
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().message, "cannot load the TLS certificate or key");
  std::filesystem::remove_all(dir);
}
