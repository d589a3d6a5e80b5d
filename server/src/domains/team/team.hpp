#pragma once
#include <memory>

#include "domains/module.hpp"

namespace quorvia::domains {

// The workspace's members, for the client's selectors.
std::unique_ptr<Module> team_module();

}  // namespace quorvia::domains
