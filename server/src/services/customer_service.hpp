/*
 * Lists, reads, creates and updates the customers of the caller's workspace, giving each result as
 * JSON.
 */
#pragma once
#include <nlohmann/json.hpp>
#include <string>

#include "core/result.hpp"
#include "services/auth_context.hpp"
#include "storage/customer_store.hpp"

namespace quorvia {

// A forward declaration is enough, since list takes the page by reference; code that builds one
// needs the full type.
struct PageRequest;

class CustomerService {
 public:
  explicit CustomerService(storage::CustomerStore& store) : store_(store) {}

  nlohmann::json list(const AuthContext& caller, const std::string& search,
                      const std::string& lifecycle_status, bool include_archived,
                      const PageRequest& page);
  result<nlohmann::json> get(const AuthContext& caller, const std::string& id);
  result<nlohmann::json> create(const AuthContext& caller, const nlohmann::json& body);
  result<nlohmann::json> update(const AuthContext& caller, const std::string& id,
                                const nlohmann::json& body);

 private:
  // Not owned: the store must outlive the service.
  storage::CustomerStore& store_;
};

bool valid_lifecycle_status(const std::string& s);

}  // namespace quorvia
