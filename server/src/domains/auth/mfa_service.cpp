/*
 * Runs the second sign-in factor and its setup. During sign-in, live_login turns a login token
 * into its stored row; login_enroll hands out a secret when setup is required, and login_verify
 * turns an accepted code into a session. A signed-in user calls enroll and then verify to switch
 * the factor on, and can later disable it or regenerate the recovery codes. Pending secrets, used
 * time steps and recovery hashes live in the shared identity store, so the service itself holds
 * nothing between calls.
 */
#include "domains/auth/mfa_service.hpp"

#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "core/fields.hpp"

namespace quorvia {

using Json = nlohmann::json;

namespace {

// Failures allowed on one login row; once five are recorded, live_login refuses the token even if
// the next code is correct.
constexpr int kMaxLoginAttempts = 5;
constexpr int kRecoveryCodeCount = 10;

AppError stale_login() {
  return make_error(ErrorKind::bad_request, "This login session is no longer valid.");
}
AppError bad_code() { return make_error(ErrorKind::unauthorized, "Invalid authentication code."); }

// Percent-encodes each byte outside letters, digits and - _ . ~ as two hex digits: '@' is 0x40 and
// becomes %40, ':' becomes %3A.
std::string url_encode(const std::string& s) {
  static const char* d = "0123456789ABCDEF";
  std::string out;
  // Bytes are taken as unsigned so that c >> 4 stays within 0 to 15 and std::isalnum gets a valid
  // argument for non-ASCII text.
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out += '%';
      out += d[c >> 4];
      out += d[c & 15];
    }
  }
  return out;
}

// Recovery codes are compared without case, spaces or dashes.
std::string normalise_code(const std::string& code) {
  std::string out;
  for (char c : code) {
    if (c != '-' && c != ' ') out.push_back(static_cast<char>(std::tolower(c)));
  }
  return out;
}

}  // namespace

Json MfaService::enrollment(const std::string& email, const std::string& secret_b32) {
  std::string label = url_encode("Quorvia:" + email);
  return Json{{"secret", secret_b32},
              {"provisioning_uri", "otpauth://totp/" + label + "?secret=" + secret_b32 +
                                       "&issuer=Quorvia&algorithm=SHA1&digits=6&period=30"}};
}

bool MfaService::check_totp(const storage::UserRow& user, const std::string& secret_b32,
                            const std::string& code) {
  auto secret = crypto::base32_decode(secret_b32);
  if (!secret) return false;
  auto step = crypto::totp_match(*secret, trim(code), now_ms());
  // A code is accepted once: a replay of the same (or an older) step is refused.
  return step && store_.users.consume_totp_step(user.id, *step);
}

// Replaces the user's whole set of codes and returns the plain ones. Only their hashes go to the
// store, so this return value is the one chance to show them.
Json MfaService::new_recovery_codes(const std::string& user_id) {
  Json codes = Json::array();
  std::vector<std::string> hashes;
  for (int i = 0; i < kRecoveryCodeCount; ++i) {
    std::string raw = lower(crypto::base32(crypto::random_bytes(5)));  // 8 characters
    std::string shown = raw.substr(0, 4) + "-" + raw.substr(4);
    codes.push_back(shown);
    // The hash covers the lower-case form without the dash, the same form normalise_code produces:
    // ABCD-2345 typed by a user becomes abcd2345 before it is hashed.
    hashes.push_back(store_.box ? store_.box->keyed_hash(raw) : crypto::sha256_hex(raw));
  }
  store_.users.replace_recovery_codes(user_id, hashes);
  return codes;
}

// Finds the login row by the digest of its token. Unknown, consumed, expired and exhausted logins
// share one error, so the caller cannot tell them apart.
result<storage::MfaLoginRow> MfaService::live_login(const std::string& token) {
  if (token.empty()) return stale_login();
  auto row = store_.sessions.mfa_login(crypto::sha256_hex(token));
  if (!row || row->consumed_at || row->expires_at <= now_ms() ||
      row->failed_attempts >= kMaxLoginAttempts) {
    return stale_login();
  }
  return *row;
}

result<Json> MfaService::login_enroll(const std::string& token) {
  auto row = live_login(token);
  if (!row) return row.error();
  if (!row->enrollment_required) {
    return make_error(ErrorKind::bad_request, "Two-factor authentication is already set up.");
  }
  auto user = store_.users.user_by_id(row->user_id);
  if (!user) return stale_login();
  // A repeated call returns the secret already pending, so an authenticator set up from the first
  // answer keeps working. 20 random bytes give 32 base32 characters.
  std::string secret = row->pending_secret.value_or(crypto::base32(crypto::random_bytes(20)));
  if (!row->pending_secret) store_.sessions.set_mfa_login_secret(row->token_hash, secret);
  return enrollment(user->email, secret);
}

// Codes are kept as keyed hashes; codes handed out before that, as plain digests.
bool MfaService::use_recovery_code(const storage::UserRow& user, const std::string& code) {
  return (store_.box && store_.users.use_recovery_code(user.id, store_.box->keyed_hash(code))) ||
         store_.users.use_recovery_code(user.id, crypto::sha256_hex(code));
}

result<Issued> MfaService::login_verify(const std::string& token, const std::string& code,
                                        const ClientInfo& client) {
  auto row = live_login(token);
  if (!row) return row.error();
  auto user = store_.users.user_by_id(row->user_id);
  if (!user) return stale_login();
  if (auto st = auth_.check_access(*user, row->organization_id); !st) return st.error();
  // Counted per account, not per sign-in: a fresh sign-in does not start the count over.
  std::string throttle_key = "second-factor:" + user->id;
  // A throttled account is refused before the code is looked at, so a correct code neither passes
  // nor is used up.
  if (auto refused = auth_.throttle().refusal(throttle_key, now_ms())) return *refused;

  bool accepted = false;
  if (row->enrollment_required) {
    // Setup during sign-in needs login_enroll first; without its secret there is nothing to match
    // the code against.
    if (!row->pending_secret) return stale_login();
    auto secret = crypto::base32_decode(*row->pending_secret);
    auto step = secret ? crypto::totp_match(*secret, trim(code), now_ms()) : std::nullopt;
    if (step) {
      store_.users.enable_mfa(user->id, *row->pending_secret, *step);
      accepted = true;
    }
  } else if (user->mfa_secret) {
    // TOTP is tried first; the input is normalised for the recovery lookup, which runs only when
    // TOTP fails.
    accepted = check_totp(*user, *user->mfa_secret, code) ||
               use_recovery_code(*user, normalise_code(code));
  }
  if (!accepted) {
    // A failure counts against this login row and against the account throttle, and is recorded as
    // a failed sign-in with the client's address.
    store_.sessions.count_mfa_login_failure(row->token_hash);
    auth_.throttle().failed(throttle_key, now_ms());
    store_.sessions.record_failed_sign_in(user->email, user->id, client.ip_address);
    return bad_code();
  }
  auth_.throttle().succeeded(throttle_key);
  // Consumed before the session starts, so the token does not pass live_login a second time.
  store_.sessions.consume_mfa_login(row->token_hash);
  auto issued = sessions_.start(user->id, row->organization_id, row->remember_me);
  auth_.note_client(issued, client);
  return issued;
}

result<Json> MfaService::enroll(const AuthContext& caller) {
  auto user = store_.users.user_by_id(caller.user_id);
  if (user->mfa_enabled) {
    return make_error(ErrorKind::conflict, "Two-factor authentication is already enabled.");
  }
  // Each call stores a fresh pending secret, so codes from an earlier unconfirmed one no longer
  // match; the factor stays off until verify succeeds.
  std::string secret = crypto::base32(crypto::random_bytes(20));
  store_.users.set_mfa_pending(user->id, secret);
  return enrollment(user->email, secret);
}

result<Json> MfaService::verify(const AuthContext& caller, const std::string& code) {
  auto user = store_.users.user_by_id(caller.user_id);
  if (user->mfa_enabled) {
    return make_error(ErrorKind::conflict, "Two-factor authentication is already enabled.");
  }
  if (!user->mfa_pending_secret) {
    return make_error(ErrorKind::bad_request, "Start the authenticator setup first.");
  }
  auto secret = crypto::base32_decode(*user->mfa_pending_secret);
  auto step = secret ? crypto::totp_match(*secret, trim(code), now_ms()) : std::nullopt;
  if (!step) return make_error(ErrorKind::invalid, "Invalid authentication code.", "code");
  store_.users.enable_mfa(user->id, *user->mfa_pending_secret, *step);
  return Json{{"recovery_codes", new_recovery_codes(user->id)}};
}

status MfaService::disable(const AuthContext& caller, const std::string& password) {
  auto user = store_.users.user_by_id(caller.user_id);
  if (!crypto::verify_password(user->password_hash, password)) {
    return make_error(ErrorKind::invalid, "Incorrect password.", "password");
  }
  store_.users.disable_mfa(user->id);
  return ok();
}

result<Json> MfaService::regenerate(const AuthContext& caller, const std::string& password,
                                    const std::string& code) {
  auto user = store_.users.user_by_id(caller.user_id);
  if (!user->mfa_enabled || !user->mfa_secret) {
    return make_error(ErrorKind::bad_request, "Two-factor authentication is not enabled.");
  }
  // The password is checked before the code because check_totp uses up the time step; a wrong
  // password must not cost the user a valid code.
  if (!crypto::verify_password(user->password_hash, password)) {
    return make_error(ErrorKind::invalid, "Incorrect password.", "password");
  }
  if (!check_totp(*user, *user->mfa_secret, code)) {
    return make_error(ErrorKind::invalid, "Invalid authentication code.", "code");
  }
  return Json{{"recovery_codes", new_recovery_codes(user->id)}};
}

}  // namespace quorvia
