#pragma once
#include <nlohmann/json.hpp>
#include <string>

#include "core/result.hpp"

namespace quorvia::domains {

// Reads the demo data: one file, or a folder of files (one per domain), each
// {"workspaces": [{"slug": ..., ...}]}. Workspaces of the same slug are merged key by key in
// file-name order; a list under the same key is appended to, any other repeated key refused.
result<nlohmann::json> load_demo_document(const std::string& path);

}  // namespace quorvia::domains
