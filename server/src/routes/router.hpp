#pragma once
// Route helper: one line per endpoint declares who may call it, and the wrapper does
// authentication, the permission check, JSON parsing, X-Idempotency-Key replay and the
// failure mapping, and keeps every exception inside the handler.
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "identity/auth_context.hpp"
#include "routes/http_server.hpp"
#include "routes/http_types.hpp"
#include "services/paging.hpp"
#include "storage/idempotency_store.hpp"

namespace quorvia {
class AuthService;
}

namespace quorvia::http {

// The largest body any route accepts (an upload and its multipart envelope); routes keep the
// server's own, smaller limit unless they raise theirs with with_max_body.
constexpr std::size_t kMaxUploadBody = 16 * 1024 * 1024 + 64 * 1024;

struct Access {
  bool auth = true;
  std::string permission;    // empty: any signed-in caller
  bool body = false;         // parse the body as a JSON object ({} when empty)
  bool idempotent = true;    // writes honour X-Idempotency-Key
  std::size_t max_body = 0;  // 0: the server's limit; uploads raise it for their route
  Access with_body() const {
    Access a = *this;
    a.body = true;
    return a;
  }
  Access with_max_body(std::size_t bytes) const {
    Access a = *this;
    a.max_body = bytes;
    return a;
  }
  Access without_idempotency() const {
    Access a = *this;
    a.idempotent = false;
    return a;
  }
};
inline Access open_route() {
  Access a;
  a.auth = false;
  a.idempotent = false;
  return a;
}
inline Access signed_in() { return {}; }
inline Access needs(std::string permission) {
  Access a;
  a.permission = std::move(permission);
  return a;
}

struct Call {
  const Request& req;
  const AuthContext* auth;  // null on open routes
  const nlohmann::json& body;

  std::string path_param(std::size_t i) const {
    return i < req.matches.size() ? req.matches[i] : std::string();
  }
  std::string query(const std::string& name) const { return req.param(name); }
  // Query filter; "all" means no filter.
  std::string filter(const std::string& name) const {
    auto v = query(name);
    return v == "all" ? std::string() : v;
  }
  result<bool> query_flag(const std::string& name) const;
  result<PageRequest> page(std::int64_t default_size = 20, std::int64_t max_size = 100) const;
  std::string cookie(const std::string& name) const;
  // Request header as sent (empty when absent); handlers use these, never `req` itself.
  std::string header(const std::string& name) const;
  std::string bearer() const;
  // The body exactly as sent, for a route that checks a signature over its bytes.
  const std::string& raw_body() const { return req.body; }
  // The peer's address as the socket reports it (no forwarding headers are believed).
  std::string remote_address() const { return req.remote_addr; }
  // The parts of a multipart/form-data body (file uploads): each part's field name, file
  // name, declared content type and bytes. Use it on a route declared without with_body();
  // the body is bounded by the route's size limit. 400 when the body is not one.
  result<std::vector<FormPart>> form_parts() const;
};

struct Reply {
  int status = 200;
  std::optional<nlohmann::json> body;
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> html;  // a page for a browser instead of a JSON body

  static Reply json(nlohmann::json body, int status = 200) {
    return Reply{status, std::move(body), {}, std::nullopt};
  }
  static Reply empty() { return Reply{204, std::nullopt, {}, std::nullopt}; }
  static Reply page(std::string html, int status = 200) {
    return Reply{status, std::nullopt, {}, std::move(html)};
  }
};

// One registered endpoint, as the route table lists it.
struct RouteInfo {
  std::string method, pattern;
  bool auth = true;
};

using Handler = std::function<result<Reply>(const Call&)>;

// A service's outcome as the handler's answer: the value as a JSON body, or the failure.
inline result<Reply> reply(result<nlohmann::json> out, int status = 200) {
  if (!out) return out.error();
  return Reply::json(std::move(*out), status);
}

class Router {
 public:
  Router(HttpServer& server, AuthService& auth, storage::IdempotencyStore& idempotency)
      : server_(server), auth_(auth), idempotency_(idempotency) {}

  void get(const std::string& pattern, Access access, Handler h);
  void post(const std::string& pattern, Access access, Handler h);
  void patch(const std::string& pattern, Access access, Handler h);
  void put(const std::string& pattern, Access access, Handler h);
  void del(const std::string& pattern, Access access, Handler h);

  static std::string bearer(const Request& req);
  const std::vector<RouteInfo>& routes() const { return table_; }

 private:
  // Refuses a write that the caller's token may not make: a support session's, or an ordinary
  // write into a read-only workspace.
  std::optional<AppError> refused_write(const std::string& method, const Request& req,
                                        const std::optional<AuthContext>& ctx);
  void add(const std::string& method, const std::string& pattern, Access access, Handler h);
  void dispatch(const std::string& method, const Access& access, const Handler& h,
                const Request& req, Response& res);
  void reply(Response& res, const Reply& r);

  HttpServer& server_;
  AuthService& auth_;
  storage::IdempotencyStore& idempotency_;
  std::vector<RouteInfo> table_;
  std::mutex in_flight_mu_;
  std::set<std::pair<std::string, std::string>> in_flight_;
};

}  // namespace quorvia::http
