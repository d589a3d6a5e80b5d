/*
 * Builds a workspace's customer list with the agent name, tags and order totals that segment rules
 * test. Three queries each run once for the whole workspace, and a map from customer id to list
 * position joins the last two onto the first. The customer query has to run first, because it
 * fills that map and sets the order.
 */
#include "domains/segments/audience.hpp"

#include <unordered_map>

#include "domains/common/engagement_text.hpp"

namespace quorvia::storage {

std::vector<AudienceMember> load_audience(Db& db, const std::string& organization_id) {
  std::vector<AudienceMember> out;
  // Holds positions, not pointers, because the vector may move its elements as it grows.
  std::unordered_map<std::string, std::size_t> at;
  {
    auto st = db.prepare(
        "SELECT c.id, c.display_name, c.primary_phone, c.primary_email, c.is_archived, "
        "c.assigned_membership_id, COALESCE(NULLIF(u.display_name, ''), "
        "TRIM(u.first_name || ' ' || u.last_name), ''), COALESCE(c.last_activity_at, "
        "c.updated_at) FROM customers c LEFT JOIN memberships m ON m.id = "
        "c.assigned_membership_id LEFT JOIN users u ON u.id = m.user_id "
        "WHERE c.organization_id = ?1 ORDER BY c.created_at, c.id");
    st.bind(1, organization_id);
    while (st.step()) {
      AudienceMember a;
      a.id = st.text(0);
      a.display_name = st.text(1);
      a.phone = st.opt_text(2);
      a.email = st.opt_text(3);
      a.archived = st.boolean(4);
      a.agent_membership_id = st.opt_text(5);
      a.agent_name = st.text(6);
      // A time that cannot be parsed counts as 0, the start of 1970, so the customer looks
      // inactive for decades.
      a.last_activity_ms = engagement::parse_iso_utc(st.text(7)).value_or(0);
      at[a.id] = out.size();
      out.push_back(std::move(a));
    }
  }
  {
    auto st = db.prepare(
        "SELECT l.customer_id, t.name FROM customer_tag_links l JOIN customer_tags t ON t.id = "
        "l.tag_id WHERE t.organization_id = ?1");
    st.bind(1, organization_id);
    while (st.step()) {
      auto it = at.find(st.text(0));
      if (it != at.end()) out[it->second].tags.push_back(st.text(1));
    }
  }
  // Only placed orders count: a draft was never sent and a cancelled one was never bought.
  auto st = db.prepare(
      "SELECT customer_id, COUNT(*), SUM(grand_total_cents) FROM orders WHERE organization_id = "
      "?1 AND status IN ('confirmed', 'processing', 'completed') GROUP BY customer_id");
  st.bind(1, organization_id);
  while (st.step()) {
    auto it = at.find(st.text(0));
    if (it == at.end()) continue;
    out[it->second].order_count = st.integer(1);
    // Cents to major units: 12345 becomes 123.45. Customers without a row here keep their zeros.
    out[it->second].total_spend = static_cast<double>(st.integer(2)) / 100.0;
  }
  return out;
}

}  // namespace quorvia::storage
