#pragma once
// Segment rules: the allow-listed fields and operators, their validation and their evaluation.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "domains/segments/audience.hpp"

namespace quorvia {

struct SegmentRule {
  std::string field, op, value;
};

// A list of {field, operator, value}; 422 names the first bad rule.
result<std::vector<SegmentRule>> read_rules(const nlohmann::json& list);
nlohmann::json rules_wire(const std::vector<SegmentRule>& rules);
// All rules must hold. Archived customers match only when a rule asks about "archived".
bool matches(const std::vector<SegmentRule>& rules, const storage::AudienceMember& m,
             std::int64_t now_ms);

}  // namespace quorvia
