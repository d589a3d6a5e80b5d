/*
 * Enforces the rules for changing a workspace's members and for inviting people into it. Writing
 * methods open a transaction, load the target within the caller's organization, run their
 * refusals, write through the store and commit. apply_role is the shared path for role changes,
 * and may_assign limits what a caller can hand out, for invitations as well. An invitation moves
 * from pending to accepted or cancelled; its plain token is returned when it is issued or resent,
 * and live_invitation later finds the row by the token's digest.
 */
#include "domains/team/team_service.hpp"

#include <cctype>

#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "core/fields.hpp"
#include "domains/team/team_wire.hpp"

namespace quorvia::domains {

using Json = nlohmann::json;

namespace {

constexpr std::int64_t kInvitationDays = 7;

AppError invalid(const std::string& message, const std::string& field) {
  return make_error(ErrorKind::invalid, message, field);
}
AppError conflict(const std::string& message, const std::string& field = {}) {
  return make_error(ErrorKind::conflict, message, field);
}
AppError not_found(const std::string& what) {
  return make_error(ErrorKind::not_found, what + " not found.");
}

// The int64 parameter keeps the product 64-bit: 7 days is 7 * 24 * 3600 * 1000 = 604,800,000 ms
// added to now.
std::string in_days(std::int64_t days) { return iso8601(now_ms() + days * 24 * 3600 * 1000); }

// A short text field: present and a string, trimmed, within a length.
result<std::string> short_text(const Json& body, const char* name, std::size_t max,
                               const std::string& fallback = {}) {
  // An absent or null field returns the fallback as it is, without trimming or the length check.
  // Callers that need a value test the result for emptiness themselves.
  auto it = body.find(name);
  if (it == body.end() || it->is_null()) return fallback;
  if (!it->is_string()) return invalid(std::string(name) + " must be text.", name);
  std::string v = trim(it->get<std::string>());
  if (char_count(v) > max) {
    return invalid(std::string(name) + " must be at most " + std::to_string(max) + " characters.",
                   name);
  }
  return v;
}

// Checks characters, not structure: "+1 (20) 3-4" passes, "555x1" does not, and an empty number
// passes, so phone stays optional. The cast matters because isdigit is undefined for a negative
// char.
bool valid_phone(const std::string& p) {
  for (char c : p) {
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == ' ' || c == '-' ||
          c == '(' || c == ')')) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string TeamService::actor(const AuthContext& caller) {
  auto u = identity_.users.user_by_id(caller.user_id);
  return u && !u->display_name.empty() ? u->display_name : "User";
}

void TeamService::record_member(const AuthContext& caller, const storage::TeamMemberRow& m,
                                const std::string& verb, const std::string& summary,
                                const std::string& severity) {
  AuditEntry e;
  e.action = "team_member." + verb;
  e.entity_type = "team_member";
  e.entity_id = m.membership_id;
  e.entity_label = m.display_name;
  e.summary = summary;
  e.severity = severity;
  audit_.record(caller, e);
}

// Finds a member of the caller's organization by membership id, and reports an id from elsewhere
// as not found. It does not compare the member with the caller, so methods that forbid acting on
// oneself test that separately.
result<storage::TeamMemberRow> TeamService::other_member(const AuthContext& caller,
                                                         const std::string& id) {
  auto m = store_.member(caller.organization_id, id);
  if (!m) return not_found("Member " + id);
  return *m;
}

// Nobody hands out a right they do not hold; owners hold every right.
status TeamService::may_assign(const AuthContext& caller, const storage::RoleRow& role) {
  // Owners pass before the permission loop, so their rights are not looked up key by key. Anyone
  // else is refused at the first key they lack.
  if (caller.role_type == "owner") return ok();
  if (role.role_type == "owner") {
    return make_error(ErrorKind::forbidden, "Only an owner can grant the owner role.");
  }
  for (const auto& k : role.permissions) {
    if (!caller.can(k)) {
      return make_error(ErrorKind::forbidden,
                        "You cannot assign a role with permissions you do not hold (" + k + ").");
    }
  }
  return ok();
}

// Checks and writes a role change but opens no transaction, so update_member and change_role call
// it inside their own. m must be the row as loaded before the change, since the old role decides
// the owner checks.
status TeamService::apply_role(const AuthContext& caller, const storage::TeamMemberRow& m,
                               const std::string& role_id) {
  // Comes before the permission check so that a profile edit that leaves the role alone does not
  // need team.change_role.
  if (role_id == m.role_id) return ok();
  if (!caller.can("team.change_role")) {
    return make_error(ErrorKind::forbidden,
                      "You don't have permission to perform this action (team.change_role).");
  }
  if (m.membership_id == caller.membership_id) {
    return conflict("You cannot change your own role.", "role_id");
  }
  if (m.status == "deactivated") return conflict("Deactivated members cannot change role.");
  auto role = store_.role(caller.organization_id, role_id);
  if (!role) return invalid("Unknown role.", "role_id");
  if (m.role_type == "owner" && role->role_type != "owner") {
    if (caller.role_type != "owner") {
      return make_error(ErrorKind::forbidden, "Only an owner can change an owner's role.");
    }
    // Applies to an active owner being moved off the role: with two active owners 2 <= 1 is false
    // and the change goes on, with one it is refused.
    if (m.status == "active" && store_.active_owners(caller.organization_id) <= 1) {
      return conflict("A workspace must keep at least one owner.", "role_id");
    }
  }
  if (auto st = may_assign(caller, *role); !st) return st;
  store_.set_role(m.membership_id, role_id);
  record_member(caller, m, "role_changed",
                actor(caller) + " changed " + m.display_name + "'s role to " + role->name + ".",
                "warning");
  return ok();
}

Json TeamService::members(const AuthContext& caller) {
  Json out = Json::array();
  for (const auto& m : store_.team(caller.organization_id)) out.push_back(member_wire(m));
  return out;
}

// A partial update: fields left out keep their stored values. The text fields are checked before
// the first write, which is the one inside apply_role.
result<Json> TeamService::update_member(const AuthContext& caller, const std::string& id,
                                        const Json& body) {
  storage::Transaction tx(db_);
  auto m = other_member(caller, id);
  if (!m) return m.error();
  storage::MemberProfile p;
  auto first = short_text(body, "first_name", 80, m->first_name);
  if (!first) return first.error();
  auto last = short_text(body, "last_name", 80, m->last_name);
  if (!last) return last.error();
  if (first->empty() || last->empty()) {
    return invalid("First and last name are required.",
                   first->empty() ? "first_name" : "last_name");
  }
  auto email = short_text(body, "email", 254, m->email);
  if (!email) return email.error();
  p.email = lower(*email);
  if (!looks_like_email(p.email)) return invalid("Invalid email address.", "email");
  if (store_.email_taken_by_other_user(p.email, m->user_id)) {
    return conflict("This email is already in use.", "email");
  }
  auto phone = short_text(body, "phone", 40, m->phone);
  if (!phone) return phone.error();
  if (!valid_phone(*phone)) return invalid("Invalid phone number.", "phone");
  auto department = short_text(body, "department", 100, m->department);
  if (!department) return department.error();
  auto job = short_text(body, "job_title", 100, m->job_title);
  if (!job) return job.error();
  auto tz = short_text(body, "timezone", 64, m->timezone);
  if (!tz) return tz.error();
  if (tz->empty()) return invalid("Timezone is required.", "timezone");
  auto language = short_text(body, "language", 5, m->language);
  if (!language) return language.error();
  if (*language != "en" && *language != "sw" && *language != "fr") {
    return invalid("Language must be en, sw or fr.", "language");
  }
  auto role_id = short_text(body, "role_id", 100, m->role_id);
  if (!role_id) return role_id.error();
  p.first_name = *first;
  p.last_name = *last;
  p.phone = *phone;
  p.department = *department;
  p.job_title = *job;
  p.timezone = *tz;
  p.language = *language;
  // Runs before update_profile, so a refused role change returns with the profile unwritten. When
  // both change, the log gets role_changed and then updated.
  if (auto st = apply_role(caller, *m, *role_id); !st) return st.error();
  store_.update_profile(*m, p);
  // Read back so the audit label and reply carry the new name; m still holds the old one.
  auto after = *store_.member(caller.organization_id, id);
  record_member(caller, after, "updated",
                actor(caller) + " updated member profile for " + after.display_name + ".", "info");
  tx.commit();
  return member_wire(after);
}

result<Json> TeamService::change_role(const AuthContext& caller, const std::string& id,
                                      const Json& body) {
  auto role_id = short_text(body, "role_id", 100);
  if (!role_id) return role_id.error();
  // update_member treats a missing role_id as no change; here a role is the point of the call, so
  // its absence is refused.
  if (role_id->empty()) return invalid("Role is required.", "role_id");
  storage::Transaction tx(db_);
  auto m = other_member(caller, id);
  if (!m) return m.error();
  if (auto st = apply_role(caller, *m, *role_id); !st) return st.error();
  tx.commit();
  return member_wire(*store_.member(caller.organization_id, id));
}

result<Json> TeamService::suspend(const AuthContext& caller, const std::string& id) {
  storage::Transaction tx(db_);
  auto m = other_member(caller, id);
  if (!m) return m.error();
  if (m->membership_id == caller.membership_id) return conflict("You cannot suspend yourself.");
  if (m->role_type == "owner") return conflict("Owners cannot be suspended.");
  if (m->status == "deactivated") return conflict("Cannot suspend a deactivated member.");
  // Suspending a suspended member succeeds without a write or a second audit entry.
  if (m->status != "suspended") {
    store_.set_status(m->membership_id, "suspended");
    // Sessions are revoked together with the status change. The call names the organization
    // because one user account can belong to several.
    identity_.sessions.revoke_member_families(m->user_id, caller.organization_id);
    record_member(caller, *m, "suspended", actor(caller) + " suspended " + m->display_name + ".",
                  "warning");
  }
  tx.commit();
  return member_wire(*store_.member(caller.organization_id, id));
}

result<Json> TeamService::reactivate(const AuthContext& caller, const std::string& id) {
  storage::Transaction tx(db_);
  auto m = other_member(caller, id);
  if (!m) return m.error();
  // A deactivated member can't return this way, and no revoked session is restored.
  if (m->status != "suspended") return conflict("Only suspended members can be reactivated.");
  store_.set_status(m->membership_id, "active");
  record_member(caller, *m, "reactivated", actor(caller) + " reactivated " + m->display_name + ".",
                "info");
  tx.commit();
  return member_wire(*store_.member(caller.organization_id, id));
}

// Moves assignments from one member to another and logs it. The permission to transfer is checked
// by the route, not here, so code that calls this directly has to check it first, as deactivate
// does.
result<Json> TeamService::transfer(const AuthContext& caller, const std::string& id,
                                   const Json& body) {
  auto to = short_text(body, "to_membership_id", 100);
  if (!to) return to.error();
  storage::Transaction tx(db_);
  auto m = store_.member(caller.organization_id, id);
  if (!m) return not_found("Source member " + id);
  auto target = store_.member(caller.organization_id, *to);
  if (!target) return invalid("Target member " + *to + " not found.", "to_membership_id");
  // The source may be in whatever status; the receiver must be active and a different member.
  if (target->membership_id == m->membership_id || target->status != "active") {
    return invalid("Choose another active member.", "to_membership_id");
  }
  store_.transfer_assignments(caller.organization_id, m->membership_id, target->membership_id);
  AuditEntry e;
  e.action = "team_member.assignments_transferred";
  e.entity_type = "team_member";
  e.entity_id = m->membership_id;
  e.entity_label = m->display_name;
  e.summary =
      "Assignments transferred from " + m->display_name + " to " + target->display_name + ".";
  e.metadata["to_membership_id"] = target->membership_id;
  audit_.record(caller, e);
  tx.commit();
  return Json{{"source", member_wire(*store_.member(caller.organization_id, id))},
              {"target", member_wire(*store_.member(caller.organization_id, *to))}};
}

result<Json> TeamService::deactivate(const AuthContext& caller, const std::string& id,
                                     const Json& body) {
  auto to = short_text(body, "transfer_to", 100);
  if (!to) return to.error();
  storage::Transaction tx(db_);
  auto m = other_member(caller, id);
  if (!m) return m.error();
  if (m->membership_id == caller.membership_id) return conflict("You cannot deactivate yourself.");
  if (m->role_type == "owner") return conflict("Owners cannot be deactivated.");
  if (m->status == "deactivated") return conflict("This member is already deactivated.");
  // A transfer is optional, and when asked for it comes before the status change; if it is
  // refused, the status is not touched.
  if (!to->empty()) {
    if (!caller.can("team.transfer_assignments")) {
      return make_error(ErrorKind::forbidden,
                        "You don't have permission to perform this action "
                        "(team.transfer_assignments).");
    }
    // transfer opens a Transaction of its own while this one is open, so Transaction has to
    // support nesting; the outer commit comes after the status write.
    auto moved = transfer(caller, id, Json{{"to_membership_id", *to}});
    if (!moved) return moved.error();
  }
  store_.set_status(m->membership_id, "deactivated");
  identity_.sessions.revoke_member_families(m->user_id, caller.organization_id);
  record_member(caller, *m, "deactivated", actor(caller) + " deactivated " + m->display_name + ".",
                "warning");
  tx.commit();
  return member_wire(*store_.member(caller.organization_id, id));
}

Json TeamService::invitations(const AuthContext& caller) {
  Json out = Json::array();
  std::string now = now_iso();
  for (auto r : store_.invitations(caller.organization_id)) {
    // Expiry is worked out at read time: r is a copy, so the stored status stays pending and
    // resend can still renew the invitation. The times are compared as strings, so both must be
    // written in one ISO 8601 format for text order to match time order.
    if (r.status == "pending" && r.expires_at <= now) r.status = "expired";
    out.push_back(invitation_wire(r));
  }
  return out;
}

result<Json> TeamService::invite(const AuthContext& caller, const Json& body) {
  auto email = short_text(body, "email", 254);
  if (!email) return email.error();
  // Lowercased first so that the member and pending-invitation lookups see one form of the
  // address.
  std::string address = lower(*email);
  if (address.empty()) return invalid("Email address is required.", "email");
  if (!looks_like_email(address)) return invalid("Invalid email address.", "email");
  auto role_id = short_text(body, "role_id", 100);
  if (!role_id) return role_id.error();
  auto department = short_text(body, "department", 100);
  if (!department) return department.error();
  auto message = short_text(body, "message", 1000);
  if (!message) return message.error();
  storage::Transaction tx(db_);
  auto role = store_.role(caller.organization_id, *role_id);
  if (!role) return invalid("Role is required.", "role_id");
  // Stricter than may_assign, which would let an owner grant it.
  if (role->role_type == "owner") {
    return invalid("Invitations cannot grant the owner role.", "role_id");
  }
  if (auto st = may_assign(caller, *role); !st) return st.error();
  if (store_.member_by_email(caller.organization_id, address)) {
    return conflict("This email is already a team member.", "email");
  }
  if (store_.pending_invitation_for(caller.organization_id, address)) {
    return conflict("A pending invitation already exists for this email.", "email");
  }
  storage::InvitationRow r;
  r.id = crypto::new_id();
  r.organization_id = caller.organization_id;
  r.email = address;
  r.role_id = role->id;
  r.department = *department;
  if (!message->empty()) r.message = *message;
  r.invited_by = caller.user_id;
  r.status = "pending";
  r.created_at = now_iso();
  r.expires_at = in_days(kInvitationDays);
  // The digest is what gets stored, so the plain token can't be read back later; a lost one has to
  // be replaced through resend.
  std::string token = crypto::random_token(32);
  store_.insert_invitation(r, crypto::sha256_hex(token));
  AuditEntry e;
  e.action = "team_member.invited";
  e.entity_type = "invitation";
  e.entity_id = r.id;
  e.entity_label = r.email;
  e.summary = actor(caller) + " invited " + r.email + " to join as team member.";
  audit_.record(caller, e);
  tx.commit();
  Json out = invitation_wire(r);
  // The token is shown once, to the inviter, to pass on; only its digest is kept.
  out["accept_token"] = token;
  return out;
}

result<Json> TeamService::resend(const AuthContext& caller, const std::string& id) {
  storage::Transaction tx(db_);
  auto r = store_.invitation(caller.organization_id, id);
  if (!r) return not_found("Invitation " + id);
  // Compares the stored status, so an invitation that the list shows as expired is still pending
  // here and can be revived.
  if (r->status != "pending") return conflict("Only pending invitations can be resent.");
  r->expires_at = in_days(kInvitationDays);
  store_.update_invitation(*r);
  std::string token = crypto::random_token(32);
  // The new digest replaces the old one in the row, so the earlier token stops matching.
  store_.set_invitation_token(r->id, crypto::sha256_hex(token));
  tx.commit();
  Json out = invitation_wire(*r);
  out["accept_token"] = token;
  return out;
}

result<Json> TeamService::cancel(const AuthContext& caller, const std::string& id) {
  storage::Transaction tx(db_);
  auto r = store_.invitation(caller.organization_id, id);
  if (!r) return not_found("Invitation " + id);
  // Accepted and cancelled are final: neither resend nor cancel takes a row out of them.
  if (r->status != "pending") return conflict("Only pending invitations can be cancelled.");
  r->status = "cancelled";
  r->cancelled_at = now_iso();
  store_.update_invitation(*r);
  AuditEntry e;
  e.action = "team_member.invitation_cancelled";
  e.entity_type = "invitation";
  e.entity_id = r->id;
  e.entity_label = r->email;
  e.summary = actor(caller) + " cancelled the invitation for " + r->email + ".";
  audit_.record(caller, e);
  tx.commit();
  return invitation_wire(*r);
}

// Shared gate for preview and accept: hashes the token, finds its row and refuses one that is not
// pending, has expired or names someone who has since joined. The boundary counts as expired, so a
// row expiring exactly now is refused.
result<storage::InvitationRow> TeamService::live_invitation(const Json& body) {
  auto token = Fields(body).text("token");
  if (!token) return token.error();
  auto r = store_.invitation_by_token(crypto::sha256_hex(*token));
  if (!r) return make_error(ErrorKind::not_found, "Invitation not found.");
  if (r->status != "pending" || r->expires_at <= now_iso()) {
    return conflict("This invitation is no longer valid.");
  }
  if (store_.member_by_email(r->organization_id, r->email)) {
    return conflict("This email is already a team member.");
  }
  return *r;
}

result<Json> TeamService::preview(const Json& body) {
  auto r = live_invitation(body);
  if (!r) return r.error();
  auto org = identity_.organizations.organization_by_id(r->organization_id);
  auto role = store_.role(r->organization_id, r->role_id);
  return Json{{"email", r->email},
              {"organization_name", org ? org->name : ""},
              {"organization_slug", org ? org->slug : ""},
              {"role_name", role ? role->name : ""},
              {"expires_at", r->expires_at},
              // Only the link's holder learns this, and only for the invited address.
              {"has_account", identity_.users.user_by_email(r->email).has_value()}};
}

result<Json> TeamService::accept(const Json& body) {
  auto password = Fields(body).text("password");
  if (!password) return password.error();
  storage::Transaction tx(db_);
  // Checked again inside the transaction, since the invitation may have been cancelled or used
  // after the preview.
  auto r = live_invitation(body);
  if (!r) return r.error();
  std::string user_id;
  // An existing account joins by proving its password; names in the body are ignored and the
  // account is left as it is. Otherwise the body must supply what a new user needs.
  if (auto existing = identity_.users.user_by_email(r->email)) {
    // 403, not 401: the caller is not signed in, and a 401 reads as an expired session.
    if (!crypto::verify_password(existing->password_hash, *password)) {
      return make_error(ErrorKind::forbidden, "Incorrect password for this account.", "password");
    }
    user_id = existing->id;
  } else {
    auto first = short_text(body, "first_name", 80);
    if (!first) return first.error();
    auto last = short_text(body, "last_name", 80);
    if (!last) return last.error();
    if (first->empty() || last->empty()) {
      return invalid("First and last name are required.",
                     first->empty() ? "first_name" : "last_name");
    }
    // The minimum counts characters and the maximum counts bytes, so 600 two-byte letters pass the
    // first and fail the second at 1,200.
    if (char_count(*password) < 8) {
      return invalid("Password must be at least 8 characters.", "password");
    }
    if (password->size() > 1024) return invalid("Password is too long.", "password");
    auto created = workspaces_.create_user(r->email, *first, *last, *password, false);
    if (!created) return created.error();
    user_id = *created;
  }
  std::string membership_id = crypto::new_id();
  // Second guard against joining twice: live_invitation looked up by email, and this insert
  // reports failure by returning false.
  if (!identity_.memberships.insert_membership(membership_id, r->organization_id, user_id,
                                               r->role_id)) {
    return conflict("This email is already a team member.");
  }
  // insert_membership takes no department, so the invited one is written afterwards in the same
  // transaction.
  auto dept = db_.prepare("UPDATE memberships SET department = ?2 WHERE id = ?1");
  dept.bind(1, membership_id).bind(2, r->department);
  dept.run();
  // Leaving pending makes the token single-use: live_invitation refuses the row from here on.
  r->status = "accepted";
  r->accepted_at = now_iso();
  store_.update_invitation(*r);
  auto org = identity_.organizations.organization_by_id(r->organization_id);
  AuditEntry e;
  e.action = "team_member.joined";
  e.entity_type = "team_member";
  e.entity_id = membership_id;
  e.entity_label = r->email;
  e.summary = r->email + " accepted the invitation and joined the workspace.";
  // There is no signed-in caller, so the new member is passed as the actor and the organization
  // comes from the invitation.
  audit_.record_as(r->organization_id, AuditActor{user_id, r->email}, e, now_iso());
  tx.commit();
  return Json{{"membership_id", membership_id},
              {"email", r->email},
              {"organization_slug", org ? org->slug : ""}};
}

}  // namespace quorvia::domains
