#pragma once
#include <vector>

#include "storage/db.hpp"
#include "storage/migration.hpp"

namespace quorvia::storage {

// Applies every numbered migration the database has not seen yet, each in its own
// transaction, and records it in schema_migrations.
void migrate(Db& db, const std::vector<Migration>& extra = {});
// The migrations of the shared tables (organisations, users, customers, audit, ...).
std::vector<Migration> core_migrations();

}  // namespace quorvia::storage
