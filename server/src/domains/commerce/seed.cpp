/*
 * Fills a workspace with demo products, catalogues and orders taken from its JSON data. Listed
 * records are copied over, and bulk products and orders are generated from a seeded random
 * sequence. Products must be seeded before catalogues, which look them up by SKU, and both
 * products and customers before orders. Each function stops at the first bad entry with an error,
 * and rows written before it stay unless the caller rolls back.
 */
#include "domains/commerce/seed.hpp"

#include <algorithm>

#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "domains/commerce/money.hpp"

namespace quorvia::commerce {

using Json = nlohmann::json;

namespace {

constexpr std::int64_t kHourMs = 3600 * 1000;
constexpr std::int64_t kDayMs = 24 * kHourMs;

AppError bad_seed(const std::string& what) {
  return make_error(ErrorKind::bad_request, "demo data: " + what);
}

// A missing key and a value that isn't a string both come back empty, so callers treat empty as
// "not given".
std::string str(const Json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The same generator as the customers' seed (splitmix64): stable across machines.
class Dice {
 public:
  explicit Dice(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // Gives a number from 0 to n - 1. For n of 0 it returns 0 without drawing, which avoids a
  // division by zero and leaves the sequence where it was.
  std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(next() % n); }

 private:
  std::uint64_t state_;
};

struct SeedProduct {
  std::string id, name;
  std::optional<std::string> sku;
  std::int64_t price = 0;
};

// The sort order matters beyond looks: orders pick products by random index, so a different order
// would give different orders from the same seed.
std::vector<SeedProduct> products_of(storage::Db& db, const std::string& org) {
  auto st = db.prepare(
      "SELECT id, name, sku, unit_price_cents FROM products WHERE organization_id = ?1 "
      "AND is_archived = 0 ORDER BY name, id");
  st.bind(1, org);
  std::vector<SeedProduct> out;
  while (st.step()) out.push_back({st.text(0), st.text(1), st.opt_text(2), st.integer(3)});
  return out;
}

std::vector<std::pair<std::string, std::string>> customers_of(storage::Db& db,
                                                              const std::string& org) {
  auto st = db.prepare(
      "SELECT id, display_name FROM customers WHERE organization_id = ?1 AND is_archived = 0 "
      "ORDER BY created_at, id");
  st.bind(1, org);
  std::vector<std::pair<std::string, std::string>> out;
  while (st.step()) out.emplace_back(st.text(0), st.text(1));
  return out;
}

// Status combinations an order really passes through; every value of each flow appears.
struct Stage {
  const char* status;
  const char* payment;
  const char* fulfillment;
  int weight;
};
// Weights are relative and needn't add up to 100. They sum to 98 now, so completed, paid and
// delivered comes up 36 times in 98.
constexpr Stage kStages[] = {
    {"draft", "unpaid", "unfulfilled", 6},       {"confirmed", "pending", "unfulfilled", 6},
    {"confirmed", "unpaid", "preparing", 5},     {"confirmed", "failed", "unfulfilled", 3},
    {"processing", "paid", "preparing", 8},      {"processing", "paid", "ready", 8},
    {"processing", "pending", "ready", 3},       {"processing", "paid", "shipped", 10},
    {"completed", "paid", "delivered", 36},      {"completed", "paid", "shipped", 4},
    {"cancelled", "unpaid", "cancelled", 6},     {"cancelled", "refunded", "cancelled", 3},
};

// Draws a roll below the total weight and walks the table, subtracting each weight passed. A roll
// of 14 drops to 8, then 2, which is under 5 and picks confirmed, unpaid, preparing. Since the
// roll is below the total, the loop always finds a stage, and the last return only satisfies the
// compiler.
const Stage& pick_stage(Dice& dice) {
  int total = 0;
  for (const auto& s : kStages) total += s.weight;
  int roll = static_cast<int>(dice.below(static_cast<std::size_t>(total)));
  for (const auto& s : kStages) {
    if (roll < s.weight) return s;
    roll -= s.weight;
  }
  return kStages[0];
}

// Keeps the creation time as a number beside the row, so the plan can be sorted before anything is
// written.
struct PlannedOrder {
  OrderRow row;
  std::int64_t created_ms = 0;
};

// Finishes a planned order and stores it: number, totals, items and history. Items, shipping,
// discount and timestamps must be set beforehand. Call it in order of creation, because each call
// takes the next number for the organization and year.
void write_order(OrderStore& store, PlannedOrder& p) {
  OrderRow& o = p.row;
  int year = std::stoi(o.created_at.substr(0, 4));
  char number[32];
  // Year 2030 and number 42 give ORD-2030-000042. Six digits is a minimum width, so larger numbers
  // grow longer and aren't cut.
  std::snprintf(number, sizeof number, "ORD-%04d-%06lld", year,
                static_cast<long long>(store.next_number(o.organization_id, year)));
  o.order_number = number;
  std::int64_t sub = 0;
  for (const auto& i : o.items) sub += i.quantity * i.unit_price_cents;
  o.subtotal_cents = sub;
  // The floor of 0 keeps a large discount from producing a negative total: a subtotal of 6000 with
  // 10000 off and no shipping gives 0, not -4000.
  o.grand_total_cents = std::max<std::int64_t>(0, sub - o.discount_cents + o.shipping_cents);
  store.insert(o);
  store.replace_items(o.id, o.items);
  store.insert_event({crypto::new_id(), o.id, "Order created", o.order_number + " was created.",
                      o.created_at});
  // Drafts have equal timestamps and get only the creation event. For the others the second event
  // is dated at the update time and tells of the final status, with no steps in between.
  if (o.updated_at != o.created_at) {
    std::string title = o.status == "cancelled" ? "Order cancelled" : "Order status changed";
    std::string body = o.status == "cancelled" ? o.order_number + " was cancelled."
                                               : o.order_number + " status changed to " +
                                                     o.status + ".";
    store.insert_event({crypto::new_id(), o.id, title, body, o.updated_at});
  }
}

}  // namespace

// Writes the listed products with their variants, then the generated ones. Both lists are
// optional, and missing keys simply add nothing.
status seed_products(domains::SeedWorkspace& ws, ProductStore& store) {
  auto list = ws.data.value("products", Json::array());
  // Creation times start 120 days back and move 7 hours per listed product, so they rise in list
  // order. About 411 products fit before the times would pass the present.
  std::int64_t t = now_ms() - 120 * kDayMs;
  for (const auto& p : list) {
    if (!p.is_object() || str(p, "name").empty()) return bad_seed("each product needs a name");
    ProductRow row;
    row.id = crypto::new_id();
    row.organization_id = ws.organization_id;
    row.name = str(p, "name");
    if (auto sku = str(p, "sku"); !sku.empty()) row.sku = sku;
    row.description = str(p, "description");
    if (auto c = str(p, "category"); !c.empty()) row.category = c;
    auto price = parse_money(p.value("unit_price", Json("0")), "unit_price");
    if (!price) return bad_seed("product " + row.name + ": " + price.error().message);
    row.price_cents = *price;
    row.stock = p.value("stock_quantity", std::int64_t{0});
    // Without an explicit availability, a product with no stock starts as out_of_stock, so
    // quantity and state agree.
    row.availability = p.value("availability", std::string(row.stock == 0 ? "out_of_stock" : "active"));
    row.image_placeholder = str(p, "image_placeholder");
    t += 7 * kHourMs;
    row.created_at = row.updated_at = iso8601(t);
    // Earlier products are already stored, so this also catches a SKU repeated within the list. It
    // has to run before the insert below.
    if (row.sku && store.sku_taken(ws.organization_id, *row.sku, row.id)) {
      return bad_seed("duplicate SKU " + *row.sku);
    }
    store.insert(row);
    std::int64_t position = 0;
    for (const auto& v : p.value("variants", Json::array())) {
      VariantRow vr;
      vr.id = crypto::new_id();
      vr.product_id = row.id;
      vr.name = str(v, "name");
      if (vr.name.empty()) return bad_seed("each variant needs a name");
      if (auto sku = str(v, "sku"); !sku.empty()) vr.sku = sku;
      // Without a unit_price the optional stays empty and the variant follows the product's price.
      // Defaulting to 0 here would make it free instead.
      if (v.contains("unit_price")) {
        auto vp = parse_money(v["unit_price"], "unit_price");
        if (!vp) return bad_seed("variant " + vr.name + ": " + vp.error().message);
        vr.price_cents = *vp;
      }
      vr.stock = v.value("stock_quantity", std::int64_t{0});
      vr.position = position++;
      vr.created_at = vr.updated_at = row.created_at;
      store.insert_variant(ws.organization_id, vr);
    }
  }
  // Many plain products for load checks: {"count", "seed", "categories": [...]}.
  auto g = ws.data.value("generated_products", Json::object());
  std::int64_t count = g.value("count", std::int64_t{0});
  std::vector<std::string> categories;
  for (const auto& c : g.value("categories", Json::array())) {
    if (c.is_string()) categories.push_back(c.get<std::string>());
  }
  if (categories.empty()) categories.push_back("General");
  // The same seed, count and categories give the same names, prices and stock on each run. Each
  // product draws category, price and stock in that order, so an added or moved draw changes
  // everything after it.
  Dice dice(g.value("seed", std::uint64_t{11}));
  for (std::int64_t i = 0; i < count; ++i) {
    ProductRow row;
    row.id = crypto::new_id();
    row.organization_id = ws.organization_id;
    char sku[32];
    std::snprintf(sku, sizeof sku, "GEN-%06lld", static_cast<long long>(i + 1));
    row.sku = sku;
    row.category = categories[dice.below(categories.size())];
    row.name = row.category + " item " + std::to_string(i + 1);
    // Prices run from 5000 to 204900 cents in steps of 100: the lowest draw is 0 and the highest
    // 1999.
    row.price_cents = 5000 + static_cast<std::int64_t>(dice.below(2000)) * 100;
    row.stock = static_cast<std::int64_t>(dice.below(60));
    row.availability = row.stock == 0 ? "out_of_stock" : "active";
    // t still holds the last listed product's time. Generated products continue from there one
    // second apart, the first sharing that time.
    row.created_at = row.updated_at = iso8601(t + i * 1000);
    store.insert(row);
  }
  return ok();
}

// Creates each catalogue and fills it with products named by SKU. The first is dated 55 days back
// and each later one 5 days after, so the twelfth lands on the present.
status seed_catalogues(domains::SeedWorkspace& ws, CatalogueStore& store) {
  std::int64_t t = now_ms() - 60 * kDayMs;
  for (const auto& c : ws.data.value("catalogues", Json::array())) {
    CatalogueRow row;
    row.id = crypto::new_id();
    row.organization_id = ws.organization_id;
    row.name = str(c, "name");
    row.description = str(c, "description");
    row.status = c.value("status", std::string("active"));
    if (row.name.empty()) return bad_seed("each catalogue needs a name");
    t += 5 * kDayMs;
    row.created_at = row.updated_at = iso8601(t);
    store.insert(row);
    std::vector<std::string> ids;
    for (const auto& sku : c.value("product_skus", Json::array())) {
      // Only the products table is searched, so a variant's SKU counts as unknown here. The ids
      // are collected in the order the SKUs are listed.
      auto st = store.db().prepare(
          "SELECT id FROM products WHERE organization_id = ?1 AND sku = ?2");
      st.bind(1, ws.organization_id).bind(2, sku.is_string() ? sku.get<std::string>() : "");
      if (!st.step()) return bad_seed("catalogue " + row.name + " names an unknown SKU");
      ids.push_back(st.text(0));
    }
    store.replace_products(row.id, ids);
  }
  return ok();
}

status seed_orders(domains::SeedWorkspace& ws, OrderStore& store, std::int64_t count_override) {
  auto g = ws.data.value("generated_orders", Json::object());
  // A positive override wins over the data's count; 0 or less means "use the data". If the result
  // still isn't positive, nothing is seeded and that counts as success.
  std::int64_t count = count_override > 0 ? count_override : g.value("count", std::int64_t{0});
  if (count <= 0) return ok();
  auto products = products_of(store.db(), ws.organization_id);
  auto customers = customers_of(store.db(), ws.organization_id);
  if (products.empty() || customers.empty()) {
    return bad_seed("generated_orders needs products and customers in " + ws.slug);
  }
  std::vector<std::string> agents;
  for (const auto& [email, m] : ws.members) {
    // Only agents and managers can be given orders. With none in the workspace, orders stay
    // unassigned.
    if (m.role == "agent" || m.role == "manager") agents.push_back(m.membership_id);
  }
  std::vector<std::string> addresses;
  for (const auto& a : g.value("delivery_addresses", Json::array())) {
    if (a.is_string()) addresses.push_back(a.get<std::string>());
  }
  // Shipping fees in cents, each equally likely, so about one order in four ships free.
  std::vector<std::int64_t> fees{0, 20000, 35000, 50000};
  Dice dice(g.value("seed", std::uint64_t{7}));
  // At least one day, so the range used for creation times below can't be zero or negative.
  std::int64_t days = std::max<std::int64_t>(1, g.value("days", std::int64_t{90}));
  std::int64_t now = now_ms();
  std::vector<PlannedOrder> plan;
  plan.reserve(static_cast<std::size_t>(count));
  for (std::int64_t i = 0; i < count; ++i) {
    PlannedOrder p;
    OrderRow& o = p.row;
    o.id = crypto::new_id();
    o.organization_id = ws.organization_id;
    o.customer_id = customers[dice.below(customers.size())].first;
    const Stage& s = pick_stage(dice);
    o.status = s.status;
    o.payment_status = s.payment;
    o.fulfillment_status = s.fulfillment;
    // Subtracting a draw from now places the order somewhere in the last days days, never in the
    // future.
    p.created_ms = now - static_cast<std::int64_t>(dice.below(static_cast<std::size_t>(days * kDayMs)));
    // The last change comes less than three days after creation and is capped at now, so a fresh
    // order isn't updated in the future. Drafts are then set back to their creation time.
    std::int64_t updated = std::min(now, p.created_ms + static_cast<std::int64_t>(dice.below(3 * kDayMs)));
    if (o.status == std::string("draft")) updated = p.created_ms;
    o.created_at = iso8601(p.created_ms);
    o.updated_at = iso8601(updated);
    std::size_t lines = 1 + dice.below(4);
    std::size_t start = dice.below(products.size());
    for (std::size_t k = 0; k < lines && k < products.size(); ++k) {
      // Steps through the products seven at a time and wraps around. With 10 products and a start
      // of 5 the picks are 5, 2, 9 and 6. With 7 products each step lands on the start again, so
      // the repeat check below leaves a single line.
      const auto& prod = products[(start + k * 7) % products.size()];
      // Skipping a repeat makes the order shorter than planned, but never empty, because the first
      // pick has nothing to clash with.
      if (std::any_of(o.items.begin(), o.items.end(),
                      [&](const OrderItemRow& it) { return it.product_id == prod.id; })) {
        continue;
      }
      OrderItemRow item;
      item.id = crypto::new_id();
      item.order_id = o.id;
      item.product_id = prod.id;
      item.sku = prod.sku;
      // Name, SKU and price are copied into the line, so the order keeps them even if the product
      // changes later.
      item.product_name = prod.name;
      item.quantity = 1 + static_cast<std::int64_t>(dice.below(3));
      item.unit_price_cents = prod.price;
      // Taken from the number of lines kept, not from k, so a skipped repeat leaves no gap in the
      // positions.
      item.position = static_cast<std::int64_t>(o.items.size());
      o.items.push_back(std::move(item));
    }
    o.shipping_cents = fees[dice.below(fees.size())];
    // About one order in six gets a discount, from 10000 to 50000 cents in steps of 10000.
    if (dice.below(6) == 0) o.discount_cents = 10000 * static_cast<std::int64_t>(1 + dice.below(5));
    if (!addresses.empty()) o.delivery_address = addresses[dice.below(addresses.size())];
    // About three in four orders are assigned. Without agents the first test ends the condition
    // before any draw, so adding an agent shifts the random sequence for the orders that follow.
    if (!agents.empty() && dice.below(4) != 0) o.assigned_membership_id = agents[dice.below(agents.size())];
    if (o.status == std::string("cancelled")) o.cancellation_reason = "Customer changed their mind";
    plan.push_back(std::move(p));
  }
  // Numbers follow the order in which the orders were placed.
  std::sort(plan.begin(), plan.end(),
            [](const PlannedOrder& a, const PlannedOrder& b) { return a.created_ms < b.created_ms; });
  // Writing starts only once the whole plan is sorted, since write_order hands out the numbers.
  for (auto& p : plan) write_order(store, p);
  return ok();
}

}  // namespace quorvia::commerce
