/*
 * Declares the workspace record and the store that reads and writes it through a borrowed database
 * handle, which must outlive the store.
 */
#pragma once
#include <optional>
#include <string>

#include "storage/db.hpp"

namespace quorvia::storage {

// Field order matters, since rows are built by position from the query columns.
struct OrganizationRow {
  std::string id, name, slug, status, created_at;
};

class OrganizationStore {
 public:
  explicit OrganizationStore(Db& db) : db_(db) {}
  std::optional<OrganizationRow> organization_by_slug(const std::string& slug);
  std::optional<OrganizationRow> organization_by_id(const std::string& id);
  status insert_organization(const OrganizationRow& row);
  bool any_organization();
  // Platform read-only switch or a read-only billing standing.
  bool read_only(const std::string& id);

 private:
  Db& db_;
};

}  // namespace quorvia::storage
