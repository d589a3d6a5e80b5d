#include "domains/module.hpp"

namespace quorvia::domains {

// One line per domain.
std::vector<std::unique_ptr<Module>> all_modules() {
  std::vector<std::unique_ptr<Module>> m;
  return m;
}

}  // namespace quorvia::domains
