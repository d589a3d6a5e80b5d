#pragma once
#include <memory>
#include <vector>

#include "domains/module.hpp"

namespace quorvia::domains {

// The operator console over every workspace: workspaces, accounts, identity checks, read-only
// support sessions and the platform's own audit trail.
std::unique_ptr<Module> platform_module();
std::vector<storage::Migration> platform_migrations();

}  // namespace quorvia::domains
