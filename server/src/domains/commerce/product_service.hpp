/*
 * Declares the product operations that the HTTP routes call. Each public operation takes the
 * caller's AuthContext first and answers with ready-made JSON or a bare status, so handlers never
 * touch a ProductRow. Operations that can fail return a result or status, while list and
 * categories return plain JSON and have no way to refuse their input. The free functions at the
 * end let a route vet filters before it calls list.
 */
#pragma once
#include <nlohmann/json.hpp>
#include <string>

#include "core/result.hpp"
#include "domains/commerce/product_store.hpp"
#include "services/audit_log.hpp"
#include "identity/auth_context.hpp"
#include "services/paging.hpp"

namespace quorvia::commerce {

// Products of the caller's workspace with their variants and catalogue membership. Every
// applied write bumps the version and records an audit event in the same transaction.
class ProductService {
 public:
  ProductService(ProductStore& store, AuditLog& audit) : store_(store), audit_(audit) {}

  // q is taken by value, so the service can complete its own copy. A bad sort or filter can't be
  // reported from here, which is why the route checks them first.
  nlohmann::json list(const AuthContext& caller, ProductQuery q, const PageRequest& page);
  result<nlohmann::json> get(const AuthContext& caller, const std::string& id);
  result<nlohmann::json> create(const AuthContext& caller, const nlohmann::json& body);
  result<nlohmann::json> update(const AuthContext& caller, const std::string& id,
                                const nlohmann::json& body);
  result<nlohmann::json> adjust_stock(const AuthContext& caller, const std::string& id,
                                      const nlohmann::json& body);
  result<nlohmann::json> set_availability(const AuthContext& caller, const std::string& id,
                                          const nlohmann::json& body);
  // Serves both archive and restore: the direction comes from the route through archived, not from
  // the body.
  result<nlohmann::json> set_archived(const AuthContext& caller, const std::string& id,
                                      const nlohmann::json& body, bool archived);
  status remove(const AuthContext& caller, const std::string& id);
  result<nlohmann::json> bulk_update_variants(const AuthContext& caller, const std::string& id,
                                              const nlohmann::json& body);
  nlohmann::json categories(const AuthContext& caller);

 private:
  nlohmann::json full(ProductRow row);
  status read_variants(const AuthContext& caller, const nlohmann::json& list, ProductRow& row,
                       const std::string& product_sku_field);
  status read_catalogues(const AuthContext& caller, const nlohmann::json& body,
                         std::vector<std::string>& out);

  // Both references are borrowed, so the store and the audit log must outlive the service.
  ProductStore& store_;
  AuditLog& audit_;
};

bool valid_availability(const std::string& s);
bool valid_product_sort(const std::string& s);
bool valid_stock_band(const std::string& s);
nlohmann::json product_wire(const ProductRow& row);

}  // namespace quorvia::commerce
