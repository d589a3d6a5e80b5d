/*
 * Declares the mappings from team rows to client JSON, so that services share one format.
 */
#pragma once
#include <nlohmann/json.hpp>

#include "domains/team/team_store.hpp"

namespace quorvia::domains {

nlohmann::json member_wire(const storage::TeamMemberRow& m);
nlohmann::json role_wire(const storage::RoleRow& r);
nlohmann::json invitation_wire(const storage::InvitationRow& r);

}  // namespace quorvia::domains
