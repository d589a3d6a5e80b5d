#pragma once
#include <memory>

#include "domains/module.hpp"

namespace quorvia::domains {

// Each user's own display and notification choices, the same in every workspace.
std::unique_ptr<Module> preferences_module();

}  // namespace quorvia::domains
