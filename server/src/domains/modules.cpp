#include "domains/module.hpp"
#include "domains/tickets/desk_modules.hpp"

namespace quorvia::domains {

// One line per domain.
std::vector<std::unique_ptr<Module>> all_modules() {
  std::vector<std::unique_ptr<Module>> m;
  m.push_back(tickets_module());
  m.push_back(tasks_module());
  return m;
}

}  // namespace quorvia::domains
