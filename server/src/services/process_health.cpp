#include "services/process_health.hpp"

#include <cstdlib>
#include <map>
#include <string>

#include "core/clock.hpp"
#include "routes/errors.hpp"

namespace quorvia {

namespace {

// Set during static initialisation, before main runs, so uptime counts from program load and not
// from the first health request.
const std::int64_t kProcessStartedMs = now_ms();

bool table_exists(storage::Db& db, const std::string& name) {
  auto st = db.prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1");
  st.bind(1, name);
  return st.step();
}

std::int64_t pragma_int(storage::Db& db, const std::string& name) {
  auto st = db.prepare("PRAGMA " + name);
  return st.step() ? st.integer(0) : 0;
}

bool env_on(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return false;
  std::string s(v);
  // The match is exact: "True", "YES" or "1 " count as off, as does an unset variable.
  return s == "1" || s == "true" || s == "TRUE" || s == "yes" || s == "on";
}

}  // namespace

nlohmann::json process_health(storage::Db& db) {
  using Json = nlohmann::json;
  std::string quick = "unknown";
  {
    auto st = db.prepare("PRAGMA quick_check");
    // SQLite answers the single row "ok" for a sound file, otherwise rows describing problems, of
    // which the first is kept and reported.
    if (st.step()) quick = st.text(0);
  }
  std::int64_t pages = pragma_int(db, "page_count"), page_size = pragma_int(db, "page_size");
  std::int64_t freelist = pragma_int(db, "freelist_count");
  Json queues = Json::object();
  std::int64_t depth = 0, failed_jobs = 0;
  // If the table does not exist, the query is skipped and the queue figures stay empty and zero.
  if (table_exists(db, "jobs")) {
    // A comparison is 0 or 1 in SQLite, so SUM counts the matching rows. Leased jobs are shown by
    // queue but are not part of depth.
    auto st = db.prepare(
        "SELECT queue, SUM(status IN ('queued', 'pending', 'retry_scheduled')), "
        "SUM(status = 'failed'), SUM(status = 'leased') FROM jobs GROUP BY queue");
    while (st.step()) {
      queues[st.text(0)] = {
          {"waiting", st.integer(1)}, {"failed", st.integer(2)}, {"leased", st.integer(3)}};
      depth += st.integer(1);
      failed_jobs += st.integer(2);
    }
  }
  Json channels = Json::object();
  if (table_exists(db, "channel_connections")) {
    // The groups can overlap: an active connection that still has a last_error_code counts under
    // both active and errors, so the figures need not add up to total.
    auto st = db.prepare(
        "SELECT channel, COUNT(*), SUM(status = 'active'), "
        "SUM(status = 'error' OR (last_error_code IS NOT NULL AND status <> 'disconnected')), "
        "SUM(status IN ('disabled', 'disconnected')) FROM channel_connections GROUP BY channel "
        "ORDER BY channel");
    while (st.step()) {
      channels[st.text(0)] = {{"total", st.integer(1)},
                              {"active", st.integer(2)},
                              {"errors", st.integer(3)},
                              {"disabled", st.integer(4)}};
    }
  }
  const char* env = std::getenv("QUORVIA_ENVIRONMENT");
  std::int64_t now = now_ms();
  return Json{{"database_status", quick == "ok" ? "ok" : "degraded"},
              {"api_status", "ok"},
              {"environment", env && *env ? env : "local"},
              {"channels", channels},
              {"uptime_seconds", (now - kProcessStartedMs) / 1000},
              {"started_at", iso8601(kProcessStartedMs)},
              {"database",
               {{"size_bytes", pages * page_size},
                {"free_bytes", freelist * page_size},
                {"quick_check", quick}}},
              {"queues", {{"depth", depth}, {"failed", failed_jobs}, {"by_queue", queues}}},
              {"errors", {{"server_errors", http::server_error_count()}}}};
}

nlohmann::json live_send_gates() {
  return {{"meta_live_mode", env_on("QUORVIA_META_LIVE_MODE")},
          {"meta_allow_live_send", env_on("QUORVIA_META_ALLOW_LIVE_SEND")},
          {"meta_whatsapp_live_send_enabled", env_on("QUORVIA_META_WHATSAPP_LIVE_SEND")},
          {"meta_instagram_live_send_enabled", env_on("QUORVIA_META_INSTAGRAM_LIVE_SEND")},
          {"meta_facebook_live_send_enabled", env_on("QUORVIA_META_FACEBOOK_LIVE_SEND")},
          {"mcp_live_actions_enabled", env_on("QUORVIA_MCP_LIVE_ACTIONS")}};
}

}  // namespace quorvia
