/*
 * Offers two groups of calls over one identity store. The sign-in calls take a login token and
 * need no signed-in caller, while the others act on the user named in the AuthContext. In both
 * groups the enroll call comes before the verify call when no authenticator is set up yet. The
 * service keeps references only, so the store, the sessions and the auth service must outlive it.
 */
#pragma once
#include <nlohmann/json.hpp>
#include <string>

#include "core/result.hpp"
#include "identity/auth_context.hpp"
#include "identity/auth_service.hpp"
#include "identity/identity_store.hpp"
#include "identity/sessions.hpp"

namespace quorvia {

// TOTP (RFC 6238) for the two sign-in steps and the signed-in self-service operations.
class MfaService {
 public:
  MfaService(storage::IdentityStore& store, Sessions& sessions, AuthService& auth)
      : store_(store), sessions_(sessions), auth_(auth) {}

  result<nlohmann::json> login_enroll(const std::string& mfa_session_token);
  result<Issued> login_verify(const std::string& mfa_session_token, const std::string& code,
                              const ClientInfo& client = {});

  result<nlohmann::json> enroll(const AuthContext& caller);
  result<nlohmann::json> verify(const AuthContext& caller, const std::string& code);
  status disable(const AuthContext& caller, const std::string& password);
  result<nlohmann::json> regenerate(const AuthContext& caller, const std::string& password,
                                    const std::string& code);

 private:
  result<storage::MfaLoginRow> live_login(const std::string& token);
  nlohmann::json enrollment(const std::string& email, const std::string& secret_b32);
  nlohmann::json new_recovery_codes(const std::string& user_id);
  bool use_recovery_code(const storage::UserRow& user, const std::string& code);
  // True also means that the code's time step is now used up, so call it once per attempt.
  bool check_totp(const storage::UserRow& user, const std::string& secret_b32,
                  const std::string& code);

  storage::IdentityStore& store_;
  Sessions& sessions_;
  AuthService& auth_;
};

}  // namespace quorvia
