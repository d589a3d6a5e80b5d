/*
 * Drives the catalogue endpoints over HTTP against a freshly seeded server per test, checking
 * status codes and returned bodies. The first test follows one catalogue through adding,
 * reordering and removing products; the second sets membership through create and edit, then
 * archives, filters and restores; the third checks roles and the wall between workspaces. Steps
 * build on one another, so the membership, versions and totals expected late in a test depend on
 * the calls before it.
 */
#include <gtest/gtest.h>

#include "commerce_support.hpp"

using qt::Json;
using qt::TestServer;

namespace {

const std::string kBase = "/api/v1/catalogues";

// Looks up three seeded products by SKU in a fixed order: index 0 is AC-KIK, 1 is AC-COF and 2 is
// AC-BAS. The tests write their expected orders with these indexes, so changing the SKU list
// changes what they check.
std::vector<std::string> acme_products(TestServer& srv, const std::string& token) {
  std::vector<std::string> ids;
  for (const char* sku : {"AC-KIK", "AC-COF", "AC-BAS"}) {
    ids.push_back(qt::id_where(srv, "/api/v1/products", token, "sku", sku));
  }
  return ids;
}

}  // namespace

TEST(Catalogues, BuildAndReorder) {
  TestServer srv(qt::commerce_seed());
  std::string token = srv.login("manager@acme.test");
  auto p = acme_products(srv, token);
  auto made = srv.post(kBase, {{"name", "Coastal"}, {"description", "Beachwear"}}, token);
  ASSERT_EQ(made.status, 201) << made.raw;
  EXPECT_EQ(made.body["status"], "active");
  std::string path = kBase + "/" + made.body["id"].get<std::string>();
  // Products are added one per call, and the catalogue must end up listing them in the order they
  // were posted.
  for (const auto& id : p) {
    auto r = srv.post(path + "/products", {{"product_id", id}}, token);
    ASSERT_EQ(r.status, 200) << r.raw;
  }
  EXPECT_EQ(srv.get(path, token).body["product_ids"], Json(p));

  // A reorder must name exactly the current members. This one moves the last product to the front,
  // and positions count from 0, so p[2] gets position 0.
  Json order = {p[2], p[0], p[1]};
  auto r = qt::put(srv, path + "/products/reorder", {{"product_ids", order}}, token);
  ASSERT_EQ(r.status, 200) << r.raw;
  EXPECT_EQ(r.body["product_ids"], order);
  EXPECT_EQ(r.body["products"][0], (Json{{"product_id", p[2]}, {"position", 0}}));

  // A real product of the other workspace, so its refusal shows that existing somewhere is not
  // enough.
  std::string foreign =
      qt::id_where(srv, "/api/v1/products", srv.login("agent@globex.test", "globex"), "sku", "GX-1");
  struct Case {
    std::string what;
    Json ids;
  } refused[] = {
      {"a product twice", {p[2], p[0], p[0]}},
      {"one left out", {p[2], p[0]}},
      {"another workspace's product", {p[2], p[0], foreign}},
      {"an unknown id", {p[2], p[0], "nope"}},
      {"an extra product", {p[2], p[0], p[1], foreign}},
      {"not a list", "p"},
  };
  // Each refused list must leave the stored order as it was, so every case starts from the same
  // [p2, p0, p1].
  for (const auto& c : refused) {
    auto bad = qt::put(srv, path + "/products/reorder", {{"product_ids", c.ids}}, token);
    EXPECT_EQ(bad.status, 422) << c.what << ": " << bad.raw;
    EXPECT_EQ(bad.body["detail"]["field"], "product_ids") << c.what;
    EXPECT_EQ(srv.get(path, token).body["product_ids"], order) << c.what;
  }

  EXPECT_EQ(srv.post(path + "/products", {{"product_id", p[0]}}, token).status, 422)
      << "already a member";
  EXPECT_EQ(srv.post(path + "/products", {{"product_id", foreign}}, token).status, 422);
  // Removal keeps the order of the rest: [p2, p0, p1] without p0 becomes [p2, p1]. Removing the
  // same product again is a 404.
  auto removed = qt::del(srv, path + "/products/" + p[0], token);
  ASSERT_EQ(removed.status, 200);
  EXPECT_EQ(removed.body["product_ids"], (Json{p[2], p[1]}));
  EXPECT_EQ(qt::del(srv, path + "/products/" + p[0], token).status, 404);
  // The list is a valid reorder of the two remaining members, so the 409 can come only from
  // expected_version, which the earlier changes have left behind.
  auto stale = qt::put(srv, path + "/products/reorder",
                       {{"product_ids", {p[1], p[2]}}, {"expected_version", 1}}, token);
  EXPECT_EQ(stale.status, 409);
}

TEST(Catalogues, FormMembershipArchiveAndFilters) {
  TestServer srv(qt::commerce_seed());
  std::string token = srv.login("manager@acme.test");
  auto p = acme_products(srv, token);
  auto made = srv.post(
      kBase, {{"name", "Pantry"}, {"status", "draft"}, {"product_ids", {p[1], p[0]}}}, token);
  ASSERT_EQ(made.status, 201) << made.raw;
  EXPECT_EQ(made.body["product_ids"], (Json{p[1], p[0]}));
  std::string path = kBase + "/" + made.body["id"].get<std::string>();
  // An edit replaces the whole membership: p0 drops out and p2 comes in. It passes because it
  // sends the version that creation answered.
  auto edited = srv.patch(path,
                          {{"description", "Coffee and tea"},
                           {"product_ids", {p[1], p[2]}},
                           {"expected_version", made.body["version"]}},
                          token);
  ASSERT_EQ(edited.status, 200) << edited.raw;
  EXPECT_EQ(edited.body["product_ids"], (Json{p[1], p[2]}));
  EXPECT_EQ(srv.patch(path, {{"name", "X"}, {"expected_version", 1}}, token).status, 409);
  // These three send no expected_version, so the 422 comes from the value itself and not from a
  // version conflict.
  EXPECT_EQ(srv.patch(path, {{"name", "<script>x</script>"}}, token).status, 422);
  EXPECT_EQ(srv.patch(path, {{"status", "live"}}, token).status, 422);
  EXPECT_EQ(srv.patch(path, {{"product_ids", {p[1], p[1]}}}, token).status, 422);

  srv.post(kBase, {{"name", "Home"}}, token);
  // Pantry is archived and Home, created without a status, is active. The unfiltered total of 2
  // therefore includes archived catalogues.
  auto archived = srv.post(path + "/archive", Json::object(), token);
  EXPECT_EQ(archived.body["status"], "archived");
  auto count = [&](const std::string& q) {
    return srv.get(kBase + q, token).body["total"].get<int>();
  };
  EXPECT_EQ(count(""), 2);
  EXPECT_EQ(count("?status=archived"), 1);
  EXPECT_EQ(count("?status=active"), 1);
  // Only Pantry's description holds the word, written "Coffee", so the match also ignores case.
  EXPECT_EQ(count("?search=coffee"), 1) << "search reads descriptions";
  // Summaries carry the ids and their count for the list's Products column.
  auto list = srv.get(kBase + "?status=archived", token).body;
  EXPECT_EQ(list["items"][0]["product_count"], 2);
  EXPECT_EQ(list["items"][0]["product_ids"], (Json{p[1], p[2]}));
  // The catalogue was created as a draft, yet restoring it gives active.
  EXPECT_EQ(srv.post(path + "/restore", Json::object(), token).body["status"], "active");
}

TEST(Catalogues, RolesAndIsolation) {
  TestServer srv(qt::commerce_seed());
  std::string owner = srv.login("owner@acme.test");
  auto p = acme_products(srv, owner);
  struct Case {
    std::string role;
    int list, create, edit, add, archive;
  } cases[] = {
      {"administrator", 200, 201, 200, 200, 200}, {"manager", 200, 201, 200, 200, 200},
      {"agent", 200, 403, 403, 403, 403},         {"viewer", 200, 403, 403, 403, 403}};
  for (const auto& c : cases) {
    std::string token = srv.login(c.role + "@acme.test");
    // The owner makes a new catalogue for each role, so p[0] is not yet a member and nothing is
    // archived when the role's calls begin. Archiving comes last for the same reason.
    auto made = srv.post(kBase, {{"name", "For " + c.role}}, owner);
    std::string path = kBase + "/" + made.body["id"].get<std::string>();
    EXPECT_EQ(srv.get(kBase, token).status, c.list) << c.role;
    EXPECT_EQ(srv.post(kBase, {{"name", "By " + c.role}}, token).status, c.create) << c.role;
    EXPECT_EQ(srv.patch(path, {{"name", "Edited " + c.role}}, token).status, c.edit) << c.role;
    EXPECT_EQ(srv.post(path + "/products", {{"product_id", p[0]}}, token).status, c.add) << c.role;
    EXPECT_EQ(srv.post(path + "/archive", Json::object(), token).status, c.archive) << c.role;
  }
  // A manager may edit in their own workspace, so the 404s below come from the workspace boundary
  // and not from the role.
  std::string globex = srv.login("manager@globex.test", "globex");
  auto mine = srv.post(kBase, {{"name", "Acme only"}}, owner);
  std::string path = kBase + "/" + mine.body["id"].get<std::string>();
  EXPECT_EQ(srv.get(kBase, globex).body["total"], 0);
  EXPECT_EQ(srv.get(path, globex).status, 404);
  EXPECT_EQ(srv.patch(path, {{"name", "Taken"}}, globex).status, 404);
  // The catalogue has no products, so an empty list would match its membership; the refusal does
  // not rest on the list.
  EXPECT_EQ(qt::put(srv, path + "/products/reorder", {{"product_ids", Json::array()}}, globex).status,
            404);
  EXPECT_EQ(srv.get(path, owner).body["name"], "Acme only");
}
