/*
 * Sends PUT and DELETE requests with a bearer token, adds products to both test workspaces, and
 * finds a record's id by a known field. A suite would start its server with the seed, log in, and
 * then look up generated ids by a value it knows, such as a sku. The functions are inline so that
 * several test sources can include the header.
 */
#pragma once
// Requests and a small seed shared by the order, product and catalogue suites.
#include <string>

#include "support.hpp"

namespace qt {

inline httplib::Headers bearer(const std::string& token, httplib::Headers h = {}) {
  h.emplace("Authorization", "Bearer " + token);
  return h;
}

inline Resp put(TestServer& srv, const std::string& path, const Json& body,
                const std::string& token) {
  return srv.call("PUT", path, body.dump(), bearer(token));
}

inline Resp del(TestServer& srv, const std::string& path, const std::string& token) {
  return srv.call("DELETE", path, "", bearer(token));
}

// The test workspaces plus a few products in each (acme: three, one with variants).
inline Json commerce_seed() {
  // The indexes rely on the order in test_seed(): 0 is acme and 1 is globex.
  Json seed = test_seed();
  // The wrap's stock of 12 is the sum of its variants, 5 + 7, so keep them in step when changing
  // either. The basket has a stock of 0 for cases that need a product which has run out.
  seed["workspaces"][0]["products"] = {
      {{"name", "Kikoy wrap"},
       {"sku", "AC-KIK"},
       {"category", "Textiles"},
       {"unit_price", "1800.00"},
       {"stock_quantity", 12},
       {"variants",
        {{{"name", "Blue"}, {"sku", "AC-KIK-B"}, {"unit_price", "1800.00"}, {"stock_quantity", 5}},
         {{"name", "Red"}, {"sku", "AC-KIK-R"}, {"unit_price", "1900.00"}, {"stock_quantity", 7}}}}},
      {{"name", "Coffee beans"},
       {"sku", "AC-COF"},
       {"category", "Pantry"},
       {"unit_price", "950.00"},
       {"stock_quantity", 4}},
      {{"name", "Sisal basket"},
       {"sku", "AC-BAS"},
       {"category", "Home"},
       {"unit_price", "2400.00"},
       {"stock_quantity", 0}}};
  seed["workspaces"][1]["members"].push_back({{"email", "manager@globex.test"},
                                             {"first_name", "manager"},
                                             {"last_name", "Tester"},
                                             {"password", kPassword},
                                             {"role", "manager"}});
  // The extra braces make a list holding one product. With one pair fewer, nlohmann would read the
  // pairs as a single object.
  seed["workspaces"][1]["products"] = {{{"name", "Globex widget"},
                                        {"sku", "GX-1"},
                                        {"unit_price", "10.00"},
                                        {"stock_quantity", 3}}};
  return seed;
}

// Id of the first listed record whose field equals value.
inline std::string id_where(TestServer& srv, const std::string& path, const std::string& token,
                            const std::string& field, const std::string& value) {
  // Looks at nothing beyond the page that this path returns, and at top-level fields alone, so a
  // variant's sku is not found.
  auto r = srv.get(path, token);
  if (!r.body.is_object()) return "";
  for (const auto& item : r.body["items"]) {
    // The null default covers records that lack the field, and the string test skips values of
    // other types.
    if (item.value(field, Json()).is_string() && item[field] == value) return item["id"];
  }
  return "";
}

}  // namespace qt
