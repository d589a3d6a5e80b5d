#pragma once
// Small helpers the engagement domains (templates, segments, broadcasts, automations) share.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/result.hpp"

namespace quorvia::engagement {

inline nlohmann::json opt(const std::optional<std::string>& v) {
  return v ? nlohmann::json(*v) : nlohmann::json(nullptr);
}

inline AppError invalid(std::string message, std::string field) {
  return make_error(ErrorKind::invalid, std::move(message), std::move(field));
}

// "<" followed by a letter, "/", "!" or "?": the start of a tag. A lone "<" (as in "< 5") is text.
bool has_markup(const std::string& s);

// A stored JSON column read back; a damaged value becomes the fallback, never an exception.
nlohmann::json parsed(const std::string& text, nlohmann::json fallback);

// Milliseconds since 1970 of an ISO 8601 UTC text ("2026-01-02T03:04:05Z", optional
// fraction); nothing when the text is not such a time.
std::optional<std::int64_t> parse_iso_utc(const std::string& s);

}  // namespace quorvia::engagement
