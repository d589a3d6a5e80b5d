#pragma once
#include <string>
#include <vector>

namespace quorvia {

struct migration {
  int version;
  std::string description;
  std::string sql;
};

// The two migrations of cache.db, in ascending version order.
const std::vector<migration>& cache_migrations();

}  // namespace quorvia
