#include "domains/module.hpp"

#include "domains/commerce/module.hpp"

namespace quorvia::domains {

// One line per domain.
std::vector<std::unique_ptr<Module>> all_modules() {
  std::vector<std::unique_ptr<Module>> m;
  m.push_back(commerce::products_module());
  m.push_back(commerce::catalogues_module());
  m.push_back(commerce::orders_module());
  return m;
}

}  // namespace quorvia::domains
