/*
 * Supplies the JSON, error and LIKE pieces that keep list replies and rejected filters in one
 * shape.
 */
#pragma once
// Small helpers the console's reads and actions share.
#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/result.hpp"
#include "domains/platform_ops/ops_service.hpp"

namespace quorvia::ops {

// 86,400,000 still fits an int, so the product does not overflow before it is widened.
inline constexpr std::int64_t kDayMs = 24 * 3600 * 1000;
// Must follow each LIKE fed by like_pattern, since SQLite has no default escape character.
inline const char* const kEscape = " ESCAPE '\\'";

inline nlohmann::json opt(const std::optional<std::string>& v) {
  return v ? nlohmann::json(*v) : nlohmann::json(nullptr);
}

inline AppError invalid(const std::string& message, const std::string& field) {
  return make_error(ErrorKind::invalid, message, field);
}

inline bool one_of(const std::string& v, std::initializer_list<const char*> list) {
  for (const char* s : list) {
    if (v == s) return true;
  }
  return false;
}

inline nlohmann::json list_body(nlohmann::json items, std::int64_t total, OpsWindow w) {
  return nlohmann::json{
      {"items", std::move(items)}, {"total", total}, {"limit", w.limit}, {"offset", w.offset}};
}

}  // namespace quorvia::ops
