/*
 * Tests customer segments, which are saved lists of rules whose matching customers are counted by
 * the server. The helpers look up ids by name, build rules and give acme's seeded customers a
 * known spread of tags. Two tables then pair rules with exact counts worked out from that spread
 * or from placed orders. The remaining tests cover refused rules, roles and workspace separation.
 * The counts depend on the seed, so a change to its customers shifts most of the expected numbers.
 */
#include "engagement_support.hpp"

using qt::Json;
using qt::TestServer;

namespace {

const std::string kBase = "/api/v1/segments";

// Compares the name exactly, unlike segment rules, where "vip" also matches "VIP". An unknown tag
// gives an empty string, not a failure.
std::string tag_id(TestServer& srv, const std::string& token, const std::string& name) {
  for (const auto& t : srv.get("/api/v1/tags", token).body) {
    if (t["name"] == name) return t["id"];
  }
  return "";
}

// The value is text even for numbers and booleans, as in "3799" or "true"; the server has to
// convert it according to the field.
Json rule(const std::string& field, const std::string& op, const std::string& value) {
  return {{"field", field}, {"operator", op}, {"value", value}};
}

// Acme: customers 0-2 VIP, 2-3 Wholesale, 6 archived (and VIP).
void tag_acme(TestServer& srv, const std::string& token) {
  auto ids = qt::customers_by_name(srv, token);
  std::string vip = tag_id(srv, token, "VIP"), wholesale = tag_id(srv, token, "Wholesale");
  // Sends the complete tag list for a customer, so customer 2 gets both of its tags in a single
  // call.
  auto tag = [&](int n, Json tags) {
    auto r = srv.patch("/api/v1/customers/" + ids["Acme Customer " + std::to_string(n)],
                       {{"tag_ids", tags}}, token);
    ASSERT_EQ(r.status, 200) << r.raw;
  };
  tag(0, {vip});
  tag(1, {vip});
  tag(2, {vip, wholesale});
  tag(3, {wholesale});
  tag(6, {vip});
  // Customer 6 is archived while it still has the VIP tag, so a VIP rule that forgot to leave out
  // archived customers would count 4 instead of 3.
  ASSERT_EQ(
      srv.post("/api/v1/customers/" + ids["Acme Customer 6"] + "/archive", Json::object(), token)
          .status,
      200);
}

}  // namespace

TEST(Segments, RulesAreEvaluatedAgainstTheWorkspacesCustomers) {
  TestServer srv;
  std::string token = srv.login("manager@acme.test");
  tag_acme(srv, token);
  // Seven customers minus the archived one leaves 6. VIP matches 0, 1 and 2, so its negation
  // matches 3, 4 and 5. "sale" is found inside "Wholesale", giving 2 and 3. Two tag rules must
  // both hold, which leaves only customer 2. Archived customers are counted only when a rule asks
  // for them, and then customer 6 is the one match.
  struct Case {
    Json rules;
    int count;
  } cases[] = {
      {Json::array(), 6},  // no rules: every customer not archived
      {{rule("tag", "equals", "vip")}, 3},
      {{rule("tag", "not_equals", "VIP")}, 3},
      {{rule("tag", "contains", "sale")}, 2},
      {{rule("tag", "equals", "VIP"), rule("tag", "equals", "Wholesale")}, 1},
      {{rule("archived", "equals", "true")}, 1},
      {{rule("archived", "equals", "true"), rule("tag", "equals", "VIP")}, 1},
      {{rule("archived", "not_equals", "true")}, 6},
      {{rule("lastActivityDays", "less_than", "1")}, 6},
      {{rule("orderCount", "equals", "0")}, 6},
      {{rule("city", "not_equals", "Kisumu")}, 6},
  };
  for (const auto& c : cases) {
    // The rules are part of the name, so each segment saved by the loop can be told from the
    // others.
    auto r = srv.post(kBase, {{"name", "S " + c.rules.dump()}, {"rules", c.rules}}, token);
    ASSERT_EQ(r.status, 201) << c.rules << " " << r.raw;
    EXPECT_EQ(r.body["estimated_count"], c.count) << c.rules;
  }
  // The count is live: tagging one more customer grows the VIP segment on the next read.
  auto vip = srv.post(kBase, {{"name", "VIP"}, {"rules", {rule("tag", "equals", "VIP")}}}, token);
  std::string path = kBase + "/" + vip.body["id"].get<std::string>();
  auto ids = qt::customers_by_name(srv, token);
  srv.patch("/api/v1/customers/" + ids["Acme Customer 5"],
            {{"tag_ids", {tag_id(srv, token, "VIP")}}}, token);
  // Customer 5 joins 0, 1 and 2, making 4, although the segment itself was not written again.
  EXPECT_EQ(srv.get(path, token).body["estimated_count"], 4);
  bool listed = false;
  // The list computes its counts separately from the single read as far as a client can tell, so
  // it is checked too. The flag stays false if the segment is absent or its count is stale.
  for (const auto& s : Json(srv.get(kBase, token).body["items"])) {
    if (s["id"] == vip.body["id"]) listed = s["estimated_count"] == 4;
  }
  EXPECT_TRUE(listed);
}

// Only placed orders count towards a customer's order count and spend.
TEST(Segments, OrderRulesCountPlacedOrdersOnly) {
  TestServer srv;
  std::string token = srv.login("manager@acme.test");
  auto ids = qt::customers_by_name(srv, token);
  // Creates an order and then walks it through the given statuses one by one, each of which must
  // be accepted. With an empty list the order stays as it was created, a draft.
  auto order = [&](int n, const char* price, const std::vector<std::string>& moves) {
    // The extra braces make this a list holding one item. With quantity 2, a price of "1800.00"
    // gives an order worth 3600.
    Json items = {{{"product_name", "Tea"}, {"quantity", 2}, {"unit_price", price}}};
    auto r = srv.post("/api/v1/orders",
                      {{"customer_id", ids["Acme Customer " + std::to_string(n)]}, {"items", items}},
                      token);
    ASSERT_EQ(r.status, 201) << r.raw;
    for (const auto& status : moves) {
      auto m = srv.post("/api/v1/orders/" + r.body["id"].get<std::string>() + "/status",
                        {{"status", status}}, token);
      ASSERT_EQ(m.status, 200) << status << " " << m.raw;
    }
  };
  order(0, "1800.00", {"confirmed"});
  order(0, "100.00", {"confirmed", "processing", "completed"});
  order(1, "5000.00", {"confirmed", "cancelled"});
  order(2, "5000.00", {});  // a draft
  // Customer 0 has 3600 + 200 = 3800, so "greater than 3799" matches and "less than 3800" does
  // not, which pins the comparison as strict. The cancelled and draft orders are worth 10000 each
  // and would push customers 1 and 2 over these limits if they counted. Nobody is archived here,
  // so all seven customers take part.
  struct Case {
    Json rules;
    int count;
  } cases[] = {
      // Seven customers; only customer 0 has placed orders (2, worth 3600 + 200).
      {{rule("orderCount", "greater_than", "1")}, 1},
      {{rule("orderCount", "equals", "0")}, 6},
      {{rule("totalSpend", "greater_than", "3799")}, 1},
      {{rule("totalSpend", "less_than", "3800")}, 6},
      {{rule("totalSpend", "less_than", "1")}, 6},
  };
  for (const auto& c : cases) {
    auto r = srv.post(kBase, {{"name", "O " + c.rules.dump()}, {"rules", c.rules}}, token);
    ASSERT_EQ(r.status, 201) << c.rules << " " << r.raw;
    EXPECT_EQ(r.body["estimated_count"], c.count) << c.rules;
  }
}

TEST(Segments, BadRulesAreRefusedWithTheirMessage) {
  TestServer srv;
  std::string token = srv.login("manager@acme.test");
  tag_acme(srv, token);
  // Rules are numbered from 1 in the messages. In the "Blank" case the first rule is valid, so the
  // answer has to point at rule 2. The "Nope" rule is well formed and is refused only because it
  // matches nobody.
  struct Case {
    Json body;
    const char* field;
    const char* message;
  } cases[] = {
      {{{"name", " "}}, "name", "Segment name is required."},
      {{{"name", "<i>x</i>"}}, "name", "Segment name cannot contain HTML."},
      {{{"name", "Nobody"}, {"rules", {rule("tag", "equals", "Nope")}}},
       "rules",
       "No customers match these rules. Adjust them before saving."},
      {{{"name", "Blank"}, {"rules", {rule("tag", "equals", "VIP"), rule("tag", "equals", " ")}}},
       "rules",
       "Rule 2 needs a value."},
      {{{"name", "Op"}, {"rules", {rule("tag", "greater_than", "3")}}},
       "rules",
       "Rule 1 uses an operator its field does not support."},
      {{{"name", "Field"}, {"rules", {rule("1=1; DROP TABLE customers", "equals", "x")}}},
       "rules",
       "Rule 1 uses an unsupported field."},
      {{{"name", "Num"}, {"rules", {rule("totalSpend", "greater_than", "lots")}}},
       "rules",
       "Rule 1 needs a number."},
      {{{"name", "List"}, {"rules", "tag=vip"}}, "rules", "rules must be a list."},
  };
  for (const auto& c : cases) {
    auto r = srv.post(kBase, c.body, token);
    EXPECT_EQ(r.status, 422) << c.body;
    EXPECT_EQ(r.body["detail"]["field"], c.field) << c.body;
    EXPECT_EQ(r.body["detail"]["message"], c.message) << c.body;
  }
  // Shows that none of the refused requests saved a segment. It has to run before the first
  // successful create below.
  EXPECT_EQ(srv.get(kBase, token).body["total"], 0);

  auto s = srv.post(kBase, {{"name", "VIP"}, {"rules", {rule("tag", "equals", "VIP")}}}, token);
  std::string path = kBase + "/" + s.body["id"].get<std::string>();
  // An edit is held to the same check as a create: new rules that match nobody are refused.
  auto refused = srv.patch(path, {{"rules", {rule("tag", "equals", "Nope")}}}, token);
  EXPECT_EQ(refused.status, 422);
  EXPECT_EQ(srv.get(path, token).body["rules"], Json::array({rule("tag", "equals", "VIP")}))
      << "a refused edit changes nothing";
  // Leaves the rules out of the patch, so name and description can change on their own. The
  // description comes back trimmed.
  auto renamed = srv.patch(path, {{"name", "Top customers"}, {"description", " Best "}}, token);
  EXPECT_EQ(renamed.body["name"], "Top customers");
  EXPECT_EQ(renamed.body["description"], "Best");
}

// Uses the engagement seed, which has to supply a globex admin and exactly one globex customer.
// Reading, writing and deleting are tried by weaker roles in acme and then from globex, before the
// administrator finally deletes the segment.
TEST(Segments, RolesAndWorkspaces) {
  TestServer srv(qt::engagement_seed());
  std::string admin = srv.login("administrator@acme.test");
  auto s = srv.post(kBase, {{"name", "All"}, {"rules", Json::array()}}, admin);
  ASSERT_EQ(s.status, 201) << s.raw;
  std::string path = kBase + "/" + s.body["id"].get<std::string>();
  for (const char* who : {"agent", "viewer"}) {
    std::string token = srv.login(std::string(who) + "@acme.test");
    EXPECT_EQ(srv.get(path, token).status, 200) << who;
    EXPECT_EQ(srv.post(kBase, {{"name", "x"}}, token).status, 403) << who;
    EXPECT_EQ(srv.patch(path, {{"name", "x"}}, token).status, 403) << who;
    EXPECT_EQ(qt::del(srv, path, token).status, 403) << who;
  }
  std::string globex = srv.login("admin@globex.test", "globex");
  // The globex admin is allowed to create segments, as the post below shows, so these 404s come
  // from the workspace and not from a missing right.
  EXPECT_EQ(srv.get(path, globex).status, 404);
  EXPECT_EQ(srv.patch(path, {{"name", "x"}}, globex).status, 404);
  EXPECT_EQ(qt::del(srv, path, globex).status, 404);
  // Sends no rules at all, which counts every customer that is not archived, just like an empty
  // list.
  auto theirs = srv.post(kBase, {{"name", "Globex all"}}, globex);
  EXPECT_EQ(theirs.body["estimated_count"], 1) << "only Globex's own customer is counted";

  EXPECT_EQ(qt::del(srv, path, admin).status, 204);
  EXPECT_EQ(srv.get(path, admin).status, 404);
  std::string owner = srv.login("owner@acme.test");
  // The refused posts must leave no entry, and the globex segment must not show up in acme's audit
  // trail; either would raise the count above 1.
  EXPECT_EQ(qt::audit_count(srv, owner, "segment.created"), 1);
  EXPECT_EQ(qt::audit_count(srv, owner, "segment.deleted"), 1);
}
