/*
 * Holds the cache database's schema as an ordered list of numbered steps. sql_bridge records each
 * applied version and skips it afterwards, so editing the SQL of an applied step does not change
 * existing databases; a schema change needs a new entry with a new version at the end.
 */
#include "bridge/migrations.h"

namespace quorvia {

const std::vector<migration>& cache_migrations() {
  static const std::vector<migration> kMigrations = {
      {1, "create_cache_entries",
       "CREATE TABLE IF NOT EXISTS cache_entries (entity_type TEXT NOT NULL, cache_key TEXT NOT "
       "NULL, payload_json TEXT NOT NULL, cached_at INTEGER NOT NULL, PRIMARY KEY (entity_type, "
       "cache_key));"},
      {2, "create_offline_mutation_queue",
       "CREATE TABLE IF NOT EXISTS offline_mutation_queue (operation_id TEXT PRIMARY KEY NOT NULL, "
       "idempotency_key TEXT NOT NULL UNIQUE, method TEXT NOT NULL, path TEXT NOT NULL, body_json "
       "TEXT, entity_type TEXT NOT NULL, entity_id TEXT NOT NULL, expected_version INTEGER, status "
       "TEXT NOT NULL, attempts INTEGER NOT NULL DEFAULT 0, next_attempt_at INTEGER NOT NULL, "
       "last_error TEXT, created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL);"},
  };
  return kMigrations;
}

}  // namespace quorvia
