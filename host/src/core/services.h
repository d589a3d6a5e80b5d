#pragma once
// Seams between the portable host logic and the platform backend.
#include <functional>
#include <optional>
#include <string>

#include "core/result.h"

namespace quorvia {

using task = std::function<void()>;

// Runs a task on the main loop (the only thread that may touch the window).
using dispatcher = std::function<void(task)>;

// Keeps a secret per account in the system's credential manager. Calls block and
// are made from a worker thread.
class credential_store {
 public:
  virtual ~credential_store() = default;
  virtual result<std::optional<std::string>> get(const std::string& account) = 0;
  virtual result<unit> set(const std::string& account, const std::string& secret) = 0;
  virtual result<unit> remove(const std::string& account) = 0;
};

// Hands a URL to the system's default handler. Called on the main loop.
class url_opener {
 public:
  virtual ~url_opener() = default;
  virtual result<unit> open(const std::string& url) = 0;
};

}  // namespace quorvia
