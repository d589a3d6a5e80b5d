/*
 * Validates product requests, applies them to product rows and turns the rows into JSON for the
 * caller. A change to a stored product runs in one transaction: the row is found within the
 * caller's organization, edited in memory, given a new version by touch, written by
 * update_if_version against the version that was read, and followed by an audit entry before the
 * commit. Requests that turn out to change nothing return early, with no new version. Helpers
 * report bad input as error results naming the field, which the service methods pass straight
 * back.
 */
#include "domains/commerce/product_service.hpp"

#include <algorithm>
#include <set>

#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "core/fields.hpp"
#include "domains/commerce/money.hpp"

namespace quorvia::commerce {

using Json = nlohmann::json;

namespace {

constexpr std::size_t kMaxName = 200;
constexpr std::size_t kMaxSku = 64;
constexpr std::size_t kMaxCategory = 80;
constexpr std::size_t kMaxDescription = 5000;
constexpr std::size_t kMaxVariants = 100;
// Bounds both a stock level and a single adjustment, so adding the two stays far inside 64 bits.
constexpr std::int64_t kMaxStock = 1'000'000'000;

AppError not_found() { return make_error(ErrorKind::not_found, "Product not found."); }
AppError invalid(std::string message, std::string field) {
  return make_error(ErrorKind::invalid, std::move(message), std::move(field));
}
AppError changed_elsewhere() {
  return make_error(ErrorKind::conflict, "This record was changed by someone else.");
}

// Gives an explicit JSON null for a missing value, so the key stays in the output and an audit
// entry can show a value being set or cleared.
Json opt(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }

// Empty text is no SKU.
result<std::optional<std::string>> read_sku(const Json& value, const std::string& field) {
  if (value.is_null()) return std::optional<std::string>{};
  if (!value.is_string()) return invalid("SKU must be a text.", field);
  std::string sku = trim(value.get<std::string>());
  if (sku.empty()) return std::optional<std::string>{};
  if (sku.size() > kMaxSku) return invalid("SKU must be at most 64 characters.", field);
  // The outer blanks are already trimmed, so " AB-1 " is accepted as "AB-1" while "AB 1" is
  // refused for the space inside.
  if (has_markup(sku) || sku.find_first_of(" \t\r\n") != std::string::npos) {
    return invalid("SKU may not contain spaces or HTML.", field);
  }
  return std::optional<std::string>(sku);
}

// Copies the row as it stands, so after an edit it must be called once touch has run: the metadata
// then holds the new version and the label the new name. The callers add their own changes and
// metadata to the returned entry.
AuditEntry product_event(const ProductRow& p, const std::string& verb, const std::string& summary,
                         const std::string& severity = "info") {
  AuditEntry e;
  e.action = "product." + verb;
  e.entity_type = "product";
  e.entity_id = p.id;
  e.entity_label = p.name;
  e.summary = summary;
  e.severity = severity;
  e.metadata = {{"version", p.version}};
  return e;
}

std::string in_quotes(const std::string& name) { return "\"" + name + "\""; }

// Changes only the row in memory. The caller must have kept the old version beforehand, because
// update_if_version needs it as the expected value: a row read at version 4 is written with
// version 5 and expected 4.
void touch(ProductRow& p) {
  p.version += 1;
  p.updated_at = now_iso();
}

// Stock at zero shows as out of stock; stock coming back makes an out-of-stock product active.
void follow_stock(ProductRow& p) {
  // Untracked products keep their availability whatever the stock. With tracking on, going from 5
  // to 0 turns active into out_of_stock, and going from 0 to 3 turns it back; inactive matches
  // neither test, so a disabled product isn't enabled by new stock.
  if (!p.track_inventory) return;
  if (p.stock == 0 && p.availability == "active") p.availability = "out_of_stock";
  if (p.stock > 0 && p.availability == "out_of_stock") p.availability = "active";
}

}  // namespace

bool valid_availability(const std::string& s) {
  return s == "active" || s == "inactive" || s == "out_of_stock";
}
bool valid_product_sort(const std::string& s) {
  static const std::set<std::string> sorts{"name_asc",  "name_desc",  "price_asc",   "price_desc",
                                           "stock_asc", "stock_desc", "updated_desc"};
  return sorts.count(s) > 0;
}
bool valid_stock_band(const std::string& s) {
  return s == "in_stock" || s == "low_stock" || s == "out_of_stock";
}

Json product_wire(const ProductRow& p) {
  Json variants = Json::array();
  for (const auto& v : p.variants) {
    // A variant without its own price is sent with a null unit_price, which keeps it distinct from
    // a price of zero.
    variants.push_back({{"id", v.id},
                        {"name", v.name},
                        {"sku", opt(v.sku)},
                        {"unit_price", v.price_cents ? Json(money_text(*v.price_cents)) : Json()},
                        {"stock_quantity", v.stock},
                        {"version", v.version}});
  }
  return Json{{"id", p.id},
              {"version", p.version},
              {"name", p.name},
              {"sku", opt(p.sku)},
              {"description", p.description},
              {"category", p.category},
              {"unit_price", money_text(p.price_cents)},
              {"currency", p.currency},
              {"track_inventory", p.track_inventory},
              {"stock_quantity", p.stock},
              {"availability", p.availability},
              {"image_placeholder", p.image_placeholder},
              {"is_archived", p.is_archived},
              {"variants", std::move(variants)},
              {"catalogue_ids", p.catalogue_ids},
              {"created_at", p.created_at},
              {"updated_at", p.updated_at}};
}

// Loads the variants and catalogue ids, then builds the JSON. Rows from find need this step before
// product_wire. Some callers, such as update, pass a row whose extras are already loaded, so
// load_extras has to replace those lists and not append to them.
Json ProductService::full(ProductRow row) {
  store_.load_extras(row);
  return product_wire(row);
}

Json ProductService::list(const AuthContext& caller, ProductQuery q, const PageRequest& page) {
  // Set here from the caller, overwriting whatever the query held, so a search can't reach into
  // another organization.
  q.organization_id = caller.organization_id;
  q.search = trim(q.search);
  q.limit = page.page_size;
  q.offset = page.offset();
  // Held across the page query and the extras loaded for each product, so other users of this
  // mutex can't change the data between those reads.
  std::unique_lock lock(store_.db().mutex());
  auto found = store_.list(q);
  Json items = Json::array();
  for (auto& p : found.items) items.push_back(full(std::move(p)));
  return page_body(std::move(items), found.total, page);
}

result<Json> ProductService::get(const AuthContext& caller, const std::string& id) {
  auto p = store_.find(caller.organization_id, id);
  if (!p) return not_found();
  return full(std::move(*p));
}

// Variants as a whole list: entries with an id keep that variant, others are new; stored
// variants not listed are removed. SKUs are unique in the workspace.
status ProductService::read_variants(const AuthContext& caller, const Json& list, ProductRow& row,
                                     const std::string& field) {
  if (!list.is_array() || list.size() > kMaxVariants) {
    return invalid("variants must be a list of at most 100 variants.", field);
  }
  // The new list is built apart from row.variants, because the loop still looks up stored variants
  // there by id.
  std::vector<VariantRow> out;
  std::set<std::string> skus;
  // The product's own SKU goes in first, so a variant can't reuse it. Keys are lower-cased: with
  // "AB-1" on the product, "ab-1" on a variant is refused. row.sku must therefore hold its new
  // value before this method runs.
  if (row.sku) skus.insert(lower(*row.sku));
  std::string now = now_iso();
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Json& item = list[i];
    // Errors name the exact entry: a bad SKU in the third variant is reported at "variants.2.sku".
    std::string at = field + "." + std::to_string(i);
    if (!item.is_object()) return invalid("Each variant must be an object.", at);
    VariantRow v;
    // A null id counts as no id and makes a new variant. An id of another type matches nothing and
    // is refused as unknown; the is_string test comes first because get would throw on it.
    if (auto it = item.find("id"); it != item.end() && !it->is_null()) {
      auto found = std::find_if(row.variants.begin(), row.variants.end(), [&](const VariantRow& s) {
        return it->is_string() && s.id == it->get<std::string>();
      });
      if (found == row.variants.end()) return invalid("Unknown variant.", at + ".id");
      // Starting from the stored variant keeps its creation time, and also its price and stock
      // when the entry leaves those out.
      v = *found;
      v.version += 1;
    } else {
      // The id is made here, not at insert, so the row can be compared and audited before it is
      // stored.
      v.id = crypto::new_id();
      v.product_id = row.id;
      v.created_at = now;
    }
    v.updated_at = now;
    // The order of the request's list becomes the display position, counted from 0.
    v.position = static_cast<std::int64_t>(i);
    auto name = plain_name(item, "name", kMaxName, "Variant name");
    // Only the message is taken from plain_name, since its own field would be "name" without the
    // entry's place in the list.
    if (!name) return invalid(name.error().message, at + ".name");
    v.name = *name;
    auto sku = read_sku(item.value("sku", Json()), at + ".sku");
    if (!sku) return sku.error();
    v.sku = *sku;
    if (v.sku) {
      // The set catches repeats inside this request, which the store can't know about yet; the
      // store is asked about SKUs already saved.
      if (!skus.insert(lower(*v.sku)).second ||
          store_.sku_taken(caller.organization_id, *v.sku, row.id)) {
        return invalid("SKU " + *v.sku + " is already in use.", at + ".sku");
      }
    }
    // Leaving unit_price out and sending null differ: the first keeps the variant's price, the
    // second clears it. For stock_quantity below, null is the same as leaving it out.
    if (auto it = item.find("unit_price"); it != item.end()) {
      if (it->is_null()) {
        v.price_cents.reset();
      } else {
        auto price = parse_money(*it, at + ".unit_price");
        if (!price) return price.error();
        v.price_cents = *price;
      }
    }
    if (auto it = item.find("stock_quantity"); it != item.end() && !it->is_null()) {
      auto stock = whole_number(*it, at + ".stock_quantity", 0, kMaxStock);
      if (!stock) return stock.error();
      v.stock = *stock;
    }
    out.push_back(std::move(v));
  }
  // Replaced only once every entry has passed, so a refused list leaves row.variants as it was.
  row.variants = std::move(out);
  return ok();
}

status ProductService::read_catalogues(const AuthContext& caller, const Json& body,
                                       std::vector<std::string>& out) {
  // The key must be present, since at() throws otherwise; both callers test for it first. Ids are
  // added to what out already holds, so update clears it before the call.
  const Json& list = body.at("catalogue_ids");
  if (!list.is_array() || list.size() > 500) {
    return invalid("catalogue_ids must be a list of catalogue ids.", "catalogue_ids");
  }
  for (const auto& c : list) {
    if (!c.is_string() || !store_.catalogue_exists(caller.organization_id, c.get<std::string>())) {
      return invalid("Unknown catalogue.", "catalogue_ids");
    }
    // Repeated ids are dropped and the first place kept: a, b, a becomes a, b.
    if (std::find(out.begin(), out.end(), c.get<std::string>()) == out.end()) {
      out.push_back(c.get<std::string>());
    }
  }
  return ok();
}

namespace {

// Fields shared by create and update; partial: only those present in the body.
status read_product(const Fields& f, const Json& body, ProductRow& p, bool partial) {
  if (!partial || f.has("name")) {
    auto name = plain_name(body, "name", kMaxName, "Name");
    if (!name) return name.error();
    p.name = *name;
  }
  if (f.has("sku")) {
    auto sku = read_sku(body.at("sku"), "sku");
    if (!sku) return sku.error();
    p.sku = *sku;
  }
  if (f.has("description")) {
    auto d = f.optional_text("description");
    if (!d) return d.error();
    p.description = trim(d->value_or(""));
    if (p.description.size() > kMaxDescription) {
      return invalid("Description must be at most 5000 characters.", "description");
    }
  }
  if (f.has("category")) {
    auto c = f.optional_text("category");
    if (!c) return c.error();
    p.category = trim(c->value_or(""));
    // Blank or null text falls back to "General", so sending an empty category resets it and
    // doesn't leave it empty.
    if (p.category.empty()) p.category = "General";
    if (p.category.size() > kMaxCategory || has_markup(p.category)) {
      return invalid("Category must be a short text without HTML.", "category");
    }
  }
  if (!partial || f.has("unit_price")) {
    // Tested before body.at, which would throw on a missing key, so that create answers with a
    // field error.
    if (!f.has("unit_price")) return invalid("Price is required.", "unit_price");
    auto price = parse_money(body.at("unit_price"), "unit_price");
    if (!price) return price.error();
    p.price_cents = *price;
  }
  if (f.has("currency")) {
    auto c = f.text("currency");
    if (!c) return c.error();
    // The currency is checked but not assigned: a request may confirm KES but can't change the
    // row's currency.
    if (*c != "KES") return invalid("The workspace sells in KES.", "currency");
  }
  // Not guarded by has(): the present setting is passed as the fallback for a body without the
  // flag.
  auto track = f.flag("track_inventory", p.track_inventory);
  if (!track) return track.error();
  p.track_inventory = *track;
  if (f.has("availability")) {
    auto a = f.text("availability");
    if (!a) return a.error();
    if (!valid_availability(*a)) {
      return invalid("Availability must be active, inactive or out_of_stock.", "availability");
    }
    p.availability = *a;
  }
  if (f.has("image_placeholder")) {
    auto i = f.optional_text("image_placeholder");
    if (!i) return i.error();
    p.image_placeholder = trim(i->value_or(""));
    if (p.image_placeholder.size() > 16 || has_markup(p.image_placeholder)) {
      return invalid("image_placeholder must be a short text.", "image_placeholder");
    }
  }
  return ok();
}

}  // namespace

result<Json> ProductService::create(const AuthContext& caller, const Json& body) {
  Fields f(body);
  ProductRow row;
  row.id = crypto::new_id();
  row.organization_id = caller.organization_id;
  // Checks that need no database run before the transaction opens, so a malformed body is refused
  // without starting one.
  if (auto st = read_product(f, body, row, false); !st) return st.error();
  if (f.has("stock_quantity")) {
    auto stock = whole_number(body.at("stock_quantity"), "stock_quantity", 0, kMaxStock);
    if (!stock) return stock.error();
    row.stock = *stock;
  }
  // Opened before the SKU and catalogue lookups, so these checks and the inserts they guard belong
  // to the same transaction.
  storage::Transaction tx(store_.db());
  if (row.sku && store_.sku_taken(caller.organization_id, *row.sku, row.id)) {
    return invalid("SKU " + *row.sku + " is already in use.", "sku");
  }
  if (f.has("variants")) {
    if (auto st = read_variants(caller, body.at("variants"), row, "variants"); !st) {
      return st.error();
    }
  }
  std::vector<std::string> catalogues;
  if (f.has("catalogue_ids")) {
    if (auto st = read_catalogues(caller, body, catalogues); !st) return st.error();
  }
  // An availability given by the caller stands as sent. Otherwise it follows the stock, so a
  // tracked product created as active with no stock starts as out_of_stock.
  if (!f.has("availability")) follow_stock(row);
  row.created_at = row.updated_at = now_iso();
  // The product goes in first, because the variants and catalogue links that follow refer to its
  // id.
  store_.insert(row);
  for (const auto& v : row.variants) store_.insert_variant(row.organization_id, v);
  if (!catalogues.empty()) store_.set_catalogues(row.id, catalogues);
  auto e = product_event(row, "created", "Product " + in_quotes(row.name) + " was created.");
  e.changes.push_back(audit_change("unit_price", nullptr, money_text(row.price_cents)));
  e.changes.push_back(audit_change("stock_quantity", nullptr, row.stock));
  audit_.record(caller, e);
  tx.commit();
  return full(std::move(row));
}

result<Json> ProductService::update(const AuthContext& caller, const std::string& id,
                                    const Json& body) {
  Fields f(body);
  storage::Transaction tx(store_.db());
  auto row = store_.find(caller.organization_id, id);
  if (!row) return not_found();
  // Refuses a stale request before any work is done on it. update_if_version further down tests
  // the version again at the moment of writing.
  if (auto st = check_expected_version(body, row->version); !st) return st.error();
  store_.load_extras(*row);
  // Copied after load_extras so that it holds the old variants and catalogues too. It serves as
  // the base for the change list, for the expected version and for finding removed variants.
  const ProductRow before = *row;
  if (auto st = read_product(f, body, *row, true); !st) return st.error();
  // Asked only when the SKU really differs, so saving a product with its present SKU doesn't need
  // the lookup.
  if (row->sku && row->sku != before.sku &&
      store_.sku_taken(caller.organization_id, *row->sku, row->id)) {
    return invalid("SKU " + *row->sku + " is already in use.", "sku");
  }
  // Stock moves only through adjust_stock, which works from a delta and records a reason; an
  // absolute value here could overwrite a sale made in the meantime.
  if (f.has("stock_quantity")) {
    return invalid("Change stock through the stock adjustment.", "stock_quantity");
  }
  bool variants_given = f.has("variants");
  if (variants_given) {
    if (auto st = read_variants(caller, body.at("variants"), *row, "variants"); !st) {
      return st.error();
    }
  } else if (row->sku && row->sku != before.sku) {
    for (const auto& v : row->variants) {
      if (v.sku && lower(*v.sku) == lower(*row->sku)) {
        return invalid("SKU " + *row->sku + " is already in use.", "sku");
      }
    }
  }
  std::vector<std::string> catalogues = before.catalogue_ids;
  bool catalogues_given = f.has("catalogue_ids");
  if (catalogues_given) {
    catalogues.clear();
    if (auto st = read_catalogues(caller, body, catalogues); !st) return st.error();
  }

  std::vector<Json> changes;
  // Keeps only real differences. The resulting list decides whether anything is written at all and
  // later becomes the audit entry's changes.
  auto add = [&](const char* field, Json a, Json b) {
    if (a != b) changes.push_back(audit_change(field, std::move(a), std::move(b)));
  };
  add("name", before.name, row->name);
  add("sku", opt(before.sku), opt(row->sku));
  add("description", before.description, row->description);
  add("category", before.category, row->category);
  // Compared and logged as money text, so the audit shows the same form as the API and not raw
  // cents.
  add("unit_price", money_text(before.price_cents), money_text(row->price_cents));
  add("track_inventory", before.track_inventory, row->track_inventory);
  add("availability", before.availability, row->availability);
  add("image_placeholder", before.image_placeholder, row->image_placeholder);
  // Compared in wire form, so the test covers id, name, SKU, price, stock and version, as well as
  // the order of the list.
  if (variants_given) {
    add("variants", product_wire(before)["variants"], product_wire(*row)["variants"]);
  }
  // Sorted copies make the comparison ignore order: a, b against b, a is no change.
  auto sorted = [](std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  if (sorted(catalogues) != sorted(before.catalogue_ids)) {
    add("catalogue_ids", sorted(before.catalogue_ids), sorted(catalogues));
  }
  // Nothing changed: no new version and no audit event.
  if (changes.empty()) return product_wire(before);

  touch(*row);
  // Done before the variant and catalogue writes, so that a version conflict returns with none of
  // them made.
  if (!store_.update_if_version(*row, before.version)) return changed_elsewhere();
  if (variants_given) {
    for (const auto& old : before.variants) {
      bool kept = std::any_of(row->variants.begin(), row->variants.end(),
                              [&](const VariantRow& v) { return v.id == old.id; });
      if (!kept) store_.delete_variant(old.id);
    }
    // Stored variants first take their new SKUs only after removed ones are gone.
    for (const auto& v : row->variants) {
      bool existing = std::any_of(before.variants.begin(), before.variants.end(),
                                  [&](const VariantRow& old) { return old.id == v.id; });
      if (existing) {
        store_.update_variant(v);
      } else {
        store_.insert_variant(row->organization_id, v);
      }
    }
  }
  if (catalogues_given) store_.set_catalogues(row->id, catalogues);
  auto e = product_event(*row, "updated", "Product " + in_quotes(row->name) + " was updated.");
  for (auto& c : changes) e.changes.push_back(std::move(c));
  audit_.record(caller, e);
  tx.commit();
  return full(std::move(*row));
}

result<Json> ProductService::adjust_stock(const AuthContext& caller, const std::string& id,
                                          const Json& body) {
  if (!body.contains("quantity_delta")) {
    return invalid("quantity_delta is required.", "quantity_delta");
  }
  auto delta = whole_number(body.at("quantity_delta"), "quantity_delta", -kMaxStock, kMaxStock);
  if (!delta) return delta.error();
  Fields f(body);
  auto reason = f.optional_text("reason");
  if (!reason) return reason.error();
  std::string why = trim(reason->value_or(""));
  if (why.size() > 200) return invalid("reason must be at most 200 characters.", "reason");
  // The audit metadata gets a reason even when the caller gives none.
  if (why.empty()) why = "manual adjustment";

  storage::Transaction tx(store_.db());
  auto row = store_.find(caller.organization_id, id);
  if (!row) return not_found();
  if (auto st = check_expected_version(body, row->version); !st) return st.error();
  std::int64_t old = row->stock;
  // Can't overflow: the delta lies within plus or minus 1,000,000,000, and stock is held to 0
  // through the same limit. With 3 in stock, a delta of -5 gives -2 and is refused, not cut to 0.
  std::int64_t next = old + *delta;
  if (next < 0) {
    return invalid("Stock cannot go below zero (" + std::to_string(old) + " in stock).",
                   "quantity_delta");
  }
  if (next > kMaxStock) return invalid("Stock is too large.", "quantity_delta");
  // Placed after the version check, so a stale caller gets a conflict even for a delta of 0. No
  // version or audit entry is made for it.
  if (*delta == 0) return full(std::move(*row));
  std::int64_t stored = row->version;
  row->stock = next;
  // Runs before touch and the write, so stock and the availability that follows from it are saved
  // under one version.
  follow_stock(*row);
  touch(*row);
  if (!store_.update_if_version(*row, stored)) return changed_elsewhere();
  auto e = product_event(*row, "stock_changed",
                         "Product " + in_quotes(row->name) + " stock changed from " +
                             std::to_string(old) + " to " + std::to_string(next) + ".");
  e.changes.push_back(audit_change("stock", old, next));
  e.metadata["reason"] = why;
  e.metadata["quantity_delta"] = *delta;
  audit_.record(caller, e);
  tx.commit();
  return full(std::move(*row));
}

result<Json> ProductService::set_availability(const AuthContext& caller, const std::string& id,
                                              const Json& body) {
  Fields f(body);
  auto a = f.text("availability");
  if (!a) return a.error();
  if (!valid_availability(*a)) {
    return invalid("Availability must be active, inactive or out_of_stock.", "availability");
  }
  storage::Transaction tx(store_.db());
  auto row = store_.find(caller.organization_id, id);
  if (!row) return not_found();
  if (auto st = check_expected_version(body, row->version); !st) return st.error();
  // Setting the present value again succeeds without a write, so a repeated click doesn't fill the
  // audit log.
  if (row->availability == *a) return full(std::move(*row));
  std::string before = row->availability;
  std::int64_t stored = row->version;
  row->availability = *a;
  touch(*row);
  if (!store_.update_if_version(*row, stored)) return changed_elsewhere();
  bool enabled = *a == "active";
  // Verb, summary and severity all follow the new value: active gives "enabled" at info, inactive
  // gives "disabled" and out_of_stock gives "availability_changed", both at warning.
  std::string verb = enabled ? "enabled" : *a == "inactive" ? "disabled" : "availability_changed";
  auto e = product_event(*row, verb,
                         enabled         ? "Product " + in_quotes(row->name) + " was enabled."
                         : *a == "inactive" ? "Product " + in_quotes(row->name) + " was disabled."
                                         : "Product " + in_quotes(row->name) +
                                               " was marked out of stock.",
                         enabled ? "info" : "warning");
  e.changes.push_back(audit_change("availability", before, *a));
  audit_.record(caller, e);
  tx.commit();
  return full(std::move(*row));
}

result<Json> ProductService::set_archived(const AuthContext& caller, const std::string& id,
                                          const Json& body, bool archived) {
  storage::Transaction tx(store_.db());
  auto row = store_.find(caller.organization_id, id);
  if (!row) return not_found();
  if (auto st = check_expected_version(body, row->version); !st) return st.error();
  if (row->is_archived == archived) return full(std::move(*row));
  std::int64_t stored = row->version;
  row->is_archived = archived;
  touch(*row);
  if (!store_.update_if_version(*row, stored)) return changed_elsewhere();
  std::string verb = archived ? "archived" : "restored";
  auto e = product_event(*row, verb, "Product " + in_quotes(row->name) + " was " + verb + ".",
                         archived ? "warning" : "info");
  // The old value can be written as !archived, because the early return above has ruled out a row
  // that already matched.
  e.changes.push_back(audit_change("is_archived", !archived, archived));
  audit_.record(caller, e);
  tx.commit();
  return full(std::move(*row));
}

status ProductService::remove(const AuthContext& caller, const std::string& id) {
  storage::Transaction tx(store_.db());
  auto row = store_.find(caller.organization_id, id);
  if (!row) return not_found();
  // Loaded before the delete, as the audit entry below still needs the catalogue ids once the
  // product is gone.
  store_.load_extras(*row);
  // Order lines keep their own copy of name, SKU and price, so history stays readable.
  store_.remove(caller.organization_id, row->id);
  auto e = product_event(*row, "deleted",
                         "Product " + in_quotes(row->name) + " was permanently deleted.", "critical");
  e.metadata["catalogue_ids"] = row->catalogue_ids;
  e.metadata["sku"] = opt(row->sku);
  audit_.record(caller, e);
  tx.commit();
  return ok();
}

result<Json> ProductService::bulk_update_variants(const AuthContext& caller, const std::string& id,
                                                  const Json& body) {
  auto it = body.find("items");
  // find on a body that isn't an object gives end(), so such a body gets the same field error as a
  // missing list.
  if (it == body.end() || !it->is_array() || it->empty() || it->size() > kMaxVariants) {
    return invalid("items must be a list of 1 to 100 variant changes.", "items");
  }
  storage::Transaction tx(store_.db());
  auto row = store_.find(caller.organization_id, id);
  if (!row) return not_found();
  store_.load_extras(*row);
  // Keeps the old prices and stock for the audit entry, and the product version that the write
  // expects.
  const ProductRow before = *row;
  std::set<std::string> seen;
  std::vector<std::string> touched;
  // Every change is checked before anything is written: one bad item refuses them all.
  for (std::size_t i = 0; i < it->size(); ++i) {
    const Json& item = (*it)[i];
    std::string at = "items." + std::to_string(i);
    if (!item.is_object() || !item.contains("variant_id") || !item["variant_id"].is_string()) {
      return invalid("Each change needs a variant_id.", at + ".variant_id");
    }
    std::string vid = item["variant_id"];
    auto v = std::find_if(row->variants.begin(), row->variants.end(),
                          [&](const VariantRow& r) { return r.id == vid; });
    if (v == row->variants.end()) return invalid("Unknown variant.", at + ".variant_id");
    // A second entry for the same variant would work on values already changed by the first, and
    // its expected_version would be compared with a raised number.
    if (!seen.insert(vid).second) return invalid("A variant is listed twice.", at + ".variant_id");
    if (auto ev = item.find("expected_version"); ev != item.end() && !ev->is_null()) {
      if (!ev->is_number_integer()) {
        return invalid("expected_version must be a whole number.", at + ".expected_version");
      }
      // Each entry may carry the version of its own variant; this method doesn't ask for the
      // product's version. One stale variant refuses the whole request.
      if (ev->get<std::int64_t>() != v->version) return changed_elsewhere();
    }
    bool changed = false;
    // Here null means leave the price alone, unlike in read_variants, where it clears the price.
    // Comparing with an unset price gives a difference, so setting 0 on a variant without a price
    // counts as a change.
    if (auto p = item.find("unit_price"); p != item.end() && !p->is_null()) {
      auto price = parse_money(*p, at + ".unit_price");
      if (!price) return price.error();
      changed |= v->price_cents != *price;
      v->price_cents = *price;
    }
    if (auto s = item.find("stock_quantity"); s != item.end() && !s->is_null()) {
      // The extra permission is asked for as soon as a stock value is sent, even one equal to the
      // present stock. Price changes don't pass through this test.
      if (!caller.can("products.update_stock")) {
        return make_error(ErrorKind::forbidden,
                          "You don't have permission to perform this action "
                          "(products.update_stock).");
      }
      auto stock = whole_number(*s, at + ".stock_quantity", 0, kMaxStock);
      if (!stock) return stock.error();
      changed |= v->stock != *stock;
      v->stock = *stock;
    }
    // Price and stock changed in one entry raise the variant's version once. Entries that match
    // the stored values aren't added to touched and so aren't written.
    if (changed) {
      v->version += 1;
      v->updated_at = now_iso();
      touched.push_back(vid);
    }
  }
  if (touched.empty()) return product_wire(before);
  touch(*row);
  // The product's version guards its variants too, so this write comes before the variant updates
  // and a conflict stops them all.
  if (!store_.update_if_version(*row, before.version)) return changed_elsewhere();
  Json changes = Json::array();
  for (const auto& v : row->variants) {
    if (std::find(touched.begin(), touched.end(), v.id) == touched.end()) continue;
    store_.update_variant(v);
    // Always found: before is a copy of this row, and this method neither adds nor removes
    // variants.
    auto old = std::find_if(before.variants.begin(), before.variants.end(),
                            [&](const VariantRow& b) { return b.id == v.id; });
    changes.push_back({{"field", "variants." + v.id},
                       {"before", {{"unit_price", old->price_cents ? Json(money_text(*old->price_cents)) : Json()},
                                   {"stock_quantity", old->stock}}},
                       {"after", {{"unit_price", v.price_cents ? Json(money_text(*v.price_cents)) : Json()},
                                  {"stock_quantity", v.stock}}}});
  }
  auto e = product_event(*row, "variants_bulk_updated",
                         std::to_string(touched.size()) + " variant price(s) updated on " +
                             in_quotes(row->name) + ".");
  e.changes = std::move(changes);
  audit_.record(caller, e);
  tx.commit();
  return full(std::move(*row));
}

Json ProductService::categories(const AuthContext& caller) {
  return store_.categories(caller.organization_id);
}

}  // namespace quorvia::commerce
