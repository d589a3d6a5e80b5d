/*
 * Holds the in-memory form of a message template and the store that lists, finds, inserts and
 * updates such rows through a borrowed database handle.
 */
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "storage/db.hpp"

namespace quorvia::storage {

struct TemplateRow {
  std::string id, organization_id, name, body;
  std::vector<std::string> variables;
  // Starting values for a new row, kept until a reader overwrites them.
  std::string category = "marketing", language = "en", status = "draft";
  bool is_archived = false;
  std::optional<std::string> created_by_user_id;
  std::string created_at, updated_at;
};

class TemplateStore {
 public:
  explicit TemplateStore(Db& db) : db_(db) {}
  Db& db() { return db_; }
  std::vector<TemplateRow> list(const std::string& organization_id, bool include_archived);
  std::optional<TemplateRow> find(const std::string& organization_id, const std::string& id);
  void insert(const TemplateRow& row);
  void update(const TemplateRow& row);

 private:
  // Not owned: the Db must outlive this store.
  Db& db_;
};

}  // namespace quorvia::storage
