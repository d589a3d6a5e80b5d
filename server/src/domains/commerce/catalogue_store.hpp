/*
 * Defines the catalogue row and page types and the store that moves them to and from the database.
 * A row travels without its products until load_products is called, and a change is written with
 * the version it was read at, so that a concurrent edit is noticed.
 */
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "storage/db.hpp"

namespace quorvia::commerce {

struct CatalogueRow {
  std::string id, organization_id, name, description, status = "active";
  std::int64_t version = 1;
  std::string created_at, updated_at;
  std::vector<std::string> product_ids;  // in catalogue order; filled by load_products
};

struct CataloguePage {
  std::vector<CatalogueRow> items;
  // Counts the matches over all pages, so it can be larger than items.size().
  std::int64_t total = 0;
};

class CatalogueStore {
 public:
  // The store borrows the database, which must outlive it.
  explicit CatalogueStore(storage::Db& db) : db_(db) {}
  storage::Db& db() { return db_; }

  CataloguePage list(const std::string& organization_id, const std::string& search,
                     const std::string& status, std::int64_t limit, std::int64_t offset);
  std::optional<CatalogueRow> find(const std::string& organization_id, const std::string& id);
  void load_products(CatalogueRow& row);
  void insert(const CatalogueRow& row);
  bool update_if_version(const CatalogueRow& row, std::int64_t expected);
  // Writes the membership as the given order.
  void replace_products(const std::string& catalogue_id, const std::vector<std::string>& ids);
  bool product_exists(const std::string& organization_id, const std::string& product_id);

 private:
  storage::Db& db_;
};

}  // namespace quorvia::commerce
