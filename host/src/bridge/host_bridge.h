#pragma once
// The one message channel between the interface and the host. A message is the
// JSON text of {id, cmd, args}; the answer is the JSON text of the result, or an
// error text. Answers are always delivered on the main loop.
#include <functional>
#include <string>
#include <string_view>

#include "bridge/sql_bridge.h"
#include "core/result.h"
#include "core/services.h"
#include "core/work_queue.h"

namespace quorvia {

using reply_fn = std::function<void(result<std::string>)>;

inline constexpr size_t kMaxMessageBytes = 16 * 1024 * 1024;

class host_bridge {
 public:
  host_bridge(sql_bridge& sql, credential_store& credentials, url_opener& opener,
              dispatcher dispatch);
  host_bridge(const host_bridge&) = delete;
  host_bridge& operator=(const host_bridge&) = delete;

  // Called on the main loop; `reply` is called exactly once, later, on the main loop.
  void handle(std::string_view message, reply_fn reply);

 private:
  void run_sql(const std::string& cmd, nlohmann::json args, reply_fn reply);
  void run_credential(const std::string& cmd, nlohmann::json args, reply_fn reply);
  void answer_later(reply_fn reply, result<std::string> answer);

  sql_bridge& sql_;
  credential_store& credentials_;
  url_opener& opener_;
  dispatcher dispatch_;
  // Declared last so their threads stop before the members they use go away.
  work_queue sql_queue_;
  work_queue credential_queue_;
};

}  // namespace quorvia
