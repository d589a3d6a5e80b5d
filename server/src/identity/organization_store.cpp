/*
 * Looks up, adds and checks workspaces in the organizations table. Both lookups share one row
 * reader, and a missing workspace gives an empty optional instead of an error. The status column
 * is returned but not filtered on, so callers judge it themselves.
 */
#include "identity/organization_store.hpp"

#include "core/clock.hpp"

namespace quorvia::storage {

namespace {

// Reads by position: the SELECT lists of both lookups must keep the order id, name, slug, status,
// created_at, which is also the field order of OrganizationRow.
OrganizationRow read_org(const Stmt& st) {
  return {st.text(0), st.text(1), st.text(2), st.text(3), st.text(4)};
}

}  // namespace

std::optional<OrganizationRow> OrganizationStore::organization_by_slug(const std::string& slug) {
  auto st =
      db_.prepare("SELECT id, name, slug, status, created_at FROM organizations WHERE slug = ?1");
  st.bind(1, slug);
  if (!st.step()) return std::nullopt;
  return read_org(st);
}

std::optional<OrganizationRow> OrganizationStore::organization_by_id(const std::string& id) {
  auto st =
      db_.prepare("SELECT id, name, slug, status, created_at FROM organizations WHERE id = ?1");
  st.bind(1, id);
  if (!st.step()) return std::nullopt;
  return read_org(st);
}

status OrganizationStore::insert_organization(const OrganizationRow& r) {
  auto st = db_.prepare(
      "INSERT INTO organizations (id, name, slug, status, created_at) VALUES (?1,?2,?3,?4,?5)");
  st.bind(1, r.id).bind(2, r.name).bind(3, r.slug).bind(4, r.status).bind(5, r.created_at);
  return st.run();
}

bool OrganizationStore::any_organization() {
  auto st = db_.prepare("SELECT 1 FROM organizations LIMIT 1");
  return st.step();
}

// Either condition alone is enough. An unknown id yields no row and so answers false.
bool OrganizationStore::read_only(const std::string& id) {
  auto st = db_.prepare(
      "SELECT read_only = 1 OR subscription_status = 'read_only' FROM organizations WHERE id = ?1");
  st.bind(1, id);
  return st.step() && st.boolean(0);
}

}  // namespace quorvia::storage
