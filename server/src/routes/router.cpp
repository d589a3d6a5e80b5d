#include "routes/router.hpp"

#include <charconv>

#include "core/crypto.hpp"
#include "core/fields.hpp"
#include "identity/auth_service.hpp"
#include "routes/errors.hpp"
#include "storage/db.hpp"

namespace quorvia::http {

using Json = nlohmann::json;

namespace {

constexpr std::size_t kMaxIdempotencyKey = 4096;

AppError invalid_query(const std::string& name, const std::string& what) {
  return make_error(ErrorKind::invalid, name + " " + what, name);
}

result<std::int64_t> query_int(const Call& c, const std::string& name, std::int64_t fallback,
                               std::int64_t lo, std::int64_t hi) {
  auto text = c.query(name);
  if (text.empty()) return fallback;
  std::int64_t v = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || p != text.data() + text.size() || v < lo || v > hi) {
    return invalid_query(name, "must be a whole number from " + std::to_string(lo) + " to " +
                                   std::to_string(hi) + ".");
  }
  return v;
}

// Releases an idempotency key held by a request in flight, however the request ends.
struct InFlight {
  std::mutex& mu;
  std::set<std::pair<std::string, std::string>>& set;
  std::pair<std::string, std::string> key;
  ~InFlight() {
    std::lock_guard lock(mu);
    set.erase(key);
  }
};

}  // namespace

result<bool> Call::query_flag(const std::string& name) const {
  auto v = query(name);
  if (v.empty() || v == "false") return false;
  if (v == "true") return true;
  return invalid_query(name, "must be true or false.");
}

result<PageRequest> Call::page(std::int64_t default_size, std::int64_t max_size) const {
  PageRequest p;
  auto page = query_int(*this, "page", 1, 1, 1'000'000);
  if (!page) return page.error();
  auto size = query_int(*this, "page_size", default_size, 1, max_size);
  if (!size) return size.error();
  p.page = *page;
  p.page_size = *size;
  return p;
}

std::string Call::cookie(const std::string& name) const {
  std::string header = req.header("Cookie");
  std::size_t pos = 0;
  while (pos < header.size()) {
    auto end = header.find(';', pos);
    if (end == std::string::npos) end = header.size();
    std::string part = trim(header.substr(pos, end - pos));
    if (part.size() > name.size() && part.compare(0, name.size(), name) == 0 &&
        part[name.size()] == '=') {
      return part.substr(name.size() + 1);
    }
    pos = end + 1;
  }
  return {};
}

std::string Call::header(const std::string& name) const { return req.header(name); }

std::string Call::bearer() const { return Router::bearer(req); }

result<std::vector<FormPart>> Call::form_parts() const {
  auto parts = parse_form_data(req.header("Content-Type"), req.body);
  if (!parts) return make_error(ErrorKind::bad_request, "Expected a multipart/form-data body.");
  // Media checks compare declared types; "IMAGE/PNG" is the same type as "image/png".
  for (auto& p : *parts) p.content_type = lower(p.content_type);
  return parts;
}

std::string Router::bearer(const Request& req) {
  std::string h = req.header("Authorization");
  if (h.size() <= 7 || lower(h.substr(0, 7)) != "bearer ") return {};
  return trim(h.substr(7));
}

void Router::get(const std::string& p, Access a, Handler h) {
  add("GET", p, std::move(a), std::move(h));
}
void Router::post(const std::string& p, Access a, Handler h) {
  add("POST", p, std::move(a), std::move(h));
}
void Router::patch(const std::string& p, Access a, Handler h) {
  add("PATCH", p, std::move(a), std::move(h));
}
void Router::put(const std::string& p, Access a, Handler h) {
  add("PUT", p, std::move(a), std::move(h));
}
void Router::del(const std::string& p, Access a, Handler h) {
  add("DELETE", p, std::move(a), std::move(h));
}

// Bodies arrive whole and within the size limit: the server refuses a larger one with 413
// as it arrives, chunked or not, before any route or authentication runs.
void Router::add(const std::string& method, const std::string& pattern, Access access,
                 Handler h) {
  table_.push_back({method, pattern, access.auth});
  std::size_t max_body = access.max_body;
  server_.route(method, pattern, max_body,
                [this, method, access = std::move(access), h = std::move(h)](
                    const Request& req, Response& res) {
                  try {
                    dispatch(method, access, h, req, res);
                  } catch (...) {
                    // Nothing escapes into the server; the caller sees a plain 500.
                    res = Response{};
                    write_error(res, make_error(ErrorKind::internal, "Internal server error."));
                  }
                });
}

void Router::reply(Response& res, const Reply& r) {
  for (const auto& [k, v] : r.headers) res.set_header(k, v);
  if (r.html) {
    res.status = r.status;
    res.set_header("Content-Security-Policy",
                   "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'");
    res.set_content(*r.html, "text/html; charset=utf-8");
    return;
  }
  // A text body with its own Content-Type (a page for the system browser) goes out as it is.
  if (r.body && r.body->is_string() && res.has_header("Content-Type")) {
    res.status = r.status;
    res.set_content(r.body->get<std::string>(), res.header("Content-Type"));
    return;
  }
  if (r.status == 204 || !r.body) {
    res.status = r.status;
    return;
  }
  write_json(res, r.status, *r.body);
}

std::optional<AppError> Router::refused_write(const std::string& method, const Request& req,
                                              const std::optional<AuthContext>& ctx) {
  if (method == "GET") return std::nullopt;
  std::optional<AuthContext> caller = ctx;
  // Open routes do not authenticate, but a support token sent to them is still refused.
  if (!caller && !bearer(req).empty()) {
    if (auto a = auth_.authenticate(bearer(req))) caller = std::move(*a);
  }
  if (!caller) return std::nullopt;
  if (caller->in_support_session()) {
    return make_error(ErrorKind::forbidden,
                      "This is a read-only support session: changes are not permitted.");
  }
  // Signing out and one's own second factor stay possible in a read-only workspace.
  if (caller->workspace_read_only && req.path.rfind("/api/v1/auth/", 0) != 0) {
    return make_error(ErrorKind::forbidden,
                      "This workspace is read-only: changes are not permitted.");
  }
  return std::nullopt;
}

void Router::dispatch(const std::string& method, const Access& access, const Handler& h,
                      const Request& req, Response& res) {
  std::optional<AuthContext> ctx;
  if (access.auth) {
    auto a = auth_.authenticate(bearer(req));
    if (!a) return write_error(res, a.error());
    ctx = std::move(*a);
    if (!access.permission.empty() && !ctx->can(access.permission)) {
      return write_error(res, make_error(ErrorKind::forbidden,
                                         "You don't have permission to perform this action (" +
                                             access.permission + ")."));
    }
  }

  if (auto refused = refused_write(method, req, ctx)) return write_error(res, *refused);

  Json body = Json::object();
  if (access.body && !req.body.empty()) {
    body = Json::parse(req.body, nullptr, false);
    if (body.is_discarded()) {
      return write_error(res, make_error(ErrorKind::bad_request, "Malformed JSON body."));
    }
    if (!body.is_object()) {
      return write_error(res,
                         make_error(ErrorKind::invalid, "Request body must be a JSON object."));
    }
  }
  Call call{req, ctx ? &*ctx : nullptr, body};

  std::string key = req.header("X-Idempotency-Key");
  bool idempotent = access.idempotent && ctx && method != "GET" && !key.empty();
  if (!idempotent) {
    auto r = h(call);
    return r ? reply(res, *r) : write_error(res, r.error());
  }

  if (key.size() > kMaxIdempotencyKey) {
    return write_error(
        res, make_error(ErrorKind::invalid, "X-Idempotency-Key must be at most 4096 characters."));
  }
  // Keys may embed the submitted values (the offline queue's do), so only a digest is kept:
  // bounded in size, and no customer data sits in the key table.
  key = crypto::sha256_hex(key);
  std::pair<std::string, std::string> slot{ctx->user_id, key};
  {
    std::lock_guard lock(in_flight_mu_);
    if (!in_flight_.insert(slot).second) {
      return write_error(res, make_error(ErrorKind::conflict,
                                         "A request with this idempotency key is in progress."));
    }
  }
  InFlight release{in_flight_mu_, in_flight_, slot};
  if (auto stored = idempotency_.find(ctx->user_id, key)) {
    if (stored->method != method || stored->path != req.path) {
      return write_error(res,
                         make_error(ErrorKind::invalid,
                                    "X-Idempotency-Key was already used for a different request."));
    }
    res.set_header("Idempotent-Replayed", "true");
    res.status = stored->status;
    if (!stored->body.empty()) res.set_content(stored->body, "application/json");
    return;
  }
  // The write and its key commit together: a crash between them cannot leave a write whose
  // resend would be applied again. Services' own transactions nest inside this one.
  storage::Transaction tx(idempotency_.db());
  auto r = h(call);
  Reply out = r ? *r : Reply::json(error_body(r.error()), status_of(r.error().kind));
  if (out.status >= 500) {  // rolled back, key not kept: a resend may succeed
    return r ? reply(res, out) : write_error(res, r.error());
  }
  idempotency_.save(ctx->user_id, key,
                    {method, req.path, out.status, out.body ? out.body->dump() : ""});
  tx.commit();
  if (!r) return write_error(res, r.error());
  reply(res, out);
}

}  // namespace quorvia::http
