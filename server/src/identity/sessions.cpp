/*
 * Issues and checks access tokens, and starts, rotates and looks up refresh tokens. start() opens
 * a family with its first refresh token; rotate() spends a refresh token and issues the next one
 * in the same family. Signing and verify_access() share only secret_, the payload layout and the
 * clock, and read no table. The store is given just the SHA-256 hash of a refresh token, so the
 * raw value leaves only through the returned Issued.
 */
#include "identity/sessions.hpp"

#include "core/clock.hpp"
#include "core/crypto.hpp"

namespace quorvia {

namespace {
constexpr const char* kPrefix = "qv1.";
AppError expired(const std::string& why) { return make_error(ErrorKind::unauthorized, why); }
}  // namespace

std::int64_t Sessions::refresh_lifetime_ms(bool persistent) const {
  // Widening comes before the multiplication: 30 days is 2,592,000,000 ms, more than a 32-bit int
  // can hold.
  return persistent ? std::int64_t{settings_.refresh_days} * 24 * 3600 * 1000
                    : std::int64_t{settings_.session_refresh_hours} * 3600 * 1000;
}

std::string Sessions::sign_access(const std::string& user_id, const std::string& organization_id,
                                  const std::string& family_id) const {
  std::int64_t exp = now_ms() + std::int64_t{settings_.access_token_minutes} * 60 * 1000;
  return sign_access_until(user_id, organization_id, family_id, exp);
}

std::string Sessions::sign_access_until(const std::string& user_id,
                                        const std::string& organization_id,
                                        const std::string& family_id, std::int64_t exp) const {
  std::string payload =
      user_id + ":" + organization_id + ":" + family_id + ":" + std::to_string(exp);
  return kPrefix + crypto::base64url(payload) + "." +
         crypto::base64url(crypto::hmac_sha256(secret_, payload));
}

result<AccessClaims> Sessions::verify_access(const std::string& token) const {
  std::string_view t(token);
  if (t.rfind(kPrefix, 0) != 0) return expired("Invalid token.");
  // 4 is the length of kPrefix, so the two must change together.
  t.remove_prefix(4);
  auto dot = t.find('.');
  if (dot == std::string_view::npos) return expired("Invalid token.");
  auto payload = crypto::base64url_decode(t.substr(0, dot));
  auto mac = crypto::base64url_decode(t.substr(dot + 1));
  // The MAC covers the decoded payload, the same bytes sign_access_until() signed, and no field is
  // read until it matches.
  if (!payload || !mac ||
      !crypto::equal_constant_time(*mac, crypto::hmac_sha256(secret_, *payload))) {
    return expired("Invalid token.");
  }
  AccessClaims c;
  // A missing colon gives npos, and npos + 1 wraps to 0, so a later search can restart and find an
  // earlier colon. For "u:o", a is 1, b is npos and d is 1 again, which is why all three are
  // tested.
  std::size_t a = payload->find(':'), b = payload->find(':', a + 1), d = payload->find(':', b + 1);
  if (a == std::string::npos || b == std::string::npos || d == std::string::npos) {
    return expired("Invalid token.");
  }
  c.user_id = payload->substr(0, a);
  c.organization_id = payload->substr(a + 1, b - a - 1);
  c.family_id = payload->substr(b + 1, d - b - 1);
  try {
    c.expires_at_ms = std::stoll(payload->substr(d + 1));
  } catch (...) {
    return expired("Invalid token.");
  }
  if (c.expires_at_ms <= now_ms()) return expired("Token expired.");
  return c;
}

Issued Sessions::start(const std::string& user_id, const std::string& organization_id,
                       bool persistent) {
  std::string family = crypto::new_id();
  std::string raw = crypto::random_token(32);
  std::int64_t lifetime = refresh_lifetime_ms(persistent);
  {
    // One transaction, so a family is not stored without its first refresh token.
    storage::Transaction tx(store_.db);
    store_.sessions.insert_family(family, user_id, organization_id, persistent);
    store_.sessions.insert_refresh(crypto::sha256_hex(raw), family, now_ms() + lifetime);
    tx.commit();
  }
  return Issued{sign_access(user_id, organization_id, family), raw, persistent, lifetime / 1000,
                family};
}

result<Issued> Sessions::rotate(const std::string& raw) {
  if (raw.empty()) return expired("Refresh token missing.");
  storage::Transaction tx(store_.db);
  auto row = store_.sessions.refresh_by_hash(crypto::sha256_hex(raw));
  if (!row) return expired("Refresh token invalid.");
  if (row->family_revoked_at) return expired("Refresh token revoked.");
  // A failed mark counts as reuse too. The commit below is needed to keep the revocation although
  // the call returns an error.
  if (row->used_at || !store_.sessions.mark_refresh_used(row->token_hash)) {
    // A refresh token presented twice has leaked: end every token of its family.
    store_.sessions.revoke_family(row->family_id);
    tx.commit();
    return expired("Refresh token reuse detected; please sign in again.");
  }
  if (row->expires_at <= now_ms()) {
    // Keeps the used mark set above, so presenting this expired token again takes the reuse
    // branch.
    tx.commit();
    return expired("Refresh token expired.");
  }
  std::string next = crypto::random_token(32);
  // The lifetime starts afresh at each rotation: with 30 days, a token rotated on day 20 is
  // followed by one valid to day 50.
  std::int64_t lifetime = refresh_lifetime_ms(row->persistent);
  store_.sessions.insert_refresh(crypto::sha256_hex(next), row->family_id, now_ms() + lifetime);
  tx.commit();
  return Issued{sign_access(row->user_id, row->organization_id, row->family_id), next,
                row->persistent, lifetime / 1000, row->family_id};
}

// Changes nothing and ignores use, expiry and revocation, so a spent token still leads to its
// family.
std::optional<std::string> Sessions::family_of(const std::string& raw) {
  if (raw.empty()) return std::nullopt;
  auto row = store_.sessions.refresh_by_hash(crypto::sha256_hex(raw));
  if (!row) return std::nullopt;
  return row->family_id;
}

}  // namespace quorvia
