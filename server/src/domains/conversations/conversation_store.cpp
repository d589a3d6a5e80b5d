/*
 * Reads and writes conversations, their messages and the simulated unreachable list through
 * prepared SQLite statements. Conversation and message reads share one column list and one reader
 * per row type, matched purely by position, so a list and its reader change together. Conversation
 * lookups filter by workspace, while message calls take only a conversation id and rely on the
 * caller having found that conversation first. No transaction is opened here; a caller that needs
 * several writes to stand or fall together opens one around them.
 */
#include "domains/conversations/conversation_store.hpp"

#include <algorithm>

namespace quorvia::storage {

namespace {

// Positions here are the indexes in read_conversation: 0 to 13 come from the conversation, 14 and
// 15 from the customer, 16 from the subquery. The assignee's name is a subquery and not a join, so
// an unassigned conversation keeps its row and gets NULL. An empty display name falls back to
// first and last name, trimmed because a missing last name would leave a trailing space.
const char* kConversationCols =
    "c.id, c.organization_id, c.customer_id, c.channel, c.status, c.assigned_membership_id, "
    "c.unread_count, c.last_message_preview, c.last_message_at, c.whatsapp_connection_id, "
    "c.instagram_connection_id, c.facebook_page_connection_id, c.created_at, c.updated_at, "
    "cu.display_name, cu.primary_phone, "
    "(SELECT COALESCE(NULLIF(u.display_name, ''), TRIM(u.first_name || ' ' || u.last_name)) "
    " FROM memberships m JOIN users u ON u.id = m.user_id WHERE m.id = c.assigned_membership_id)";

// Each conversation references one customer, so this inner join neither multiplies rows nor needs
// DISTINCT, and it gives the search filter its customer columns.
const char* kConversationFrom = " FROM conversations c JOIN customers cu ON cu.id = c.customer_id";

// Expects a statement that has just stepped onto a row selected with kConversationCols. Columns
// that may hold NULL go through opt_text, so an unset value stays distinct from an empty string.
ConversationRow read_conversation(const Stmt& st) {
  ConversationRow c;
  c.id = st.text(0);
  c.organization_id = st.text(1);
  c.customer_id = st.text(2);
  c.channel = st.text(3);
  c.status = st.text(4);
  c.assigned_membership_id = st.opt_text(5);
  c.unread_count = st.integer(6);
  c.last_message_preview = st.opt_text(7);
  c.last_message_at = st.opt_text(8);
  c.whatsapp_connection_id = st.opt_text(9);
  c.instagram_connection_id = st.opt_text(10);
  c.facebook_page_connection_id = st.opt_text(11);
  c.created_at = st.text(12);
  c.updated_at = st.text(13);
  c.customer_name = st.text(14);
  c.customer_phone = st.opt_text(15);
  c.assigned_name = st.opt_text(16);
  return c;
}

// Unqualified names, so this list suits queries over messages alone; joining a table that also has
// an id or status would make them ambiguous.
const char* kMessageCols =
    "seq, id, conversation_id, organization_id, customer_id, direction, message_type, body, "
    "status, simulated, failure_reason, sender_user_id, client_message_id, interactive_type, "
    "interactive_reply_id, interactive_title, interactive_description, interactive_payload, "
    "media_file, media_name, media_mime, media_size, created_at, dispatched_ms";

// With seq at index 0, indexes 1 to 23 equal the parameter numbers in insert_message, which makes
// the two easy to compare when a column is added.
MessageRow read_message(const Stmt& st) {
  MessageRow m;
  m.seq = st.integer(0);
  m.id = st.text(1);
  m.conversation_id = st.text(2);
  m.organization_id = st.text(3);
  m.customer_id = st.text(4);
  m.direction = st.text(5);
  m.message_type = st.text(6);
  m.body = st.text(7);
  m.status = st.text(8);
  m.simulated = st.boolean(9);
  m.failure_reason = st.opt_text(10);
  m.sender_user_id = st.opt_text(11);
  m.client_message_id = st.opt_text(12);
  m.interactive_type = st.opt_text(13);
  m.interactive_reply_id = st.opt_text(14);
  m.interactive_title = st.opt_text(15);
  m.interactive_description = st.opt_text(16);
  m.interactive_payload = st.opt_text(17);
  m.media_file = st.opt_text(18);
  m.media_name = st.opt_text(19);
  m.media_mime = st.opt_text(20);
  m.media_size = st.integer(21);
  m.created_at = st.text(22);
  m.dispatched_ms = st.integer(23);
  return m;
}

// ?1 org, ?2 search pattern ('' none), ?3 status ('' any), ?4 unread only, ?5 unassigned only,
// ?6 assigned membership ('' any), ?7 customer ('' any).
const char* kWhere =
    " WHERE c.organization_id = ?1"
    " AND (?2 = '' OR cu.display_name LIKE ?2 ESCAPE '\\' OR cu.primary_phone LIKE ?2 ESCAPE '\\'"
    "      OR cu.primary_email LIKE ?2 ESCAPE '\\' OR c.last_message_preview LIKE ?2 ESCAPE '\\')"
    " AND (?3 = '' OR c.status = ?3)"
    " AND (?4 = 0 OR c.unread_count > 0)"
    " AND (?5 = 0 OR c.assigned_membership_id IS NULL)"
    " AND (?6 = '' OR c.assigned_membership_id = ?6)"
    " AND (?7 = '' OR c.customer_id = ?7)";

// Escapes the LIKE wildcards and the escape character itself, so typed text matches literally
// anywhere in a column. A search for 50% becomes %50\%%, where only the outer signs are wildcards.
// It depends on the ESCAPE clause beside each LIKE in kWhere.
std::string contains_pattern(const std::string& s) {
  std::string out = "%";
  for (char ch : s) {
    if (ch == '%' || ch == '_' || ch == '\\') out.push_back('\\');
    out.push_back(ch);
  }
  out += '%';
  return out;
}

// One numbering serves both insert and update, so a new column needs the same parameter number in
// both statements. The joined customer and assignee names are deliberately left unbound.
void bind_conversation(Stmt& st, const ConversationRow& c) {
  st.bind(1, c.id)
      .bind(2, c.organization_id)
      .bind(3, c.customer_id)
      .bind(4, c.channel)
      .bind(5, c.status)
      .bind(6, c.assigned_membership_id)
      .bind(7, c.unread_count)
      .bind(8, c.last_message_preview)
      .bind(9, c.last_message_at)
      .bind(10, c.whatsapp_connection_id)
      .bind(11, c.instagram_connection_id)
      .bind(12, c.facebook_page_connection_id)
      .bind(13, c.created_at)
      .bind(14, c.updated_at);
}

}  // namespace

// Runs two queries over the same filters: one counts all matches, the other reads the requested
// page. With 95 matches, limit 40 and offset 80, total is 95 and items holds 15 rows.
ConversationPage ConversationStore::list(const ConversationQuery& q) {
  ConversationPage page;
  // An empty string turns the search condition off in kWhere. Passing it through contains_pattern
  // would give %% instead and leave the condition active.
  std::string search = q.search.empty() ? "" : contains_pattern(q.search);
  auto bind = [&](Stmt& st) {
    st.bind(1, q.organization_id)
        .bind(2, search)
        .bind(3, q.status)
        .bind(4, q.unread_only)
        .bind(5, q.unassigned)
        .bind(6, q.assigned_to)
        .bind(7, q.customer_id);
  };
  {
    // COUNT(*) yields exactly one row even when nothing matches, so the step needs no check.
    auto st = db_.prepare(std::string("SELECT COUNT(*)") + kConversationFrom + kWhere);
    bind(st);
    st.step();
    page.total = st.integer(0);
  }
  // The id breaks ties between equal timestamps; without it, rows could repeat or vanish between
  // pages. A conversation with no message yet sorts by its creation time. The ordering matches the
  // conversations_org_recent index expression, so keep both in step.
  auto st = db_.prepare(std::string("SELECT ") + kConversationCols + kConversationFrom + kWhere +
                        " ORDER BY COALESCE(c.last_message_at, c.created_at) DESC, c.id"
                        " LIMIT ?8 OFFSET ?9");
  bind(st);
  // Bound outside the shared lambda because the count statement has no parameters 8 and 9.
  st.bind(8, q.limit).bind(9, q.offset);
  while (st.step()) page.items.push_back(read_conversation(st));
  return page;
}

// An unknown id and an id from another workspace both give nullopt, so a caller cannot tell them
// apart.
std::optional<ConversationRow> ConversationStore::find(const std::string& organization_id,
                                                       const std::string& id) {
  auto st = db_.prepare(std::string("SELECT ") + kConversationCols + kConversationFrom +
                        " WHERE c.organization_id = ?1 AND c.id = ?2");
  st.bind(1, organization_id).bind(2, id);
  if (!st.step()) return std::nullopt;
  return read_conversation(st);
}

// Customer and assignee names in the row are ignored here; read the conversation back with find()
// when they are needed for output.
void ConversationStore::insert(const ConversationRow& c) {
  auto st = db_.prepare(
      "INSERT INTO conversations (id, organization_id, customer_id, channel, status, "
      "assigned_membership_id, unread_count, last_message_preview, last_message_at, "
      "whatsapp_connection_id, instagram_connection_id, facebook_page_connection_id, created_at, "
      "updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)");
  bind_conversation(st, c);
  st.run();
}

// Overwrites every stored column except the two keys, created_at included. Pass a row obtained
// from find() and then changed: a partly filled one would blank the rest, and an old one would
// undo later changes.
void ConversationStore::update(const ConversationRow& c) {
  auto st = db_.prepare(
      "UPDATE conversations SET customer_id = ?3, channel = ?4, status = ?5, "
      "assigned_membership_id = ?6, unread_count = ?7, last_message_preview = ?8, "
      "last_message_at = ?9, whatsapp_connection_id = ?10, instagram_connection_id = ?11, "
      "facebook_page_connection_id = ?12, created_at = ?13, updated_at = ?14 "
      "WHERE id = ?1 AND organization_id = ?2");
  bind_conversation(st, c);
  st.run();
}

// Fetches one row more than asked to learn whether older messages exist, without a second query.
// With seqs 1 to 4, limit 2 and before_seq 0, it reads 4, 3, 2, drops 2, sets has_more and returns
// 3, 4. Calling again with before_seq 3 reads 2 and 1, returns 1, 2 and leaves has_more false.
MessageWindow ConversationStore::messages(const std::string& conversation_id,
                                          std::int64_t before_seq, std::int64_t limit) {
  MessageWindow w;
  // Descending order makes LIMIT keep the messages nearest the cursor; ascending would return the
  // start of the conversation. SQLite assigns seq from 1 upwards, which leaves 0 free to mean no
  // cursor.
  auto st = db_.prepare(std::string("SELECT ") + kMessageCols +
                        " FROM messages WHERE conversation_id = ?1 AND (?2 = 0 OR seq < ?2)"
                        " ORDER BY seq DESC LIMIT ?3");
  st.bind(1, conversation_id).bind(2, before_seq).bind(3, limit + 1);
  while (st.step()) w.items.push_back(read_message(st));
  if (static_cast<std::int64_t>(w.items.size()) > limit) {
    w.has_more = true;
    // Rows are still newest first, so the last one is the surplus oldest. This has to happen
    // before the reversal, which would put the newest message at the end.
    w.items.pop_back();
  }
  std::reverse(w.items.begin(), w.items.end());
  return w;
}

// Message ids are unique across the table, yet the conversation is matched too, so an id from a
// different conversation finds nothing.
std::optional<MessageRow> ConversationStore::find_message(const std::string& conversation_id,
                                                          const std::string& id) {
  auto st = db_.prepare(std::string("SELECT ") + kMessageCols +
                        " FROM messages WHERE conversation_id = ?1 AND id = ?2");
  st.bind(1, conversation_id).bind(2, id);
  if (!st.step()) return std::nullopt;
  return read_message(st);
}

// Lets a caller recognise a repeated send. The messages_client_id index allows one row per
// conversation and client id, so at most one can match; the same client id may still occur in
// another conversation.
std::optional<MessageRow> ConversationStore::find_by_client_id(
    const std::string& conversation_id, const std::string& client_message_id) {
  auto st = db_.prepare(std::string("SELECT ") + kMessageCols +
                        " FROM messages WHERE conversation_id = ?1 AND client_message_id = ?2");
  st.bind(1, conversation_id).bind(2, client_message_id);
  if (!st.step()) return std::nullopt;
  return read_message(st);
}

// Leaves out seq, which SQLite assigns; the caller's row is const and does not receive it. A
// second message with the same client id in one conversation violates the unique index, whereas
// rows without a client id are exempt.
void ConversationStore::insert_message(const MessageRow& m) {
  auto st = db_.prepare(
      "INSERT INTO messages (id, conversation_id, organization_id, customer_id, direction, "
      "message_type, body, status, simulated, failure_reason, sender_user_id, client_message_id, "
      "interactive_type, interactive_reply_id, interactive_title, interactive_description, "
      "interactive_payload, media_file, media_name, media_mime, media_size, created_at, "
      "dispatched_ms) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, "
      "?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23)");
  st.bind(1, m.id)
      .bind(2, m.conversation_id)
      .bind(3, m.organization_id)
      .bind(4, m.customer_id)
      .bind(5, m.direction)
      .bind(6, m.message_type)
      .bind(7, m.body)
      .bind(8, m.status)
      .bind(9, m.simulated)
      .bind(10, m.failure_reason)
      .bind(11, m.sender_user_id)
      .bind(12, m.client_message_id)
      .bind(13, m.interactive_type)
      .bind(14, m.interactive_reply_id)
      .bind(15, m.interactive_title)
      .bind(16, m.interactive_description)
      .bind(17, m.interactive_payload)
      .bind(18, m.media_file)
      .bind(19, m.media_name)
      .bind(20, m.media_mime)
      .bind(21, m.media_size)
      .bind(22, m.created_at)
      .bind(23, m.dispatched_ms);
  st.run();
}

// Writes all three delivery fields together, so an empty failure_reason clears the earlier one and
// a zero dispatched_ms resets the time. Body, media and the other columns keep their stored
// values.
void ConversationStore::update_message_status(const MessageRow& m) {
  auto st = db_.prepare(
      "UPDATE messages SET status = ?2, failure_reason = ?3, dispatched_ms = ?4 WHERE id = ?1");
  st.bind(1, m.id).bind(2, m.status).bind(3, m.failure_reason).bind(4, m.dispatched_ms);
  st.run();
}

// Matching the workspace as well as the id keeps a membership of another workspace from counting,
// even an active one.
bool ConversationStore::active_membership(const std::string& organization_id,
                                          const std::string& membership_id) {
  auto st = db_.prepare(
      "SELECT 1 FROM memberships WHERE organization_id = ?1 AND id = ?2 AND status = 'active'");
  st.bind(1, organization_id).bind(2, membership_id);
  return st.step();
}

// Gives nullopt both for an unknown customer and for a customer whose phone is NULL.
std::optional<std::string> ConversationStore::customer_phone(const std::string& organization_id,
                                                             const std::string& customer_id) {
  auto st =
      db_.prepare("SELECT primary_phone FROM customers WHERE organization_id = ?1 AND id = ?2");
  st.bind(1, organization_id).bind(2, customer_id);
  if (!st.step()) return std::nullopt;
  return st.opt_text(0);
}

// Compares the recipient as an exact string, so a number must be spelled as it was passed to
// mark_unreachable; different spacing or a missing plus sign does not match.
bool ConversationStore::recipient_unreachable(const std::string& organization_id,
                                              const std::string& recipient) {
  auto st = db_.prepare(
      "SELECT 1 FROM simulated_unreachable_recipients WHERE organization_id = ?1 AND "
      "recipient = ?2");
  st.bind(1, organization_id).bind(2, recipient);
  return st.step();
}

// The workspace and recipient form the primary key, so OR IGNORE makes marking the same pair again
// harmless.
void ConversationStore::mark_unreachable(const std::string& organization_id,
                                         const std::string& recipient) {
  auto st = db_.prepare(
      "INSERT OR IGNORE INTO simulated_unreachable_recipients (organization_id, recipient) "
      "VALUES (?1, ?2)");
  st.bind(1, organization_id).bind(2, recipient);
  st.run();
}

std::optional<std::string> ConversationStore::published_flow_name(
    const std::string& organization_id, const std::string& flow_id) {
  // Flows belong to the workspace's WhatsApp connections; without that table there is none.
  {
    // SQLite resolves table names when a statement is prepared, so the query below cannot even be
    // prepared without whatsapp_flows. Looking in sqlite_master first turns that case into a plain
    // nullopt.
    auto st =
        db_.prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'whatsapp_flows'");
    if (!st.step()) return std::nullopt;
  }
  // The workspace is reached through the flow's connection. An unknown flow, one under another
  // workspace's connection and an unpublished one all give nullopt.
  auto st = db_.prepare(
      "SELECT f.name FROM whatsapp_flows f JOIN channel_connections c ON c.id = f.connection_id "
      "WHERE c.organization_id = ?1 AND f.id = ?2 AND f.status = 'published'");
  st.bind(1, organization_id).bind(2, flow_id);
  if (!st.step()) return std::nullopt;
  return st.text(0);
}

}  // namespace quorvia::storage
