#pragma once
// Start-up timestamps on stderr when QUORVIA_TRACE_START is set: milliseconds since the
// process began, to see where the time to the first screen goes.
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace quorvia::start_trace {

inline std::chrono::steady_clock::time_point origin() {
  static const auto at = std::chrono::steady_clock::now();
  return at;
}

inline bool enabled() {
  static const bool on = std::getenv("QUORVIA_TRACE_START") != nullptr;
  return on;
}

inline void mark(const char* what, const char* detail = "") {
  if (!enabled()) return;
  using ms = std::chrono::duration<double, std::milli>;
  const auto now = std::chrono::steady_clock::now();
  // The monotonic reading lines these up with other programs' clocks.
  std::fprintf(stderr, "quorvia start %8.1f ms (monotonic %.1f) %s %s\n",
               ms(now - origin()).count(), ms(now.time_since_epoch()).count(), what, detail);
}

}  // namespace quorvia::start_trace
