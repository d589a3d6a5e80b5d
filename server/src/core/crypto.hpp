#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace quorvia::crypto {

std::string random_bytes(std::size_t n);
// URL-safe random text carrying n random bytes.
std::string random_token(std::size_t n = 32);
std::string new_id();  // random UUID v4

std::string hex(std::string_view bytes);
std::string base64url(std::string_view bytes);
std::optional<std::string> base64url_decode(std::string_view text);
std::string base32(std::string_view bytes);
std::optional<std::string> base32_decode(std::string_view text);

std::string sha256_hex(std::string_view data);
std::string hmac_sha256(std::string_view key, std::string_view data);
std::string hmac_sha1(std::string_view key, std::string_view data);
bool equal_constant_time(std::string_view a, std::string_view b);

// Argon2id, encoded form (salt and parameters inside the text).
result<std::string> hash_password(std::string_view password);
bool verify_password(const std::string& encoded, std::string_view password);

// RFC 6238 TOTP: 6 digits, 30 s steps, HMAC-SHA1.
std::string totp_code(std::string_view secret_bytes, std::int64_t step);
std::int64_t totp_step(std::int64_t unix_ms);
// Step matched within one step of drift, or nothing.
std::optional<std::int64_t> totp_match(std::string_view secret_bytes, std::string_view code,
                                       std::int64_t unix_ms);

}  // namespace quorvia::crypto
