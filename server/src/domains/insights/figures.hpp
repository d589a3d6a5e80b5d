#pragma once
// Small read helpers shared by the dashboard and analytics overviews. Both read other
// domains' tables directly; a table that has not been built yet reads as empty.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "storage/db.hpp"

namespace quorvia::insights {

constexpr std::int64_t kDayMs = 24LL * 60 * 60 * 1000;
constexpr std::int64_t kZoneOffsetMs = 3LL * 60 * 60 * 1000;  // Africa/Nairobi, no DST

// The period being reported, [from, to), and the period of the same length before it.
struct Window {
  std::int64_t now = 0;
  int days = 30;
  std::string from, to, prior_from;
};
Window window_of(std::int64_t now, int days);

// True when the table exists and has every column named.
bool has_columns(storage::Db& db, const std::string& table,
                 std::initializer_list<const char*> columns);

// First column of the first row as an integer (0 when there is no row or it is null).
std::int64_t scalar(storage::Db& db, const std::string& sql, const std::vector<std::string>& args);

// Counts per local day of the window of the timestamps the query selects as column `t`
// (the caller's fixed SQL; only values are bound), oldest day first.
std::vector<std::int64_t> daily_counts(storage::Db& db, const std::string& sql,
                                       const std::vector<std::string>& args, const Window& w);

// Like daily_counts, summing column `v` instead of counting rows.
std::vector<std::int64_t> daily_sums(storage::Db& db, const std::string& sql,
                                     const std::vector<std::string>& args, const Window& w);

// The local day of each of the window's days, oldest first.
std::vector<std::string> window_days(const Window& w);

void bind_all(storage::Stmt& st, const std::vector<std::string>& args);

}  // namespace quorvia::insights
