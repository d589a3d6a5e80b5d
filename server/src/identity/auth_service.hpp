#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/result.hpp"
#include "core/settings.hpp"
#include "identity/auth_context.hpp"
#include "identity/failure_throttle.hpp"
#include "identity/identity_store.hpp"
#include "identity/sessions.hpp"

namespace quorvia {

struct LoginInput {
  std::string email, password, organization_slug;
  bool remember_me = false;
  ClientInfo client;
};

// Either tokens, or a pending multi-factor step identified by mfa_session_token.
struct LoginOutcome {
  std::optional<Issued> issued;
  std::string mfa_session_token;
  bool enrollment_required = false;
};

class AuthService {
 public:
  AuthService(storage::IdentityStore& store, Sessions& sessions, const Settings& settings);

  result<LoginOutcome> login(const LoginInput& in);
  result<Issued> refresh(const std::string& raw_refresh);
  // Marks a new session with where it was started from.
  void note_client(const Issued& issued, const ClientInfo& client);
  void logout(const std::string& raw_refresh, const std::optional<AuthContext>& caller);
  void logout_all(const AuthContext& caller);
  result<AuthContext> authenticate(const std::string& bearer);
  nlohmann::json me(const AuthContext& caller);

  // Shared with the MFA service: checks a user may sign in to a workspace.
  status check_access(const storage::UserRow& user, const std::string& organization_id);
  // Failed passwords per address and failed second-factor codes per account.
  FailureThrottle& throttle() { return throttle_; }

 private:
  nlohmann::json account(const AuthContext& caller);
  nlohmann::json impersonation(const AuthContext& caller);
  storage::IdentityStore& store_;
  Sessions& sessions_;
  const Settings& settings_;
  FailureThrottle throttle_;
  std::string dummy_hash_;  // verified against when the address is unknown, to keep timing flat
};

}  // namespace quorvia
