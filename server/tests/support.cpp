/*
 * Runs the real server inside the test process, seeded from a JSON document, and talks to it over
 * HTTP. The constructor writes the seed to disk, creates the app from it, binds a port and only
 * then hands the serving loop to a thread; the destructor stops that loop before it frees
 * anything. Requests go through call(), which the get, post, patch, login and refresh helpers
 * build on. The collected log lines are shared between the server's callback and the test, so a
 * mutex guards them.
 */
#include "support.hpp"

#include "domains/demo_data.hpp"

#include <gtest/gtest.h>
#include <openssl/hmac.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace qt {

const char* const kPassword = "correct horse 42";
const char* const kTokenSecret = "test-signing-key-6f1d2c";

Json with_platform_operator(Json seed) {
  seed["workspaces"].push_back({{"name", "Ops"},
                                {"slug", "ops"},
                                {"is_platform", true},
                                {"members",
                                 {{{"email", "op@ops.test"},
                                   {"first_name", "Olive"},
                                   {"last_name", "Operator"},
                                   {"password", kPassword},
                                   {"role", "owner"},
                                   {"is_superuser", true}}}}});
  return seed;
}

Json test_seed() {
  auto member = [](const std::string& email, const std::string& role) {
    return Json{{"email", email},
                {"first_name", role},
                {"last_name", "Tester"},
                {"password", kPassword},
                {"role", role}};
  };
  Json acme_members = Json::array();
  for (const char* r : {"owner", "administrator", "manager", "agent", "viewer"}) {
    acme_members.push_back(member(std::string(r) + "@acme.test", r));
  }
  Json customers = Json::array();
  // Odd numbers are active and even ones leads, so the seven customers split into three active (1,
  // 3, 5) and four leads (0, 2, 4, 6).
  for (int i = 0; i < 7; ++i) {
    customers.push_back({{"display_name", "Acme Customer " + std::to_string(i)},
                         {"primary_phone", "+25470000000" + std::to_string(i)},
                         {"lifecycle_status", i % 2 ? "active" : "lead"}});
  }
  return Json{
      {"workspaces",
       {{{"name", "Acme"},
         {"slug", "acme"},
         {"members", acme_members},
         {"customers", customers},
         {"customer_tags",
          {{{"name", "VIP"}, {"color_token", "#b45309"}},
           {{"name", "Wholesale"}, {"color_token", "#1d4ed8"}}}}},
        {{"name", "Globex"},
         {"slug", "globex"},
         {"mfa_required_roles", {"owner"}},
         {"members", {member("owner@globex.test", "owner"), member("agent@globex.test", "agent")}},
         {"customers", {{{"display_name", "Globex Secret Customer"}}}},
         {"customer_tags", {{{"name", "Globex Only"}, {"color_token", "#111111"}}}}}}}};
}

std::string Resp::header(const std::string& name) const {
  auto it = headers.find(name);
  return it == headers.end() ? std::string() : it->second;
}

std::string Resp::set_cookie() const { return header("Set-Cookie"); }

std::string Resp::cookie() const {
  std::string c = set_cookie();
  auto eq = c.find('=');
  auto semi = c.find(';');
  if (eq == std::string::npos) return {};
  // For "quorvia_refresh=abc; Path=/" eq is 15 and semi is 19, so three characters from position
  // 16 are taken: "abc". Without a semicolon the rest of the header is the value.
  return c.substr(eq + 1, semi == std::string::npos ? std::string::npos : semi - eq - 1);
}

TestServer::TestServer(const Json& seed, const std::string& db_dir, int seed_customers,
                       const std::function<void(quorvia::Settings&)>& tweak) {
  if (db_dir.empty()) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "quorvia-test-XXXXXX").string();
    // mkdtemp overwrites the trailing XXXXXX in place, so it needs the string's own writable
    // buffer.
    dir_ = mkdtemp(tmpl.data());
  } else {
    dir_ = db_dir;
    // A directory passed in belongs to the caller and outlives this server, so a later one can
    // open the same server.db.
    own_dir_ = false;
  }
  std::string seed_file = dir_ + "/seed.json";
  // The stream is a temporary, closed at the end of this statement, so the seed is fully written
  // before App::create is given its path.
  std::ofstream(seed_file) << seed.dump();
  quorvia::Settings s;
  s.port = 0;
  s.db_path = dir_ + "/server.db";
  s.demo_data = seed_file;
  s.seed_customers = seed_customers;
  s.token_secret = kTokenSecret;
  s.max_body_bytes = 64 * 1024;
  // Runs after the defaults are set and before the app is created, so a test can override any of
  // them.
  if (tweak) tweak(s);
  auto app = quorvia::App::create(s, [this](const std::string& line) {
    std::lock_guard lock(log_mu_);
    log_.push_back(line);
  });
  if (!app) throw std::runtime_error(app.error().message);
  app_ = std::move(*app);
  // The port was set to 0, so the number to connect to is known only from bind's answer. It is
  // stored before the thread starts.
  auto port = app_->bind();
  if (!port) throw std::runtime_error(port.error().message);
  port_ = *port;
  thread_ = std::thread([this] { app_->serve(); });
}

TestServer::~TestServer() {
  // The thread runs serve() on app_, so it must be stopped and joined before app_ is destroyed,
  // and the directory goes last because the database lives in it.
  app_->stop();
  thread_.join();
  app_.reset();
  if (own_dir_) std::filesystem::remove_all(dir_);
}

Resp TestServer::call(const std::string& method, const std::string& path, const std::string& body,
                      httplib::Headers headers) {
  httplib::Client cli("127.0.0.1", port_);
  cli.set_read_timeout(10, 0);
  httplib::Request req;
  req.method = method;
  req.path = path;
  req.headers = std::move(headers);
  if (!body.empty() || method == "POST" || method == "PATCH") {
    req.body = body;
    if (!req.has_header("Content-Type")) req.set_header("Content-Type", "application/json");
  }
  auto res = cli.send(req);
  Resp out;
  // When no answer arrives the status stays 0, which no HTTP status equals, so a test's status
  // check fails instead of crashing here.
  if (!res) return out;
  out.status = res->status;
  out.raw = res->body;
  out.headers = res->headers;
  if (!res->body.empty()) {
    // With exceptions turned off, bad JSON gives a discarded value, which is turned into null; the
    // original text stays in raw.
    out.body = Json::parse(res->body, nullptr, false);
    if (out.body.is_discarded()) out.body = nullptr;
  }
  return out;
}

Resp TestServer::get(const std::string& path, const std::string& token) {
  httplib::Headers h;
  if (!token.empty()) h.emplace("Authorization", "Bearer " + token);
  return call("GET", path, "", h);
}

Resp TestServer::post(const std::string& path, const Json& body, const std::string& token,
                      httplib::Headers headers) {
  if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
  // A null body is sent as empty text, not as the word "null"; an empty object is sent as "{}".
  return call("POST", path, body.is_null() ? "" : body.dump(), headers);
}

Resp TestServer::patch(const std::string& path, const Json& body, const std::string& token,
                       httplib::Headers headers) {
  if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
  return call("PATCH", path, body.dump(), headers);
}

std::string TestServer::login(const std::string& email, const std::string& slug,
                              std::string* cookie, bool remember) {
  auto r = post("/api/v1/auth/login", {{"email", email},
                                       {"password", kPassword},
                                       {"organization_slug", slug},
                                       {"remember_me", remember}});
  // EXPECT records a failed sign-in and carries on, so the caller then gets an empty token.
  EXPECT_EQ(r.status, 200) << r.raw;
  if (cookie) *cookie = r.cookie();
  return r.body.is_object() ? r.body.value("access_token", "") : "";
}

Resp TestServer::refresh(const std::string& cookie) {
  return call("POST", "/api/v1/auth/refresh", "", {{"Cookie", "quorvia_refresh=" + cookie}});
}

std::string TestServer::logs() {
  std::lock_guard lock(log_mu_);
  std::string all;
  for (const auto& l : log_) all += l + "\n";
  return all;
}

std::string totp(const std::string& secret, long long offset_steps) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
  std::string key;
  unsigned buf = 0;
  int bits = 0;
  for (char c : secret) {
    auto v = alphabet.find(c);
    if (v == std::string::npos) continue;
    buf = (buf << 5) | static_cast<unsigned>(v);
    bits += 5;
    // Each character adds five bits and a byte leaves as soon as eight are waiting. "MZ" gives 12
    // and 25, so buf is 409 with ten bits; 409 >> 2 is 0x66, and two bits wait for the next
    // character.
    if (bits >= 8) {
      key.push_back(static_cast<char>((buf >> (bits - 8)) & 0xff));
      bits -= 8;
    }
  }
  using namespace std::chrono;
  long long step =
      duration_cast<seconds>(system_clock::now().time_since_epoch()).count() / 30 + offset_steps;
  unsigned char msg[8];
  // The counter is written big-endian, lowest byte last, as the HMAC input requires.
  for (int i = 7; i >= 0; --i, step >>= 8) msg[i] = static_cast<unsigned char>(step & 0xff);
  unsigned char mac[20];
  unsigned len = 0;
  HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), msg, 8, mac, &len);
  // The offset is 0 to 15, so the four bytes read below end at index 18 at most, inside the
  // 20-byte digest.
  int off = mac[19] & 0x0f;
  unsigned bin =
      ((mac[off] & 0x7fu) << 24) | (mac[off + 1] << 16) | (mac[off + 2] << 8) | mac[off + 3];
  char out[8];
  // Padding keeps leading zeros: a remainder of 42 becomes "000042".
  std::snprintf(out, sizeof out, "%06u", bin % 1000000u);
  return out;
}

Json shipped_demo() {
  auto doc = quorvia::domains::load_demo_document(QUORVIA_DEMO_DATA);
  if (!doc) throw std::runtime_error(doc.error().message);
  return *doc;
}

}  // namespace qt
