/*
 * Exercises the orders API over HTTP: numbering, totals, validation, status changes, versions,
 * listing, roles and separation between workspaces. Each test starts its own server, nearly always
 * from the commerce seed, which begins without orders, so totals and order numbers can be compared
 * with fixed values. Small helpers find a seeded customer and build order lines, and new_order
 * creates the standard order that several tests then change. Many tests run a table of cases
 * against one server, and in some tables the steps build on one another, so their order matters.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <set>
#include <thread>

#include "commerce_support.hpp"

using qt::Json;
using qt::TestServer;

namespace {

const std::string kBase = "/api/v1/orders";

// Finds the id by the seeded display name, where n is the number at its end; the customer has to
// be among the first 50 listed.
std::string customer(TestServer& srv, const std::string& token, int n = 0) {
  return qt::id_where(srv, "/api/v1/customers?page_size=50", token, "display_name",
                      "Acme Customer " + std::to_string(n));
}

Json line(const std::string& name, Json quantity, Json price) {
  return {{"product_name", name}, {"quantity", quantity}, {"unit_price", price}, {"sku", "SKU"}};
}

// Creates an order of 2 x 1800.00 = 3600.00 for customer 0. Keys in extra replace the default
// ones. The status check is non-fatal, so a refused order returns its error body.
Json new_order(TestServer& srv, const std::string& token, Json extra = Json::object()) {
  Json body = {{"customer_id", customer(srv, token)},
               {"items", {line("Kikoy wrap", 2, "1800.00")}}};
  for (auto& [k, v] : extra.items()) body[k] = v;
  auto r = srv.post(kBase, body, token);
  EXPECT_EQ(r.status, 201) << r.raw;
  return r.body;
}

}  // namespace

// Eight threads post the same order at once; the numbers given out must be exactly 1 to 8.
TEST(Orders, NumbersStayUniqueUnderConcurrentCreates) {
  TestServer srv(qt::commerce_seed());
  std::string token = srv.login("agent@acme.test");
  Json body = {{"customer_id", customer(srv, token)}, {"items", {line("Tea", 1, "10")}}};
  std::atomic<int> ready{0};
  // Sized in advance so that each thread writes only its own element. That needs no lock, and
  // nothing reallocates while the threads run.
  std::vector<std::string> numbers(8);
  std::vector<int> statuses(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      // Each thread reports in and then spins until all eight have done so, which makes the
      // requests overlap as much as possible.
      ready.fetch_add(1);
      while (ready.load() < 8) std::this_thread::yield();
      auto r = srv.post(kBase, body, token);
      statuses[i] = r.status;
      // After a failed request the slot stays empty, and the shape check below then fails on it.
      if (r.body.is_object() && r.body.contains("order_number")) numbers[i] = r.body["order_number"];
    });
  }
  // The results may be read only after every thread has finished.
  for (auto& t : threads) t.join();
  std::set<std::string> unique(numbers.begin(), numbers.end());
  for (int s : statuses) EXPECT_EQ(s, 201);
  // Repeated numbers collapse in the set, so a size of 8 means that all of them differ.
  EXPECT_EQ(unique.size(), 8u);
  std::regex shape(R"(ORD-(\d{4})-(\d{6}))");
  std::set<int> seq;
  for (const auto& n : unique) {
    std::smatch m;
    // Fatal, because the capture group read next exists only after a match.
    ASSERT_TRUE(std::regex_match(n, m, shape)) << n;
    seq.insert(std::stoi(m[2]));
  }
  // Eight different numbers with lowest 1 and highest 8 leave no room for a gap.
  EXPECT_EQ(*seq.begin(), 1);
  EXPECT_EQ(*seq.rbegin(), 8) << "numbers run without gaps";
  EXPECT_EQ(srv.get(kBase, token).body["total"], 8);
}

TEST(Orders, TotalsAreComputedOnTheServer) {
  TestServer srv(qt::commerce_seed());
  std::string token = srv.login("manager@acme.test");
  // A null discount or shipping means the field is not sent. The first case gives 2 x 1250.50 +
  // 99.99 = 2600.99, then - 100 + 200 = 2700.99. In the third, 50 - 500 + 20 is negative and
  // becomes 0.00. Three times 0.10 has to be exactly 0.30, which binary fractions do not give, and
  // the last case goes past the 32-bit range.
  struct Case {
    Json items;
    Json discount, shipping;
    std::string subtotal, total;
  } cases[] = {
      {{line("A", 2, "1250.50"), line("B", 1, "99.99")}, "100", "200.00", "2600.99", "2700.99"},
      {{line("A", 3, "0.10")}, nullptr, nullptr, "0.30", "0.30"},
      {{line("A", 1, "50")}, "500", "20", "50.00", "0.00"},  // never below zero
      {Json::array(), nullptr, "150", "0.00", "150.00"},
      {{line("A", 100000, "99999.99")}, nullptr, nullptr, "9999999000.00", "9999999000.00"},
  };
  for (const auto& c : cases) {
    Json body = {{"customer_id", customer(srv, token)}, {"items", c.items}};
    if (!c.discount.is_null()) body["discount_total"] = c.discount;
    if (!c.shipping.is_null()) body["shipping_total"] = c.shipping;
    auto r = srv.post(kBase, body, token);
    ASSERT_EQ(r.status, 201) << r.raw;
    EXPECT_EQ(r.body["subtotal"], c.subtotal);
    EXPECT_EQ(r.body["grand_total"], c.total);
  }
  // Changing the lines recomputes; the list summary carries the total and the line count.
  Json o = new_order(srv, token);
  // The new lines replace the old ones: 10 + 2 x 5.25 = 20.50, plus 1 shipping makes 21.50.
  auto r = srv.patch(kBase + "/" + o["id"].get<std::string>(),
                     {{"items", {line("A", 1, "10"), line("B", 2, "5.25")}},
                      {"shipping_total", "1"},
                      {"expected_version", o["version"]}},
                     token);
  ASSERT_EQ(r.status, 200) << r.raw;
  EXPECT_EQ(r.body["grand_total"], "21.50");
  // Searching for the full order number leaves this order as the first result.
  auto list = srv.get(kBase + "?search=" + o["order_number"].get<std::string>(), token).body;
  EXPECT_EQ(list["items"][0]["grand_total"], "21.50");
  EXPECT_EQ(list["items"][0]["item_count"], 2);
  // The list carries only the count; the lines themselves come with the single order.
  EXPECT_FALSE(list["items"][0].contains("items"));
}

TEST(Orders, BadInputIsRefusedAndNothingIsWritten) {
  TestServer srv(qt::commerce_seed());
  std::string token = srv.login("manager@acme.test");
  // A real customer id, but from another workspace. It must be refused just like an id that does
  // not exist.
  std::string globex_customer = qt::id_where(srv, "/api/v1/customers",
                                             srv.login("agent@globex.test", "globex"),
                                             "display_name", "Globex Secret Customer");
  std::string c = customer(srv, token);
  // The field is the path the answer has to name. Lines are counted from 0, so a fault in the
  // second line is reported under items.1.
  struct Case {
    std::string what;
    Json body;
    std::string field;
  } cases[] = {
      {"negative quantity", {{"customer_id", c}, {"items", {line("A", -1, "1")}}}, "items.0.quantity"},
      {"zero quantity", {{"customer_id", c}, {"items", {line("A", 0, "1")}}}, "items.0.quantity"},
      {"fractional quantity", {{"customer_id", c}, {"items", {line("A", 1.5, "1")}}}, "items.0.quantity"},
      {"quantity as text", {{"customer_id", c}, {"items", {line("A", "2", "1")}}}, "items.0.quantity"},
      {"three decimals", {{"customer_id", c}, {"items", {line("A", 1, "1.005")}}}, "items.0.unit_price"},
      {"negative price", {{"customer_id", c}, {"items", {line("A", 1, "-1")}}}, "items.0.unit_price"},
      {"html name", {{"customer_id", c}, {"items", {line("<img src=x>", 1, "1")}}}, "items.0.product_name"},
      {"second line bad", {{"customer_id", c}, {"items", {line("A", 1, "1"), line("B", 1, "x")}}}, "items.1.unit_price"},
      {"no customer", {{"items", {line("A", 1, "1")}}}, "customer_id"},
      {"unknown customer", {{"customer_id", "nope"}}, "customer_id"},
      {"another workspace's customer", {{"customer_id", globex_customer}}, "customer_id"},
      {"bad status", {{"customer_id", c}, {"status", "shipped"}}, "status"},
      {"created cancelled", {{"customer_id", c}, {"status", "cancelled"}}, "status"},
      {"discount decimals", {{"customer_id", c}, {"discount_total", "1.111"}}, "discount_total"},
      {"unknown product", {{"customer_id", c}, {"items", {{{"product_name", "A"}, {"quantity", 1}, {"unit_price", "1"}, {"product_id", "nope"}}}}}, "items.0.product_id"},
  };
  for (const auto& k : cases) {
    auto r = srv.post(kBase, k.body, token);
    EXPECT_EQ(r.status, 422) << k.what << ": " << r.raw;
    EXPECT_EQ(r.body["detail"]["field"], k.field) << k.what;
  }
  // None of the refused requests may have left an order behind. In the check that follows,
  // substr(9) skips "ORD-", four digits and a dash: 4 + 4 + 1 = 9 characters.
  EXPECT_EQ(srv.get(kBase, token).body["total"], 0);
  // A refused order takes no number: the next one is the first.
  EXPECT_EQ(new_order(srv, token)["order_number"].get<std::string>().substr(9), "000001");
}

TEST(Orders, StatusTransitionsFollowTheTable) {
  TestServer srv(qt::commerce_seed());
  std::string token = srv.login("owner@acme.test");
  // The field is both the key sent in the body and the name expected in a refusal.
  struct Step {
    std::string endpoint, field, value;
    int status;
  };
  // Each case starts from a new order in draft, unpaid and unfulfilled, and its steps build on one
  // another. Fulfilment may skip stages, as unfulfilled to shipped shows, but delivered needs
  // shipped first. An order can be completed without being paid or shipped, whereas a shipped one
  // can no longer be cancelled. Cancelling closes every payment change tried here except the
  // refund.
  struct Case {
    std::string what;
    std::vector<Step> steps;
  } cases[] = {
      {"happy path",
       {{"status", "status", "confirmed", 200},
        {"payment-status", "payment_status", "paid", 200},
        {"fulfillment-status", "fulfillment_status", "preparing", 200},
        {"fulfillment-status", "fulfillment_status", "ready", 200},
        {"fulfillment-status", "fulfillment_status", "shipped", 200},
        {"fulfillment-status", "fulfillment_status", "delivered", 200},
        {"status", "status", "completed", 200}}},
      {"draft cannot complete", {{"status", "status", "completed", 422}}},
      {"completed is final",
       {{"status", "status", "confirmed", 200},
        {"status", "status", "completed", 200},
        {"status", "status", "processing", 422},
        {"status", "status", "cancelled", 422}}},
      {"same status changes nothing", {{"status", "status", "draft", 200}}},
      {"unpaid cannot refund", {{"payment-status", "payment_status", "refunded", 422}}},
      {"paid only refunds",
       {{"payment-status", "payment_status", "paid", 200},
        {"payment-status", "payment_status", "unpaid", 422},
        {"payment-status", "payment_status", "refunded", 200},
        {"payment-status", "payment_status", "paid", 422}}},
      {"delivered needs shipped", {{"fulfillment-status", "fulfillment_status", "delivered", 422}}},
      {"shipped cannot go back",
       {{"fulfillment-status", "fulfillment_status", "shipped", 200},
        {"fulfillment-status", "fulfillment_status", "ready", 422},
        {"status", "status", "cancelled", 422}}},
      {"cancelled stops fulfilment but allows a refund",
       {{"payment-status", "payment_status", "paid", 200},
        {"status", "status", "cancelled", 200},
        {"fulfillment-status", "fulfillment_status", "preparing", 422},
        {"payment-status", "payment_status", "failed", 422},
        {"payment-status", "payment_status", "refunded", 200},
        {"status", "status", "draft", 422}}},
      {"unknown values", {{"status", "status", "lost", 422},
                          {"payment-status", "payment_status", "free", 422},
                          {"fulfillment-status", "fulfillment_status", "teleported", 422}}},
  };
  for (const auto& c : cases) {
    Json o = new_order(srv, token);
    std::string path = kBase + "/" + o["id"].get<std::string>();
    for (const auto& s : c.steps) {
      // Taken anew before each step, since the accepted steps change the order.
      Json before = srv.get(path, token).body;
      auto r = srv.post(path + "/" + s.endpoint, {{s.field, s.value}}, token);
      EXPECT_EQ(r.status, s.status) << c.what << ": " << s.field << " -> " << s.value << " "
                                    << r.raw;
      // A refusal must leave the whole order as it was, so the complete body is compared and not
      // just the status field.
      if (s.status == 422) {
        EXPECT_EQ(r.body["detail"]["field"], s.field) << c.what;
        EXPECT_EQ(srv.get(path, token).body, before) << c.what << ": refused but changed";
      }
    }
  }
}

TEST(Orders, CancelAndNotesReachTheServer) {
  TestServer srv(qt::commerce_seed());
  std::string token = srv.login("manager@acme.test");
  Json o = new_order(srv, token);
  std::string path = kBase + "/" + o["id"].get<std::string>();
  auto noted = srv.post(path + "/notes", {{"body", "  Call before delivery  "}}, token);
  ASSERT_EQ(noted.status, 200) << noted.raw;
  // Surrounding spaces are trimmed before the note is stored. A note of spaces alone is therefore
  // empty and is refused below.
  EXPECT_EQ(noted.body["notes"][0]["body"], "Call before delivery");
  // The timeline runs newest first, so the latest event is at index 0.
  EXPECT_EQ(noted.body["timeline"][0]["title"], "Internal note added");
  EXPECT_EQ(srv.post(path + "/notes", {{"body", "   "}}, token).status, 422);

  auto cancelled = srv.post(path + "/status",
                            {{"status", "cancelled"}, {"cancellation_reason", "Out of stock"}},
                            token);
  ASSERT_EQ(cancelled.status, 200) << cancelled.raw;
  EXPECT_EQ(cancelled.body["status"], "cancelled");
  // Cancelling the order also sets its fulfilment to cancelled, without a request of its own.
  EXPECT_EQ(cancelled.body["fulfillment_status"], "cancelled");
  EXPECT_EQ(cancelled.body["cancellation_reason"], "Out of stock");
  EXPECT_EQ(cancelled.body["timeline"][0]["title"], "Order cancelled");
  EXPECT_EQ(cancelled.body["timeline"][0]["body"],
            o["order_number"].get<std::string>() + " was cancelled.");

  // Actions are gathered in a set, so neither their order nor repeats matter. Events of other
  // entities are filtered out by id.
  Json events = srv.get("/api/v1/audit", srv.login("owner@acme.test")).body;
  std::set<std::string> actions;
  for (const auto& e : events) {
    if (e["entity_id"] == o["id"]) {
      actions.insert(e["action"].get<std::string>());
      EXPECT_EQ(e["entity_label"], o["order_number"]);
    }
    if (e["action"] == "order.status_changed" && e["entity_id"] == o["id"]) {
      // The parentheses are needed: the preprocessor would otherwise take the commas inside the
      // braces as separators between macro arguments.
      EXPECT_EQ(e["changes"][0], (Json{{"field", "status"}, {"before", "draft"}, {"after", "cancelled"}}));
    }
  }
  // Compared for equality, so an additional kind of event recorded for this order fails the test
  // too.
  EXPECT_EQ(actions, (std::set<std::string>{"order.created", "order.note_added",
                                            "order.status_changed"}));
}

TEST(Orders, UpdateChecksVersionsAndAmountRules) {
  TestServer srv(qt::commerce_seed());
  std::string token = srv.login("manager@acme.test");
  Json o = new_order(srv, token);
  std::string path = kBase + "/" + o["id"].get<std::string>();
  // A new order has version 1 and this change makes it 2. The next request still expects 1 and
  // gets a conflict.
  auto r = srv.patch(path, {{"delivery_address", "Moi Avenue 14"}, {"expected_version", 1}}, token);
  ASSERT_EQ(r.status, 200) << r.raw;
  EXPECT_EQ(r.body["delivery_address"], "Moi Avenue 14");
  EXPECT_EQ(srv.patch(path, {{"delivery_address", "Other"}, {"expected_version", 1}}, token).status,
            409);
  // An unchanged body makes no new version.
  EXPECT_EQ(srv.patch(path, {{"delivery_address", "Moi Avenue 14"}}, token).body["version"], 2);
  srv.post(path + "/payment-status", {{"payment_status", "paid"}}, token);
  // No expected_version is sent, so the refusal comes from the payment status and not from a stale
  // version. The total stays at new_order's 3600.00.
  auto paid = srv.patch(path, {{"items", {line("A", 9, "1")}}}, token);
  EXPECT_EQ(paid.status, 422) << "a paid order's lines stay";
  EXPECT_EQ(srv.get(path, token).body["grand_total"], "3600.00");
}

TEST(Orders, ListFiltersSortAndPages) {
  TestServer srv(qt::commerce_seed());
  std::string token = srv.login("manager@acme.test");
  std::string c0 = customer(srv, token, 0), c1 = customer(srv, token, 1);
  auto make = [&](const std::string& c, const std::string& price) {
    auto r = srv.post(kBase, {{"customer_id", c}, {"items", {line("A", 1, price)}}}, token);
    EXPECT_EQ(r.status, 201);
    return r.body;
  };
  // The declarations run from left to right, so the orders are created as a, b, d, with totals 10,
  // 30 and 20. The expected lists below depend on this.
  Json a = make(c0, "10"), b = make(c1, "30"), d = make(c0, "20");
  srv.post(kBase + "/" + b["id"].get<std::string>() + "/payment-status",
           {{"payment_status", "paid"}}, token);
  srv.post(kBase + "/" + d["id"].get<std::string>() + "/status", {{"status", "confirmed"}}, token);
  // Returns only the order numbers, in the order the server listed them, so that a check covers
  // filter and sorting at once.
  auto numbers = [&](const std::string& q) {
    std::vector<std::string> out;
    auto r = srv.get(kBase + q, token);
    EXPECT_EQ(r.status, 200) << q << r.raw;
    for (const auto& i : r.body["items"]) out.push_back(i["order_number"]);
    return out;
  };
  using V = std::vector<std::string>;
  std::string na = a["order_number"], nb = b["order_number"], nd = d["order_number"];
  // The default order is newest first.
  EXPECT_EQ(numbers(""), (V{nd, nb, na}));
  EXPECT_EQ(numbers("?sort=created_asc"), (V{na, nb, nd}));
  EXPECT_EQ(numbers("?sort=total_desc"), (V{nb, nd, na}));
  EXPECT_EQ(numbers("?sort=total_asc"), (V{na, nd, nb}));
  EXPECT_EQ(numbers("?customer_id=" + c0), (V{nd, na}));
  EXPECT_EQ(numbers("?payment_status=paid"), V{nb});
  EXPECT_EQ(numbers("?status=confirmed"), V{nd});
  // The value all switches the status filter off, so draft a and confirmed d both remain, while b
  // drops out because it is paid.
  EXPECT_EQ(numbers("?status=all&fulfillment_status=unfulfilled&payment_status=unpaid"),
            (V{nd, na}));
  EXPECT_EQ(numbers("?search=" + nb), V{nb});
  // The seeded name is spelled "Customer 1", so the search has to ignore case. Only b belongs to
  // that customer.
  EXPECT_EQ(numbers("?search=customer%201"), V{nb}) << "search reads customer names";
  EXPECT_EQ(numbers("?date=today"), (V{nd, nb, na}));
  // Three orders in pages of two leave the oldest alone on page 2.
  EXPECT_EQ(numbers("?date=month&page=2&page_size=2"), V{na});
  // Unknown values and an oversized page are refused, not quietly replaced by a default.
  for (const char* bad : {"?sort=cheapest", "?date=decade", "?status=lost", "?page_size=500"}) {
    EXPECT_EQ(srv.get(kBase + bad, token).status, 422) << bad;
  }
}

TEST(Orders, RolesDecideWhoMayDoWhat) {
  TestServer srv(qt::commerce_seed());
  std::string owner = srv.login("owner@acme.test");
  // The numbers are the expected HTTP statuses, one for each action in the loop below.
  struct Case {
    std::string role;
    int list, create, edit, confirm, cancel, payment, fulfilment, note;
  } cases[] = {
      {"administrator", 200, 201, 200, 200, 200, 200, 200, 200},
      {"manager", 200, 201, 200, 200, 200, 200, 200, 200},
      {"agent", 200, 201, 200, 200, 403, 200, 200, 200},
      {"viewer", 200, 403, 403, 403, 403, 403, 403, 403},
  };
  for (const auto& c : cases) {
    std::string token = srv.login(c.role + "@acme.test");
    // The owner creates the order because viewers may not. Each role gets a new one, since the
    // steps change it.
    std::string path = kBase + "/" + new_order(srv, owner)["id"].get<std::string>();
    EXPECT_EQ(srv.get(kBase, token).status, c.list) << c.role;
    // An order without lines is accepted. The customer is looked up with the owner's token, so
    // only the creation itself tests the role.
    EXPECT_EQ(srv.post(kBase, {{"customer_id", customer(srv, owner)}}, token).status, c.create)
        << c.role;
    EXPECT_EQ(srv.patch(path, {{"delivery_address", c.role}}, token).status, c.edit) << c.role;
    EXPECT_EQ(srv.post(path + "/payment-status", {{"payment_status", "pending"}}, token).status,
              c.payment)
        << c.role;
    // Stops at preparing, since a shipped order could no longer be cancelled in the last step.
    EXPECT_EQ(srv.post(path + "/fulfillment-status", {{"fulfillment_status", "preparing"}}, token)
                  .status,
              c.fulfilment)
        << c.role;
    EXPECT_EQ(srv.post(path + "/notes", {{"body", "hi"}}, token).status, c.note) << c.role;
    EXPECT_EQ(srv.post(path + "/status", {{"status", "confirmed"}}, token).status, c.confirm)
        << c.role;
    // Comes last, because a cancelled order refuses further fulfilment changes whatever the role.
    EXPECT_EQ(srv.post(path + "/status", {{"status", "cancelled"}}, token).status, c.cancel)
        << c.role;
  }
  // Assigning needs orders.assign, which agents lack.
  std::string member = srv.get("/api/v1/team", owner).body[0]["membership_id"];
  std::string path = kBase + "/" + new_order(srv, owner)["id"].get<std::string>();
  // The agent may edit orders, as the table above shows, so the 403 comes from the assigned member
  // alone.
  EXPECT_EQ(srv.patch(path, {{"assigned_membership_id", member}}, srv.login("agent@acme.test"))
                .status,
            403);
  auto assigned = srv.patch(path, {{"assigned_membership_id", member}}, owner);
  EXPECT_EQ(assigned.status, 200) << assigned.raw;
  // The order was the last one created, so it heads the list.
  EXPECT_EQ(srv.get(kBase, owner).body["items"][0]["assigned_membership_id"], member);
}

// A foreign order answers 404 and not 403, which does not reveal that it exists.
TEST(Orders, OtherWorkspacesOrdersAreInvisible) {
  TestServer srv(qt::commerce_seed());
  std::string acme = srv.login("owner@acme.test");
  std::string globex = srv.login("manager@globex.test", "globex");
  Json o = new_order(srv, acme);
  std::string path = kBase + "/" + o["id"].get<std::string>();
  EXPECT_EQ(srv.get(kBase, globex).body["total"], 0);
  EXPECT_EQ(srv.get(path, globex).status, 404);
  EXPECT_EQ(srv.patch(path, {{"delivery_address", "x"}}, globex).status, 404);
  EXPECT_EQ(srv.post(path + "/status", {{"status", "cancelled"}}, globex).status, 404);
  EXPECT_EQ(srv.post(path + "/notes", {{"body", "x"}}, globex).status, 404);
  // Filtering by a foreign customer id is not an error; the list is simply empty.
  EXPECT_EQ(srv.get(kBase + "?customer_id=" + o["customer_id"].get<std::string>(), globex)
                .body["total"],
            0);
  // Each workspace numbers its own orders.
  std::string gc = qt::id_where(srv, "/api/v1/customers", globex, "display_name",
                                "Globex Secret Customer");
  // This is the first order in its workspace, just as o was in the other, so both carry the same
  // number.
  auto g = srv.post(kBase, {{"customer_id", gc}}, globex);
  EXPECT_EQ(g.body["order_number"], o["order_number"]);
  // None of the attempts from the other workspace may have changed the order.
  EXPECT_EQ(srv.get(path, acme).body["status"], "draft");
}

// Checks that the demo data has something to show for each status filter, for products and
// catalogues, and in a second workspace.
TEST(Orders, ShippedDemoDataHasOrdersInEveryStatus) {
  Json demo = qt::shipped_demo();
  TestServer srv(demo);
  // The shipped accounts carry their own passwords.
  auto login = [&](const std::string& slug) {
    for (const auto& w : demo["workspaces"]) {
      if (w["slug"] != slug) continue;
      // Used as it stands if every role requires MFA. The login then returns no access token, and
      // the empty default is passed on.
      Json m = w["members"][0];
      for (const auto& candidate : w["members"]) {
        bool mfa = false;
        // The comparison binds tighter than the assignment, so one matching role is enough to set
        // the flag.
        for (const auto& r : w["mfa_required_roles"]) mfa |= r == candidate["role"];
        if (!mfa) {
          m = candidate;
          break;
        }
      }
      auto r = srv.post("/api/v1/auth/login", {{"email", m["email"]},
                                                {"password", m["password"]},
                                                {"organization_slug", slug}});
      EXPECT_EQ(r.status, 200) << r.raw;
      return r.body.value("access_token", std::string());
    }
    return std::string();
  };
  std::string token = login("savanna-goods");
  // Only the total is read, so one order per page keeps the answer small.
  auto all = srv.get(kBase + "?page_size=1", token).body;
  EXPECT_GE(all["total"].get<int>(), 200);
  for (const char* s : {"draft", "confirmed", "processing", "completed", "cancelled"}) {
    EXPECT_GT(srv.get(kBase + "?page_size=1&status=" + std::string(s), token).body["total"], 0)
        << s;
  }
  for (const char* s : {"unpaid", "pending", "paid", "failed", "refunded"}) {
    EXPECT_GT(srv.get(kBase + "?page_size=1&payment_status=" + std::string(s), token)
                  .body["total"],
              0)
        << s;
  }
  auto products = srv.get("/api/v1/products?page_size=100", token).body;
  int with_variants = 0, low = 0, zero = 0;
  for (const auto& p : products["items"]) {
    // Adds 1 for each product that has variants.
    with_variants += !p["variants"].empty();
    int s = p["stock_quantity"];
    // Low means 1 to 10 pieces; products at 0 are counted separately.
    low += s > 0 && s <= 10;
    zero += s == 0;
  }
  EXPECT_GT(with_variants, 3);
  EXPECT_GT(low, 0);
  EXPECT_GT(zero, 0);
  EXPECT_GT(srv.get("/api/v1/catalogues", token).body["total"], 2);
  std::string lake = login("lakeside-traders");
  EXPECT_GT(srv.get(kBase, lake).body["total"], 0);
}
