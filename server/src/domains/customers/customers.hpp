#pragma once
#include <memory>
#include <vector>

#include "domains/module.hpp"

namespace quorvia::domains {

// Customers with their tags, notes and timeline.
std::unique_ptr<Module> customers_module();
std::vector<storage::Migration> customer_migrations();

}  // namespace quorvia::domains
