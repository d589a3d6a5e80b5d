/*
 * Runs the life of an order: creation, edits, status moves, notes and reads, answered as wire
 * JSON. Request fields pass through the read_ helpers into an OrderRow, recompute derives the
 * totals, and three transition tables decide which status moves are legal. Changes to a stored
 * order follow one path: open a transaction, find the row in the caller's organization, check the
 * expected version, raise it, write with update_if_version, add a timeline event and an audit
 * entry, commit. The three status setters share that path through change. Errors return before the
 * commit.
 */
#include "domains/commerce/order_service.hpp"

#include <ctime>
#include <map>
#include <set>

#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "core/fields.hpp"
#include "domains/commerce/money.hpp"

namespace quorvia::commerce {

using Json = nlohmann::json;

namespace {

constexpr std::size_t kMaxItems = 200;
// Together with kMaxItems and kMaxCents this keeps the sum in recompute within 64 bits: 200 *
// 100000 * 10000000000 is 2e17, against a limit of about 9.2e18.
constexpr std::int64_t kMaxQuantity = 100'000;
constexpr std::int64_t kHourMs = 3600 * 1000;
constexpr std::int64_t kDayMs = 24 * kHourMs;
// A fixed shift of three hours; no time zone database is consulted.
constexpr std::int64_t kNairobiOffsetMs = 3 * kHourMs;

AppError not_found() { return make_error(ErrorKind::not_found, "Order not found."); }
AppError invalid(std::string message, std::string field) {
  return make_error(ErrorKind::invalid, std::move(message), std::move(field));
}
AppError changed_elsewhere() {
  return make_error(ErrorKind::conflict, "This record was changed by someone else.");
}
AppError forbidden(const std::string& key) {
  return make_error(ErrorKind::forbidden,
                    "You don't have permission to perform this action (" + key + ").");
}

Json opt(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }

using Flow = std::map<std::string, std::set<std::string>>;

// Maps a status to the ones that may follow it. A draft must be confirmed before processing, and a
// confirmed order may go back to draft or straight to completed. The final statuses are listed
// with empty sets because valid_order_status accepts only names that are keys here.
const Flow& order_flow() {
  static const Flow f{{"draft", {"confirmed", "cancelled"}},
                      {"confirmed", {"draft", "processing", "completed", "cancelled"}},
                      {"processing", {"completed", "cancelled"}},
                      {"completed", {}},
                      {"cancelled", {}}};
  return f;
}
// A failed payment can be tried again, but once paid the only way on is refunded, which is final.
const Flow& payment_flow() {
  static const Flow f{{"unpaid", {"pending", "paid", "failed"}},
                      {"pending", {"unpaid", "paid", "failed"}},
                      {"failed", {"unpaid", "pending", "paid"}},
                      {"paid", {"refunded"}},
                      {"refunded", {}}};
  return f;
}
// Steps back are possible until the goods leave: ready may return to preparing, and preparing to
// unfulfilled. After shipped only delivered remains, so cancelling is no longer open.
const Flow& fulfillment_flow() {
  static const Flow f{{"unfulfilled", {"preparing", "ready", "shipped", "cancelled"}},
                      {"preparing", {"unfulfilled", "ready", "shipped", "cancelled"}},
                      {"ready", {"preparing", "shipped", "cancelled"}},
                      {"shipped", {"delivered"}},
                      {"delivered", {}},
                      {"cancelled", {}}};
  return f;
}

// An unknown starting status allows nothing. No table lists a status as its own successor, so
// callers must handle an unchanged value before asking.
bool allowed(const Flow& flow, const std::string& from, const std::string& to) {
  auto it = flow.find(from);
  return it != flow.end() && it->second.count(to) > 0;
}

std::string spaced(std::string s) {
  for (auto& c : s) {
    if (c == '_') c = ' ';
  }
  return s;
}

// Derives both totals from the lines, so o.items must be loaded first or the subtotal falls to
// zero. Lines of 2 x 500 and 1 x 250 give 1250; with 300 discount and 200 shipping the grand total
// is 1150. A discount larger than the rest stops at zero instead of going negative.
void recompute(OrderRow& o) {
  std::int64_t sub = 0;
  for (const auto& i : o.items) sub += i.quantity * i.unit_price_cents;
  o.subtotal_cents = sub;
  o.grand_total_cents = std::max<std::int64_t>(0, sub - o.discount_cents + o.shipping_cents);
}

// Builds the entry for the audit log, not for the order's timeline, which is add_event's work.
// Called after the version is raised, so the metadata shows the version the change produced.
AuditEntry order_event(const OrderRow& o, const std::string& verb, const std::string& summary,
                       const std::string& severity = "info") {
  AuditEntry e;
  e.action = "order." + verb;
  e.entity_type = "order";
  e.entity_id = o.id;
  e.entity_label = o.order_number;
  e.summary = summary;
  e.severity = severity;
  e.metadata = {{"version", o.version}};
  return e;
}

// Checks the lines in order and stops at the first bad one. Name, SKU and price are taken from the
// request, not from the product, and an empty list is accepted.
result<std::vector<OrderItemRow>> read_items(const Json& list, OrderStore& store,
                                             const std::string& organization_id) {
  if (!list.is_array() || list.size() > kMaxItems) {
    return invalid("items must be a list of at most 200 lines.", "items");
  }
  std::vector<OrderItemRow> out;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Json& item = list[i];
    // Gives errors a path to the faulty input, such as "items.2.quantity" for the third line.
    std::string at = "items." + std::to_string(i);
    if (!item.is_object()) return invalid("Each line must be an object.", at);
    OrderItemRow row;
    // A fresh id per line, even when the client sends back a stored one, which is why update
    // leaves ids out of its comparison.
    row.id = crypto::new_id();
    row.position = static_cast<std::int64_t>(i);
    auto name = plain_name(item, "product_name", 200, "Product name");
    if (!name) return invalid(name.error().message, at + ".product_name");
    // The error is rebuilt because plain_name knows only the bare key and not which line it
    // belongs to.
    row.product_name = *name;
    if (!item.contains("quantity")) return invalid("Quantity is required.", at + ".quantity");
    auto qty = whole_number(item["quantity"], at + ".quantity", 1, kMaxQuantity);
    if (!qty) {
      return invalid("Quantity must be a whole number from 1 to 100000.", at + ".quantity");
    }
    row.quantity = *qty;
    if (!item.contains("unit_price")) return invalid("Unit price is required.", at + ".unit_price");
    auto price = parse_money(item["unit_price"], at + ".unit_price");
    // Can be returned as it is, since parse_money was given the full path as its field.
    if (!price) return price.error();
    row.unit_price_cents = *price;
    if (auto s = item.find("sku"); s != item.end() && !s->is_null()) {
      if (!s->is_string()) return invalid("SKU must be a text.", at + ".sku");
      std::string sku = trim(s->get<std::string>());
      if (sku.size() > 64 || has_markup(sku)) return invalid("Enter a valid SKU.", at + ".sku");
      // A blank SKU is stored as no SKU rather than as empty text.
      if (!sku.empty()) row.sku = sku;
    }
    if (auto p = item.find("product_id"); p != item.end() && !p->is_null()) {
      // The lookup is limited to the organization, so a product of another workspace is reported
      // as unknown. An empty id is treated like null and leaves the line without a product.
      if (!p->is_string() || (!p->get<std::string>().empty() &&
                              !store.product_exists(organization_id, p->get<std::string>()))) {
        return invalid("Unknown product.", at + ".product_id");
      }
      if (!p->get<std::string>().empty()) row.product_id = p->get<std::string>();
    }
    out.push_back(std::move(row));
  }
  return out;
}

// A missing field leaves out untouched: create keeps its default and update the stored text. A
// field without a value clears it. On a too long text out has been overwritten already, so the
// caller must give up the row, as the callers here do.
status read_text(const Fields& f, const std::string& name, std::size_t max, std::string& out) {
  if (!f.has(name)) return ok();
  auto v = f.optional_text(name);
  if (!v) return v.error();
  out = trim(v->value_or(""));
  if (out.size() > max) {
    return invalid(name + " must be at most " + std::to_string(max) + " characters.", name);
  }
  return ok();
}

// Null means the same as missing here, so an amount is removed by sending 0, not null.
status read_amount(const Json& body, const std::string& name, std::int64_t& out) {
  auto it = body.find(name);
  if (it == body.end() || it->is_null()) return ok();
  auto v = parse_money(*it, name);
  if (!v) return v.error();
  out = *v;
  return ok();
}

// Applies a change of assigned team member; an empty value unassigns.
status read_agent(const Fields& f, const AuthContext& caller, OrderStore& store, OrderRow& o) {
  if (!f.has("assigned_membership_id")) return ok();
  auto m = f.optional_text("assigned_membership_id");
  if (!m) return m.error();
  std::optional<std::string> agent = *m && !(*m)->empty() ? *m : std::nullopt;
  // Comes before the permission check so that a caller without orders.assign can send the order
  // back with its agent unchanged.
  if (agent == o.assigned_membership_id) return ok();
  if (!caller.can("orders.assign")) return forbidden("orders.assign");
  // Limited to active members of the caller's organization; unassigning needs no lookup.
  if (agent && !store.active_membership(caller.organization_id, *agent)) {
    return invalid("Unknown team member.", "assigned_membership_id");
  }
  o.assigned_membership_id = agent;
  return ok();
}

// Stamps the event with o.updated_at, so that it matches the change it reports. The caller must
// set updated_at first.
void add_event(OrderStore& store, const OrderRow& o, const std::string& title,
               const std::string& body) {
  store.insert_event({crypto::new_id(), o.id, title, body, o.updated_at});
}

}  // namespace

bool order_status_allowed(const std::string& f, const std::string& t) {
  return allowed(order_flow(), f, t);
}
bool payment_status_allowed(const std::string& f, const std::string& t) {
  return allowed(payment_flow(), f, t);
}
bool fulfillment_status_allowed(const std::string& f, const std::string& t) {
  return allowed(fulfillment_flow(), f, t);
}
// The flow tables double as the lists of known statuses, so a new status needs its own key even
// when nothing may follow it.
bool valid_order_status(const std::string& s) { return order_flow().count(s) > 0; }
bool valid_payment_status(const std::string& s) { return payment_flow().count(s) > 0; }
bool valid_fulfillment_status(const std::string& s) { return fulfillment_flow().count(s) > 0; }
bool valid_order_sort(const std::string& s) {
  return s == "created_desc" || s == "created_asc" || s == "total_desc" || s == "total_asc" ||
         s == "updated_desc";
}

// Returns the UTC start of the current day, week or month in Nairobi time, or empty text for an
// unknown period. At 22:30 UTC it is already 01:30 the next day there, so "today" began at 21:00
// UTC, ninety minutes earlier.
std::string period_start(const std::string& period, std::int64_t now) {
  std::int64_t local = now + kNairobiOffsetMs;
  // Whole local days since 1970. For the week, day 10 was a Sunday: (10 + 3) % 7 is 6, which leads
  // back to day 4, Monday 5 January 1970.
  std::int64_t day = local / kDayMs;
  std::int64_t start_local = 0;
  if (period == "today") {
    start_local = day * kDayMs;
  } else if (period == "week") {
    // Day 0 (1970-01-01) was a Thursday; weeks start on Monday.
    start_local = (day - (day + 3) % 7) * kDayMs;
  } else if (period == "month") {
    std::time_t secs = static_cast<std::time_t>(local / 1000);
    std::tm tm{};
    // The time is shifted already, so reading it as UTC yields the local calendar date. On the
    // 15th, tm_mday - 1 takes off 14 days and lands on the 1st.
    gmtime_r(&secs, &tm);
    start_local = (day - (tm.tm_mday - 1)) * kDayMs;
  } else {
    return {};
  }
  // Takes the shift off again, because the result is a UTC time and not a local one.
  return iso8601(start_local - kNairobiOffsetMs);
}

// Builds the short form used in lists, and with detail also lines, notes, timeline and the
// separate amounts. The detailed form reads them from the row, so they must be loaded beforehand.
Json order_wire(const OrderRow& o, bool detail) {
  Json w{{"id", o.id},
         {"order_number", o.order_number},
         {"customer_id", o.customer_id},
         {"customer_name", o.customer_name},
         {"status", o.status},
         {"payment_status", o.payment_status},
         {"fulfillment_status", o.fulfillment_status},
         {"currency", o.currency},
         {"item_count", o.item_count},
         {"grand_total", money_text(o.grand_total_cents)},
         {"assigned_membership_id", opt(o.assigned_membership_id)},
         {"version", o.version},
         {"created_at", o.created_at},
         {"updated_at", o.updated_at}};
  if (!detail) return w;
  Json items = Json::array();
  for (const auto& i : o.items) {
    items.push_back({{"id", i.id},
                     {"product_id", opt(i.product_id)},
                     {"product_name", i.product_name},
                     {"sku", opt(i.sku)},
                     {"quantity", i.quantity},
                     {"unit_price", money_text(i.unit_price_cents)},
                     {"line_total", money_text(i.quantity * i.unit_price_cents)}});
  }
  Json notes = Json::array();
  for (const auto& n : o.notes) {
    notes.push_back({{"id", n.id},
                     {"author_user_id", opt(n.author_user_id)},
                     {"body", n.body},
                     {"created_at", n.created_at}});
  }
  Json timeline = Json::array();
  for (const auto& e : o.timeline) {
    timeline.push_back(
        {{"id", e.id}, {"title", e.title}, {"body", e.body}, {"created_at", e.created_at}});
  }
  w["items"] = std::move(items);
  w["subtotal"] = money_text(o.subtotal_cents);
  w["discount_total"] = money_text(o.discount_cents);
  w["shipping_total"] = money_text(o.shipping_cents);
  w["delivery_address"] = o.delivery_address;
  w["customer_note"] = o.customer_note;
  w["internal_note"] = o.internal_note;
  w["cancellation_reason"] = opt(o.cancellation_reason);
  w["notes"] = std::move(notes);
  w["timeline"] = std::move(timeline);
  return w;
}

// Completes a row for the detailed answer. It takes the row by value because it fills in further
// fields.
Json OrderService::full(OrderRow row) {
  // A row fresh from create has a customer id but no name, so the stored row is looked up to
  // supply it.
  if (row.customer_name.empty()) {
    if (auto stored = store_.find(row.organization_id, row.id)) {
      row.customer_name = stored->customer_name;
    }
  }
  store_.load_detail(row);
  return order_wire(row, true);
}

// Answers one page in the short wire form, without loading the details of the orders.
result<Json> OrderService::list(const AuthContext& caller, OrderQuery q, const std::string& date,
                                const PageRequest& page) {
  // Set here whatever q held before, which keeps the query inside the caller's organization.
  q.organization_id = caller.organization_id;
  q.search = trim(q.search);
  q.limit = page.page_size;
  q.offset = page.offset();
  // An empty date means no period filter. period_start signals an unknown word by empty text,
  // which becomes the error.
  if (!date.empty()) {
    q.created_from = period_start(date, now_ms());
    if (q.created_from.empty()) return invalid("date must be today, week or month.", "date");
  }
  // Held until the method returns, so it covers the store's read as well as building the answer.
  std::unique_lock lock(store_.db().mutex());
  auto found = store_.list(q);
  Json items = Json::array();
  for (const auto& o : found.items) items.push_back(order_wire(o, false));
  return page_body(std::move(items), found.total, page);
}

result<Json> OrderService::get(const AuthContext& caller, const std::string& id) {
  auto o = store_.find(caller.organization_id, id);
  if (!o) return not_found();
  return full(std::move(*o));
}

// Checks the plain fields before opening the transaction and leaves inside it what needs the
// database: customer, products, team member and number. A field that is not sent keeps the default
// of OrderRow.
result<Json> OrderService::create(const AuthContext& caller, const Json& body) {
  Fields f(body);
  OrderRow row;
  auto customer = f.text("customer_id");
  if (!customer) return customer.error();
  row.customer_id = trim(*customer);
  if (f.has("status")) {
    auto s = f.text("status");
    if (!s) return s.error();
    // An order may start at a later stage without passing the flow table, but not as cancelled,
    // which is reached only through set_status.
    if (!valid_order_status(*s) || *s == "cancelled") {
      return invalid("A new order is draft, confirmed, processing or completed.", "status");
    }
    row.status = *s;
  }
  if (f.has("payment_status")) {
    auto s = f.text("payment_status");
    if (!s) return s.error();
    // A refund needs an earlier payment, so it cannot be the starting point.
    if (!valid_payment_status(*s) || *s == "refunded") {
      return invalid("Unknown payment status for a new order.", "payment_status");
    }
    row.payment_status = *s;
  }
  if (f.has("fulfillment_status")) {
    auto s = f.text("fulfillment_status");
    if (!s) return s.error();
    if (!valid_fulfillment_status(*s) || *s == "cancelled") {
      return invalid("Unknown fulfilment status for a new order.", "fulfillment_status");
    }
    row.fulfillment_status = *s;
  }
  if (f.has("currency")) {
    auto c = f.text("currency");
    if (!c) return c.error();
    // The currency is only compared, not copied; the row keeps its default.
    if (*c != "KES") return invalid("The workspace sells in KES.", "currency");
  }
  if (auto st = read_text(f, "delivery_address", 500, row.delivery_address); !st) return st.error();
  if (auto st = read_text(f, "customer_note", 2000, row.customer_note); !st) return st.error();
  if (auto st = read_text(f, "internal_note", 2000, row.internal_note); !st) return st.error();
  if (auto st = read_amount(body, "discount_total", row.discount_cents); !st) return st.error();
  if (auto st = read_amount(body, "shipping_total", row.shipping_cents); !st) return st.error();

  storage::Transaction tx(store_.db());
  if (!store_.customer_exists(caller.organization_id, row.customer_id)) {
    return invalid("Unknown customer.", "customer_id");
  }
  if (f.has("items")) {
    auto items = read_items(body.at("items"), store_, caller.organization_id);
    if (!items) return items.error();
    row.items = std::move(*items);
  }
  if (auto st = read_agent(f, caller, store_, row); !st) return st.error();
  // Has to follow the lines, discount and shipping, all of which enter the total.
  recompute(row);
  std::int64_t now = now_ms();
  row.id = crypto::new_id();
  row.organization_id = caller.organization_id;
  row.created_at = row.updated_at = iso8601(now);
  // Numbered inside the transaction: the sequence row is taken and written under its lock.
  int year = std::stoi(row.created_at.substr(0, 4));
  char number[32];
  // Pads the counter to six digits: 42 in 2024 gives ORD-2024-000042. A longer counter widens the
  // text and still fits the buffer. The year is cut from created_at, so number and timestamp
  // agree.
  std::snprintf(number, sizeof number, "ORD-%04d-%06lld", year,
                static_cast<long long>(store_.next_number(caller.organization_id, year)));
  row.order_number = number;
  store_.insert(row);
  // Comes after insert, as the lines refer to the order's id by foreign key.
  store_.replace_items(row.id, row.items);
  add_event(store_, row, "Order created", row.order_number + " was created.");
  auto e = order_event(row, "created", "Order " + row.order_number + " was created.");
  // A null old value marks the field as newly set.
  e.changes.push_back(audit_change("grand_total", nullptr, money_text(row.grand_total_cents)));
  e.changes.push_back(audit_change("status", nullptr, row.status));
  e.metadata["customer_id"] = row.customer_id;
  audit_.record(caller, e);
  tx.commit();
  return full(std::move(row));
}

// Edits texts, amounts, lines and the assigned member; the three statuses have their own methods.
// Fields that are not sent stay as they are, whereas items, when sent, replaces the whole list.
result<Json> OrderService::update(const AuthContext& caller, const std::string& id,
                                  const Json& body) {
  Fields f(body);
  storage::Transaction tx(store_.db());
  auto row = store_.find(caller.organization_id, id);
  if (!row) return not_found();
  if (auto st = check_expected_version(body, row->version); !st) return st.error();
  // Needed before recompute, which would otherwise see no lines and reset the subtotal when the
  // request sends none.
  store_.load_detail(*row);
  // A full copy taken after the details are loaded, as it serves for the comparison, the unchanged
  // answer and the old version number.
  const OrderRow before = *row;
  if (auto st = read_text(f, "delivery_address", 500, row->delivery_address); !st) return st.error();
  if (auto st = read_text(f, "customer_note", 2000, row->customer_note); !st) return st.error();
  if (auto st = read_text(f, "internal_note", 2000, row->internal_note); !st) return st.error();
  if (auto st = read_amount(body, "discount_total", row->discount_cents); !st) return st.error();
  if (auto st = read_amount(body, "shipping_total", row->shipping_cents); !st) return st.error();
  bool items_given = f.has("items");
  if (items_given) {
    auto items = read_items(body.at("items"), store_, caller.organization_id);
    if (!items) return items.error();
    row->items = std::move(*items);
  }
  if (auto st = read_agent(f, caller, store_, *row); !st) return st.error();
  recompute(*row);

  Json changes = Json::array();
  // Records a field only when its value differs, so sending the same value again leaves no trace.
  auto add = [&](const char* field, Json a, Json b) {
    if (a != b) changes.push_back(audit_change(field, std::move(a), std::move(b)));
  };
  add("delivery_address", before.delivery_address, row->delivery_address);
  add("customer_note", before.customer_note, row->customer_note);
  add("internal_note", before.internal_note, row->internal_note);
  add("discount_total", money_text(before.discount_cents), money_text(row->discount_cents));
  add("shipping_total", money_text(before.shipping_cents), money_text(row->shipping_cents));
  add("assigned_membership_id", opt(before.assigned_membership_id),
      opt(row->assigned_membership_id));
  Json old_items = order_wire(before, true)["items"];
  Json new_items = order_wire(*row, true)["items"];
  // Drops the line ids, which read_items has newly made; with them, identical lines would look
  // changed. The order of lines still counts.
  auto strip = [](Json items) {
    for (auto& i : items) i.erase("id");
    return items;
  };
  bool items_changed = items_given && strip(old_items) != strip(new_items);
  if (items_changed) add("items", strip(old_items), strip(new_items));
  add("grand_total", money_text(before.grand_total_cents), money_text(row->grand_total_cents));
  // Nothing differs, so no version is used up and no event or audit entry is written.
  if (changes.empty()) return order_wire(before, true);
  // Judged by the values and not by the fields sent, so a client may post back unchanged amounts
  // on a completed order. Address, notes and assignment stay editable in any status.
  bool money_changed = items_changed || before.discount_cents != row->discount_cents ||
                       before.shipping_cents != row->shipping_cents;
  if (money_changed && row->status != "draft" && row->status != "confirmed") {
    return invalid("Lines and amounts can change only while the order is draft or confirmed.",
                   items_changed ? "items" : "discount_total");
  }
  // This also holds for draft and confirmed orders, which pass the check above but may already be
  // paid.
  if (money_changed && row->payment_status == "paid") {
    return invalid("A paid order's amounts cannot change.", "items");
  }
  row->version += 1;
  row->updated_at = now_iso();
  // Tests the old version again as part of the write itself; if the row has moved on, nothing is
  // changed and the caller gets a conflict.
  if (!store_.update_if_version(*row, before.version)) return changed_elsewhere();
  // Skipped for unchanged lines, so they keep their stored ids instead of the new ones from
  // read_items.
  if (items_changed) store_.replace_items(row->id, row->items);
  add_event(store_, *row, "Order updated", row->order_number + " was updated.");
  auto e = order_event(*row, "updated", "Order " + row->order_number + " was updated.");
  e.changes = std::move(changes);
  audit_.record(caller, e);
  tx.commit();
  return full(std::move(*row));
}

// Common path of the status setters. apply checks the move and alters the row in memory; this
// method handles version, timeline, audit and commit. field and value choose the wording and
// severity, action is the audit verb and label the readable name.
result<Json> OrderService::change(const AuthContext& caller, const std::string& id,
                                  const Json& body, const std::string& field,
                                  const std::string& value, const std::string& action,
                                  const std::string& label, const Apply& apply) {
  storage::Transaction tx(store_.db());
  auto row = store_.find(caller.organization_id, id);
  if (!row) return not_found();
  // Runs before apply, so an outdated version is refused even when the requested status is already
  // set.
  if (auto st = check_expected_version(body, row->version); !st) return st.error();
  const OrderRow before = *row;
  // An error from apply ends the call before anything is written.
  if (auto st = apply(*row); !st) return st.error();
  Json changes = Json::array();
  auto add = [&](const char* f, const std::string& a, const std::string& b) {
    if (a != b) changes.push_back(audit_change(f, a, b));
  };
  // All three are compared because one call can move two of them: cancelling changes status and
  // fulfillment_status together.
  add("status", before.status, row->status);
  add("payment_status", before.payment_status, row->payment_status);
  add("fulfillment_status", before.fulfillment_status, row->fulfillment_status);
  // Setting the value it already has changes nothing.
  if (changes.empty()) return full(std::move(*row));
  row->version += 1;
  row->updated_at = now_iso();
  if (!store_.update_if_version(*row, before.version)) return changed_elsewhere();
  std::string body_text = row->order_number + " " + label + " changed to " + spaced(value) + ".";
  // Both parts are needed, since fulfillment_status can take the value "cancelled" too without the
  // order being cancelled.
  if (field == "status" && value == "cancelled") {
    add_event(store_, *row, "Order cancelled", row->order_number + " was cancelled.");
  } else {
    add_event(store_, *row, "Order " + label + " changed", body_text);
  }
  auto e = order_event(*row, action,
                       "Order " + row->order_number + " " + label + " changed to " + value + ".",
                       value == "cancelled" || value == "refunded" ? "warning" : "info");
  e.changes = std::move(changes);
  // Goes into the metadata only for a cancellation, and only when a reason is stored.
  if (row->cancellation_reason && value == "cancelled") {
    e.metadata["cancellation_reason"] = *row->cancellation_reason;
  }
  audit_.record(caller, e);
  tx.commit();
  return full(std::move(*row));
}

// Moves the order itself. The checks that need just the request come first; those that depend on
// the stored order sit in the lambda, which change runs inside its transaction.
result<Json> OrderService::set_status(const AuthContext& caller, const std::string& id,
                                      const Json& body) {
  Fields f(body);
  auto s = f.text("status");
  if (!s) return s.error();
  if (!valid_order_status(*s)) return invalid("Unknown order status.", "status");
  // Cancelling has a permission of its own, so a caller with orders.edit alone cannot cancel.
  if (!caller.can(*s == "cancelled" ? "orders.cancel" : "orders.edit")) {
    return forbidden(*s == "cancelled" ? "orders.cancel" : "orders.edit");
  }
  std::string reason;
  if (auto st = read_text(f, "cancellation_reason", 500, reason); !st) return st.error();
  if (has_markup(reason)) return invalid("The reason cannot contain HTML.", "cancellation_reason");
  std::string to = *s;
  return change(caller, id, body, "status", to, "status_changed", "status",
                [&](OrderRow& o) -> status {
                  // Leaves the row as it is, which change answers without a write. Without this
                  // line the flow check would refuse a repeated request.
                  if (o.status == to) return ok();
                  if (!order_status_allowed(o.status, to)) {
                    return invalid("An order cannot move from " + o.status + " to " + to + ".",
                                   "status");
                  }
                  if (to == "cancelled") {
                    // These are the fulfillment stages that cannot lead to cancelled in
                    // fulfillment_flow either. The status is set directly below, so the two places
                    // must agree.
                    if (o.fulfillment_status == "shipped" || o.fulfillment_status == "delivered") {
                      return invalid("A shipped order cannot be cancelled.", "status");
                    }
                    o.fulfillment_status = "cancelled";
                    // Stored only when given; a blank reason is trimmed to empty and leaves the
                    // field alone.
                    if (!reason.empty()) o.cancellation_reason = reason;
                  }
                  o.status = to;
                  return ok();
                });
}

result<Json> OrderService::set_payment_status(const AuthContext& caller, const std::string& id,
                                              const Json& body) {
  Fields f(body);
  auto s = f.text("payment_status");
  if (!s) return s.error();
  if (!valid_payment_status(*s)) return invalid("Unknown payment status.", "payment_status");
  std::string to = *s;
  return change(caller, id, body, "payment_status", to, "payment_status_changed",
                "payment status", [&](OrderRow& o) -> status {
                  if (o.payment_status == to) return ok();
                  if (!payment_status_allowed(o.payment_status, to)) {
                    return invalid("Payment cannot move from " + o.payment_status + " to " + to +
                                       ".",
                                   "payment_status");
                  }
                  // The table alone would let an unpaid order become paid after it was cancelled.
                  // This limits a cancelled order to paid to refunded.
                  if (o.status == "cancelled" && to != "refunded") {
                    return invalid("A cancelled order only takes a refund.", "payment_status");
                  }
                  o.payment_status = to;
                  return ok();
                });
}

// Moves the delivery side only; the order's own status stays as it is, even when fulfillment is
// set to cancelled.
result<Json> OrderService::set_fulfillment_status(const AuthContext& caller, const std::string& id,
                                                  const Json& body) {
  Fields f(body);
  auto s = f.text("fulfillment_status");
  if (!s) return s.error();
  if (!valid_fulfillment_status(*s)) {
    return invalid("Unknown fulfilment status.", "fulfillment_status");
  }
  std::string to = *s;
  return change(caller, id, body, "fulfillment_status", to, "fulfillment_status_changed",
                "fulfillment status", [&](OrderRow& o) -> status {
                  if (o.fulfillment_status == to) return ok();
                  // Tested before the table so that the message names the real cause. Cancelling
                  // sets fulfillment to cancelled, which is final in any case.
                  if (o.status == "cancelled") {
                    return invalid("A cancelled order is not fulfilled.", "fulfillment_status");
                  }
                  if (!fulfillment_status_allowed(o.fulfillment_status, to)) {
                    return invalid("Fulfilment cannot move from " + o.fulfillment_status +
                                       " to " + to + ".",
                                   "fulfillment_status");
                  }
                  o.fulfillment_status = to;
                  return ok();
                });
}

// Stores a note and raises the order's version with it, so a client that still holds the earlier
// version has to reload before its next change. The limit of 5000 applies after trimming.
result<Json> OrderService::add_note(const AuthContext& caller, const std::string& id,
                                    const Json& body) {
  Fields f(body);
  auto text = f.text("body");
  if (!text) return text.error();
  std::string note = trim(*text);
  if (note.empty()) return invalid("Note text is required.", "body");
  if (note.size() > 5000) return invalid("A note must be at most 5000 characters.", "body");
  storage::Transaction tx(store_.db());
  auto row = store_.find(caller.organization_id, id);
  if (!row) return not_found();
  if (auto st = check_expected_version(body, row->version); !st) return st.error();
  // Kept because the next line raises row->version, while update_if_version has to match the
  // number in the database.
  std::int64_t stored = row->version;
  row->version += 1;
  row->updated_at = now_iso();
  if (!store_.update_if_version(*row, stored)) return changed_elsewhere();
  // Shares the timestamp with the order's updated_at and, through add_event, with the timeline
  // entry.
  OrderNoteRow n{crypto::new_id(), row->id, caller.user_id, note, row->updated_at};
  store_.insert_note(n);
  add_event(store_, *row, "Internal note added", note);
  auto e = order_event(*row, "note_added", "A note was added to order " + row->order_number + ".");
  // The audit entry points to the note by id and does not repeat its text, whereas the timeline
  // event above carries it in full.
  e.metadata["note_id"] = n.id;
  audit_.record(caller, e);
  tx.commit();
  return full(std::move(*row));
}

}  // namespace quorvia::commerce
