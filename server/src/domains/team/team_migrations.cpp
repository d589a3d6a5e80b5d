/*
 * Supplies the schema step that adds profile and lifecycle columns to memberships, an update time
 * to roles, and the invitations table.
 */
#include "domains/team/team.hpp"

namespace quorvia::domains {

// SQLite refuses to add a NOT NULL column without a non-null default, hence the defaults here;
// deactivated_at and updated_at are nullable and read as NULL in existing rows. token_hash is
// unique, so a digest finds at most one invitation.
std::vector<storage::Migration> team_migrations() {
  return {storage::Migration{18, "team_writes_and_invitations", R"SQL(
ALTER TABLE memberships ADD COLUMN phone TEXT NOT NULL DEFAULT '';
ALTER TABLE memberships ADD COLUMN department TEXT NOT NULL DEFAULT '';
ALTER TABLE memberships ADD COLUMN job_title TEXT NOT NULL DEFAULT '';
ALTER TABLE memberships ADD COLUMN timezone TEXT NOT NULL DEFAULT 'Africa/Nairobi';
ALTER TABLE memberships ADD COLUMN language TEXT NOT NULL DEFAULT 'en';
ALTER TABLE memberships ADD COLUMN deactivated_at TEXT;
ALTER TABLE memberships ADD COLUMN updated_at TEXT;
ALTER TABLE roles ADD COLUMN updated_at TEXT;
CREATE TABLE invitations (
  id TEXT PRIMARY KEY, organization_id TEXT NOT NULL REFERENCES organizations(id),
  email TEXT NOT NULL, role_id TEXT NOT NULL REFERENCES roles(id),
  department TEXT NOT NULL DEFAULT '', message TEXT, invited_by TEXT NOT NULL,
  status TEXT NOT NULL, token_hash TEXT NOT NULL UNIQUE, created_at TEXT NOT NULL,
  expires_at TEXT NOT NULL, cancelled_at TEXT, accepted_at TEXT);
CREATE INDEX invitations_org ON invitations(organization_id, created_at DESC);
)SQL"}};
}

}  // namespace quorvia::domains
