#pragma once
// A real server on a free loopback port with a throwaway database, and a small client.
#include <httplib.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "app.hpp"

namespace qt {

using Json = nlohmann::json;

// Two workspaces: "acme" with one member per role, seven customers and two tags; "globex"
// whose owners must use MFA, with one customer and one tag.
Json test_seed();
// The shipped demo data, every domain file merged.
Json shipped_demo();
// Adds the platform's own workspace "ops" with one superuser, op@ops.test; returns the seed.
Json with_platform_operator(Json seed);
extern const char* const kPassword;  // every seeded member's password
extern const char* const kTokenSecret;

struct Resp {
  int status = 0;
  Json body;  // null when the body is empty or not JSON
  std::string raw;
  httplib::Headers headers;
  std::string header(const std::string& name) const;
  std::string cookie() const;  // value of the refresh cookie set by this answer
  std::string set_cookie() const;
};

class TestServer {
 public:
  // `tweak` adjusts the settings before the server starts (e.g. shorter simulated delays).
  explicit TestServer(const Json& seed = test_seed(), const std::string& db_dir = "",
                      int seed_customers = 0,
                      const std::function<void(quorvia::Settings&)>& tweak = {});
  ~TestServer();

  Resp call(const std::string& method, const std::string& path, const std::string& body = "",
            httplib::Headers headers = {});
  Resp get(const std::string& path, const std::string& token = "");
  Resp post(const std::string& path, const Json& body, const std::string& token = "",
            httplib::Headers headers = {});
  Resp patch(const std::string& path, const Json& body, const std::string& token,
             httplib::Headers headers = {});

  // Signs in (no MFA); answers the access token and fills *cookie when given.
  std::string login(const std::string& email, const std::string& slug = "acme",
                    std::string* cookie = nullptr, bool remember = false);
  Resp refresh(const std::string& cookie);

  std::string logs();
  const std::string& dir() const { return dir_; }
  int port() const { return port_; }
  const quorvia::App& app() const { return *app_; }

 private:
  std::string dir_;
  bool own_dir_ = true;
  std::unique_ptr<quorvia::App> app_;
  std::thread thread_;
  int port_ = 0;
  std::mutex log_mu_;
  std::vector<std::string> log_;
};

// Asks `probe` again until it answers true or `within` has passed; answers its last answer.
inline bool eventually(const std::function<bool()>& probe,
                       std::chrono::milliseconds within = std::chrono::seconds(10)) {
  auto deadline = std::chrono::steady_clock::now() + within;
  for (;;) {
    if (probe()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// RFC 6238 code computed here, independently of the server's code.
std::string totp(const std::string& base32_secret, long long offset_steps = 0);

}  // namespace qt
