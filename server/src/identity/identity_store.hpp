#pragma once
// The tables behind sign-in, one store per kind of record.
#include "identity/membership_store.hpp"
#include "identity/organization_store.hpp"
#include "identity/session_store.hpp"
#include "identity/user_store.hpp"

namespace quorvia::storage {

struct IdentityStore {
  explicit IdentityStore(Db& d) : db(d), organizations(d), users(d), memberships(d), sessions(d) {}
  Db& db;
  OrganizationStore organizations;
  UserStore users;
  MembershipStore memberships;
  SessionStore sessions;
  // Second-factor secrets sealed with `box` from now on, earlier ones sealed now.
  const crypto::SecretBox* box = nullptr;
  void seal_with(const crypto::SecretBox& b) {
    box = &b;
    users.seal_with(b);
    sessions.seal_with(b);
    users.seal_stored_secrets();
    sessions.seal_stored_secrets();
  }
};

}  // namespace quorvia::storage
