#pragma once
// Accounts, workspaces and sessions: what the router needs to authenticate a call and what
// every domain is handed through the Platform. Built once by the App, before any domain.
#include "core/secret_box.hpp"
#include "core/settings.hpp"
#include "identity/auth_service.hpp"
#include "identity/identity_store.hpp"
#include "identity/sessions.hpp"
#include "identity/workspaces.hpp"

namespace quorvia {

class Identity {
 public:
  Identity(storage::Db& db, const Settings& settings);
  Identity(const Identity&) = delete;
  Identity& operator=(const Identity&) = delete;

  crypto::SecretBox box;  // key in its own file beside the database
  storage::IdentityStore store;
  Sessions sessions;
  AuthService auth;
  Workspaces workspaces;
};

}  // namespace quorvia
