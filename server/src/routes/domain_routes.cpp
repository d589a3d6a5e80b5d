/*
 * Registers the team endpoint, which answers with the auth service's team listing.
 */
#include "routes/routes.hpp"

namespace quorvia::http {

void add_team_routes(Router& r, Services& s) {
  r.get("/api/v1/team", needs("team.view"),
        [&s](const Call& c) -> result<Reply> { return Reply::json(s.auth.team(*c.auth)); });
}

}  // namespace quorvia::http
