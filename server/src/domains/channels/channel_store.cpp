/*
 * Maps channel connections, sender contacts, provider templates, Flows, Flow keys, media assets
 * and Instagram login states between SQLite tables and plain row structs. Each call prepares its
 * statement, binds numbered parameters and copies the results out, so returned rows don't depend
 * on the statement. Columns are read by position, which ties the column lists, readers and binders
 * together. Lookups answer nullopt when no row matches. No method opens a transaction: a caller
 * that needs several writes to land together opens one on db(). Tokens, secrets and private keys
 * are stored and returned exactly as given, so sealing and unsealing happen in the callers.
 */
#include "domains/channels/channel_store.hpp"

namespace quorvia::storage {

namespace {

// The order here is a contract: read() takes column n by its zero-based place, and insert() binds
// the same column as parameter n + 1. For example webhook_secret is column 20 when read and ?21
// when written. A new column therefore goes at the end, with read(), bind_row(), insert() and
// update() changed together.
const char* kCols =
    "id, organization_id, channel, display_name, environment, status, account_id, "
    "phone_number_id, phone_number, username, access_token, verified_business_name, "
    "verified_at, subscription_status, subscribed_at, activated_at, last_error_code, "
    "last_error_detail, created_at, updated_at, webhook_secret";

// Fields are assigned one by one because ConnectionRow declares them in another order than kCols.
// Nullable columns go through opt_text, which keeps an unset value apart from an empty string.
ConnectionRow read(const Stmt& st) {
  ConnectionRow c;
  c.id = st.text(0);
  c.organization_id = st.text(1);
  c.channel = st.text(2);
  c.display_name = st.text(3);
  c.environment = st.text(4);
  c.status = st.text(5);
  c.account_id = st.opt_text(6);
  c.phone_number_id = st.opt_text(7);
  c.phone_number = st.opt_text(8);
  c.username = st.opt_text(9);
  c.access_token = st.opt_text(10);
  c.verified_business_name = st.opt_text(11);
  c.verified_at = st.opt_text(12);
  c.subscription_status = st.opt_text(13);
  c.subscribed_at = st.opt_text(14);
  c.activated_at = st.opt_text(15);
  c.last_error_code = st.opt_text(16);
  c.last_error_detail = st.opt_text(17);
  c.created_at = st.text(18);
  c.updated_at = st.text(19);
  c.webhook_secret = st.opt_text(20);
  return c;
}

// Shared by insert() and update(), so both statements must use the same parameter numbers, with
// the id as ?1.
void bind_row(Stmt& st, const ConnectionRow& c) {
  st.bind(1, c.id)
      .bind(2, c.organization_id)
      .bind(3, c.channel)
      .bind(4, c.display_name)
      .bind(5, c.environment)
      .bind(6, c.status)
      .bind(7, c.account_id)
      .bind(8, c.phone_number_id)
      .bind(9, c.phone_number)
      .bind(10, c.username)
      .bind(11, c.access_token)
      .bind(12, c.verified_business_name)
      .bind(13, c.verified_at)
      .bind(14, c.subscription_status)
      .bind(15, c.subscribed_at)
      .bind(16, c.activated_at)
      .bind(17, c.last_error_code)
      .bind(18, c.last_error_detail)
      .bind(19, c.created_at)
      .bind(20, c.updated_at)
      .bind(21, c.webhook_secret);
}

// Positional initialisation: kFlowCols and the member order of FlowRow must stay identical. Most
// members are strings, so swapping two of them would still compile and would silently mix up the
// values.
FlowRow read_flow(const Stmt& st) {
  return {st.text(0), st.text(1), st.text(2), st.text(3), st.opt_text(4), st.text(5), st.text(6)};
}

// Used by both Flow queries and by insert_flow(), whose seven parameters follow this order.
const char* kFlowCols =
    "id, connection_id, name, status, last_error_summary, created_at, updated_at";

}  // namespace

// Newest first; the id breaks ties between equal creation times, so the order is the same on each
// call.
std::vector<ConnectionRow> ChannelStore::connections(const std::string& organization_id,
                                                     const std::string& channel) {
  auto st = db_.prepare(std::string("SELECT ") + kCols +
                        " FROM channel_connections WHERE organization_id = ?1 AND channel = ?2"
                        " ORDER BY created_at DESC, id");
  st.bind(1, organization_id).bind(2, channel);
  std::vector<ConnectionRow> out;
  while (st.step()) out.push_back(read(st));
  return out;
}

// The organization and channel are part of the WHERE clause, so an id that belongs to another
// workspace looks the same to the caller as one that doesn't exist.
std::optional<ConnectionRow> ChannelStore::find(const std::string& organization_id,
                                                const std::string& channel, const std::string& id) {
  auto st = db_.prepare(std::string("SELECT ") + kCols +
                        " FROM channel_connections WHERE organization_id = ?1 AND channel = ?2"
                        " AND id = ?3");
  st.bind(1, organization_id).bind(2, channel).bind(3, id);
  if (!st.step()) return std::nullopt;
  return read(st);
}

// Applies no organization filter, so the caller must take the workspace from the returned row's
// organization_id. Requests made on behalf of a user belong with find() instead.
std::optional<ConnectionRow> ChannelStore::find_any(const std::string& channel,
                                                    const std::string& id) {
  auto st = db_.prepare(std::string("SELECT ") + kCols +
                        " FROM channel_connections WHERE channel = ?1 AND id = ?2");
  st.bind(1, channel).bind(2, id);
  if (!st.step()) return std::nullopt;
  return read(st);
}

// Sender ids are looked up per connection: the same sender id under two connections can lead to
// two different customers.
std::optional<std::string> ChannelStore::contact(const std::string& connection_id,
                                                 const std::string& sender_id) {
  auto st = db_.prepare(
      "SELECT customer_id FROM channel_contacts WHERE connection_id = ?1 AND sender_id = ?2");
  st.bind(1, connection_id).bind(2, sender_id);
  if (!st.step()) return std::nullopt;
  return st.text(0);
}

// On a unique key conflict SQLite's OR REPLACE deletes the old row and inserts the new one, so
// linking a known sender again moves it to the new customer.
void ChannelStore::put_contact(const std::string& connection_id, const std::string& sender_id,
                               const std::string& customer_id) {
  auto st = db_.prepare(
      "INSERT OR REPLACE INTO channel_contacts (connection_id, sender_id, customer_id) VALUES "
      "(?1, ?2, ?3)");
  st.bind(1, connection_id).bind(2, sender_id).bind(3, customer_id);
  st.run();
}

// Several connections of one organization may match the same account; the oldest is chosen, so
// repeated logins keep landing on the same record.
std::optional<ConnectionRow> ChannelStore::find_by_account(const std::string& organization_id,
                                                           const std::string& channel,
                                                           const std::string& account_id) {
  auto st = db_.prepare(std::string("SELECT ") + kCols +
                        " FROM channel_connections WHERE organization_id = ?1 AND channel = ?2"
                        " AND account_id = ?3 ORDER BY created_at LIMIT 1");
  st.bind(1, organization_id).bind(2, channel).bind(3, account_id);
  if (!st.step()) return std::nullopt;
  return read(st);
}

// The column names come from kCols and the 21 placeholders are written out by hand, so their
// number must grow with the list.
void ChannelStore::insert(const ConnectionRow& row) {
  auto st = db_.prepare(std::string("INSERT INTO channel_connections (") + kCols +
                        ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14,"
                        " ?15, ?16, ?17, ?18, ?19, ?20, ?21)");
  bind_row(st, row);
  st.run();
}

// Writes the whole row, not a difference: the caller loads the record, changes it and passes it
// back complete, since an optional left empty overwrites the stored value with NULL. The SET
// numbers follow bind_row(), with ?1 used just in the WHERE clause. An id that matches no row
// changes nothing and isn't reported.
void ChannelStore::update(const ConnectionRow& row) {
  auto st = db_.prepare(
      "UPDATE channel_connections SET organization_id = ?2, channel = ?3, display_name = ?4,"
      " environment = ?5, status = ?6, account_id = ?7, phone_number_id = ?8,"
      " phone_number = ?9, username = ?10, access_token = ?11, verified_business_name = ?12,"
      " verified_at = ?13, subscription_status = ?14, subscribed_at = ?15, activated_at = ?16,"
      " last_error_code = ?17, last_error_detail = ?18, created_at = ?19, updated_at = ?20,"
      " webhook_secret = ?21 WHERE id = ?1");
  bind_row(st, row);
  st.run();
}

// Deletes by id alone, without an organization check, so the caller has to establish first that
// the connection is its own, as find() does.
void ChannelStore::remove(const std::string& id) {
  auto st = db_.prepare("DELETE FROM channel_connections WHERE id = ?1");
  st.bind(1, id);
  st.run();
}

// Swaps the connection's whole template list for the given one; an empty list leaves it with none.
// The delete and each insert are separate statements, so they form one unit only inside a
// transaction held by the caller.
void ChannelStore::replace_templates(const std::string& connection_id,
                                     const std::vector<ProviderTemplateRow>& rows) {
  auto del = db_.prepare("DELETE FROM whatsapp_provider_templates WHERE connection_id = ?1");
  del.bind(1, connection_id);
  del.run();
  // The list index is stored as position, which keeps the provider's order: three rows get 0, 1
  // and 2, and templates() sorts by it. The connection id comes from the argument, not from
  // t.connection_id, so the new rows belong to the connection that was just cleared.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& t = rows[i];
    auto st = db_.prepare(
        "INSERT INTO whatsapp_provider_templates (id, connection_id, position, name, language,"
        " category, status, body_text, variable_schema, required_media_type, supported,"
        " quality_rating) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
    st.bind(1, t.id)
        .bind(2, connection_id)
        .bind(3, static_cast<std::int64_t>(i))
        .bind(4, t.name)
        .bind(5, t.language)
        .bind(6, t.category)
        .bind(7, t.status)
        .bind(8, t.body_text)
        .bind(9, t.variable_schema)
        .bind(10, t.required_media_type)
        .bind(11, t.supported)
        .bind(12, t.quality_rating);
    st.run();
  }
}

// One statement serves both cases: with supported_only false, ?2 = 0 holds for each row and the
// filter drops out; with true, only rows with supported = 1 remain.
std::vector<ProviderTemplateRow> ChannelStore::templates(const std::string& connection_id,
                                                         bool supported_only) {
  auto st = db_.prepare(
      "SELECT id, connection_id, name, language, category, status, body_text, variable_schema,"
      " required_media_type, supported, quality_rating FROM whatsapp_provider_templates"
      " WHERE connection_id = ?1 AND (?2 = 0 OR supported = 1) ORDER BY position");
  st.bind(1, connection_id).bind(2, supported_only);
  std::vector<ProviderTemplateRow> out;
  while (st.step()) {
    // Must follow the member order of ProviderTemplateRow, which is also the SELECT order. The
    // position column serves sorting only and isn't returned.
    out.push_back({st.text(0), st.text(1), st.text(2), st.text(3), st.text(4), st.text(5),
                   st.text(6), st.text(7), st.opt_text(8), st.boolean(9), st.opt_text(10)});
  }
  return out;
}

// Oldest first, unlike connections(), with the id as tie-breaker.
std::vector<FlowRow> ChannelStore::flows(const std::string& connection_id) {
  auto st = db_.prepare(std::string("SELECT ") + kFlowCols +
                        " FROM whatsapp_flows WHERE connection_id = ?1 ORDER BY created_at, id");
  st.bind(1, connection_id);
  std::vector<FlowRow> out;
  while (st.step()) out.push_back(read_flow(st));
  return out;
}

// Needs both ids to match, so a Flow can't be reached through another connection.
std::optional<FlowRow> ChannelStore::flow(const std::string& connection_id, const std::string& id) {
  auto st = db_.prepare(std::string("SELECT ") + kFlowCols +
                        " FROM whatsapp_flows WHERE connection_id = ?1 AND id = ?2");
  st.bind(1, connection_id).bind(2, id);
  if (!st.step()) return std::nullopt;
  return read_flow(st);
}

// Compares without regard to case: "Order" and "ORDER" clash within a connection. SQLite's
// built-in lower() folds ASCII letters only, so "É" and "é" count as different. No Flow is
// excluded from the search, so a Flow's own current name also counts as taken.
bool ChannelStore::flow_name_taken(const std::string& connection_id, const std::string& name) {
  auto st = db_.prepare(
      "SELECT 1 FROM whatsapp_flows WHERE connection_id = ?1 AND lower(name) = lower(?2)");
  st.bind(1, connection_id).bind(2, name);
  return st.step();
}

void ChannelStore::insert_flow(const FlowRow& f) {
  auto st = db_.prepare(std::string("INSERT INTO whatsapp_flows (") + kFlowCols +
                        ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  st.bind(1, f.id)
      .bind(2, f.connection_id)
      .bind(3, f.name)
      .bind(4, f.status)
      .bind(5, f.last_error_summary)
      .bind(6, f.created_at)
      .bind(7, f.updated_at);
  st.run();
}

// Here ?1 is the connection and ?2 the Flow, the reverse of insert_flow(). created_at isn't
// written, so changing it in the row has no effect.
void ChannelStore::update_flow(const FlowRow& f) {
  auto st = db_.prepare(
      "UPDATE whatsapp_flows SET name = ?3, status = ?4, last_error_summary = ?5,"
      " updated_at = ?6 WHERE connection_id = ?1 AND id = ?2");
  st.bind(1, f.connection_id)
      .bind(2, f.id)
      .bind(3, f.name)
      .bind(4, f.status)
      .bind(5, f.last_error_summary)
      .bind(6, f.updated_at);
  st.run();
}

// At most one key pair is expected per connection; nullopt means none was generated yet. The
// private key comes back in its stored, sealed form.
std::optional<FlowKeyRow> ChannelStore::flow_key(const std::string& connection_id) {
  auto st = db_.prepare(
      "SELECT connection_id, public_key, private_key, created_at, uploaded_to_meta_at"
      " FROM whatsapp_flow_keys WHERE connection_id = ?1");
  st.bind(1, connection_id);
  if (!st.step()) return std::nullopt;
  return FlowKeyRow{st.text(0), st.text(1), st.text(2), st.text(3), st.opt_text(4)};
}

// The upsert keeps one row per connection, and SQLite accepts this conflict target only with a
// unique index on connection_id. A new key replaces every other column, including
// uploaded_to_meta_at: if the new row has none, the old key's upload time is cleared rather than
// carried over.
void ChannelStore::put_flow_key(const FlowKeyRow& k) {
  auto st = db_.prepare(
      "INSERT INTO whatsapp_flow_keys (connection_id, public_key, private_key, created_at,"
      " uploaded_to_meta_at) VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT (connection_id) DO UPDATE"
      " SET public_key = excluded.public_key, private_key = excluded.private_key,"
      " created_at = excluded.created_at, uploaded_to_meta_at = excluded.uploaded_to_meta_at");
  st.bind(1, k.connection_id)
      .bind(2, k.public_key)
      .bind(3, k.private_key)
      .bind(4, k.created_at)
      .bind(5, k.uploaded_to_meta_at);
  st.run();
}

// An empty media_type turns the type filter off, and ready_only false does the same for the status
// filter. SQLite treats a negative LIMIT as no limit, and 0 gives an empty list, so the range of
// limit is the caller's to enforce.
std::vector<MediaAssetRow> ChannelStore::media(const std::string& organization_id,
                                               const std::string& media_type, bool ready_only,
                                               std::int64_t limit) {
  auto st = db_.prepare(
      "SELECT id, organization_id, safe_filename, original_filename, content_type, media_type,"
      " byte_size, status, created_at FROM media_assets WHERE organization_id = ?1"
      " AND (?2 = '' OR media_type = ?2) AND (?3 = 0 OR status = 'ready')"
      " ORDER BY created_at DESC, id LIMIT ?4");
  st.bind(1, organization_id).bind(2, media_type).bind(3, ready_only).bind(4, limit);
  std::vector<MediaAssetRow> out;
  while (st.step()) {
    out.push_back({st.text(0), st.text(1), st.text(2), st.text(3), st.text(4), st.text(5),
                   st.integer(6), st.text(7), st.text(8)});
  }
  return out;
}

void ChannelStore::insert_media(const MediaAssetRow& m) {
  auto st = db_.prepare(
      "INSERT INTO media_assets (id, organization_id, safe_filename, original_filename,"
      " content_type, media_type, byte_size, status, created_at)"
      " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
  st.bind(1, m.id)
      .bind(2, m.organization_id)
      .bind(3, m.safe_filename)
      .bind(4, m.original_filename)
      .bind(5, m.content_type)
      .bind(6, m.media_type)
      .bind(7, m.byte_size)
      .bind(8, m.status)
      .bind(9, m.created_at);
  st.run();
}

// The used flag is written as a literal 0 whatever s.used holds, so a state starts out unused.
void ChannelStore::insert_oauth_state(const OAuthStateRow& s) {
  auto st = db_.prepare(
      "INSERT INTO instagram_oauth_states (state_hash, organization_id, user_id,"
      " return_origin, code_hash, expires_ms, used) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 0)");
  st.bind(1, s.state_hash)
      .bind(2, s.organization_id)
      .bind(3, s.user_id)
      .bind(4, s.return_origin)
      .bind(5, s.code_hash)
      .bind(6, s.expires_ms);
  st.run();
}

// Returns used and expired states as well; judging them is left to the caller.
std::optional<OAuthStateRow> ChannelStore::oauth_state(const std::string& state_hash) {
  auto st = db_.prepare(
      "SELECT state_hash, organization_id, user_id, return_origin, code_hash, expires_ms, used"
      " FROM instagram_oauth_states WHERE state_hash = ?1");
  st.bind(1, state_hash);
  if (!st.step()) return std::nullopt;
  return OAuthStateRow{st.text(0), st.text(1),    st.text(2),   st.text(3),
                       st.text(4), st.integer(5), st.boolean(6)};
}

// Overwrites the previous hash, so only the latest code can match.
void ChannelStore::set_oauth_code(const std::string& state_hash, const std::string& code_hash) {
  auto st = db_.prepare("UPDATE instagram_oauth_states SET code_hash = ?2 WHERE state_hash = ?1");
  st.bind(1, state_hash).bind(2, code_hash);
  st.run();
}

// The check and the mark are one UPDATE, so of two callbacks with the same state just one finds
// used = 0. A separate read beforehand couldn't guarantee that. An unknown hash also gives false.
bool ChannelStore::consume_oauth_state(const std::string& state_hash) {
  auto st =
      db_.prepare("UPDATE instagram_oauth_states SET used = 1 WHERE state_hash = ?1 AND used = 0");
  st.bind(1, state_hash);
  st.run();
  // sqlite3_changes reports the rows changed by the latest completed write on this connection, so
  // no other statement may come between run() and this call.
  return sqlite3_changes(db_.handle()) > 0;
}

}  // namespace quorvia::storage
