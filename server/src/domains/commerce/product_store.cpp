/*
 * Reads and writes products, their variants and their catalogue links through prepared SQLite
 * statements. Product reads share one column list and one row reader, and the list's count and
 * page share one filter, so each pair has to stay in step. Reads of products leave variants and
 * catalogue ids empty until load_extras is called. No method opens a transaction: a caller that
 * needs several writes to stand or fall together must wrap them itself.
 */
#include "domains/commerce/product_store.hpp"

#include <algorithm>

namespace quorvia::commerce {

namespace {

// The order here is a contract: read() takes columns by index from 0 to 15 and insert() binds the
// same sequence as ?1 to ?16. A new column must go into all three at the same place, or values
// land in the wrong fields.
const char* kCols =
    "id, organization_id, name, sku, description, category, unit_price_cents, currency, "
    "track_inventory, stock_quantity, availability, image_placeholder, is_archived, version, "
    "created_at, updated_at";

// Expects the statement to stand on a row selected with kCols. SKU is read as optional, so a
// product without one stays distinct from a product with empty text.
ProductRow read(const storage::Stmt& st) {
  ProductRow p;
  p.id = st.text(0);
  p.organization_id = st.text(1);
  p.name = st.text(2);
  p.sku = st.opt_text(3);
  p.description = st.text(4);
  p.category = st.text(5);
  p.price_cents = st.integer(6);
  p.currency = st.text(7);
  p.track_inventory = st.boolean(8);
  p.stock = st.integer(9);
  p.availability = st.text(10);
  p.image_placeholder = st.text(11);
  p.is_archived = st.boolean(12);
  p.version = st.integer(13);
  p.created_at = st.text(14);
  p.updated_at = st.text(15);
  return p;
}

// Makes user text literal inside a LIKE pattern by putting a backslash before the two wildcards
// and the backslash itself: 50%_a becomes 50\%\_a. It relies on the ESCAPE clause in kWhere naming
// the same character.
std::string escape_like(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '%' || c == '_' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// ?1 org, ?2 search pattern, ?3 availability, ?4 category, ?5 stock band, ?6 include archived.
const char* kWhere =
    " WHERE organization_id = ?1"
    " AND (?2 = '' OR name LIKE ?2 ESCAPE '\\' OR sku LIKE ?2 ESCAPE '\\')"
    " AND (?3 = '' OR availability = ?3)"
    " AND (?4 = '' OR category = ?4 COLLATE NOCASE)"
    " AND (?5 = '' OR (?5 = 'out_of_stock' AND (stock_quantity = 0 OR availability = "
    "'out_of_stock'))"
    "      OR (?5 = 'low_stock' AND stock_quantity BETWEEN 1 AND 10)"
    "      OR (?5 = 'in_stock' AND stock_quantity > 0))"
    " AND (?6 = 1 OR is_archived = 0)";

// The sort name only selects among fixed strings and is never pasted into the SQL. An unrecognised
// name falls back to name ascending. Each ordering ends in id, so rows with equal keys keep one
// order and don't jump between pages.
std::string order_by(const std::string& sort) {
  if (sort == "name_desc") return " ORDER BY name COLLATE NOCASE DESC, id";
  if (sort == "price_asc") return " ORDER BY unit_price_cents, name COLLATE NOCASE, id";
  if (sort == "price_desc") return " ORDER BY unit_price_cents DESC, name COLLATE NOCASE, id";
  if (sort == "stock_asc") return " ORDER BY stock_quantity, name COLLATE NOCASE, id";
  if (sort == "stock_desc") return " ORDER BY stock_quantity DESC, name COLLATE NOCASE, id";
  if (sort == "updated_desc") return " ORDER BY updated_at DESC, id";
  return " ORDER BY name COLLATE NOCASE, id";
}

}  // namespace

// Runs the same filter twice, once to count all matches and once to fetch the page, so total
// doesn't depend on limit or offset. For a text filter an empty string switches that condition
// off. The stock bands overlap: a product with 5 in stock matches both low_stock and in_stock, and
// one marked out_of_stock matches that band whatever its quantity.
ProductPage ProductStore::list(const ProductQuery& q) {
  ProductPage page;
  // The wildcards are added after escaping, otherwise they would be escaped too. An empty search
  // stays empty instead of becoming %%, because kWhere tests for the empty string to skip the
  // match.
  std::string search = q.search.empty() ? "" : "%" + escape_like(q.search) + "%";
  // Binds the six parameters the two statements have in common. ?7 and ?8 exist only in the page
  // query and are bound there.
  auto bind = [&](storage::Stmt& st) {
    st.bind(1, q.organization_id)
        .bind(2, search)
        .bind(3, q.availability)
        .bind(4, q.category)
        .bind(5, q.stock)
        .bind(6, q.include_archived);
  };
  {
    auto st = db_.prepare(std::string("SELECT COUNT(*) FROM products") + kWhere);
    bind(st);
    st.step();
    page.total = st.integer(0);
  }
  auto st = db_.prepare(std::string("SELECT ") + kCols + " FROM products" + kWhere +
                        order_by(q.sort) + " LIMIT ?7 OFFSET ?8");
  bind(st);
  st.bind(7, q.limit).bind(8, q.offset);
  while (st.step()) page.items.push_back(read(st));
  return page;
}

// An id that belongs to another organization gives nullopt, the same as an id that doesn't exist,
// so callers can't tell the two apart.
std::optional<ProductRow> ProductStore::find(const std::string& organization_id,
                                             const std::string& id) {
  auto st = db_.prepare(std::string("SELECT ") + kCols +
                        " FROM products WHERE organization_id = ?1 AND id = ?2");
  st.bind(1, organization_id).bind(2, id);
  if (!st.step()) return std::nullopt;
  return read(st);
}

// Clears both lists first, so calling it again on the same row refreshes them instead of doubling
// them. It looks up by product id alone and expects a row that was already found within its
// organization.
void ProductStore::load_extras(ProductRow& p) {
  p.variants.clear();
  p.catalogue_ids.clear();
  {
    auto st = db_.prepare(
        "SELECT id, product_id, name, sku, unit_price_cents, stock_quantity, position, version, "
        "created_at, updated_at FROM product_variants WHERE product_id = ?1 ORDER BY position, "
        "id");
    st.bind(1, p.id);
    while (st.step()) {
      VariantRow v;
      v.id = st.text(0);
      v.product_id = st.text(1);
      v.name = st.text(2);
      v.sku = st.opt_text(3);
      // A NULL price leaves the optional empty, which keeps "uses the product's price" apart from
      // a variant priced at 0.
      if (!st.is_null(4)) v.price_cents = st.integer(4);
      v.stock = st.integer(5);
      v.position = st.integer(6);
      v.version = st.integer(7);
      v.created_at = st.text(8);
      v.updated_at = st.text(9);
      p.variants.push_back(std::move(v));
    }
  }
  auto st = db_.prepare(
      "SELECT cp.catalogue_id FROM catalogue_products cp JOIN catalogues c ON c.id = "
      "cp.catalogue_id WHERE cp.product_id = ?1 ORDER BY c.name COLLATE NOCASE, c.id");
  st.bind(1, p.id);
  while (st.step()) p.catalogue_ids.push_back(st.text(0));
}

void ProductStore::insert(const ProductRow& p) {
  auto st = db_.prepare(std::string("INSERT INTO products (") + kCols +
                        ") VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16)");
  st.bind(1, p.id)
      .bind(2, p.organization_id)
      .bind(3, p.name)
      .bind(4, p.sku)
      .bind(5, p.description)
      .bind(6, p.category)
      .bind(7, p.price_cents)
      .bind(8, p.currency)
      .bind(9, p.track_inventory)
      .bind(10, p.stock)
      .bind(11, p.availability)
      .bind(12, p.image_placeholder)
      .bind(13, p.is_archived)
      .bind(14, p.version)
      .bind(15, p.created_at)
      .bind(16, p.updated_at);
  st.run();
}

// Optimistic locking: p.version carries the new version and expected the one the caller read. If
// another writer got in first, the WHERE clause matches no row, nothing changes and the result is
// false. With expected 4 and p.version 5, a row already at 5 is left alone. A missing product also
// gives false. Currency and created_at aren't in the SET list, so changes to them in p are not
// stored.
bool ProductStore::update_if_version(const ProductRow& p, std::int64_t expected) {
  auto st = db_.prepare(
      "UPDATE products SET name = ?3, sku = ?4, description = ?5, category = ?6, "
      "unit_price_cents = ?7, track_inventory = ?8, stock_quantity = ?9, availability = ?10, "
      "image_placeholder = ?11, is_archived = ?12, version = ?13, updated_at = ?14 "
      "WHERE organization_id = ?1 AND id = ?2 AND version = ?15");
  st.bind(1, p.organization_id)
      .bind(2, p.id)
      .bind(3, p.name)
      .bind(4, p.sku)
      .bind(5, p.description)
      .bind(6, p.category)
      .bind(7, p.price_cents)
      .bind(8, p.track_inventory)
      .bind(9, p.stock)
      .bind(10, p.availability)
      .bind(11, p.image_placeholder)
      .bind(12, p.is_archived)
      .bind(13, p.version)
      .bind(14, p.updated_at)
      .bind(15, expected);
  st.run();
  // sqlite3_changes reports on the connection's latest completed write, so no other statement may
  // run between the update and this call.
  return sqlite3_changes(db_.handle()) > 0;
}

// Links and variants go before the product, so no row is left pointing at a product that is gone.
// One bind call fits all three statements because using ?2 makes SQLite count ?1 as a parameter
// too.
void ProductStore::remove(const std::string& organization_id, const std::string& id) {
  for (const char* sql : {"DELETE FROM catalogue_products WHERE product_id = ?2",
                          "DELETE FROM product_variants WHERE product_id = ?2",
                          "DELETE FROM products WHERE organization_id = ?1 AND id = ?2"}) {
    auto st = db_.prepare(sql);
    st.bind(1, organization_id).bind(2, id);
    st.run();
  }
}

void ProductStore::insert_variant(const std::string& organization_id, const VariantRow& v) {
  auto st = db_.prepare(
      "INSERT INTO product_variants (id, product_id, organization_id, name, sku, "
      "unit_price_cents, stock_quantity, position, version, created_at, updated_at) "
      "VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11)");
  st.bind(1, v.id).bind(2, v.product_id).bind(3, organization_id).bind(4, v.name).bind(5, v.sku);
  if (v.price_cents) {
    st.bind(6, *v.price_cents);
  } else {
    st.bind_null(6);
  }
  st.bind(7, v.stock).bind(8, v.position).bind(9, v.version).bind(10, v.created_at);
  st.bind(11, v.updated_at);
  st.run();
}

// The version is written as given, without comparing it to the stored one, unlike
// update_if_version. Product id and created_at stay as they were inserted.
void ProductStore::update_variant(const VariantRow& v) {
  auto st = db_.prepare(
      "UPDATE product_variants SET name = ?2, sku = ?3, unit_price_cents = ?4, stock_quantity = "
      "?5, position = ?6, version = ?7, updated_at = ?8 WHERE id = ?1");
  st.bind(1, v.id).bind(2, v.name).bind(3, v.sku);
  if (v.price_cents) {
    st.bind(4, *v.price_cents);
  } else {
    st.bind_null(4);
  }
  st.bind(5, v.stock).bind(6, v.position).bind(7, v.version).bind(8, v.updated_at);
  st.run();
}

void ProductStore::delete_variant(const std::string& id) {
  auto st = db_.prepare("DELETE FROM product_variants WHERE id = ?1");
  st.bind(1, id);
  st.run();
}

// Rows of except_product_id are left out in both halves, so a product can keep its own SKU on
// update. That also means a clash among the product's own variants isn't found here. LIMIT 1
// applies to the whole union, since one hit is enough.
bool ProductStore::sku_taken(const std::string& organization_id, const std::string& sku,
                             const std::string& except_product_id) {
  auto st = db_.prepare(
      "SELECT 1 FROM products WHERE organization_id = ?1 AND sku = ?2 COLLATE NOCASE AND id <> ?3 "
      "UNION ALL SELECT 1 FROM product_variants WHERE organization_id = ?1 AND sku = ?2 COLLATE "
      "NOCASE AND product_id <> ?3 LIMIT 1");
  st.bind(1, organization_id).bind(2, sku).bind(3, except_product_id);
  return st.step();
}

bool ProductStore::catalogue_exists(const std::string& organization_id,
                                    const std::string& catalogue_id) {
  auto st = db_.prepare("SELECT 1 FROM catalogues WHERE organization_id = ?1 AND id = ?2");
  st.bind(1, organization_id).bind(2, catalogue_id);
  return st.step();
}

// Applies only the difference between stored and wanted links. With A and B stored and B and C
// wanted, A is deleted, C is added and B's row, with its position, is not touched. An empty ids
// removes the product from every catalogue. ids should hold no repeats, because current isn't
// extended as links are added.
void ProductStore::set_catalogues(const std::string& product_id,
                                  const std::vector<std::string>& ids) {
  std::vector<std::string> current;
  {
    auto st = db_.prepare("SELECT catalogue_id FROM catalogue_products WHERE product_id = ?1");
    st.bind(1, product_id);
    while (st.step()) current.push_back(st.text(0));
  }
  for (const auto& c : current) {
    if (std::find(ids.begin(), ids.end(), c) != ids.end()) continue;
    auto st =
        db_.prepare("DELETE FROM catalogue_products WHERE catalogue_id = ?1 AND product_id = ?2");
    st.bind(1, c).bind(2, product_id);
    st.run();
  }
  for (const auto& c : ids) {
    if (std::find(current.begin(), current.end(), c) != current.end()) continue;
    // MAX without GROUP BY yields one row even for an empty catalogue, so the insert always has a
    // source row: NULL becomes -1 and the first position is 0. If the highest position is 4, the
    // new link gets 5.
    auto st = db_.prepare(
        "INSERT INTO catalogue_products (catalogue_id, product_id, position) SELECT ?1, ?2, "
        "COALESCE(MAX(position), -1) + 1 FROM catalogue_products WHERE catalogue_id = ?1");
    st.bind(1, c).bind(2, product_id);
    st.run();
  }
}

// A category whose products are all archived drops out of this list, because categories exist only
// as text on product rows.
std::vector<std::string> ProductStore::categories(const std::string& organization_id) {
  auto st = db_.prepare(
      "SELECT DISTINCT category FROM products WHERE organization_id = ?1 AND is_archived = 0 "
      "ORDER BY category COLLATE NOCASE");
  st.bind(1, organization_id);
  std::vector<std::string> out;
  while (st.step()) out.push_back(st.text(0));
  return out;
}

}  // namespace quorvia::commerce
