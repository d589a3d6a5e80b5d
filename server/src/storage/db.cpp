/*
 * Implements the connection, its cached statements and its nested transactions. Db::prepare
 * compiles each SQL text once and lends it out as a Stmt, which the caller binds, steps and drops.
 * Constraint failures come back from run() as a status, while other statement errors are thrown as
 * DbFailure.
 */
#include "storage/db.hpp"

#include <fcntl.h>
#include <unistd.h>

#include "core/secret_file.hpp"

namespace quorvia::storage {

Stmt::Stmt(Db& db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt), lock_(db.mutex()) {}

// The compiled statement stays in the Db's cache, so it is reset and unbound for its next user,
// not finalized. The lock member is released after this body, so no other thread sees it half
// cleaned.
Stmt::~Stmt() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

Stmt& Stmt::bind(int i, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's string may die before step().
  sqlite3_bind_text(stmt_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  return *this;
}
Stmt& Stmt::bind(int i, std::int64_t value) {
  sqlite3_bind_int64(stmt_, i, value);
  return *this;
}
Stmt& Stmt::bind(int i, const std::optional<std::string>& text) {
  return text ? bind(i, *text) : bind_null(i);
}
Stmt& Stmt::bind_null(int i) {
  sqlite3_bind_null(stmt_, i);
  return *this;
}

bool Stmt::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  throw DbFailure(sqlite3_errmsg(db_.handle()));
}

status Stmt::run() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_DONE || rc == SQLITE_ROW) return ok();
  // Extended codes keep the primary code in the low byte: a unique violation, 2067, masks to 19,
  // SQLITE_CONSTRAINT.
  if ((rc & 0xff) == SQLITE_CONSTRAINT) {
    return make_error(ErrorKind::conflict, "The record conflicts with an existing one.");
  }
  throw DbFailure(sqlite3_errmsg(db_.handle()));
}

std::string Stmt::text(int col) const {
  auto p = sqlite3_column_text(stmt_, col);
  return p ? std::string(reinterpret_cast<const char*>(p),
                         static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col)))
           : std::string();
}
std::optional<std::string> Stmt::opt_text(int col) const {
  if (is_null(col)) return std::nullopt;
  return text(col);
}
std::int64_t Stmt::integer(int col) const { return sqlite3_column_int64(stmt_, col); }
bool Stmt::is_null(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }

Transaction::Transaction(Db& db) : db_(db), lock_(db.mutex()) {
  depth_ = db_.tx_depth_;
  db_.exec(depth_ == 0 ? std::string("BEGIN IMMEDIATE") : "SAVEPOINT tx" + std::to_string(depth_));
  // Counted only after the SQL succeeds: if it throws, the destructor does not run and the depth
  // must stay unchanged.
  ++db_.tx_depth_;
}
Transaction::~Transaction() {
  if (done_) return;
  --db_.tx_depth_;
  if (depth_ == 0) {
    // Calls SQLite directly because Db::exec can throw, which a destructor must not do.
    sqlite3_exec(db_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
  } else {
    auto sp = "tx" + std::to_string(depth_);
    // ROLLBACK TO undoes the writes but leaves the savepoint open, so RELEASE has to follow.
    sqlite3_exec(db_.handle(), ("ROLLBACK TO " + sp + "; RELEASE " + sp).c_str(), nullptr, nullptr,
                 nullptr);
  }
}
void Transaction::commit() {
  db_.exec(depth_ == 0 ? std::string("COMMIT") : "RELEASE tx" + std::to_string(depth_));
  // Set after the SQL, so a COMMIT that throws still ends in a rollback.
  done_ = true;
  --db_.tx_depth_;
}

result<std::unique_ptr<Db>> Db::open(const std::string& path) {
  // Created owner-only before SQLite opens it; SQLite gives its -wal and -shm files the same
  // mode. A database made by an earlier version is narrowed too.
  if (int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600); fd >= 0) ::close(fd);
  for (const char* suffix : {"", "-wal", "-shm"}) make_owner_only(path + suffix);
  sqlite3* raw = nullptr;
  int rc =
      sqlite3_open_v2(path.c_str(), &raw,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  // Wrapped before rc is checked, since SQLite can return a handle even when opening fails and it
  // must still be closed.
  std::unique_ptr<Db> db(new Db(raw));
  if (rc != SQLITE_OK) {
    return make_error(ErrorKind::internal, "cannot open database " + path + ": " +
                                               (raw ? sqlite3_errmsg(raw) : "out of memory"));
  }
  sqlite3_busy_timeout(raw, 5000);
  try {
    db->exec("PRAGMA journal_mode=WAL");
    db->exec("PRAGMA foreign_keys=ON");
    db->exec("PRAGMA synchronous=NORMAL");
    db->exec("PRAGMA secure_delete=ON");  // removed secrets do not linger in free pages
  } catch (const DbFailure& e) {
    return make_error(ErrorKind::internal, std::string("cannot prepare database: ") + e.what());
  }
  return db;
}

Db::~Db() {
  // Finalized first, because sqlite3_close refuses a connection with live statements.
  for (auto& [sql, st] : cache_) sqlite3_finalize(st);
  sqlite3_close(db_);
}

// Equal SQL text shares one compiled statement, so a Stmt has to end before the same text is
// prepared again.
Stmt Db::prepare(const std::string& sql) {
  std::lock_guard lock(mu_);
  auto it = cache_.find(sql);
  if (it == cache_.end()) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
      throw DbFailure(sqlite3_errmsg(db_));
    }
    it = cache_.emplace(sql, st).first;
  }
  return Stmt(*this, it->second);
}

void Db::exec(const std::string& sql) {
  std::lock_guard lock(mu_);
  char* err = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    std::string msg = err ? err : "unknown error";
    sqlite3_free(err);
    throw DbFailure(msg);
  }
}

}  // namespace quorvia::storage
