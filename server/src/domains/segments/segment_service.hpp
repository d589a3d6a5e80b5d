/*
 * Declares the stored form of a segment, the store that runs its SQL and the service that checks
 * input, applies rules and records changes. The service reaches the database through the store's
 * db(), so the audience, the locks and the transactions use the same database object as the
 * segment queries.
 */
#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "domains/segments/segment_rules.hpp"
#include "services/audit_log.hpp"
#include "identity/auth_context.hpp"
#include "storage/db.hpp"

namespace quorvia {

struct SegmentRow {
  std::string id, organization_id, name, description;
  // Kept as JSON text in a single column and checked again by read_rules when a row is loaded.
  std::vector<SegmentRule> rules;
  std::optional<std::string> created_by_user_id;
  std::string created_at, updated_at;
};

// Runs single statements and neither locks nor opens a transaction; the service's list, get,
// create, update and remove do that around their calls.
class SegmentStore {
 public:
  explicit SegmentStore(storage::Db& db) : db_(db) {}
  storage::Db& db() { return db_; }
  std::vector<SegmentRow> list(const std::string& organization_id);
  std::optional<SegmentRow> find(const std::string& organization_id, const std::string& id);
  void insert(const SegmentRow& row);
  void update(const SegmentRow& row);
  void remove(const std::string& organization_id, const std::string& id);

 private:
  storage::Db& db_;
};

// Saved audiences. Membership is evaluated here, on every read, against the workspace's
// current customers; the estimate is that live count.
class SegmentService {
 public:
  SegmentService(SegmentStore& store, AuditLog& audit) : store_(store), audit_(audit) {}

  nlohmann::json list(const AuthContext& caller);
  result<nlohmann::json> get(const AuthContext& caller, const std::string& id);
  result<nlohmann::json> create(const AuthContext& caller, const nlohmann::json& body);
  result<nlohmann::json> update(const AuthContext& caller, const std::string& id,
                                const nlohmann::json& body);
  status remove(const AuthContext& caller, const std::string& id);

  std::optional<SegmentRow> find(const std::string& organization_id, const std::string& id) {
    return store_.find(organization_id, id);
  }
  // The members of a segment (customers in creation order).
  std::vector<storage::AudienceMember> members(const std::string& organization_id,
                                               const SegmentRow& segment);
  SegmentStore& store() { return store_; }

 private:
  status read(const nlohmann::json& body, SegmentRow& row, bool partial);
  // The audience must be that of the segment's own workspace, or estimated_count would count the
  // wrong customers.
  nlohmann::json wire(const SegmentRow& s, const std::vector<storage::AudienceMember>& audience);

  // Both are held by reference, so the store and the audit log must outlive the service.
  SegmentStore& store_;
  AuditLog& audit_;
};

}  // namespace quorvia
