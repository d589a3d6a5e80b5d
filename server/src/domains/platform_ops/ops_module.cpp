/*
 * Puts the operations console on HTTP: it parses query parameters, checks the caller and hands the
 * work to one OpsService. A GET list request passes through guard, then window and filters, and
 * then a service method chosen by member pointer when the route was registered. Reads without
 * parameters skip the parsing, and the two job actions pass the caller, queue, job id and body
 * along. start must succeed before seeding or serving requests, because it sets the database
 * pointer and the service that both rely on.
 */
#include <charconv>

#include "core/clock.hpp"
#include "core/fields.hpp"
#include "domains/platform_ops/ops.hpp"
#include "domains/platform_ops/ops_service.hpp"

namespace quorvia::domains {

namespace {

using Json = nlohmann::json;
using http::Call;
using http::Reply;
using Op = std::function<result<Reply>(const Call&, OpsService&)>;

const std::string kBase = "/api/v1/platform-admin";

// Empty text gives the fallback, which is not range checked. Otherwise the whole text must be one
// number: for "12x" parsing stops at the x, so p is not the end and the call fails. Overflow is
// reported through ec, and "-1" parses but falls below a lo of 0.
result<std::int64_t> number(const Call& c, const std::string& name, std::int64_t fallback,
                            std::int64_t lo, std::int64_t hi) {
  std::string text = c.query(name);
  if (text.empty()) return fallback;
  std::int64_t v = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || p != text.data() + text.size() || v < lo || v > hi) {
    return make_error(ErrorKind::invalid,
                      name + " must be a whole number from " + std::to_string(lo) + " to " +
                          std::to_string(hi) + ".",
                      name);
  }
  return v;
}

// Stops at the first bad value, so a wrong limit is reported before a wrong offset. The upper
// bounds also keep offset + limit far from overflow where lists add them.
result<OpsWindow> window(const Call& c) {
  auto limit = number(c, "limit", 20, 1, 100);
  if (!limit) return limit.error();
  auto offset = number(c, "offset", 0, 0, 1'000'000'000);
  if (!offset) return offset.error();
  return OpsWindow{*limit, *offset};
}

result<OpsFilters> filters(const Call& c) {
  OpsFilters f;
  // Pairs each query name with the member it fills. A new filter has to be added here, or its
  // field stays empty and the lists ignore it.
  std::pair<const char*, std::string*> fields[] = {{"search", &f.search},
                                                   {"status", &f.status},
                                                   {"kind", &f.kind},
                                                   {"queue", &f.queue},
                                                   {"severity", &f.severity},
                                                   {"priority", &f.priority},
                                                   {"category", &f.category},
                                                   {"workspace_id", &f.workspace_id},
                                                   {"actor_id", &f.actor_id},
                                                   {"action", &f.action},
                                                   {"target_type", &f.target_type},
                                                   {"date_from", &f.date_from},
                                                   {"date_to", &f.date_to},
                                                   {"health_status", &f.health_status}};
  for (auto& [name, out] : fields) {
    *out = trim(c.query(name));
    // Measured after trimming, so surrounding blanks do not count. A list route checks all these
    // names, even those its own query does not use.
    if (char_count(*out) > 200) {
      return make_error(ErrorKind::invalid, std::string(name) + " must be at most 200 characters.",
                        name);
    }
  }
  return f;
}

using ListOp = result<Json> (OpsService::*)(const OpsFilters&, OpsWindow);

class PlatformOpsModule : public Module {
 public:
  const char* name() const override { return "platform_ops"; }
  std::vector<storage::Migration> migrations() const override { return {jobs::jobs_migration(26)}; }

  // Fails when no job runner is registered yet, so whatever provides it must come first. The
  // service keeps working with the runner, database and audit objects of the platform, and is
  // built once here.
  status start(Platform& p) override {
    auto* runner = p.registry.find<jobs::JobRunner>();
    if (!runner) return make_error(ErrorKind::internal, "platform_ops: jobs are not available");
    db_ = &p.db;
    service_ = std::make_unique<OpsService>(p.db, *runner, p.audit, now_ms());
    return ok();
  }

  // Demo queue rows in every state; queued ones wait far ahead so they stay visible.
  status seed(Platform&, SeedWorkspace& ws) override {
    auto it = ws.data.find("jobs");
    // Seed data without a "jobs" array is not an error; the workspace simply gets no demo jobs.
    if (it == ws.data.end() || !it->is_array()) return ok();
    std::int64_t now = now_ms();
    for (const auto& j : *it) {
      std::int64_t ago = j.value("minutes_ago", 0) * 60'000;
      std::string status = j.value("status", "queued");
      // These three states count as not yet run: they get a future run time and no finish time.
      bool waiting = status == "queued" || status == "pending" || status == "retry_scheduled";
      auto st = db_->prepare(
          "INSERT INTO jobs (id, queue, kind, organization_id, payload, status, attempts, "
          "max_attempts, run_at_ms, last_error_code, last_error_summary, created_at, updated_at, "
          "finished_at) VALUES (lower(hex(randomblob(16))),?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,"
          "?12,?13)");
      std::string created = iso8601(now - ago);
      // Halfway between creation and now: with minutes_ago 60, the row was created an hour ago and
      // updated 30 minutes ago. A finished row reuses this as its finish time.
      std::string updated = iso8601(now - ago / 2);
      // A leased job is neither waiting nor done, so it gets a past run time but no finish time.
      bool finished = !waiting && status != "leased";
      // The year added for waiting rows is multiplied as std::int64_t because 365 days in
      // milliseconds exceed a 32-bit int. Missing error fields are bound as NULL rather than as
      // empty text.
      st.bind(1, j.value("queue", "automation"))
          .bind(2, j.value("kind", "automation.run"))
          .bind(3, ws.organization_id)
          .bind(4, j.value("payload", Json::object()).dump())
          .bind(5, status)
          .bind(6, j.value("attempts", 0))
          .bind(7, j.value("max_attempts", 3))
          .bind(8, waiting ? now + std::int64_t{365} * 24 * 3600 * 1000 : now - ago)
          .bind(9, j.contains("error_code") ? std::optional<std::string>(j.value("error_code", ""))
                                            : std::nullopt)
          .bind(10, j.contains("error_summary")
                        ? std::optional<std::string>(j.value("error_summary", ""))
                        : std::nullopt)
          .bind(11, created)
          .bind(12, updated)
          .bind(13, finished ? std::optional<std::string>(updated) : std::nullopt);
      if (auto r = st.run(); !r) return r;
    }
    return ok();
  }

  void routes(http::Router& r) override {
    // Every GET route goes through here and so gets both the sign-in requirement and guard.
    auto get = [&](const std::string& path, Op op) {
      r.get(kBase + path, http::signed_in(), guard(std::move(op)));
    };
    // The member pointer is captured by value because the handler outlives this call to routes.
    // Paging is checked before filters, and errors from the service method travel back inside its
    // result.
    auto list = [&](const std::string& path, ListOp m) {
      get(path, [m](const Call& c, OpsService& s) -> result<Reply> {
        auto w = window(c);
        if (!w) return w.error();
        auto f = filters(c);
        if (!f) return f.error();
        return http::reply((s.*m)(*f, *w));
      });
    };
    auto fixed = [&](const std::string& path, Json (OpsService::*m)()) {
      get(path, [m](const Call&, OpsService& s) -> result<Reply> { return Reply::json((s.*m)()); });
    };
    list("/subscriptions", &OpsService::subscriptions);
    list("/invoices", &OpsService::invoices);
    fixed("/billing/overview", &OpsService::billing_overview);
    fixed("/jobs/summary", &OpsService::jobs_summary);
    list("/jobs", &OpsService::jobs);
    fixed("/incidents/summary", &OpsService::incidents_summary);
    list("/incidents", &OpsService::incidents);
    fixed("/global-configuration", &OpsService::global_configuration);
    fixed("/analytics/overview", &OpsService::analytics_overview);
    get("/analytics/trend", [](const Call& c, OpsService& s) -> result<Reply> {
      auto days = number(c, "days", 30, 1, 90);
      if (!days) return days.error();
      return Reply::json(s.analytics_trend(*days));
    });
    fixed("/workspace-health/summary", &OpsService::workspace_health_summary);
    list("/workspace-health", &OpsService::workspace_health);
    fixed("/support-cases/summary", &OpsService::support_cases_summary);
    list("/support-cases", &OpsService::support_cases);
    list("/audit", &OpsService::audit);
    // One pass registers retry and the next cancel. The id is the path's only capture and cannot
    // contain a slash; the queue comes from the query string, not the body.
    for (bool retry : {true, false}) {
      r.post(kBase + "/jobs/([^/]+)/" + (retry ? "retry" : "cancel"), http::signed_in().with_body(),
             guard([retry](const Call& c, OpsService& s) -> result<Reply> {
               std::string queue = trim(c.query("queue"));
               auto st = retry ? s.retry_job(*c.auth, queue, c.path_param(1), c.body)
                               : s.cancel_job(*c.auth, queue, c.path_param(1), c.body);
               if (!st) return st.error();
               return Reply::empty();
             }));
    }
  }

 private:
  // Platform operators only, never from inside a support session.
  http::Handler guard(Op op) {
    // Reads service_ when a request arrives, not when the route is registered, so routes may be
    // set up before start but not served. The handler captures this, so the module must outlive
    // the router. c.auth is used without a null check, which makes http::signed_in() a
    // precondition.
    return [this, op = std::move(op)](const Call& c) -> result<Reply> {
      if (!c.auth->is_superuser || c.auth->in_support_session()) {
        return make_error(ErrorKind::forbidden, "Platform administrator access is required.");
      }
      return op(c, *service_);
    };
  }

  // Null until start has run; seed uses it directly.
  storage::Db* db_ = nullptr;
  std::unique_ptr<OpsService> service_;
};

}  // namespace

std::unique_ptr<Module> platform_ops_module() { return std::make_unique<PlatformOpsModule>(); }

}  // namespace quorvia::domains
