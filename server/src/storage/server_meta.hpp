#pragma once
#include <optional>
#include <string>

#include "storage/db.hpp"

namespace quorvia::storage {

// Small server-wide values kept in the database (the token signing key).
std::optional<std::string> read_meta(Db& db, const std::string& key);
void write_meta(Db& db, const std::string& key, const std::string& value);
void delete_meta(Db& db, const std::string& key);

}  // namespace quorvia::storage
