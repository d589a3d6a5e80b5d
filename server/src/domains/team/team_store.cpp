#include "domains/team/team_store.hpp"

namespace quorvia::storage {

std::vector<TeamMemberRow> TeamStore::team(const std::string& organization_id) {
  auto st = db_.prepare(
      "SELECT m.id, u.first_name, u.last_name, u.display_name, u.email, m.role_id, m.status, "
      "m.joined_at FROM memberships m JOIN users u ON u.id = m.user_id "
      "WHERE m.organization_id = ?1 ORDER BY m.joined_at, u.email");
  st.bind(1, organization_id);
  std::vector<TeamMemberRow> out;
  while (st.step()) {
    out.push_back({st.text(0), st.text(1), st.text(2), st.text(3), st.text(4), st.text(5),
                   st.text(6), st.text(7)});
  }
  return out;
}
}  // namespace quorvia::storage
