/*
 * Creates, edits, copies and deletes an organization's roles and decides who may change their
 * permissions. The writing methods broadly follow one path: validate the body, look the role up
 * within the caller's organization inside a transaction, apply the refusals, write, record an
 * audit entry and commit. check_grant guards the paths that give a role a permission list, so a
 * caller can't add a permission they don't hold. Some store calls take just a role id, which makes
 * the organization-scoped lookup before them essential.
 */
#include <algorithm>
#include <set>

#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "core/fields.hpp"
#include "domains/team/team_service.hpp"
#include "domains/team/team_wire.hpp"
#include "storage/permissions.hpp"

namespace quorvia::domains {

using Json = nlohmann::json;

namespace {

// Keys whose addition or removal needs roles.manage on top of the other test in check_grant. The
// function-local static is built on first use and lives until the program ends, so the returned
// reference stays valid.
const std::set<std::string>& high_risk_keys() {
  static const std::set<std::string> keys{"team.manage",
                                          "team.deactivate",
                                          "team.change_role",
                                          "roles.manage",
                                          "roles.manage_permissions",
                                          "roles.delete",
                                          "settings.manage",
                                          "settings.manage_billing",
                                          "billing.manage",
                                          "audit.view",
                                          "broadcasts.send",
                                          "tasks.delete",
                                          "automations.enable",
                                          "automations.execute",
                                          "copilot.manage",
                                          "customers.delete",
                                          "orders.delete",
                                          "products.delete"};
  return keys;
}

bool in_catalogue(const std::string& key) {
  for (const auto& g : storage::permission_catalogue()) {
    if (std::find(g.keys.begin(), g.keys.end(), key) != g.keys.end()) return true;
  }
  return false;
}

AppError invalid(const std::string& message, const std::string& field) {
  return make_error(ErrorKind::invalid, message, field);
}
AppError conflict(const std::string& message, const std::string& field = {}) {
  return make_error(ErrorKind::conflict, message, field);
}
AppError role_not_found(const std::string& id) {
  return make_error(ErrorKind::not_found, "Role " + id + " not found.");
}

// Trims before checking, so a name of blanks counts as missing and the 80-character limit applies
// to what is stored. There is no fallback, so update_role needs a name even when the caller is
// changing something else. A body that is not an object has no members to find and gets the same
// "required" error.
result<std::string> role_name(const Json& body) {
  auto it = body.find("name");
  if (it == body.end() || !it->is_string()) return invalid("Role name is required.", "name");
  std::string name = trim(it->get<std::string>());
  if (name.empty()) return invalid("Role name is required.", "name");
  if (char_count(name) > 80) return invalid("Role name must be at most 80 characters.", "name");
  if (name.find_first_of("<>") != std::string::npos) {
    return invalid("Role name cannot contain HTML.", "name");
  }
  return name;
}

// An absent or null description keeps the fallback: blank text on create, the stored text on
// update. A string that trims to nothing is accepted, which lets an update clear it.
result<std::string> role_description(const Json& body, const std::string& fallback) {
  auto it = body.find("description");
  if (it == body.end() || it->is_null()) return fallback;
  if (!it->is_string()) return invalid("description must be text.", "description");
  std::string d = trim(it->get<std::string>());
  if (char_count(d) > 500) {
    return invalid("Description must be at most 500 characters.", "description");
  }
  return d;
}

// Catalogue order, no duplicates; an unknown key refuses the whole list.
result<std::vector<std::string>> permission_list(const Json& body) {
  auto it = body.find("permissions");
  if (it == body.end() || !it->is_array()) {
    return invalid("permissions must be a list of permission keys.", "permissions");
  }
  // Collecting into a set drops repeats; the second pass walks the catalogue, so the order sent
  // has no effect. With catalogue order a, b, c, a request of [c, a, c] returns [a, c].
  std::set<std::string> wanted;
  for (const auto& k : *it) {
    if (!k.is_string() || !in_catalogue(k.get<std::string>())) {
      return invalid(
          "Unknown permission key: " + (k.is_string() ? k.get<std::string>() : k.dump()) + ".",
          "permissions");
    }
    wanted.insert(k.get<std::string>());
  }
  std::vector<std::string> out;
  for (const auto& g : storage::permission_catalogue()) {
    for (const auto& key : g.keys) {
      if (wanted.count(key)) out.push_back(key);
    }
  }
  return out;
}

// Ignores case, so "Sales" and "sales" clash as role names.
bool same_name(const std::string& a, const std::string& b) { return lower(a) == lower(b); }

// Accepts a real boolean only; 1 or "true" is refused, while absent or null means the fallback.
result<bool> default_flag(const Json& body, bool fallback) {
  auto it = body.find("is_default");
  if (it == body.end() || it->is_null()) return fallback;
  if (!it->is_boolean()) return invalid("is_default must be true or false.", "is_default");
  return it->get<bool>();
}

}  // namespace

// Callers pass a row that still describes the role: the re-read one after a write, or the copy
// loaded beforehand when the role is deleted. The verb completes the action name, so "created" is
// logged as role.created.
void TeamService::record_role(const AuthContext& caller, const storage::RoleRow& r,
                              const std::string& verb, const std::string& summary,
                              const std::string& severity) {
  AuditEntry e;
  e.action = "role." + verb;
  e.entity_type = "role";
  e.entity_id = r.id;
  e.entity_label = r.name;
  e.summary = summary;
  e.severity = severity;
  audit_.record(caller, e);
}

// Granting checks: keys added or removed are compared with the caller's own, and high-risk
// keys move only with roles.manage.
static status check_grant(const AuthContext& caller, const std::vector<std::string>& before,
                          const std::vector<std::string>& after) {
  std::set<std::string> b(before.begin(), before.end()), a(after.begin(), after.end());
  // Only keys new to the role are held against the caller's own rights; keys it already had may
  // stay even if the caller lacks them.
  for (const auto& k : a) {
    if (b.count(k)) continue;
    if (!caller.can(k)) {
      return make_error(ErrorKind::forbidden,
                        "You cannot grant permissions you do not hold (" + k + ").");
    }
  }
  bool risky = false;
  // A set's count is 0 or 1, so unequal counts mean the key was added or removed. Going from
  // {audit.view} to an empty list gives 0 against 1 and needs roles.manage, though nothing is
  // being granted.
  for (const auto& k : high_risk_keys()) risky = risky || (a.count(k) != b.count(k));
  if (risky && !caller.can("roles.manage")) {
    return make_error(ErrorKind::forbidden,
                      "Changing high-risk permissions requires roles.manage.");
  }
  return ok();
}

result<Json> TeamService::roles(const AuthContext& caller) {
  // Either permission is enough; the refusal names roles.view alone.
  if (!caller.can("roles.view") && !caller.can("team.view")) {
    return make_error(ErrorKind::forbidden,
                      "You don't have permission to perform this action (roles.view).");
  }
  Json out = Json::array();
  for (const auto& r : store_.roles(caller.organization_id)) out.push_back(role_wire(r));
  return out;
}

result<Json> TeamService::create_role(const AuthContext& caller, const Json& body) {
  auto name = role_name(body);
  if (!name) return name.error();
  auto description = role_description(body, "");
  if (!description) return description.error();
  // permission_list refuses a missing list, so creation without one is handled here as no
  // permissions. An explicit null still reaches it and is refused.
  auto keys = body.contains("permissions")
                  ? permission_list(body)
                  : result<std::vector<std::string>>(std::vector<std::string>{});
  if (!keys) return keys.error();
  auto is_default = default_flag(body, false);
  if (!is_default) return is_default.error();
  if (auto st = check_grant(caller, {}, *keys); !st) return st.error();
  storage::Transaction tx(db_);
  for (const auto& r : store_.roles(caller.organization_id)) {
    if (same_name(r.name, *name)) {
      return conflict("A role named \"" + *name + "\" already exists.", "name");
    }
  }
  storage::RoleRow r;
  r.id = crypto::new_id();
  r.name = *name;
  r.description = *description;
  r.role_type = "custom";
  r.permissions = *keys;
  r.created_at = r.updated_at = now_iso();
  store_.insert_role(caller.organization_id, r);
  // One default role: a new default takes the flag from the old one.
  if (*is_default) store_.set_default_role(caller.organization_id, r.id);
  // Read back after the default flag may have moved, so the reply and audit entry show the stored
  // role.
  auto saved = *store_.role(caller.organization_id, r.id);
  record_role(caller, saved, "created",
              actor(caller) + " created custom role \"" + saved.name + "\".", "info");
  tx.commit();
  return role_wire(saved);
}

result<Json> TeamService::update_role(const AuthContext& caller, const std::string& id,
                                      const Json& body) {
  storage::Transaction tx(db_);
  auto role = store_.role(caller.organization_id, id);
  if (!role) return role_not_found(id);
  if (role->is_system) return conflict("System roles cannot be edited.");
  auto name = role_name(body);
  if (!name) return name.error();
  auto description = role_description(body, role->description);
  if (!description) return description.error();
  for (const auto& r : store_.roles(caller.organization_id)) {
    // Skipping the role itself lets it keep its name or change only its letter case.
    if (r.id != id && same_name(r.name, *name)) {
      return conflict("A role named \"" + *name + "\" already exists.", "name");
    }
  }
  if (body.contains("permissions")) {
    // The route asks for roles.edit, so a body that also carries permissions needs this further
    // right, the one the dedicated permissions route demands.
    if (!caller.can("roles.manage_permissions")) {
      return make_error(ErrorKind::forbidden,
                        "You don't have permission to perform this action "
                        "(roles.manage_permissions).");
    }
    auto keys = permission_list(body);
    if (!keys) return keys.error();
    if (auto st = check_grant(caller, role->permissions, *keys); !st) return st.error();
    // Vectors compare in order, and the new list is in catalogue order, so resending an identical
    // list stored in that order skips the write.
    if (*keys != role->permissions) store_.set_role_permissions(id, *keys);
  }
  role->name = *name;
  role->description = *description;
  role->updated_at = now_iso();
  store_.update_role(*role);
  // role->is_default still holds the loaded value, so leaving the flag out changes nothing.
  // Sending false for the current default changes nothing either: the flag moves when another role
  // takes it.
  auto wants_default = default_flag(body, role->is_default);
  if (!wants_default) return wants_default.error();
  if (*wants_default && !role->is_default) {
    store_.set_default_role(caller.organization_id, id);
  }
  auto saved = *store_.role(caller.organization_id, id);
  record_role(caller, saved, "updated", actor(caller) + " updated role \"" + saved.name + "\".",
              "warning");
  tx.commit();
  return role_wire(saved);
}

result<Json> TeamService::set_permissions(const AuthContext& caller, const std::string& id,
                                          const Json& body) {
  auto keys = permission_list(body);
  if (!keys) return keys.error();
  storage::Transaction tx(db_);
  auto role = store_.role(caller.organization_id, id);
  if (!role) return role_not_found(id);
  // The owner role alone is fixed here; other system roles may have their permissions changed,
  // although update_role refuses to edit them.
  if (role->is_system && role->role_type == "owner") {
    return conflict("Owner permissions cannot be modified.");
  }
  if (auto st = check_grant(caller, role->permissions, *keys); !st) return st.error();
  store_.set_role_permissions(id, *keys);
  auto saved = *store_.role(caller.organization_id, id);
  AuditEntry e;
  e.action = "role.permissions_updated";
  e.entity_type = "role";
  e.entity_id = id;
  e.entity_label = saved.name;
  e.severity = "warning";
  e.summary = actor(caller) + " updated permissions for role \"" + saved.name + "\".";
  // role was loaded before the write and saved after it, which gives the audit entry its old and
  // new lists.
  e.changes.push_back(audit_change("permissions", role->permissions, saved.permissions));
  audit_.record(caller, e);
  tx.commit();
  return role_wire(saved);
}

result<Json> TeamService::duplicate_role(const AuthContext& caller, const std::string& id) {
  storage::Transaction tx(db_);
  auto role = store_.role(caller.organization_id, id);
  if (!role) return role_not_found(id);
  // Copying counts as granting everything the source holds, so a caller can't obtain a role with
  // rights they lack by duplicating one.
  if (auto st = check_grant(caller, {}, role->permissions); !st) return st.error();
  auto all = store_.roles(caller.organization_id);
  std::string base = "Copy of " + role->name, name = base;
  auto taken = [&](const std::string& n) {
    return std::any_of(all.begin(), all.end(), [&](const auto& r) { return same_name(r.name, n); });
  };
  // If "Copy of Sales" is taken, the next tries are "Copy of Sales (2)" and "Copy of Sales (3)".
  // The loop ends because all is a finite snapshot.
  for (int i = 2; taken(name); ++i) name = base + " (" + std::to_string(i) + ")";
  storage::RoleRow copy;
  copy.id = crypto::new_id();
  copy.name = name;
  copy.description = role->description;
  // The copy is custom even when the source is a system role, and it does not take over the
  // default flag.
  copy.role_type = "custom";
  copy.permissions = role->permissions;
  copy.created_at = copy.updated_at = now_iso();
  store_.insert_role(caller.organization_id, copy);
  auto saved = *store_.role(caller.organization_id, copy.id);
  record_role(caller, saved, "duplicated",
              actor(caller) + " duplicated role \"" + role->name + "\".", "info");
  tx.commit();
  return role_wire(saved);
}

status TeamService::delete_role(const AuthContext& caller, const std::string& id) {
  storage::Transaction tx(db_);
  auto role = store_.role(caller.organization_id, id);
  if (!role) return role_not_found(id);
  if (role->is_system) return conflict("System roles cannot be deleted.");
  // Counts memberships in whatever status, so a suspended or deactivated member still blocks the
  // deletion.
  auto held = db_.prepare("SELECT COUNT(*) FROM memberships WHERE role_id = ?1");
  held.bind(1, id);
  held.step();
  if (held.integer(0) > 0) return conflict("Cannot delete a role that has members assigned.");
  // The stored status is compared without regard to expires_at: an invitation past its expiry that
  // is still marked pending blocks the deletion too.
  for (const auto& inv : store_.invitations(caller.organization_id)) {
    if (inv.role_id == id && inv.status == "pending") {
      return conflict("Cannot delete a role that pending invitations would grant.");
    }
  }
  store_.delete_role(id);
  record_role(caller, *role, "deleted", actor(caller) + " deleted custom role.", "warning");
  tx.commit();
  return ok();
}

result<Json> TeamService::set_default(const AuthContext& caller, const std::string& id) {
  storage::Transaction tx(db_);
  auto role = store_.role(caller.organization_id, id);
  if (!role) return role_not_found(id);
  if (role->role_type == "owner") return conflict("The owner role cannot be the default role.");
  store_.set_default_role(caller.organization_id, id);
  auto saved = *store_.role(caller.organization_id, id);
  record_role(caller, saved, "default_set",
              actor(caller) + " made \"" + saved.name + "\" the default role.", "info");
  tx.commit();
  return role_wire(saved);
}

}  // namespace quorvia::domains
