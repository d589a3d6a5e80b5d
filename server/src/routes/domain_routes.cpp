#include "routes/routes.hpp"
#include "services/customer_service.hpp"

namespace quorvia::http {

void add_team_routes(Router& r, Services& s) {
  r.get("/api/v1/team", needs("team.view"),
        [&s](const Call& c) -> result<Reply> { return Reply::json(s.auth.team(*c.auth)); });
}

void add_customer_routes(Router& r, Services& s) {
  r.get("/api/v1/customers", needs("customers.view"), [&s](const Call& c) -> result<Reply> {
    auto page = c.page(20, 100);
    if (!page) return page.error();
    auto archived = c.query_flag("include_archived");
    if (!archived) return archived.error();
    std::string status = c.filter("lifecycle_status");
    if (!status.empty() && !valid_lifecycle_status(status)) {
      return make_error(ErrorKind::invalid, "Unknown lifecycle_status.", "lifecycle_status");
    }
    return Reply::json(s.customers.list(*c.auth, c.query("search"), status, *archived, *page));
  });

  r.get(R"(/api/v1/customers/([^/]+))", needs("customers.view"),
        [&s](const Call& c) -> result<Reply> {
          auto out = s.customers.get(*c.auth, c.path_param(1));
          if (!out) return out.error();
          return Reply::json(*out);
        });

  r.post("/api/v1/customers", needs("customers.create").with_body(),
         [&s](const Call& c) -> result<Reply> {
           auto out = s.customers.create(*c.auth, c.body);
           if (!out) return out.error();
           return Reply::json(*out, 201);
         });

  r.patch(R"(/api/v1/customers/([^/]+))", needs("customers.edit").with_body(),
          [&s](const Call& c) -> result<Reply> {
            auto out = s.customers.update(*c.auth, c.path_param(1), c.body);
            if (!out) return out.error();
            return Reply::json(*out);
          });
}

}  // namespace quorvia::http
