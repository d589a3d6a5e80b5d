/*
 * Reads and adds the link between a user and a workspace, and resolves what that link permits. A
 * membership row carries the role_id that role_permissions takes, while flags depend on the
 * workspace and user and are worked out by the flags service. Nothing is cached here, so each call
 * queries or evaluates afresh.
 */
#include "identity/membership_store.hpp"

#include "services/feature_flags.hpp"

#include "core/clock.hpp"

namespace quorvia::storage {

// The row comes back whatever its status, so the caller has to check that field. A membership
// whose role row is gone counts as absent because of the inner join.
std::optional<MembershipRow> MembershipStore::membership(const std::string& organization_id,
                                                         const std::string& user_id) {
  auto st = db_.prepare(
      "SELECT m.id, m.organization_id, m.user_id, m.role_id, r.role_type, r.name, m.status, "
      "m.joined_at, r.requires_mfa FROM memberships m JOIN roles r ON r.id = m.role_id "
      "WHERE m.organization_id = ?1 AND m.user_id = ?2");
  st.bind(1, organization_id).bind(2, user_id);
  if (!st.step()) return std::nullopt;
  return MembershipRow{st.text(0), st.text(1), st.text(2), st.text(3),   st.text(4),
                       st.text(5), st.text(6), st.text(7), st.boolean(8)};
}

status MembershipStore::insert_membership(const std::string& id, const std::string& organization_id,
                                          const std::string& user_id, const std::string& role_id) {
  auto st = db_.prepare(
      "INSERT INTO memberships (id, organization_id, user_id, role_id, joined_at) "
      "VALUES (?1,?2,?3,?4,?5)");
  st.bind(1, id).bind(2, organization_id).bind(3, user_id).bind(4, role_id).bind(5, now_iso());
  return st.run();
}

// The join drops keys that the permissions table doesn't list and supplies the position used for
// ordering.
std::vector<std::string> MembershipStore::role_permissions(const std::string& role_id) {
  auto st = db_.prepare(
      "SELECT rp.permission_key FROM role_permissions rp JOIN permissions p "
      "ON p.key = rp.permission_key WHERE rp.role_id = ?1 ORDER BY p.position");
  st.bind(1, role_id);
  std::vector<std::string> out;
  while (st.step()) out.push_back(st.text(0));
  return out;
}

std::map<std::string, bool> MembershipStore::feature_flags(const std::string& organization_id,
                                                          const std::string& user_id) {
  return flags::evaluate_all(db_, organization_id, user_id);
}

}  // namespace quorvia::storage
