#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "storage/db.hpp"

namespace quorvia::storage {

struct CustomerNoteRow {
  std::string id, customer_id;
  std::optional<std::string> author_user_id;
  std::string body, created_at;
};

struct CustomerActivityRow {
  std::string id, customer_id, summary, created_at;
};

struct CustomerRow {
  std::string id, organization_id, display_name;
  std::optional<std::string> primary_phone, primary_email;
  std::string lifecycle_status = "lead";
  bool is_archived = false;
  std::optional<std::string> assigned_membership_id;
  std::string source = "manual";
  std::int64_t version = 1;
  std::string created_at, updated_at;
  std::optional<std::string> last_activity_at;
  std::string custom_fields = "[]";  // JSON text: [{id, label, value}]
  // Filled by load_profile, never by list/find themselves.
  std::vector<std::string> tag_ids;
  std::vector<CustomerNoteRow> notes;           // newest first
  std::vector<CustomerActivityRow> activities;  // newest first
};

struct TagRow {
  std::string id, organization_id, name, color_token;
  std::int64_t position = 0;
  std::string created_at;
};

struct CustomerQuery {
  std::string organization_id;
  std::string search;            // empty: any
  std::string lifecycle_status;  // empty: any; "archived" selects archived records
  bool include_archived = false;
  std::string tag_id;                  // empty: any
  std::string assigned_membership_id;  // empty: any; "unassigned": none assigned
  std::int64_t limit = 20, offset = 0;
};

struct CustomerPage {
  std::vector<CustomerRow> items;
  std::int64_t total = 0;
};

class CustomerStore {
 public:
  // How many activities a record carries on the wire; older ones stay stored.
  static constexpr std::int64_t kActivityWindow = 50;

  explicit CustomerStore(Db& db) : db_(db) {}
  Db& db() { return db_; }
  CustomerPage list(const CustomerQuery& q);
  // Only within the organization: another workspace's customer is never found.
  std::optional<CustomerRow> find(const std::string& organization_id, const std::string& id);
  void load_profile(CustomerRow& row);
  void insert(const CustomerRow& row);
  // Writes the row when its stored version still equals expected; false otherwise.
  bool update_if_version(const CustomerRow& row, std::int64_t expected);
  void replace_tags(const std::string& customer_id, const std::vector<std::string>& tag_ids);
  void insert_note(const CustomerNoteRow& note);
  void insert_activity(const CustomerActivityRow& activity);

  std::vector<TagRow> tags(const std::string& organization_id);
  bool tag_exists(const std::string& organization_id, const std::string& tag_id);
  status insert_tag(const TagRow& tag);
  bool active_membership(const std::string& organization_id, const std::string& membership_id);

 private:
  Db& db_;
};

}  // namespace quorvia::storage
