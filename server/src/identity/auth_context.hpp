#pragma once
#include <string>
#include <unordered_set>

namespace quorvia {

// Who is calling, resolved from the bearer token for every authenticated request.
struct AuthContext {
  std::string user_id, organization_id, membership_id, family_id, role_id, role_type;
  bool is_superuser = false;
  // Set when the token belongs to a read-only support session (the session's id).
  std::string support_session_id;
  // The workspace refuses ordinary writes (platform read-only switch or billing standing).
  bool workspace_read_only = false;
  std::unordered_set<std::string> permissions;

  bool can(const std::string& key) const { return permissions.count(key) > 0; }
  bool in_support_session() const { return !support_session_id.empty(); }
};

}  // namespace quorvia
