#pragma once
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "core/result.hpp"
#include "domains/commerce/order_store.hpp"
#include "services/audit_log.hpp"
#include "identity/auth_context.hpp"
#include "services/paging.hpp"

namespace quorvia::commerce {

// Orders of the caller's workspace: numbers, totals and the three status flows are the
// server's; the client only asks.
class OrderService {
 public:
  OrderService(OrderStore& store, AuditLog& audit) : store_(store), audit_(audit) {}

  // date: "", "today", "week" or "month" in the workspace's time zone.
  result<nlohmann::json> list(const AuthContext& caller, OrderQuery q, const std::string& date,
                              const PageRequest& page);
  result<nlohmann::json> get(const AuthContext& caller, const std::string& id);
  result<nlohmann::json> create(const AuthContext& caller, const nlohmann::json& body);
  result<nlohmann::json> update(const AuthContext& caller, const std::string& id,
                                const nlohmann::json& body);
  result<nlohmann::json> set_status(const AuthContext& caller, const std::string& id,
                                    const nlohmann::json& body);
  result<nlohmann::json> set_payment_status(const AuthContext& caller, const std::string& id,
                                            const nlohmann::json& body);
  result<nlohmann::json> set_fulfillment_status(const AuthContext& caller, const std::string& id,
                                                const nlohmann::json& body);
  result<nlohmann::json> add_note(const AuthContext& caller, const std::string& id,
                                  const nlohmann::json& body);

 private:
  nlohmann::json full(OrderRow row);
  using Apply = std::function<status(OrderRow&)>;
  // One status field's change: the check, the write, the timeline line and the audit event.
  result<nlohmann::json> change(const AuthContext& caller, const std::string& id,
                                const nlohmann::json& body, const std::string& field,
                                const std::string& value, const std::string& action,
                                const std::string& label, const Apply& apply);

  OrderStore& store_;
  AuditLog& audit_;
};

// Whether a status may move from one value to another (a value to itself is no move).
bool order_status_allowed(const std::string& from, const std::string& to);
bool payment_status_allowed(const std::string& from, const std::string& to);
bool fulfillment_status_allowed(const std::string& from, const std::string& to);
bool valid_order_status(const std::string& s);
bool valid_payment_status(const std::string& s);
bool valid_fulfillment_status(const std::string& s);
bool valid_order_sort(const std::string& s);
nlohmann::json order_wire(const OrderRow& row, bool detail);
// Start of today, this week (Monday) or this month in Africa/Nairobi (UTC+3, no DST), as
// ISO text; "" for an unknown period.
std::string period_start(const std::string& period, std::int64_t now_ms);

}  // namespace quorvia::commerce
