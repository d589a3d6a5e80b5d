/*
 * Declares the task row, the query and page types, and a store that works on a borrowed Db, which
 * must outlive it.
 */
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "storage/db.hpp"

namespace quorvia::storage {

struct TaskRow {
  std::string id, organization_id, title, description;
  std::string status = "open", priority = "normal";
  std::optional<std::string> due_at, assigned_membership_id, customer_id, created_by_user_id;
  std::optional<std::string> completed_at;
  std::int64_t version = 1;
  std::string created_at, updated_at;
};

struct TaskQuery {
  std::string organization_id;
  std::string status, priority, assigned_membership_id, search;  // empty: any
  std::int64_t limit = 1000, offset = 0;
};

// total counts all matches before limit and offset, so it can be larger than items.size().
struct TaskPage {
  std::vector<TaskRow> items;
  std::int64_t total = 0;
};

class TaskStore {
 public:
  explicit TaskStore(Db& db) : db_(db) {}
  Db& db() { return db_; }

  TaskPage list(const TaskQuery& q);
  std::optional<TaskRow> find(const std::string& organization_id, const std::string& id);
  void insert(const TaskRow& row);
  // Returns false, with nothing written, when the stored version is no longer the expected one or
  // the row is not found.
  bool update_if_version(const TaskRow& row, std::int64_t expected);
  bool active_membership(const std::string& organization_id, const std::string& membership_id);
  bool customer_exists(const std::string& organization_id, const std::string& id);

 private:
  Db& db_;
};

}  // namespace quorvia::storage
