/*
 * Runs the SQL for tickets, their notes and their timeline, turning rows into structs and back.
 * list and find share one column list, one join and one positional reader, so both give the same
 * TicketRow; notes and timeline come from a separate load_details call. No method opens a
 * transaction, so a caller that needs a ticket and its event to land together must wrap the calls.
 * Ticket statements test organization_id, but notes and events go by ticket id alone, so the
 * caller must first have found the ticket within its workspace.
 */
#include "domains/tickets/ticket_store.hpp"

#include <nlohmann/json.hpp>

#include "core/crypto.hpp"

namespace quorvia::storage {

namespace {

// The order is a contract with read(), which picks columns by index 0 to 22. A column added in the
// middle shifts all later indexes, so append it or renumber read() with it.
const char* kCols =
    "t.id, t.organization_id, t.ticket_number, t.number_seq, t.title, t.description, t.status, "
    "t.priority, t.category, t.source, t.customer_id, t.conversation_id, t.order_id, "
    "t.assigned_membership_id, t.created_by_user_id, t.tags, t.due_at, t.resolved_at, "
    "t.closed_at, t.version, t.created_at, t.updated_at, COALESCE(c.display_name, '')";

// The LEFT JOIN keeps tickets that have no customer. The organization test sits in ON because in
// WHERE it would drop those tickets; here a customer of another workspace merely yields no name.
const char* kFrom =
    " FROM tickets t LEFT JOIN customers c ON c.id = t.customer_id"
    " AND c.organization_id = t.organization_id";

// Text that is not a JSON array gives no tags, and elements that are not strings are skipped:
// ["vip", 3] yields just vip.
std::vector<std::string> read_tags(const std::string& text) {
  std::vector<std::string> out;
  // With false as the third argument the parser returns a discarded value on bad text instead of
  // throwing, and is_array() then fails.
  auto j = nlohmann::json::parse(text, nullptr, false);
  if (!j.is_array()) return out;
  for (const auto& t : j) {
    if (t.is_string()) out.push_back(t.get<std::string>());
  }
  return out;
}

TicketRow read(const Stmt& st) {
  TicketRow t;
  t.id = st.text(0);
  t.organization_id = st.text(1);
  t.ticket_number = st.text(2);
  t.number_seq = st.integer(3);
  t.title = st.text(4);
  t.description = st.text(5);
  t.status = st.text(6);
  t.priority = st.text(7);
  t.category = st.text(8);
  t.source = st.text(9);
  t.customer_id = st.opt_text(10);
  t.conversation_id = st.opt_text(11);
  t.order_id = st.opt_text(12);
  t.assigned_membership_id = st.opt_text(13);
  t.created_by_user_id = st.opt_text(14);
  t.tags = read_tags(st.text(15));
  t.due_at = st.opt_text(16);
  t.resolved_at = st.opt_text(17);
  t.closed_at = st.opt_text(18);
  t.version = st.integer(19);
  t.created_at = st.text(20);
  t.updated_at = st.text(21);
  t.customer_name = st.text(22);
  return t;
}

// ?1 org, ?2 status, ?3 priority, ?4 category, ?5 assignee, ?6 customer, ?7 search pattern;
// an empty value means no filter.
const char* kWhere =
    " WHERE t.organization_id = ?1 AND (?2 = '' OR t.status = ?2)"
    " AND (?3 = '' OR t.priority = ?3) AND (?4 = '' OR t.category = ?4)"
    " AND (?5 = '' OR t.assigned_membership_id = ?5) AND (?6 = '' OR t.customer_id = ?6)"
    " AND (?7 = '' OR t.title LIKE ?7 ESCAPE '\\' OR t.ticket_number LIKE ?7 ESCAPE '\\'"
    "      OR c.display_name LIKE ?7 ESCAPE '\\')";

// Makes a LIKE pattern that finds the text anywhere, taken literally: 50%_a becomes %50\%\_a%.
// Empty text stays empty because kWhere reads that as no search.
std::string like_pattern(const std::string& s) {
  if (s.empty()) return s;
  std::string out = "%";
  for (char c : s) {
    // The backslash needs escaping too, since kWhere names it in ESCAPE; left bare it would be
    // read together with the character after it.
    if (c == '%' || c == '_' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "%";
}

// The display name of the user whose id is in the column.
std::string name_of(const std::string& column) {
  // The column is spliced into the SQL, so pass only fixed names. A non-empty display_name wins,
  // then first and last name joined and trimmed; the outer COALESCE turns a missing user into an
  // empty name.
  return "COALESCE((SELECT COALESCE(NULLIF(u.display_name, ''), TRIM(u.first_name || ' ' || "
         "u.last_name)) FROM users u WHERE u.id = " +
         column + "), '')";
}

}  // namespace

TicketPage TicketStore::list(const TicketQuery& q) {
  TicketPage page;
  std::string pattern = like_pattern(q.search);
  // One binder serves both statements, so the total is counted with the same filter values as the
  // page.
  auto bind = [&](Stmt& st) {
    st.bind(1, q.organization_id)
        .bind(2, q.status)
        .bind(3, q.priority)
        .bind(4, q.category)
        .bind(5, q.assigned_membership_id)
        .bind(6, q.customer_id)
        .bind(7, pattern);
  };
  {
    // The count has no LIMIT: with 45 matches and a limit of 20, total is 45 while items holds at
    // most 20. The join is needed here as well because kWhere searches c.display_name.
    auto st = db_.prepare(std::string("SELECT COUNT(*)") + kFrom + kWhere);
    bind(st);
    st.step();
    page.total = st.integer(0);
  }
  // number_seq is unique within a workspace, so it settles ties in created_at; without it, tied
  // rows could change places between pages.
  auto st = db_.prepare(std::string("SELECT ") + kCols + kFrom + kWhere +
                        " ORDER BY t.created_at DESC, t.number_seq DESC LIMIT ?8 OFFSET ?9");
  bind(st);
  st.bind(8, q.limit).bind(9, q.offset);
  while (st.step()) page.items.push_back(read(st));
  return page;
}

// A ticket of another workspace answers nothing, just like an unknown id.
std::optional<TicketRow> TicketStore::find(const std::string& organization_id,
                                           const std::string& id) {
  auto st = db_.prepare(std::string("SELECT ") + kCols + kFrom +
                        " WHERE t.organization_id = ?1 AND t.id = ?2");
  st.bind(1, organization_id).bind(2, id);
  if (!st.step()) return std::nullopt;
  return read(st);
}

// Both lists are cleared first, so a second call on the same row replaces the entries instead of
// doubling them.
void TicketStore::load_details(TicketRow& t) {
  t.notes.clear();
  t.timeline.clear();
  {
    auto st = db_.prepare(
        "SELECT n.id, n.author_user_id, n.body, n.created_at, " + name_of("n.author_user_id") +
        " FROM ticket_notes n WHERE n.ticket_id = ?1 ORDER BY n.created_at DESC, n.rowid DESC");
    st.bind(1, t.id);
    while (st.step()) {
      t.notes.push_back({st.text(0), t.id, st.opt_text(1), st.text(2), st.text(3), st.text(4)});
    }
  }
  auto st = db_.prepare(
      "SELECT e.id, e.event, e.detail, e.actor_user_id, e.created_at, " +
      name_of("e.actor_user_id") +
      " FROM ticket_events e WHERE e.ticket_id = ?1 ORDER BY e.created_at DESC, e.rowid DESC");
  st.bind(1, t.id);
  while (st.step()) {
    t.timeline.push_back(
        {st.text(0), t.id, st.text(1), st.opt_text(2), st.opt_text(3), st.text(4), st.text(5)});
  }
}

// An empty workspace gets 1, since MAX over no rows is NULL. Nothing is reserved: two calls
// without an insert between them return the same number, and the table's unique constraint refuses
// its second use. Keep this call and the insert in one transaction.
std::int64_t TicketStore::next_number(const std::string& organization_id) {
  auto st = db_.prepare(
      "SELECT COALESCE(MAX(number_seq), 0) + 1 FROM tickets WHERE organization_id = ?1");
  st.bind(1, organization_id);
  st.step();
  return st.integer(0);
}

// Tags are stored as JSON text that read_tags parses back. customer_name, notes and timeline are
// left out because they are read from other tables.
void TicketStore::insert(const TicketRow& t) {
  auto st = db_.prepare(
      "INSERT INTO tickets (id, organization_id, ticket_number, number_seq, title, description, "
      "status, priority, category, source, customer_id, conversation_id, order_id, "
      "assigned_membership_id, created_by_user_id, tags, due_at, resolved_at, closed_at, version, "
      "created_at, updated_at) VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16,"
      "?17,?18,?19,?20,?21,?22)");
  st.bind(1, t.id)
      .bind(2, t.organization_id)
      .bind(3, t.ticket_number)
      .bind(4, t.number_seq)
      .bind(5, t.title)
      .bind(6, t.description)
      .bind(7, t.status)
      .bind(8, t.priority)
      .bind(9, t.category)
      .bind(10, t.source)
      .bind(11, t.customer_id)
      .bind(12, t.conversation_id)
      .bind(13, t.order_id)
      .bind(14, t.assigned_membership_id)
      .bind(15, t.created_by_user_id)
      .bind(16, nlohmann::json(t.tags).dump())
      .bind(17, t.due_at)
      .bind(18, t.resolved_at)
      .bind(19, t.closed_at)
      .bind(20, t.version)
      .bind(21, t.created_at)
      .bind(22, t.updated_at);
  st.run();
}

// Writes only if the stored version still equals expected; the caller has already put the new
// version in t. With t.version 4 and expected 3, a row that another writer moved to 4 matches
// nothing and the answer is false. The ticket's number, source, creator and links to customer,
// conversation and order are not updated.
bool TicketStore::update_if_version(const TicketRow& t, std::int64_t expected) {
  auto st = db_.prepare(
      "UPDATE tickets SET title = ?3, description = ?4, status = ?5, priority = ?6, "
      "category = ?7, assigned_membership_id = ?8, tags = ?9, due_at = ?10, resolved_at = ?11, "
      "closed_at = ?12, version = ?13, updated_at = ?14 "
      "WHERE organization_id = ?1 AND id = ?2 AND version = ?15");
  st.bind(1, t.organization_id)
      .bind(2, t.id)
      .bind(3, t.title)
      .bind(4, t.description)
      .bind(5, t.status)
      .bind(6, t.priority)
      .bind(7, t.category)
      .bind(8, t.assigned_membership_id)
      .bind(9, nlohmann::json(t.tags).dump())
      .bind(10, t.due_at)
      .bind(11, t.resolved_at)
      .bind(12, t.closed_at)
      .bind(13, t.version)
      .bind(14, t.updated_at)
      .bind(15, expected);
  st.run();
  // SQLite reports the rows of the latest completed write on this connection, so read it before
  // anything else writes. Zero means a version mismatch or no such ticket, without telling which.
  return sqlite3_changes(db_.handle()) > 0;
}

// author_name is not stored. load_details looks it up on each read, so a renamed author appears
// under the new name on old notes too.
void TicketStore::insert_note(const TicketNoteRow& n) {
  auto st = db_.prepare(
      "INSERT INTO ticket_notes (id, ticket_id, author_user_id, body, created_at) "
      "VALUES (?1,?2,?3,?4,?5)");
  st.bind(1, n.id)
      .bind(2, n.ticket_id)
      .bind(3, n.author_user_id)
      .bind(4, n.body)
      .bind(5, n.created_at);
  st.run();
}

// The event's id is made here, whereas a note arrives with the id its caller chose.
void TicketStore::insert_event(const std::string& ticket_id, const std::string& event,
                               const std::optional<std::string>& detail,
                               const std::optional<std::string>& actor_user_id,
                               const std::string& at) {
  auto st = db_.prepare(
      "INSERT INTO ticket_events (id, ticket_id, event, detail, actor_user_id, created_at) "
      "VALUES (?1,?2,?3,?4,?5,?6)");
  st.bind(1, crypto::new_id())
      .bind(2, ticket_id)
      .bind(3, event)
      .bind(4, detail)
      .bind(5, actor_user_id)
      .bind(6, at);
  st.run();
}

bool TicketStore::customer_exists(const std::string& organization_id, const std::string& id) {
  auto st = db_.prepare("SELECT 1 FROM customers WHERE organization_id = ?1 AND id = ?2");
  st.bind(1, organization_id).bind(2, id);
  return st.step();
}

// An inactive membership answers false here, while member_name ignores the status and can still
// name a former assignee.
bool TicketStore::active_membership(const std::string& organization_id,
                                    const std::string& membership_id) {
  auto st = db_.prepare(
      "SELECT 1 FROM memberships WHERE organization_id = ?1 AND id = ?2 AND status = 'active'");
  st.bind(1, organization_id).bind(2, membership_id);
  return st.step();
}

std::optional<std::string> TicketStore::member_name(const std::string& organization_id,
                                                    const std::string& membership_id) {
  auto st = db_.prepare(
      "SELECT COALESCE(NULLIF(u.display_name, ''), TRIM(u.first_name || ' ' || u.last_name)) "
      "FROM memberships m JOIN users u ON u.id = m.user_id "
      "WHERE m.organization_id = ?1 AND m.id = ?2");
  st.bind(1, organization_id).bind(2, membership_id);
  if (!st.step()) return std::nullopt;
  return st.text(0);
}

std::optional<bool> TicketStore::linked_record_exists(Linked kind,
                                                      const std::string& organization_id,
                                                      const std::string& id) {
  // A table name cannot be a bound parameter, so it is spliced into the SQL; it comes from these
  // two literals and not from input.
  const std::string table = kind == Linked::order ? "orders" : "conversations";
  {
    // SQLite cannot prepare a SELECT on a missing table, so the schema is asked first.
    auto st = db_.prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1");
    st.bind(1, table);
    if (!st.step()) return std::nullopt;
  }
  auto st = db_.prepare("SELECT 1 FROM " + table + " WHERE organization_id = ?1 AND id = ?2");
  st.bind(1, organization_id).bind(2, id);
  return st.step();
}

}  // namespace quorvia::storage
