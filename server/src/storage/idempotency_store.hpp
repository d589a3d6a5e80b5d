/*
 * Declares the stored form of an answer, with the method and path it was given for, and the store
 * that keeps it by account and key over a borrowed Db.
 */
#pragma once
#include <optional>
#include <string>

#include "storage/db.hpp"

namespace quorvia::storage {

struct StoredAnswer {
  std::string method, path;
  int status = 0;
  std::string body;
};

class IdempotencyStore {
 public:
  explicit IdempotencyStore(Db& db) : db_(db) {}
  std::optional<StoredAnswer> find(const std::string& account_id, const std::string& key);
  void save(const std::string& account_id, const std::string& key, const StoredAnswer& answer);
  Db& db() { return db_; }

 private:
  Db& db_;
};

}  // namespace quorvia::storage
