/*
 * Turns a number of days into time bounds and runs callers' SQL, giving single numbers or one
 * value per local day. window_of fixes the period, the caller passes query values as text
 * arguments, and the daily helpers wrap the query, group its rows by day and line the groups up
 * with window_days.
 */
#include "domains/insights/figures.hpp"

#include <map>

#include "core/clock.hpp"

namespace quorvia::insights {

namespace {

// Shifting by the zone offset before formatting makes the date part the local one: 22:30 UTC on
// the 16th becomes 01:30 on the 17th.
std::string local_day(std::int64_t ms) { return iso8601(ms + kZoneOffsetMs).substr(0, 10); }

}  // namespace

Window window_of(std::int64_t now, int days) {
  Window w;
  w.now = now;
  w.days = days;
  // One millisecond past now, because the period excludes its end and a record stamped now must
  // still count.
  w.to = iso8601(now + 1);
  w.from = iso8601(now - days * kDayMs);
  w.prior_from = iso8601(now - 2 * days * kDayMs);
  return w;
}

bool has_columns(storage::Db& db, const std::string& table,
                 std::initializer_list<const char*> columns) {
  // pragma_table_info takes the table name as a bound value, so nothing is spliced in.
  auto st = db.prepare("SELECT name FROM pragma_table_info(?)");
  st.bind(1, table);
  std::vector<std::string> found;
  while (st.step()) found.push_back(st.text(0));
  if (found.empty()) return false;
  for (const char* c : columns) {
    bool seen = false;
    for (const auto& f : found) seen = seen || f == c;
    if (!seen) return false;
  }
  return true;
}

void bind_all(storage::Stmt& st, const std::vector<std::string>& args) {
  for (std::size_t i = 0; i < args.size(); ++i) st.bind(static_cast<int>(i + 1), args[i]);
}

std::int64_t scalar(storage::Db& db, const std::string& sql, const std::vector<std::string>& args) {
  auto st = db.prepare(sql);
  bind_all(st, args);
  if (!st.step() || st.is_null(0)) return 0;
  return st.integer(0);
}

std::vector<std::string> window_days(const Window& w) {
  std::vector<std::string> out;
  for (int i = w.days - 1; i >= 0; --i) out.push_back(local_day(w.now - i * kDayMs));
  return out;
}

static std::vector<std::int64_t> per_day_of(storage::Db& db, const std::string& aggregate,
                                            const std::string& sql,
                                            const std::vector<std::string>& args,
                                            const Window& w) {
  std::map<std::string, std::int64_t> per_day;
  // The +3 hours must agree with kZoneOffsetMs, or these keys stop matching window_days. The
  // aggregate and the query become part of the statement, so both must be fixed text.
  auto st = db.prepare("SELECT date(t, '+3 hours'), " + aggregate + " FROM (" + sql +
                       ") GROUP BY 1");
  bind_all(st, args);
  while (st.step()) per_day[st.text(0)] = st.integer(1);
  std::vector<std::int64_t> out;
  // A day without rows yields 0, so the result has w.days entries whatever the query finds.
  for (const auto& day : window_days(w)) out.push_back(per_day.count(day) ? per_day[day] : 0);
  return out;
}

std::vector<std::int64_t> daily_counts(storage::Db& db, const std::string& sql,
                                       const std::vector<std::string>& args, const Window& w) {
  return per_day_of(db, "count(*)", sql, args, w);
}

std::vector<std::int64_t> daily_sums(storage::Db& db, const std::string& sql,
                                     const std::vector<std::string>& args, const Window& w) {
  return per_day_of(db, "total(v)", sql, args, w);
}

}  // namespace quorvia::insights
