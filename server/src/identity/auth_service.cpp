/*
 * Decides who may sign in and who is calling: it checks passwords, starts and renews sessions, and
 * turns an access token into an AuthContext. login yields either a started session or, when a
 * second factor is due, a token for finishing the sign-in. Sessions are tracked by family: logout
 * revokes the family, and authenticate looks up its state on each call, so access ends without
 * waiting for the token to expire. User, membership and workspace are also read afresh there, so a
 * suspension applies from the next request.
 */
#include "identity/auth_service.hpp"

#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "core/fields.hpp"

namespace quorvia {

using Json = nlohmann::json;

AuthService::AuthService(storage::IdentityStore& store, Sessions& sessions,
                         const Settings& settings)
    : store_(store), sessions_(sessions), settings_(settings) {
  // A hash of a random password that is not kept; login verifies against it when the address has
  // no account.
  auto h = crypto::hash_password(crypto::random_token(16));
  if (h) dummy_hash_ = *h;
}

// Tests user, workspace and membership in that order, and the first failure gives its own reason.
// login calls it only after the password has matched, and refresh replaces the reason with a
// general message.
status AuthService::check_access(const storage::UserRow& user, const std::string& organization_id) {
  if (user.status != "active") {
    return make_error(ErrorKind::forbidden, "This account is suspended.");
  }
  auto org = store_.organizations.organization_by_id(organization_id);
  if (!org) return make_error(ErrorKind::forbidden, "No workspace exists with this URL.");
  if (org->status != "active") {
    return make_error(ErrorKind::forbidden, "This workspace is suspended.");
  }
  auto m = store_.memberships.membership(organization_id, user.id);
  if (!m) return make_error(ErrorKind::forbidden, "You don't have access to this workspace.");
  if (m->status != "active") {
    return make_error(ErrorKind::forbidden, "This account is suspended in this workspace.");
  }
  return ok();
}

result<LoginOutcome> AuthService::login(const LoginInput& in) {
  // Normalised before the throttle key is built, so changing letter case or adding spaces does not
  // start a new count.
  std::string email = lower(trim(in.email));
  // Counted by address whether or not it has an account, so a wait tells nothing either.
  std::string throttle_key = "password:" + email;
  // A refused attempt ends here, before any lookup or password check, and is not counted as
  // another failure.
  if (auto refused = throttle_.refusal(throttle_key, now_ms())) return *refused;
  auto user = store_.users.user_by_email(email);
  // Unknown address and wrong password answer alike, so the API does not tell which
  // addresses have accounts.
  if (!user) {
    // The result is dropped on purpose. The call spends the time a real check would take, so a
    // quick answer does not reveal an unknown address.
    crypto::verify_password(dummy_hash_, in.password);
    throttle_.failed(throttle_key, now_ms());
    store_.sessions.record_failed_sign_in(email, "", in.client.ip_address);
    return make_error(ErrorKind::unauthorized, "Invalid credentials.");
  }
  if (!crypto::verify_password(user->password_hash, in.password)) {
    throttle_.failed(throttle_key, now_ms());
    store_.sessions.record_failed_sign_in(email, user->id, in.client.ip_address);
    return make_error(ErrorKind::unauthorized, "Invalid credentials.");
  }
  // Reported before the workspace checks, so a right password with a wrong workspace URL does not
  // count as a failed attempt.
  throttle_.succeeded(throttle_key);
  auto org = store_.organizations.organization_by_slug(lower(trim(in.organization_slug)));
  // The password is proven by now, so answers may be specific. Testing the user first gives a
  // suspended account this message even when the workspace is unknown.
  if (user->status != "active") {
    return make_error(ErrorKind::forbidden, "This account is suspended.");
  }
  if (!org) return make_error(ErrorKind::forbidden, "No workspace exists with this URL.");
  if (auto st = check_access(*user, org->id); !st) return st.error();
  auto m = store_.memberships.membership(org->id, user->id);

  LoginOutcome out;
  // Either the user's own setting or the role's rule calls for a second factor. When only the role
  // does, enrollment_required is true because the user has none set up yet.
  if (user->mfa_enabled || m->role_requires_mfa) {
    std::string raw = crypto::random_token(32);
    storage::MfaLoginRow row;
    // Only the hash goes into the table; the raw token is handed to the client, so reading the row
    // does not reveal it.
    row.token_hash = crypto::sha256_hex(raw);
    row.user_id = user->id;
    row.organization_id = org->id;
    row.remember_me = in.remember_me;
    row.enrollment_required = !user->mfa_enabled;
    // Widened to 64 bits before multiplying, because a 32-bit product would overflow from 35792
    // minutes on. A setting of 10 adds 600000 ms.
    row.expires_at = now_ms() + std::int64_t{settings_.mfa_login_minutes} * 60 * 1000;
    store_.sessions.insert_mfa_login(row);
    out.mfa_session_token = raw;
    out.enrollment_required = row.enrollment_required;
    // No session has been started at this point: issued stays empty and the client holds just the
    // MFA token.
    return out;
  }
  out.issued = sessions_.start(user->id, org->id, in.remember_me);
  note_client(*out.issued, in.client);
  return out;
}

void AuthService::note_client(const Issued& issued, const ClientInfo& client) {
  store_.sessions.set_family_client(issued.family_id, client.ip_address, client.user_agent);
}

result<Issued> AuthService::refresh(const std::string& raw) {
  // Rotation comes first, and the new access token is then read back to learn its user, workspace
  // and family.
  auto issued = sessions_.rotate(raw);
  if (!issued) return issued;
  auto claims = sessions_.verify_access(issued->access_token);
  auto user = claims ? store_.users.user_by_id(claims->user_id) : std::nullopt;
  // Catches access withdrawn since the last refresh. The new tokens are not returned, and revoking
  // the family ends the session they belong to.
  if (!user || !check_access(*user, claims->organization_id)) {
    if (claims) store_.sessions.revoke_family(claims->family_id);
    return make_error(ErrorKind::unauthorized, "Refresh token revoked.");
  }
  return issued;
}

// The refresh token and the caller may point to different families, so both are revoked. Either
// may be missing, and a token without a family is not an error.
void AuthService::logout(const std::string& raw, const std::optional<AuthContext>& caller) {
  if (auto family = sessions_.family_of(raw)) store_.sessions.revoke_family(*family);
  if (caller) store_.sessions.revoke_family(caller->family_id);
}

// Passes just the user id, so the session making this call is not spared.
void AuthService::logout_all(const AuthContext& caller) {
  store_.sessions.revoke_user_families(caller.user_id);
}

result<AuthContext> AuthService::authenticate(const std::string& bearer) {
  if (bearer.empty()) return make_error(ErrorKind::unauthorized, "Not authenticated.");
  auto claims = sessions_.verify_access(bearer);
  if (!claims) return claims.error();
  auto family = store_.sessions.family_state(claims->family_id);
  if (!family.active) return make_error(ErrorKind::unauthorized, "Token expired.");
  bool support = family.kind == "support";
  // A support session without an expiry is refused, not treated as endless, and one that expires
  // at this very millisecond is already over.
  if (support && (!family.expires_at || *family.expires_at <= now_ms())) {
    return make_error(ErrorKind::unauthorized, "The support session has expired.");
  }
  auto user = store_.users.user_by_id(claims->user_id);
  if (!user || user->status != "active") {
    return make_error(ErrorKind::unauthorized, "Not authenticated.");
  }
  auto m = store_.memberships.membership(claims->organization_id, claims->user_id);
  if (!m || m->status != "active") {
    return make_error(ErrorKind::unauthorized, "Not authenticated.");
  }
  // A suspended workspace rejects the tokens it issued before the suspension too.
  auto org = store_.organizations.organization_by_id(claims->organization_id);
  if (!org || org->status != "active") {
    return make_error(ErrorKind::unauthorized, "This workspace is suspended.");
  }
  AuthContext ctx;
  ctx.user_id = user->id;
  ctx.organization_id = claims->organization_id;
  ctx.membership_id = m->id;
  ctx.family_id = claims->family_id;
  ctx.role_id = m->role_id;
  ctx.role_type = m->role_type;
  // A platform role makes the caller a superuser even when the user's own flag is off.
  ctx.is_superuser = user->is_superuser || store_.users.platform_role(user->id).has_value();
  // The family id doubles as the support session's id; impersonation() uses it to look the family
  // up again.
  if (support) ctx.support_session_id = claims->family_id;
  ctx.workspace_read_only = store_.organizations.read_only(claims->organization_id);
  for (auto& k : store_.memberships.role_permissions(m->role_id))
    ctx.permissions.insert(std::move(k));
  return ctx;
}

// Expects a caller just built by authenticate, which has established that the user, workspace and
// membership exist; the rows are used here without another test.
Json AuthService::account(const AuthContext& caller) {
  auto user = store_.users.user_by_id(caller.user_id);
  auto org = store_.organizations.organization_by_id(caller.organization_id);
  auto m = store_.memberships.membership(caller.organization_id, caller.user_id);
  // Starts as an object so that a caller with no flags gets {} and not null.
  Json flags = Json::object();
  for (auto& [k, v] : store_.memberships.feature_flags(caller.organization_id, caller.user_id)) flags[k] = v;
  return Json{{"id", user->id},
              {"email", user->email},
              {"first_name", user->first_name},
              {"last_name", user->last_name},
              {"display_name", user->display_name},
              {"role_type", m->role_type},
              {"role_id", m->role_id},
              {"role_name", m->role_name},
              {"membership_id", m->id},
              {"is_superuser", caller.is_superuser},
              {"mfa_enabled", user->mfa_enabled},
              {"organization_id", org->id},
              {"organization_name", org->name},
              {"organization_slug", org->slug},
              {"permissions", store_.memberships.role_permissions(m->role_id)},
              {"feature_flags", flags}};
}

// The impersonation key is present only in a support session, so clients can test for the key
// itself.
Json AuthService::me(const AuthContext& caller) {
  Json out = account(caller);
  if (caller.in_support_session()) out["impersonation"] = impersonation(caller);
  return out;
}

// The caller's own ids are those of the account being used; the person behind the session comes
// from the family's actor_user_id. Without a known actor or expiry the fields are empty strings,
// so the shape stays the same.
Json AuthService::impersonation(const AuthContext& caller) {
  auto family = store_.sessions.family_state(caller.support_session_id);
  auto actor = family.actor_user_id ? store_.users.user_by_id(*family.actor_user_id) : std::nullopt;
  std::string actor_name;
  if (actor) {
    // Follows the rule of the ticket store's name lookup: the display name, or else first and last
    // name joined and trimmed.
    actor_name = !actor->display_name.empty() ? actor->display_name
                                              : trim(actor->first_name + " " + actor->last_name);
  }
  return Json{{"session_id", caller.support_session_id},
              {"actor_user_id", actor ? actor->id : ""},
              {"actor_display_name", actor_name},
              {"actor_email", actor ? actor->email : ""},
              {"expires_at", family.expires_at ? iso8601(*family.expires_at) : ""},
              {"read_only", true}};
}

}  // namespace quorvia
