#pragma once
#include <memory>

#include "domains/module.hpp"

namespace quorvia::commerce {

// Products come first: catalogues and orders read them, in their seeds as in their checks.
std::unique_ptr<domains::Module> products_module();
std::unique_ptr<domains::Module> catalogues_module();
std::unique_ptr<domains::Module> orders_module();

}  // namespace quorvia::commerce
