#pragma once
// The one place that turns failures into HTTP statuses and the one error body shape:
// {"detail": text} or {"detail": {"message": text, "field": name}}.
#include <httplib.h>

#include <nlohmann/json.hpp>

#include "core/result.hpp"

namespace quorvia::http {

int status_of(ErrorKind kind);
nlohmann::json error_body(const AppError& error);
void write_json(httplib::Response& res, int status, const nlohmann::json& body);
void write_error(httplib::Response& res, const AppError& error);
// Fills a JSON body for statuses the library answers on its own (404, 413, …).
void fill_library_error(httplib::Response& res);
// 5xx answers written since the process started (system health reads it).
std::int64_t server_error_count();

}  // namespace quorvia::http
