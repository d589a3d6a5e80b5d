/*
 * Defines the permission keys, decides which of them each built-in role receives, and writes both
 * to the database. The catalogue is the single source: seeding copies it into the permissions
 * table, and the default grants are filtered out of it. The order of calls matters, because
 * role_permissions refers to permissions and roles by foreign key: the catalogue has to be seeded
 * and the organization stored before create_system_roles runs for it.
 */
#include "storage/permissions.hpp"

#include <algorithm>
#include <iterator>

#include "core/clock.hpp"
#include "core/crypto.hpp"

namespace quorvia::storage {

// Built on first use and kept for the life of the program, so the returned reference stays valid.
// Order matters, as it becomes the stored position, and a key may appear only once across the
// groups because it is the table's primary key.
const std::vector<PermissionGroup>& permission_catalogue() {
  static const std::vector<PermissionGroup> groups{
      {"Dashboard", {"dashboard.view", "dashboard.view_team_metrics"}},
      {"Inbox",
       {"inbox.view", "inbox.reply", "inbox.assign", "inbox.resolve", "inbox.create_ticket"}},
      {"Customers",
       {"customers.view", "customers.create", "customers.edit", "customers.delete",
        "customers.archive", "customers.assign", "customers.export"}},
      {"Orders",
       {"orders.view", "orders.create", "orders.edit", "orders.cancel", "orders.update_payment",
        "orders.update_fulfillment", "orders.assign", "orders.delete", "orders.export"}},
      {"Tasks",
       {"tasks.read", "tasks.create", "tasks.update", "tasks.assign", "tasks.complete",
        "tasks.delete"}},
      {"Products",
       {"products.view", "products.create", "products.edit", "products.update_stock",
        "products.archive", "products.delete"}},
      {"Catalogues",
       {"catalogues.view", "catalogues.create", "catalogues.edit", "catalogues.archive",
        "catalogues.delete"}},
      {"Broadcasts",
       {"broadcasts.view", "broadcasts.create", "broadcasts.edit", "broadcasts.send",
        "broadcasts.schedule", "broadcasts.pause", "broadcasts.cancel", "broadcasts.delete"}},
      {"Templates",
       {"templates.view", "templates.create", "templates.edit", "templates.archive",
        "templates.delete"}},
      {"Segments", {"segments.view", "segments.create", "segments.edit", "segments.delete"}},
      {"Tickets",
       {"tickets.view", "tickets.create", "tickets.edit", "tickets.assign", "tickets.resolve",
        "tickets.close", "tickets.reopen", "tickets.delete"}},
      {"Automations",
       {"automations.read", "automations.create", "automations.update", "automations.enable",
        "automations.execute", "automations.view_history"}},
      {"AI Copilot", {"copilot.use", "copilot.manage"}},
      {"Analytics", {"analytics.view", "analytics.export"}},
      {"Team",
       {"team.view", "team.invite", "team.edit", "team.change_role", "team.suspend",
        "team.deactivate", "team.transfer_assignments", "team.manage"}},
      {"Roles",
       {"roles.view", "roles.create", "roles.edit", "roles.delete", "roles.manage_permissions",
        "roles.manage"}},
      {"Settings",
       {"settings.view", "settings.manage_general", "settings.manage_workflows",
        "settings.manage_notifications", "settings.manage_appearance", "settings.manage_security",
        "settings.manage_whatsapp", "settings.manage_billing", "settings.manage"}},
      {"Billing", {"billing.view", "billing.manage"}},
      {"Audit", {"audit.view"}},
      {"Integrations", {"integrations.read_health"}},
  };
  return groups;
}

// Each type listed here needs an entry in the info map of create_system_roles, whose at() throws
// for a missing one, and a branch in default_grants, without which the role is created with no
// permissions.
const std::vector<std::string>& system_role_types() {
  static const std::vector<std::string> types{"owner", "administrator", "manager", "agent",
                                              "viewer"};
  return types;
}

namespace {

std::vector<std::string> all_keys() {
  std::vector<std::string> out;
  for (const auto& g : permission_catalogue()) out.insert(out.end(), g.keys.begin(), g.keys.end());
  return out;
}

// Compares the whole part after the dot, so tasks.read counts, but dashboard.view_team_metrics and
// integrations.read_health do not. In a key without a dot, find() gives npos, adding 1 wraps to 0,
// and the whole key is compared.
bool is_read_key(const std::string& key) {
  auto action = key.substr(key.find('.') + 1);
  return action == "view" || action == "read";
}

}  // namespace

// Each branch selects from the catalogue's keys and does not return its own list, so the result
// keeps catalogue order and holds only keys that exist there. A misspelt name in one of the sets
// below therefore causes no error; it simply matches nothing.
std::vector<std::string> default_grants(const std::string& role_type) {
  auto keys = all_keys();
  auto keep = [&](auto pred) {
    std::vector<std::string> out;
    std::copy_if(keys.begin(), keys.end(), std::back_inserter(out), pred);
    return out;
  };
  if (role_type == "owner") return keys;
  if (role_type == "administrator") {
    // Everything except the two keys that change billing; billing.view and settings.manage stay
    // in.
    return keep([](const std::string& k) {
      return k != "billing.manage" && k != "settings.manage_billing";
    });
  }
  if (role_type == "manager") {
    // Runs the daily work and its team, but nothing destructive or workspace-wide.
    static const std::set<std::string> denied{"customers.delete",
                                              "orders.delete",
                                              "products.delete",
                                              "catalogues.delete",
                                              "broadcasts.delete",
                                              "templates.delete",
                                              "tickets.delete",
                                              "tasks.delete",
                                              "automations.enable",
                                              "automations.execute",
                                              "copilot.manage",
                                              "team.invite",
                                              "team.edit",
                                              "team.change_role",
                                              "team.suspend",
                                              "team.deactivate",
                                              "team.transfer_assignments",
                                              "team.manage",
                                              "roles.create",
                                              "roles.edit",
                                              "roles.delete",
                                              "roles.manage_permissions",
                                              "roles.manage",
                                              "billing.manage",
                                              "billing.view",
                                              "audit.view"};
    // Works by exclusion: a key newly added to the catalogue goes to managers at once unless it is
    // also put in denied. Settings are the exception, handled by prefix first, so a new settings
    // key stays out on its own.
    return keep([&](const std::string& k) {
      // rfind with position 0 can match only at the start, which makes this a prefix test.
      if (k.rfind("settings.", 0) == 0) return k == "settings.view";
      return denied.count(k) == 0;
    });
  }
  // Works the other way round from the manager branch: a new catalogue key stays away from agents
  // until it is named here.
  if (role_type == "agent") {
    static const std::set<std::string> granted{"dashboard.view",
                                               "inbox.view",
                                               "inbox.reply",
                                               "inbox.assign",
                                               "inbox.resolve",
                                               "inbox.create_ticket",
                                               "customers.view",
                                               "customers.create",
                                               "customers.edit",
                                               "orders.view",
                                               "orders.create",
                                               "orders.edit",
                                               "orders.update_payment",
                                               "orders.update_fulfillment",
                                               "tasks.read",
                                               "tasks.create",
                                               "tasks.update",
                                               "tasks.complete",
                                               "products.view",
                                               "catalogues.view",
                                               "broadcasts.view",
                                               "templates.view",
                                               "segments.view",
                                               "tickets.view",
                                               "tickets.create",
                                               "tickets.edit",
                                               "tickets.resolve",
                                               "tickets.close",
                                               "tickets.reopen",
                                               "automations.read",
                                               "copilot.use",
                                               "team.view"};
    return keep([&](const std::string& k) { return granted.count(k) > 0; });
  }
  if (role_type == "viewer") {
    // Plain view and read keys, minus four that are held back by name. The outcome is not a subset
    // of the agent's grants: analytics.view passes here but is absent from the agent's list.
    return keep([](const std::string& k) {
      return is_read_key(k) && k != "audit.view" && k != "billing.view" && k != "settings.view" &&
             k != "roles.view";
    });
  }
  // An unknown role type gets no permissions and no error.
  return {};
}

// Uses a plain INSERT, so it is meant for an empty table; migrate() calls it inside the
// transaction of migration 1.
void seed_permission_catalogue(Db& db) {
  // Runs on across groups without restarting: the two Dashboard keys get 0 and 1, and inbox.view
  // gets 2. Sorting by it restores the catalogue order.
  int position = 0;
  for (const auto& g : permission_catalogue()) {
    for (const auto& key : g.keys) {
      auto st =
          db.prepare("INSERT INTO permissions (key, group_label, position) VALUES (?1,?2,?3)");
      st.bind(1, key).bind(2, g.label).bind(3, position++);
      st.run();
    }
  }
}

// Creates one role per system type for the organization, with its default grants, and returns the
// new ids keyed by type so the caller can attach members. It opens no transaction itself, so a
// caller that wants all the roles or none has to hold one around the call. Types in mfa_role_types
// that are not system types have no effect.
std::map<std::string, std::string> create_system_roles(
    Db& db, const std::string& organization_id, const std::set<std::string>& mfa_role_types) {
  static const std::map<std::string, std::pair<std::string, std::string>> info{
      {"owner", {"Owner", "Full control of the workspace, its billing and its roles."}},
      {"administrator", {"Administrator", "Manages the workspace, its team and settings."}},
      {"manager", {"Manager", "Runs daily work and oversees the team's queues."}},
      {"agent", {"Agent", "Handles conversations, customers, orders and tickets."}},
      {"viewer", {"Viewer", "Reads workspace data without changing it."}},
  };
  std::map<std::string, std::string> ids;
  for (const auto& type : system_role_types()) {
    std::string id = crypto::new_id();
    auto st = db.prepare(
        "INSERT INTO roles (id, organization_id, name, description, role_type, is_system, "
        "is_default, requires_mfa, created_at) VALUES (?1,?2,?3,?4,?5,1,?6,?7,?8)");
    // The SQL fixes is_system at 1, while the bound flags make agent the one default role and
    // require MFA for the types the caller named.
    st.bind(1, id)
        .bind(2, organization_id)
        .bind(3, info.at(type).first)
        .bind(4, info.at(type).second)
        .bind(5, type)
        .bind(6, type == "agent")
        .bind(7, mfa_role_types.count(type) > 0)
        .bind(8, now_iso());
    st.run();
    // Comes after the role's own insert, since each grant row refers to that role by foreign key.
    for (const auto& key : default_grants(type)) {
      auto g = db.prepare("INSERT INTO role_permissions (role_id, permission_key) VALUES (?1,?2)");
      g.bind(1, id).bind(2, key);
      g.run();
    }
    ids[type] = id;
  }
  return ids;
}

}  // namespace quorvia::storage
