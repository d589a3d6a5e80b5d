/*
 * Reads and writes memberships, roles and invitations through prepared SQL statements. Member and
 * invitation queries start from a shared column list, and a matching reader turns each result row
 * into a struct by column position, so list and reader must change together. Writes that need
 * several statements open no transaction here; a caller that needs them to succeed or fail as one
 * must wrap them. Business rules are left to the caller as well: these methods store what they are
 * given.
 */
#include "domains/team/team_store.hpp"

#include "core/clock.hpp"

namespace quorvia::storage {

namespace {

// Stops before FROM so that team() can append one more column. These are columns 0 to 17, with the
// open ticket count last; resolved and closed tickets are left out of it.
const char* kMemberSelect =
    "SELECT m.id, u.id, u.first_name, u.last_name, u.display_name, u.email, m.role_id, "
    "r.role_type, m.status, m.joined_at, m.phone, m.department, m.job_title, m.timezone, "
    "m.language, COALESCE(m.updated_at, m.joined_at), m.deactivated_at, "
    "(SELECT COUNT(*) FROM tickets t WHERE t.organization_id = m.organization_id AND "
    "t.assigned_membership_id = m.id AND t.status NOT IN ('resolved','closed')) ";

// Reads by position: 0 to 17 come from kMemberSelect and 18 from the column that team() appends. A
// column inserted in the middle would shift every later index.
TeamMemberRow member_row(Stmt& st) {
  TeamMemberRow t;
  t.membership_id = st.text(0);
  t.user_id = st.text(1);
  t.first_name = st.text(2);
  t.last_name = st.text(3);
  t.display_name = st.text(4);
  t.email = st.text(5);
  t.role_id = st.text(6);
  t.role_type = st.text(7);
  t.status = st.text(8);
  t.joined_at = st.text(9);
  t.phone = st.text(10);
  t.department = st.text(11);
  t.job_title = st.text(12);
  t.timezone = st.text(13);
  t.language = st.text(14);
  t.updated_at = st.text(15);
  t.deactivated_at = st.opt_text(16);
  t.tickets = st.integer(17);
  // Column 18 is NULL when the database does not keep conversation assignments, and the count is
  // then reported as 0.
  t.conversations = st.is_null(18) ? 0 : st.integer(18);
  return t;
}

// Follows the column order of kInvitationSelect, where organization_id comes last, at position 11.
InvitationRow invitation_row(Stmt& st) {
  InvitationRow r;
  r.id = st.text(0);
  r.email = st.text(1);
  r.role_id = st.text(2);
  r.department = st.text(3);
  r.message = st.opt_text(4);
  r.invited_by = st.text(5);
  r.status = st.text(6);
  r.created_at = st.text(7);
  r.expires_at = st.text(8);
  r.cancelled_at = st.opt_text(9);
  r.accepted_at = st.opt_text(10);
  r.organization_id = st.text(11);
  return r;
}

// Ends with a space so that a WHERE clause can be appended directly. token_hash is not selected,
// so the hash never travels in an InvitationRow.
const char* kInvitationSelect =
    "SELECT id, email, role_id, department, message, invited_by, status, created_at, expires_at, "
    "cancelled_at, accepted_at, organization_id FROM invitations ";

}  // namespace

// Checks once whether conversations can be assigned to members. A missing table gives no rows,
// just like a missing column, so both leave the flag false. A column added later goes unnoticed
// until a new TeamStore is built.
TeamStore::TeamStore(Db& db) : db_(db) {
  auto st = db_.prepare(
      "SELECT 1 FROM pragma_table_info('conversations') WHERE name = 'assigned_membership_id'");
  has_conversations_ = st.step();
}

// Lists members of any status, oldest first, with email settling equal join times. The inner joins
// leave out a membership whose user or role row is missing.
std::vector<TeamMemberRow> TeamStore::team(const std::string& organization_id) {
  // Both variants add exactly one column, which keeps position 18 valid for member_row. Naming the
  // conversations column where it does not exist would make the statement fail to prepare.
  std::string conv = has_conversations_
                         ? ", (SELECT COUNT(*) FROM conversations c WHERE c.organization_id = "
                           "m.organization_id AND c.assigned_membership_id = m.id) "
                         : ", NULL ";
  auto st = db_.prepare(std::string(kMemberSelect) + conv +
                        "FROM memberships m JOIN users u ON u.id = m.user_id "
                        "JOIN roles r ON r.id = m.role_id WHERE m.organization_id = ?1 "
                        "ORDER BY m.joined_at, u.email");
  st.bind(1, organization_id);
  std::vector<TeamMemberRow> out;
  while (st.step()) out.push_back(member_row(st));
  return out;
}

// Searches the full team list, so a membership id from another organization gives nullopt. Each
// lookup therefore costs the ticket and conversation counts of the whole team.
std::optional<TeamMemberRow> TeamStore::member(const std::string& organization_id,
                                               const std::string& membership_id) {
  for (auto& m : team(organization_id)) {
    if (m.membership_id == membership_id) return m;
  }
  return std::nullopt;
}

// The comparison is exact and case-sensitive: "Ann@x" does not find "ann@x". Suspended and
// deactivated members match too, so check the status of the row returned.
std::optional<TeamMemberRow> TeamStore::member_by_email(const std::string& organization_id,
                                                        const std::string& email) {
  for (auto& m : team(organization_id)) {
    if (m.email == email) return m;
  }
  return std::nullopt;
}

// Looks across all organizations, because users are not tied to one. Leaving out the user's own id
// lets somebody save a profile with an unchanged email.
bool TeamStore::email_taken_by_other_user(const std::string& email, const std::string& user_id) {
  auto st = db_.prepare("SELECT 1 FROM users WHERE email = ?1 AND id <> ?2");
  st.bind(1, email).bind(2, user_id);
  return st.step();
}

// Splits the profile over two tables. Names and email go to the user row, so the change shows in
// every organization that user belongs to, while phone, department, job title, timezone and
// language stay with this one membership. Each field is overwritten, so the caller must pass a
// complete profile.
void TeamStore::update_profile(const TeamMemberRow& m, const MemberProfile& p) {
  auto u = db_.prepare(
      "UPDATE users SET first_name = ?2, last_name = ?3, display_name = ?4, email = ?5 "
      "WHERE id = ?1");
  u.bind(1, m.user_id)
      .bind(2, p.first_name)
      .bind(3, p.last_name)
      .bind(4, p.first_name + " " + p.last_name)
      .bind(5, p.email);
  u.run();
  auto st = db_.prepare(
      "UPDATE memberships SET phone = ?2, department = ?3, job_title = ?4, timezone = ?5, "
      "language = ?6, updated_at = ?7 WHERE id = ?1");
  st.bind(1, m.membership_id)
      .bind(2, p.phone)
      .bind(3, p.department)
      .bind(4, p.job_title)
      .bind(5, p.timezone)
      .bind(6, p.language)
      .bind(7, now_iso());
  st.run();
}

// Finds the row by membership id alone, so the caller must already have looked it up in the right
// organization and checked the owner rules.
void TeamStore::set_role(const std::string& membership_id, const std::string& role_id) {
  auto st = db_.prepare("UPDATE memberships SET role_id = ?2, updated_at = ?3 WHERE id = ?1");
  st.bind(1, membership_id).bind(2, role_id).bind(3, now_iso());
  st.run();
}

// Moving to 'deactivated' stamps deactivated_at with the same time as updated_at. Other statuses
// leave the old stamp, so a reactivated member still carries the date of the last deactivation.
void TeamStore::set_status(const std::string& membership_id, const std::string& status) {
  auto st = db_.prepare(
      "UPDATE memberships SET status = ?2, updated_at = ?3, deactivated_at = CASE WHEN ?2 = "
      "'deactivated' THEN ?3 ELSE deactivated_at END WHERE id = ?1");
  st.bind(1, membership_id).bind(2, status).bind(3, now_iso());
  st.run();
}

// Uses the same ticket filter as the count in kMemberSelect. A member with 5 tickets, 2 of them
// closed, hands over 3 and then shows 0, while the closed 2 keep their assignee. Conversations
// move whatever their state.
void TeamStore::transfer_assignments(const std::string& organization_id, const std::string& from,
                                     const std::string& to) {
  auto st = db_.prepare(
      "UPDATE tickets SET assigned_membership_id = ?3 WHERE organization_id = ?1 AND "
      "assigned_membership_id = ?2 AND status NOT IN ('resolved','closed')");
  st.bind(1, organization_id).bind(2, from).bind(3, to);
  st.run();
  // Without the column there is nothing to move, and the next statement could not be prepared.
  if (!has_conversations_) return;
  auto c = db_.prepare(
      "UPDATE conversations SET assigned_membership_id = ?3 WHERE organization_id = ?1 AND "
      "assigned_membership_id = ?2");
  c.bind(1, organization_id).bind(2, from).bind(3, to);
  c.run();
}

// Counts owners who can act now; a suspended or deactivated owner does not count. Callers can
// compare the result with 1 before they remove or demote an owner.
std::int64_t TeamStore::active_owners(const std::string& organization_id) {
  auto st = db_.prepare(
      "SELECT COUNT(*) FROM memberships m JOIN roles r ON r.id = m.role_id "
      "WHERE m.organization_id = ?1 AND r.role_type = 'owner' AND m.status = 'active'");
  st.bind(1, organization_id);
  // COUNT without GROUP BY yields one row even when nothing matches, so the result of step is not
  // needed.
  st.step();
  return st.integer(0);
}

// Puts system roles first, in order of rank, then the others by creation time and id. member_count
// leaves out deactivated members, so a role showing 0 may still be named by their memberships.
std::vector<RoleRow> TeamStore::roles(const std::string& organization_id) {
  auto st = db_.prepare(
      "SELECT r.id, r.name, r.description, r.role_type, r.created_at, "
      "COALESCE(r.updated_at, r.created_at), r.is_system, r.is_default, "
      "(SELECT COUNT(*) FROM memberships m WHERE m.role_id = r.id AND m.status <> "
      "'deactivated') FROM roles r WHERE r.organization_id = ?1 ORDER BY r.is_system DESC, "
      "CASE r.role_type WHEN 'owner' THEN 0 WHEN 'administrator' THEN 1 WHEN 'manager' THEN 2 "
      "WHEN 'agent' THEN 3 WHEN 'viewer' THEN 4 ELSE 5 END, r.created_at, r.id");
  st.bind(1, organization_id);
  std::vector<RoleRow> out;
  while (st.step()) {
    RoleRow r;
    r.id = st.text(0);
    r.name = st.text(1);
    r.description = st.text(2);
    r.role_type = st.text(3);
    r.created_at = st.text(4);
    r.updated_at = st.text(5);
    r.is_system = st.boolean(6);
    r.is_default = st.boolean(7);
    r.member_count = st.integer(8);
    out.push_back(std::move(r));
  }
  // Permissions are loaded by a further query for each role. The join sorts them by catalogue
  // position and drops keys that the permissions table does not hold.
  for (auto& r : out) {
    auto p = db_.prepare(
        "SELECT rp.permission_key FROM role_permissions rp JOIN permissions p ON p.key = "
        "rp.permission_key WHERE rp.role_id = ?1 ORDER BY p.position");
    p.bind(1, r.id);
    while (p.step()) r.permissions.push_back(p.text(0));
  }
  return out;
}

// Filters the organization's full role list, so a role id from elsewhere gives nullopt.
std::optional<RoleRow> TeamStore::role(const std::string& organization_id, const std::string& id) {
  for (auto& r : roles(organization_id)) {
    if (r.id == id) return r;
  }
  return std::nullopt;
}

// Stores a custom, non-system role without an MFA requirement, whatever role_type and is_system
// say in r. The default flag is written as given and other roles keep theirs; set_default_role is
// what moves it.
void TeamStore::insert_role(const std::string& organization_id, const RoleRow& r) {
  auto st = db_.prepare(
      "INSERT INTO roles (id, organization_id, name, description, role_type, is_system, "
      "is_default, requires_mfa, created_at, updated_at) VALUES "
      "(?1,?2,?3,?4,'custom',0,?5,0,?6,?6)");
  st.bind(1, r.id)
      .bind(2, organization_id)
      .bind(3, r.name)
      .bind(4, r.description)
      .bind(5, r.is_default)
      .bind(6, r.created_at);
  st.run();
  // Runs after the insert because it also updates the role row, replacing updated_at with the
  // current time.
  set_role_permissions(r.id, r.permissions);
}

// Writes name, description and the updated_at found in r, so the caller must set that time first.
// Permissions and the default flag have their own methods, and changes to them in r are ignored
// here.
void TeamStore::update_role(const RoleRow& r) {
  auto st =
      db_.prepare("UPDATE roles SET name = ?2, description = ?3, updated_at = ?4 WHERE id = ?1");
  st.bind(1, r.id).bind(2, r.name).bind(3, r.description).bind(4, r.updated_at);
  st.run();
}

// Replaces the whole set instead of merging: a key missing from the list is revoked, and an empty
// list leaves the role with none.
void TeamStore::set_role_permissions(const std::string& role_id,
                                     const std::vector<std::string>& keys) {
  auto del = db_.prepare("DELETE FROM role_permissions WHERE role_id = ?1");
  del.bind(1, role_id);
  del.run();
  for (const auto& k : keys) {
    // OR IGNORE lets a key repeated in the list pass, so {a, a} is stored once where the pair is
    // unique.
    auto st = db_.prepare(
        "INSERT OR IGNORE INTO role_permissions (role_id, permission_key) VALUES (?1,?2)");
    st.bind(1, role_id).bind(2, k);
    st.run();
  }
  // The keys live in another table, so the role's own timestamp has to be moved separately.
  auto up = db_.prepare("UPDATE roles SET updated_at = ?2 WHERE id = ?1");
  up.bind(1, role_id).bind(2, now_iso());
  up.run();
}

// Removes rows that point at the role before the role itself, which foreign keys would require.
// Pending invitations and memberships are not touched, so the caller must make sure none still
// uses the role.
void TeamStore::delete_role(const std::string& role_id) {
  auto inv = db_.prepare("DELETE FROM invitations WHERE role_id = ?1 AND status <> 'pending'");
  inv.bind(1, role_id);
  inv.run();
  auto perms = db_.prepare("DELETE FROM role_permissions WHERE role_id = ?1");
  perms.bind(1, role_id);
  perms.run();
  auto st = db_.prepare("DELETE FROM roles WHERE id = ?1");
  st.bind(1, role_id);
  st.run();
}

// One statement sets the flag on every role of the organization by comparing ids, so with B
// chosen, A drops to 0 as B becomes 1. An id from outside the organization would clear them all,
// so check it first. Roles that lose the flag keep their updated_at.
void TeamStore::set_default_role(const std::string& organization_id, const std::string& role_id) {
  auto st = db_.prepare(
      "UPDATE roles SET is_default = (id = ?2), updated_at = CASE WHEN id = ?2 THEN ?3 ELSE "
      "updated_at END WHERE organization_id = ?1");
  st.bind(1, organization_id).bind(2, role_id).bind(3, now_iso());
  st.run();
}

std::vector<InvitationRow> TeamStore::invitations(const std::string& organization_id) {
  auto st = db_.prepare(std::string(kInvitationSelect) +
                        "WHERE organization_id = ?1 ORDER BY created_at DESC, id");
  st.bind(1, organization_id);
  std::vector<InvitationRow> out;
  while (st.step()) out.push_back(invitation_row(st));
  return out;
}

std::optional<InvitationRow> TeamStore::invitation(const std::string& organization_id,
                                                   const std::string& id) {
  auto st = db_.prepare(std::string(kInvitationSelect) + "WHERE organization_id = ?1 AND id = ?2");
  st.bind(1, organization_id).bind(2, id);
  if (!st.step()) return std::nullopt;
  return invitation_row(st);
}

// Searches by hash without an organization, since the holder of a link names none; the row tells
// which one it is. Status and expiry are not checked here.
std::optional<InvitationRow> TeamStore::invitation_by_token(const std::string& token_hash) {
  auto st = db_.prepare(std::string(kInvitationSelect) + "WHERE token_hash = ?1");
  st.bind(1, token_hash);
  if (!st.step()) return std::nullopt;
  return invitation_row(st);
}

// An invitation past its expiry no longer blocks a new one, even if its status still says pending.
// The times are compared as text, which works while both use one format that sorts by time.
bool TeamStore::pending_invitation_for(const std::string& organization_id,
                                       const std::string& email) {
  auto st = db_.prepare(
      "SELECT 1 FROM invitations WHERE organization_id = ?1 AND email = ?2 AND status = "
      "'pending' AND expires_at > ?3");
  st.bind(1, organization_id).bind(2, email).bind(3, now_iso());
  return st.step();
}

// The hash comes in beside the row because InvitationRow has no field for it. cancelled_at and
// accepted_at are not part of the insert.
void TeamStore::insert_invitation(const InvitationRow& r, const std::string& token_hash) {
  auto st = db_.prepare(
      "INSERT INTO invitations (id, organization_id, email, role_id, department, message, "
      "invited_by, status, token_hash, created_at, expires_at) "
      "VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11)");
  st.bind(1, r.id)
      .bind(2, r.organization_id)
      .bind(3, r.email)
      .bind(4, r.role_id)
      .bind(5, r.department)
      .bind(6, r.message)
      .bind(7, r.invited_by)
      .bind(8, r.status)
      .bind(9, token_hash)
      .bind(10, r.created_at)
      .bind(11, r.expires_at);
  st.run();
}

// Writes the state fields and leaves email, role and token alone. All four are overwritten
// together, so start from a freshly loaded row.
void TeamStore::update_invitation(const InvitationRow& r) {
  auto st = db_.prepare(
      "UPDATE invitations SET status = ?2, expires_at = ?3, cancelled_at = ?4, accepted_at = ?5 "
      "WHERE id = ?1");
  st.bind(1, r.id)
      .bind(2, r.status)
      .bind(3, r.expires_at)
      .bind(4, r.cancelled_at)
      .bind(5, r.accepted_at);
  st.run();
}

// Once the hash is replaced, the earlier link no longer finds the invitation. The expiry stays as
// it was; extending it takes update_invitation.
void TeamStore::set_invitation_token(const std::string& id, const std::string& token_hash) {
  auto st = db_.prepare("UPDATE invitations SET token_hash = ?2 WHERE id = ?1");
  st.bind(1, id).bind(2, token_hash);
  st.run();
}

}  // namespace quorvia::storage
