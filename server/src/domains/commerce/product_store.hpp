/*
 * Defines the plain rows that pass between the product service, the seed and SQLite, and the store
 * that loads and saves them. Money is held as whole cents and timestamps as text. Field defaults
 * double as the values of a new product, so a creator sets only what differs. The store keeps no
 * rows itself; each call goes to the database.
 */
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "storage/db.hpp"

namespace quorvia::commerce {

struct VariantRow {
  std::string id, product_id, name;
  std::optional<std::string> sku;
  std::optional<std::int64_t> price_cents;  // null: the product's price
  std::int64_t stock = 0, position = 0, version = 1;
  std::string created_at, updated_at;
};

struct ProductRow {
  std::string id, organization_id, name;
  std::optional<std::string> sku;
  std::string description, category = "General";
  std::int64_t price_cents = 0;
  std::string currency = "KES";
  bool track_inventory = true;
  std::int64_t stock = 0;
  std::string availability = "active";
  std::string image_placeholder;
  bool is_archived = false;
  std::int64_t version = 1;
  std::string created_at, updated_at;
  // Filled by load_extras.
  std::vector<VariantRow> variants;
  // Empty on rows that come straight from list or find, which doesn't mean the product is in no
  // catalogue.
  std::vector<std::string> catalogue_ids;
};

// Empty text means "don't filter". The store uses organization_id to confine the search, so it
// must be set before list is called.
struct ProductQuery {
  std::string organization_id, search, availability, category;
  std::string stock;               // "", "in_stock", "low_stock", "out_of_stock"
  std::string sort = "name_asc";   // name_asc|name_desc|price_asc|price_desc|stock_asc|stock_desc|updated_desc
  bool include_archived = false;
  std::int64_t limit = 20, offset = 0;
};

// total counts all matches across pages, so it can exceed items.size().
struct ProductPage {
  std::vector<ProductRow> items;
  std::int64_t total = 0;
};

class ProductStore {
 public:
  // The low_stock filter in the store's SQL writes its upper bound as a literal 10, so the two
  // have to change together.
  static constexpr std::int64_t kLowStock = 10;

  explicit ProductStore(storage::Db& db) : db_(db) {}
  storage::Db& db() { return db_; }

  ProductPage list(const ProductQuery& q);
  std::optional<ProductRow> find(const std::string& organization_id, const std::string& id);
  void load_extras(ProductRow& row);
  void insert(const ProductRow& row);
  bool update_if_version(const ProductRow& row, std::int64_t expected);
  void remove(const std::string& organization_id, const std::string& id);

  void insert_variant(const std::string& organization_id, const VariantRow& v);
  void update_variant(const VariantRow& v);
  void delete_variant(const std::string& id);

  // Another product's SKU or another product's variant SKU, compared without case.
  bool sku_taken(const std::string& organization_id, const std::string& sku,
                 const std::string& except_product_id);
  bool catalogue_exists(const std::string& organization_id, const std::string& catalogue_id);
  // Keeps the product's place in catalogues it stays in; new ones get it at the end.
  void set_catalogues(const std::string& product_id, const std::vector<std::string>& ids);
  std::vector<std::string> categories(const std::string& organization_id);

 private:
  // Borrowed: the database must outlive the store.
  storage::Db& db_;
};

}  // namespace quorvia::commerce
