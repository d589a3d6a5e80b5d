/*
 * Defines the row structs for members, roles and invitations, and the store that fills and saves
 * them. Rows are plain copies, so changing one has no effect until it is passed to a writing
 * method. Reads by id take the organization too, while several writes go by row id alone, so a
 * lookup should come first.
 */
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "storage/db.hpp"

namespace quorvia::storage {

// Joins a membership with its user and role; membership_id names the place in one organization and
// user_id the person.
struct TeamMemberRow {
  std::string membership_id, user_id, first_name, last_name, display_name, email, role_id,
      role_type, status, joined_at, phone, department, job_title, timezone, language, updated_at;
  std::optional<std::string> deactivated_at;
  // Both are counted at read time and are not stored on the member.
  std::int64_t conversations = 0, tickets = 0;
};

// Holds the complete editable profile; an empty string is saved as empty, not taken as "leave
// unchanged".
struct MemberProfile {
  std::string first_name, last_name, email, phone, department, job_title, timezone, language;
};

struct RoleRow {
  std::string id, name, description, role_type, created_at, updated_at;
  bool is_system = false, is_default = false;
  // Computed by roles() and ignored by the writing methods.
  std::int64_t member_count = 0;
  std::vector<std::string> permissions;
};

struct InvitationRow {
  std::string id, email, role_id, department, invited_by, status, created_at, expires_at;
  // nullopt stands for SQL NULL: no message given, or the event has not happened.
  std::optional<std::string> message, cancelled_at, accepted_at;
  std::string organization_id;
};

class TeamStore {
 public:
  explicit TeamStore(Db& db);

  std::vector<TeamMemberRow> team(const std::string& organization_id);
  std::optional<TeamMemberRow> member(const std::string& organization_id,
                                      const std::string& membership_id);
  std::optional<TeamMemberRow> member_by_email(const std::string& organization_id,
                                               const std::string& email);
  bool email_taken_by_other_user(const std::string& email, const std::string& user_id);
  void update_profile(const TeamMemberRow& m, const MemberProfile& p);
  void set_role(const std::string& membership_id, const std::string& role_id);
  void set_status(const std::string& membership_id, const std::string& status);
  // Moves open tickets (and conversations, where kept) from one member to another.
  void transfer_assignments(const std::string& organization_id, const std::string& from,
                            const std::string& to);
  // Suspended owners are not included.
  std::int64_t active_owners(const std::string& organization_id);

  std::vector<RoleRow> roles(const std::string& organization_id);
  std::optional<RoleRow> role(const std::string& organization_id, const std::string& id);
  void insert_role(const std::string& organization_id, const RoleRow& r);
  void update_role(const RoleRow& r);
  // The keys are the full new set, not additions.
  void set_role_permissions(const std::string& role_id, const std::vector<std::string>& keys);
  void delete_role(const std::string& role_id);
  void set_default_role(const std::string& organization_id, const std::string& role_id);

  std::vector<InvitationRow> invitations(const std::string& organization_id);
  std::optional<InvitationRow> invitation(const std::string& organization_id,
                                          const std::string& id);
  // Expects the hash, not the token from the link.
  std::optional<InvitationRow> invitation_by_token(const std::string& token_hash);
  bool pending_invitation_for(const std::string& organization_id, const std::string& email);
  void insert_invitation(const InvitationRow& r, const std::string& token_hash);
  void update_invitation(const InvitationRow& r);
  void set_invitation_token(const std::string& id, const std::string& token_hash);

 private:
  // Not owned, so the database must outlive the store.
  Db& db_;
  // Set by the constructor and not changed afterwards.
  bool has_conversations_ = false;
};

}  // namespace quorvia::storage
