#pragma once
// RAII over one SQLite connection shared by the request threads. Every statement and
// transaction holds the connection's (recursive) lock while it lives.
#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/result.hpp"

namespace quorvia::storage {

// Raised only for failures no request can cause (disk, corruption); the router turns it
// into a 500 with a plain message.
struct DbFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Db;

class Stmt {
 public:
  Stmt(Db& db, sqlite3_stmt* stmt);
  ~Stmt();
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  Stmt& bind(int i, std::string_view text);
  Stmt& bind(int i, const char* text) { return bind(i, std::string_view(text)); }
  Stmt& bind(int i, const std::string& text) { return bind(i, std::string_view(text)); }
  Stmt& bind(int i, std::int64_t value);
  Stmt& bind(int i, int value) { return bind(i, static_cast<std::int64_t>(value)); }
  Stmt& bind(int i, bool value) { return bind(i, static_cast<std::int64_t>(value ? 1 : 0)); }
  Stmt& bind(int i, const std::optional<std::string>& text);
  Stmt& bind_null(int i);

  bool step();   // true while a row is available
  status run();  // executes to the end; a constraint failure becomes a conflict
  std::string text(int col) const;
  std::optional<std::string> opt_text(int col) const;
  std::int64_t integer(int col) const;
  bool boolean(int col) const { return integer(col) != 0; }
  bool is_null(int col) const;

 private:
  Db& db_;
  sqlite3_stmt* stmt_;
  std::unique_lock<std::recursive_mutex> lock_;
};

// A write transaction. Opened while another is open on the same thread it becomes a
// SAVEPOINT inside it: its commit keeps its writes for the outer one to commit, its rollback
// undoes only its own. The router wraps idempotent writes this way so the stored key and the
// write it guards commit together.
class Transaction {
 public:
  explicit Transaction(Db& db);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void commit();

 private:
  Db& db_;
  std::unique_lock<std::recursive_mutex> lock_;
  int depth_ = 0;  // 0: the outermost transaction
  bool done_ = false;
};

class Db {
 public:
  static result<std::unique_ptr<Db>> open(const std::string& path);
  ~Db();
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  Stmt prepare(const std::string& sql);
  void exec(const std::string& sql);
  sqlite3* handle() { return db_; }
  std::recursive_mutex& mutex() { return mu_; }

 private:
  friend class Transaction;
  int tx_depth_ = 0;  // open transactions; guarded by mu_, held by their thread
  explicit Db(sqlite3* db) : db_(db) {}
  sqlite3* db_;
  std::recursive_mutex mu_;
  std::unordered_map<std::string, sqlite3_stmt*> cache_;
};

}  // namespace quorvia::storage
