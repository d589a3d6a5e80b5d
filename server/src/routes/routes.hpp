/*
 * Declares four functions, one per endpoint area, that each take the router and the services by
 * reference.
 */
#pragma once
#include "routes/router.hpp"
#include "services/services.hpp"

namespace quorvia::http {

void add_auth_routes(Router& r, Services& s);
void add_team_routes(Router& r, Services& s);
void add_customer_routes(Router& r, Services& s);
void add_audit_routes(Router& r, Services& s);

}  // namespace quorvia::http
