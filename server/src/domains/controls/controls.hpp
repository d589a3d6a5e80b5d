#pragma once
#include <memory>

#include "domains/module.hpp"

namespace quorvia::domains {

// Platform controls: feature flags and kill-switches, broadcast safety and AI governance.
std::unique_ptr<Module> controls_module();
std::vector<storage::Migration> controls_migrations();

}  // namespace quorvia::domains
