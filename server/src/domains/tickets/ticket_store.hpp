#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "storage/db.hpp"

namespace quorvia::storage {

struct TicketNoteRow {
  std::string id, ticket_id;
  std::optional<std::string> author_user_id;
  std::string body, created_at;
  std::string author_name;  // read only: the author's display name, empty when unknown
};

struct TicketEventRow {
  std::string id, ticket_id, event;
  std::optional<std::string> detail, actor_user_id;
  std::string created_at;
  std::string actor_name;  // read only
};

struct TicketRow {
  std::string id, organization_id, ticket_number;
  std::int64_t number_seq = 0;
  std::string title, description;
  std::string status = "open", priority = "normal", category = "general", source = "manual";
  std::optional<std::string> customer_id, conversation_id, order_id;
  std::optional<std::string> assigned_membership_id, created_by_user_id;
  std::vector<std::string> tags;
  std::optional<std::string> due_at, resolved_at, closed_at;
  std::int64_t version = 1;
  std::string created_at, updated_at;
  // Read with the row: the linked customer's name (empty when none).
  std::string customer_name;
  // Filled by load_details only.
  std::vector<TicketNoteRow> notes;      // newest first
  std::vector<TicketEventRow> timeline;  // newest first
};

struct TicketQuery {
  std::string organization_id;
  std::string status, priority, category, assigned_membership_id, customer_id;  // empty: any
  std::string search;
  std::int64_t limit = 20, offset = 0;
};

struct TicketPage {
  std::vector<TicketRow> items;
  std::int64_t total = 0;
};

class TicketStore {
 public:
  explicit TicketStore(Db& db) : db_(db) {}
  Db& db() { return db_; }

  TicketPage list(const TicketQuery& q);
  std::optional<TicketRow> find(const std::string& organization_id, const std::string& id);
  void load_details(TicketRow& row);
  std::int64_t next_number(const std::string& organization_id);
  void insert(const TicketRow& row);
  bool update_if_version(const TicketRow& row, std::int64_t expected);
  void insert_note(const TicketNoteRow& note);
  void insert_event(const std::string& ticket_id, const std::string& event,
                    const std::optional<std::string>& detail,
                    const std::optional<std::string>& actor_user_id, const std::string& at);

  // Links to other domains' records, checked within the organization.
  bool customer_exists(const std::string& organization_id, const std::string& id);
  bool active_membership(const std::string& organization_id, const std::string& membership_id);
  // The member's display name, or nothing for an unknown membership.
  std::optional<std::string> member_name(const std::string& organization_id,
                                         const std::string& membership_id);
  // Answers nothing when the table does not exist in this build (the link is kept as given).
  enum class Linked { conversation, order };
  std::optional<bool> linked_record_exists(Linked kind, const std::string& organization_id,
                                           const std::string& id);

 private:
  Db& db_;
};

}  // namespace quorvia::storage
