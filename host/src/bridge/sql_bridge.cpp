/*
 * Runs the interface's SQL against one SQLite file and returns rows as JSON. load must succeed
 * first: it opens the file, sets its limits, applies the migrations and only then stores the
 * connection in db_. execute and select fetch that connection through handle_for, compile and bind
 * through prepare, and step the statement to its end. One mutex covers each public call, so close
 * cannot remove the connection while a statement uses it.
 */
#include "bridge/sql_bridge.h"

#include <chrono>
#include <system_error>

namespace quorvia {
namespace {

using nlohmann::json;

struct stmt_finalizer {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using stmt_ptr = std::unique_ptr<sqlite3_stmt, stmt_finalizer>;

constexpr const char* kMigrationTable =
    "CREATE TABLE IF NOT EXISTS _quorvia_migrations (version INTEGER PRIMARY KEY, description "
    "TEXT NOT NULL, applied_at INTEGER NOT NULL)";

std::string db_error(sqlite3* db) { return sqlite3_errmsg(db); }

// Statements from the interface may read and write the cache tables, nothing more:
// no attaching other files, no pragmas (which can move temp files or journals).
int authorize(void*, int action, const char*, const char*, const char*, const char*) {
  // SQLite calls this while compiling a statement, so a denied action already fails in prepare and
  // is never stepped.
  switch (action) {
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
    case SQLITE_PRAGMA:
      return SQLITE_DENY;
    default:
      return SQLITE_OK;
  }
}

// Runs SQL that returns nothing of interest and may hold several statements. SQLite allocates the
// message, so it is copied before sqlite3_free releases it.
result<unit> exec(sqlite3* db, const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    std::string text = message ? message : db_error(db);
    sqlite3_free(message);
    return fail(text);
  }
  return unit{};
}

result<unit> bind_values(sqlite3* db, sqlite3_stmt* stmt, const json& values) {
  // With null values nothing is bound and the count is not checked; SQLite reads unbound
  // parameters as NULL.
  if (values.is_null()) return unit{};
  if (!values.is_array()) return fail("values must be an array");
  // This is the highest parameter number, not the number of marks: "?1 OR ?1" expects one value.
  const int expected = sqlite3_bind_parameter_count(stmt);
  if (static_cast<int>(values.size()) != expected) {
    return fail("expected " + std::to_string(expected) + " values, got " +
                std::to_string(values.size()));
  }
  for (int i = 0; i < expected; ++i) {
    const json& v = values[static_cast<size_t>(i)];
    // SQLite numbers parameters from 1 and the array from 0, so values[0] goes to position 1.
    const int pos = i + 1;
    int rc = SQLITE_OK;
    if (v.is_null()) {
      rc = sqlite3_bind_null(stmt, pos);
    } else if (v.is_string()) {
      const auto& s = v.get_ref<const std::string&>();
      // SQLITE_TRANSIENT makes SQLite copy the text, so the statement does not depend on how long
      // the JSON value lives.
      rc = sqlite3_bind_text64(stmt, pos, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    } else if (v.is_number_integer()) {
      rc = sqlite3_bind_int64(stmt, pos, v.get<long long>());
    } else if (v.is_number_unsigned()) {
      const auto u = v.get<unsigned long long>();
      rc = u > static_cast<unsigned long long>(INT64_MAX)
               ? sqlite3_bind_double(stmt, pos, static_cast<double>(u))
               : sqlite3_bind_int64(stmt, pos, static_cast<long long>(u));
    } else if (v.is_number_float()) {
      rc = sqlite3_bind_double(stmt, pos, v.get<double>());
    } else {
      // Booleans, arrays and objects end up here; they are refused rather than converted.
      return fail("value " + std::to_string(pos) + " must be a text, a number or null");
    }
    if (rc != SQLITE_OK) return fail(db_error(db));
  }
  return unit{};
}

// Compiles exactly one statement and binds its values, leaving it ready for the first step. The
// returned pointer finalizes it, also on each early return.
result<stmt_ptr> prepare(sqlite3* db, const std::string& query, const json& values) {
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  if (sqlite3_prepare_v2(db, query.c_str(), static_cast<int>(query.size()) + 1, &raw, &tail) !=
      SQLITE_OK) {
    return fail(db_error(db));
  }
  stmt_ptr stmt(raw);
  // SQLite reports success with a null statement when the text is empty or only a comment.
  if (!stmt) return fail("no statement to run");
  // Compiling the rest tells harmless trailing text from a second statement: "SELECT 1; -- note"
  // yields no further statement and passes, while "SELECT 1; SELECT 2" yields one and is refused.
  if (tail && *tail) {
    sqlite3_stmt* next = nullptr;
    const int rc = sqlite3_prepare_v2(db, tail, -1, &next, nullptr);
    stmt_ptr guard(next);
    if (rc != SQLITE_OK || next) return fail("only one statement can be run at a time");
  }
  auto bound = bind_values(db, stmt.get(), values);
  if (!bound) return fail(bound.message());
  return stmt;
}

json column_value(sqlite3_stmt* stmt, int col) {
  switch (sqlite3_column_type(stmt, col)) {
    case SQLITE_INTEGER:
      return sqlite3_column_int64(stmt, col);
    case SQLITE_FLOAT:
      return sqlite3_column_double(stmt, col);
    case SQLITE_TEXT: {
      // The text is fetched before its byte count because fetching may convert the value; using
      // the count keeps any zero bytes inside the text.
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
      return std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt, col)));
    }
    case SQLITE_BLOB: {
      const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(stmt, col));
      const int n = sqlite3_column_bytes(stmt, col);
      // JSON has no binary type, so a blob becomes a list of byte values: x'01FF' gives [1,255],
      // and an empty blob gives [].
      json arr = json::array();
      for (int i = 0; i < n; ++i) arr.push_back(bytes[i]);
      return arr;
    }
    default:
      return nullptr;
  }
}

long long now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

sql_bridge::sql_bridge(std::filesystem::path folder, std::string url, std::string file_name,
                       std::vector<migration> migrations)
    : folder_(std::move(folder)),
      url_(std::move(url)),
      file_name_(std::move(file_name)),
      migrations_(std::move(migrations)) {}

result<std::string> sql_bridge::load(const std::string& url) {
  std::lock_guard lock(mutex_);
  if (url != url_) return fail("unknown database: only " + url_ + " can be loaded");
  // Loading again is harmless: the open connection is kept and the migrations are not run a second
  // time.
  if (db_) return url_;

  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  if (ec) return fail("cannot create " + folder_.string() + ": " + ec.message());

  const std::string path = (folder_ / file_name_).string();
  sqlite3* raw = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  // SQLite usually hands back a handle even when opening fails, so it gets an owner before rc is
  // tested, and the error text can be read from it.
  sqlite_ptr db(raw);
  if (rc != SQLITE_OK) return fail(db ? db_error(db.get()) : "cannot open " + path);

  sqlite3_extended_result_codes(db.get(), 1);
  // Wait up to five seconds for another connection's lock before reporting the database as busy.
  sqlite3_busy_timeout(db.get(), 5000);
  sqlite3_db_config(db.get(), SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  // Defensive mode blocks SQL that could corrupt the file, such as direct writes to the schema
  // table. The trusted-schema setting below keeps views and triggers stored in the file from
  // calling functions not marked as harmless.
  sqlite3_db_config(db.get(), SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db.get(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_limit(db.get(), SQLITE_LIMIT_ATTACHED, 0);
  // WAL lets a second process read while this one writes; the file check comes first
  // because journal_mode is where a non-database file is noticed.
  if (auto r = exec(db.get(), "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"); !r) {
    return fail(r.message());
  }
  if (auto r = apply_migrations(db.get()); !r) return fail(r.message());
  sqlite3_set_authorizer(db.get(), authorize, nullptr);
  db_ = std::move(db);
  return url_;
}

result<unit> sql_bridge::apply_migrations(sqlite3* db) {
  // IMMEDIATE takes the write lock before any version is read. Two processes starting together
  // therefore take turns, and the second finds the versions recorded by the first. All steps share
  // this transaction, so a failure undoes the whole run.
  if (auto r = exec(db, "BEGIN IMMEDIATE"); !r) return r;
  auto rollback = [db](error e) -> result<unit> {
    exec(db, "ROLLBACK");
    return e;
  };
  if (auto r = exec(db, kMigrationTable); !r) return rollback(fail(r.message()));
  for (const auto& m : migrations_) {
    // The lambda's scope finalizes the query before the migration's own SQL changes the schema.
    auto applied = [&]() -> result<bool> {
      auto stmt = prepare(db, "SELECT 1 FROM _quorvia_migrations WHERE version = ?",
                          json::array({m.version}));
      if (!stmt) return fail(stmt.message());
      return sqlite3_step(stmt->get()) == SQLITE_ROW;
    }();
    if (!applied) return rollback(fail(applied.message()));
    if (*applied) continue;
    if (auto r = exec(db, m.sql.c_str()); !r) {
      return rollback(fail("migration " + std::to_string(m.version) + " failed: " + r.message()));
    }
    auto insert = prepare(db,
                          "INSERT INTO _quorvia_migrations (version, description, applied_at) "
                          "VALUES (?, ?, ?)",
                          json::array({m.version, m.description, now_ms()}));
    if (!insert || sqlite3_step(insert->get()) != SQLITE_DONE) {
      // The error text is read before the rollback runs, since ROLLBACK would replace the
      // connection's last error.
      return rollback(fail(db_error(db)));
    }
  }
  if (auto r = exec(db, "COMMIT"); !r) return rollback(fail(r.message()));
  return unit{};
}

// Callers hold the mutex and must keep it while they use the pointer, because close destroys the
// connection.
result<sqlite3*> sql_bridge::handle_for(const std::string& db) {
  if (db != url_ || !db_) return fail("database " + db + " is not loaded");
  return db_.get();
}

result<exec_result> sql_bridge::execute(const std::string& db, const std::string& query,
                                        const json& values) {
  std::lock_guard lock(mutex_);
  auto handle = handle_for(db);
  if (!handle) return fail(handle.message());
  auto stmt = prepare(*handle, query, values);
  if (!stmt) return fail(stmt.message());
  int rc;
  // Rows, such as those of a RETURNING clause, are stepped over and discarded; the statement is
  // complete only at SQLITE_DONE.
  while ((rc = sqlite3_step(stmt->get())) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) return fail(db_error(*handle));
  // Both numbers belong to the connection, not the statement, so they are read before the mutex is
  // released and another call can change them.
  return exec_result{sqlite3_changes64(*handle), sqlite3_last_insert_rowid(*handle)};
}

result<json> sql_bridge::select(const std::string& db, const std::string& query,
                                const json& values) {
  std::lock_guard lock(mutex_);
  auto handle = handle_for(db);
  if (!handle) return fail(handle.message());
  auto stmt = prepare(*handle, query, values);
  if (!stmt) return fail(stmt.message());
  sqlite3_stmt* s = stmt->get();
  const int columns = sqlite3_column_count(s);
  json rows = json::array();
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    json row = json::object();
    // Rows are keyed by column name, so with repeated names the last one wins: "SELECT 1 AS a, 2
    // AS a" gives {"a":2}. Distinct aliases keep both values.
    for (int c = 0; c < columns; ++c) row[sqlite3_column_name(s, c)] = column_value(s, c);
    rows.push_back(std::move(row));
  }
  // An error part-way through drops the rows already gathered; the caller gets the full result or
  // an error.
  if (rc != SQLITE_DONE) return fail(db_error(*handle));
  return rows;
}

// A null name closes whatever is open. Closing twice is no error: the second call returns false.
// Later statements fail in handle_for until load runs again.
result<bool> sql_bridge::close(const std::string* db) {
  std::lock_guard lock(mutex_);
  if (db && *db != url_) return fail("database " + *db + " is not loaded");
  const bool was_open = static_cast<bool>(db_);
  db_.reset();
  return was_open;
}

}  // namespace quorvia
