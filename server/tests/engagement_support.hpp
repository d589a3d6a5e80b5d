#pragma once
// Helpers the broadcast, template, segment and automation suites share.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "support.hpp"

namespace qt {

// The shared test seed with an administrator in Globex (who needs no MFA), so writes across
// workspaces can be tried by someone allowed to write.
inline Json engagement_seed() {
  Json seed = test_seed();
  seed["workspaces"][1]["members"].push_back({{"email", "admin@globex.test"},
                                              {"first_name", "Globex"},
                                              {"last_name", "Admin"},
                                              {"password", kPassword},
                                              {"role", "administrator"}});
  return seed;
}

// Signs in with a shipped demo account (their passwords differ from the test seed's).
inline std::string demo_login(TestServer& srv, const std::string& email,
                              const std::string& password, const std::string& slug) {
  auto r = srv.post("/api/v1/auth/login",
                    {{"email", email}, {"password", password}, {"organization_slug", slug}});
  EXPECT_EQ(r.status, 200) << r.raw;
  return r.body.is_object() ? r.body.value("access_token", "") : "";
}

inline httplib::Headers bearer(const std::string& token) {
  return {{"Authorization", "Bearer " + token}};
}

inline Resp del(TestServer& srv, const std::string& path, const std::string& token) {
  return srv.call("DELETE", path, "", bearer(token));
}

inline Resp put(TestServer& srv, const std::string& path, const Json& body,
                const std::string& token) {
  auto h = bearer(token);
  h.emplace("Content-Type", "application/json");
  return srv.call("PUT", path, body.dump(), h);
}

// Acme's customers by display name.
inline std::map<std::string, std::string> customers_by_name(TestServer& srv,
                                                            const std::string& token) {
  std::map<std::string, std::string> out;
  auto r = srv.get("/api/v1/customers?page_size=100&include_archived=true", token);
  for (const auto& c : r.body["items"]) out[c["display_name"]] = c["id"];
  return out;
}

inline int audit_count(TestServer& srv, const std::string& owner_token, const std::string& action) {
  int n = 0;
  for (const auto& e : srv.get("/api/v1/audit", owner_token).body) n += e["action"] == action;
  return n;
}

inline std::string later_iso(int hours) {
  auto t = std::chrono::system_clock::now() + std::chrono::hours(hours);
  auto secs = std::chrono::system_clock::to_time_t(t);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&secs));
  return buf;
}

}  // namespace qt
