#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "storage/db.hpp"

namespace quorvia::storage {

struct AuditRow {
  std::string id, organization_id;
  std::optional<std::string> actor_id;
  std::string actor_display_name, action, entity_type, entity_id, entity_label, summary;
  std::string changes = "[]";   // JSON text
  std::string metadata = "{}";  // JSON text
  std::string severity = "info";
  std::string created_at;
};

// Append only: there is no update or delete.
class AuditStore {
 public:
  explicit AuditStore(Db& db) : db_(db) {}
  void insert(const AuditRow& row);
  // Newest first.
  std::vector<AuditRow> list(const std::string& organization_id, std::int64_t limit);
  std::string user_display_name(const std::string& user_id);

 private:
  Db& db_;
};

}  // namespace quorvia::storage
