#pragma once
// The platform's hold on AI generation: one switch for every workspace and a per-workspace
// disable, both set from the platform console and checked before any provider is called.
#include <string>

#include "core/result.hpp"
#include "storage/db.hpp"

namespace quorvia::ai_governance {

// Refuses (503) with the reason to show the member when generation is held for the workspace.
status generation_allowed(storage::Db& db, const std::string& organization_id);

}  // namespace quorvia::ai_governance
