/*
 * Brings a database up to the current schema. The shared migration and the domains' own are merged
 * into one list, checked for numbering, sorted and then applied in order, with schema_migrations
 * as the record of what is already in place. A bad list comes back as an error status, whereas SQL
 * that fails inside db.exec is thrown as DbFailure, so a caller has to be ready for both.
 */
#include "storage/migrations.hpp"

#include <algorithm>
#include <array>

#include "core/clock.hpp"
#include "storage/permissions.hpp"

namespace quorvia::storage {

namespace {

// The shared tables every domain builds on (accounts, workspaces, roles, sessions, flags).
constexpr std::array kMigrations{
    Migration{1, "auth_foundation", R"SQL(
CREATE TABLE server_meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE organizations (
  id TEXT PRIMARY KEY, name TEXT NOT NULL, slug TEXT NOT NULL UNIQUE,
  status TEXT NOT NULL DEFAULT 'active', created_at TEXT NOT NULL);
CREATE TABLE users (
  id TEXT PRIMARY KEY, email TEXT NOT NULL UNIQUE, first_name TEXT NOT NULL,
  last_name TEXT NOT NULL, display_name TEXT NOT NULL DEFAULT '', password_hash TEXT NOT NULL,
  is_superuser INTEGER NOT NULL DEFAULT 0, status TEXT NOT NULL DEFAULT 'active',
  mfa_enabled INTEGER NOT NULL DEFAULT 0, mfa_secret TEXT, mfa_pending_secret TEXT,
  mfa_last_step INTEGER NOT NULL DEFAULT 0, created_at TEXT NOT NULL);
CREATE TABLE permissions (key TEXT PRIMARY KEY, group_label TEXT NOT NULL,
  position INTEGER NOT NULL);
CREATE TABLE roles (
  id TEXT PRIMARY KEY, organization_id TEXT NOT NULL REFERENCES organizations(id),
  name TEXT NOT NULL, description TEXT NOT NULL DEFAULT '', role_type TEXT NOT NULL,
  is_system INTEGER NOT NULL DEFAULT 0, is_default INTEGER NOT NULL DEFAULT 0,
  requires_mfa INTEGER NOT NULL DEFAULT 0, created_at TEXT NOT NULL);
CREATE INDEX roles_org ON roles(organization_id);
CREATE TABLE role_permissions (
  role_id TEXT NOT NULL REFERENCES roles(id) ON DELETE CASCADE,
  permission_key TEXT NOT NULL REFERENCES permissions(key),
  PRIMARY KEY (role_id, permission_key));
CREATE TABLE memberships (
  id TEXT PRIMARY KEY, organization_id TEXT NOT NULL REFERENCES organizations(id),
  user_id TEXT NOT NULL REFERENCES users(id), role_id TEXT NOT NULL REFERENCES roles(id),
  status TEXT NOT NULL DEFAULT 'active', joined_at TEXT NOT NULL,
  UNIQUE (organization_id, user_id));
CREATE TABLE session_families (
  id TEXT PRIMARY KEY, user_id TEXT NOT NULL REFERENCES users(id),
  organization_id TEXT NOT NULL REFERENCES organizations(id),
  persistent INTEGER NOT NULL, revoked_at INTEGER, created_at INTEGER NOT NULL);
CREATE INDEX session_families_user ON session_families(user_id);
CREATE TABLE refresh_tokens (
  token_hash TEXT PRIMARY KEY, family_id TEXT NOT NULL REFERENCES session_families(id),
  expires_at INTEGER NOT NULL, used_at INTEGER, created_at INTEGER NOT NULL);
CREATE INDEX refresh_tokens_family ON refresh_tokens(family_id);
CREATE TABLE mfa_login_sessions (
  token_hash TEXT PRIMARY KEY, user_id TEXT NOT NULL REFERENCES users(id),
  organization_id TEXT NOT NULL REFERENCES organizations(id),
  remember_me INTEGER NOT NULL, enrollment_required INTEGER NOT NULL,
  pending_secret TEXT, failed_attempts INTEGER NOT NULL DEFAULT 0,
  expires_at INTEGER NOT NULL, consumed_at INTEGER);
CREATE TABLE recovery_codes (
  user_id TEXT NOT NULL REFERENCES users(id), code_hash TEXT NOT NULL, used_at INTEGER,
  PRIMARY KEY (user_id, code_hash));
CREATE TABLE idempotency_keys (
  account_id TEXT NOT NULL, key TEXT NOT NULL, method TEXT NOT NULL, path TEXT NOT NULL,
  status INTEGER NOT NULL, body TEXT NOT NULL, created_at INTEGER NOT NULL,
  PRIMARY KEY (account_id, key));
CREATE TABLE feature_flags (key TEXT PRIMARY KEY, description TEXT NOT NULL,
  enabled INTEGER NOT NULL);
CREATE TABLE feature_flag_targets (
  flag_key TEXT NOT NULL REFERENCES feature_flags(key), target_type TEXT NOT NULL,
  target_id TEXT NOT NULL, enabled INTEGER NOT NULL,
  PRIMARY KEY (flag_key, target_type, target_id));
INSERT INTO feature_flags VALUES
  ('new_automation_runs', 'Automation rule execution.', 1),
  ('outbound_broadcasts', 'WhatsApp template broadcast delivery.', 1),
  ('workspace_outbound_messages', 'Outbound WhatsApp, Instagram, and Facebook Page sends.', 1);
)SQL"},
};

}  // namespace

std::vector<Migration> core_migrations() { return {kMigrations.begin(), kMigrations.end()}; }

// Takes its list by value, so sorting here leaves the caller's order alone. An empty list passes.
status check_sequence(std::vector<Migration> all) {
  std::sort(all.begin(), all.end(),
            [](const Migration& a, const Migration& b) { return a.number < b.number; });
  for (std::size_t i = 0; i < all.size(); ++i) {
    int expected = static_cast<int>(i) + 1;
    if (all[i].number == expected) continue;
    // Sorting puts duplicates side by side. For 1, 2, 2 the last entry should be 3 and equals its
    // neighbour, so it is used twice; for 1, 3 the second should be 2 and is out of sequence. The
    // i > 0 test guards the look back.
    std::string what =
        i > 0 && all[i].number == all[i - 1].number ? "is used twice" : "is out of sequence";
    return make_error(ErrorKind::internal, "migration " + std::to_string(all[i].number) + " (" +
                                               all[i].name + ") " + what +
                                               ": numbers run 1, 2, 3, ... without gaps");
  }
  return ok();
}

// The shared list holds only number 1, so the numbers in extra have to start at 2.
status migrate(Db& db, const std::vector<Migration>& extra) {
  std::vector<Migration> all = core_migrations();
  all.insert(all.end(), extra.begin(), extra.end());
  // Checked before the first SQL runs, so a bad list leaves the database untouched.
  if (auto st = check_sequence(all); !st) return st;
  // Needed again because check_sequence sorted only its own copy.
  std::sort(all.begin(), all.end(),
            [](const Migration& a, const Migration& b) { return a.number < b.number; });
  // Runs on every start, and has to come before the loop, which queries this table.
  db.exec(
      "CREATE TABLE IF NOT EXISTS schema_migrations (number INTEGER PRIMARY KEY, "
      "name TEXT NOT NULL, applied_at TEXT NOT NULL)");
  for (const auto& m : all) {
    // Opened before the lookup, not after it: the outermost transaction starts with BEGIN
    // IMMEDIATE and takes the write lock, so two processes starting together cannot both find a
    // number missing and apply it twice.
    Transaction tx(db);
    {
      // The inner block ends this statement, and with it its open read, before the migration's SQL
      // runs.
      auto seen = db.prepare("SELECT 1 FROM schema_migrations WHERE number = ?1");
      seen.bind(1, m.number);
      // Leaving the loop body without commit() rolls back a transaction that has written nothing.
      if (seen.step()) continue;
    }
    // SQLite's table changes are transactional, so if this throws, tx undoes the tables already
    // created and the number stays unrecorded for the next start.
    db.exec(m.sql);
    // Fills the permissions table that number 1 has just created, in the same transaction. It
    // happens once per database, so a key added to the catalogue later does not reach an already
    // migrated database this way.
    if (m.number == 1) seed_permission_catalogue(db);
    auto rec = db.prepare("INSERT INTO schema_migrations VALUES (?1, ?2, ?3)");
    rec.bind(1, m.number).bind(2, m.name).bind(3, now_iso());
    rec.run();
    tx.commit();
  }
  return ok();
}

}  // namespace quorvia::storage
