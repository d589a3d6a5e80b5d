#pragma once
#include <string_view>

#include "core/result.h"

namespace quorvia {

inline constexpr const char* kInvalidAccount = "Invalid credential account.";
inline constexpr const char* kEmptySecret = "Credential secret must not be empty.";

// 1..256 UTF-8 bytes, none of NUL, "/" and "\".
bool is_valid_credential_account(std::string_view account);

result<unit> check_credential_account(std::string_view account);

// Checks in the order the commands report them: the account first, then the secret.
result<unit> check_credential_set(std::string_view account, std::string_view secret);

}  // namespace quorvia
