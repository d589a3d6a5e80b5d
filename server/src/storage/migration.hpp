#pragma once

namespace quorvia::storage {

// Append only: a migration that shipped is never edited.
struct Migration {
  int number;
  const char* name;
  const char* sql;
};

}  // namespace quorvia::storage
