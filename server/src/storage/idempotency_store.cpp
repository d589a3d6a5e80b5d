/*
 * Finds and saves the answer kept for an account and key pair, so a repeated request can be
 * matched with its first result.
 */
#include "storage/idempotency_store.hpp"

#include "core/clock.hpp"

namespace quorvia::storage {

std::optional<StoredAnswer> IdempotencyStore::find(const std::string& account_id,
                                                   const std::string& key) {
  auto st = db_.prepare(
      "SELECT method, path, status, body FROM idempotency_keys "
      "WHERE account_id = ?1 AND key = ?2");
  st.bind(1, account_id).bind(2, key);
  if (!st.step()) return std::nullopt;
  return StoredAnswer{st.text(0), st.text(1), static_cast<int>(st.integer(2)), st.text(3)};
}

void IdempotencyStore::save(const std::string& account_id, const std::string& key,
                            const StoredAnswer& a) {
  // The first answer wins: a second save under the same pair changes nothing and raises no
  // conflict, so callers that need the stored one have to call find().
  auto st = db_.prepare(
      "INSERT INTO idempotency_keys (account_id, key, method, path, status, body, created_at) "
      "VALUES (?1,?2,?3,?4,?5,?6,?7) ON CONFLICT(account_id, key) DO NOTHING");
  st.bind(1, account_id)
      .bind(2, key)
      .bind(3, a.method)
      .bind(4, a.path)
      .bind(5, a.status)
      .bind(6, a.body)
      .bind(7, now_ms());
  st.run();
}

}  // namespace quorvia::storage
