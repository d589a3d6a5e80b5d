#pragma once
// The one place that turns failures into HTTP statuses and the one error body shape:
// {"detail": text} or {"detail": {"message": text, "field": name}}.
#include <nlohmann/json.hpp>

#include "core/result.hpp"
#include "routes/http_types.hpp"

namespace quorvia::http {

int status_of(ErrorKind kind);
nlohmann::json error_body(const AppError& error);
void write_json(Response& res, int status, const nlohmann::json& body);
void write_error(Response& res, const AppError& error);
// Fills a JSON body for answers the server makes on its own (404, 413, …).
void fill_server_error(Response& res);
// 5xx answers written since the process started (system health reads it).
std::int64_t server_error_count();

}  // namespace quorvia::http
