/*
 * Formats order amounts and dates as display text and totals a workspace's orders over a period.
 * order_value sums per currency and picks the result's shape from how many currencies it finds,
 * using money_text for a single amount and main_currency when there is nothing to sum.
 */
#include "domains/insights/money_text.hpp"

#include <cstdlib>
#include <vector>

namespace quorvia::insights {

std::string money_text(std::int64_t cents, const std::string& currency) {
  const bool negative = cents < 0;
  std::int64_t v = negative ? -cents : cents;
  const std::string digits = std::to_string(v / 100);
  std::string whole;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in wherever the digits left are a multiple of three: 1234567 cents gives
    // "12345", a comma before the "3", and finally "12,345.67".
    if (i > 0 && (digits.size() - i) % 3 == 0) whole += ',';
    whole += digits[i];
  }
  std::string frac = std::to_string(v % 100);
  // Pads to two digits, so 5 cents reads 0.05 and not 0.5.
  if (frac.size() < 2) frac = "0" + frac;
  return currency + " " + (negative ? "-" : "") + whole + "." + frac;
}

std::string main_currency(storage::Db& db, const std::string& organization_id) {
  // On a tie the currency first in alphabetical order wins, which keeps the answer stable between
  // calls.
  auto st = db.prepare(
      "SELECT currency FROM orders WHERE organization_id = ? GROUP BY currency "
      "ORDER BY count(*) DESC, currency LIMIT 1");
  st.bind(1, organization_id);
  return st.step() ? st.text(0) : std::string("KES");
}

nlohmann::json order_value(storage::Db& db, const std::string& organization_id,
                           const std::string& from, const std::string& to) {
  auto st = db.prepare(
      "SELECT currency, sum(grand_total_cents) FROM orders WHERE organization_id = ? AND "
      "status <> 'cancelled' AND created_at >= ? AND created_at < ? GROUP BY currency "
      "ORDER BY currency");
  st.bind(1, organization_id).bind(2, from).bind(3, to);
  std::vector<std::pair<std::string, std::int64_t>> sums;
  while (st.step()) sums.emplace_back(st.text(0), st.integer(1));
  if (sums.empty()) return money_text(0, main_currency(db, organization_id));
  if (sums.size() == 1) return money_text(sums[0].second, sums[0].first);
  nlohmann::json current = nlohmann::json::object();
  // Amounts of different currencies are not added together. Here they are plain numbers in whole
  // units, not formatted text.
  for (const auto& [currency, cents] : sums) current[currency] = static_cast<double>(cents) / 100.0;
  return {{"current", current}};
}

std::string day_label(const std::string& day) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  if (day.size() < 10) return day;
  int month = std::atoi(day.substr(5, 2).c_str());
  // atoi gives 0 for text that is not a number, so a malformed month returns the input unchanged.
  if (month < 1 || month > 12) return day;
  return day.substr(8, 2) + " " + kMonths[month - 1];
}

}  // namespace quorvia::insights
