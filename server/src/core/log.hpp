#pragma once
// The server's only log. Lines name what happened (method, path, status); they never
// carry request bodies, headers, cookies, query strings or any credential.
#include <functional>
#include <mutex>
#include <string>

namespace quorvia {

class Log {
 public:
  using Sink = std::function<void(const std::string&)>;
  explicit Log(Sink sink) : sink_(std::move(sink)) {}
  void info(const std::string& line) {
    std::lock_guard lock(mu_);
    if (sink_) sink_(line);
  }

 private:
  std::mutex mu_;
  Sink sink_;
};

}  // namespace quorvia
