/*
 * Reads the system clock as epoch milliseconds and formats such counts as UTC text.
 */
#include "core/clock.hpp"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace quorvia {

std::int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string iso8601(std::int64_t ms) {
  std::time_t secs = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  // Fills a local tm, so concurrent calls share no static buffer.
  gmtime_r(&secs, &tm);
  char buf[64];
  // tm counts years from 1900 and months from 0.
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                static_cast<int>(ms % 1000));
  return buf;
}

}  // namespace quorvia
