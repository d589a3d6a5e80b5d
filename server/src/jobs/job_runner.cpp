/*
 * Runs background jobs kept as rows in the jobs table. enqueue() inserts a row and wakes the
 * worker; loop() calls run_one(), which leases one due row in a short transaction, runs its
 * handler outside that transaction, and passes the outcome to finish() for the next status. The
 * status column is the shared state between worker, operators and handlers, so retry(), cancel()
 * and finish() check it before or while changing it. mu_ guards the handler map and the two flags,
 * and is not held while a handler runs.
 */
#include "jobs/job_runner.hpp"

#include <algorithm>
#include <chrono>

#include "core/clock.hpp"
#include "core/crypto.hpp"

namespace quorvia::jobs {

using Json = nlohmann::json;

// Built once and never changed, so pointers from queue_info() stay valid for the rest of the
// program. The waiting and retry_wait words are also written out in the SQL of run_one(); a new
// word missing there would leave its jobs unclaimed. An empty retry_from or cancel_from means the
// operator action is refused for that queue.
const std::vector<QueueInfo>& queues() {
  static const std::vector<QueueInfo> all{
      {"automation",
       "queued",
       "queued",
       "processed",
       {"queued", "leased", "processed", "failed", "cancelled"},
       {"failed"},
       {"queued", "failed"}},
      {"broadcast",
       "queued",
       "retry_scheduled",
       "completed",
       {"queued", "leased", "completed", "retry_scheduled", "failed", "cancelled"},
       {},
       {}},
      {"media",
       "pending",
       "retry_scheduled",
       "completed",
       {"pending", "leased", "downloading", "validating", "scanning", "storing", "retry_scheduled",
        "completed", "quarantined", "failed", "cancelled"},
       {"failed"},
       {"pending", "retry_scheduled"}},
  };
  return all;
}

// Null for an unknown name: retry() and cancel() refuse it, while enqueue() and finish() fall back
// to "queued" and "completed".
const QueueInfo* queue_info(const std::string& queue) {
  for (const auto& q : queues()) {
    if (queue == q.name) return &q;
  }
  return nullptr;
}

// run_at_ms is a number in milliseconds, but the _at columns are text, which matters for the lease
// test in run_one().
storage::Migration jobs_migration(int number) {
  return storage::Migration{number, "jobs", R"SQL(
CREATE TABLE jobs (
  id TEXT PRIMARY KEY, queue TEXT NOT NULL, kind TEXT NOT NULL,
  organization_id TEXT REFERENCES organizations(id), payload TEXT NOT NULL DEFAULT '{}',
  status TEXT NOT NULL, attempts INTEGER NOT NULL DEFAULT 0,
  max_attempts INTEGER NOT NULL DEFAULT 3, run_at_ms INTEGER NOT NULL, last_error_code TEXT,
  last_error_summary TEXT, created_at TEXT NOT NULL, updated_at TEXT NOT NULL, finished_at TEXT);
CREATE INDEX jobs_due ON jobs(status, run_at_ms);
CREATE INDEX jobs_queue ON jobs(queue, created_at DESC);
)SQL"};
}

// A second registration for the same kind replaces the first.
void JobRunner::handle(const std::string& kind, Handler h) {
  std::lock_guard lock(mu_);
  handlers_[kind] = std::move(h);
}

std::string JobRunner::enqueue(const std::string& queue, const std::string& kind,
                               const std::optional<std::string>& organization_id,
                               const Json& payload, std::int64_t max_attempts,
                               std::int64_t delay_ms) {
  const QueueInfo* q = queue_info(queue);
  std::string id = crypto::new_id(), now = now_iso();
  auto st = db_.prepare(
      "INSERT INTO jobs (id, queue, kind, organization_id, payload, status, max_attempts, "
      "run_at_ms, created_at, updated_at) VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?9)");
  // At least one attempt is stored. With 0, run_one() would cap attempts at 0 and finish() would
  // shift by -1, which is undefined.
  st.bind(1, id)
      .bind(2, queue)
      .bind(3, kind)
      .bind(4, organization_id)
      .bind(5, payload.dump())
      .bind(6, q ? q->waiting : "queued")
      .bind(7, std::max<std::int64_t>(1, max_attempts))
      .bind(8, now_ms() + delay_ms)
      .bind(9, now);
  st.run();
  // This only shortens the wait. The worker's 250 ms poll finds the job anyway, for instance when
  // it is delayed or the caller commits later.
  wake();
  return id;
}

namespace {

bool among(const std::vector<std::string>& list, const std::string& s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

// Gives "queued, failed" for two entries and an empty string for none.
std::string joined(const std::vector<std::string>& list) {
  std::string out;
  for (const auto& s : list) out += (out.empty() ? "" : ", ") + s;
  return out;
}

}  // namespace

status JobRunner::retry(const std::string& queue, const std::string& id) {
  const QueueInfo* q = queue_info(queue);
  if (!q) return make_error(ErrorKind::invalid, "Unknown queue.", "queue");
  // The status is read and changed in one transaction, so the worker cannot lease the job in
  // between.
  storage::Transaction tx(db_);
  auto st = db_.prepare("SELECT status FROM jobs WHERE id = ?1 AND queue = ?2");
  st.bind(1, id).bind(2, queue);
  if (!st.step()) return make_error(ErrorKind::not_found, "Job not found.");
  std::string now_status = st.text(0);
  if (!among(q->retry_from, now_status)) {
    return make_error(ErrorKind::invalid,
                      q->retry_from.empty()
                          ? std::string("Jobs in the ") + q->name + " queue cannot be retried."
                          : "Only " + joined(q->retry_from) + " jobs can be retried; this job is " +
                                now_status + ".",
                      "id");
  }
  // Zeroing attempts gives the job its full number of tries again, starting now. The last error
  // stays on the row.
  auto up = db_.prepare(
      "UPDATE jobs SET status = ?2, attempts = 0, run_at_ms = ?3, finished_at = NULL, "
      "updated_at = ?4 WHERE id = ?1");
  up.bind(1, id).bind(2, q->waiting).bind(3, now_ms()).bind(4, now_iso());
  up.run();
  tx.commit();
  wake();
  return ok();
}

// No queue lists "leased" in cancel_from, so a running job is refused here.
status JobRunner::cancel(const std::string& queue, const std::string& id) {
  const QueueInfo* q = queue_info(queue);
  if (!q) return make_error(ErrorKind::invalid, "Unknown queue.", "queue");
  storage::Transaction tx(db_);
  auto st = db_.prepare("SELECT status FROM jobs WHERE id = ?1 AND queue = ?2");
  st.bind(1, id).bind(2, queue);
  if (!st.step()) return make_error(ErrorKind::not_found, "Job not found.");
  std::string now_status = st.text(0);
  if (!among(q->cancel_from, now_status)) {
    return make_error(ErrorKind::invalid,
                      q->cancel_from.empty()
                          ? std::string("Jobs in the ") + q->name + " queue cannot be cancelled."
                          : "Only " + joined(q->cancel_from) +
                                " jobs can be cancelled; this job is " + now_status + ".",
                      "id");
  }
  auto up = db_.prepare(
      "UPDATE jobs SET status = 'cancelled', finished_at = ?2, updated_at = ?2 WHERE id = ?1");
  up.bind(1, id).bind(2, now_iso());
  up.run();
  tx.commit();
  return ok();
}

void JobRunner::start() {
  std::lock_guard lock(mu_);
  // A second call while the worker exists does nothing. After stop() has joined it, start() works
  // again, and stopping_ must be cleared before the new thread looks at it.
  if (worker_.joinable()) return;
  stopping_ = false;
  worker_ = std::thread([this] { loop(); });
}

void JobRunner::stop() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  cv_.notify_all();
  // mu_ has to be released by now, because loop() needs it to see stopping_. The join waits for a
  // running handler to finish, so a handler must not call stop() itself.
  if (worker_.joinable()) worker_.join();
}

void JobRunner::wake() {
  {
    std::lock_guard lock(mu_);
    // The flag keeps a wake that arrives while the worker is busy; a notification alone would be
    // lost then.
    poked_ = true;
  }
  cv_.notify_all();
}

// Ends when nothing is due. A failed job with attempts left counts as a run and is not taken again
// until its back-off has passed.
int JobRunner::drain() {
  int n = 0;
  while (run_one()) ++n;
  return n;
}

void JobRunner::loop() {
  for (;;) {
    {
      std::lock_guard lock(mu_);
      if (stopping_) return;
    }
    bool ran = false;
    try {
      ran = run_one();
    } catch (...) {
      ran = false;  // the database is failing; try again on the next tick
    }
    // Goes straight on to the next job while there is work, checking stopping_ between jobs.
    if (ran) continue;
    std::unique_lock lock(mu_);
    // A wake during run_one() has already set poked_, so the wait returns at once and the table is
    // looked at again. The timeout covers jobs that become due with nobody calling wake().
    cv_.wait_for(lock, std::chrono::milliseconds(250), [this] { return stopping_ || poked_; });
    poked_ = false;
  }
}

bool JobRunner::run_one() {
  Job job;
  {
    storage::Transaction tx(db_);
    // AND binds tighter than OR, so run_at_ms limits only the waiting jobs and an old lease is
    // taken whatever its run time.
    auto st = db_.prepare(
        "SELECT id, queue, kind, organization_id, payload, attempts, max_attempts FROM jobs "
        "WHERE ((queue = 'media' AND status IN ('pending', 'retry_scheduled')) OR "
        "(queue <> 'media' AND status IN ('queued', 'retry_scheduled'))) AND run_at_ms <= ?1 "
        // A lease this old was left by a process that stopped mid-job: the work never finished.
        "OR (status = 'leased' AND updated_at < ?2) ORDER BY run_at_ms, created_at LIMIT 1");
    // updated_at is compared as text, so iso8601() and now_iso() must give the same sortable
    // format.
    st.bind(1, now_ms()).bind(2, iso8601(now_ms() - kLeaseMs));
    if (!st.step()) return false;
    job.id = st.text(0);
    job.queue = st.text(1);
    job.kind = st.text(2);
    job.organization_id = st.opt_text(3);
    // Parsing is told not to throw. An exception here would leave the row due and unclaimed, to be
    // picked first again each time; a bad payload becomes an empty object instead.
    job.payload = Json::parse(st.text(4), nullptr, false);
    if (!job.payload.is_object()) job.payload = Json::object();
    // The cap matters when a lease ran out on the last attempt: with 3 of 3 already counted, the
    // job runs again as attempt 3, not 4.
    job.attempts = std::min(st.integer(5) + 1, st.integer(6));
    job.max_attempts = st.integer(6);
    auto lease = db_.prepare(
        "UPDATE jobs SET status = 'leased', attempts = ?2, updated_at = ?3 WHERE id = ?1");
    // The attempt is counted before the work starts, so one cut short by a stopped process is
    // still counted. updated_at now marks when the lease began.
    lease.bind(1, job.id).bind(2, job.attempts).bind(3, now_iso());
    lease.run();
    tx.commit();
  }
  Handler h;
  {
    // The handler is copied and called without the lock. One that enqueues another job reaches
    // wake(), which locks mu_ and would otherwise deadlock.
    std::lock_guard lock(mu_);
    auto it = handlers_.find(job.kind);
    if (it != handlers_.end()) h = it->second;
  }
  // Stands if no handler is found, and takes the same back-off and retries as other failures.
  Outcome out = Outcome::failed("no_handler", "No worker handles " + job.kind + " jobs.");
  if (h) {
    // Exceptions become failed outcomes, so finish() still runs; otherwise the row would stay
    // leased until kLeaseMs had passed.
    try {
      out = h(job);
    } catch (const std::exception& e) {
      out = Outcome::failed("worker_error", e.what());
    } catch (...) {
      out = Outcome::failed("worker_error", "The worker stopped unexpectedly.");
    }
  }
  finish(job, out);
  return true;
}

void JobRunner::finish(const Job& job, const Outcome& out) {
  const QueueInfo* q = queue_info(job.queue);
  std::string now = now_iso();
  storage::Transaction tx(db_);
  // An operator may not touch a leased job, but the job's owner may have cancelled it meanwhile
  // (a broadcast cancelled while its dispatch ran): a job no longer leased is left as it is.
  if (out.hold_ms > 0) {
    auto st = db_.prepare(
        "UPDATE jobs SET status = ?2, attempts = ?3, run_at_ms = ?4, updated_at = ?5 "
        "WHERE id = ?1 AND status = 'leased'");
    st.bind(1, job.id)
        .bind(2, q ? q->waiting : "queued")
        .bind(3, job.attempts - 1)
        .bind(4, now_ms() + out.hold_ms)
        .bind(5, now);
    st.run();
  } else if (out.ok) {
    // Error columns from an earlier failed attempt are left in place.
    auto st = db_.prepare(
        "UPDATE jobs SET status = ?2, finished_at = ?3, updated_at = ?3 WHERE id = ?1 AND "
        "status = 'leased'");
    st.bind(1, job.id).bind(2, q ? q->done : "completed").bind(3, now);
    st.run();
  } else {
    bool again = job.attempts < job.max_attempts;
    // The delay doubles with each attempt: with max_attempts 3, the first failure waits 1 s, the
    // second 2 s, and the third is final. The shift stops at 16, which is 65,536 s or about 18
    // hours, so a large max_attempts cannot overflow it.
    std::int64_t delay = kBackoffMs << std::min<std::int64_t>(job.attempts - 1, 16);
    auto st = db_.prepare(
        "UPDATE jobs SET status = ?2, run_at_ms = ?3, last_error_code = ?4, "
        "last_error_summary = ?5, finished_at = ?6, updated_at = ?7 WHERE id = ?1 AND status = "
        "'leased'");
    // finished_at stays NULL while another attempt is due and is set only on the final failure.
    // The summary is cut to 500 bytes.
    st.bind(1, job.id)
        .bind(2, again ? (q ? q->retry_wait : "queued") : "failed")
        .bind(3, now_ms() + (again ? delay : 0))
        .bind(4, out.error_code)
        .bind(5, out.error_summary.substr(0, 500))
        .bind(6, again ? std::optional<std::string>() : std::optional<std::string>(now))
        .bind(7, now);
    st.run();
  }
  tx.commit();
}

}  // namespace quorvia::jobs
