/*
 * Persists broadcasts, their recipient rows, their event log and customer consents through
 * prepared SQLite statements. Shared column lists tie the SQL text to helpers that read and bind
 * by position, so a column change has to be made in the list, the reader and the binder together.
 * Values reach SQL as bound parameters, and the concatenated pieces are fixed strings from this
 * namespace. None of the methods opens a transaction, so a caller that needs several writes to
 * succeed or fail together has to wrap them itself.
 */
#include "domains/broadcasts/broadcast_store.hpp"

namespace quorvia::storage {

namespace {

// The order is a contract: read() takes these columns by index 0 to 23 and bind_all() supplies
// them as ?1 to ?24. For example, status is the 17th name, so it is st.text(16) when read and ?17
// when written.
const char* kCols =
    "id, organization_id, name, description, delivery_mode, purpose, audience_type, segment_id, "
    "template_id, whatsapp_connection_id, provider_template_id, media_asset_id, message_body, "
    "variable_mappings, provider_template_snapshot, selected_customer_ids, status, "
    "scheduled_at, started_at, completed_at, failure_reason, created_by_user_id, created_at, "
    "updated_at";

// Result columns count from 0 while bind parameters count from 1, so each index here is one less
// than its counterpart in bind_all(). The opt_text columns are the ones that may be NULL.
BroadcastRow read(const Stmt& st) {
  BroadcastRow b;
  b.id = st.text(0);
  b.organization_id = st.text(1);
  b.name = st.text(2);
  b.description = st.text(3);
  b.delivery_mode = st.text(4);
  b.purpose = st.text(5);
  b.audience_type = st.text(6);
  b.segment_id = st.opt_text(7);
  b.template_id = st.opt_text(8);
  b.whatsapp_connection_id = st.opt_text(9);
  b.provider_template_id = st.opt_text(10);
  b.media_asset_id = st.opt_text(11);
  b.message_body = st.text(12);
  b.variable_mappings = st.text(13);
  b.provider_template_snapshot = st.opt_text(14);
  b.selected_customer_ids = st.text(15);
  b.status = st.text(16);
  b.scheduled_at = st.opt_text(17);
  b.started_at = st.opt_text(18);
  b.completed_at = st.opt_text(19);
  b.failure_reason = st.opt_text(20);
  b.created_by_user_id = st.opt_text(21);
  b.created_at = st.text(22);
  b.updated_at = st.text(23);
  return b;
}

// Serves both insert() and update(), which is why the UPDATE statement numbers its parameters in
// kCols order and finds its key in ?1 and ?2.
void bind_all(Stmt& st, const BroadcastRow& b) {
  st.bind(1, b.id)
      .bind(2, b.organization_id)
      .bind(3, b.name)
      .bind(4, b.description)
      .bind(5, b.delivery_mode)
      .bind(6, b.purpose)
      .bind(7, b.audience_type)
      .bind(8, b.segment_id)
      .bind(9, b.template_id)
      .bind(10, b.whatsapp_connection_id)
      .bind(11, b.provider_template_id)
      .bind(12, b.media_asset_id)
      .bind(13, b.message_body)
      .bind(14, b.variable_mappings)
      .bind(15, b.provider_template_snapshot)
      .bind(16, b.selected_customer_ids)
      .bind(17, b.status)
      .bind(18, b.scheduled_at)
      .bind(19, b.started_at)
      .bind(20, b.completed_at)
      .bind(21, b.failure_reason)
      .bind(22, b.created_by_user_id)
      .bind(23, b.created_at)
      .bind(24, b.updated_at);
}

// Makes user text match literally inside a LIKE pattern: "50%_a" becomes "50\%\_a". The backslash
// is escaped too, because it is the ESCAPE character in list(). Working byte by byte is fine for
// UTF-8, whose multibyte sequences never contain these ASCII values.
std::string escape_like(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '%' || c == '_' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// A comparison yields 0 or 1 in SQLite, so SUM counts the matching rows. The sent, delivered and
// read counts are cumulative: one row in each of those states gives sent 3, delivered 2, read 1.
// They therefore can't be added together to reach the recipient total.
const char* kCountCols =
    "COUNT(*), SUM(eligibility_status = 'eligible'), SUM(eligibility_status <> 'eligible'), "
    "SUM(status = 'queued'), SUM(status IN ('sent','delivered','read')), "
    "SUM(status IN ('delivered','read')), SUM(status = 'read'), SUM(status = 'failed'), "
    "SUM(status = 'cancelled'), SUM(status = 'retry_scheduled'), SUM(status = 'ambiguous')";

// The pointer array must stay in the order of kCountCols. from skips leading columns: counts()
// passes 0, while counts_of_workspace() passes 1 because broadcast_id comes first there.
BroadcastCounts read_counts(const Stmt& st, int from) {
  BroadcastCounts c;
  std::int64_t* f[] = {&c.recipients, &c.eligible,        &c.ineligible, &c.queued,
                       &c.sent,       &c.delivered,       &c.read,       &c.failed,
                       &c.cancelled,  &c.retry_scheduled, &c.ambiguous};
  // SUM over no rows is NULL, unlike COUNT, so a broadcast without recipients needs this mapping
  // to 0.
  for (int i = 0; i < 11; ++i) *f[i] = st.is_null(from + i) ? 0 : st.integer(from + i);
  return c;
}

// recipients() reads these twelve by index. replace_recipients() appends organization_id and
// position after them as ?13 and ?14, so a column added here shifts those two numbers.
const char* kRecipientCols =
    "id, broadcast_id, customer_id, status, eligibility_status, ineligibility_reason, "
    "masked_recipient, consent_status_snapshot, provider_message_id, attempt_count, "
    "last_error_code, last_error_summary";

}  // namespace

// An empty status, audience type or search switches that filter off, and the filters that are set
// must all match. The id in the ordering keeps rows with equal created_at in a stable order.
std::vector<BroadcastRow> BroadcastStore::list(const BroadcastQuery& q) {
  // An empty search stays empty instead of becoming "%%", since the query tests ?4 = '' to skip
  // the match. A search for "5%" is bound as "%5\%%", which finds a literal percent sign.
  std::string search = q.search.empty() ? "" : "%" + escape_like(q.search) + "%";
  auto st = db_.prepare(std::string("SELECT ") + kCols +
                        " FROM broadcasts WHERE organization_id = ?1"
                        " AND (?2 = '' OR status = ?2) AND (?3 = '' OR audience_type = ?3)"
                        " AND (?4 = '' OR name LIKE ?4 ESCAPE '\\' OR description LIKE ?4 "
                        "ESCAPE '\\') ORDER BY created_at DESC, id");
  st.bind(1, q.organization_id).bind(2, q.status).bind(3, q.audience_type).bind(4, search);
  std::vector<BroadcastRow> out;
  while (st.step()) out.push_back(read(st));
  return out;
}

// An id that belongs to another organization gives nullopt, exactly like an id that doesn't exist.
std::optional<BroadcastRow> BroadcastStore::find(const std::string& organization_id,
                                                 const std::string& id) {
  auto st = db_.prepare(std::string("SELECT ") + kCols +
                        " FROM broadcasts WHERE organization_id = ?1 AND id = ?2");
  st.bind(1, organization_id).bind(2, id);
  if (!st.step()) return std::nullopt;
  return read(st);
}

void BroadcastStore::insert(const BroadcastRow& b) {
  auto st = db_.prepare(std::string("INSERT INTO broadcasts (") + kCols +
                        ") VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16,?17,"
                        "?18,?19,?20,?21,?22,?23,?24)");
  bind_all(st, b);
  st.run();
}

// Writes every column except the two keys, so the caller must pass a complete row, normally one
// loaded with find() and then changed. If no row matches both keys, nothing is written and nothing
// is reported.
void BroadcastStore::update(const BroadcastRow& b) {
  auto st = db_.prepare(
      "UPDATE broadcasts SET name = ?3, description = ?4, delivery_mode = ?5, purpose = ?6, "
      "audience_type = ?7, segment_id = ?8, template_id = ?9, whatsapp_connection_id = ?10, "
      "provider_template_id = ?11, media_asset_id = ?12, message_body = ?13, "
      "variable_mappings = ?14, provider_template_snapshot = ?15, selected_customer_ids = ?16, "
      "status = ?17, scheduled_at = ?18, started_at = ?19, completed_at = ?20, "
      "failure_reason = ?21, created_by_user_id = ?22, created_at = ?23, updated_at = ?24 "
      "WHERE id = ?1 AND organization_id = ?2");
  bind_all(st, b);
  st.run();
}

// Dependent rows go first, so no recipient or event is left pointing at a deleted broadcast. The
// key is the id alone, so the caller has to establish the owning organization beforehand.
void BroadcastStore::remove(const std::string& id) {
  for (const char* sql : {"DELETE FROM broadcast_recipients WHERE broadcast_id = ?1",
                          "DELETE FROM broadcast_events WHERE broadcast_id = ?1",
                          "DELETE FROM broadcasts WHERE id = ?1"}) {
    auto st = db_.prepare(sql);
    st.bind(1, id);
    st.run();
  }
}

BroadcastCounts BroadcastStore::counts(const std::string& broadcast_id) {
  auto st = db_.prepare(std::string("SELECT ") + kCountCols +
                        " FROM broadcast_recipients WHERE broadcast_id = ?1");
  st.bind(1, broadcast_id);
  // An aggregate without GROUP BY returns exactly one row even when nothing matches, so there is
  // no empty result to handle.
  st.step();
  return read_counts(st, 0);
}

// Gets the counts of a whole organization in one query instead of one per broadcast. GROUP BY
// yields no row for a broadcast without recipients, so a missing key means all zeros.
std::map<std::string, BroadcastCounts> BroadcastStore::counts_of_workspace(
    const std::string& organization_id) {
  auto st = db_.prepare(std::string("SELECT broadcast_id, ") + kCountCols +
                        " FROM broadcast_recipients WHERE organization_id = ?1"
                        " GROUP BY broadcast_id");
  st.bind(1, organization_id);
  std::map<std::string, BroadcastCounts> out;
  while (st.step()) out[st.text(0)] = read_counts(st, 1);
  return out;
}

// Rows come back in the order replace_recipients() received them. SQLite treats a negative limit
// as no limit, and 0 returns nothing.
std::vector<RecipientRow> BroadcastStore::recipients(const std::string& broadcast_id,
                                                     std::int64_t limit) {
  auto st = db_.prepare(std::string("SELECT ") + kRecipientCols +
                        " FROM broadcast_recipients WHERE broadcast_id = ?1 ORDER BY position"
                        " LIMIT ?2");
  st.bind(1, broadcast_id).bind(2, limit);
  std::vector<RecipientRow> out;
  while (st.step()) {
    RecipientRow r;
    r.id = st.text(0);
    r.broadcast_id = st.text(1);
    r.customer_id = st.text(2);
    r.status = st.text(3);
    r.eligibility_status = st.text(4);
    r.ineligibility_reason = st.opt_text(5);
    r.masked_recipient = st.text(6);
    r.consent_status_snapshot = st.text(7);
    r.provider_message_id = st.opt_text(8);
    r.attempt_count = st.integer(9);
    r.last_error_code = st.opt_text(10);
    r.last_error_summary = st.opt_text(11);
    out.push_back(std::move(r));
  }
  return out;
}

// Swaps the whole recipient list, including any delivery state stored on the old rows. An empty
// vector just clears it. The broadcast_id argument is what gets stored, not the one inside each
// row.
void BroadcastStore::replace_recipients(const std::string& broadcast_id,
                                        const std::string& organization_id,
                                        const std::vector<RecipientRow>& rows) {
  {
    auto st = db_.prepare("DELETE FROM broadcast_recipients WHERE broadcast_id = ?1");
    st.bind(1, broadcast_id);
    st.run();
  }
  // Numbers the rows 0, 1, 2 and so on in vector order, which recipients() later sorts by.
  std::int64_t position = 0;
  for (const auto& r : rows) {
    auto st = db_.prepare(
        std::string("INSERT INTO broadcast_recipients (") + kRecipientCols +
        ", organization_id, position) VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14)");
    st.bind(1, r.id)
        .bind(2, broadcast_id)
        .bind(3, r.customer_id)
        .bind(4, r.status)
        .bind(5, r.eligibility_status)
        .bind(6, r.ineligibility_reason)
        .bind(7, r.masked_recipient)
        .bind(8, r.consent_status_snapshot)
        .bind(9, r.provider_message_id)
        .bind(10, r.attempt_count)
        .bind(11, r.last_error_code)
        .bind(12, r.last_error_summary)
        .bind(13, organization_id)
        .bind(14, position++);
    st.run();
  }
}

// Stores only the delivery outcome. Eligibility, the consent snapshot and the masked recipient
// keep the values written by replace_recipients().
void BroadcastStore::update_recipient(const RecipientRow& r) {
  auto st = db_.prepare(
      "UPDATE broadcast_recipients SET status = ?2, provider_message_id = ?3, "
      "attempt_count = ?4, last_error_code = ?5, last_error_summary = ?6 WHERE id = ?1");
  st.bind(1, r.id)
      .bind(2, r.status)
      .bind(3, r.provider_message_id)
      .bind(4, r.attempt_count)
      .bind(5, r.last_error_code)
      .bind(6, r.last_error_summary);
  st.run();
}

// Moves all rows in one state with a single statement and leaves the others alone. With three
// queued rows and two sent ones, moving from "queued" changes three and returns 3.
std::int64_t BroadcastStore::move_recipients(const std::string& broadcast_id,
                                             const std::string& from, const std::string& to) {
  auto st = db_.prepare(
      "UPDATE broadcast_recipients SET status = ?3 WHERE broadcast_id = ?1 AND status = ?2");
  st.bind(1, broadcast_id).bind(2, from).bind(3, to);
  st.run();
  // SQLite reports the changes of the latest write on this connection, so this must be read before
  // another statement writes through the same handle.
  return sqlite3_changes(db_.handle());
}

// Newest first. Events sharing a created_at are ordered by rowid, so the one inserted later
// normally comes first.
std::vector<BroadcastEventRow> BroadcastStore::events(const std::string& broadcast_id) {
  auto st = db_.prepare(
      "SELECT id, broadcast_id, event, detail, actor_user_id, created_at FROM broadcast_events "
      "WHERE broadcast_id = ?1 ORDER BY created_at DESC, rowid DESC");
  st.bind(1, broadcast_id);
  std::vector<BroadcastEventRow> out;
  while (st.step()) {
    // Filled by position, so the SELECT list has to follow the field order of BroadcastEventRow.
    out.push_back({st.text(0), st.text(1), st.text(2), st.opt_text(3), st.opt_text(4), st.text(5)});
  }
  return out;
}

void BroadcastStore::insert_event(const BroadcastEventRow& e) {
  auto st = db_.prepare(
      "INSERT INTO broadcast_events (id, broadcast_id, event, detail, actor_user_id, created_at)"
      " VALUES (?1,?2,?3,?4,?5,?6)");
  st.bind(1, e.id)
      .bind(2, e.broadcast_id)
      .bind(3, e.event)
      .bind(4, e.detail)
      .bind(5, e.actor_user_id)
      .bind(6, e.created_at);
  st.run();
}

// Maps customer id to consent status for one purpose. A customer with no stored consent has no
// entry, which callers must handle separately from any stored status.
std::map<std::string, std::string> BroadcastStore::consents(const std::string& organization_id,
                                                            const std::string& purpose) {
  auto st = db_.prepare(
      "SELECT customer_id, status FROM customer_consents WHERE organization_id = ?1 AND "
      "purpose = ?2");
  st.bind(1, organization_id).bind(2, purpose);
  std::map<std::string, std::string> out;
  while (st.step()) out[st.text(0)] = st.text(1);
  return out;
}

// Keeps one row per customer and purpose: a second call overwrites status, source and time, so
// earlier values aren't retained. The ON CONFLICT clause depends on a unique index over exactly
// those two columns. organization_id is written only when the row is first inserted.
void BroadcastStore::set_consent(const std::string& organization_id, const std::string& customer_id,
                                 const std::string& purpose, const std::string& status,
                                 const std::string& source, const std::string& at) {
  auto st = db_.prepare(
      "INSERT INTO customer_consents (organization_id, customer_id, purpose, status, source, "
      "updated_at) VALUES (?1,?2,?3,?4,?5,?6) ON CONFLICT (customer_id, purpose) DO UPDATE SET "
      "status = excluded.status, source = excluded.source, updated_at = excluded.updated_at");
  st.bind(1, organization_id)
      .bind(2, customer_id)
      .bind(3, purpose)
      .bind(4, status)
      .bind(5, source)
      .bind(6, at);
  st.run();
}

}  // namespace quorvia::storage
