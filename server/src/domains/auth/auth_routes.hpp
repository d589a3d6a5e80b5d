/*
 * Bundles references to the settings and the services behind sign-in, so that one call can attach
 * their routes to a router.
 */
#pragma once
#include "core/settings.hpp"
#include "domains/auth/mfa_service.hpp"
#include "identity/auth_service.hpp"
#include "identity/workspaces.hpp"
#include "routes/router.hpp"

namespace quorvia::http {

struct AuthParts {
  const Settings& settings;
  AuthService& auth;
  MfaService& mfa;
  Workspaces& workspaces;
};

// Sign-in, sessions, multi-factor steps and registration.
void add_auth_routes(Router& r, AuthParts& s);

}  // namespace quorvia::http
