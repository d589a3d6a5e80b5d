/*
 * Turns team rows into the JSON objects sent to clients. Each function is a pure mapping from one
 * row, with no lookups or checks, so the key names here are the contract with clients.
 */
#include "domains/team/team_wire.hpp"

namespace quorvia::domains {

using Json = nlohmann::json;

namespace {
// An empty optional becomes an explicit null, so the key is present either way.
Json opt(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }
}  // namespace

// The nested pairs become one JSON object because each starts with a string. role_type is left
// out; a client finds it through role_id in the role list.
Json member_wire(const storage::TeamMemberRow& m) {
  return {{"membership_id", m.membership_id},
          {"user_id", m.user_id},
          {"first_name", m.first_name},
          {"last_name", m.last_name},
          {"display_name", m.display_name},
          {"email", m.email},
          {"role_id", m.role_id},
          {"status", m.status},
          {"joined_at", m.joined_at},
          {"updated_at", m.updated_at},
          {"deactivated_at", opt(m.deactivated_at)},
          {"phone", m.phone},
          {"department", m.department},
          {"job_title", m.job_title},
          {"timezone", m.timezone},
          {"language", m.language},
          {"assigned_conversation_count", m.conversations},
          {"assigned_ticket_count", m.tickets}};
}

// permissions becomes an array in the order the row holds it.
Json role_wire(const storage::RoleRow& r) {
  return {{"id", r.id},
          {"name", r.name},
          {"description", r.description},
          {"role_type", r.role_type},
          {"permissions", r.permissions},
          {"member_count", r.member_count},
          {"is_default", r.is_default},
          {"is_system", r.is_system},
          {"created_at", r.created_at},
          {"updated_at", r.updated_at}};
}

// organization_id stays out of the reply, although the row carries it.
Json invitation_wire(const storage::InvitationRow& r) {
  return {{"id", r.id},
          {"email", r.email},
          {"role_id", r.role_id},
          {"department", r.department},
          {"message", opt(r.message)},
          {"invited_by", r.invited_by},
          {"status", r.status},
          {"created_at", r.created_at},
          {"expires_at", r.expires_at},
          {"cancelled_at", opt(r.cancelled_at)},
          {"accepted_at", opt(r.accepted_at)}};
}

}  // namespace quorvia::domains
