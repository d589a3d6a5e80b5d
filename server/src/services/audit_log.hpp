#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "identity/auth_context.hpp"
#include "storage/audit_store.hpp"

namespace quorvia {

struct AuditEntry {
  std::string action;  // entity.verb, e.g. customer.archived
  std::string entity_type, entity_id, entity_label, summary;
  nlohmann::json changes = nlohmann::json::array();  // [{field, before, after}]
  nlohmann::json metadata = nlohmann::json::object();
  std::string severity = "info";  // info | warning | critical
};

struct AuditActor {
  std::optional<std::string> id;
  std::string display_name;
};

// The workspace's own record of the writes the server applies. Callers record inside the
// transaction of the write, so an event exists exactly when its change does.
class AuditLog {
 public:
  static constexpr std::int64_t kListLimit = 1000;

  explicit AuditLog(storage::AuditStore& store) : store_(store) {}
  void record(const AuthContext& actor, const AuditEntry& entry);
  void record_as(const std::string& organization_id, const AuditActor& actor,
                 const AuditEntry& entry, const std::string& created_at);
  // Bare array, newest first.
  nlohmann::json list(const AuthContext& caller);

 private:
  storage::AuditStore& store_;
};

nlohmann::json audit_change(const std::string& field, nlohmann::json before, nlohmann::json after);

}  // namespace quorvia
