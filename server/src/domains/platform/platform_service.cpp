/*
 * Carries out operator changes to workspaces, accounts and sessions, and writes an audit record
 * next to the change itself. A typical change checks the written reason, opens a transaction,
 * loads the target, applies its own refusals, updates the store, calls record and commits. Role
 * assignment, two-factor reset, ending administrators' sessions and starting support also spend a
 * one-time token obtained earlier from step_up. They spend it after their other checks, so a
 * request refused by those checks does not use it up.
 */
#include "domains/platform/platform_service.hpp"

#include <array>

#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "core/fields.hpp"

namespace quorvia {

using Json = nlohmann::json;

namespace {

// One entry of the fixed role table. The type string is the stored and compared key; name and
// description are display text.
struct RoleInfo {
  const char* type;
  const char* name;
  const char* description;
  bool needs_mfa;
};

// The one list behind role validation, the two-factor requirement, display names and the roles()
// response. Its order is the order in which roles() returns the items.
constexpr std::array kRoles{
    RoleInfo{"platform_owner", "Platform owner",
             "Full control of the platform, including other administrators.", true},
    RoleInfo{"platform_admin", "Platform administrator",
             "Manages workspaces, accounts and operations across the platform.", true},
    RoleInfo{"security_admin", "Security administrator",
             "Reviews administrator access, sessions and privileged activity.", true},
    RoleInfo{"support_agent", "Support agent",
             "Reads workspace diagnostics and observes workspaces in support sessions.", false},
};

// Linear search by exact, case-sensitive type. The pointer refers to the static table, so it stays
// valid for the life of the program; an unknown type gives null, which callers must check.
const RoleInfo* role_info(const std::string& type) {
  for (const auto& r : kRoles) {
    if (type == r.type) return &r;
  }
  return nullptr;
}

AppError not_found(const std::string& what) {
  return make_error(ErrorKind::not_found, what + " not found.");
}

// The match is exact, so an empty string or different letter case is refused. update_workspace
// relies on the empty case to turn away values that are not strings.
bool valid_subscription_status(const std::string& s) {
  for (const char* v : {"pending_setup", "active", "past_due", "grace", "read_only", "cancelled"}) {
    if (s == v) return true;
  }
  return false;
}

}  // namespace

bool valid_platform_role(const std::string& t) { return role_info(t) != nullptr; }
// An unknown role type answers false, the same as a known role without the requirement, so this
// cannot stand in for valid_platform_role.
bool platform_role_needs_mfa(const std::string& t) {
  auto r = role_info(t);
  return r && r->needs_mfa;
}
// Falls back to the raw type when the table has no entry, so a role string outside the table still
// yields something to display.
std::string platform_role_name(const std::string& t) {
  auto r = role_info(t);
  return r ? r->name : t;
}

Json PlatformService::roles() {
  Json items = Json::array();
  for (const auto& r : kRoles) {
    items.push_back({{"role_type", r.type},
                     {"name", r.name},
                     {"description", r.description},
                     {"requires_mfa", r.needs_mfa}});
  }
  return Json{{"items", items}};
}

// A missing or non-string reason becomes empty text and fails the length test like a short one.
// The limits apply after trimming and include both ends: 9 characters fail, 10 and 500 pass, 501
// fail. Callers store the trimmed text.
result<std::string> PlatformService::reason(const Json& body) {
  auto it = body.find("reason");
  std::string text = it != body.end() && it->is_string() ? trim(it->get<std::string>()) : "";
  auto n = char_count(text);
  if (n < 10 || n > 500) {
    return make_error(ErrorKind::invalid, "Reason must be between 10 and 500 characters.",
                      "reason");
  }
  return text;
}

// Spends the token that step_up issued, for this operator. Call it inside the transaction of the
// change it authorises and after that change's other checks, because success marks the token as
// used.
status PlatformService::use_step_up(const AuthContext& op, const Json& body) {
  auto it = body.find("step_up_token");
  std::string token = it != body.end() && it->is_string() ? it->get<std::string>() : "";
  if (token.empty()) {
    return make_error(ErrorKind::forbidden, "This action requires an identity check.",
                      "step_up_token");
  }
  // The store knows the token by its SHA-256 hash, so the incoming value is hashed the same way
  // before the lookup. An empty answer means the token was accepted and is now spent; other
  // answers name the refusal.
  std::string why = store_.use_step_up(crypto::sha256_hex(token), op.user_id);
  if (why.empty()) return ok();
  // Anything other than expired or used, including a token issued to another operator, gets the
  // general message.
  std::string message = why == "expired" ? "The identity check has expired. Verify again."
                        : why == "used"  ? "The identity check was already used. Verify again."
                                         : "The identity check is not valid. Verify again.";
  return make_error(ErrorKind::forbidden, message, "step_up_token");
}

// Writes the platform audit row and, when the change names a workspace, a second entry in that
// workspace's own log. It does not commit, so callers run it before tx.commit() to keep the change
// and its trace together.
void PlatformService::record(const AuthContext& op, const PlatformChange& c,
                             const std::string& why) {
  // Name and email are copied into the row as they are now. If the account cannot be found, both
  // stay empty and the row still carries the actor id.
  auto actor = store_.user(op.user_id);
  storage::PlatformAuditRow row;
  row.id = crypto::new_id();
  row.actor_id = op.user_id;
  row.actor_display_name = actor ? actor->name() : "";
  row.actor_email = actor ? actor->email : "";
  row.action = c.action;
  row.target_type = c.target_type;
  row.target_id = c.target_id;
  row.target_label = c.target_label;
  row.workspace_id = c.workspace_id;
  row.reason = why;
  row.metadata = c.metadata.dump();
  row.sensitive = c.sensitive;
  row.created_at = now_iso();
  store_.insert_audit(row);
  // Account and administrator changes pass no workspace, so they end here with the platform row
  // alone.
  if (!c.workspace_id) return;
  // The workspace's own trail shows the operator's actions on it as well.
  AuditEntry entry;
  entry.action = c.action;
  entry.entity_type = c.target_type;
  entry.entity_id = c.target_id;
  entry.entity_label = c.target_label;
  entry.summary =
      "Platform operator " + row.actor_display_name + " (" + row.actor_email + "): " + why;
  // The platform row has a column for the reason, while the workspace entry carries it inside its
  // metadata. The key is added to a copy, leaving the caller's change untouched.
  entry.metadata = c.metadata;
  entry.metadata["reason"] = why;
  entry.severity = "warning";
  // Passing the row's created_at gives both records the same timestamp, so they can be matched.
  audit_.record_as(*c.workspace_id, {op.user_id, row.actor_display_name}, entry, row.created_at);
}

// Hands back a copy read before the change. Callers depend on that for audit labels and for the
// earlier value, such as the old subscription status in update_workspace.
result<storage::PlatformWorkspace> PlatformService::workspace_for_change(const std::string& id) {
  auto w = store_.workspace(id);
  if (!w) return not_found("Workspace");
  return *w;
}

// Refuses two targets: the workspace flagged as the platform's own and the one the operator is
// signed in to. set_workspace_active asks this when suspending; reactivation skips it.
status PlatformService::may_suspend(const AuthContext& op, const storage::PlatformWorkspace& w) {
  if (w.is_platform) {
    return make_error(ErrorKind::invalid, "The platform's own workspace cannot be suspended.");
  }
  if (w.id == op.organization_id) {
    return make_error(ErrorKind::invalid, "You cannot suspend the workspace you are signed in to.");
  }
  return ok();
}

// Suspends or reactivates, either directly or as the is_active part of update_workspace. The
// current status is not compared, so repeating a state writes it and audits it again.
status PlatformService::set_workspace_active(const AuthContext& op, const std::string& id,
                                             const Json& body, bool active) {
  auto why = reason(body);
  if (!why) return why.error();
  storage::Transaction tx(store_.db());
  auto w = workspace_for_change(id);
  if (!w) return w.error();
  if (!active) {
    if (auto st = may_suspend(op, *w); !st) return st;
  }
  store_.set_workspace_status(id, active ? "active" : "suspended");
  // Suspension also ends the sessions it would refuse at their next refresh.
  std::int64_t revoked = active ? 0 : store_.revoke_workspace_families(id);
  // Suspension is recorded as sensitive with the number of sessions it ended; reactivation is
  // recorded as not sensitive with a count of 0.
  record(op,
         {active ? "platform.workspace.reactivated" : "platform.workspace.suspended", "workspace",
          id, w->name, id, Json{{"revoked_sessions", revoked}}, !active},
         *why);
  tx.commit();
  return ok();
}

// Read-only can be switched on just for an active workspace, but switched off in any status, so a
// suspended workspace can still have the flag cleared.
status PlatformService::set_workspace_read_only(const AuthContext& op, const std::string& id,
                                                const Json& body, bool read_only) {
  auto why = reason(body);
  if (!why) return why.error();
  storage::Transaction tx(store_.db());
  auto w = workspace_for_change(id);
  if (!w) return w.error();
  if (read_only && w->status != "active") {
    return make_error(ErrorKind::invalid, "Reactivate the workspace first.");
  }
  store_.set_workspace_read_only(id, read_only);
  record(
      op,
      {read_only ? "platform.workspace.read_only_enabled" : "platform.workspace.read_only_disabled",
       "workspace", id, w->name, id, Json::object(), false},
      *why);
  tx.commit();
  return ok();
}

// Applies is_active, subscription_status or both, and needs at least one of them. Both values are
// validated before the transaction opens, so a bad subscription_status cannot follow an applied
// is_active. Sending both produces two audit records with the same reason.
status PlatformService::update_workspace(const AuthContext& op, const std::string& id,
                                         const Json& body) {
  auto why = reason(body);
  if (!why) return why.error();
  bool has_active = body.contains("is_active"), has_status = body.contains("subscription_status");
  if (!has_active && !has_status) {
    return make_error(ErrorKind::invalid,
                      "Nothing to change: send is_active or "
                      "subscription_status.");
  }
  if (has_active && !body["is_active"].is_boolean()) {
    return make_error(ErrorKind::invalid, "is_active must be true or false.", "is_active");
  }
  std::string sub;
  if (has_status) {
    const auto& v = body["subscription_status"];
    // A value that is not a string becomes empty, which the status list does not contain, so it
    // gets the same error as an unknown word.
    sub = v.is_string() ? v.get<std::string>() : "";
    if (!valid_subscription_status(sub)) {
      return make_error(ErrorKind::invalid, "Unknown subscription_status.", "subscription_status");
    }
  }
  storage::Transaction tx(store_.db());
  auto w = workspace_for_change(id);
  if (!w) return w.error();
  if (has_active) {
    // This call checks the reason again, reads the workspace again and opens its own
    // storage::Transaction within the one above, so that class has to support nesting. An error
    // here returns before the subscription is touched.
    if (auto st = set_workspace_active(op, id, body, body["is_active"].get<bool>()); !st) return st;
  }
  if (has_status) {
    store_.set_subscription_status(id, sub);
    // w was read before either update, so "before" holds the old status even though the store
    // already has the new one.
    record(op,
           {"platform.workspace.subscription_changed", "workspace", id, w->name, id,
            Json{{"before", w->subscription_status}, {"after", sub}}, false},
           *why);
  }
  tx.commit();
  return ok();
}

// Ends the workspace's sessions without changing its status. The count takes in support sessions
// too, because the store's update does not filter by kind.
result<Json> PlatformService::revoke_workspace_sessions(const AuthContext& op,
                                                        const std::string& id, const Json& body) {
  auto why = reason(body);
  if (!why) return why.error();
  storage::Transaction tx(store_.db());
  auto w = workspace_for_change(id);
  if (!w) return w.error();
  std::int64_t n = store_.revoke_workspace_families(id);
  record(op,
         {"platform.workspace.sessions_revoked", "workspace", id, w->name, id,
          Json{{"revoked_count", n}}, true},
         *why);
  tx.commit();
  return Json{{"revoked_count", n}};
}

// Pauses or resumes the workspace's rules and returns how many changed. The two counts may differ:
// if 5 rules are paused and one is edited before the resume, 4 come back.
result<Json> PlatformService::set_automations_paused(const AuthContext& op, const std::string& id,
                                                     const Json& body, bool paused) {
  auto why = reason(body);
  if (!why) return why.error();
  storage::Transaction tx(store_.db());
  auto w = workspace_for_change(id);
  if (!w) return w.error();
  std::int64_t n = paused ? store_.pause_automations(id) : store_.resume_automations(id);
  record(
      op,
      {paused ? "platform.workspace.automations_paused" : "platform.workspace.automations_resumed",
       "workspace", id, w->name, id, Json{{"affected_rule_count", n}}, false},
      *why);
  tx.commit();
  return Json{{"affected_rule_count", n}};
}

// Applies is_active, is_superuser or both to one account. Each part that is present writes its own
// audit record, and both share one transaction.
status PlatformService::update_user(const AuthContext& op, const std::string& id,
                                    const Json& body) {
  auto why = reason(body);
  if (!why) return why.error();
  bool has_active = body.contains("is_active"), has_super = body.contains("is_superuser");
  if (!has_active && !has_super) {
    return make_error(ErrorKind::invalid, "Nothing to change: send is_active or is_superuser.");
  }
  // Checks types up front, because get<bool>() further down throws on a value that is not a
  // boolean. The error names the offending field.
  for (const char* f : {"is_active", "is_superuser"}) {
    if (body.contains(f) && !body[f].is_boolean()) {
      return make_error(ErrorKind::invalid, std::string(f) + " must be true or false.", f);
    }
  }
  storage::Transaction tx(store_.db());
  auto u = store_.user(id);
  if (!u) return not_found("User");
  // On the operator's own account a false in either field refuses the whole request, even when the
  // other field is true. Setting one's own fields to true passes.
  if (id == op.user_id && ((has_active && !body["is_active"].get<bool>()) ||
                           (has_super && !body["is_superuser"].get<bool>()))) {
    return make_error(ErrorKind::invalid, "You cannot remove your own access.");
  }
  if (has_active) {
    bool active = body["is_active"].get<bool>();
    store_.set_user_status(id, active ? "active" : "deactivated");
    // Deactivation also revokes the account's user sessions; reactivation does not restore them
    // and reports 0.
    std::int64_t revoked = active ? 0 : store_.revoke_user_families(id);
    record(op,
           {active ? "platform.user.reactivated" : "platform.user.deactivated", "user", id,
            u->name(), std::nullopt, Json{{"revoked_sessions", revoked}}, !active},
           *why);
  }
  if (has_super) {
    bool on = body["is_superuser"].get<bool>();
    store_.set_superuser(id, on);
    record(op,
           {on ? "platform.user.superuser_granted" : "platform.user.superuser_revoked", "user", id,
            u->name(), std::nullopt, Json{{"is_superuser", on}}, true},
           *why);
  }
  tx.commit();
  return ok();
}

// Ends the account's user sessions but leaves its status alone. Support sessions that observe this
// user are of another kind and stay open.
result<Json> PlatformService::revoke_user_sessions(const AuthContext& op, const std::string& id,
                                                   const Json& body) {
  auto why = reason(body);
  if (!why) return why.error();
  storage::Transaction tx(store_.db());
  auto u = store_.user(id);
  if (!u) return not_found("User");
  std::int64_t n = store_.revoke_user_families(id);
  record(op,
         {"platform.user.sessions_revoked", "user", id, u->name(), std::nullopt,
          Json{{"revoked_count", n}}, true},
         *why);
  tx.commit();
  return Json{{"revoked_count", n}};
}

// Takes no request body, so the audit record gets a fixed reason in place of a typed one.
status PlatformService::revoke_user_session(const AuthContext& op, const std::string& id,
                                            const std::string& session_id) {
  storage::Transaction tx(store_.db());
  auto u = store_.user(id);
  if (!u) return not_found("User");
  // The store matches the session to this user, so a session of somebody else, an unknown id and
  // an already revoked session all answer "Session not found".
  if (!store_.revoke_user_family(id, session_id)) return not_found("Session");
  record(op,
         {"platform.user.session_revoked", "user", id, u->name(), std::nullopt,
          Json{{"session_id", session_id}}, true},
         "Session revoked from the Security Center.");
  tx.commit();
  return ok();
}

// Sets or removes an account's platform role. The role_type key must be present: a string assigns
// that role, and an explicit null removes the current one.
status PlatformService::assign_platform_role(const AuthContext& op, const std::string& id,
                                             const Json& body) {
  auto why = reason(body);
  if (!why) return why.error();
  std::optional<std::string> role;
  auto it = body.find("role_type");
  // A missing key is an error rather than a removal, so a body that leaves out the field cannot
  // strip a role by accident.
  if (it == body.end() || !(it->is_null() || it->is_string())) {
    return make_error(ErrorKind::invalid, "role_type must be a platform role type or null.",
                      "role_type");
  }
  if (it->is_string()) {
    role = it->get<std::string>();
    if (!valid_platform_role(*role)) {
      return make_error(ErrorKind::invalid, "Unknown platform role.", "role_type");
    }
  }
  storage::Transaction tx(store_.db());
  auto u = store_.user(id);
  if (!u) return not_found("User");
  // Operators may clear their own role if they are also superusers, since that flag by itself
  // still counts as console access. Switching to another role is not covered by this check.
  if (id == op.user_id && !role && !u->is_superuser) {
    return make_error(ErrorKind::invalid, "You cannot remove your own access.");
  }
  // Comes after the checks above so that an unknown user or a refused self-removal leaves the
  // token usable.
  if (auto st = use_step_up(op, body); !st) return st;
  store_.set_platform_role(id, role, op.user_id);
  record(op,
         {"platform.user.platform_role_changed", "user", id, u->name(), std::nullopt,
          Json{{"before", u->platform_role ? Json(*u->platform_role) : Json(nullptr)},
               {"after", role ? Json(*role) : Json(nullptr)}},
          true},
         *why);
  tx.commit();
  return ok();
}

// Removes two-factor authentication from an account. An account without it is refused before the
// identity check is spent.
status PlatformService::reset_mfa(const AuthContext& op, const std::string& id, const Json& body) {
  auto why = reason(body);
  if (!why) return why.error();
  storage::Transaction tx(store_.db());
  auto u = store_.user(id);
  if (!u) return not_found("User");
  if (!u->mfa_enabled) {
    return make_error(ErrorKind::invalid,
                      "Two-factor authentication is not enabled for " + u->name() + ".");
  }
  if (auto st = use_step_up(op, body); !st) return st;
  store_.reset_mfa(id);
  record(op, {"platform.user.mfa_reset", "user", id, u->name(), std::nullopt, Json::object(), true},
         *why);
  tx.commit();
  return ok();
}

// Ends the user sessions of all accounts with console access, which can include the operator's
// own. With no single account as target, the audit record uses the fixed id "administrators".
result<Json> PlatformService::revoke_administrator_sessions(const AuthContext& op,
                                                            const Json& body) {
  auto why = reason(body);
  if (!why) return why.error();
  storage::Transaction tx(store_.db());
  if (auto st = use_step_up(op, body); !st) return st.error();
  std::int64_t n = store_.revoke_administrator_families();
  record(op,
         {"platform.administrators.sessions_revoked", "platform", "administrators",
          "Platform administrators", std::nullopt, Json{{"revoked_count", n}}, true},
         *why);
  tx.commit();
  return Json{{"revoked_count", n}};
}

// Checks the operator's password and current authentication code, then issues a random token that
// lasts five minutes and works once. use_step_up later accepts it from the same operator.
result<Json> PlatformService::step_up(const AuthContext& op, const Json& body) {
  // Treats a missing field and one that is not a string alike, as empty text.
  auto text = [&](const char* name) {
    auto it = body.find(name);
    return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  std::string password = text("password"), code = trim(text("code"));
  if (password.empty() || code.empty()) {
    // When both are missing, the error points at the password first.
    return make_error(ErrorKind::invalid, "Password and authentication code are required.",
                      password.empty() ? "password" : "code");
  }
  auto& throttle = identity_.auth.throttle();
  // Failures are counted per operator under a prefix of their own, so the entry is tied to the
  // account and not to a session.
  std::string key = "step-up:" + op.user_id;
  // A throttled operator is turned away before the password hash is computed or a code is looked
  // at.
  if (auto refused = throttle.refusal(key, now_ms())) return *refused;
  auto user = identity_.store.users.user_by_id(op.user_id);
  // The order matters: user is tested before it is dereferenced, and mfa_secret must be set before
  // it is decoded below. Each failure ends in the same message, which does not tell which part was
  // wrong.
  bool good = user && crypto::verify_password(user->password_hash, password) && user->mfa_enabled &&
              user->mfa_secret;
  if (good) {
    auto secret = crypto::base32_decode(*user->mfa_secret);
    auto step = secret ? crypto::totp_match(*secret, code, now_ms()) : std::nullopt;
    // A matching code is not enough: the store must also accept its time step for this user. If it
    // does not, the attempt counts as failed like a wrong code.
    good = step && identity_.store.users.consume_totp_step(user->id, *step);
  }
  // Not 401: a failed check must not read as an expired session to the client.
  if (!good) {
    throttle.failed(key, now_ms());
    return make_error(ErrorKind::forbidden, "Incorrect password or authentication code.");
  }
  throttle.succeeded(key);
  std::string token = crypto::random_token(32);
  // kStepUpMs is 300,000, so a check passed at 10:00:00 expires at 10:05:00.
  std::int64_t expires = now_ms() + kStepUpMs;
  // Just the hash is stored. The plain token exists in the response below and cannot be read back
  // from the table.
  store_.insert_step_up(crypto::sha256_hex(token), op.user_id, expires);
  return Json{{"step_up_token", token}, {"expires_at", iso8601(expires)}};
}

// Opens a read-only view of a workspace as one of its active members for 30 minutes. It creates a
// session family and a support session, audits the start and returns an access token.
result<Json> PlatformService::start_support(const AuthContext& op, const Json& body) {
  auto why = reason(body);
  if (!why) return why.error();
  auto it = body.find("organization_id");
  std::string org = it != body.end() && it->is_string() ? it->get<std::string>() : "";
  if (org.empty()) {
    return make_error(ErrorKind::invalid, "organization_id is required.", "organization_id");
  }
  storage::Transaction tx(store_.db());
  auto w = store_.workspace(org);
  if (!w) return not_found("Workspace");
  if (w->status != "active") {
    return make_error(ErrorKind::invalid, "Reactivate the workspace first.", "organization_id");
  }
  // The operator does not pick the member; the store chooses by role rank. Without an active
  // member there is nobody to sign the token for.
  auto member = store_.observable_member(org);
  if (!member) {
    return make_error(ErrorKind::invalid, "This workspace has no active member to observe.",
                      "organization_id");
  }
  if (auto st = use_step_up(op, body); !st) return st.error();
  // This one id names the session family, the support session row and the session in the token.
  // end_support_session relies on that to revoke the family by the support session's id.
  std::string id = crypto::new_id();
  // The same expiry goes to the family, the support row, the audit metadata, the token and the
  // response, so they agree to the millisecond.
  std::int64_t expires = now_ms() + kSupportSessionMs;
  identity_.store.sessions.insert_support_family(id, *member, org, op.user_id, expires);
  store_.insert_support_session({id, op.user_id, org, *member, expires, std::nullopt}, *why);
  auto observed = store_.user(*member);
  record(op,
         {"platform.support_session.started", "workspace", org, w->name, org,
          Json{{"support_session_id", id},
               {"observed_user", observed ? observed->email : ""},
               {"expires_at", iso8601(expires)}},
          true},
         *why);
  tx.commit();
  // Signed after the commit, so no token is issued for a session that was not stored.
  std::string token = identity_.sessions.sign_access_until(*member, org, id, expires);
  return Json{{"access_token", token},
              {"token_type", "bearer"},
              {"session",
               {{"id", id},
                {"organization_id", org},
                {"observed_user_id", *member},
                {"expires_at", iso8601(expires)},
                {"read_only", true}}}};
}

// Closes a support session that this operator started. It needs a reason but no identity check,
// unlike starting one.
status PlatformService::end_support(const AuthContext& op, const std::string& id,
                                    const Json& body) {
  auto why = reason(body);
  if (!why) return why.error();
  storage::Transaction tx(store_.db());
  auto s = store_.support_session(id);
  // Another operator's session is not this operator's to end, nor to learn about.
  if (!s || s->operator_user_id != op.user_id) return not_found("Support session");
  // Ending twice succeeds without a second audit record, and the first end time and reason stay in
  // place.
  if (s->ended_at) return ok();
  store_.end_support_session(id, *why);
  auto w = store_.workspace(s->organization_id);
  // The label is empty if the workspace row can no longer be found; the session is still ended and
  // recorded.
  record(op,
         {"platform.support_session.ended", "workspace", s->organization_id, w ? w->name : "",
          s->organization_id, Json{{"support_session_id", id}}, false},
         *why);
  tx.commit();
  return ok();
}

}  // namespace quorvia
