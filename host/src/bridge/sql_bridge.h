#pragma once
// The host SQL bridge over cache.db. Every call here is synchronous and is
// meant to run on the bridge's worker thread; the message layer makes it async.
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bridge/migrations.h"
#include "core/result.h"

namespace quorvia {

struct sqlite_closer {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using sqlite_ptr = std::unique_ptr<sqlite3, sqlite_closer>;

struct exec_result {
  long long rows_affected = 0;
  long long last_insert_id = 0;
};

class sql_bridge {
 public:
  // `folder` is the per-user configuration folder; only `url` can ever be opened,
  // as the file `file_name` inside it.
  sql_bridge(std::filesystem::path folder, std::string url, std::string file_name,
             std::vector<migration> migrations);
  sql_bridge(const sql_bridge&) = delete;
  sql_bridge& operator=(const sql_bridge&) = delete;

  result<std::string> load(const std::string& url);
  result<exec_result> execute(const std::string& db, const std::string& query,
                              const nlohmann::json& values);
  result<nlohmann::json> select(const std::string& db, const std::string& query,
                                const nlohmann::json& values);
  result<bool> close(const std::string* db);

 private:
  result<sqlite3*> handle_for(const std::string& db);
  result<unit> apply_migrations(sqlite3* db);

  std::mutex mutex_;
  std::filesystem::path folder_;
  std::string url_;
  std::string file_name_;
  std::vector<migration> migrations_;
  sqlite_ptr db_;
};

}  // namespace quorvia
