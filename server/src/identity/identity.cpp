#include "identity/identity.hpp"

#include "core/crypto.hpp"
#include "storage/server_meta.hpp"

namespace quorvia {

namespace {

// Generated on first start and kept in the database unless the settings give one: there is
// no built-in key.
std::string token_secret(const Settings& s, storage::Db& db) {
  if (!s.token_secret.empty()) return s.token_secret;
  if (auto stored = storage::read_meta(db, "token_secret")) return *stored;
  std::string fresh = crypto::hex(crypto::random_bytes(32));
  storage::write_meta(db, "token_secret", fresh);
  return fresh;
}

}  // namespace

Identity::Identity(storage::Db& db, const Settings& settings)
    : store(db),
      sessions(store, settings, token_secret(settings, db)),
      auth(store, sessions, settings),
      workspaces(store, sessions) {}

}  // namespace quorvia
