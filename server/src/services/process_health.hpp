#pragma once
// The running process as an operator sees it: uptime, database size and checks, queue depth,
// error counts, channel connection states. Secret-free by construction: only counts and states.
#include <nlohmann/json.hpp>

#include "storage/db.hpp"

namespace quorvia {

nlohmann::json process_health(storage::Db& db);
// The deployment's live-send gates, read from the environment (never stored, never changed here).
nlohmann::json live_send_gates();

}  // namespace quorvia
