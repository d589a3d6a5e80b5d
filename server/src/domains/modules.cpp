#include "domains/automations/automations_module.hpp"
#include "domains/broadcasts/broadcasts_module.hpp"
#include "domains/module.hpp"
#include "domains/segments/segments_module.hpp"
#include "domains/templates/templates_module.hpp"

namespace quorvia::domains {

// One line per domain.
std::vector<std::unique_ptr<Module>> all_modules() {
  std::vector<std::unique_ptr<Module>> m;
  m.push_back(templates_module());
  m.push_back(segments_module());
  m.push_back(broadcasts_module());
  m.push_back(automations_module());
  return m;
}

}  // namespace quorvia::domains
