#pragma once
// Who belongs to which workspace, under which role, and what that role and workspace allow.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "storage/db.hpp"

namespace quorvia::storage {

struct MembershipRow {
  std::string id, organization_id, user_id, role_id, role_type, role_name, status, joined_at;
  bool role_requires_mfa = false;
};

class MembershipStore {
 public:
  explicit MembershipStore(Db& db) : db_(db) {}
  std::optional<MembershipRow> membership(const std::string& organization_id,
                                          const std::string& user_id);
  status insert_membership(const std::string& id, const std::string& organization_id,
                           const std::string& user_id, const std::string& role_id);
  std::vector<std::string> role_permissions(const std::string& role_id);
  // Every flag as the server resolves it for this member.
  std::map<std::string, bool> feature_flags(const std::string& organization_id,
                                            const std::string& user_id);

 private:
  Db& db_;
};

}  // namespace quorvia::storage
