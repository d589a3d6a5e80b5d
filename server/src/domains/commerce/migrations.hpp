/*
 * Declares the functions that supply the commerce table migrations, one for each commerce module.
 */
#pragma once
#include <vector>

#include "storage/migration.hpp"

namespace quorvia::commerce {

std::vector<storage::Migration> product_migrations();    // 20
std::vector<storage::Migration> catalogue_migrations();  // 21
std::vector<storage::Migration> order_migrations();      // 22

}  // namespace quorvia::commerce
