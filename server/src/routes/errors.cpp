/*
 * Turns application errors into HTTP statuses and JSON bodies, and supplies a body for failures
 * that have none yet. An AppError goes through write_error, which combines the status and body
 * helpers and ends in write_json, where answers of 500 and above are counted.
 */
#include "routes/errors.hpp"

#include <atomic>

namespace quorvia::http {

namespace {
// Atomic, so that answers written at the same moment on several threads do not lose a count.
std::atomic<std::int64_t> g_server_errors{0};
}

std::int64_t server_error_count() { return g_server_errors.load(); }

int status_of(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::bad_request:
      return 400;
    case ErrorKind::unauthorized:
      return 401;
    case ErrorKind::forbidden:
      return 403;
    case ErrorKind::not_found:
      return 404;
    case ErrorKind::conflict:
      return 409;
    case ErrorKind::too_large:
      return 413;
    case ErrorKind::invalid:
      return 422;
    case ErrorKind::rate_limited:
      return 429;
    case ErrorKind::unavailable:
      return 503;
    case ErrorKind::internal:
      return 500;
  }
  // Reached only by a value outside the listed kinds; the switch has no default, so compilers can
  // warn when a new kind is left out.
  return 500;
}

nlohmann::json error_body(const AppError& e) {
  if (e.field.empty()) return {{"detail", e.message}};
  return {{"detail", {{"message", e.message}, {"field", e.field}}}};
}

void write_json(Response& res, int status, const nlohmann::json& body) {
  if (status >= 500) ++g_server_errors;
  res.status = status;
  res.set_content(body.dump(), "application/json");
}

void write_error(Response& res, const AppError& e) {
  if (e.kind == ErrorKind::unauthorized) res.set_header("WWW-Authenticate", "Bearer");
  write_json(res, status_of(e.kind), error_body(e));
}

void fill_server_error(Response& res) {
  // A body already present stands, so a specific message is not replaced by the general one for
  // its status.
  if (!res.body.empty()) return;
  std::string text;
  switch (res.status) {
    case 404:
      text = "Not found.";
      break;
    case 405:
      text = "Method not allowed.";
      break;
    case 413:
      text = "Request body too large.";
      break;
    case 431:
      text = "Request headers too large.";
      break;
    case 414:
      text = "Request URI too long.";
      break;
    case 400:
      text = "Bad request.";
      break;
    default:
      text = res.status >= 500 ? "Internal server error." : "Request failed.";
  }
  res.set_content(nlohmann::json{{"detail", text}}.dump(), "application/json");
}

}  // namespace quorvia::http
