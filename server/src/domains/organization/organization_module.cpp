/*
 * Serves the workspace's organization record and lets members read and change its settings.
 * Settings are stored as one JSON record per workspace and laid over the defaults when read. A
 * change is checked field by field, merged into the current record, written back whole and
 * recorded in the audit log with the values that differ. The handlers use the pointers that start
 * sets, so start has to run first.
 */
#include "core/clock.hpp"
#include "domains/organization/organization.hpp"
#include "domains/organization/organization_settings.hpp"
#include "services/audit_log.hpp"

namespace quorvia::domains {

namespace {

using Json = nlohmann::json;

class OrganizationModule : public Module {
 public:
  const char* name() const override { return "organization"; }
  std::vector<storage::Migration> migrations() const override {
    return {storage::Migration{20, "organization_settings", R"SQL(
CREATE TABLE organization_settings (
  organization_id TEXT PRIMARY KEY REFERENCES organizations(id), record TEXT NOT NULL,
  updated_at TEXT NOT NULL);
)SQL"}};
  }

  status start(Platform& p) override {
    db_ = &p.db;
    audit_ = &p.audit;
    return ok();
  }

  void routes(http::Router& r) override {
    r.get("/api/v1/organization", http::needs("settings.view"), [this](const http::Call& c) {
      return http::reply(organization(c.auth->organization_id));
    });
    r.get("/api/v1/organization/settings", http::needs("settings.view"),
          [this](const http::Call& c) -> result<http::Reply> {
            return http::Reply::json(load(c.auth->organization_id));
          });
    // Viewing rights are enough to reach this route, because save checks the permission for each
    // field itself.
    r.patch("/api/v1/organization/settings", http::needs("settings.view").with_body(),
            [this](const http::Call& c) { return http::reply(save(*c.auth, c.body)); });
  }

 private:
  result<Json> organization(const std::string& id) {
    auto st =
        db_->prepare("SELECT id, name, slug, status, created_at FROM organizations WHERE id = ?1");
    st.bind(1, id);
    if (!st.step()) return make_error(ErrorKind::not_found, "Organization not found.");
    return Json{{"id", st.text(0)},
                {"name", st.text(1)},
                {"slug", st.text(2)},
                {"status", st.text(3)},
                {"created_at", st.text(4)}};
  }

  Json load(const std::string& organization_id) {
    Json out = default_organization_settings();
    auto st = db_->prepare("SELECT record FROM organization_settings WHERE organization_id = ?1");
    st.bind(1, organization_id);
    if (st.step()) {
      // With exceptions turned off, unreadable text parses to a value that is not an object, and
      // the defaults are returned alone.
      Json stored = Json::parse(st.text(0), nullptr, false);
      // The merge replaces top-level fields whole. A stored {"sla_hours": 48} changes that one
      // field and leaves the other defaults, while a stored business_hours list replaces the
      // entire default week.
      if (stored.is_object()) out.update(stored);
    }
    return out;
  }

  // Every field present is checked, with its own permission, before anything is stored.
  result<Json> save(const AuthContext& caller, const Json& body) {
    Json changes = Json::object();
    for (const auto& [field, value] : body.items()) {
      std::string permission = settings_field_permission(field);
      if (permission.empty()) continue;  // fields the server does not keep (names) are ignored
      // Either the field's own permission or the general settings.manage is enough.
      if (!caller.can(permission) && !caller.can("settings.manage")) {
        return make_error(ErrorKind::forbidden,
                          "You don't have permission to perform this action (" + permission + ").",
                          field);
      }
      auto checked = check_settings_field(field, value);
      if (!checked) return checked.error();
      // Keeps the checked value, which may differ from the one sent, for example trimmed or in
      // lower case.
      changes[field] = *checked;
    }
    storage::Transaction tx(*db_);
    // Read inside the transaction, so that the record being merged and compared is the one the
    // write below replaces.
    Json before = load(caller.organization_id), after = before;
    after.update(changes);
    auto st = db_->prepare(
        "INSERT INTO organization_settings (organization_id, record, updated_at) VALUES (?1,?2,?3) "
        "ON CONFLICT (organization_id) DO UPDATE SET record = excluded.record, "
        "updated_at = excluded.updated_at");
    // The full merged record is stored, defaults included, so after the first save a later change
    // to a default does not reach this workspace's existing fields.
    st.bind(1, caller.organization_id).bind(2, after.dump()).bind(3, now_iso());
    if (auto ran = st.run(); !ran) return ran.error();
    AuditEntry e;
    e.action = "organization_settings.updated";
    e.entity_type = "organization_settings";
    e.entity_id = caller.organization_id;
    e.entity_label = "Organization settings";
    e.summary = "Organization settings were updated.";
    for (const auto& [field, value] : changes.items()) {
      // load starts from the defaults, so before has a value for each accepted field. Sending
      // sla_hours 24 when it is already 24 adds no change, and with no changes at all the audit
      // entry is skipped.
      if (before[field] != value) e.changes.push_back(audit_change(field, before[field], value));
    }
    if (!e.changes.empty()) audit_->record(caller, e);
    tx.commit();
    return after;
  }

  storage::Db* db_ = nullptr;
  AuditLog* audit_ = nullptr;
};

}  // namespace

std::unique_ptr<Module> organization_module() { return std::make_unique<OrganizationModule>(); }

}  // namespace quorvia::domains
