/*
 * Serves the audit log over one read-only route, passing the caller's context to the log service,
 * which start takes from the platform.
 */
#include "domains/audit/audit.hpp"
#include "services/audit_log.hpp"

namespace quorvia::domains {

namespace {

class AuditModule : public Module {
 public:
  const char* name() const override { return "audit"; }

  status start(Platform& p) override {
    audit_ = &p.audit;
    return ok();
  }

  void routes(http::Router& r) override {
    // The handler uses audit_ when a request arrives, so start must have run by then.
    r.get("/api/v1/audit", http::needs("audit.view"),
          [this](const http::Call& c) { return http::reply(audit_->list(*c.auth)); });
  }

 private:
  AuditLog* audit_ = nullptr;
};

}  // namespace

std::unique_ptr<Module> audit_module() { return std::make_unique<AuditModule>(); }

}  // namespace quorvia::domains
