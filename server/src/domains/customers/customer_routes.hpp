#pragma once
#include "domains/customers/customer_service.hpp"
#include "routes/router.hpp"

namespace quorvia::http {

// Customers, their notes and the workspace's tags.
void add_customer_routes(Router& r, CustomerService& s);

}  // namespace quorvia::http
