#pragma once
#include <memory>

#include "domains/module.hpp"

namespace quorvia::domains {

// The workspace's organization record and its settings (contact, regional defaults,
// workflow defaults, business hours).
std::unique_ptr<Module> organization_module();

}  // namespace quorvia::domains
