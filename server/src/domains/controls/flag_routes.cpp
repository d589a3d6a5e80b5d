/*
 * Maps the flag endpoints to FlagService and defines the gate they share. A request passes the
 * sign-in rule, then console_only, then a small lambda that hands path parts and body to the
 * service and turns its result into a reply.
 */
#include "domains/controls/controls_routes.hpp"

namespace quorvia::http {

namespace {

const std::string kFlags = "/api/v1/platform-admin/feature-flags";

result<Reply> done(status st) {
  if (!st) return st.error();
  return Reply::empty();
}

}  // namespace

// The check runs on every request, not at registration. It dereferences c.auth, so the routes
// below pair it with signed_in().
Handler console_only(Handler h) {
  return [h = std::move(h)](const Call& c) -> result<Reply> {
    if (!c.auth->is_superuser || c.auth->in_support_session()) {
      return make_error(ErrorKind::forbidden, "Platform administrator access is required.");
    }
    return h(c);
  };
}

void add_flag_routes(Router& r, FlagService& s) {
  // One capture group serves for both ids: the delete path uses it twice, giving the flag as
  // parameter 1 and the target as parameter 2.
  const std::string id = "/([^/]+)";
  auto write = signed_in().with_body();
  r.get(kFlags, signed_in(),
        console_only([&s](const Call&) -> result<Reply> { return Reply::json(s.list()); }));
  r.get(kFlags + id, signed_in(),
        console_only([&s](const Call& c) { return reply(s.get(c.path_param(1))); }));
  r.post(kFlags, write,
         console_only([&s](const Call& c) { return reply(s.create(*c.auth, c.body), 201); }));
  r.patch(kFlags + id, write, console_only([&s](const Call& c) {
            return reply(s.update(*c.auth, c.path_param(1), c.body));
          }));
  r.post(kFlags + id + "/targets", write, console_only([&s](const Call& c) {
           return reply(s.add_target(*c.auth, c.path_param(1), c.body), 201);
         }));
  // This delete takes a body because remove_target reads the audit reason from it.
  r.del(kFlags + id + "/targets" + id, write, console_only([&s](const Call& c) {
          return done(s.remove_target(*c.auth, c.path_param(1), c.path_param(2), c.body));
        }));
  // A read: the same context always answers the same.
  r.post(kFlags + id + "/evaluate", write.without_idempotency(),
         console_only([&s](const Call& c) { return reply(s.evaluate(c.path_param(1), c.body)); }));
}

}  // namespace quorvia::http
