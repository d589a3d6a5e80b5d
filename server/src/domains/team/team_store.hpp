#pragma once
#include <string>
#include <vector>

#include "storage/db.hpp"

namespace quorvia::storage {

struct TeamMemberRow {
  std::string membership_id, first_name, last_name, display_name, email, role_id, status, joined_at;
};

class TeamStore {
 public:
  explicit TeamStore(Db& db) : db_(db) {}
  std::vector<TeamMemberRow> team(const std::string& organization_id);

 private:
  Db& db_;
};

}  // namespace quorvia::storage
