#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "storage/db.hpp"

namespace quorvia::storage {

struct CustomerRow {
  std::string id, organization_id, display_name;
  std::optional<std::string> primary_phone, primary_email;
  std::string lifecycle_status = "lead";
  bool is_archived = false;
  std::optional<std::string> assigned_membership_id;
  std::string source = "manual";
  std::int64_t version = 1;
  std::string created_at, updated_at;
  std::optional<std::string> last_activity_at;
};

struct CustomerQuery {
  std::string organization_id;
  std::string search;            // empty: any
  std::string lifecycle_status;  // empty: any
  bool include_archived = false;
  std::int64_t limit = 20, offset = 0;
};

struct CustomerPage {
  std::vector<CustomerRow> items;
  std::int64_t total = 0;
};

class CustomerStore {
 public:
  explicit CustomerStore(Db& db) : db_(db) {}
  Db& db() { return db_; }
  CustomerPage list(const CustomerQuery& q);
  // Only within the organization: another workspace's customer is never found.
  std::optional<CustomerRow> find(const std::string& organization_id, const std::string& id);
  void insert(const CustomerRow& row);
  // Writes the row when its stored version still equals expected; false otherwise.
  bool update_if_version(const CustomerRow& row, std::int64_t expected);

 private:
  Db& db_;
};

}  // namespace quorvia::storage
