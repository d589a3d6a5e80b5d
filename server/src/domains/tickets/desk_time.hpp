#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace quorvia::desk {

// The workspace's default zone (Africa/Nairobi keeps UTC+3 all year): a due time typed
// without a zone is read as local time there.
constexpr int kWorkspaceOffsetMinutes = 180;

// Reads "YYYY-MM-DDTHH:MM[:SS[.fff]]" with "Z", "+HH:MM", "-HH:MM" or no zone; answers
// milliseconds since 1970 UTC, or nothing for any other text or an impossible date.
std::optional<std::int64_t> parse_time(const std::string& text);

}  // namespace quorvia::desk
