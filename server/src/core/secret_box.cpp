/*
 * Encrypts short texts into a prefixed hex form, decrypts them again, and makes keyed hashes. The
 * constructor derives two keys from the one it is given, and every later call only reads them.
 * Sealing throws when the cipher fails, while opening answers nothing, so callers must handle
 * both. The byte layout written by seal is the one open cuts apart, so the two have to change
 * together.
 */
#include "core/secret_box.hpp"

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

#include "core/crypto.hpp"

namespace quorvia::crypto {

namespace {

constexpr const char* kPrefix = "enc1:";
constexpr std::size_t kNonce = 12, kTag = 16;

// Odd lengths and uppercase digits are refused as well as other characters; "1f" becomes 1 * 16 +
// 15 = 31.
std::optional<std::string> unhex(const std::string& text) {
  if (text.size() % 2) return std::nullopt;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::string out;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    int hi = digit(text[i]), lo = digit(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi * 16 + lo));
  }
  return out;
}

using Ctx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

const unsigned char* bytes(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

}  // namespace

// Separate labels give sealing and hashing unrelated keys from one secret. HMAC-SHA256 yields 32
// bytes, exactly the key length AES-256 takes.
SecretBox::SecretBox(const std::string& key)
    : seal_key_(hmac_sha256(key, "totp-seal")), hash_key_(hmac_sha256(key, "code-hash")) {}

std::string SecretBox::seal(const std::string& plain) const {
  std::string nonce = random_bytes(kNonce);
  std::string out(plain.size() + 16, '\0');
  unsigned char tag[kTag];
  Ctx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  int len = 0, tail = 0;
  // The order matters: cipher first, then nonce length, then key and nonce, then data. The tag
  // exists only after the final step, and the chain stops at the first call that fails.
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonce, nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, bytes(seal_key_), bytes(nonce)) != 1 ||
      EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &len, bytes(plain),
                        static_cast<int>(plain.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + len, &tail) !=
          1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTag, tag) != 1) {
    throw std::runtime_error("sealing failed");
  }
  out.resize(static_cast<std::size_t>(len + tail));
  // The layout is nonce, ciphertext, tag. GCM does not pad, so 20 plain bytes give 12 + 20 + 16 =
  // 48 bytes, or 96 hex digits after the prefix.
  return kPrefix + hex(nonce + out + std::string(reinterpret_cast<char*>(tag), kTag));
}

bool SecretBox::is_sealed(const std::string& stored) { return stored.rfind(kPrefix, 0) == 0; }

std::optional<std::string> SecretBox::open(const std::string& stored) const {
  if (!is_sealed(stored)) return stored;
  auto raw = unhex(stored.substr(std::string(kPrefix).size()));
  // Exactly 28 bytes is a sealed empty text; fewer would make the length subtraction below wrap
  // around.
  if (!raw || raw->size() < kNonce + kTag) return std::nullopt;
  std::string nonce = raw->substr(0, kNonce);
  std::string body = raw->substr(kNonce, raw->size() - kNonce - kTag);
  std::string tag = raw->substr(raw->size() - kTag);
  std::string out(body.size() + 16, '\0');
  Ctx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  int len = 0, tail = 0;
  // The expected tag has to be set before the final call, which compares it. Until that succeeds
  // the bytes in out are unverified, so a failure returns none of them.
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonce, nullptr) != 1 ||
      EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, bytes(seal_key_), bytes(nonce)) != 1 ||
      EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &len, bytes(body),
                        static_cast<int>(body.size())) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTag, tag.data()) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + len, &tail) !=
          1) {
    return std::nullopt;
  }
  out.resize(static_cast<std::size_t>(len + tail));
  return out;
}

// There is no salt, so equal texts give equal hashes under the same key and can be compared
// directly.
std::string SecretBox::keyed_hash(const std::string& text) const {
  return hex(hmac_sha256(hash_key_, text));
}

}  // namespace quorvia::crypto
