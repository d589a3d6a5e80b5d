#include "identity/identity.hpp"

#include "core/crypto.hpp"
#include "core/secret_file.hpp"
#include "storage/server_meta.hpp"

namespace quorvia {

namespace {

// Generated on first start into its own owner-only file beside the database, unless the
// settings give one: there is no built-in key. Earlier versions kept it in the database; such a
// key moves to the file (tokens already issued stay valid) and leaves the database.
std::string token_secret(const Settings& s, storage::Db& db) {
  auto stored = storage::read_meta(db, "token_secret");
  std::string secret = s.token_secret;
  if (secret.empty() || stored) {
    auto file = secret_file(s.db_path + ".token-key",
                            stored ? *stored : crypto::hex(crypto::random_bytes(32)));
    if (!file) throw storage::DbFailure(file.error().message);
    if (secret.empty()) secret = *file;
  }
  if (stored) {
    storage::delete_meta(db, "token_secret");
    db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
  }
  return secret;
}

std::string data_key(const Settings& s) {
  auto key = secret_file(s.db_path + ".data-key", crypto::hex(crypto::random_bytes(32)));
  if (!key) throw storage::DbFailure(key.error().message);
  return *key;
}

}  // namespace

Identity::Identity(storage::Db& db, const Settings& settings)
    : box(data_key(settings)),
      store(db),
      sessions(store, settings, token_secret(settings, db)),
      auth(store, sessions, settings),
      workspaces(store, sessions) {
  store.seal_with(box);
}

}  // namespace quorvia
