/*
 * Declares the entry point that registers the platform service's routes on a router.
 */
#pragma once
#include "domains/platform/platform_service.hpp"
#include "routes/router.hpp"

namespace quorvia::http {

void add_platform_routes(Router& r, PlatformService& s);

}  // namespace quorvia::http
