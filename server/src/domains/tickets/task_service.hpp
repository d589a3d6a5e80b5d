#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/result.hpp"
#include "domains/tickets/task_store.hpp"
#include "services/audit_log.hpp"
#include "identity/auth_context.hpp"
#include "services/paging.hpp"

namespace quorvia {

struct TaskFilters {
  std::string status, priority, assigned_membership_id, search;
};

// The workspace's to-do items; every applied write bumps the version and is audited.
class TaskService {
 public:
  TaskService(storage::TaskStore& store, AuditLog& audit) : store_(store), audit_(audit) {}

  // Without a page: every matching task, {items, total}; with one, the paged envelope.
  nlohmann::json list(const AuthContext& caller, const TaskFilters& filters,
                      const std::optional<PageRequest>& page);
  result<nlohmann::json> get(const AuthContext& caller, const std::string& id);
  result<nlohmann::json> create(const AuthContext& caller, const nlohmann::json& body);
  result<nlohmann::json> update(const AuthContext& caller, const std::string& id,
                                const nlohmann::json& body);
  // done: complete, else reopen.
  result<nlohmann::json> set_done(const AuthContext& caller, const std::string& id,
                                  const nlohmann::json& body, bool done);

 private:
  storage::TaskStore& store_;
  AuditLog& audit_;
};

bool valid_task_status(const std::string& s);
bool valid_task_priority(const std::string& s);
nlohmann::json task_wire(const storage::TaskRow& row);

}  // namespace quorvia
