#pragma once
#include <memory>

#include "domains/module.hpp"

namespace quorvia::domains {

// The AI gateway: provider settings, chat, reply drafts and usage.
std::unique_ptr<Module> copilot_module();

}  // namespace quorvia::domains
