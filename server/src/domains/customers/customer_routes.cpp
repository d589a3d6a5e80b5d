/*
 * Maps the customer and tag URLs to CustomerService calls, each behind a named permission. The
 * list route checks its query parameters here, while the write routes pass the body on unparsed
 * and leave its validation to the service. Service results become replies through reply(), with
 * 201 for a creation.
 */
#include "domains/customers/customer_routes.hpp"

#include "core/fields.hpp"

namespace quorvia::http {

// The handlers capture s by reference, so the service must outlive the router.
void add_customer_routes(Router& r, CustomerService& s) {
  r.get("/api/v1/customers", needs("customers.view"), [&s](const Call& c) -> result<Reply> {
    auto page = c.page(20, 100);
    if (!page) return page.error();
    auto archived = c.query_flag("include_archived");
    if (!archived) return archived.error();
    std::string status = c.filter("lifecycle_status");
    // An empty status means no filter. "archived" passes here although the service refuses to
    // store it as a status.
    if (!status.empty() && !valid_lifecycle_status(status)) {
      return make_error(ErrorKind::invalid, "Unknown lifecycle_status.", "lifecycle_status");
    }
    // Counted in characters, unlike the id limits below, which count bytes.
    if (char_count(c.query("search")) > 200) {
      return make_error(ErrorKind::invalid, "search must be at most 200 characters.", "search");
    }
    CustomerFilters filters{c.query("search"), status, *archived, c.filter("tag_id"),
                            c.filter("assigned_membership_id")};
    // One loop serves both ids, and the error names the offending parameter.
    for (const auto* name : {"tag_id", "assigned_membership_id"}) {
      if (c.query(name).size() > 100) {
        return make_error(ErrorKind::invalid, std::string(name) + " is too long.", name);
      }
    }
    return Reply::json(s.list(*c.auth, filters, *page));
  });

  r.get(R"(/api/v1/customers/([^/]+))", needs("customers.view"),
        [&s](const Call& c) -> result<Reply> { return reply(s.get(*c.auth, c.path_param(1))); });

  r.post("/api/v1/customers", needs("customers.create").with_body(),
         [&s](const Call& c) -> result<Reply> { return reply(s.create(*c.auth, c.body), 201); });

  r.patch(R"(/api/v1/customers/([^/]+))", needs("customers.edit").with_body(),
          [&s](const Call& c) -> result<Reply> {
            return reply(s.update(*c.auth, c.path_param(1), c.body));
          });

  // Registers two routes that differ in the flag alone. The lambda copies archived, because the
  // loop variable is gone by the time a request arrives.
  for (bool archived : {true, false}) {
    std::string path =
        archived ? R"(/api/v1/customers/([^/]+)/archive)" : R"(/api/v1/customers/([^/]+)/restore)";
    r.post(path, needs("customers.archive").with_body(),
           [&s, archived](const Call& c) -> result<Reply> {
             return reply(s.set_archived(*c.auth, c.path_param(1), c.body, archived));
           });
  }

  r.post(R"(/api/v1/customers/([^/]+)/notes)", needs("customers.edit").with_body(),
         [&s](const Call& c) -> result<Reply> {
           return reply(s.add_note(*c.auth, c.path_param(1), c.body));
         });

  r.get("/api/v1/tags", needs("customers.view"),
        [&s](const Call& c) -> result<Reply> { return Reply::json(s.tags(*c.auth)); });
}

}  // namespace quorvia::http
