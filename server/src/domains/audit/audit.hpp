#pragma once
#include <memory>

#include "domains/module.hpp"

namespace quorvia::domains {

// Reading the workspace's audit log. Domains record into it through Platform::audit.
std::unique_ptr<Module> audit_module();

}  // namespace quorvia::domains
