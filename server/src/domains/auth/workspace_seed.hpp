#pragma once
#include "core/result.hpp"
#include "domains/module.hpp"
#include "identity/identity.hpp"

namespace quorvia::domains {

// Creates one demo workspace ("name", "slug", "mfa_required_roles", "members") with its
// system roles and members, and fills ws.organization_id and ws.members for the domains
// seeded after it. An account listed in several workspaces is created once.
status seed_workspace(Identity& identity, SeedWorkspace& ws);

}  // namespace quorvia::domains
