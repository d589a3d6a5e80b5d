#pragma once
// Creating workspaces and accounts: used by registration and by the demo seed.
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "core/result.hpp"
#include "identity/identity_store.hpp"
#include "identity/sessions.hpp"

namespace quorvia {

struct NewWorkspace {
  std::string id;
  std::map<std::string, std::string> role_ids;  // role_type -> id
};

struct RegisterInput {
  std::string organization_name, organization_slug, first_name, last_name, email, password;
};

struct Registered {
  Issued issued;
  nlohmann::json body;
};

class Workspaces {
 public:
  Workspaces(storage::IdentityStore& store, Sessions& sessions)
      : store_(store), sessions_(sessions) {}

  // Runs inside the caller's transaction.
  result<NewWorkspace> create_workspace(const std::string& name, const std::string& slug,
                                        const std::set<std::string>& mfa_role_types);
  result<std::string> create_user(const std::string& email, const std::string& first_name,
                                  const std::string& last_name, const std::string& password,
                                  bool is_superuser);
  // The same with a password already hashed (the demo seed hashes its accounts in parallel).
  result<std::string> create_user_hashed(const std::string& email, const std::string& first_name,
                                         const std::string& last_name,
                                         const std::string& password_hash, bool is_superuser);

  // Validates, then creates the organization with its roles and its owner, signed in.
  result<Registered> register_workspace(const RegisterInput& in);

  bool any_workspace() { return store_.organizations.any_organization(); }

 private:
  storage::IdentityStore& store_;
  Sessions& sessions_;
};

bool valid_slug(const std::string& slug);

}  // namespace quorvia
