/*
 * Drives the billing endpoints over HTTP through a test server that each test starts for itself. A
 * payment takes three steps: an initialize call answers with an authorization_url, checkout_path
 * cuts that down to a local path, and a post to the page's pay or cancel settles it. The tests
 * then read the subscription and the invoices again to see what the settlement changed. Order
 * matters: the monthly subscription can be started only once the setup fee is paid.
 */
#include <gtest/gtest.h>

#include <regex>

#include "team_admin.hpp"

using qt::Json;
using qt::TestServer;

namespace {

// The path of the stand-in checkout page named by an authorization_url.
std::string checkout_path(const Json& start) {
  // The match results point into the searched string, so url has to be a named variable that
  // outlives them.
  std::smatch m;
  std::string url = start.value("authorization_url", "");
  if (!std::regex_search(url, m,
                         std::regex(R"(https?://[^/]+(/billing/checkout/[A-Za-z0-9_-]+)$)"))) {
    // An empty answer means the URL is missing or has another shape.
    return "";
  }
  return m[1];
}

}  // namespace

TEST(Billing, SetupFeeThenSubscriptionThroughTheCheckoutPage) {
  TestServer srv;
  std::string owner = srv.login("owner@acme.test");
  Json sub = srv.get("/api/v1/billing/subscription", owner).body;
  EXPECT_EQ(sub["status"], "pending_setup");
  EXPECT_EQ(sub["setup_fee_required"], true);
  EXPECT_EQ(sub["setup_fee_kobo"], 500000);
  EXPECT_EQ(sub["can_write"], true);
  // Asking for the monthly subscription while the setup fee is still owed is a conflict, not a
  // validation error.
  auto early = srv.post("/api/v1/billing/subscription/initialize", Json::object(), owner);
  EXPECT_EQ(early.status, 409);

  auto start = srv.post("/api/v1/billing/setup-fee/initialize", Json::object(), owner);
  ASSERT_EQ(start.status, 200) << start.raw;
  std::string page = checkout_path(start.body);
  ASSERT_FALSE(page.empty()) << start.raw;
  auto shown = srv.get(page);
  EXPECT_EQ(shown.status, 200);
  // The amount is stored in hundredths: 500000 / 100 is shown as 5,000.00.
  EXPECT_NE(shown.raw.find("KES 5,000.00"), std::string::npos);
  EXPECT_NE(shown.raw.find(">Pay<"), std::string::npos);
  EXPECT_EQ(srv.post(page + "/pay", Json()).status, 200);
  EXPECT_EQ(srv.post(page + "/pay", Json()).status, 409) << "a checkout settles once";
  EXPECT_EQ(srv.post(page + "/cancel", Json()).status, 409);

  sub = srv.get("/api/v1/billing/subscription", owner).body;
  EXPECT_EQ(sub["setup_fee_required"], false);
  // Paying the fee does not activate the subscription. It opens a grace period with an end date,
  // which the first monthly payment then clears.
  EXPECT_EQ(sub["status"], "grace");
  EXPECT_TRUE(sub["grace_expires_at"].is_string());

  auto monthly = srv.post("/api/v1/billing/subscription/initialize", Json::object(), owner);
  ASSERT_EQ(monthly.status, 200);
  std::string second = checkout_path(monthly.body);
  ASSERT_EQ(srv.post(second + "/pay", Json()).status, 200);
  sub = srv.get("/api/v1/billing/subscription", owner).body;
  EXPECT_EQ(sub["status"], "active");
  EXPECT_TRUE(sub["current_period_end"].is_string());
  EXPECT_TRUE(sub["grace_expires_at"].is_null());

  auto invoices = srv.get("/api/v1/billing/invoices?page=1&page_size=25", owner).body;
  // One invoice for the setup fee and one for the month.
  ASSERT_EQ(invoices["total"], 2);
  for (const auto& inv : invoices["items"]) {
    EXPECT_EQ(inv["status"], "paid");
    EXPECT_TRUE(inv["paid_at"].is_string());
  }
}

TEST(Billing, CancelledCheckoutAndStandings) {
  TestServer srv;
  std::string owner = srv.login("owner@acme.test");
  auto start = srv.post("/api/v1/billing/setup-fee/initialize", Json::object(), owner);
  std::string page = checkout_path(start.body);
  ASSERT_EQ(srv.post(page + "/cancel", Json()).status, 200);
  Json sub = srv.get("/api/v1/billing/subscription", owner).body;
  // A cancelled checkout leaves the fee owed, but its invoice stays on record as failed with no
  // payment time.
  EXPECT_EQ(sub["status"], "pending_setup");
  EXPECT_EQ(sub["setup_fee_required"], true);
  auto invoices = srv.get("/api/v1/billing/invoices", owner).body;
  ASSERT_EQ(invoices["items"].size(), 1u);
  EXPECT_EQ(invoices["items"][0]["status"], "failed");
  EXPECT_TRUE(invoices["items"][0]["paid_at"].is_null());
  EXPECT_EQ(srv.get("/billing/checkout/not-a-reference").status, 404);

  auto cancelled = srv.post("/api/v1/billing/subscription/cancel", {{"reason", "closing"}}, owner);
  ASSERT_EQ(cancelled.status, 200);
  EXPECT_EQ(cancelled.body["status"], "cancelled");
  // Cancelling the subscription takes away writing, which pending_setup alone still allows.
  EXPECT_EQ(cancelled.body["can_write"], false);
}

TEST(Billing, RightsAndIsolation) {
  TestServer srv;
  std::string admin = srv.login("administrator@acme.test");
  std::string viewer = srv.login("viewer@acme.test");
  std::string owner = srv.login("owner@acme.test");
  // Administrators read billing but do not pay; viewers do neither.
  EXPECT_EQ(srv.get("/api/v1/billing/subscription", admin).status, 200);
  EXPECT_EQ(srv.post("/api/v1/billing/setup-fee/initialize", Json::object(), admin).status, 403);
  EXPECT_EQ(srv.get("/api/v1/billing/invoices", viewer).status, 403);
  // Acme pays its fee first, so the checks on the new organization below would show a payment
  // leaking across workspaces.
  auto start = srv.post("/api/v1/billing/setup-fee/initialize", Json::object(), owner);
  ASSERT_EQ(srv.post(checkout_path(start.body) + "/pay", Json()).status, 200);
  auto reg = srv.post("/api/v1/auth/register", {{"organization_name", "Fresh Co"},
                                                {"organization_slug", "fresh-co"},
                                                {"first_name", "Fresh"},
                                                {"last_name", "Owner"},
                                                {"email", "fresh@fresh.test"},
                                                {"password", qt::kPassword}});
  ASSERT_EQ(reg.status, 201);
  std::string fresh = reg.body["access_token"];
  EXPECT_EQ(srv.get("/api/v1/billing/subscription", fresh).body["setup_fee_required"], true);
  EXPECT_EQ(srv.get("/api/v1/billing/invoices", fresh).body["total"], 0);
}
