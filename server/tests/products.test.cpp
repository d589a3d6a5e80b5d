/*
 * Tests the product routes of a workspace: creating, editing, stock, bulk changes to variants,
 * filters, roles and separation between workspaces. Tests start a server of their own from the
 * commerce seed, whose acme workspace has three products, and look products up by SKU to get their
 * ids. Refused requests are followed by a fresh read, to show that the stored data did not change.
 * Successful ones are often checked against the audit trail too, which is read as the owner.
 */
#include <gtest/gtest.h>

#include "commerce_support.hpp"

using qt::Json;
using qt::TestServer;

namespace {

const std::string kBase = "/api/v1/products";

// A page size of 100 holds all products of these small workspaces, so the lookup does not have to
// follow pages.
std::string product_id(TestServer& srv, const std::string& token, const std::string& sku) {
  return qt::id_where(srv, kBase + "?page_size=100", token, "sku", sku);
}

// Takes the first entry with this action in the order the server sends. Without one it returns
// null, and the caller's comparison of the summary then fails.
Json audit_of(TestServer& srv, const std::string& token, const std::string& action) {
  for (const auto& e : srv.get("/api/v1/audit", token).body) {
    if (e["action"] == action) return e;
  }
  return Json();
}

}  // namespace

TEST(Products, CreateWithVariantsCataloguesAndWireShape) {
  TestServer srv(qt::commerce_seed());
  std::string token = srv.login("manager@acme.test");
  auto cat = srv.post("/api/v1/catalogues", {{"name", "Summer"}}, token);
  ASSERT_EQ(cat.status, 201) << cat.raw;
  // The input is uneven on purpose: spaces around the name, one decimal in the price, a variant
  // price given as a number, and variants without a price or a SKU. The checks below show what
  // each is turned into.
  auto r = srv.post(kBase,
                    {{"name", "  Leather sandals "},
                     {"sku", "AC-SAN"},
                     {"description", "Hand-stitched."},
                     {"category", "Footwear"},
                     {"unit_price", "3200.5"},
                     {"currency", "KES"},
                     {"track_inventory", true},
                     {"stock_quantity", 9},
                     {"catalogue_ids", {cat.body["id"]}},
                     {"variants",
                      {{{"name", "Size 40"}, {"sku", "AC-SAN-40"}, {"stock_quantity", 4}},
                       {{"name", "Size 42"}, {"unit_price", 3400}, {"stock_quantity", 5}}}}},
                    token);
  ASSERT_EQ(r.status, 201) << r.raw;
  Json p = srv.get(kBase + "/" + r.body["id"].get<std::string>(), token).body;
  // The reply to the create must equal a later read in full, so both give the same shape and the
  // stored values.
  EXPECT_EQ(p, r.body);
  EXPECT_EQ(p["name"], "Leather sandals");
  // Prices come back as text with two decimals: "3200.5" becomes "3200.50", and the number 3400 of
  // the second variant becomes "3400.00".
  EXPECT_EQ(p["unit_price"], "3200.50");
  EXPECT_EQ(p["stock_quantity"], 9);
  EXPECT_EQ(p["availability"], "active");
  EXPECT_EQ(p["version"], 1);
  EXPECT_EQ(p["catalogue_ids"], Json::array({cat.body["id"]}));
  ASSERT_EQ(p["variants"].size(), 2u);
  EXPECT_EQ(p["variants"][0]["sku"], "AC-SAN-40");
  EXPECT_TRUE(p["variants"][0]["unit_price"].is_null()) << "no price: the product's";
  EXPECT_EQ(p["variants"][1]["unit_price"], "3400.00");
  EXPECT_TRUE(p["variants"][1]["sku"].is_null());
  auto c = srv.get("/api/v1/catalogues/" + cat.body["id"].get<std::string>(), token);
  // The link was sent with the product only, but it has to be visible from the catalogue as well.
  EXPECT_EQ(c.body["product_ids"], Json::array({p["id"]}));
  auto e = audit_of(srv, srv.login("owner@acme.test"), "product.created");
  EXPECT_EQ(e["summary"], "Product \"Leather sandals\" was created.");
  EXPECT_EQ(e["entity_id"], p["id"]);
}

TEST(Products, BadInputIsRefusedAndNothingIsWritten) {
  TestServer srv(qt::commerce_seed());
  std::string token = srv.login("owner@acme.test");
  // A minimal valid body. The cases change one key of it, so the field named in the reply can be
  // traced to that change.
  Json good = {{"name", "Tea"}, {"sku", "AC-TEA"}, {"unit_price", "100.00"}};
  // Works on a copy, so good itself stays valid for the last check of the test.
  auto with = [&](const std::string& key, Json value) {
    Json b = good;
    b[key] = std::move(value);
    return b;
  };
  // Holds a body and the field its refusal must name. Nested fields are given as a path with a
  // zero-based index, as in variants.1.sku. SKUs are compared without regard to case, so "ac-cof"
  // clashes with AC-COF and "v1" with "V1", where the later one is blamed. Products and variants
  // share one set of SKUs, including those inside the same request.
  struct Case {
    std::string what;
    Json body;
    std::string field;
  } cases[] = {
      {"negative price", with("unit_price", "-1.00"), "unit_price"},
      {"three decimals", with("unit_price", "12.345"), "unit_price"},
      {"price as word", with("unit_price", "cheap"), "unit_price"},
      {"no price", Json{{"name", "Tea"}}, "unit_price"},
      {"html name", with("name", "<b>Tea</b>"), "name"},
      {"blank name", with("name", "   "), "name"},
      {"fractional stock", with("stock_quantity", 1.5), "stock_quantity"},
      {"negative stock", with("stock_quantity", -3), "stock_quantity"},
      {"sku of a product", with("sku", "ac-cof"), "sku"},
      {"sku of a variant", with("sku", "AC-KIK-R"), "sku"},
      {"variant sku taken", with("variants", {{{"name", "X"}, {"sku", "AC-KIK-B"}}}),
       "variants.0.sku"},
      {"variant skus repeat",
       with("variants", {{{"name", "X"}, {"sku", "V1"}}, {{"name", "Y"}, {"sku", "v1"}}}),
       "variants.1.sku"},
      {"variant sku equals product", with("variants", {{{"name", "X"}, {"sku", "AC-TEA"}}}),
       "variants.0.sku"},
      {"variant html", with("variants", {{{"name", "<i>X</i>"}}}), "variants.0.name"},
      {"variant price decimals", with("variants", {{{"name", "X"}, {"unit_price", "1.001"}}}),
       "variants.0.unit_price"},
      {"unknown catalogue", with("catalogue_ids", {"nope"}), "catalogue_ids"},
      {"bad availability", with("availability", "gone"), "availability"},
      {"other currency", with("currency", "USD"), "currency"},
  };
  for (const auto& c : cases) {
    auto r = srv.post(kBase, c.body, token);
    EXPECT_EQ(r.status, 422) << c.what << ": " << r.raw;
    EXPECT_EQ(r.body["detail"]["field"], c.field) << c.what;
  }
  // Three is the seeded number of products, so no refused body left a row behind.
  EXPECT_EQ(srv.get(kBase, token).body["total"], 3);
  // The unchanged body is accepted, which shows that the refusals came from the changed keys. It
  // also shows that AC-TEA was not taken by an earlier, refused request.
  EXPECT_EQ(srv.post(kBase, good, token).status, 201);
}

TEST(Products, StockNeverGoesBelowZero) {
  TestServer srv(qt::commerce_seed());
  std::string token = srv.login("manager@acme.test");
  std::string id = product_id(srv, token, "AC-KIK");
  std::string path = kBase + "/" + id + "/stock";
  auto r = srv.post(path, {{"quantity_delta", -7}, {"reason", "manual adjustment"}}, token);
  ASSERT_EQ(r.status, 200) << r.raw;
  // The delta is relative: the seeded 12 less 7 leaves 5.
  EXPECT_EQ(r.body["stock_quantity"], 5);
  auto e = audit_of(srv, srv.login("owner@acme.test"), "product.stock_changed");
  EXPECT_EQ(e["summary"], "Product \"Kikoy wrap\" stock changed from 12 to 5.");
  // The parentheses are needed because the preprocessor would split the macro's arguments at the
  // commas inside the braces.
  EXPECT_EQ(e["changes"][0], (Json{{"field", "stock"}, {"before", 12}, {"after", 5}}));

  // The rows run in order on one product, so each starts from the stock the row before left. From
  // 5, a delta of -6 would give -1 and is refused whole, not cut off at 0. The fraction and the
  // text are refused too. Then -5 gives exactly 0, a delta of 0 is accepted, and 3 gives 3.
  struct Case {
    Json delta;
    int status;
    int stock;
  } cases[] = {{-6, 422, 5}, {1.5, 422, 5}, {"3", 422, 5}, {-5, 200, 0}, {0, 200, 0}, {3, 200, 3}};
  for (const auto& c : cases) {
    // No reason is sent here, unlike in the first call; it is optional for a stock change.
    auto s = srv.post(path, {{"quantity_delta", c.delta}}, token);
    EXPECT_EQ(s.status, c.status) << c.delta << ": " << s.raw;
    EXPECT_EQ(srv.get(kBase + "/" + id, token).body["stock_quantity"], c.stock) << c.delta;
  }
  // Reaching zero marks the product out of stock; stock coming back makes it active again.
  srv.post(path, {{"quantity_delta", -3}}, token);
  // The table left 3 in stock, so the delta of -3 lands exactly on zero.
  EXPECT_EQ(srv.get(kBase + "/" + id, token).body["availability"], "out_of_stock");
  srv.post(path, {{"quantity_delta", 2}}, token);
  EXPECT_EQ(srv.get(kBase + "/" + id, token).body["availability"], "active");
}

TEST(Products, BulkVariantUpdateIsAllOrNothing) {
  TestServer srv(qt::commerce_seed());
  std::string token = srv.login("manager@acme.test");
  std::string id = product_id(srv, token, "AC-KIK");
  // A snapshot of the whole product. Comparing against all of it catches a changed version as well
  // as a changed price or stock.
  Json before = srv.get(kBase + "/" + id, token).body;
  // Relies on the seed's order of variants, blue first and red second.
  std::string blue = before["variants"][0]["id"], red = before["variants"][1]["id"];
  std::string path = kBase + "/" + id + "/variants/bulk-update";
  // A product's id, not a variant's: it exists, but must not be accepted as a variant of this
  // product.
  std::string other = product_id(srv, token, "AC-COF");

  // Apart from the empty list, every case starts with an item that is valid by itself, a new price
  // for blue, and the fault comes with the second. Code that wrote items one by one and stopped at
  // the fault would leave 2000.00 on blue. A stale version is a conflict, 409; the other cases are
  // invalid input, 422.
  struct Case {
    std::string what;
    Json items;
    int status;
  } refused[] = {
      {"second negative", {{{"variant_id", blue}, {"unit_price", "2000.00"}},
                           {{"variant_id", red}, {"stock_quantity", -1}}}, 422},
      {"second three decimals", {{{"variant_id", blue}, {"unit_price", "2000.00"}},
                                 {{"variant_id", red}, {"unit_price", "1.999"}}}, 422},
      {"stale version", {{{"variant_id", blue}, {"unit_price", "2000.00"}},
                         {{"variant_id", red}, {"unit_price", "1.00"}, {"expected_version", 9}}}, 409},
      {"unknown variant", {{{"variant_id", blue}, {"unit_price", "2000.00"}},
                           {{"variant_id", other}, {"unit_price", "1.00"}}}, 422},
      {"listed twice", {{{"variant_id", blue}, {"unit_price", "2000.00"}},
                        {{"variant_id", blue}, {"unit_price", "1.00"}}}, 422},
      {"empty", Json::array(), 422},
  };
  for (const auto& c : refused) {
    auto r = srv.post(path, {{"items", c.items}}, token);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.raw;
    EXPECT_EQ(srv.get(kBase + "/" + id, token).body, before) << c.what << " wrote something";
  }
  auto r = srv.post(path,
                    {{"items",
                      {{{"variant_id", blue}, {"unit_price", "0"}, {"expected_version", 1}},
                       {{"variant_id", red}, {"stock_quantity", 11}}}}},
                    token);
  ASSERT_EQ(r.status, 200) << r.raw;
  // Zero is a valid price, and is not treated as a missing one.
  EXPECT_EQ(r.body["variants"][0]["unit_price"], "0.00");
  // The expected version 1 matched, and the change raised it to 2. The item for red has no
  // expected_version, so a version is not required.
  EXPECT_EQ(r.body["variants"][0]["version"], 2);
  EXPECT_EQ(r.body["variants"][1]["stock_quantity"], 11);
  // Only stock was sent for red, so its price stays as it was.
  EXPECT_EQ(r.body["variants"][1]["unit_price"], "1900.00");
  // The product's version goes up by one for the whole request, not once for each variant.
  EXPECT_EQ(r.body["version"], before["version"].get<int>() + 1);
  auto e = audit_of(srv, srv.login("owner@acme.test"), "product.variants_bulk_updated");
  // The count covers both items, including red, which changed in stock only.
  EXPECT_EQ(e["summary"], "2 variant price(s) updated on \"Kikoy wrap\".");
}

TEST(Products, UpdateAppliesFormFieldsAndChecksVersions) {
  TestServer srv(qt::commerce_seed());
  std::string token = srv.login("manager@acme.test");
  std::string id = product_id(srv, token, "AC-KIK");
  std::string path = kBase + "/" + id;
  Json p = srv.get(path, token).body;
  auto cat = srv.post("/api/v1/catalogues", {{"name", "Coast"}}, token);
  // The variants sent replace the whole list. Red is matched by its id and kept, blue is left out
  // and so removed, and Green has no id and becomes a new variant, with the SKU blue had.
  auto r = srv.patch(path,
                     {{"name", "Kikoy beach wrap"},
                      {"sku", "AC-KIK2"},
                      {"category", "Beach"},
                      {"availability", "inactive"},
                      {"unit_price", "1850"},
                      {"catalogue_ids", {cat.body["id"]}},
                      {"variants",
                       {{{"id", p["variants"][1]["id"]}, {"name", "Red"}, {"sku", "AC-KIK-R"}},
                        {{"name", "Green"}, {"sku", "AC-KIK-B"}, {"stock_quantity", 2}}}},
                      {"expected_version", p["version"]}},
                     token);
  ASSERT_EQ(r.status, 200) << r.raw;
  EXPECT_EQ(r.body["sku"], "AC-KIK2");
  EXPECT_EQ(r.body["category"], "Beach");
  EXPECT_EQ(r.body["availability"], "inactive");
  EXPECT_EQ(r.body["unit_price"], "1850.00");
  EXPECT_EQ(r.body["catalogue_ids"], Json::array({cat.body["id"]}));
  ASSERT_EQ(r.body["variants"].size(), 2u);
  EXPECT_EQ(r.body["variants"][0]["id"], p["variants"][1]["id"]) << "kept variant keeps its id";
  // The request had no stock for red, so the kept variant still has its 7.
  EXPECT_EQ(r.body["variants"][0]["stock_quantity"], 7);
  EXPECT_EQ(r.body["variants"][1]["sku"], "AC-KIK-B") << "a removed variant's SKU is free again";

  // p was read before the first edit, so its version is out of date by now and the edit is a
  // conflict.
  auto stale = srv.patch(path, {{"name", "Old"}, {"expected_version", p["version"]}}, token);
  EXPECT_EQ(stale.status, 409);
  // Stock cannot be set through an edit; it changes through the stock route, which takes a
  // difference.
  EXPECT_EQ(srv.patch(path, {{"stock_quantity", 3}}, token).status, 422);
  EXPECT_EQ(srv.get(path, token).body["name"], "Kikoy beach wrap");
  // The same answer with no change: no new version.
  auto same = srv.patch(path, {{"name", "Kikoy beach wrap"}}, token);
  EXPECT_EQ(same.body["version"], r.body["version"]);

  // Deleting takes the product out of its catalogues.
  auto owner = srv.login("owner@acme.test");
  // The owner deletes, since a manager may edit products but gets 403 for a delete.
  EXPECT_EQ(qt::del(srv, path, owner).status, 204);
  EXPECT_EQ(srv.get(path, token).status, 404);
  auto c = srv.get("/api/v1/catalogues/" + cat.body["id"].get<std::string>(), token);
  EXPECT_TRUE(c.body["product_ids"].empty());
}

TEST(Products, FiltersSortAndPages) {
  TestServer srv(qt::commerce_seed());
  std::string token = srv.login("viewer@acme.test");
  // Returns the names in the server's order, so a comparison checks the sort and the filter
  // together. It uses EXPECT, because the ASSERT macros need a function that returns nothing.
  auto names = [&](const std::string& query) {
    std::vector<std::string> out;
    auto r = srv.get(kBase + query, token);
    EXPECT_EQ(r.status, 200) << query << r.raw;
    for (const auto& i : r.body["items"]) out.push_back(i["name"]);
    return out;
  };
  using V = std::vector<std::string>;
  // Without a sort parameter the products come in order of name.
  EXPECT_EQ(names(""), (V{"Coffee beans", "Kikoy wrap", "Sisal basket"}));
  EXPECT_EQ(names("?sort=price_desc"), (V{"Sisal basket", "Kikoy wrap", "Coffee beans"}));
  EXPECT_EQ(names("?sort=stock_desc"), (V{"Kikoy wrap", "Coffee beans", "Sisal basket"}));
  EXPECT_EQ(names("?category=pantry"), (V{"Coffee beans"}));
  // Coffee beans appears here and under in_stock too, so low stock is a part of in stock and the
  // two filters overlap.
  EXPECT_EQ(names("?stock=low_stock"), (V{"Coffee beans"}));
  EXPECT_EQ(names("?stock=out_of_stock"), (V{"Sisal basket"}));
  EXPECT_EQ(names("?stock=in_stock&availability=active"), (V{"Coffee beans", "Kikoy wrap"}));
  EXPECT_EQ(names("?search=ac-bas"), (V{"Sisal basket"}));
  // %25 is the URL form of a percent sign. As a wildcard it would match all three products.
  EXPECT_EQ(names("?search=%25"), V{}) << "a percent sign is a character, not a wildcard";
  // Three products with two to a page make two pages, the second with one product.
  EXPECT_EQ(names("?page=2&page_size=2"), (V{"Sisal basket"}));
  EXPECT_EQ(srv.get(kBase + "?page_size=2", token).body["pages"], 2);
  // An unknown or out-of-range value is refused; the route does not fall back to its default.
  for (const char* bad : {"?sort=random", "?stock=lots", "?availability=gone", "?page_size=0"}) {
    EXPECT_EQ(srv.get(kBase + bad, token).status, 422) << bad;
  }
}

TEST(Products, RolesDecideWhoMayDoWhat) {
  TestServer srv(qt::commerce_seed());
  // Holds a role and the status expected for each action. Deleting is the one action here that
  // separates a manager from an owner or administrator, while an agent or viewer may only list.
  struct Case {
    std::string role;
    int list, create, edit, stock, availability, archive, remove;
  } cases[] = {
      {"owner", 200, 201, 200, 200, 200, 200, 204},
      {"administrator", 200, 201, 200, 200, 200, 200, 204},
      {"manager", 200, 201, 200, 200, 200, 200, 403},
      {"agent", 200, 403, 403, 403, 403, 403, 403},
      {"viewer", 200, 403, 403, 403, 403, 403, 403},
  };
  std::string owner = srv.login("owner@acme.test");
  for (const auto& c : cases) {
    std::string token = srv.login(c.role + "@acme.test");
    // The owner makes a separate product for each role, because a role that may archive or delete
    // would otherwise leave nothing for the next. Deleting also has to come last within a round,
    // as the other actions need the product to exist.
    auto made = srv.post(kBase, {{"name", "Item " + c.role}, {"unit_price", "5"}}, owner);
    std::string path = kBase + "/" + made.body["id"].get<std::string>();
    EXPECT_EQ(srv.get(kBase, token).status, c.list) << c.role;
    EXPECT_EQ(srv.post(kBase, {{"name", "New " + c.role}, {"unit_price", "5"}}, token).status,
              c.create)
        << c.role;
    EXPECT_EQ(srv.patch(path, {{"name", "Edited " + c.role}}, token).status, c.edit) << c.role;
    EXPECT_EQ(srv.post(path + "/stock", {{"quantity_delta", 2}}, token).status, c.stock) << c.role;
    EXPECT_EQ(srv.post(path + "/availability", {{"availability", "inactive"}}, token).status,
              c.availability)
        << c.role;
    EXPECT_EQ(srv.post(path + "/archive", Json::object(), token).status, c.archive) << c.role;
    EXPECT_EQ(qt::del(srv, path, token).status, c.remove) << c.role;
  }
  // Without a token the answer is 401, as opposed to the 403 for a known user whose role is too
  // low.
  EXPECT_EQ(srv.get(kBase).status, 401);
}

TEST(Products, OtherWorkspacesProductsAreInvisible) {
  TestServer srv(qt::commerce_seed());
  std::string acme = srv.login("owner@acme.test");
  std::string globex = srv.login("agent@globex.test", "globex");
  std::string id = product_id(srv, acme, "AC-KIK");
  auto list = srv.get(kBase, globex);
  ASSERT_EQ(list.status, 200);
  EXPECT_EQ(list.body["total"], 1);
  // A foreign product gives 404 and not 403, so the reply does not tell that the id exists
  // elsewhere.
  EXPECT_EQ(srv.get(kBase + "/" + id, globex).status, 404);
  std::string gx = product_id(srv, globex, "GX-1");
  for (const auto& path : {kBase + "/" + gx, kBase + "/" + gx + "/stock"}) {
    // The stock path ends in "k" and takes a POST with a delta; the product path takes a PATCH.
    auto r = path.back() == 'k' ? srv.post(path, {{"quantity_delta", -1}}, acme)
                                : srv.patch(path, {{"name", "Taken"}}, acme);
    EXPECT_EQ(r.status, 404) << path;
  }
  EXPECT_EQ(qt::del(srv, kBase + "/" + gx, acme).status, 404);
  // The same SKU may exist in two workspaces.
  EXPECT_EQ(srv.post(kBase, {{"name", "Mine"}, {"sku", "GX-1"}, {"unit_price", "1"}}, acme).status,
            201);
  // Read from the owning workspace, the product still has its first name, so neither the refused
  // edits nor the other workspace's GX-1 touched it.
  EXPECT_EQ(srv.get(kBase + "/" + gx, srv.login("agent@globex.test", "globex")).body["name"],
            "Globex widget");
}

TEST(Products, RepeatedCreateWithOneKeyMakesOneProduct) {
  TestServer srv(qt::commerce_seed());
  std::string token = srv.login("manager@acme.test");
  Json body = {{"name", "Honey"}, {"unit_price", "1100"}};
  // The same key and body are sent twice, as a client would after losing the first reply. The
  // second call has to answer like the first, with 201 and the same id.
  auto a = srv.post(kBase, body, token, {{"X-Idempotency-Key", "product-honey-1"}});
  auto b = srv.post(kBase, body, token, {{"X-Idempotency-Key", "product-honey-1"}});
  ASSERT_EQ(a.status, 201);
  EXPECT_EQ(b.status, 201);
  EXPECT_EQ(a.body["id"], b.body["id"]);
  // Equal ids alone would not rule out a second row, so the stored products are counted as well.
  EXPECT_EQ(srv.get(kBase + "?search=Honey", token).body["total"], 1);
}
