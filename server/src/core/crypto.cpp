/*
 * Collects the cryptographic helpers: random tokens and ids, text encodings, digests and HMACs,
 * password hashing with Argon2id, and time-based one-time codes. Byte strings travel as
 * std::string and may contain zero bytes, so their length always comes from size(). Tokens and ids
 * draw on random_bytes, which throws if the random source fails. Password hashing and verification
 * share one process-wide limit on how many run at once.
 */
#include "core/crypto.hpp"

#include <argon2.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace quorvia::crypto {

namespace {
// A character's position is its 5-bit value, so base32 and base32_decode both depend on this
// order.
const char* kB32 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

// Returns raw bytes, not hex: 20 for SHA-1 and 32 for SHA-256, as reported through len.
std::string hmac(const EVP_MD* md, std::string_view key, std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(md, key.data(), static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char*>(data.data()), data.size(), out, &len);
  return std::string(reinterpret_cast<char*>(out), len);
}
}  // namespace

std::string random_bytes(std::size_t n) {
  std::string out(n, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n)) != 1) {
    // Without randomness no token or secret may be made at all.
    throw std::runtime_error("random source unavailable");
  }
  return out;
}

// The argument counts random bytes, not characters: 32 bytes give a token of 43 characters.
std::string random_token(std::size_t n) { return base64url(random_bytes(n)); }

// Builds a version 4 UUID: 16 random bytes with the version and variant bits overwritten, printed
// as 36 characters.
std::string new_id() {
  std::string b = random_bytes(16);
  // The high half of byte 6 becomes 4, the version, so 0xFF turns into 0x4F. Byte 8 gets the top
  // bits 10, the variant, so 0xFF turns into 0xBF.
  b[6] = static_cast<char>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<char>((b[8] & 0x3f) | 0x80);
  std::string h = hex(b);
  return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) +
         "-" + h.substr(20);
}

std::string hex(std::string_view bytes) {
  static const char* d = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out.push_back(d[c >> 4]);
    out.push_back(d[c & 15]);
  }
  return out;
}

std::string base64url(std::string_view bytes) {
  // The extra byte is for the terminating zero that EVP_EncodeBlock writes. For 5 bytes this
  // reserves 9; 8 characters are returned, and 7 remain once the "=" is removed.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  while (!out.empty() && out.back() == '=') out.pop_back();
  for (char& c : out) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  return out;
}

// Accepts only the unpadded URL alphabet; "+", "/" and "=" in the input are refused.
std::optional<std::string> base64url_decode(std::string_view text) {
  std::string s(text);
  for (char& c : s) {
    if (c == '-')
      c = '+';
    else if (c == '_')
      c = '/';
    else if (!std::isalnum(static_cast<unsigned char>(c)))
      return std::nullopt;
  }
  // Restores the padding that the encoder dropped: 7 characters need 1 and 6 need 2. A remainder
  // of one character would need 3, but its 6 bits cannot hold a byte, so such input is refused.
  std::size_t pad = (4 - s.size() % 4) % 4;
  if (pad == 3) return std::nullopt;
  s.append(pad, '=');
  std::string out(s.size() / 4 * 3 + 1, '\0');
  int n =
      EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                      reinterpret_cast<const unsigned char*>(s.data()), static_cast<int>(s.size()));
  if (n < 0) return std::nullopt;
  // EVP_DecodeBlock counts padding as decoded zero bytes. With 7 characters and 1 pad it reports 6
  // bytes, of which 5 are real.
  out.resize(static_cast<std::size_t>(n) - pad);
  return out;
}

std::string base32(std::string_view bytes) {
  std::string out;
  unsigned buffer = 0;
  int bits = 0;
  for (unsigned char c : bytes) {
    buffer = (buffer << 8) | c;
    bits += 8;
    // At most 4 bits are left from the previous byte, so 12 is the most held here. Older bits stay
    // in the buffer but are masked off by 31.
    while (bits >= 5) {
      out.push_back(kB32[(buffer >> (bits - 5)) & 31]);
      bits -= 5;
    }
  }
  // The last bits are shifted to the top of a 5-bit group and no "=" is added. The single byte
  // 0x66 gives 01100 and then 110, padded to 11000, which is "MY".
  if (bits > 0) out.push_back(kB32[(buffer << (5 - bits)) & 31]);
  return out;
}

// Tolerates typed input: case is ignored, and spaces and "=" are skipped wherever they occur. Any
// other character outside the alphabet fails the whole text. Fewer than 8 leftover bits are
// dropped, so "MY" yields one byte.
std::optional<std::string> base32_decode(std::string_view text) {
  std::string out;
  unsigned buffer = 0;
  int bits = 0;
  for (char raw : text) {
    if (raw == '=' || raw == ' ') continue;
    char c = static_cast<char>(std::toupper(static_cast<unsigned char>(raw)));
    // The limit of 32 keeps the search off the terminating zero, so a zero byte in the text is
    // refused.
    const char* p = std::char_traits<char>::find(kB32, 32, c);
    if (!p) return std::nullopt;
    buffer = (buffer << 5) | static_cast<unsigned>(p - kB32);
    bits += 5;
    if (bits >= 8) {
      out.push_back(static_cast<char>((buffer >> (bits - 8)) & 0xff));
      bits -= 8;
    }
  }
  return out;
}

std::string sha256_hex(std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), out, &len, EVP_sha256(), nullptr);
  return hex(std::string_view(reinterpret_cast<char*>(out), len));
}

std::string hmac_sha256(std::string_view key, std::string_view data) {
  return hmac(EVP_sha256(), key, data);
}
std::string hmac_sha1(std::string_view key, std::string_view data) {
  return hmac(EVP_sha1(), key, data);
}

// The time taken depends on the length but not on where the contents differ. The size check must
// come first, because CRYPTO_memcmp reads the same number of bytes from both sides.
bool equal_constant_time(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

namespace {
// OWASP's baseline for Argon2id: 19 MiB, 2 passes, 1 lane.
constexpr uint32_t kTimeCost = 2;
// 19 * 1024 KiB, the 19 MiB named above.
constexpr uint32_t kMemoryKiB = 19456;
constexpr uint32_t kLanes = 1;
constexpr std::size_t kHashLen = 32;
}  // namespace

// Each hash takes about 19 MiB and a core for a while; a flood of sign-ins queues here instead
// of exhausting memory.
class HashSlots {
 public:
  HashSlots() {
    std::lock_guard lock(mu_);
    // hardware_concurrency() may answer 0 when the count is unknown, and a limit of 0 would block
    // every caller forever. With 8 cores, up to 8 hashes run at once, using about 152 MiB.
    limit_ = std::max(2u, std::thread::hardware_concurrency());
  }
  void acquire() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [this] { return in_use_ < limit_; });
    ++in_use_;
  }
  // Each call must match one acquire(); an extra one would wrap the unsigned counter and block
  // later callers. The lock is dropped before the notify so that the woken thread can take it at
  // once.
  void release() {
    {
      std::lock_guard lock(mu_);
      --in_use_;
    }
    cv_.notify_one();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  unsigned in_use_ = 0, limit_ = 2;
};

// Holds one slot for the life of the object, so it is given back on every exit, including an
// exception from random_bytes. Copying is disabled because a copy would release a slot it never
// acquired.
struct HashSlot {
  static HashSlots& slots() {
    static HashSlots s;
    return s;
  }
  HashSlot() { slots().acquire(); }
  ~HashSlot() { slots().release(); }
  HashSlot(const HashSlot&) = delete;
  HashSlot& operator=(const HashSlot&) = delete;
};

// The result is a single text holding the parameters, salt and hash, so nothing else needs storing
// for verify_password.
result<std::string> hash_password(std::string_view password) {
  HashSlot slot;
  std::string salt = random_bytes(16);
  std::size_t len = argon2_encodedlen(kTimeCost, kMemoryKiB, kLanes,
                                      static_cast<uint32_t>(salt.size()), kHashLen, Argon2_id);
  std::string encoded(len, '\0');
  int rc = argon2id_hash_encoded(kTimeCost, kMemoryKiB, kLanes, password.data(), password.size(),
                                 salt.data(), salt.size(), kHashLen, encoded.data(), len);
  if (rc != ARGON2_OK) return make_error(ErrorKind::internal, "Password hashing failed.");
  // The buffer was sized with room for the terminating zero; cut it to the actual text.
  encoded.resize(std::char_traits<char>::length(encoded.c_str()));
  return encoded;
}

// Costs and salt are read from the encoded text, so hashes made before a change of the constants
// above still verify. A malformed text gives false, just like a wrong password.
bool verify_password(const std::string& encoded, std::string_view password) {
  HashSlot slot;
  return argon2id_verify(encoded.c_str(), password.data(), password.size()) == ARGON2_OK;
}

std::int64_t totp_step(std::int64_t unix_ms) { return unix_ms / 1000 / 30; }

std::string totp_code(std::string_view secret_bytes, std::int64_t step) {
  std::array<char, 8> msg{};
  // Writes the step as an 8-byte big-endian number, lowest byte last, as HOTP requires.
  for (int i = 7; i >= 0; --i) {
    msg[static_cast<std::size_t>(i)] = static_cast<char>(step & 0xff);
    step >>= 8;
  }
  std::string mac = hmac_sha1(secret_bytes, std::string_view(msg.data(), msg.size()));
  // The low 4 bits of the last of the 20 bytes pick an offset from 0 to 15, so the four bytes read
  // below end at index 18 at most.
  int offset = mac[19] & 0x0f;
  auto byte = [&](int i) { return static_cast<uint32_t>(static_cast<unsigned char>(mac[i])); };
  // Clearing the top bit leaves a 31-bit value, so the remainder does not depend on signedness.
  uint32_t bin = ((byte(offset) & 0x7f) << 24) | (byte(offset + 1) << 16) |
                 (byte(offset + 2) << 8) | byte(offset + 3);
  char buf[8];
  // Leading zeros are part of the code: a value of 1000042 gives "000042".
  std::snprintf(buf, sizeof buf, "%06u", bin % 1000000u);
  return buf;
}

// Returns the step that matched instead of a plain yes. The steps on either side of the current
// one are accepted too, to allow for clock drift: at 60000 ms the step is 2, so codes for steps 2,
// 1 and 3 are tried in that order.
std::optional<std::int64_t> totp_match(std::string_view secret_bytes, std::string_view code,
                                       std::int64_t unix_ms) {
  if (code.size() != 6) return std::nullopt;
  std::int64_t now = totp_step(unix_ms);
  for (std::int64_t step : {now, now - 1, now + 1}) {
    if (equal_constant_time(totp_code(secret_bytes, step), code)) return step;
  }
  return std::nullopt;
}

}  // namespace quorvia::crypto
