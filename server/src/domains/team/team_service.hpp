/*
 * Takes requests about members, invitations and roles as JSON and answers with JSON or an error.
 * Calls made for a signed-in person take an AuthContext first, while preview and accept work from
 * a request body alone. The private helpers exchange database rows instead of JSON, apart from
 * live_invitation, which starts from a request body. The object keeps no data of its own between
 * calls: its members are references to shared collaborators.
 */
#pragma once
// Member changes, invitations and roles, each checked against the rules that keep a
// workspace governable: an owner always remains, nobody changes their own standing, and
// nobody hands out rights they do not hold themselves.
#include <nlohmann/json.hpp>
#include <string>

#include "core/result.hpp"
#include "domains/team/team_store.hpp"
#include "identity/auth_context.hpp"
#include "identity/identity.hpp"
#include "services/audit_log.hpp"

namespace quorvia::domains {

class TeamService {
 public:
  // The five collaborators are kept by reference, so each must outlive this object.
  TeamService(storage::TeamStore& store, storage::Db& db, AuditLog& audit,
              storage::IdentityStore& identity, Workspaces& workspaces)
      : store_(store), db_(db), audit_(audit), identity_(identity), workspaces_(workspaces) {}

  // Returns plain JSON with no error result to check, unlike the calls that take an id or a body.
  nlohmann::json members(const AuthContext& caller);
  result<nlohmann::json> update_member(const AuthContext& caller, const std::string& id,
                                       const nlohmann::json& body);
  result<nlohmann::json> change_role(const AuthContext& caller, const std::string& id,
                                     const nlohmann::json& body);
  result<nlohmann::json> suspend(const AuthContext& caller, const std::string& id);
  result<nlohmann::json> reactivate(const AuthContext& caller, const std::string& id);
  result<nlohmann::json> deactivate(const AuthContext& caller, const std::string& id,
                                    const nlohmann::json& body);
  result<nlohmann::json> transfer(const AuthContext& caller, const std::string& id,
                                  const nlohmann::json& body);

  nlohmann::json invitations(const AuthContext& caller);
  result<nlohmann::json> invite(const AuthContext& caller, const nlohmann::json& body);
  result<nlohmann::json> resend(const AuthContext& caller, const std::string& id);
  result<nlohmann::json> cancel(const AuthContext& caller, const std::string& id);
  // What the holder of an accept link is joining, for the join screen.
  result<nlohmann::json> preview(const nlohmann::json& body);
  // There is no AuthContext here, so the organization to join has to be found through the body and
  // not through a caller.
  result<nlohmann::json> accept(const nlohmann::json& body);

  result<nlohmann::json> roles(const AuthContext& caller);
  result<nlohmann::json> create_role(const AuthContext& caller, const nlohmann::json& body);
  result<nlohmann::json> update_role(const AuthContext& caller, const std::string& id,
                                     const nlohmann::json& body);
  result<nlohmann::json> set_permissions(const AuthContext& caller, const std::string& id,
                                         const nlohmann::json& body);
  result<nlohmann::json> duplicate_role(const AuthContext& caller, const std::string& id);
  // Gives back a bare status, since a deleted role leaves no row to send.
  status delete_role(const AuthContext& caller, const std::string& id);
  result<nlohmann::json> set_default(const AuthContext& caller, const std::string& id);

 private:
  // Turns a membership id into a loaded row or an error, so code after it can rely on the member
  // existing.
  result<storage::TeamMemberRow> other_member(const AuthContext& caller, const std::string& id);
  // Wants a loaded RoleRow, so the role must be fetched first; its permissions are then at hand.
  status may_assign(const AuthContext& caller, const storage::RoleRow& role);
  status apply_role(const AuthContext& caller, const storage::TeamMemberRow& m,
                    const std::string& role_id);
  void record_member(const AuthContext& caller, const storage::TeamMemberRow& m,
                     const std::string& verb, const std::string& summary,
                     const std::string& severity);
  void record_role(const AuthContext& caller, const storage::RoleRow& r, const std::string& verb,
                   const std::string& summary, const std::string& severity);
  std::string actor(const AuthContext& caller);
  // The row it yields carries organization_id, which tells a call without a caller which workspace
  // is concerned.
  result<storage::InvitationRow> live_invitation(const nlohmann::json& body);

  // Reference members also make the service non-assignable.
  storage::TeamStore& store_;
  storage::Db& db_;
  AuditLog& audit_;
  storage::IdentityStore& identity_;
  Workspaces& workspaces_;
};

}  // namespace quorvia::domains
