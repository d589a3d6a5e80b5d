/*
 * Maps the operator console's HTTP paths to PlatformService calls. Every route requires a
 * signed-in caller and is wrapped in operator_only, which refuses unsuitable callers before the
 * handler runs. Handlers check query values first and return an error without calling the service;
 * otherwise they pass on the caller, path ids, body or page window and turn the outcome into a
 * reply. The registered handlers keep a reference to the service, so it must outlive the router's
 * use of them.
 */
#include "domains/platform/platform_routes.hpp"

#include <charconv>

#include "core/fields.hpp"

namespace quorvia::http {

namespace {

using Json = nlohmann::json;
using Op = std::function<result<Reply>(const Call&, PlatformService&)>;

const std::string kBase = "/api/v1/platform-admin";
// The parentheses form a capture group for one path segment, so path_param(1) is the first id in a
// path and path_param(2) the second.
constexpr const char* kId = "([^/]+)";

// An empty or absent value gives the fallback, which is not range-checked. Anything else must be a
// number from end to end: "20x" leaves text over, from_chars accepts neither "+5" nor a leading
// blank, and an overflow sets ec. Values out of range are refused, not clamped, so a limit of 101
// is an error.
result<std::int64_t> number(const Call& c, const std::string& name, std::int64_t fallback,
                            std::int64_t lo, std::int64_t hi) {
  std::string text = c.query(name);
  if (text.empty()) return fallback;
  std::int64_t v = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || p != text.data() + text.size() || v < lo || v > hi) {
    return make_error(ErrorKind::invalid,
                      name + " must be a whole number from " + std::to_string(lo) + " to " +
                          std::to_string(hi) + ".",
                      name);
  }
  return v;
}

result<Window> window(const Call& c, std::int64_t default_limit) {
  auto limit = number(c, "limit", default_limit, 1, 100);
  if (!limit) return limit.error();
  auto offset = number(c, "offset", 0, 0, 1'000'000'000);
  if (!offset) return offset.error();
  return Window{*limit, *offset};
}

// The limit applies after trimming, so blanks around the text do not count towards the 200.
result<std::string> search_text(const Call& c, const std::string& name) {
  std::string text = trim(c.query(name));
  if (char_count(text) > 200) {
    return make_error(ErrorKind::invalid, name + " must be at most 200 characters.", name);
  }
  return text;
}

// Only platform operators, and never from inside a support session (whose caller is the
// observed member, whatever their own standing).
Handler operator_only(PlatformService& s, Op op) {
  // op is moved into the handler, which runs long after registration has returned; only the
  // service is held by reference.
  return [&s, op = std::move(op)](const Call& c) -> result<Reply> {
    // auth is dereferenced without a check, so this wrapper belongs only on routes registered with
    // signed_in.
    if (!c.auth->is_superuser || c.auth->in_support_session()) {
      return make_error(ErrorKind::forbidden, "Platform administrator access is required.");
    }
    return op(c, s);
  };
}

result<Reply> done(status st) {
  if (!st) return st.error();
  return Reply::empty();
}

}  // namespace

void add_platform_routes(Router& r, PlatformService& svc) {
  // These helpers capture by reference but are used only during registration. Routes added through
  // r directly have to apply operator_only themselves.
  auto get = [&](const std::string& path, Op op) {
    r.get(kBase + path, signed_in(), operator_only(svc, std::move(op)));
  };
  auto post = [&](const std::string& path, Op op) {
    r.post(kBase + path, signed_in().with_body(), operator_only(svc, std::move(op)));
  };
  auto patch = [&](const std::string& path, Op op) {
    r.patch(kBase + path, signed_in().with_body(), operator_only(svc, std::move(op)));
  };
  // A std::string is needed here, because a literal and a plain char pointer cannot be joined with
  // +.
  const std::string id = kId;

  get("/overview",
      [](const Call&, PlatformService& s) -> result<Reply> { return Reply::json(s.overview()); });
  get("/runtime",
      [](const Call&, PlatformService& s) -> result<Reply> { return Reply::json(s.runtime()); });
  get("/attention",
      [](const Call&, PlatformService& s) -> result<Reply> { return Reply::json(s.attention()); });
  get("/search", [](const Call& c, PlatformService& s) -> result<Reply> {
    auto q = search_text(c, "q");
    if (!q) return q.error();
    // A query of fewer than two characters, such as "a" or only blanks, is not an error; it gets
    // an empty list without a search.
    if (char_count(*q) < 2) return Reply::json(Json{{"results", Json::array()}});
    return Reply::json(s.search(*q));
  });

  get("/workspaces", [](const Call& c, PlatformService& s) -> result<Reply> {
    auto w = window(c, 20);
    if (!w) return w.error();
    auto q = search_text(c, "search");
    if (!q) return q.error();
    return Reply::json(s.workspaces(*q, *w));
  });
  patch("/workspaces/" + id, [](const Call& c, PlatformService& s) -> result<Reply> {
    return done(s.update_workspace(*c.auth, c.path_param(1), c.body));
  });
  get("/workspaces/" + id + "/diagnostics",
      [](const Call& c, PlatformService& s) { return reply(s.diagnostics(c.path_param(1))); });
  get("/workspaces/" + id + "/data-inventory",
      [](const Call& c, PlatformService& s) { return reply(s.data_inventory(c.path_param(1))); });
  get("/workspaces/" + id + "/timeline", [](const Call& c, PlatformService& s) -> result<Reply> {
    auto w = window(c, 50);
    if (!w) return w.error();
    return reply(s.timeline(c.path_param(1), *w));
  });
  // active is captured by value, since the loop variable is gone by the time a request arrives.
  // False registers /suspend and true registers /reactivate.
  for (bool active : {false, true}) {
    post("/workspaces/" + id + (active ? "/reactivate" : "/suspend"),
         [active](const Call& c, PlatformService& s) {
           return done(s.set_workspace_active(*c.auth, c.path_param(1), c.body, active));
         });
  }
  // True stands for enabling read-only and for pausing automations, so the two switches share one
  // loop.
  for (bool on : {true, false}) {
    post("/workspaces/" + id + (on ? "/read-only/enable" : "/read-only/disable"),
         [on](const Call& c, PlatformService& s) {
           return done(s.set_workspace_read_only(*c.auth, c.path_param(1), c.body, on));
         });
    post("/workspaces/" + id + (on ? "/automations/pause" : "/automations/resume"),
         [on](const Call& c, PlatformService& s) {
           return reply(s.set_automations_paused(*c.auth, c.path_param(1), c.body, on));
         });
  }
  post("/workspaces/" + id + "/revoke-sessions", [](const Call& c, PlatformService& s) {
    return reply(s.revoke_workspace_sessions(*c.auth, c.path_param(1), c.body));
  });

  get("/users", [](const Call& c, PlatformService& s) -> result<Reply> {
    auto w = window(c, 20);
    if (!w) return w.error();
    auto q = search_text(c, "search");
    if (!q) return q.error();
    return Reply::json(s.users(*q, *w));
  });
  patch("/users/" + id, [](const Call& c, PlatformService& s) {
    return done(s.update_user(*c.auth, c.path_param(1), c.body));
  });
  post("/users/" + id + "/revoke-sessions", [](const Call& c, PlatformService& s) {
    return reply(s.revoke_user_sessions(*c.auth, c.path_param(1), c.body));
  });
  get("/users/" + id + "/sessions",
      [](const Call& c, PlatformService& s) { return reply(s.user_sessions(c.path_param(1))); });
  // Registered on r because there is no helper for DELETE. The first id is the user, the second
  // the session.
  r.del(kBase + "/users/" + id + "/sessions/" + id, signed_in(),
        operator_only(svc, [](const Call& c, PlatformService& s) {
          return done(s.revoke_user_session(*c.auth, c.path_param(1), c.path_param(2)));
        }));
  get("/roles",
      [](const Call&, PlatformService& s) -> result<Reply> { return Reply::json(s.roles()); });
  patch("/users/" + id + "/platform-role", [](const Call& c, PlatformService& s) {
    return done(s.assign_platform_role(*c.auth, c.path_param(1), c.body));
  });
  post("/users/" + id + "/mfa/reset", [](const Call& c, PlatformService& s) {
    return done(s.reset_mfa(*c.auth, c.path_param(1), c.body));
  });
  post("/administrators/revoke-all-sessions", [](const Call& c, PlatformService& s) {
    return reply(s.revoke_administrator_sessions(*c.auth, c.body));
  });
  get("/security/overview", [](const Call&, PlatformService& s) -> result<Reply> {
    return Reply::json(s.security_overview());
  });
  get("/security/administrators", [](const Call& c, PlatformService& s) -> result<Reply> {
    auto w = window(c, 20);
    if (!w) return w.error();
    auto q = search_text(c, "search");
    if (!q) return q.error();
    return Reply::json(s.administrators(*q, *w));
  });

  // An identity check is a one-off answer: a replayed key must not hand out the token again.
  r.post(kBase + "/step-up", signed_in().with_body().without_idempotency(),
         operator_only(svc, [](const Call& c, PlatformService& s) {
           return reply(s.step_up(*c.auth, c.body));
         }));
  // Spelled out like step-up, because the post helper leaves idempotency on.
  r.post(kBase + "/impersonation/start", signed_in().with_body().without_idempotency(),
         operator_only(svc, [](const Call& c, PlatformService& s) {
           return reply(s.start_support(*c.auth, c.body));
         }));
  // operator_only refuses callers inside a support session, so this must be called with the
  // operator's own sign-in; the path names the session to end.
  post("/impersonation/" + id + "/end", [](const Call& c, PlatformService& s) {
    return done(s.end_support(*c.auth, c.path_param(1), c.body));
  });
}

}  // namespace quorvia::http
