#pragma once
// Secrets kept beside the database in their own owner-only files, never in the database:
// a copied or leaked database file alone forges no token and reads no second-factor secret.
#include <string>

#include "core/result.hpp"

namespace quorvia {

// The secret in `path`; when the file is missing, `fresh` is written there (mode 0600) first.
result<std::string> secret_file(const std::string& path, const std::string& fresh);
// Narrows an existing file to its owner (0600); a missing file is left alone.
void make_owner_only(const std::string& path);

}  // namespace quorvia
