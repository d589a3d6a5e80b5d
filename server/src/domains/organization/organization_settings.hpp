#pragma once
#include <nlohmann/json.hpp>
#include <string>

#include "core/result.hpp"

namespace quorvia::domains {

nlohmann::json default_organization_settings();
// The permission a field's change needs; empty for an unknown field.
std::string settings_field_permission(const std::string& field);
// Checks one field's value; answers the normalised value or a 422 naming the field.
result<nlohmann::json> check_settings_field(const std::string& field, const nlohmann::json& value);

}  // namespace quorvia::domains
