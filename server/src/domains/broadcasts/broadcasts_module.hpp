/*
 * Hands the broadcasts module to the caller, who owns it.
 */
#pragma once
#include <memory>

#include "domains/module.hpp"

namespace quorvia::domains {
std::unique_ptr<Module> broadcasts_module();
}
