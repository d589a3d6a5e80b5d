#pragma once
// Access tokens and refresh-token families. An access token is HMAC-signed and names its
// family, so revoking a family (logout, logout-all, refresh reuse) also ends its tokens.
#include <cstdint>
#include <string>

#include "core/result.hpp"
#include "core/settings.hpp"
#include "identity/identity_store.hpp"

namespace quorvia {

struct Issued {
  std::string access_token;
  std::string refresh_token;
  bool persistent = false;
  std::int64_t max_age_seconds = 0;
  std::string family_id;
};

// Where a sign-in came from, as the request claims it: untrusted text, kept for display.
struct ClientInfo {
  std::string ip_address, user_agent;
};

struct AccessClaims {
  std::string user_id, organization_id, family_id;
  std::int64_t expires_at_ms = 0;
};

class Sessions {
 public:
  Sessions(storage::IdentityStore& store, const Settings& settings, std::string secret)
      : store_(store), settings_(settings), secret_(std::move(secret)) {}

  Issued start(const std::string& user_id, const std::string& organization_id, bool persistent);
  result<Issued> rotate(const std::string& raw_refresh);
  result<AccessClaims> verify_access(const std::string& token) const;
  std::string sign_access(const std::string& user_id, const std::string& organization_id,
                          const std::string& family_id) const;
  // The same with a fixed expiry (support sessions end at their stated time).
  std::string sign_access_until(const std::string& user_id, const std::string& organization_id,
                                const std::string& family_id, std::int64_t expires_at_ms) const;
  // The family a refresh cookie belongs to, if the cookie is known.
  std::optional<std::string> family_of(const std::string& raw_refresh);

 private:
  std::int64_t refresh_lifetime_ms(bool persistent) const;
  storage::IdentityStore& store_;
  const Settings& settings_;
  std::string secret_;
};

}  // namespace quorvia
