#pragma once
// Seals small secrets (second-factor seeds) for storage and hashes one-time codes, with a key
// kept outside the database (see core/secret_file.hpp).
#include <optional>
#include <string>

namespace quorvia::crypto {

class SecretBox {
 public:
  explicit SecretBox(const std::string& key);

  // AES-256-GCM under a fresh nonce, as printable text.
  std::string seal(const std::string& plain) const;
  // The plain text, or nothing when the stored text was not sealed with this key. Text stored
  // before sealing existed (no prefix) is answered as it is, until it is sealed on start.
  std::optional<std::string> open(const std::string& stored) const;
  static bool is_sealed(const std::string& stored);
  // HMAC-SHA256 as hex: a copied database alone cannot test guesses against it.
  std::string keyed_hash(const std::string& text) const;

 private:
  std::string seal_key_, hash_key_;
};

}  // namespace quorvia::crypto
