#include "storage/migrations.hpp"

#include <algorithm>
#include <array>

#include "core/clock.hpp"
#include "storage/permissions.hpp"

namespace quorvia::storage {

namespace {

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
    Migration{2, "customers", R"SQL(
CREATE TABLE customers (
  id TEXT PRIMARY KEY, organization_id TEXT NOT NULL REFERENCES organizations(id),
  display_name TEXT NOT NULL, primary_phone TEXT, primary_email TEXT,
  lifecycle_status TEXT NOT NULL DEFAULT 'lead', is_archived INTEGER NOT NULL DEFAULT 0,
  assigned_membership_id TEXT, source TEXT NOT NULL DEFAULT 'manual',
  version INTEGER NOT NULL DEFAULT 1, created_at TEXT NOT NULL, updated_at TEXT NOT NULL,
  last_activity_at TEXT);
CREATE INDEX customers_org_activity ON customers(organization_id, updated_at DESC);
)SQL"},
    Migration{3, "customer_profiles_and_audit", R"SQL(
CREATE INDEX customers_org_recent ON customers(
  organization_id, COALESCE(last_activity_at, updated_at) DESC, id);
CREATE TABLE customer_tags (
  id TEXT PRIMARY KEY, organization_id TEXT NOT NULL REFERENCES organizations(id),
  name TEXT NOT NULL, color_token TEXT NOT NULL, position INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL, UNIQUE (organization_id, name));
CREATE TABLE customer_tag_links (
  customer_id TEXT NOT NULL REFERENCES customers(id) ON DELETE CASCADE,
  tag_id TEXT NOT NULL REFERENCES customer_tags(id) ON DELETE CASCADE,
  PRIMARY KEY (customer_id, tag_id));
CREATE TABLE customer_notes (
  id TEXT PRIMARY KEY, customer_id TEXT NOT NULL REFERENCES customers(id) ON DELETE CASCADE,
  author_user_id TEXT, body TEXT NOT NULL, created_at TEXT NOT NULL);
CREATE INDEX customer_notes_customer ON customer_notes(customer_id, created_at DESC);
CREATE TABLE customer_activities (
  id TEXT PRIMARY KEY, customer_id TEXT NOT NULL REFERENCES customers(id) ON DELETE CASCADE,
  summary TEXT NOT NULL, created_at TEXT NOT NULL);
CREATE INDEX customer_activities_customer ON customer_activities(customer_id, created_at DESC);
CREATE TABLE audit_events (
  seq INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT NOT NULL UNIQUE,
  organization_id TEXT NOT NULL REFERENCES organizations(id), actor_id TEXT,
  actor_display_name TEXT NOT NULL, action TEXT NOT NULL, entity_type TEXT NOT NULL,
  entity_id TEXT NOT NULL, entity_label TEXT NOT NULL, summary TEXT NOT NULL,
  changes TEXT NOT NULL, metadata TEXT NOT NULL, severity TEXT NOT NULL,
  created_at TEXT NOT NULL);
CREATE INDEX audit_events_org_time ON audit_events(organization_id, created_at DESC, seq DESC);
)SQL"},
    // Lets the list's count run on the index alone when no search is given.
    Migration{4, "customer_state_index", R"SQL(
CREATE INDEX customers_org_state ON customers(organization_id, is_archived, lifecycle_status);
)SQL"},
};

}  // namespace

std::vector<Migration> core_migrations() { return {kMigrations.begin(), kMigrations.end()}; }

void migrate(Db& db, const std::vector<Migration>& extra) {
  db.exec(
      "CREATE TABLE IF NOT EXISTS schema_migrations (number INTEGER PRIMARY KEY, "
      "name TEXT NOT NULL, applied_at TEXT NOT NULL)");
  std::vector<Migration> all = core_migrations();
  all.insert(all.end(), extra.begin(), extra.end());
  std::sort(all.begin(), all.end(),
            [](const Migration& a, const Migration& b) { return a.number < b.number; });
  for (const auto& m : all) {
    Transaction tx(db);
    {
      auto seen = db.prepare("SELECT 1 FROM schema_migrations WHERE number = ?1");
      seen.bind(1, m.number);
      if (seen.step()) continue;
    }
    db.exec(m.sql);
    if (m.number == 1) seed_permission_catalogue(db);
    auto rec = db.prepare("INSERT INTO schema_migrations VALUES (?1, ?2, ?3)");
    rec.bind(1, m.number).bind(2, m.name).bind(3, now_iso());
    rec.run();
    tx.commit();
  }
}

}  // namespace quorvia::storage
