#pragma once
#include <memory>
#include <vector>

#include "domains/module.hpp"

namespace quorvia::domains {

// WhatsApp and Instagram connections (with provider templates and Flows) and the
// workspace's media assets, over a simulated messaging provider.
std::unique_ptr<Module> channels_module();
std::vector<storage::Migration> channel_migrations();

}  // namespace quorvia::domains
