/*
 * Checks accounts and secrets; both check functions use the same account test, so they refuse the
 * same names.
 */
#include "rules/credential_rules.h"

namespace quorvia {

bool is_valid_credential_account(std::string_view account) {
  if (account.empty() || account.size() > 256) return false;
  // The length 3 keeps the leading NUL in the set; read as a C string, it would be empty.
  return account.find_first_of(std::string_view("\0/\\", 3)) == std::string_view::npos;
}

result<unit> check_credential_account(std::string_view account) {
  if (!is_valid_credential_account(account)) return fail(kInvalidAccount);
  return unit{};
}

result<unit> check_credential_set(std::string_view account, std::string_view secret) {
  if (!is_valid_credential_account(account)) return fail(kInvalidAccount);
  if (secret.empty()) return fail(kEmptySecret);
  return unit{};
}

}  // namespace quorvia
