/*
 * Registers the customer, tag and audit endpoints on a Router and connects them to the services.
 * Each handler takes what it needs from the Call, passes it on with the caller's auth, and turns
 * the outcome into a Reply or hands the error back. Handlers capture the Services by reference, so
 * that object must outlive the router. They also dereference the call's auth without a test, so it
 * has to be set before a handler runs.
 */
#include "routes/routes.hpp"
#include "services/customer_service.hpp"

namespace quorvia::http {

namespace {

// Moves the value out of the result, so the caller must have ruled out an error first and must not
// read the result again.
Reply answer(result<nlohmann::json>& out, int status = 200) {
  return Reply::json(std::move(*out), status);
}

}  // namespace

void add_customer_routes(Router& r, Services& s) {
  r.get("/api/v1/customers", needs("customers.view"), [&s](const Call& c) -> result<Reply> {
    auto page = c.page(20, 100);
    if (!page) return page.error();
    auto archived = c.query_flag("include_archived");
    if (!archived) return archived.error();
    std::string status = c.filter("lifecycle_status");
    // An empty status means no filter and passes; anything else must be a known value, so a typing
    // mistake gives an error on that field rather than an empty list.
    if (!status.empty() && !valid_lifecycle_status(status)) {
      return make_error(ErrorKind::invalid, "Unknown lifecycle_status.", "lifecycle_status");
    }
    if (c.query("search").size() > 200) {
      return make_error(ErrorKind::invalid, "search must be at most 200 characters.", "search");
    }
    return Reply::json(s.customers.list(*c.auth, c.query("search"), status, *archived, *page));
  });

  r.get(R"(/api/v1/customers/([^/]+))", needs("customers.view"),
        [&s](const Call& c) -> result<Reply> {
          auto out = s.customers.get(*c.auth, c.path_param(1));
          if (!out) return out.error();
          return answer(out);
        });

  r.post("/api/v1/customers", needs("customers.create").with_body(),
         [&s](const Call& c) -> result<Reply> {
           auto out = s.customers.create(*c.auth, c.body);
           if (!out) return out.error();
           return answer(out, 201);
         });

  r.patch(R"(/api/v1/customers/([^/]+))", needs("customers.edit").with_body(),
          [&s](const Call& c) -> result<Reply> {
            auto out = s.customers.update(*c.auth, c.path_param(1), c.body);
            if (!out) return out.error();
            return answer(out);
          });

  // One body serves both routes: the turn with true registers /archive and the turn with false
  // /restore. The flag is captured by value because the loop variable is gone by the time a
  // request arrives.
  for (bool archived : {true, false}) {
    std::string path =
        archived ? R"(/api/v1/customers/([^/]+)/archive)" : R"(/api/v1/customers/([^/]+)/restore)";
    r.post(path, needs("customers.archive").with_body(),
           [&s, archived](const Call& c) -> result<Reply> {
             auto out = s.customers.set_archived(*c.auth, c.path_param(1), c.body, archived);
             if (!out) return out.error();
             return answer(out);
           });
  }

  r.post(R"(/api/v1/customers/([^/]+)/notes)", needs("customers.edit").with_body(),
         [&s](const Call& c) -> result<Reply> {
           auto out = s.customers.add_note(*c.auth, c.path_param(1), c.body);
           if (!out) return out.error();
           return answer(out);
         });

  r.get("/api/v1/tags", needs("customers.view"),
        [&s](const Call& c) -> result<Reply> { return Reply::json(s.customers.tags(*c.auth)); });
}

void add_audit_routes(Router& r, Services& s) {
  r.get("/api/v1/audit", needs("audit.view"),
        [&s](const Call& c) -> result<Reply> { return Reply::json(s.audit.list(*c.auth)); });
}

}  // namespace quorvia::http
