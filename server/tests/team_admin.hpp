/*
 * Wraps the test server's HTTP calls for suites that work with members and roles. The lookups
 * fetch a list and scan it, the error readers accept a plain string or an object under "detail",
 * and joining runs an invitation from creation to acceptance.
 */
#pragma once
// Helpers shared by the team, roles and settings suites.
#include <string>

#include "support.hpp"

namespace qt {

inline Resp send(TestServer& srv, const std::string& method, const std::string& path,
                 const Json& body, const std::string& token) {
  // A null body is sent as an empty string, because dumping it would send the text "null".
  return srv.call(method, path, body.is_null() ? "" : body.dump(),
                  {{"Authorization", "Bearer " + token}, {"Content-Type", "application/json"}});
}

// The failure's message and blamed field, whichever shape the error body has.
inline std::string detail(const Resp& r) {
  // The key is checked first because reading a missing key from a const Json is undefined.
  const Json& d = r.body.is_object() && r.body.contains("detail") ? r.body["detail"] : Json();
  if (d.is_string()) return d;
  return d.is_object() ? d.value("message", "") : "";
}
inline std::string field(const Resp& r) {
  const Json& d = r.body.is_object() && r.body.contains("detail") ? r.body["detail"] : Json();
  return d.is_object() ? d.value("field", "") : "";
}

inline Json member_by_email(TestServer& srv, const std::string& token, const std::string& email) {
  for (const auto& m : srv.get("/api/v1/team", token).body) {
    if (m["email"] == email) return m;
  }
  // Becomes a JSON null, so callers can test the result with is_null().
  return nullptr;
}

inline Json role_by_type(TestServer& srv, const std::string& token, const std::string& type) {
  for (const auto& r : srv.get("/api/v1/roles", token).body) {
    if (r["role_type"] == type) return r;
  }
  return nullptr;
}

// Invites, accepts with a fresh account and answers the new member's email.
inline std::string join_as(TestServer& srv, const std::string& admin_token,
                           const std::string& email, const std::string& role_id) {
  auto inv =
      srv.post("/api/v1/team/invitations", {{"email", email}, {"role_id", role_id}}, admin_token);
  // An empty string tells the caller that the invitation or the acceptance was refused.
  if (inv.status != 201) return "";
  auto acc = srv.post("/api/v1/team/invitations/accept", {{"token", inv.body["accept_token"]},
                                                          {"first_name", "New"},
                                                          {"last_name", "Member"},
                                                          {"password", kPassword}});
  return acc.status == 201 ? email : "";
}

}  // namespace qt
