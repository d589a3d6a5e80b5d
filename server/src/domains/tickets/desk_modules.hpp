/*
 * Declares factories that hand the caller an owned desk module.
 */
#pragma once
#include <memory>

#include "domains/module.hpp"

namespace quorvia::domains {

std::unique_ptr<Module> tickets_module();
std::unique_ptr<Module> tasks_module();

}  // namespace quorvia::domains
