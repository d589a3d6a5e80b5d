/*
 * Turns the HTTP calls for sign-in, sessions, multi-factor steps and registration into service
 * calls. Handlers read their fields, stop at the first error and hand the rest to the services.
 * Whenever a session is issued, the access token goes into the JSON body and the refresh token
 * into a cookie, which refresh and logout read back. Logging out answers with the same cookie
 * emptied.
 */
#include <algorithm>

#include "core/fields.hpp"
#include "domains/auth/auth_routes.hpp"

namespace quorvia::http {

using Json = nlohmann::json;

namespace {

constexpr const char* kCookie = "quorvia_refresh";

// Over TLS the cookie is Secure with SameSite=None so it travels from the interface's
// origin. Over plain http a Secure cookie would be dropped, and SameSite is left unset:
// WebKit then sends it from quorvia://app, and Chromium treats it as Lax, which still
// covers http://127.0.0.1:4173 → http://127.0.0.1:8787 (same site).
std::string refresh_cookie(const Settings& s, const std::string& value,
                           std::optional<std::int64_t> max_age) {
  // HttpOnly keeps the token away from page scripts, and the path limits it to the auth endpoints,
  // so ordinary API calls do not carry it.
  std::string c = std::string(kCookie) + "=" + value + "; Path=/api/v1/auth; HttpOnly";
  if (s.tls()) c += "; Secure; SameSite=None";
  // Without Max-Age the browser treats it as a session cookie; zero makes it expire at once, which
  // is how cleared removes it.
  if (max_age) c += "; Max-Age=" + std::to_string(*max_age);
  return c;
}

// A persistent session passes its lifetime to the cookie and others pass none. The no-store header
// keeps caches from holding a reply that contains tokens.
Reply with_session(const Settings& s, const Issued& issued, Json body) {
  Reply r = Reply::json(std::move(body));
  r.headers.emplace_back(
      "Set-Cookie",
      refresh_cookie(s, issued.refresh_token,
                     issued.persistent ? std::optional(issued.max_age_seconds) : std::nullopt));
  r.headers.emplace_back("Cache-Control", "no-store");
  return r;
}

Json token_body(const Issued& issued) {
  return {{"access_token", issued.access_token}, {"token_type", "bearer"}};
}

// Browsers replace a cookie only when name and path match, so the removal goes through the same
// builder as the original.
Reply cleared(const Settings& s) {
  Reply r = Reply::empty();
  r.headers.emplace_back("Set-Cookie", refresh_cookie(s, "", 0));
  return r;
}

// The cookie-driven endpoints refuse browser calls from origins that are not ours, so
// another site cannot rotate or end a session behind the user's back.
status check_origin(const Call& c, const Settings& s) {
  auto origin = c.header("Origin");
  // A request without an Origin header passes, as command-line clients send none. Otherwise the
  // comparison is exact, so scheme, host and port must all match an entry.
  if (origin.empty()) return ok();
  if (std::find(s.origins.begin(), s.origins.end(), origin) != s.origins.end()) return ok();
  return make_error(ErrorKind::forbidden, "Origin not allowed.");
}

// Both come from the request and are shown to operators: printable text of bounded length.
std::string untrusted_text(const std::string& raw, std::size_t max_bytes) {
  std::string out;
  for (unsigned char ch : raw) {
    if (ch < 0x20 || ch == 0x7f) continue;
    out.push_back(static_cast<char>(ch));
  }
  if (out.size() <= max_bytes) return out;
  // The cut moves back while it sits on a UTF-8 continuation byte, so no character is split. With
  // a limit of 4, "abcé" has five bytes and index 4 is the second byte of "é"; the cut moves to 3
  // and leaves "abc".
  std::size_t cut = max_bytes;
  while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
  return out.substr(0, cut);
}

ClientInfo client_info(const Call& c) {
  return {untrusted_text(c.remote_address(), 64), untrusted_text(c.header("User-Agent"), 256)};
}

}  // namespace

// The handlers hold s and its settings by reference, so both must live as long as the router can
// call them.
void add_auth_routes(Router& r, AuthParts& s) {
  const Settings& cfg = s.settings;

  r.post("/api/v1/auth/login", open_route().with_body(),
         [&s, &cfg](const Call& c) -> result<Reply> {
           Fields f(c.body);
           auto email = f.text("email");
           if (!email) return email.error();
           auto password = f.text("password");
           if (!password) return password.error();
           auto slug = f.text("organization_slug");
           if (!slug) return slug.error();
           auto remember = f.flag("remember_me", false);
           if (!remember) return remember.error();
           auto out = s.auth.login({*email, *password, *slug, *remember, client_info(c)});
           if (!out) return out.error();
           // Without an issued session, the reply sets no cookie and hands out only the token that
           // login-enroll and login-verify expect, with a flag saying whether enrolment is still
           // needed.
           if (!out->issued) {
             return Reply::json({{"mfa_required", true},
                                 {"mfa_session_token", out->mfa_session_token},
                                 {"mfa_enrollment_required", out->enrollment_required}});
           }
           return with_session(cfg, *out->issued, token_body(*out->issued));
         });

  r.post("/api/v1/auth/refresh", open_route(), [&s, &cfg](const Call& c) -> result<Reply> {
    // The origin is checked before the cookie is used, so a refused call leaves the session
    // unchanged.
    if (auto st = check_origin(c, cfg); !st) return st.error();
    auto issued = s.auth.refresh(c.cookie(kCookie));
    if (!issued) return issued.error();
    return with_session(cfg, *issued, token_body(*issued));
  });

  r.post("/api/v1/auth/logout", open_route(), [&s, &cfg](const Call& c) -> result<Reply> {
    if (auto st = check_origin(c, cfg); !st) return st.error();
    // The access token is optional here. If it does not authenticate, caller stays empty and
    // logout still runs on the cookie, so an expired access token does not block signing out.
    std::optional<AuthContext> caller;
    if (auto a = s.auth.authenticate(c.bearer())) caller = std::move(*a);
    s.auth.logout(c.cookie(kCookie), caller);
    return cleared(cfg);
  });

  r.post("/api/v1/auth/logout-all", signed_in().without_idempotency(),
         [&s, &cfg](const Call& c) -> result<Reply> {
           // The reply also removes the cookie from the browser that made the call.
           s.auth.logout_all(*c.auth);
           return cleared(cfg);
         });

  r.get("/api/v1/auth/me", signed_in(),
        [&s](const Call& c) -> result<Reply> { return Reply::json(s.auth.me(*c.auth)); });

  r.post("/api/v1/auth/mfa/login-enroll", open_route().with_body(),
         [&s](const Call& c) -> result<Reply> {
           auto token = Fields(c.body).text("mfa_session_token");
           if (!token) return token.error();
           return reply(s.mfa.login_enroll(*token));
         });

  r.post("/api/v1/auth/mfa/login-verify", open_route().with_body(),
         [&s, &cfg](const Call& c) -> result<Reply> {
           Fields f(c.body);
           auto token = f.text("mfa_session_token");
           if (!token) return token.error();
           auto code = f.text("code");
           if (!code) return code.error();
           // This finishes a login that stopped for a second step, so it answers exactly as a
           // direct login does, with cookie and access token.
           auto issued = s.mfa.login_verify(*token, *code, client_info(c));
           if (!issued) return issued.error();
           return with_session(cfg, *issued, token_body(*issued));
         });

  // The four routes below share these options and act on the signed-in caller in c.auth, unlike
  // the two login steps above, which identify the user by the token in the body.
  auto self = signed_in().with_body().without_idempotency();
  r.post("/api/v1/auth/mfa/enroll", self,
         [&s](const Call& c) -> result<Reply> { return reply(s.mfa.enroll(*c.auth)); });

  r.post("/api/v1/auth/mfa/verify", self, [&s](const Call& c) -> result<Reply> {
    auto code = Fields(c.body).text("code");
    if (!code) return code.error();
    return reply(s.mfa.verify(*c.auth, *code));
  });

  r.post("/api/v1/auth/mfa/disable", self, [&s](const Call& c) -> result<Reply> {
    // The password is required on top of the signed-in session, so holding an access token is not
    // enough by itself.
    auto password = Fields(c.body).text("password");
    if (!password) return password.error();
    if (auto st = s.mfa.disable(*c.auth, *password); !st) return st.error();
    return Reply::empty();
  });

  r.post("/api/v1/auth/mfa/recovery-codes/regenerate", self, [&s](const Call& c) -> result<Reply> {
    Fields f(c.body);
    auto password = f.text("password");
    if (!password) return password.error();
    auto code = f.text("code");
    if (!code) return code.error();
    return reply(s.mfa.regenerate(*c.auth, *password, *code));
  });

  r.post("/api/v1/auth/register", open_route().with_body(),
         [&s, &cfg](const Call& c) -> result<Reply> {
           Fields f(c.body);
           RegisterInput in;
           // Each pair ties a JSON name to the member it fills, so a new required text needs one
           // more pair. Fields are checked in the listed order, and the first failure returns
           // before the half-filled input is used.
           for (auto [name, slot] :
                {std::pair{"organization_name", &in.organization_name},
                 std::pair{"organization_slug", &in.organization_slug},
                 std::pair{"first_name", &in.first_name}, std::pair{"last_name", &in.last_name},
                 std::pair{"email", &in.email}, std::pair{"password", &in.password}}) {
             auto v = f.text(name);
             if (!v) return v.error();
             *slot = *v;
           }
           auto out = s.workspaces.register_workspace(in);
           if (!out) return out.error();
           // The registration input carries no client details, so they are added once the session
           // exists.
           s.auth.note_client(out->issued, client_info(c));
           auto answer = with_session(cfg, out->issued, out->body);
           // The shared reply builder takes no status, so 201 is set on the finished reply.
           answer.status = 201;
           return answer;
         });
}

}  // namespace quorvia::http
