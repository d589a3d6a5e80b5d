/*
 * Reads and writes orders, their item lines, notes and timeline events as SQL over one SQLite
 * connection. Order rows come back through a shared column list and a positional reader, so both
 * change together. A listing or lookup yields the order row with an item count and customer name;
 * the lines, notes and events are filled in by a separate detail step. Writes store the values
 * they are handed: totals, versions and timestamps must be settled by the caller beforehand. Order
 * lookups, order updates and existence checks match on the organization, while child rows are
 * reached by order id alone.
 */
#include "domains/commerce/order_store.hpp"

namespace quorvia::commerce {

namespace {

// The order here is a contract with read(), which picks values by index: the twenty plain columns
// are 0 to 19, the item count is 20 and the customer name 21. A new column goes at the end, or the
// later indexes must be shifted. The queries using this list must alias orders as o, because the
// two subqueries refer to it.
const char* kCols =
    "o.id, o.organization_id, o.order_number, o.customer_id, o.status, o.payment_status, "
    "o.fulfillment_status, o.currency, o.subtotal_cents, o.discount_cents, o.shipping_cents, "
    "o.grand_total_cents, o.delivery_address, o.customer_note, o.internal_note, "
    "o.cancellation_reason, o.assigned_membership_id, o.version, o.created_at, o.updated_at, "
    "(SELECT COUNT(*) FROM order_items i WHERE i.order_id = o.id), "
    "(SELECT c.display_name FROM customers c WHERE c.id = o.customer_id)";

OrderRow read(const storage::Stmt& st) {
  OrderRow o;
  o.id = st.text(0);
  o.organization_id = st.text(1);
  o.order_number = st.text(2);
  o.customer_id = st.text(3);
  o.status = st.text(4);
  o.payment_status = st.text(5);
  o.fulfillment_status = st.text(6);
  o.currency = st.text(7);
  o.subtotal_cents = st.integer(8);
  o.discount_cents = st.integer(9);
  o.shipping_cents = st.integer(10);
  o.grand_total_cents = st.integer(11);
  o.delivery_address = st.text(12);
  o.customer_note = st.text(13);
  o.internal_note = st.text(14);
  // The cancellation reason and the assigned membership are read as optional, so an absent value
  // stays distinct from an empty text.
  o.cancellation_reason = st.opt_text(15);
  o.assigned_membership_id = st.opt_text(16);
  o.version = st.integer(17);
  o.created_at = st.text(18);
  o.updated_at = st.text(19);
  o.item_count = st.integer(20);
  o.customer_name = st.text(21);
  return o;
}

// Makes LIKE wildcards in typed text match literally: "5%_a" becomes "5\%\_a". The backslash is
// escaped too, since the filter names it as its ESCAPE character.
std::string escape_like(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '%' || c == '_' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// ?1 org, ?2 search pattern, ?3 customer, ?4 status, ?5 payment, ?6 fulfilment, ?7 created from.
const char* kWhere =
    " WHERE o.organization_id = ?1"
    " AND (?2 = '' OR o.order_number LIKE ?2 ESCAPE '\\' OR o.customer_id IN ("
    "      SELECT c.id FROM customers c WHERE c.organization_id = ?1"
    "      AND c.display_name LIKE ?2 ESCAPE '\\'))"
    " AND (?3 = '' OR o.customer_id = ?3)"
    " AND (?4 = '' OR o.status = ?4)"
    " AND (?5 = '' OR o.payment_status = ?5)"
    " AND (?6 = '' OR o.fulfillment_status = ?6)"
    " AND (?7 = '' OR o.created_at >= ?7)";

// Column names and directions cannot be bound as parameters, so the sort key only selects one of
// these fixed clauses and never enters the SQL itself. An unknown or empty key falls through to
// newest first.
std::string order_by(const std::string& sort) {
  // Orders placed in the same millisecond keep the order of their numbers.
  if (sort == "created_asc") return " ORDER BY o.created_at, o.order_number";
  if (sort == "total_desc") {
    return " ORDER BY o.grand_total_cents DESC, o.created_at DESC, o.order_number DESC";
  }
  // Only the total is ascending; orders with equal totals still show the newest first.
  if (sort == "total_asc") return " ORDER BY o.grand_total_cents, o.created_at DESC, o.order_number DESC";
  if (sort == "updated_desc") return " ORDER BY o.updated_at DESC, o.order_number DESC";
  return " ORDER BY o.created_at DESC, o.order_number DESC";
}

}  // namespace

// Runs the same filter twice, once to count and once to fetch the requested slice. An empty filter
// field switches its condition off.
OrderPage OrderStore::list(const OrderQuery& q) {
  OrderPage page;
  // An empty search must stay empty, because the filter tests for '' to skip the condition.
  // Otherwise "ann" becomes "%ann%" and matches anywhere in the order number or customer name.
  std::string search = q.search.empty() ? "" : "%" + escape_like(q.search) + "%";
  // Both statements get ?1 to ?7 from here, so the total and the rows cannot drift apart in what
  // they match.
  auto bind = [&](storage::Stmt& st) {
    st.bind(1, q.organization_id)
        .bind(2, search)
        .bind(3, q.customer_id)
        .bind(4, q.status)
        .bind(5, q.payment_status)
        .bind(6, q.fulfillment_status)
        .bind(7, q.created_from);
  };
  {
    // No limit applies here, so with 45 matches and a limit of 20 the total is still 45.
    auto st = db_.prepare(std::string("SELECT COUNT(*) FROM orders o") + kWhere);
    bind(st);
    st.step();
    page.total = st.integer(0);
  }
  // The paging parameters continue after the filter's seven; another filter parameter means
  // renumbering them and the binds below.
  auto st = db_.prepare(std::string("SELECT ") + kCols + " FROM orders o" + kWhere +
                        order_by(q.sort) + " LIMIT ?8 OFFSET ?9");
  bind(st);
  st.bind(8, q.limit).bind(9, q.offset);
  while (st.step()) page.items.push_back(read(st));
  return page;
}

// An id belonging to another organization gives nullopt, just like an unknown one. Items, notes
// and timeline are left for load_detail.
std::optional<OrderRow> OrderStore::find(const std::string& organization_id,
                                         const std::string& id) {
  auto st = db_.prepare(std::string("SELECT ") + kCols +
                        " FROM orders o WHERE o.organization_id = ?1 AND o.id = ?2");
  st.bind(1, organization_id).bind(2, id);
  if (!st.step()) return std::nullopt;
  return read(st);
}

// Needs o.id set, and does not check the organization, so the row should come from a scoped lookup
// such as find. Clearing the lists first lets it run again on the same row without duplicates.
void OrderStore::load_detail(OrderRow& o) {
  o.items.clear();
  o.notes.clear();
  o.timeline.clear();
  {
    auto st = db_.prepare(
        "SELECT id, product_id, sku, product_name, quantity, unit_price_cents, position "
        "FROM order_items WHERE order_id = ?1 ORDER BY position");
    st.bind(1, o.id);
    while (st.step()) {
      o.items.push_back({st.text(0), o.id, st.opt_text(1), st.opt_text(2), st.text(3),
                         st.integer(4), st.integer(5), st.integer(6)});
    }
  }
  {
    // Timestamps can tie, so rowid decides and the later inserted note normally comes first.
    auto st = db_.prepare(
        "SELECT id, author_user_id, body, created_at FROM order_notes WHERE order_id = ?1 "
        "ORDER BY created_at DESC, rowid DESC");
    st.bind(1, o.id);
    while (st.step()) o.notes.push_back({st.text(0), o.id, st.opt_text(1), st.text(2), st.text(3)});
  }
  // The timeline keeps just the newest 100 events, whereas notes have no cap.
  auto st = db_.prepare(
      "SELECT id, title, body, created_at FROM order_events WHERE order_id = ?1 "
      "ORDER BY created_at DESC, rowid DESC LIMIT 100");
  st.bind(1, o.id);
  while (st.step()) o.timeline.push_back({st.text(0), o.id, st.text(1), st.text(2), st.text(3)});
  o.item_count = static_cast<std::int64_t>(o.items.size());
}

// The first call for an organization and year inserts 1, and later calls return 2, 3 and so on; a
// new year starts again at 1. Incrementing and reading in one statement leaves no gap in which two
// callers could get the same number. A number is used up even if no order follows, unless an
// enclosing transaction rolls back.
std::int64_t OrderStore::next_number(const std::string& organization_id, int year) {
  auto st = db_.prepare(
      "INSERT INTO order_sequences (organization_id, year, last_number) VALUES (?1, ?2, 1) "
      "ON CONFLICT (organization_id, year) DO UPDATE SET last_number = last_number + 1 "
      "RETURNING last_number");
  st.bind(1, organization_id).bind(2, year);
  st.step();
  return st.integer(0);
}

// Stores the order row alone; its lines go in through replace_items.
void OrderStore::insert(const OrderRow& o) {
  auto st = db_.prepare(
      "INSERT INTO orders (id, organization_id, order_number, customer_id, status, "
      "payment_status, fulfillment_status, currency, subtotal_cents, discount_cents, "
      "shipping_cents, grand_total_cents, delivery_address, customer_note, internal_note, "
      "cancellation_reason, assigned_membership_id, version, created_at, updated_at) VALUES "
      "(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16,?17,?18,?19,?20)");
  st.bind(1, o.id)
      .bind(2, o.organization_id)
      .bind(3, o.order_number)
      .bind(4, o.customer_id)
      .bind(5, o.status)
      .bind(6, o.payment_status)
      .bind(7, o.fulfillment_status)
      .bind(8, o.currency)
      .bind(9, o.subtotal_cents)
      .bind(10, o.discount_cents)
      .bind(11, o.shipping_cents)
      .bind(12, o.grand_total_cents)
      .bind(13, o.delivery_address)
      .bind(14, o.customer_note)
      .bind(15, o.internal_note)
      .bind(16, o.cancellation_reason)
      .bind(17, o.assigned_membership_id)
      .bind(18, o.version)
      .bind(19, o.created_at)
      .bind(20, o.updated_at);
  // A failed write becomes an exception, so the caller does not go on to add lines to an order
  // that was not stored.
  if (auto r = st.run(); !r) throw storage::DbFailure("order number taken: " + o.order_number);
}

// Optimistic locking: expected is the version the caller read, and o.version must already hold the
// new one. If two callers both read version 4 and write 5, the first matches and the second finds
// no row with version 4, so it gets false. Order number, customer, currency and creation time are
// not updated.
bool OrderStore::update_if_version(const OrderRow& o, std::int64_t expected) {
  auto st = db_.prepare(
      "UPDATE orders SET status = ?3, payment_status = ?4, fulfillment_status = ?5, "
      "subtotal_cents = ?6, discount_cents = ?7, shipping_cents = ?8, grand_total_cents = ?9, "
      "delivery_address = ?10, customer_note = ?11, internal_note = ?12, "
      "cancellation_reason = ?13, assigned_membership_id = ?14, version = ?15, updated_at = ?16 "
      "WHERE organization_id = ?1 AND id = ?2 AND version = ?17");
  st.bind(1, o.organization_id)
      .bind(2, o.id)
      .bind(3, o.status)
      .bind(4, o.payment_status)
      .bind(5, o.fulfillment_status)
      .bind(6, o.subtotal_cents)
      .bind(7, o.discount_cents)
      .bind(8, o.shipping_cents)
      .bind(9, o.grand_total_cents)
      .bind(10, o.delivery_address)
      .bind(11, o.customer_note)
      .bind(12, o.internal_note)
      .bind(13, o.cancellation_reason)
      .bind(14, o.assigned_membership_id)
      .bind(15, o.version)
      .bind(16, o.updated_at)
      .bind(17, expected);
  st.run();
  // The count belongs to the connection's latest completed write, so no other write may come
  // between. Zero means a stale version, an unknown id or another organization, without telling
  // which.
  return sqlite3_changes(db_.handle()) > 0;
}

// Deletes the old lines and then inserts the new ones as separate statements, so the caller needs
// a transaction for the swap to happen as a whole. An empty list leaves the order without lines.
void OrderStore::replace_items(const std::string& order_id,
                               const std::vector<OrderItemRow>& items) {
  {
    auto st = db_.prepare("DELETE FROM order_items WHERE order_id = ?1");
    st.bind(1, order_id);
    st.run();
  }
  for (const auto& i : items) {
    auto st = db_.prepare(
        "INSERT INTO order_items (id, order_id, product_id, sku, product_name, quantity, "
        "unit_price_cents, position) VALUES (?1,?2,?3,?4,?5,?6,?7,?8)");
    // The order id comes from the argument, and the one carried in the item is ignored.
    st.bind(1, i.id)
        .bind(2, order_id)
        .bind(3, i.product_id)
        .bind(4, i.sku)
        .bind(5, i.product_name)
        .bind(6, i.quantity)
        .bind(7, i.unit_price_cents)
        .bind(8, i.position);
    st.run();
  }
}

void OrderStore::insert_note(const OrderNoteRow& n) {
  auto st = db_.prepare(
      "INSERT INTO order_notes (id, order_id, author_user_id, body, created_at) "
      "VALUES (?1,?2,?3,?4,?5)");
  st.bind(1, n.id).bind(2, n.order_id).bind(3, n.author_user_id).bind(4, n.body);
  st.bind(5, n.created_at);
  st.run();
}

// Adds to the timeline without touching the order row, so its version and update time stay as they
// were.
void OrderStore::insert_event(const OrderEventRow& e) {
  auto st = db_.prepare(
      "INSERT INTO order_events (id, order_id, title, body, created_at) VALUES (?1,?2,?3,?4,?5)");
  st.bind(1, e.id).bind(2, e.order_id).bind(3, e.title).bind(4, e.body).bind(5, e.created_at);
  st.run();
}

bool OrderStore::customer_exists(const std::string& organization_id,
                                 const std::string& customer_id) {
  auto st = db_.prepare("SELECT 1 FROM customers WHERE organization_id = ?1 AND id = ?2");
  st.bind(1, organization_id).bind(2, customer_id);
  return st.step();
}

bool OrderStore::product_exists(const std::string& organization_id,
                                const std::string& product_id) {
  auto st = db_.prepare("SELECT 1 FROM products WHERE organization_id = ?1 AND id = ?2");
  st.bind(1, organization_id).bind(2, product_id);
  return st.step();
}

// A membership with any other status gives the same false as a missing one.
bool OrderStore::active_membership(const std::string& organization_id,
                                   const std::string& membership_id) {
  auto st = db_.prepare(
      "SELECT 1 FROM memberships WHERE organization_id = ?1 AND id = ?2 AND status = 'active'");
  st.bind(1, organization_id).bind(2, membership_id);
  return st.step();
}

}  // namespace quorvia::commerce
