/*
 * Supplies the numbered schema steps for customers, their tags, notes and timeline, and the audit
 * log. Each entry pairs a number and a name with SQL text, and later steps build on earlier ones:
 * 3 and 4 index the table that 2 creates, and 5 alters it, so they have to run in ascending order.
 * Other code leans on these constraints, for example the unique tag name per organization, which
 * makes inserting a second tag of the same name fail.
 */
#include "domains/customers/customers.hpp"

namespace quorvia::domains {

// Append only: a migration that shipped is never edited. Number 3 also creates the shared
// audit_events table (it shipped that way).
std::vector<storage::Migration> customer_migrations() {
  // customers_org_recent indexes an expression, so a query has to sort by the same
  // COALESCE(last_activity_at, updated_at) to benefit from it. Links, notes and activities cascade
  // when their customer is deleted, while audit_events holds entity_id as plain text and so keeps
  // its history. Its seq column orders events that share one created_at. Step 5 needs its default
  // because SQLite refuses to add a NOT NULL column without one; existing customers then read as
  // having an empty list.
  return {
      storage::Migration{2, "customers", R"SQL(
CREATE TABLE customers (
  id TEXT PRIMARY KEY, organization_id TEXT NOT NULL REFERENCES organizations(id),
  display_name TEXT NOT NULL, primary_phone TEXT, primary_email TEXT,
  lifecycle_status TEXT NOT NULL DEFAULT 'lead', is_archived INTEGER NOT NULL DEFAULT 0,
  assigned_membership_id TEXT, source TEXT NOT NULL DEFAULT 'manual',
  version INTEGER NOT NULL DEFAULT 1, created_at TEXT NOT NULL, updated_at TEXT NOT NULL,
  last_activity_at TEXT);
CREATE INDEX customers_org_activity ON customers(organization_id, updated_at DESC);
)SQL"},
      storage::Migration{3, "customer_profiles_and_audit", R"SQL(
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
      storage::Migration{4, "customer_state_index", R"SQL(
CREATE INDEX customers_org_state ON customers(organization_id, is_archived, lifecycle_status);
)SQL"},
      // The form's label/value rows, kept as one JSON list per customer.
      storage::Migration{5, "customer_custom_fields", R"SQL(
ALTER TABLE customers ADD COLUMN custom_fields TEXT NOT NULL DEFAULT '[]';
)SQL"},
  };
}

}  // namespace quorvia::domains
