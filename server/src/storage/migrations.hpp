#pragma once
#include "storage/db.hpp"

namespace quorvia::storage {

// Applies every numbered migration the database has not seen yet, each in its own
// transaction, and records it in schema_migrations.
void migrate(Db& db);

}  // namespace quorvia::storage
