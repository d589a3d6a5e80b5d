/*
 * Connects the sign-in services to the module interface. Start looks up the published Identity and
 * builds the multi-factor service and the route dependencies from it; seeding and route
 * registration both use those results, so start has to succeed first.
 */
#include "domains/auth/auth.hpp"
#include "domains/auth/auth_routes.hpp"
#include "domains/auth/workspace_seed.hpp"

namespace quorvia::domains {

namespace {

class AuthModule : public Module {
 public:
  const char* name() const override { return "auth"; }
  std::vector<storage::Migration> migrations() const override { return auth_migrations(); }

  status start(Platform& p) override {
    identity_ = p.registry.find<Identity>();
    if (!identity_) return make_error(ErrorKind::internal, "auth: no identity published");
    mfa_ = std::make_unique<MfaService>(identity_->store, identity_->sessions, identity_->auth);
    parts_ = std::make_unique<http::AuthParts>(
        http::AuthParts{p.settings, identity_->auth, *mfa_, identity_->workspaces});
    return ok();
  }

  status seed(Platform&, SeedWorkspace& ws) override { return seed_workspace(*identity_, ws); }

  // The handlers keep a reference to *parts_, so this module must outlive the router's use of
  // them.
  void routes(http::Router& r) override { http::add_auth_routes(r, *parts_); }

 private:
  Identity* identity_ = nullptr;
  std::unique_ptr<MfaService> mfa_;
  std::unique_ptr<http::AuthParts> parts_;
};

}  // namespace

std::unique_ptr<Module> auth_module() { return std::make_unique<AuthModule>(); }

}  // namespace quorvia::domains
