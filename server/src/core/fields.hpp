#pragma once
// Typed reads of a JSON request body; a missing or mistyped field is a 422 naming it.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/result.hpp"

namespace quorvia {

class Fields {
 public:
  explicit Fields(const nlohmann::json& body) : body_(body) {}

  result<std::string> text(const std::string& name) const;  // required, may be empty
  result<std::optional<std::string>> optional_text(const std::string& name) const;  // null ok
  result<bool> flag(const std::string& name, bool fallback) const;
  result<std::optional<std::int64_t>> optional_integer(const std::string& name) const;
  bool has(const std::string& name) const { return body_.contains(name); }

 private:
  const nlohmann::json& body_;
};

std::string trim(const std::string& s);
std::string lower(std::string s);
bool looks_like_email(const std::string& s);
// Length in characters (UTF-8 code points), which is what limits shown to people count.
std::size_t char_count(const std::string& s);

}  // namespace quorvia
