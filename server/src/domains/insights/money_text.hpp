#pragma once
#include <nlohmann/json.hpp>
#include <string>

#include "storage/db.hpp"

namespace quorvia::insights {

// "KES 12,345.50" for an amount in cents.
std::string money_text(std::int64_t cents, const std::string& currency);
// The currency most of the workspace's orders use ("KES" when there are none).
std::string main_currency(storage::Db& db, const std::string& organization_id);
// Value of the orders created in [from, to) that are not cancelled: the money text for one
// currency, or {"current": {currency: amount}} when several are used.
nlohmann::json order_value(storage::Db& db, const std::string& organization_id,
                           const std::string& from, const std::string& to);
// "16 Dec" for "2026-12-16".
std::string day_label(const std::string& day);

}  // namespace quorvia::insights
