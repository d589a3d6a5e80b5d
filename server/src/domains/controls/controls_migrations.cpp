/*
 * Holds one schema step, version 25, which widens the flag tables and creates the tables for AI
 * governance, AI blocks and broadcast pauses. ControlsModule passes the list on through
 * migrations(). The order inside the SQL matters: columns are added, then filled, then indexed.
 */
#include "domains/controls/controls.hpp"

namespace quorvia::domains {

// Append only. Flags and their targets existed as bare kill-switches; they gain identity,
// provenance, rollout and archiving here.
std::vector<storage::Migration> controls_migrations() {
  // The id columns start out nullable and without a constraint because SQLite cannot add a UNIQUE
  // column through ALTER TABLE; random values fill them before the unique indexes are built. Flags
  // already in the table become operational, while rows inserted later without a classification
  // default to normal. A key other than the three listed becomes its own name. CHECK (id = 1)
  // holds platform_ai_governance to a single row.
  return {
      storage::Migration{25, "platform_controls", R"SQL(
ALTER TABLE feature_flags ADD COLUMN id TEXT;
ALTER TABLE feature_flags ADD COLUMN name TEXT NOT NULL DEFAULT '';
ALTER TABLE feature_flags ADD COLUMN classification TEXT NOT NULL DEFAULT 'normal';
ALTER TABLE feature_flags ADD COLUMN rollout_percentage INTEGER NOT NULL DEFAULT 0;
ALTER TABLE feature_flags ADD COLUMN status TEXT NOT NULL DEFAULT 'active';
ALTER TABLE feature_flags ADD COLUMN created_by TEXT;
ALTER TABLE feature_flags ADD COLUMN updated_by TEXT;
ALTER TABLE feature_flags ADD COLUMN created_at TEXT NOT NULL DEFAULT '';
ALTER TABLE feature_flags ADD COLUMN updated_at TEXT NOT NULL DEFAULT '';
UPDATE feature_flags SET id = lower(hex(randomblob(16))), classification = 'operational',
  created_at = strftime('%Y-%m-%dT%H:%M:%fZ','now'), updated_at = strftime('%Y-%m-%dT%H:%M:%fZ','now'),
  name = CASE key WHEN 'new_automation_runs' THEN 'Automation execution'
    WHEN 'outbound_broadcasts' THEN 'Broadcast dispatch'
    WHEN 'workspace_outbound_messages' THEN 'Outbound messages' ELSE key END,
  description = 'Operational kill-switch: ' || description;
CREATE UNIQUE INDEX feature_flags_id ON feature_flags(id);
ALTER TABLE feature_flag_targets ADD COLUMN id TEXT;
ALTER TABLE feature_flag_targets ADD COLUMN created_at TEXT NOT NULL DEFAULT '';
UPDATE feature_flag_targets SET id = lower(hex(randomblob(16)));
CREATE UNIQUE INDEX feature_flag_targets_id ON feature_flag_targets(id);
CREATE TABLE platform_ai_governance (
  id INTEGER PRIMARY KEY CHECK (id = 1), enabled INTEGER NOT NULL, updated_at TEXT NOT NULL,
  updated_by TEXT);
CREATE TABLE platform_ai_blocks (
  organization_id TEXT PRIMARY KEY REFERENCES organizations(id), blocked_at TEXT NOT NULL,
  blocked_by TEXT);
CREATE TABLE platform_broadcast_pauses (
  broadcast_id TEXT PRIMARY KEY REFERENCES broadcasts(id) ON DELETE CASCADE,
  organization_id TEXT NOT NULL, paused_updated_at TEXT NOT NULL);
)SQL"},
  };
}

}  // namespace quorvia::domains
