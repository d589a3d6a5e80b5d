/*
 * Turns amounts, counts and names from request JSON into checked values, and cents back into text.
 * A parser returns either the value or an invalid error that names the field, so callers can pass
 * the error straight on. Amounts are parsed digit by digit as integers, which keeps binary
 * fractions out of the stored cents.
 */
#include "domains/commerce/money.hpp"

#include <cmath>

#include "core/fields.hpp"

namespace quorvia::commerce {

namespace {
AppError invalid(const std::string& field, const std::string& message) {
  return make_error(ErrorKind::invalid, message, field);
}
}  // namespace

// All accepted inputs become text first and share one parser. "12.5" gives units 12 and cents 5,
// scaled to 50, so 1250.
result<std::int64_t> parse_money(const nlohmann::json& value, const std::string& field) {
  std::string text;
  if (value.is_string()) {
    text = trim(value.get<std::string>());
  } else if (value.is_number_integer() || value.is_number_unsigned()) {
    text = value.dump();
  } else if (value.is_number_float()) {
    double d = value.get<double>();
    if (!std::isfinite(d)) return invalid(field, "Enter a valid amount.");
    // The dump is the short decimal form, so 0.1 is read as "0.1". Very large values come out with
    // an exponent and fail the check for leftover characters.
    text = value.dump();
  } else {
    return invalid(field, "Enter a valid amount.");
  }
  if (!text.empty() && text[0] == '-') return invalid(field, "An amount cannot be negative.");
  std::int64_t units = 0, cents = 0;
  std::size_t i = 0, digits = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
    // Twelve digits times 100 still fit in 64 bits, so the exact limit can be tested after the
    // sum.
    if (digits >= 12) return invalid(field, "The amount is too large.");
    units = units * 10 + (text[i] - '0');
  }
  if (digits == 0) return invalid(field, "Enter a valid amount.");
  if (i < text.size() && text[i] == '.') {
    ++i;
    std::size_t decimals = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++decimals) {
      if (decimals >= 2) {
        // "12.500" is still two decimals; "12.505" is not.
        if (text[i] != '0') return invalid(field, "Use at most two decimals.");
        continue;
      }
      cents = cents * 10 + (text[i] - '0');
    }
    if (decimals == 0) return invalid(field, "Enter a valid amount.");
    // A single decimal means tenths: ".5" after the units is 50 cents, not 5.
    if (decimals == 1) cents *= 10;
  }
  if (i != text.size()) return invalid(field, "Enter a valid amount.");
  std::int64_t total = units * 100 + cents;
  if (total > kMaxCents) return invalid(field, "The amount is too large.");
  return total;
}

// The sign is split off because remainder and quotient of -5 would lose it: -5 becomes "-0.05",
// and 125050 becomes "1250.50".
std::string money_text(std::int64_t cents) {
  std::string sign = cents < 0 ? "-" : "";
  std::int64_t a = cents < 0 ? -cents : cents;
  std::string frac = std::to_string(a % 100);
  if (frac.size() < 2) frac.insert(0, "0");
  return sign + std::to_string(a / 100) + "." + frac;
}

// A float without a fraction counts as whole, so 3.0 is taken as 3. hi must not be negative, as it
// is compared as unsigned below.
result<std::int64_t> whole_number(const nlohmann::json& value, const std::string& field,
                                  std::int64_t lo, std::int64_t hi) {
  std::int64_t v = 0;
  if (value.is_number_integer() || value.is_number_unsigned()) {
    // Tested before the signed read, since a value above the signed range would wrap and might
    // land inside the bounds.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(hi)) {
      return invalid(field, field + " must be a whole number from " + std::to_string(lo) +
                                " to " + std::to_string(hi) + ".");
    }
    v = value.get<std::int64_t>();
  } else if (value.is_number_float()) {
    double d = value.get<double>();
    // Doubles up to 1e15 hold whole numbers exactly, so the cast below is exact and cannot
    // overflow.
    if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 1e15) {
      return invalid(field, field + " must be a whole number.");
    }
    v = static_cast<std::int64_t>(d);
  } else {
    return invalid(field, field + " must be a whole number.");
  }
  if (v < lo || v > hi) {
    return invalid(field, field + " must be a whole number from " + std::to_string(lo) + " to " +
                              std::to_string(hi) + ".");
  }
  return v;
}

// A single angle bracket is enough, so "a < b" is refused as well.
bool has_markup(const std::string& s) { return s.find_first_of("<>") != std::string::npos; }

// Trims before testing, so blanks alone count as missing and outer blanks do not use up the limit.
// field is the JSON key, label the wording in messages.
result<std::string> plain_name(const nlohmann::json& body, const std::string& field,
                               std::size_t max, const std::string& label) {
  auto it = body.find(field);
  if (it == body.end() || it->is_null()) return invalid(field, label + " is required.");
  if (!it->is_string()) return invalid(field, label + " must be a text.");
  std::string v = trim(it->get<std::string>());
  if (v.empty()) return invalid(field, label + " is required.");
  if (v.size() > max) {
    return invalid(field, label + " must be at most " + std::to_string(max) + " characters.");
  }
  if (has_markup(v)) return invalid(field, label + " cannot contain HTML.");
  return v;
}

}  // namespace quorvia::commerce
