#pragma once
// Durable background work: rows in the jobs table, claimed by one worker thread when due,
// retried with back-off, then left failed for an operator to retry or cancel.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/result.hpp"
#include "storage/db.hpp"
#include "storage/migration.hpp"

namespace quorvia::jobs {

// The three queues and their own status words (the console shows them as they are).
struct QueueInfo {
  const char* name;
  const char* waiting;     // due work waits here
  const char* retry_wait;  // a failed attempt with attempts left waits here
  const char* done;
  std::vector<std::string> statuses, retry_from, cancel_from;
};
const QueueInfo* queue_info(const std::string& queue);
const std::vector<QueueInfo>& queues();

struct Job {
  std::string id, queue, kind;
  std::optional<std::string> organization_id;
  nlohmann::json payload = nlohmann::json::object();
  std::int64_t attempts = 0, max_attempts = 3;
};

struct Outcome {
  bool ok = true;
  std::string error_code, error_summary;
  std::int64_t hold_ms = 0;  // > 0: not run now; waits this long without using an attempt
  static Outcome done() { return {}; }
  static Outcome failed(std::string code, std::string summary) {
    return {false, std::move(code), std::move(summary), 0};
  }
  static Outcome held(std::int64_t ms) { return {true, {}, {}, ms}; }
};

using Handler = std::function<Outcome(const Job&)>;

storage::Migration jobs_migration(int number);

class JobRunner {
 public:
  static constexpr std::int64_t kBackoffMs = 1000;
  static constexpr std::int64_t kLeaseMs = 5 * 60 * 1000;

  explicit JobRunner(storage::Db& db) : db_(db) {}
  ~JobRunner() { stop(); }
  JobRunner(const JobRunner&) = delete;
  JobRunner& operator=(const JobRunner&) = delete;

  // Register before start(); a job whose kind has no handler fails with "no_handler".
  void handle(const std::string& kind, Handler h);
  // Inside the caller's transaction when there is one: the job exists only if the write does.
  std::string enqueue(const std::string& queue, const std::string& kind,
                      const std::optional<std::string>& organization_id,
                      const nlohmann::json& payload, std::int64_t max_attempts = 3,
                      std::int64_t delay_ms = 0);
  // Operator controls; refused (conflict) outside the queue's allowed statuses.
  status retry(const std::string& queue, const std::string& id);
  status cancel(const std::string& queue, const std::string& id);

  void start();
  void stop();
  // Runs every due job now on the calling thread (for start-up and tests); answers how many ran.
  int drain();

 private:
  void loop();
  bool run_one();
  void finish(const Job& job, const Outcome& out);
  void wake();

  storage::Db& db_;
  std::map<std::string, Handler> handlers_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool stopping_ = false, poked_ = false;
  std::thread worker_;
};

}  // namespace quorvia::jobs
