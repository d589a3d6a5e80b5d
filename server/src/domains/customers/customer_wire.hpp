#pragma once
// The customer record as the API sends it (snake_case, nulls for absent values).
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "domains/customers/customer_store.hpp"

namespace quorvia {

nlohmann::json customer_wire(const storage::CustomerRow& row);
// The stored custom fields, [{id, label, value}]; an unreadable value reads as none.
nlohmann::json custom_fields_of(const storage::CustomerRow& row);
nlohmann::json nullable_text(const std::optional<std::string>& v);

}  // namespace quorvia
