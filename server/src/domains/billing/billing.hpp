#pragma once
#include <memory>

#include "domains/module.hpp"

namespace quorvia::domains {

// The workspace's subscription, setup fee and invoices. Payment happens on the provider's
// hosted checkout; here a stand-in checkout page on this server plays the provider.
std::unique_ptr<Module> billing_module();

}  // namespace quorvia::domains
