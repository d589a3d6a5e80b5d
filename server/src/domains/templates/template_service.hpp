#pragma once
#include <nlohmann/json.hpp>
#include <string>

#include "core/result.hpp"
#include "domains/templates/template_store.hpp"
#include "services/audit_log.hpp"
#include "identity/auth_context.hpp"

namespace quorvia {

// Internal message templates: the workspace's own reusable bodies with named variables.
class TemplateService {
 public:
  TemplateService(storage::TemplateStore& store, AuditLog& audit) : store_(store), audit_(audit) {}

  nlohmann::json list(const AuthContext& caller, bool include_archived);
  result<nlohmann::json> get(const AuthContext& caller, const std::string& id);
  result<nlohmann::json> create(const AuthContext& caller, const nlohmann::json& body);
  result<nlohmann::json> update(const AuthContext& caller, const std::string& id,
                                const nlohmann::json& body);
  result<nlohmann::json> set_archived(const AuthContext& caller, const std::string& id,
                                      bool archived);
  result<nlohmann::json> duplicate(const AuthContext& caller, const std::string& id);
  // For broadcasts: a live template of the workspace.
  std::optional<storage::TemplateRow> find(const std::string& organization_id,
                                           const std::string& id);

 private:
  storage::TemplateStore& store_;
  AuditLog& audit_;
};

nlohmann::json template_wire(const storage::TemplateRow& t);
// Name, category, language, body, variables and status of a template body; partial: only
// the fields present. The same rules the editor applies, so a direct caller gets them too.
status read_template(const nlohmann::json& body, storage::TemplateRow& row, bool partial);

}  // namespace quorvia
