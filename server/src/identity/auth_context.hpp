#pragma once
#include <string>
#include <unordered_set>

namespace quorvia {

// Who is calling, resolved from the bearer token for every authenticated request.
struct AuthContext {
  std::string user_id, organization_id, membership_id, family_id, role_id, role_type;
  bool is_superuser = false;
  std::unordered_set<std::string> permissions;

  bool can(const std::string& key) const { return permissions.count(key) > 0; }
};

}  // namespace quorvia
