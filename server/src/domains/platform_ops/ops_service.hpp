/*
 * Declares the operations service behind the operator console, with the paging and filter types
 * its lists take. Methods taking OpsFilters return a result, since an unknown filter word can be
 * refused, while the summaries return plain JSON. Retrying and cancelling return a status and meet
 * in the private job_action. The service works on a database, job runner and audit log owned
 * elsewhere, so all three must outlive it.
 */
#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "domains/platform/platform_store.hpp"
#include "identity/auth_context.hpp"
#include "jobs/job_runner.hpp"
#include "services/audit_log.hpp"
#include "storage/db.hpp"

namespace quorvia {

// The offset counts rows to skip, not pages: with limit 20 the third page starts at offset 40.
struct OpsWindow {
  std::int64_t limit = 20, offset = 0;
};

// Filters arrive already trimmed; the service checks their vocabularies.
struct OpsFilters {
  // One struct serves all the lists, and each reads only the fields it knows. An unset field means
  // no restriction, except that the job list falls back to the automation queue.
  std::string search, status, kind, queue, severity, priority, category, workspace_id;
  std::string actor_id, action, target_type, date_from, date_to, health_status;
};

class OpsService {
 public:
  OpsService(storage::Db& db, jobs::JobRunner& jobs, AuditLog& audit, std::int64_t started_ms)
      : db_(db), store_(db), jobs_(jobs), audit_(audit), started_ms_(started_ms) {}

  result<nlohmann::json> subscriptions(const OpsFilters& f, OpsWindow w);
  result<nlohmann::json> invoices(const OpsFilters& f, OpsWindow w);
  nlohmann::json billing_overview();

  nlohmann::json jobs_summary();
  result<nlohmann::json> jobs(const OpsFilters& f, OpsWindow w);
  // The body must carry a reason of 10 to 500 characters, which goes into the audit entries.
  status retry_job(const AuthContext& op, const std::string& queue, const std::string& id,
                   const nlohmann::json& body);
  status cancel_job(const AuthContext& op, const std::string& queue, const std::string& id,
                    const nlohmann::json& body);

  nlohmann::json incidents_summary();
  result<nlohmann::json> incidents(const OpsFilters& f, OpsWindow w);

  nlohmann::json health();
  nlohmann::json global_configuration();

  nlohmann::json analytics_overview();
  nlohmann::json analytics_trend(std::int64_t days);
  nlohmann::json workspace_health_summary();
  result<nlohmann::json> workspace_health(const OpsFilters& f, OpsWindow w);
  nlohmann::json support_cases_summary();
  result<nlohmann::json> support_cases(const OpsFilters& f, OpsWindow w);

  result<nlohmann::json> audit(const OpsFilters& f, OpsWindow w);

  // Bounds the failures that signals collects, and is also reported by incidents_summary, so the
  // two stay in step.
  static constexpr std::int64_t kLookbackHours = 24;

 private:
  // One failure in a common shape, whatever table it came from. It is filled by position, and
  // since all fields are strings, reordering them would compile and silently mix up the values.
  struct Signal {
    std::string id, type, kind, organization_id, occurred_at, error_code, error_summary;
  };
  std::vector<Signal> signals();
  // Returns all matching incidents, sorted and unpaged; incidents cuts the page out of them.
  nlohmann::json incident_list(const std::string& kind, const std::string& severity,
                               const std::string& search, const std::string& workspace_id);
  struct HealthRow {
    std::string id, name, slug, subscription_status, health;
    std::optional<std::string> last_activity_at;
    std::optional<std::int64_t> days;
    std::int64_t open_tickets = 0;
  };
  std::vector<HealthRow> health_rows();
  // The flag picks the direction: true retries, false cancels. Checks and audit are shared.
  status job_action(const AuthContext& op, const std::string& queue, const std::string& id,
                    const nlohmann::json& body, bool retry);

  storage::Db& db_;
  storage::PlatformStore store_;
  jobs::JobRunner& jobs_;
  AuditLog& audit_;
  std::int64_t started_ms_;
};

}  // namespace quorvia
