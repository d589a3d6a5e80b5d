/*
 * Runs the SQL bridge against real SQLite files in a temporary folder. A test makes a bridge,
 * loads the one configured URL and then passes that URL with each statement and its JSON values;
 * rows come back as an array of JSON objects keyed by column name. The cases cover migrations,
 * type mapping, error messages, the limits on which files and statements are accepted, and the
 * load and close cycle. Results are checked for success before they are read.
 */
#include "bridge/sql_bridge.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>

namespace quorvia {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The same text is both the address given to load() and the handle that later calls must repeat.
constexpr const char* kUrl = "sqlite:cache.db";

// Gives each test its own folder, named after the process id and the test, so parallel runs and
// neighbouring tests never share a database file.
class SqlBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("quorvia-sql-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an interrupted run with the same process id may have left, so that a first load
    // really starts without a file.
    fs::remove_all(folder_);
  }
  // The bridges are locals of the test body, so they are destroyed, and their connections with
  // them, before the folder is removed.
  void TearDown() override { fs::remove_all(folder_); }

  // The config folder is not created here, so the bridge has to make it unless the test did so.
  // Each call gives an independent bridge on the same file.
  std::unique_ptr<sql_bridge> make() {
    return std::make_unique<sql_bridge>(folder_ / "config", kUrl, "cache.db", cache_migrations());
  }
  fs::path db_file() const { return folder_ / "config" / "cache.db"; }

  fs::path folder_;
};

// Takes four values in this order: operation_id, idempotency_key, body_json and expected_version.
// The other columns are fixed, and last_error is left out so that it keeps its default.
constexpr const char* kInsertQueue =
    "INSERT INTO offline_mutation_queue (operation_id, idempotency_key, method, path, body_json, "
    "entity_type, entity_id, expected_version, status, next_attempt_at, created_at, updated_at) "
    "VALUES (?, ?, 'PATCH', '/api/v1/customers/1', ?, 'customer', '1', ?, 'pending', 0, 1, 1)";

TEST_F(SqlBridgeTest, FirstLoadCreatesFolderFileAndBothTablesOnce) {
  auto bridge = make();
  auto loaded = bridge->load(kUrl);
  ASSERT_TRUE(loaded) << loaded.message();
  EXPECT_EQ(*loaded, kUrl);
  EXPECT_TRUE(fs::exists(db_file()));
  // ORDER BY fixes the row order; without it the comparison with a literal array would depend on
  // how SQLite walks the table.
  auto tables = bridge->select(kUrl,
                               "SELECT name FROM sqlite_master WHERE type = 'table' AND name IN "
                               "('cache_entries', 'offline_mutation_queue') ORDER BY name",
                               json::array());
  ASSERT_TRUE(tables) << tables.message();
  EXPECT_EQ(*tables, json::parse(R"([{"name":"cache_entries"},{"name":"offline_mutation_queue"}])"));
  auto versions = bridge->select(kUrl, "SELECT version FROM _quorvia_migrations ORDER BY version",
                                 json::array());
  ASSERT_TRUE(versions);
  EXPECT_EQ(*versions, json::parse(R"([{"version":1},{"version":2}])"));
  // Loading again reuses the open database and applies nothing twice.
  ASSERT_TRUE(bridge->load(kUrl));
  // A null JSON value is accepted in place of an empty array when the statement has no
  // placeholders.
  EXPECT_EQ(bridge->select(kUrl, "SELECT COUNT(*) AS n FROM _quorvia_migrations", json())->at(0),
            json({{"n", 2}}));
}

TEST_F(SqlBridgeTest, ReopeningAnEarlierFileKeepsItsRows) {
  // A file from an earlier version: both tables exist, no record of migrations.
  fs::create_directories(db_file().parent_path());
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(db_file().c_str(), &raw), SQLITE_OK);
  // Running the migration SQL directly creates the tables but not _quorvia_migrations, so the
  // bridge will see every migration as not yet applied and must run them over existing tables
  // without losing rows.
  for (const auto& m : cache_migrations()) {
    ASSERT_EQ(sqlite3_exec(raw, m.sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  }
  ASSERT_EQ(sqlite3_exec(raw,
                         "INSERT INTO cache_entries VALUES ('customers', 'acct-1', '{\"a\":1}', 5)",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(raw);

  auto bridge = make();
  ASSERT_TRUE(bridge->load(kUrl));
  auto rows = bridge->select(kUrl, "SELECT * FROM cache_entries", json());
  ASSERT_TRUE(rows);
  // payload_json comes back as the stored text, with its quotes escaped, and is not parsed into a
  // nested object.
  EXPECT_EQ(*rows, json::parse(R"([{"entity_type":"customers","cache_key":"acct-1",
      "payload_json":"{\"a\":1}","cached_at":5}])"));
}

TEST_F(SqlBridgeTest, UpsertAndSelectMapTypes) {
  auto bridge = make();
  ASSERT_TRUE(bridge->load(kUrl));
  const char* upsert =
      "INSERT INTO cache_entries (entity_type, cache_key, payload_json, cached_at) VALUES (?, ?, "
      "?, ?) ON CONFLICT(entity_type, cache_key) DO UPDATE SET payload_json = "
      "excluded.payload_json, cached_at = excluded.cached_at";
  auto first = bridge->execute(kUrl, upsert, json::array({"customers", "a", "[1]", 10}));
  ASSERT_TRUE(first) << first.message();
  EXPECT_EQ(first->rows_affected, 1);
  EXPECT_EQ(first->last_insert_id, 1);
  // The same entity_type and cache_key hit the conflict clause, so the row from above is updated
  // in place: one row remains, holding "[2]" and 20.
  ASSERT_TRUE(bridge->execute(kUrl, upsert, json::array({"customers", "a", "[2]", 20})));
  // The three columns cover text, integer and real; 1.5 must arrive as a number and not as "1.5".
  auto rows = bridge->select(kUrl, "SELECT payload_json, cached_at, 1.5 AS r FROM cache_entries",
                             json::array());
  ASSERT_TRUE(rows);
  EXPECT_EQ(*rows, json::parse(R"([{"payload_json":"[2]","cached_at":20,"r":1.5}])"));
}

TEST_F(SqlBridgeTest, NullComesBackAsNullNotText) {
  auto bridge = make();
  ASSERT_TRUE(bridge->load(kUrl));
  // The two nullptr values become JSON null and must be bound as SQL NULL, not as the text "null".
  ASSERT_TRUE(bridge->execute(kUrl, kInsertQueue, json::array({"op1", "k1", nullptr, nullptr})));
  auto rows = bridge->select(kUrl, "SELECT body_json, expected_version, last_error FROM "
                                   "offline_mutation_queue", json());
  ASSERT_TRUE(rows);
  EXPECT_TRUE(rows->at(0).at("body_json").is_null());
  EXPECT_TRUE(rows->at(0).at("expected_version").is_null());
  EXPECT_TRUE(rows->at(0).at("last_error").is_null());
}

TEST_F(SqlBridgeTest, ConstraintViolationsAnswerTheDatabaseMessageAndChangeNothing) {
  auto bridge = make();
  ASSERT_TRUE(bridge->load(kUrl));
  ASSERT_TRUE(bridge->execute(kUrl, kInsertQueue, json::array({"op1", "k1", "{}", 3})));
  // Only the idempotency key repeats here, and only the operation id in the next insert, so each
  // failure can be traced to its own constraint by the column named in the message.
  auto dup_key = bridge->execute(kUrl, kInsertQueue, json::array({"op2", "k1", "{}", 3}));
  ASSERT_FALSE(dup_key);
  EXPECT_NE(dup_key.message().find("UNIQUE constraint failed: offline_mutation_queue."
                                   "idempotency_key"),
            std::string::npos)
      << dup_key.message();
  auto dup_id = bridge->execute(kUrl, kInsertQueue, json::array({"op1", "k2", "{}", 3}));
  ASSERT_FALSE(dup_id);
  EXPECT_NE(dup_id.message().find("offline_mutation_queue.operation_id"), std::string::npos);

  const char* cache = "INSERT INTO cache_entries VALUES ('customers', 'a', 'x', 1)";
  ASSERT_TRUE(bridge->execute(kUrl, cache, json()));
  // The identical insert has no conflict clause, so the second run must fail and leave the count
  // at 1.
  EXPECT_FALSE(bridge->execute(kUrl, cache, json()));
  EXPECT_EQ(bridge->select(kUrl, "SELECT COUNT(*) AS n FROM offline_mutation_queue", json())->at(0),
            json({{"n", 1}}));
  EXPECT_EQ(bridge->select(kUrl, "SELECT COUNT(*) AS n FROM cache_entries", json())->at(0),
            json({{"n", 1}}));
}

TEST_F(SqlBridgeTest, BadStatementsAndValuesAreErrors) {
  auto bridge = make();
  ASSERT_TRUE(bridge->load(kUrl));
  struct bad_case {
    const char* query;
    json values;
    const char* message_part;
  };
  // Null values mean "none", but an object at the top level is refused, as are a boolean and an
  // object inside the array. SQLite compiles just the first statement of a text, so "SELECT 1;
  // DELETE ..." has to be refused explicitly or its tail would be silently ignored.
  const std::vector<bad_case> cases = {
      {"SELEC nonsense", json(), "syntax error"},
      {"SELECT * FROM no_such_table", json(), "no such table"},
      {"SELECT ?", json::array(), "expected 1 values, got 0"},
      {"SELECT ?", json::array({1, 2}), "expected 1 values, got 2"},
      {"SELECT ?", json::array({true}), "must be a text, a number or null"},
      {"SELECT ?", json::array({json::object()}), "must be a text, a number or null"},
      {"SELECT ?", json::object(), "values must be an array"},
      {"SELECT 1; DELETE FROM cache_entries", json(), "only one statement"},
      {"", json(), "no statement"},
  };
  for (const auto& c : cases) {
    auto r = bridge->select(kUrl, c.query, c.values);
    // Stops at the first case that succeeds, since there is no error message to read from it.
    ASSERT_FALSE(r) << c.query;
    EXPECT_NE(r.message().find(c.message_part), std::string::npos)
        << c.query << " -> " << r.message();
  }
}

TEST_F(SqlBridgeTest, NoMessageCanReachAnotherFile) {
  auto bridge = make();
  const fs::path outside = folder_ / "other.db";
  // The URL has to match exactly: a query suffix or a change of case is refused even where the
  // name is still cache.db.
  for (const char* url : {"sqlite:other.db", "sqlite:../other.db", "sqlite:/tmp/x.db",
                          "sqlite:file:other.db?mode=rwc", "sqlite:cache.db?mode=memory",
                          "sqlite::memory:", "SQLITE:cache.db", ""}) {
    EXPECT_FALSE(bridge->load(url)) << url;
  }
  // The database must be open first; otherwise the statements below would fail for lack of a
  // handle and prove nothing.
  ASSERT_TRUE(bridge->load(kUrl));
  const std::string path = outside.string();
  // The bare literals are wrapped in std::string because all elements of a braced list in a
  // range-for must have one type.
  for (const std::string& sql :
       {"ATTACH DATABASE '" + path + "' AS other", "VACUUM INTO '" + path + "'",
        std::string("VACUUM"), "PRAGMA temp_store_directory = '" + folder_.string() + "'",
        std::string("PRAGMA journal_mode = DELETE"),
        "SELECT load_extension('" + path + "')"}) {
    EXPECT_FALSE(bridge->execute(kUrl, sql, json())) << sql;
  }
  // Errors alone would not show that nothing was written, so the file itself is checked too.
  EXPECT_FALSE(fs::exists(outside));
}

TEST_F(SqlBridgeTest, HandleNeverLoadedOrClosedFails) {
  auto bridge = make();
  auto r = bridge->select(kUrl, "SELECT 1", json());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.message(), "database sqlite:cache.db is not loaded");
  EXPECT_FALSE(bridge->execute("sqlite:other.db", "SELECT 1", json()));
  ASSERT_TRUE(bridge->load(kUrl));
  // Closing with a null name closes the loaded database, as the failing select after it shows.
  ASSERT_TRUE(bridge->close(nullptr));
  EXPECT_FALSE(bridge->select(kUrl, "SELECT 1", json()));
  // Loading again after a close reopens the same file.
  ASSERT_TRUE(bridge->load(kUrl));
  EXPECT_TRUE(bridge->select(kUrl, "SELECT 1", json()));
}

TEST_F(SqlBridgeTest, NotADatabaseFailsToLoad) {
  fs::create_directories(db_file().parent_path());
  // SQLite would take an empty file for a new database, so the file is filled with 4096 bytes that
  // lack its header.
  std::ofstream(db_file()) << std::string(4096, 'x');
  auto bridge = make();
  auto r = bridge->load(kUrl);
  ASSERT_FALSE(r);
  EXPECT_NE(r.message().find("not a database"), std::string::npos) << r.message();
}

// The second load finds the migrations already recorded by the first and must still succeed. The
// insert is committed by the time execute() returns, so the other connection sees it at once.
TEST_F(SqlBridgeTest, TwoConnectionsShareTheFile) {
  auto first = make();
  auto second = make();
  ASSERT_TRUE(first->load(kUrl));
  ASSERT_TRUE(second->load(kUrl));
  ASSERT_TRUE(first->execute(kUrl, "INSERT INTO cache_entries VALUES ('t', 'k', 'p', 1)", json()));
  auto rows = second->select(kUrl, "SELECT cache_key FROM cache_entries", json());
  ASSERT_TRUE(rows);
  EXPECT_EQ(rows->size(), 1u);
}

}  // namespace
}  // namespace quorvia
