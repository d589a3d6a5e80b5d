/*
 * Creates organizations and accounts and, for registration, joins them with an owner membership
 * and a first session. register_workspace() normalizes and validates the input, hashes the
 * password, writes all rows in one transaction, and only then asks Sessions for tokens.
 * create_workspace() and the create_user methods open no transaction themselves, so a caller that
 * needs several of them to succeed or fail together must hold one.
 */
#include "identity/workspaces.hpp"

#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "core/fields.hpp"
#include "storage/permissions.hpp"

namespace quorvia {

using Json = nlohmann::json;

// Length is counted in bytes and only ASCII is accepted. Uppercase fails, so register_workspace()
// lowercases the slug before it gets here.
bool valid_slug(const std::string& slug) {
  if (slug.size() < 3 || slug.size() > 63) return false;
  for (char c : slug) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  }
  return true;
}

result<NewWorkspace> Workspaces::create_workspace(const std::string& name, const std::string& slug,
                                                  const std::set<std::string>& mfa_role_types) {
  NewWorkspace ws;
  ws.id = crypto::new_id();
  // The organization goes in first because its roles are created for ws.id. A failed insert is
  // reported as a taken slug.
  if (!store_.organizations.insert_organization({ws.id, name, slug, "active", now_iso()})) {
    return make_error(ErrorKind::conflict, "That workspace URL is already taken.",
                      "organization_slug");
  }
  ws.role_ids = storage::create_system_roles(store_.db, ws.id, mfa_role_types);
  return ws;
}

result<std::string> Workspaces::create_user(const std::string& email, const std::string& first_name,
                                            const std::string& last_name,
                                            const std::string& password, bool is_superuser) {
  auto hash = crypto::hash_password(password);
  // A hashing failure is returned before anything is written.
  if (!hash) return hash.error();
  return create_user_hashed(email, first_name, last_name, *hash, is_superuser);
}

result<std::string> Workspaces::create_user_hashed(const std::string& email,
                                                   const std::string& first_name,
                                                   const std::string& last_name,
                                                   const std::string& password_hash,
                                                   bool is_superuser) {
  storage::UserRow u;
  u.id = crypto::new_id();
  u.email = email;
  u.first_name = first_name;
  u.last_name = last_name;
  // The trim matters when one name is empty: "Ada" and "" give "Ada", not "Ada ".
  u.display_name = trim(first_name + " " + last_name);
  u.password_hash = password_hash;
  u.status = "active";
  u.is_superuser = is_superuser;
  if (!store_.users.insert_user(u)) {
    return make_error(ErrorKind::conflict, "An account with this email already exists.", "email");
  }
  return u.id;
}

namespace {

// Expects input already trimmed and lowercased, so a name of spaces arrives empty and is refused.
// Checks stop at the first problem, and the error names the field it belongs to.
status validate(const RegisterInput& in) {
  auto invalid = [](const char* msg, const char* field) {
    return make_error(ErrorKind::invalid, msg, field);
  };
  if (in.organization_name.empty()) {
    return invalid("Organization name is required.", "organization_name");
  }
  // This limit and the other size() limits count bytes, so accented letters in UTF-8 use up more
  // than one.
  if (in.organization_name.size() > 120) {
    return invalid("Organization name is too long.", "organization_name");
  }
  if (!valid_slug(in.organization_slug)) {
    return invalid("Slug must be 3 to 63 characters of lowercase letters, numbers, and hyphens.",
                   "organization_slug");
  }
  if (in.first_name.empty()) return invalid("First name is required.", "first_name");
  if (in.last_name.empty()) return invalid("Last name is required.", "last_name");
  if (in.first_name.size() > 100 || in.last_name.size() > 100) {
    // When both names are too long, the error points at first_name.
    return invalid("Name is too long.", in.first_name.size() > 100 ? "first_name" : "last_name");
  }
  if (!looks_like_email(in.email) || in.email.size() > 254) {
    return invalid("Enter a valid email address.", "email");
  }
  if (char_count(in.password) < 8) {
    return invalid("Password must be at least 8 characters.", "password");
  }
  // The upper limit counts bytes, unlike the minimum, and bounds what is handed to the password
  // hash.
  if (in.password.size() > 1024) return invalid("Password is too long.", "password");
  return ok();
}

}  // namespace

result<Registered> Workspaces::register_workspace(const RegisterInput& raw) {
  // The initializers follow the field order of RegisterInput, all of them strings, so a swap would
  // still compile. The password is taken exactly as typed, spaces included.
  RegisterInput in{trim(raw.organization_name), lower(trim(raw.organization_slug)),
                   trim(raw.first_name),        trim(raw.last_name),
                   lower(trim(raw.email)),      raw.password};
  if (auto st = validate(in); !st) return st.error();
  // Hash before taking the database lock; Argon2 is deliberately slow.
  auto hash = crypto::hash_password(in.password);
  if (!hash) return hash.error();

  // Declared outside the block because the session and the response body need both after the
  // transaction has ended.
  NewWorkspace ws;
  std::string user_id = crypto::new_id();
  {
    storage::Transaction tx(store_.db);
    // Looking for the email first avoids creating a workspace for an account that cannot be added.
    // Each early return in this block skips the commit, so the organization and roles are not kept
    // without their owner.
    if (store_.users.user_by_email(in.email)) {
      return make_error(ErrorKind::conflict, "An account with this email already exists.", "email");
    }
    // The empty set means no role type is passed as requiring MFA.
    auto created = create_workspace(in.organization_name, in.organization_slug, {});
    if (!created) return created.error();
    ws = *created;
    storage::UserRow u;
    u.id = user_id;
    u.email = in.email;
    u.first_name = in.first_name;
    u.last_name = in.last_name;
    u.display_name = in.first_name + " " + in.last_name;
    u.password_hash = *hash;
    u.status = "active";
    // The insert can still fail after the lookup above, and is answered with the same conflict.
    if (!store_.users.insert_user(u)) {
      return make_error(ErrorKind::conflict, "An account with this email already exists.", "email");
    }
    if (!store_.memberships.insert_membership(crypto::new_id(), ws.id, user_id,
                                              ws.role_ids.at("owner"))) {
      return make_error(ErrorKind::internal, "Could not create the owner membership.");
    }
    tx.commit();
  }
  Registered out;
  // start() opens its own transaction, so this comes after the block above has closed. Passing
  // false selects the refresh lifetime counted in hours.
  out.issued = sessions_.start(user_id, ws.id, false);
  out.body = Json{{"access_token", out.issued.access_token},
                  {"token_type", "bearer"},
                  {"user_id", user_id},
                  {"first_name", in.first_name},
                  {"last_name", in.last_name},
                  {"user_email", in.email},
                  {"role_type", "owner"},
                  {"organization_id", ws.id},
                  {"organization_name", in.organization_name},
                  {"organization_slug", in.organization_slug},
                  {"permissions", store_.memberships.role_permissions(ws.role_ids.at("owner"))}};
  return out;
}

}  // namespace quorvia
