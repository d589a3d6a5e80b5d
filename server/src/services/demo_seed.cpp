/*
 * Fills an empty database with workspaces, their members and their customers from a JSON file.
 * seed_demo_data reads and parses the file, then hands each workspace to seed_workspace, which
 * creates the workspace before its members, because a membership needs the new workspace id and
 * role ids, and then passes the customer list to seed_customers. The first bad entry ends the run
 * with an error. The transaction opened on the auth store's database is committed only after the
 * last workspace has succeeded.
 */
#include "services/demo_seed.hpp"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "core/fields.hpp"

namespace quorvia {

using Json = nlohmann::json;

namespace {

AppError bad_seed(const std::string& what) {
  return make_error(ErrorKind::bad_request, "demo data: " + what);
}

// A missing key, a value of another type and a j that is not an object all give an empty string,
// so callers need to test only for empty.
std::string str(const Json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

status seed_customers(const Json& list, const std::string& org_id,
                      storage::CustomerStore& customers) {
  std::int64_t t = now_ms();
  for (const auto& c : list) {
    if (!c.is_object() || str(c, "display_name").empty()) {
      return bad_seed("each customer needs display_name");
    }
    storage::CustomerRow row;
    row.id = crypto::new_id();
    row.organization_id = org_id;
    row.display_name = str(c, "display_name");
    if (auto p = str(c, "primary_phone"); !p.empty()) row.primary_phone = p;
    if (auto e = str(c, "primary_email"); !e.empty()) row.primary_email = e;
    if (auto s = str(c, "lifecycle_status"); !s.empty()) row.lifecycle_status = s;
    row.source = "demo";
    // Spread activity over the past days so the list has a stable order.
    t -= 3 * 3600 * 1000;
    // The step back comes before the stamp, so the first customer is dated 3 hours before now, the
    // second 6 hours, and file order is newest first.
    row.created_at = row.updated_at = iso8601(t);
    row.last_activity_at = row.updated_at;
    customers.insert(row);
  }
  return ok();
}

// w must already be an object, because value() throws on other JSON types; seed_demo_data checks
// this before the call.
status seed_workspace(const Json& w, storage::AuthStore& store, Workspaces& workspaces,
                      storage::CustomerStore& customers) {
  std::set<std::string> mfa_roles;
  if (auto it = w.find("mfa_required_roles"); it != w.end() && it->is_array()) {
    for (const auto& r : *it) {
      if (r.is_string()) mfa_roles.insert(r.get<std::string>());
    }
  }
  std::string slug = str(w, "slug");
  if (str(w, "name").empty() || !valid_slug(slug)) return bad_seed("workspace name/slug");
  auto ws = workspaces.create_workspace(str(w, "name"), slug, mfa_roles);
  if (!ws) return ws.error();
  for (const auto& m : w.value("members", Json::array())) {
    std::string email = lower(trim(str(m, "email")));
    std::string role = str(m, "role");
    if (!looks_like_email(email) || str(m, "password").size() < 8 || !ws->role_ids.count(role)) {
      return bad_seed("member needs email, password (8+ characters) and a system role");
    }
    std::string user_id;
    // One person may belong to several workspaces. A known email reuses that account, and the
    // names, password and is_superuser given here are then ignored, although the password must
    // still pass the length check above.
    if (auto existing = store.user_by_email(email)) {
      user_id = existing->id;
    } else {
      auto created = workspaces.create_user(email, str(m, "first_name"), str(m, "last_name"),
                                            str(m, "password"), m.value("is_superuser", false));
      if (!created) return created.error();
      user_id = *created;
    }
    if (!store.insert_membership(crypto::new_id(), ws->id, user_id, ws->role_ids.at(role))) {
      return bad_seed("duplicate member " + email);
    }
  }
  return seed_customers(w.value("customers", Json::array()), ws->id, customers);
}

}  // namespace

result<int> seed_demo_data(const std::string& file, storage::AuthStore& store,
                           Workspaces& workspaces, storage::CustomerStore& customers) {
  if (file.empty() || store.any_organization()) return 0;
  std::ifstream in(file);
  if (!in) return bad_seed("cannot read " + file);
  std::stringstream buf;
  buf << in.rdbuf();
  // With false as the third argument a syntax error gives a discarded value instead of an
  // exception, so that is tested before any key is read.
  Json doc = Json::parse(buf.str(), nullptr, false);
  if (doc.is_discarded() || !doc.is_object() || !doc.contains("workspaces") ||
      !doc["workspaces"].is_array()) {
    return bad_seed("expected an object with a workspaces list");
  }
  storage::Transaction tx(store.db());
  int count = 0;
  for (const auto& w : doc["workspaces"]) {
    if (!w.is_object()) return bad_seed("workspace must be an object");
    if (auto st = seed_workspace(w, store, workspaces, customers); !st) return st.error();
    ++count;
  }
  tx.commit();
  return count;
}

}  // namespace quorvia
