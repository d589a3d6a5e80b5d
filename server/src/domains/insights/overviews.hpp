#pragma once
#include <nlohmann/json.hpp>

#include "domains/insights/figures.hpp"
#include "identity/auth_context.hpp"

namespace quorvia::insights {

// Both overviews are computed afresh from the workspace's records on every call.
nlohmann::json dashboard_overview(storage::Db& db, const AuthContext& who, const Window& w);
nlohmann::json analytics_overview(storage::Db& db, const AuthContext& who, const Window& w);

}  // namespace quorvia::insights
