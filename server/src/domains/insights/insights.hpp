/*
 * Declares the factory for the module serving dashboard and analytics overviews.
 */
#pragma once
#include <memory>

#include "domains/module.hpp"

namespace quorvia::domains {

std::unique_ptr<Module> insights_module();

}  // namespace quorvia::domains
