/*
 * Keeps a failure count per key in memory and turns it into a waiting time. An attempt is checked
 * with refusal first and its result reported through failed or succeeded. These three share one
 * map under one mutex, and the caller supplies the time in milliseconds.
 */
#include "identity/failure_throttle.hpp"

#include <algorithm>

namespace quorvia {

namespace {
constexpr std::size_t kMaxEntries = 100000;

// Rounds up so the text never understates the wait: 1 ms reads as 1 second, and 119001 ms becomes
// 120 seconds, shown as 2 minutes.
std::string wait_text(std::int64_t ms) {
  std::int64_t seconds = std::max<std::int64_t>(1, (ms + 999) / 1000);
  if (seconds < 120) return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
  return std::to_string((seconds + 59) / 60) + " minutes";
}
}  // namespace

std::optional<AppError> FailureThrottle::refusal(const std::string& key, std::int64_t now) {
  std::lock_guard lock(mu_);
  auto it = entries_.find(key);
  if (it == entries_.end() || it->second.next_try <= now) return std::nullopt;
  return make_error(ErrorKind::rate_limited, "Too many failed attempts. Try again in " +
                                                 wait_text(it->second.next_try - now) + ".");
}

void FailureThrottle::failed(const std::string& key, std::int64_t now) {
  std::lock_guard lock(mu_);
  if (entries_.size() >= kMaxEntries) forget_stale(now);
  Entry& e = entries_[key];
  if (e.failures > 0 && now - e.last_failure > kLockMs) e = Entry{};
  ++e.failures;
  e.last_failure = now;
  // The fifth failure costs 1 second, the ninth 16 seconds, the tenth 15 minutes.
  if (e.failures >= kLockAfter) {
    e.next_try = now + kLockMs;
  } else if (e.failures >= kFreeFailures) {
    e.next_try = now + (std::int64_t{1000} << (e.failures - kFreeFailures));
  }
}

void FailureThrottle::succeeded(const std::string& key) {
  std::lock_guard lock(mu_);
  entries_.erase(key);
}

// Expects mu_ to be held already, as failed does; locking again here would deadlock.
void FailureThrottle::forget_stale(std::int64_t now) {
  std::erase_if(entries_, [now](const auto& kv) {
    return now - kv.second.last_failure > kLockMs && kv.second.next_try <= now;
  });
  // Still full (a flood of distinct keys): drop the entries that are not holding a wait.
  if (entries_.size() >= kMaxEntries) {
    std::erase_if(entries_, [now](const auto& kv) { return kv.second.next_try <= now; });
  }
}

}  // namespace quorvia
