#pragma once
// Channel connections, WhatsApp templates and webhook deliveries of every workspace, read from
// the channel records for platform operators.
#include <nlohmann/json.hpp>
#include <string>

#include "core/result.hpp"
#include "storage/db.hpp"

namespace quorvia {

struct ChannelFilter {
  std::string status, search, channel, workspace_id, connection_id, category, event_type;
  std::int64_t limit = 20, offset = 0;
};

class ChannelSafety {
 public:
  explicit ChannelSafety(storage::Db& db) : db_(db) {}

  nlohmann::json summary();
  nlohmann::json connections(const ChannelFilter& f);
  result<nlohmann::json> detail(const std::string& channel, const std::string& id);
  nlohmann::json templates_summary();
  nlohmann::json templates(const ChannelFilter& f);
  nlohmann::json webhooks_summary();
  nlohmann::json webhooks(const ChannelFilter& f);

 private:
  storage::Db& db_;
};

}  // namespace quorvia
