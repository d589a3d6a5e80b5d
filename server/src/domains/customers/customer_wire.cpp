/*
 * Builds the JSON form of a customer row for the API. It only reads the struct, so load_profile
 * has to run first, or tag_ids, notes and activities go out as empty lists.
 */
#include "domains/customers/customer_wire.hpp"

namespace quorvia {

using Json = nlohmann::json;
using storage::CustomerRow;

// Only an absent value becomes null; a present but empty string stays "".
Json nullable_text(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }

Json custom_fields_of(const CustomerRow& row) {
  Json j = Json::parse(row.custom_fields, nullptr, false);
  // With exceptions off, broken text parses to a discarded value, which is not an array. So both
  // "[{" and a valid "{}" come out as [].
  return j.is_array() ? j : Json::array();
}

Json customer_wire(const CustomerRow& c) {
  // Starting from an explicit array makes a customer without notes send [] instead of null.
  Json notes = Json::array();
  for (const auto& n : c.notes) {
    notes.push_back({{"id", n.id},
                     {"author_user_id", nullable_text(n.author_user_id)},
                     {"body", n.body},
                     {"created_at", n.created_at}});
  }
  Json activities = Json::array();
  for (const auto& a : c.activities) {
    activities.push_back({{"id", a.id}, {"summary", a.summary}, {"created_at", a.created_at}});
  }
  return Json{{"id", c.id},
              {"version", c.version},
              {"display_name", c.display_name},
              {"primary_phone", nullable_text(c.primary_phone)},
              {"primary_email", nullable_text(c.primary_email)},
              {"lifecycle_status", c.lifecycle_status},
              {"is_archived", c.is_archived},
              {"assigned_membership_id", nullable_text(c.assigned_membership_id)},
              {"tag_ids", c.tag_ids},
              {"custom_fields", custom_fields_of(c)},
              {"source", c.source},
              {"notes", std::move(notes)},
              {"activities", std::move(activities)},
              {"created_at", c.created_at},
              {"updated_at", c.updated_at},
              {"last_activity_at", nullable_text(c.last_activity_at)}};
}

}  // namespace quorvia
