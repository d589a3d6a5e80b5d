/*
 * Screens text for markup, reads stored JSON and converts UTC timestamps to epoch milliseconds,
 * answering bad input with false, a fallback or nullopt.
 */
#include "domains/common/engagement_text.hpp"

#include <cctype>
#include <cstdio>

namespace quorvia::engagement {

bool has_markup(const std::string& s) {
  for (std::size_t i = 0; i + 1 < s.size(); ++i) {
    if (s[i] != '<') continue;
    unsigned char n = static_cast<unsigned char>(s[i + 1]);
    if (std::isalpha(n) || n == '/' || n == '!' || n == '?') return true;
  }
  return false;
}

nlohmann::json parsed(const std::string& text, nlohmann::json fallback) {
  auto j = nlohmann::json::parse(text, nullptr, false);
  // JSON of another type than the fallback is refused too, so an object stored where an array is
  // expected gives the fallback array.
  return j.is_discarded() || j.type() != fallback.type() ? fallback : j;
}

namespace {

// Years are counted from March, which puts the leap day last. For 1970-01-01, y becomes 1969, era
// 4, doy 306 and doe 135080, so 584388 + 135080 - 719468 = 0.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

bool digits(const std::string& s, std::size_t at, std::size_t n, int& out) {
  if (at + n > s.size()) return false;
  out = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

}  // namespace

std::optional<std::int64_t> parse_iso_utc(const std::string& s) {
  int y, mo, d, h, mi, se;
  // The length test precedes the first direct index, so s[4] to s[16] exist; 20 characters is the
  // form without a fraction.
  if (!digits(s, 0, 4, y) || s.size() < 20 || s[4] != '-' || !digits(s, 5, 2, mo) || s[7] != '-' ||
      !digits(s, 8, 2, d) || s[10] != 'T' || !digits(s, 11, 2, h) || s[13] != ':' ||
      !digits(s, 14, 2, mi) || s[16] != ':' || !digits(s, 17, 2, se)) {
    return std::nullopt;
  }
  std::size_t i = 19;
  int ms = 0;
  if (i < s.size() && s[i] == '.') {
    std::size_t start = ++i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
      // Digits after the third are read but dropped, and short fractions are padded below: .1234
      // gives 123 and .5 gives 500.
      if (i - start < 3) ms = ms * 10 + (s[i] - '0');
      ++i;
    }
    if (i == start) return std::nullopt;
    for (std::size_t k = i - start; k < 3; ++k) ms *= 10;
  }
  if (i + 1 != s.size() || s[i] != 'Z') return std::nullopt;
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || se > 60) return std::nullopt;
  std::int64_t days = days_from_civil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d));
  return ((days * 24 + h) * 60 + mi) * 60000 + se * 1000LL + ms;
}

}  // namespace quorvia::engagement
