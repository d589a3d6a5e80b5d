/*
 * Keeps single string values by key in the server_meta table, where a second write to a key
 * replaces its value instead of adding a row.
 */
#include "storage/server_meta.hpp"

namespace quorvia::storage {

std::optional<std::string> read_meta(Db& db, const std::string& key) {
  auto st = db.prepare("SELECT value FROM server_meta WHERE key = ?1");
  st.bind(1, key);
  // No row gives nullopt, which callers can tell from a stored empty string.
  if (!st.step()) return std::nullopt;
  return st.text(0);
}

void write_meta(Db& db, const std::string& key, const std::string& value) {
  auto st = db.prepare(
      "INSERT INTO server_meta (key, value) VALUES (?1, ?2) "
      "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
  st.bind(1, key).bind(2, value);
  st.run();
}

void delete_meta(Db& db, const std::string& key) {
  auto st = db.prepare("DELETE FROM server_meta WHERE key = ?1");
  st.bind(1, key);
  st.run();
}

}  // namespace quorvia::storage
