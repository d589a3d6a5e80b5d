#include "domains/auth/auth.hpp"

namespace quorvia::domains {

// Append only. Sign-in telemetry for the security centre: where each session was started
// from, and the password sign-ins that failed.
std::vector<storage::Migration> auth_migrations() {
  return {storage::Migration{24, "sign_in_telemetry", R"SQL(
ALTER TABLE session_families ADD COLUMN ip_address TEXT;
ALTER TABLE session_families ADD COLUMN user_agent TEXT;
CREATE TABLE failed_sign_ins (
  id INTEGER PRIMARY KEY, email TEXT NOT NULL, user_id TEXT,
  ip_address TEXT, created_at INTEGER NOT NULL);
CREATE INDEX failed_sign_ins_time ON failed_sign_ins(created_at);
CREATE INDEX failed_sign_ins_user ON failed_sign_ins(user_id, created_at);
)SQL"}};
}

}  // namespace quorvia::domains
