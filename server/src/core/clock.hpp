#pragma once
#include <cstdint>
#include <string>

namespace quorvia {

// Milliseconds since 1970-01-01 UTC.
std::int64_t now_ms();
// ISO 8601 UTC text with milliseconds, e.g. 2025-03-01T08:15:00.000Z.
std::string iso8601(std::int64_t ms);
inline std::string now_iso() { return iso8601(now_ms()); }

}  // namespace quorvia
