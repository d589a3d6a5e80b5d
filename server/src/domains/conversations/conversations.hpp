#pragma once
#include <memory>

#include "domains/module.hpp"

namespace quorvia::domains {

// Conversations, their messages and the channel they go out on.
std::unique_ptr<Module> conversations_module();

}  // namespace quorvia::domains
