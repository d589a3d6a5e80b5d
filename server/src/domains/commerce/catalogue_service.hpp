/*
 * Declares the service layer over CatalogueStore. A call takes the caller's AuthContext together
 * with ids, filters or a JSON body, and hands back wire JSON; the calls that can fail wrap it in a
 * result. Rows are turned into JSON by full and catalogue_wire, and write_membership is the common
 * step for a changed product list and its audit event. The class keeps no state of its own besides
 * references to the store and the audit log.
 */
#pragma once
#include <nlohmann/json.hpp>
#include <string>

#include "core/result.hpp"
#include "domains/commerce/catalogue_store.hpp"
#include "services/audit_log.hpp"
#include "identity/auth_context.hpp"
#include "services/paging.hpp"

namespace quorvia::commerce {

// Named, ordered selections of the workspace's products.
class CatalogueService {
 public:
  // Both references are kept, not copied, so the store and the audit log must outlive the service.
  CatalogueService(CatalogueStore& store, AuditLog& audit) : store_(store), audit_(audit) {}

  // Unlike the methods below it returns bare JSON, so it has no error value to hand back.
  nlohmann::json list(const AuthContext& caller, const std::string& search,
                      const std::string& status, const PageRequest& page);
  result<nlohmann::json> get(const AuthContext& caller, const std::string& id);
  result<nlohmann::json> create(const AuthContext& caller, const nlohmann::json& body);
  result<nlohmann::json> update(const AuthContext& caller, const std::string& id,
                                const nlohmann::json& body);
  result<nlohmann::json> set_archived(const AuthContext& caller, const std::string& id,
                                      const nlohmann::json& body, bool archived);
  result<nlohmann::json> add_product(const AuthContext& caller, const std::string& id,
                                     const nlohmann::json& body);
  result<nlohmann::json> remove_product(const AuthContext& caller, const std::string& id,
                                        const std::string& product_id);
  result<nlohmann::json> reorder(const AuthContext& caller, const std::string& id,
                                 const nlohmann::json& body);

 private:
  nlohmann::json full(CatalogueRow row);
  result<std::vector<std::string>> read_product_ids(const AuthContext& caller,
                                                    const nlohmann::json& body);
  // Writes new membership (or only the bookkeeping when ids is null) and the audit event.
  result<nlohmann::json> write_membership(const AuthContext& caller, CatalogueRow row,
                                          const std::vector<std::string>& ids,
                                          const std::string& verb, const std::string& summary);

  CatalogueStore& store_;
  AuditLog& audit_;
};

bool valid_catalogue_status(const std::string& s);
nlohmann::json catalogue_wire(const CatalogueRow& row);

}  // namespace quorvia::commerce
