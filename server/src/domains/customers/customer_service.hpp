#pragma once
#include <nlohmann/json.hpp>
#include <string>

#include "core/result.hpp"
#include "domains/customers/customer_store.hpp"
#include "identity/auth_context.hpp"
#include "services/audit_log.hpp"

namespace quorvia {

struct PageRequest;

struct CustomerFilters {
  std::string search, lifecycle_status;  // lifecycle_status: empty = any
  bool include_archived = false;
  std::string tag_id, assigned_membership_id;  // empty = any; "unassigned" = none assigned
};

// Customers of the caller's workspace. Every write bumps the version, adds a timeline
// activity and records an audit event, all in one transaction.
class CustomerService {
 public:
  CustomerService(storage::CustomerStore& store, AuditLog& audit) : store_(store), audit_(audit) {}

  nlohmann::json list(const AuthContext& caller, const CustomerFilters& filters,
                      const PageRequest& page);
  result<nlohmann::json> get(const AuthContext& caller, const std::string& id);
  result<nlohmann::json> create(const AuthContext& caller, const nlohmann::json& body);
  result<nlohmann::json> update(const AuthContext& caller, const std::string& id,
                                const nlohmann::json& body);
  result<nlohmann::json> set_archived(const AuthContext& caller, const std::string& id,
                                      const nlohmann::json& body, bool archived);
  result<nlohmann::json> add_note(const AuthContext& caller, const std::string& id,
                                  const nlohmann::json& body);
  nlohmann::json tags(const AuthContext& caller);

 private:
  nlohmann::json wire_with_profile(storage::CustomerRow row);

  storage::CustomerStore& store_;
  AuditLog& audit_;
};

// List filter values: the four stored statuses and "archived".
bool valid_lifecycle_status(const std::string& s);
// Trim, keep digits and "+", and write a leading country code 254 as +254.
std::string normalise_phone(const std::string& s);
std::string customer_label(const storage::CustomerRow& row);

}  // namespace quorvia
