#pragma once
#include <string>

#include "core/result.hpp"
#include "services/workspaces.hpp"
#include "storage/customer_store.hpp"

namespace quorvia {

// Loads the demo file into an empty database (no workspace yet); otherwise does nothing.
// Answers how many workspaces were created.
result<int> seed_demo_data(const std::string& file, storage::AuthStore& store,
                           Workspaces& workspaces, storage::CustomerStore& customers);

}  // namespace quorvia
