/*
 * Serves two read-only JSON endpoints, one for the dashboard and one for analytics. Each handler
 * parses its period from the query string, returns the error if that fails, and otherwise computes
 * the overview for the caller over a window ending at the moment of the request. The module keeps
 * just a database pointer, which start must set before routes runs.
 */
#include "core/clock.hpp"
#include "domains/insights/insights.hpp"
#include "domains/insights/overviews.hpp"

namespace quorvia::domains {

namespace {

using http::Call;
using http::needs;
using http::Reply;

constexpr int kMaxAnalyticsDays = 365;

result<int> range_days(const Call& c) {
  const std::string range = c.query("range");
  if (range.empty() || range == "30d") return 30;
  if (range == "7d") return 7;
  if (range == "90d") return 90;
  return make_error(ErrorKind::invalid, "range must be 7d, 30d or 90d.", "range");
}

result<int> analytics_days(const Call& c) {
  const std::string text = c.query("days");
  if (text.empty()) return 30;
  // The length is limited before std::stoi runs, so the conversion cannot overflow, and text with
  // a non-digit becomes 0, which the range check rejects. "365" passes, while "366", "1000" and
  // "7d" all give the same error.
  bool digits = text.size() <= 3;
  for (char ch : text) digits = digits && ch >= '0' && ch <= '9';
  const int days = digits ? std::stoi(text) : 0;
  if (days < 1 || days > kMaxAnalyticsDays) {
    return make_error(ErrorKind::invalid,
                      "days must be a whole number from 1 to " +
                          std::to_string(kMaxAnalyticsDays) + ".",
                      "days");
  }
  return days;
}

class InsightsModule : public Module {
 public:
  const char* name() const override { return "insights"; }

  // Indexes for the overviews' range counts, queue figures and per-member workloads.
  std::vector<storage::Migration> migrations() const override {
    // These tables belong to other domains and must exist before this migration runs, since CREATE
    // INDEX fails on a missing table. Each index leads with organization_id, so a query for one
    // workspace can go straight to its rows and then narrow by the columns that follow.
    return {{16, "insights_indexes", R"SQL(
CREATE INDEX customers_org_created ON customers(organization_id, created_at);
CREATE INDEX orders_org_updated ON orders(organization_id, status, updated_at);
CREATE INDEX tickets_org_resolved ON tickets(organization_id, resolved_at);
CREATE INDEX tickets_org_due ON tickets(organization_id, due_at);
CREATE INDEX tickets_org_assignee ON tickets(organization_id, assigned_membership_id, status);
CREATE INDEX tasks_org_due ON tasks(organization_id, due_at);
CREATE INDEX tasks_org_assignee ON tasks(organization_id, assigned_membership_id, status);
CREATE INDEX memberships_org_status ON memberships(organization_id, status);
CREATE INDEX broadcasts_org_started ON broadcasts(organization_id, started_at);
CREATE INDEX audit_events_org_actor ON audit_events(organization_id, actor_id, created_at DESC);
)SQL"}};
  }

  status start(Platform& p) override {
    db_ = &p.db;
    return ok();
  }

  void routes(http::Router& r) override {
    // The handlers refer to the database itself and not to this module, so they stay valid after
    // routes returns.
    storage::Db& db = *db_;
    r.get("/api/v1/dashboard/overview", needs("dashboard.view"),
          [&db](const Call& c) -> result<Reply> {
            auto days = range_days(c);
            if (!days) return days.error();
            return Reply::json(
                insights::dashboard_overview(db, *c.auth, insights::window_of(now_ms(), *days)));
          });
    r.get("/api/v1/analytics/overview", needs("analytics.view"),
          [&db](const Call& c) -> result<Reply> {
            auto days = analytics_days(c);
            if (!days) return days.error();
            return Reply::json(
                insights::analytics_overview(db, *c.auth, insights::window_of(now_ms(), *days)));
          });
  }

 private:
  storage::Db* db_ = nullptr;
};

}  // namespace

std::unique_ptr<Module> insights_module() { return std::make_unique<InsightsModule>(); }

}  // namespace quorvia::domains
