/*
 * Reads typed values out of a JSON request body and holds small text helpers for checking them.
 * Each reader looks the field up, treats a JSON null like an absent field, then checks the type
 * before converting. Failures come back as an invalid error naming the field, so a caller can pass
 * them straight on.
 */
#include "core/fields.hpp"

#include <algorithm>
#include <cctype>

namespace quorvia {

namespace {
// The name goes in twice: inside the sentence for people, and alone in the error's field member
// for the interface.
AppError wrong(const std::string& name, const std::string& what) {
  return make_error(ErrorKind::invalid, name + " " + what, name);
}
}  // namespace

result<std::string> Fields::text(const std::string& name) const {
  auto it = body_.find(name);
  if (it == body_.end() || it->is_null()) return wrong(name, "is required.");
  if (!it->is_string()) return wrong(name, "must be a text.");
  return it->get<std::string>();
}

result<std::optional<std::string>> Fields::optional_text(const std::string& name) const {
  auto it = body_.find(name);
  if (it == body_.end() || it->is_null()) return std::optional<std::string>{};
  if (!it->is_string()) return wrong(name, "must be a text.");
  return std::optional<std::string>(it->get<std::string>());
}

result<bool> Fields::flag(const std::string& name, bool fallback) const {
  auto it = body_.find(name);
  if (it == body_.end() || it->is_null()) return fallback;
  if (!it->is_boolean()) return wrong(name, "must be true or false.");
  return it->get<bool>();
}

result<std::optional<std::int64_t>> Fields::optional_integer(const std::string& name) const {
  auto it = body_.find(name);
  if (it == body_.end() || it->is_null()) return std::optional<std::int64_t>{};
  // A number written with a fraction, such as 3.0, is parsed as floating point and is refused
  // here.
  if (!it->is_number_integer()) return wrong(name, "must be a whole number.");
  return std::optional<std::int64_t>(it->get<std::int64_t>());
}

std::string trim(const std::string& s) {
  auto b = s.find_first_not_of(" \t\r\n");
  // Blank text must leave here, because substr would throw on a start of npos.
  if (b == std::string::npos) return {};
  auto e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

std::string lower(std::string s) {
  // The lambda takes unsigned char because tolower is undefined for negative values, which plain
  // char can give for bytes above 127.
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::size_t char_count(const std::string& s) {
  // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so "é" (C3 A9) counts once.
  return static_cast<std::size_t>(std::count_if(
      s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// One or more characters other than space and "@", "@", the same, ".", the same.
bool looks_like_email(const std::string& s) {
  auto at = s.find('@');
  if (at == 0 || at == std::string::npos || s.find('@', at + 1) != std::string::npos) {
    return false;
  }
  for (unsigned char c : s) {
    if (c <= 0x20 || c == 0x7f) return false;  // spaces and control bytes, NUL among them
  }
  auto dot = s.rfind('.');
  return dot != std::string::npos && dot > at + 1 && dot + 1 < s.size();
}

}  // namespace quorvia
