#pragma once
// The workspace's customers as segment rules and broadcasts see them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "storage/db.hpp"

namespace quorvia::storage {

struct AudienceMember {
  std::string id, display_name;
  std::optional<std::string> phone, email;
  bool archived = false;
  std::optional<std::string> agent_membership_id;
  std::string agent_name;         // empty when unassigned
  std::vector<std::string> tags;  // tag names
  std::int64_t last_activity_ms = 0;
  // Placed orders (confirmed, processing, completed) and their grand totals in major units.
  std::int64_t order_count = 0;
  double total_spend = 0;
};

// Every customer of the workspace, archived ones included, in creation order.
std::vector<AudienceMember> load_audience(Db& db, const std::string& organization_id);

}  // namespace quorvia::storage
