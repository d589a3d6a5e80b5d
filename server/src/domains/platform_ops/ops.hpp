#pragma once
// The console's operations side: subscriptions and invoices, job queues, incidents, system
// health, platform analytics and the platform audit trail.
#include <memory>

#include "domains/module.hpp"

namespace quorvia::domains {
std::unique_ptr<Module> platform_ops_module();
}
