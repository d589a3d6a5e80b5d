#pragma once
// Slows guessing: failures are counted per key (an account's address, an account's second
// factor) across sign-in attempts. The first few are free; after that each failure makes the
// next try wait longer, and enough of them lock the key for a while. A quiet spell forgets it.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "core/result.hpp"

namespace quorvia {

class FailureThrottle {
 public:
  static constexpr int kFreeFailures = 5;
  static constexpr int kLockAfter = 10;
  static constexpr std::int64_t kLockMs = 15 * 60 * 1000;

  // The refusal to answer instead of trying, while the key must wait; none when it may try.
  std::optional<AppError> refusal(const std::string& key, std::int64_t now);
  void failed(const std::string& key, std::int64_t now);
  void succeeded(const std::string& key);

 private:
  struct Entry {
    int failures = 0;
    std::int64_t last_failure = 0;
    std::int64_t next_try = 0;
  };
  void forget_stale(std::int64_t now);

  std::mutex mu_;
  std::unordered_map<std::string, Entry> entries_;
};

}  // namespace quorvia
