/*
 * Maps the HTTP endpoints for products, catalogues and orders onto their services. Each route
 * names its access rule first, then a handler that takes the inputs from the call and hands them
 * to the service with the caller's identity. Single-record routes mostly go through record(),
 * which turns a service result into a reply, while list routes check paging and filters themselves
 * and stop at the first bad one. Handlers hold their service by reference, so a service must live
 * as long as the router.
 */
#include "domains/commerce/routes.hpp"

namespace quorvia::commerce {

using http::Call;
using http::needs;
using http::Reply;
using http::signed_in;
using Json = nlohmann::json;

namespace {

// Moves the JSON out of the result, so call it only after checking that the result holds a value,
// and don't read out afterwards.
Reply answer(result<Json>& out, int status = 200) { return Reply::json(std::move(*out), status); }

// Runs a service call and answers its record, or its failure.
template <class F>
http::Handler record(F f, int status = 200) {
  // f and status are copied into the handler because it runs long after record() has returned.
  return [f, status](const Call& c) -> result<Reply> {
    auto out = f(c);
    if (!out) return out.error();
    return answer(out, status);
  };
}

// nullopt means the search text is acceptable; a value is the error to send back.
std::optional<AppError> check_search(const Call& c) {
  if (c.query("search").size() > 200) {
    return make_error(ErrorKind::invalid, "search must be at most 200 characters.", "search");
  }
  return std::nullopt;
}

// The name goes into both the message and the error's field, so pass the query parameter's own
// name.
AppError unknown(const std::string& name) {
  return make_error(ErrorKind::invalid, "Unknown " + name + ".", name);
}

}  // namespace

void add_product_routes(http::Router& r, ProductService& s) {
  const std::string base = "/api/v1/products";
  // The group matches a single path segment and can't run across a slash. It is group 1 in each
  // route built from this prefix, hence path_param(1).
  const std::string one = R"(/api/v1/products/([^/]+))";
  r.get(base, needs("products.view"), [&s](const Call& c) -> result<Reply> {
    auto page = c.page(20, 100);
    if (!page) return page.error();
    if (auto e = check_search(c)) return *e;
    auto archived = c.query_flag("include_archived");
    if (!archived) return archived.error();
    ProductQuery q;
    q.search = c.query("search");
    q.availability = c.filter("availability");
    q.category = c.filter("category");
    q.stock = c.filter("stock");
    q.include_archived = *archived;
    // Assigned only when given, so a missing sort keeps the default from ProductQuery.
    if (!c.query("sort").empty()) q.sort = c.query("sort");
    if (!q.availability.empty() && !valid_availability(q.availability)) {
      return unknown("availability");
    }
    if (!q.stock.empty() && !valid_stock_band(q.stock)) return unknown("stock");
    // Needs no empty test, unlike the filters above, because q.sort already holds either the
    // default or the caller's text.
    if (!valid_product_sort(q.sort)) return unknown("sort");
    // Categories are free text with no fixed set to check against, so only the length is limited.
    if (q.category.size() > 80) return unknown("category");
    return Reply::json(s.list(*c.auth, q, *page));
  });
  r.get("/api/v1/product-categories", needs("products.view"),
        [&s](const Call& c) -> result<Reply> { return Reply::json(s.categories(*c.auth)); });
  r.get(one, needs("products.view"),
        record([&s](const Call& c) { return s.get(*c.auth, c.path_param(1)); }));
  // Creation answers 201; record() uses 200 unless told otherwise.
  r.post(base, needs("products.create").with_body(),
         record([&s](const Call& c) { return s.create(*c.auth, c.body); }, 201));
  r.patch(one, needs("products.edit").with_body(),
          record([&s](const Call& c) { return s.update(*c.auth, c.path_param(1), c.body); }));
  r.post(one + "/stock", needs("products.update_stock").with_body(),
         record([&s](const Call& c) { return s.adjust_stock(*c.auth, c.path_param(1), c.body); }));
  // The list offers enable/disable to stock keepers, the detail to those who archive.
  r.post(one + "/availability", signed_in().with_body(), [&s](const Call& c) -> result<Reply> {
    // Either permission is enough here, while needs() is given just one on the other routes. The
    // route therefore asks only for a signed-in caller and decides inside the handler. Dropping
    // this test would open the action to anyone signed in.
    if (!c.auth->can("products.update_stock") && !c.auth->can("products.archive")) {
      return make_error(ErrorKind::forbidden,
                        "You don't have permission to perform this action "
                        "(products.update_stock).");
    }
    auto out = s.set_availability(*c.auth, c.path_param(1), c.body);
    if (!out) return out.error();
    return answer(out);
  });
  for (bool archived : {true, false}) {
    // Registers two routes that differ only in path and flag. archived is captured by value
    // because the loop variable is gone by the time a request arrives.
    r.post(one + (archived ? "/archive" : "/restore"), needs("products.archive").with_body(),
           record([&s, archived](const Call& c) {
             return s.set_archived(*c.auth, c.path_param(1), c.body, archived);
           }));
  }
  // remove returns a bare status with no JSON to send, so record() doesn't fit and success is
  // answered with an empty reply.
  r.del(one, needs("products.delete"), [&s](const Call& c) -> result<Reply> {
    auto out = s.remove(*c.auth, c.path_param(1));
    if (!out) return out.error();
    return Reply::empty();
  });
  r.post(one + "/variants/bulk-update", needs("products.edit").with_body(),
         record([&s](const Call& c) {
           return s.bulk_update_variants(*c.auth, c.path_param(1), c.body);
         }));
}

// Follows the pattern of the product routes, with larger page numbers passed to c.page. Membership
// changes sit under the catalogue's path and ask for catalogues.edit, not for a product
// permission.
void add_catalogue_routes(http::Router& r, CatalogueService& s) {
  const std::string base = "/api/v1/catalogues";
  const std::string one = R"(/api/v1/catalogues/([^/]+))";
  r.get(base, needs("catalogues.view"), [&s](const Call& c) -> result<Reply> {
    auto page = c.page(100, 200);
    if (!page) return page.error();
    if (auto e = check_search(c)) return *e;
    std::string status = c.filter("status");
    if (!status.empty() && !valid_catalogue_status(status)) return unknown("status");
    return Reply::json(s.list(*c.auth, c.query("search"), status, *page));
  });
  r.get(one, needs("catalogues.view"),
        record([&s](const Call& c) { return s.get(*c.auth, c.path_param(1)); }));
  r.post(base, needs("catalogues.create").with_body(),
         record([&s](const Call& c) { return s.create(*c.auth, c.body); }, 201));
  r.patch(one, needs("catalogues.edit").with_body(),
          record([&s](const Call& c) { return s.update(*c.auth, c.path_param(1), c.body); }));
  for (bool archived : {true, false}) {
    r.post(one + (archived ? "/archive" : "/restore"), needs("catalogues.archive").with_body(),
           record([&s, archived](const Call& c) {
             return s.set_archived(*c.auth, c.path_param(1), c.body, archived);
           }));
  }
  r.post(one + "/products", needs("catalogues.edit").with_body(),
         record([&s](const Call& c) { return s.add_product(*c.auth, c.path_param(1), c.body); }));
  r.put(one + "/products/reorder", needs("catalogues.edit").with_body(),
        record([&s](const Call& c) { return s.reorder(*c.auth, c.path_param(1), c.body); }));
  // The prefix brings its own group, so the catalogue is parameter 1 and the product is parameter
  // 2.
  r.del(one + R"(/products/([^/]+))", needs("catalogues.edit"), record([&s](const Call& c) {
          return s.remove_product(*c.auth, c.path_param(1), c.path_param(2));
        }));
}

// Order, payment and fulfilment status have separate endpoints, and the latter two have
// permissions of their own, so a role can be allowed to move one without the others.
void add_order_routes(http::Router& r, OrderService& s) {
  const std::string base = "/api/v1/orders";
  const std::string one = R"(/api/v1/orders/([^/]+))";
  r.get(base, needs("orders.view"), [&s](const Call& c) -> result<Reply> {
    auto page = c.page(20, 100);
    if (!page) return page.error();
    if (auto e = check_search(c)) return *e;
    OrderQuery q;
    q.search = c.query("search");
    q.customer_id = c.filter("customer_id");
    q.status = c.filter("status");
    q.payment_status = c.filter("payment_status");
    q.fulfillment_status = c.filter("fulfillment_status");
    if (!c.query("sort").empty()) q.sort = c.query("sort");
    // An empty filter means "any" and skips its check. The name passed to unknown() tells the
    // client which of the three statuses was wrong.
    if (!q.status.empty() && !valid_order_status(q.status)) return unknown("status");
    if (!q.payment_status.empty() && !valid_payment_status(q.payment_status)) {
      return unknown("payment_status");
    }
    if (!q.fulfillment_status.empty() && !valid_fulfillment_status(q.fulfillment_status)) {
      return unknown("fulfillment_status");
    }
    if (!valid_order_sort(q.sort)) return unknown("sort");
    // The date filter goes through unchecked, and the service may reject it. That is why this list
    // returns a result that has to be tested, unlike the product and catalogue lists.
    auto out = s.list(*c.auth, q, c.filter("date"), *page);
    if (!out) return out.error();
    return answer(out);
  });
  r.get(one, needs("orders.view"),
        record([&s](const Call& c) { return s.get(*c.auth, c.path_param(1)); }));
  r.post(base, needs("orders.create").with_body(),
         record([&s](const Call& c) { return s.create(*c.auth, c.body); }, 201));
  r.patch(one, needs("orders.edit").with_body(),
          record([&s](const Call& c) { return s.update(*c.auth, c.path_param(1), c.body); }));
  // Cancelling needs orders.cancel, any other move orders.edit: the service checks which.
  r.post(one + "/status", signed_in().with_body(),
         record([&s](const Call& c) { return s.set_status(*c.auth, c.path_param(1), c.body); }));
  r.post(one + "/payment-status", needs("orders.update_payment").with_body(),
         record([&s](const Call& c) {
           return s.set_payment_status(*c.auth, c.path_param(1), c.body);
         }));
  r.post(one + "/fulfillment-status", needs("orders.update_fulfillment").with_body(),
         record([&s](const Call& c) {
           return s.set_fulfillment_status(*c.auth, c.path_param(1), c.body);
         }));
  r.post(one + "/notes", needs("orders.edit").with_body(),
         record([&s](const Call& c) { return s.add_note(*c.auth, c.path_param(1), c.body); }));
}

}  // namespace quorvia::commerce
