/*
 * Checks segment rules sent as JSON, turns them back into JSON and tests customers against them.
 * read_rules maps each field to a kind, and the kind decides which operators and values are
 * accepted. matches relies on that check having been made: it parses the value text again for each
 * customer and has only fallbacks for a bad one. A new field therefore needs a kind in kind_of and
 * a branch in matches.
 */
#include "domains/segments/segment_rules.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "core/fields.hpp"
#include "domains/common/engagement_text.hpp"

namespace quorvia {

using Json = nlohmann::json;
using engagement::invalid;

namespace {

constexpr std::size_t kMaxRules = 20;
constexpr std::size_t kMaxValue = 200;

enum class Kind { text, flag, number };

std::optional<Kind> kind_of(const std::string& field) {
  if (field == "tag" || field == "city" || field == "assignedAgent") return Kind::text;
  if (field == "archived") return Kind::flag;
  if (field == "orderCount" || field == "totalSpend" || field == "lastActivityDays") {
    return Kind::number;
  }
  return std::nullopt;
}

// Equality works for each kind; "contains" suits tag but not orderCount, and "less_than" the
// reverse.
bool allowed(Kind k, const std::string& op) {
  if (op == "equals" || op == "not_equals") return true;
  if (op == "contains") return k == Kind::text;
  if (op == "greater_than" || op == "less_than") return k == Kind::number;
  return false;
}

std::optional<double> number(const std::string& s) {
  if (s.empty()) return std::nullopt;
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  // The whole text has to be used up: "12abc" stops after 12 and is refused, as are "nan" and
  // "1e999", which is not finite.
  if (end != s.c_str() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::optional<bool> flag(const std::string& s) {
  auto v = lower(s);
  if (v == "true" || v == "yes" || v == "1") return true;
  if (v == "false" || v == "no" || v == "0") return false;
  return std::nullopt;
}

// Ignores case as lower defines it. not_equals means that no value is equal: with tags VIP and
// new, "not_equals vip" is false. With no values at all, not_equals holds and the other operators
// fail.
bool text_rule(const std::string& op, const std::vector<std::string>& values,
               const std::string& wanted) {
  auto w = lower(wanted);
  bool any = std::any_of(values.begin(), values.end(), [&](const std::string& v) {
    return op == "contains" ? lower(v).find(w) != std::string::npos : lower(v) == w;
  });
  return op == "not_equals" ? !any : any;
}

bool number_rule(const std::string& op, double actual, double wanted) {
  if (op == "greater_than") return actual > wanted;
  if (op == "less_than") return actual < wanted;
  // A tolerance for rounding in doubles; amounts one cent apart differ by 0.01 and still count as
  // different.
  bool eq = std::fabs(actual - wanted) < 1e-9;
  return op == "equals" ? eq : !eq;
}

}  // namespace

result<std::vector<SegmentRule>> read_rules(const Json& list) {
  if (!list.is_array()) return invalid("rules must be a list.", "rules");
  if (list.size() > kMaxRules) return invalid("A segment can have at most 20 rules.", "rules");
  std::vector<SegmentRule> out;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Json& r = list[i];
    std::string n = std::to_string(i + 1);
    if (!r.is_object()) return invalid("Rule " + n + " is not a rule.", "rules");
    // A missing key or a value that is not text reads as empty, and the checks below then refuse
    // it. A JSON number 5 as the value is answered with "needs a value"; it has to be sent as "5".
    auto text = [&](const char* key) {
      auto it = r.find(key);
      return it != r.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    SegmentRule rule{text("field"), text("operator"), trim(text("value"))};
    auto kind = kind_of(rule.field);
    if (!kind) return invalid("Rule " + n + " uses an unsupported field.", "rules");
    if (!allowed(*kind, rule.op)) {
      return invalid("Rule " + n + " uses an operator its field does not support.", "rules");
    }
    if (rule.value.empty()) return invalid("Rule " + n + " needs a value.", "rules");
    if (rule.value.size() > kMaxValue) {
      return invalid("Rule " + n + " value must be at most 200 characters.", "rules");
    }
    if (*kind == Kind::number && !number(rule.value)) {
      return invalid("Rule " + n + " needs a number.", "rules");
    }
    if (*kind == Kind::flag && !flag(rule.value)) {
      return invalid("Rule " + n + " needs true or false.", "rules");
    }
    out.push_back(std::move(rule));
  }
  return out;
}

// Writes the shape read_rules accepts, so stored rules can be read back by it.
Json rules_wire(const std::vector<SegmentRule>& rules) {
  Json out = Json::array();
  for (const auto& r : rules) {
    out.push_back({{"field", r.field}, {"operator", r.op}, {"value", r.value}});
  }
  return out;
}

bool matches(const std::vector<SegmentRule>& rules, const storage::AudienceMember& m,
             std::int64_t now_ms) {
  bool asks_archived = std::any_of(rules.begin(), rules.end(),
                                   [](const SegmentRule& r) { return r.field == "archived"; });
  // Applied before the rules, so an empty rule list matches every customer who is not archived.
  if (m.archived && !asks_archived) return false;
  for (const auto& r : rules) {
    bool hit = true;
    if (r.field == "tag") {
      hit = text_rule(r.op, m.tags, r.value);
    } else if (r.field == "city") {
      // Customers carry no city yet: only "does not equal" can hold.
      hit = text_rule(r.op, {}, r.value);
    } else if (r.field == "assignedAgent") {
      std::vector<std::string> names;
      // The rule may give the membership id or the name, and "contains" may hit either. An
      // unassigned customer has no values, so only not_equals holds.
      if (m.agent_membership_id) names = {*m.agent_membership_id, m.agent_name};
      hit = text_rule(r.op, names, r.value);
    } else if (r.field == "archived") {
      bool want = flag(r.value).value_or(false);
      // For an archived customer and "equals no", want is false, the inner test is false and the
      // rule fails; with "not_equals no" both sides are false and it holds.
      hit = (m.archived == want) == (r.op == "equals");
    } else {
      // Days are whole and rounded down: 36 hours is 129,600,000 ms, or 1.5 days, and counts as 1.
      double actual = r.field == "orderCount" ? static_cast<double>(m.order_count)
                      : r.field == "totalSpend"
                          ? m.total_spend
                          : std::floor((now_ms - m.last_activity_ms) / 86'400'000.0);
      hit = number_rule(r.op, actual, number(r.value).value_or(0));
    }
    if (!hit) return false;
  }
  return true;
}

}  // namespace quorvia
