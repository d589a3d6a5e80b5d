/*
 * Supplies the schema steps for channel connections and what hangs on them, as a list in rising
 * version order. The first step creates the tables, and the later ones add webhook records,
 * contacts and new columns. Both later steps alter tables from the first, so they cannot run
 * before it. Templates, flows, flow keys and contacts are declared to go with their connection,
 * whereas a webhook event keeps a plain connection_id without a foreign key and can outlast the
 * connection it names.
 */
#include "domains/channels/channels.hpp"

namespace quorvia::domains {

// Append only: a migration that shipped is never edited.
std::vector<storage::Migration> channel_migrations() {
  // A further change goes at the end under a higher number. Columns added by ALTER TABLE have no
  // default, so rows that exist at that moment hold NULL and readers must expect it. The keys
  // carry rules too: a provider template is unique within its connection, so two connections may
  // hold the same template id; a connection has at most one flow key pair; and a sender id maps to
  // one customer per connection. Login states are looked up by state_hash, and expires_ms and used
  // record whether one can still be redeemed.
  return {
      storage::Migration{15, "channel_connections", R"SQL(
CREATE TABLE channel_connections (
  id TEXT PRIMARY KEY, organization_id TEXT NOT NULL REFERENCES organizations(id),
  channel TEXT NOT NULL, display_name TEXT NOT NULL, environment TEXT NOT NULL,
  status TEXT NOT NULL, account_id TEXT, phone_number_id TEXT, phone_number TEXT, username TEXT,
  access_token TEXT, verified_business_name TEXT, verified_at TEXT, subscription_status TEXT,
  subscribed_at TEXT, activated_at TEXT, last_error_code TEXT, last_error_detail TEXT,
  created_at TEXT NOT NULL, updated_at TEXT NOT NULL);
CREATE INDEX channel_connections_org ON channel_connections(organization_id, channel, created_at);
CREATE TABLE whatsapp_provider_templates (
  id TEXT NOT NULL, connection_id TEXT NOT NULL REFERENCES channel_connections(id)
  ON DELETE CASCADE, position INTEGER NOT NULL, name TEXT NOT NULL, language TEXT NOT NULL,
  category TEXT NOT NULL, status TEXT NOT NULL, body_text TEXT NOT NULL,
  variable_schema TEXT NOT NULL, required_media_type TEXT, supported INTEGER NOT NULL,
  PRIMARY KEY (connection_id, id));
CREATE TABLE whatsapp_flows (
  id TEXT PRIMARY KEY, connection_id TEXT NOT NULL REFERENCES channel_connections(id)
  ON DELETE CASCADE, name TEXT NOT NULL, status TEXT NOT NULL, last_error_summary TEXT,
  created_at TEXT NOT NULL, updated_at TEXT NOT NULL);
CREATE INDEX whatsapp_flows_connection ON whatsapp_flows(connection_id, created_at);
CREATE TABLE whatsapp_flow_keys (
  connection_id TEXT PRIMARY KEY REFERENCES channel_connections(id) ON DELETE CASCADE,
  public_key TEXT NOT NULL, private_key TEXT NOT NULL, created_at TEXT NOT NULL,
  uploaded_to_meta_at TEXT);
CREATE TABLE media_assets (
  id TEXT PRIMARY KEY, organization_id TEXT NOT NULL REFERENCES organizations(id),
  safe_filename TEXT NOT NULL, original_filename TEXT NOT NULL, content_type TEXT NOT NULL,
  media_type TEXT NOT NULL, byte_size INTEGER NOT NULL, status TEXT NOT NULL,
  created_at TEXT NOT NULL);
CREATE INDEX media_assets_org ON media_assets(organization_id, media_type, created_at DESC);
CREATE TABLE instagram_oauth_states (
  state_hash TEXT PRIMARY KEY, organization_id TEXT NOT NULL REFERENCES organizations(id),
  user_id TEXT NOT NULL, return_origin TEXT NOT NULL,
  code_hash TEXT NOT NULL, expires_ms INTEGER NOT NULL, used INTEGER NOT NULL);
)SQL"},
      // What the provider posted to the webhook endpoint and how it was processed; a
      // delivery that names no known connection keeps a null workspace. Templates gain the
      // provider's quality rating.
      storage::Migration{28, "channel_webhook_events", R"SQL(
CREATE TABLE channel_webhook_events (
  id TEXT PRIMARY KEY, delivery_id TEXT NOT NULL,
  organization_id TEXT REFERENCES organizations(id), connection_id TEXT, channel TEXT NOT NULL, event_type TEXT NOT NULL, wamid TEXT,
  event_key TEXT, status_value TEXT, processing_error TEXT, error_code TEXT,
  skipped INTEGER NOT NULL DEFAULT 0, processed INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL);
CREATE INDEX channel_webhook_events_recent ON channel_webhook_events(created_at DESC, id);
CREATE INDEX channel_webhook_events_connection ON channel_webhook_events(connection_id,
  created_at DESC);
ALTER TABLE whatsapp_provider_templates ADD COLUMN quality_rating TEXT;
)SQL"},
      // The app secret that signs each connection's webhook posts (sealed), and which customer
      // an Instagram or Messenger sender id belongs to.
      storage::Migration{30, "channel_webhook_receiver", R"SQL(
ALTER TABLE channel_connections ADD COLUMN webhook_secret TEXT;
CREATE TABLE channel_contacts (
  connection_id TEXT NOT NULL REFERENCES channel_connections(id) ON DELETE CASCADE,
  sender_id TEXT NOT NULL, customer_id TEXT NOT NULL REFERENCES customers(id) ON DELETE CASCADE,
  PRIMARY KEY (connection_id, sender_id));
)SQL"},
  };
}

}  // namespace quorvia::domains
