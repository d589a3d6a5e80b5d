/*
 * Supplies the schema step that gives the operator console its storage: operator roles, an audit
 * trail, support sessions, step-up tokens and a record of paused automations. It only hands the
 * SQL over as data, so running it is up to the receiver of the list. The ALTER statements need
 * session_families and organizations to exist already.
 */
#include "domains/platform/platform.hpp"

namespace quorvia::domains {

// Append only. The first also extends two shared identity tables: support sessions are a kind
// of session family, and workspaces carry their platform standing.
std::vector<storage::Migration> platform_migrations() {
  // SQLite refuses to add a NOT NULL column without a non-null default, hence the defaults: rows
  // that exist already become ordinary 'user' sessions and writable, non-platform workspaces with
  // an empty billing status. Audit rows are ordered by created_at and then seq, so events that
  // share a timestamp still have a stable newest-first order.
  return {
      storage::Migration{17, "platform_console", R"SQL(
ALTER TABLE session_families ADD COLUMN kind TEXT NOT NULL DEFAULT 'user';
ALTER TABLE session_families ADD COLUMN actor_user_id TEXT;
ALTER TABLE session_families ADD COLUMN expires_at INTEGER;
ALTER TABLE organizations ADD COLUMN is_platform INTEGER NOT NULL DEFAULT 0;
ALTER TABLE organizations ADD COLUMN read_only INTEGER NOT NULL DEFAULT 0;
ALTER TABLE organizations ADD COLUMN subscription_status TEXT NOT NULL DEFAULT '';
CREATE TABLE platform_role_assignments (
  user_id TEXT PRIMARY KEY REFERENCES users(id), role_type TEXT NOT NULL,
  assigned_at TEXT NOT NULL, assigned_by TEXT);
CREATE TABLE platform_audit_events (
  seq INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT NOT NULL UNIQUE, actor_id TEXT,
  actor_display_name TEXT NOT NULL, actor_email TEXT NOT NULL, action TEXT NOT NULL,
  target_type TEXT NOT NULL, target_id TEXT NOT NULL, target_label TEXT NOT NULL,
  workspace_id TEXT, reason TEXT NOT NULL, metadata TEXT NOT NULL,
  sensitive INTEGER NOT NULL DEFAULT 0, created_at TEXT NOT NULL);
CREATE INDEX platform_audit_time ON platform_audit_events(created_at DESC, seq DESC);
CREATE INDEX platform_audit_workspace ON platform_audit_events(workspace_id, created_at DESC);
CREATE TABLE platform_support_sessions (
  id TEXT PRIMARY KEY, operator_user_id TEXT NOT NULL REFERENCES users(id),
  organization_id TEXT NOT NULL REFERENCES organizations(id),
  member_user_id TEXT NOT NULL REFERENCES users(id), reason TEXT NOT NULL,
  started_at TEXT NOT NULL, expires_at INTEGER NOT NULL, ended_at TEXT, end_reason TEXT);
CREATE TABLE platform_step_ups (
  token_hash TEXT PRIMARY KEY, user_id TEXT NOT NULL REFERENCES users(id),
  expires_at INTEGER NOT NULL, used_at INTEGER);
CREATE TABLE platform_automation_pauses (
  automation_id TEXT PRIMARY KEY REFERENCES automations(id) ON DELETE CASCADE,
  organization_id TEXT NOT NULL, paused_updated_at TEXT NOT NULL);
)SQL"},
  };
}

}  // namespace quorvia::domains
