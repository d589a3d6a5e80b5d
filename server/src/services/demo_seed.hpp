#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "core/result.hpp"
#include "services/audit_log.hpp"
#include "services/workspaces.hpp"
#include "storage/customer_store.hpp"

namespace quorvia {

struct SeedTargets {
  storage::AuthStore& auth;
  Workspaces& workspaces;
  storage::CustomerStore& customers;
  AuditLog& audit;
};

// Loads the demo document into an empty database (no workspace yet); otherwise does nothing.
// generated_customers > 0 replaces the count of the first workspace's generated customers.
// Answers how many workspaces were created.
result<int> seed_demo_data(const nlohmann::json& doc, const SeedTargets& targets,
                           std::int64_t generated_customers = 0);

}  // namespace quorvia
