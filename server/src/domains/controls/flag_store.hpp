/*
 * Declares the row types and the store that reads and writes feature flags and their targets
 * through a borrowed Db, which must outlive the store.
 */
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "storage/db.hpp"

namespace quorvia::storage {

struct FlagRow {
  std::string id, key, name, description, classification, status, created_at, updated_at;
  bool enabled = false;
  // target_count is counted by the query on each read; insert and update ignore it.
  std::int64_t rollout_percentage = 0, target_count = 0;
  std::string created_by_name, updated_by_name;
  // Empty when the flag row records no user; the matching name is then an empty string.
  std::optional<std::string> created_by, updated_by;
};

struct FlagTargetRow {
  // target_label is looked up on read and isn't stored.
  std::string id, flag_key, target_type, target_id, target_label, created_at;
  bool enabled = false;
};

class FlagStore {
 public:
  explicit FlagStore(Db& db) : db_(db) {}
  Db& db() { return db_; }

  std::vector<FlagRow> list();
  std::optional<FlagRow> find(const std::string& id);
  std::optional<FlagRow> find_by_key(const std::string& key);
  void insert(const FlagRow& f);
  void update(const FlagRow& f);
  // Labels name the subject: a workspace's or user's name, or the platform role itself.
  std::vector<FlagTargetRow> targets(const std::string& flag_key);
  std::optional<FlagTargetRow> target(const std::string& flag_key, const std::string& id);
  bool insert_target(const FlagTargetRow& t);  // false when the subject already has one
  void delete_target(const std::string& id);
  std::optional<std::string> workspace_name(const std::string& id);
  std::optional<std::string> user_name(const std::string& id);

 private:
  Db& db_;
};

}  // namespace quorvia::storage
