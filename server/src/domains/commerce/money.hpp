#pragma once
// Amounts are whole cents in storage and decimal text ("1250.50") on the wire.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "core/result.hpp"

namespace quorvia::commerce {

// Largest amount accepted anywhere: one hundred million units.
constexpr std::int64_t kMaxCents = 10'000'000'000;

// A non-negative amount with at most two decimals, given as text or as a JSON number.
result<std::int64_t> parse_money(const nlohmann::json& value, const std::string& field);
std::string money_text(std::int64_t cents);

// A whole number within [lo, hi]; fractions, text and out-of-range values are refused.
result<std::int64_t> whole_number(const nlohmann::json& value, const std::string& field,
                                  std::int64_t lo, std::int64_t hi);

// Names are shown in many places; markup in them is refused rather than escaped everywhere.
bool has_markup(const std::string& s);

// Trimmed required text of at most max characters, without markup.
result<std::string> plain_name(const nlohmann::json& body, const std::string& field,
                               std::size_t max, const std::string& label);

}  // namespace quorvia::commerce
