/*
 * Builds a demo workspace from JSON. seed_workspace checks the name and slug, creates the
 * workspace, hashes the passwords of accounts that do not exist yet, then walks the member list
 * creating accounts and memberships. The hashing has to come first because the member loop takes
 * each new account's hash from the finished map. The first bad entry stops the run with an error.
 */
#include "domains/auth/workspace_seed.hpp"

#include <future>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "core/crypto.hpp"
#include "core/fields.hpp"

namespace quorvia::domains {

using Json = nlohmann::json;

namespace {

AppError bad_seed(const std::string& what) {
  return make_error(ErrorKind::bad_request, "demo data: " + what);
}

// A missing key and a value that is not a string both give an empty string, so the callers' checks
// cover both.
std::string str(const Json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Argon2 dominates the first start; the new accounts are hashed on all cores at once.
result<std::map<std::string, std::string>> hash_passwords(const Json& members,
                                                          storage::UserStore& users) {
  std::map<std::string, std::string> passwords;  // email -> password
  for (const auto& m : members) {
    std::string email = lower(trim(str(m, "email")));
    if (!email.empty() && !users.user_by_email(email)) passwords.emplace(email, str(m, "password"));
  }
  std::map<std::string, std::string> hashes;
  // hardware_concurrency may report 0, and a width of 0 would never advance the loop. With a width
  // of 8, 20 accounts run as batches of 8, 8 and 4.
  std::size_t width = std::max(1u, std::thread::hardware_concurrency());
  auto it = passwords.begin();
  while (it != passwords.end()) {
    std::vector<std::pair<std::string, std::future<result<std::string>>>> batch;
    for (; it != passwords.end() && batch.size() < width; ++it) {
      batch.emplace_back(it->first, std::async(std::launch::async, [pw = it->second] {
                           return crypto::hash_password(pw);
                         }));
    }
    for (auto& [email, f] : batch) {
      auto h = f.get();
      if (!h) return h.error();
      hashes.emplace(email, *h);
    }
  }
  return hashes;
}

}  // namespace

status seed_workspace(Identity& identity, SeedWorkspace& ws) {
  const Json& w = ws.data;
  std::set<std::string> mfa_roles;
  if (auto it = w.find("mfa_required_roles"); it != w.end() && it->is_array()) {
    for (const auto& r : *it) {
      if (r.is_string()) mfa_roles.insert(r.get<std::string>());
    }
  }
  if (str(w, "name").empty() || !valid_slug(ws.slug)) return bad_seed("workspace name/slug");
  auto created_ws = identity.workspaces.create_workspace(str(w, "name"), ws.slug, mfa_roles);
  if (!created_ws) return created_ws.error();
  ws.organization_id = created_ws->id;
  Json members = w.value("members", Json::array());
  if (!members.is_array()) return bad_seed("members must be a list");
  auto hashes = hash_passwords(members, identity.store.users);
  if (!hashes) return hashes.error();
  for (const auto& m : members) {
    std::string email = lower(trim(str(m, "email")));
    std::string role = str(m, "role");
    // The role must be among the role_ids that create_workspace returned, so the at(role) lookup
    // below cannot miss.
    if (!looks_like_email(email) || str(m, "password").size() < 8 ||
        !created_ws->role_ids.count(role)) {
      return bad_seed("member needs email, password (8+ characters) and a system role");
    }
    std::string user_id;
    // An existing account keeps its own name and password; the entry adds just a membership.
    if (auto existing = identity.store.users.user_by_email(email)) {
      user_id = existing->id;
    } else {
      // hash_passwords trimmed and lower-cased the address in the same way, so at(email) finds the
      // hash.
      auto created =
          identity.workspaces.create_user_hashed(email, str(m, "first_name"), str(m, "last_name"),
                                                 hashes->at(email), m.value("is_superuser", false));
      if (!created) return created.error();
      user_id = *created;
    }
    std::string membership_id = crypto::new_id();
    if (!identity.store.memberships.insert_membership(membership_id, ws.organization_id, user_id,
                                                      created_ws->role_ids.at(role))) {
      // An address listed twice ends here: the second entry finds the account made by the first,
      // and its membership is refused.
      return bad_seed("duplicate member " + email);
    }
    ws.members[email] = {user_id, membership_id,
                         trim(str(m, "first_name") + " " + str(m, "last_name")), role};
  }
  return ok();
}

}  // namespace quorvia::domains
