/*
 * Plugs the operator console into the server's module life cycle. start builds the store over the
 * database and then the service over the store; seed and routes dereference those objects, so
 * start must have succeeded before either runs.
 */
#include "domains/platform/platform.hpp"
#include "domains/platform/platform_routes.hpp"

namespace quorvia::domains {

namespace {

class PlatformModule : public Module {
 public:
  const char* name() const override { return "platform"; }
  std::vector<storage::Migration> migrations() const override { return platform_migrations(); }

  status start(Platform& p) override {
    auto* identity = p.registry.find<Identity>();
    if (!identity) return make_error(ErrorKind::internal, "platform: identity is not available");
    store_ = std::make_unique<storage::PlatformStore>(p.db);
    service_ = std::make_unique<PlatformService>(*store_, *identity, p.audit);
    return ok();
  }

  // Demo standing: billing status, the platform's own workspace and operators' roles.
  status seed(Platform&, SeedWorkspace& ws) override {
    const auto& d = ws.data;
    std::string sub = d.value("subscription_status", std::string());
    store_->mark_platform_workspace(ws.organization_id, sub, d.value("is_platform", false));
    auto roles = d.find("platform_roles");
    // Roles are optional in the demo data: without an object here, seeding ends successfully once
    // the workspace has been marked.
    if (roles == d.end() || !roles->is_object()) return ok();
    for (const auto& [email, role] : roles->items()) {
      auto member = ws.members.find(email);
      // The e-mail must belong to a member of this workspace, because the user id is taken from
      // that member's entry.
      if (member == ws.members.end() || !role.is_string() ||
          !valid_platform_role(role.get<std::string>())) {
        return make_error(ErrorKind::bad_request,
                          "demo data: platform_roles needs members and known role types");
      }
      store_->set_platform_role(member->second.user_id, role.get<std::string>(), "");
    }
    return ok();
  }

  void routes(http::Router& r) override { http::add_platform_routes(r, *service_); }

 private:
  // Declared before service_, so it is destroyed after the service that was built on it.
  std::unique_ptr<storage::PlatformStore> store_;
  std::unique_ptr<PlatformService> service_;
};

}  // namespace

std::unique_ptr<Module> platform_module() { return std::make_unique<PlatformModule>(); }

}  // namespace quorvia::domains
