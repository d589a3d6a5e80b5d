/*
 * Builds the full list of the server's domain modules by calling one factory for each. The
 * position in the list matters, because modules start and seed in this order and a Registry lookup
 * returns null for a service that has not been provided yet. To add a domain, include its header
 * and place its line after the domains whose services it uses.
 */
#include "domains/audit/audit.hpp"
#include "domains/billing/billing.hpp"
#include "domains/organization/organization.hpp"
#include "domains/preferences/preferences.hpp"
#include "domains/auth/auth.hpp"
#include "domains/automations/automations_module.hpp"
#include "domains/broadcasts/broadcasts_module.hpp"
#include "domains/channels/channels.hpp"
#include "domains/commerce/module.hpp"
#include "domains/controls/controls.hpp"
#include "domains/conversations/conversations.hpp"
#include "domains/copilot/copilot.hpp"
#include "domains/customers/customers.hpp"
#include "domains/insights/insights.hpp"
#include "domains/module.hpp"
#include "domains/platform/platform.hpp"
#include "domains/platform_ops/ops.hpp"
#include "domains/team/team.hpp"
#include "domains/tickets/desk_modules.hpp"
#include "domains/segments/segments_module.hpp"
#include "domains/team/team.hpp"
#include "domains/templates/templates_module.hpp"
#include "domains/tickets/desk_modules.hpp"

namespace quorvia::domains {

// One line per domain. auth comes first: its seed creates the workspaces and members.
std::vector<std::unique_ptr<Module>> all_modules() {
  std::vector<std::unique_ptr<Module>> m;
  m.push_back(auth_module());
  m.push_back(team_module());
  m.push_back(audit_module());
  m.push_back(customers_module());
  m.push_back(conversations_module());
  m.push_back(commerce::products_module());
  m.push_back(commerce::catalogues_module());
  m.push_back(commerce::orders_module());
  m.push_back(tickets_module());
  m.push_back(tasks_module());
  m.push_back(channels_module());
  m.push_back(templates_module());
  m.push_back(segments_module());
  m.push_back(broadcasts_module());
  m.push_back(automations_module());
  // insights looks up no services in its start, so no Registry entry has to exist before it.
  m.push_back(insights_module());
  m.push_back(platform_module());
  m.push_back(preferences_module());
  m.push_back(organization_module());
  m.push_back(billing_module());
  m.push_back(copilot_module());
  m.push_back(controls_module());
  m.push_back(platform_ops_module());
  // Ownership passes to the caller, which must keep the modules alive while requests are served:
  // some route handlers, such as those of the organization module, capture their module's this
  // pointer.
  return m;
}

}  // namespace quorvia::domains
