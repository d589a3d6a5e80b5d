/*
 * Holds the SQL scripts that create the commerce tables: products with variants, catalogues with
 * their membership, and orders with lines, notes and events. Each function returns one migration
 * for the module of the same domain to pass on. The scripts build on each other, since
 * catalogue_products refers to products, and all three rely on an organizations table made
 * elsewhere. The cascades and references take effect in SQLite only while foreign key enforcement
 * is switched on for the connection.
 */
#include "domains/commerce/migrations.hpp"

namespace quorvia::commerce {

// A SKU is unique within one organization regardless of ASCII case, so "ab-1" and "AB-1" collide,
// while products without a SKU are left out of that index. Variant SKUs have a plain index and may
// repeat. The CHECK on stock_quantity makes an update that would go below zero fail instead of
// storing it.
std::vector<storage::Migration> product_migrations() {
  return {{6, "products", R"SQL(
CREATE TABLE products (
  id TEXT PRIMARY KEY, organization_id TEXT NOT NULL REFERENCES organizations(id),
  name TEXT NOT NULL, sku TEXT, description TEXT NOT NULL DEFAULT '',
  category TEXT NOT NULL DEFAULT 'General', unit_price_cents INTEGER NOT NULL,
  currency TEXT NOT NULL DEFAULT 'KES', track_inventory INTEGER NOT NULL DEFAULT 1,
  stock_quantity INTEGER NOT NULL DEFAULT 0 CHECK (stock_quantity >= 0),
  availability TEXT NOT NULL DEFAULT 'active', image_placeholder TEXT NOT NULL DEFAULT '',
  is_archived INTEGER NOT NULL DEFAULT 0, version INTEGER NOT NULL DEFAULT 1,
  created_at TEXT NOT NULL, updated_at TEXT NOT NULL);
CREATE UNIQUE INDEX products_org_sku ON products(organization_id, sku COLLATE NOCASE)
  WHERE sku IS NOT NULL;
CREATE INDEX products_org_name ON products(organization_id, name COLLATE NOCASE);
CREATE TABLE product_variants (
  id TEXT PRIMARY KEY, product_id TEXT NOT NULL REFERENCES products(id) ON DELETE CASCADE,
  organization_id TEXT NOT NULL, name TEXT NOT NULL, sku TEXT, unit_price_cents INTEGER,
  stock_quantity INTEGER NOT NULL DEFAULT 0 CHECK (stock_quantity >= 0),
  position INTEGER NOT NULL, version INTEGER NOT NULL DEFAULT 1,
  created_at TEXT NOT NULL, updated_at TEXT NOT NULL);
CREATE INDEX product_variants_product ON product_variants(product_id, position);
CREATE INDEX product_variants_org_sku ON product_variants(organization_id, sku COLLATE NOCASE);
)SQL"}};
}

// The key on (catalogue_id, product_id) lets a product appear once per catalogue. Since that key
// starts with the catalogue, finding the rows of one product, as its delete cascade must, needs
// the separate index on product_id. Nothing in the table stops two members from sharing a
// position; the writer has to number them.
std::vector<storage::Migration> catalogue_migrations() {
  return {{7, "catalogues", R"SQL(
CREATE TABLE catalogues (
  id TEXT PRIMARY KEY, organization_id TEXT NOT NULL REFERENCES organizations(id),
  name TEXT NOT NULL, description TEXT NOT NULL DEFAULT '', status TEXT NOT NULL,
  version INTEGER NOT NULL DEFAULT 1, created_at TEXT NOT NULL, updated_at TEXT NOT NULL);
CREATE INDEX catalogues_org_updated ON catalogues(organization_id, updated_at DESC);
CREATE TABLE catalogue_products (
  catalogue_id TEXT NOT NULL REFERENCES catalogues(id) ON DELETE CASCADE,
  product_id TEXT NOT NULL REFERENCES products(id) ON DELETE CASCADE,
  position INTEGER NOT NULL, PRIMARY KEY (catalogue_id, product_id));
CREATE INDEX catalogue_products_product ON catalogue_products(product_id);
)SQL"}};
}

// Order lines carry their own product name, SKU and price, and product_id has no foreign key, so
// an old order stays readable after its product is deleted. order_sequences holds one counter per
// organization and year, and UNIQUE (organization_id, order_number) refuses a number given twice.
// Amounts are whole cents, and a line needs a quantity above zero.
std::vector<storage::Migration> order_migrations() {
  return {{8, "orders", R"SQL(
CREATE TABLE order_sequences (
  organization_id TEXT NOT NULL REFERENCES organizations(id), year INTEGER NOT NULL,
  last_number INTEGER NOT NULL, PRIMARY KEY (organization_id, year));
CREATE TABLE orders (
  id TEXT PRIMARY KEY, organization_id TEXT NOT NULL REFERENCES organizations(id),
  order_number TEXT NOT NULL, customer_id TEXT NOT NULL REFERENCES customers(id),
  status TEXT NOT NULL, payment_status TEXT NOT NULL, fulfillment_status TEXT NOT NULL,
  currency TEXT NOT NULL, subtotal_cents INTEGER NOT NULL, discount_cents INTEGER NOT NULL,
  shipping_cents INTEGER NOT NULL, grand_total_cents INTEGER NOT NULL,
  delivery_address TEXT NOT NULL DEFAULT '', customer_note TEXT NOT NULL DEFAULT '',
  internal_note TEXT NOT NULL DEFAULT '', cancellation_reason TEXT,
  assigned_membership_id TEXT, version INTEGER NOT NULL DEFAULT 1,
  created_at TEXT NOT NULL, updated_at TEXT NOT NULL,
  UNIQUE (organization_id, order_number));
CREATE INDEX orders_org_created ON orders(organization_id, created_at DESC, order_number DESC);
CREATE INDEX orders_org_status ON orders(organization_id, status, created_at DESC);
CREATE INDEX orders_org_payment ON orders(organization_id, payment_status, created_at DESC);
CREATE INDEX orders_customer ON orders(customer_id, created_at DESC);
CREATE TABLE order_items (
  id TEXT PRIMARY KEY, order_id TEXT NOT NULL REFERENCES orders(id) ON DELETE CASCADE,
  product_id TEXT, sku TEXT, product_name TEXT NOT NULL,
  quantity INTEGER NOT NULL CHECK (quantity > 0),
  unit_price_cents INTEGER NOT NULL CHECK (unit_price_cents >= 0), position INTEGER NOT NULL);
CREATE INDEX order_items_order ON order_items(order_id, position);
CREATE INDEX order_items_product ON order_items(product_id);
CREATE TABLE order_notes (
  id TEXT PRIMARY KEY, order_id TEXT NOT NULL REFERENCES orders(id) ON DELETE CASCADE,
  author_user_id TEXT, body TEXT NOT NULL, created_at TEXT NOT NULL);
CREATE INDEX order_notes_order ON order_notes(order_id, created_at DESC);
CREATE TABLE order_events (
  id TEXT PRIMARY KEY, order_id TEXT NOT NULL REFERENCES orders(id) ON DELETE CASCADE,
  title TEXT NOT NULL, body TEXT NOT NULL, created_at TEXT NOT NULL);
CREATE INDEX order_events_order ON order_events(order_id, created_at DESC);
)SQL"}};
}

}  // namespace quorvia::commerce
