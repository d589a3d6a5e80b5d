/*
 * Declares the row type, SQL store and service behind a workspace's automation rules. The service
 * takes the signed-in caller with each call and works through the store and the audit log, while
 * the free functions check triggers, statuses and actions for other code, such as the demo seeding
 * and the list route. Store and service keep references to what they are given, so the database
 * must outlive the store, and the store and audit log must outlive the service.
 */
#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/result.hpp"
#include "services/audit_log.hpp"
#include "identity/auth_context.hpp"
#include "services/paging.hpp"
#include "storage/db.hpp"

namespace quorvia {

// The defaults describe a draft with an empty action list. The ids, name, trigger and timestamps
// start as empty strings, so whoever builds a row has to fill them before insert().
struct AutomationRow {
  std::string id, organization_id, name, description, status = "draft", trigger_type;
  std::string actions = "[]";  // JSON list of {type, params}
  std::optional<std::string> last_error_summary, created_by_user_id;
  std::string created_at, updated_at;
};

// The list route leaves organization_id empty here and hands the caller over separately; an empty
// status or trigger_type passes its checks as no choice made.
struct AutomationQuery {
  std::string organization_id, search, status, trigger_type;
};

class AutomationStore {
 public:
  explicit AutomationStore(storage::Db& db) : db_(db) {}
  storage::Db& db() { return db_; }
  std::vector<AutomationRow> list(const AutomationQuery& q, std::int64_t limit, std::int64_t offset,
                                  std::int64_t& total);
  std::optional<AutomationRow> find(const std::string& organization_id, const std::string& id);
  void insert(const AutomationRow& row);
  void update(const AutomationRow& row);
  void remove(const std::string& id);
  nlohmann::json executions(const std::string& automation_id);
  // A run that has not ended is passed with finished_at as nullopt. The entity pair may be left
  // out when the run has no known subject, as the demo seeding does.
  void insert_execution(const std::string& automation_id, const std::string& organization_id,
                        const std::string& status, const std::string& trigger_type,
                        const std::optional<std::string>& error, const std::string& started_at,
                        const std::optional<std::string>& finished_at,
                        const std::optional<std::string>& entity_type = std::nullopt,
                        const std::optional<std::string>& entity_id = std::nullopt);

 private:
  storage::Db& db_;
};

// Workflow rules. Runs are queued in the database itself (triggers written by the migrations)
// when the business event's write commits, so every writer of customers or broadcasts fires
// them; the job runner then runs them (automation_jobs.cpp).
class AutomationService {
 public:
  AutomationService(AutomationStore& store, AuditLog& audit) : store_(store), audit_(audit) {}

  result<nlohmann::json> list(const AuthContext& caller, const AutomationQuery& q,
                              const PageRequest& page);
  result<nlohmann::json> create(const AuthContext& caller, const nlohmann::json& body);
  result<nlohmann::json> set_status(const AuthContext& caller, const std::string& id,
                                    const nlohmann::json& body);
  result<nlohmann::json> dry_run(const AuthContext& caller, const std::string& id,
                                 const nlohmann::json& body);
  result<nlohmann::json> executions(const AuthContext& caller, const std::string& id);
  status remove(const AuthContext& caller, const std::string& id);

 private:
  AutomationStore& store_;
  AuditLog& audit_;
};

bool known_trigger(const std::string& t);
bool known_automation_status(const std::string& s);
// What is wrong with a rule's actions (empty when it could run).
std::vector<std::string> action_problems(const nlohmann::json& actions);
nlohmann::json automation_wire(const AutomationRow& a);

}  // namespace quorvia
