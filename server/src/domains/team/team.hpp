#pragma once
#include <memory>
#include <vector>

#include "domains/module.hpp"

namespace quorvia::domains {

// The workspace's members, invitations and roles, with the rules that protect owners.
std::unique_ptr<Module> team_module();
std::vector<storage::Migration> team_migrations();

}  // namespace quorvia::domains
