#pragma once
#include <cstdint>

#include "core/result.hpp"
#include "domains/customers/customer_store.hpp"
#include "domains/module.hpp"
#include "services/audit_log.hpp"

namespace quorvia::domains {

// One demo workspace's tags, customers ("customers" and "generated_customers") and the past
// customer events of its audit log ("audit_events"), each made consistent with its customer.
// generated_customers > 0 replaces the count of generated customers.
status seed_customers(const SeedWorkspace& ws, storage::CustomerStore& store, AuditLog& audit,
                      std::int64_t generated_customers);

}  // namespace quorvia::domains
