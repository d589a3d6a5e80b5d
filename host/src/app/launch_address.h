#pragma once
// Addresses handed to the program by the system (a second launch with a quorvia: URL, such as
// the Instagram Login return). Anything on the machine can launch the program with any
// address, so only the routes below are followed, with their known parameters.
#include <optional>
#include <string>
#include <string_view>

namespace quorvia {

// The interface route for an address such as
// quorvia://app/app/settings/integrations?instagram_oauth=success&connection_id=...,
// or nothing when the address is not one the program follows.
std::optional<std::string> interface_route(std::string_view address);

// Script that moves the loaded interface to `route` without reloading it (a reload would
// end the session held in memory).
std::string navigation_script(const std::string& route);

}  // namespace quorvia
