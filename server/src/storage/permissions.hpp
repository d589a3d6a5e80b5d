#pragma once
#include <map>
#include <set>
#include <string>
#include <vector>

#include "storage/db.hpp"

namespace quorvia::storage {

struct PermissionGroup {
  std::string label;
  std::vector<std::string> keys;
};

// The 102 permission keys, grouped and ordered as the role editor shows them.
const std::vector<PermissionGroup>& permission_catalogue();
const std::vector<std::string>& system_role_types();  // owner … viewer
// Keys a built-in role of this type is granted in a new workspace.
std::vector<std::string> default_grants(const std::string& role_type);

void seed_permission_catalogue(Db& db);
// Creates the five system roles of a workspace; answers role_type -> role id.
std::map<std::string, std::string> create_system_roles(Db& db, const std::string& organization_id,
                                                       const std::set<std::string>& mfa_role_types);

}  // namespace quorvia::storage
