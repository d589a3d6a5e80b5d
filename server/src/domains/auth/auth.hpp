#pragma once
#include <memory>
#include <vector>

#include "domains/module.hpp"

namespace quorvia::domains {

// Sign-in, sessions, multi-factor authentication, registration, and the demo workspaces with
// their members (seeded first: every other domain's seed uses them).
std::unique_ptr<Module> auth_module();
std::vector<storage::Migration> auth_migrations();

}  // namespace quorvia::domains
