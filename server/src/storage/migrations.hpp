#pragma once
#include <vector>

#include "core/result.hpp"

#include "storage/db.hpp"
#include "storage/migration.hpp"

namespace quorvia::storage {

// Applies every numbered migration (the shared ones and the domains' extra) the database has
// not seen yet, each in its own transaction, and records it in schema_migrations. Refuses a
// set whose numbers repeat or leave a gap.
status migrate(Db& db, const std::vector<Migration>& extra = {});
// The foundation: the shared tables of accounts, workspaces, roles, sessions and flags.
std::vector<Migration> core_migrations();
// Numbers 1..N, each once.
status check_sequence(std::vector<Migration> all);

}  // namespace quorvia::storage
