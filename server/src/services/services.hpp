#pragma once
#include "core/settings.hpp"
#include "services/audit_log.hpp"
#include "services/auth_service.hpp"
#include "services/customer_service.hpp"
#include "services/mfa_service.hpp"
#include "services/workspaces.hpp"

namespace quorvia {

// What route modules are given; later domains add their service here.
struct Services {
  const Settings& settings;
  AuthService& auth;
  MfaService& mfa;
  Workspaces& workspaces;
  CustomerService& customers;
  AuditLog& audit;
};

}  // namespace quorvia
