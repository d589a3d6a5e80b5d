/*
 * Drives a test server over HTTP to check which customer writes leave an audit entry and what that
 * entry holds, and then what customers and entries the seed data yields. Each test builds its own
 * servers, so exact totals rest on the seed plus the test's own writes. The determinism test edits
 * a copy of the common seed before a server starts and compares the name lists of two such
 * servers.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "support.hpp"

using qt::Json;
using qt::TestServer;

namespace {

// Gives the first match, which in a newest-first list is the latest one. A missing action gives a
// null Json, so comparing one of its fields with a string fails the check without stopping the
// test.
Json event_of(const Json& events, const std::string& action) {
  for (const auto& e : events) {
    if (e["action"] == action) return e;
  }
  return nullptr;
}

}  // namespace

TEST(Audit, AppliedCustomerWritesAreRecordedNewestFirstWithTheirChanges) {
  TestServer srv;
  std::string agent = srv.login("agent@acme.test");
  std::string manager = srv.login("manager@acme.test");
  std::string owner = srv.login("owner@acme.test");
  // Read after the three logins: signing in must leave no entry, or the exact list of five actions
  // below would not hold.
  EXPECT_TRUE(srv.get("/api/v1/audit", owner).body.empty());

  auto created =
      srv.post("/api/v1/customers",
               {{"display_name", "Audit Trail"}, {"primary_phone", "+254700111222"}}, agent);
  std::string id = created.body["id"];
  std::string path = "/api/v1/customers/" + id;
  // A new customer has version 1, so this patch is accepted and moves it to 2. The later patch
  // that still names version 1 is therefore stale and gets 409.
  ASSERT_EQ(srv.patch(path,
                      {{"primary_phone", "+254700111333"},
                       {"primary_email", "trail@mail.example"},
                       {"expected_version", 1}},
                      agent)
                .status,
            200);
  ASSERT_EQ(srv.post(path + "/notes", {{"body", "Secret door code 4321"}}, agent).status, 200);
  ASSERT_EQ(srv.post(path + "/archive", Json(), manager).status, 200);
  ASSERT_EQ(srv.post(path + "/restore", Json(), manager).status, 200);
  // Refused and no-op writes leave no trace.
  EXPECT_EQ(srv.patch(path, {{"display_name", "x"}, {"expected_version", 1}}, agent).status, 409);
  // The customer is already restored, so this answers 200 without a write; a logged no-op would
  // show up as a sixth action below.
  EXPECT_EQ(srv.post(path + "/restore", Json(), manager).status, 200);
  EXPECT_EQ(srv.post(path + "/archive", Json(), agent).status, 403);

  auto r = srv.get("/api/v1/audit", owner);
  ASSERT_EQ(r.status, 200);
  ASSERT_TRUE(r.body.is_array());
  std::vector<std::string> actions;
  for (const auto& e : r.body) actions.push_back(e["action"]);
  EXPECT_EQ(actions, (std::vector<std::string>{"customer.restored", "customer.archived",
                                               "customer.note_added", "customer.updated",
                                               "customer.created"}));
  // Timestamps are compared as strings, which gives time order only while they share one
  // fixed-width form; the next loop checks that each has 24 characters. Equal values pass, because
  // two writes can fall on the same tick.
  for (std::size_t i = 1; i < r.body.size(); ++i) {
    EXPECT_GE(r.body[i - 1]["created_at"].get<std::string>(),
              r.body[i]["created_at"].get<std::string>());
  }
  for (const auto& e : r.body) {
    EXPECT_EQ(e["entity_type"], "customer");
    EXPECT_EQ(e["entity_id"], id);
    EXPECT_EQ(e["entity_label"], "Audit Trail");
    EXPECT_TRUE(e["id"].is_string());
    EXPECT_TRUE(e["metadata"].is_object());
    EXPECT_TRUE(e["changes"].is_array());
    EXPECT_EQ(e["created_at"].get<std::string>().size(), 24u);
  }

  Json updated = event_of(r.body, "customer.updated");
  EXPECT_EQ(updated["actor_display_name"], "agent Tester");
  EXPECT_TRUE(updated["actor_id"].is_string());
  EXPECT_EQ(updated["summary"], "Customer Audit Trail was updated.");
  EXPECT_EQ(updated["severity"], "info");
  // Only the fields that changed are listed, so expected_version does not appear. A field that had
  // no value before, like the e-mail here, has null as its before.
  EXPECT_EQ(
      updated["changes"],
      (Json{{{"field", "primary_phone"}, {"before", "+254700111222"}, {"after", "+254700111333"}},
            {{"field", "primary_email"}, {"before", nullptr}, {"after", "trail@mail.example"}}}));
  EXPECT_EQ(updated["metadata"]["version"], 2);

  Json archived = event_of(r.body, "customer.archived");
  EXPECT_EQ(archived["actor_display_name"], "manager Tester");
  EXPECT_EQ(archived["severity"], "warning");
  EXPECT_EQ(archived["summary"], "Customer Audit Trail was archived.");
  // The extra pair of braces makes an array with one object in it. The check on changes[0] of the
  // created event compares with a bare object and so has one pair fewer.
  EXPECT_EQ(archived["changes"],
            (Json{{{"field", "is_archived"}, {"before", false}, {"after", true}}}));
  EXPECT_EQ(event_of(r.body, "customer.restored")["changes"][0]["after"], false);

  Json note = event_of(r.body, "customer.note_added");
  EXPECT_TRUE(note["changes"].empty());
  EXPECT_TRUE(note["metadata"]["note_id"].is_string());
  // Searches the whole serialized entry, so the text may not turn up in the summary, the metadata
  // or the changes.
  EXPECT_EQ(note.dump().find("4321"), std::string::npos) << "the note text stays out of the log";

  Json made = event_of(r.body, "customer.created");
  EXPECT_EQ(made["changes"][0],
            (Json{{"field", "display_name"}, {"before", nullptr}, {"after", "Audit Trail"}}));
  // The request named no source; manual is what the server filled in.
  EXPECT_EQ(made["metadata"]["source"], "manual");

  // Another workspace sees none of it; roles without audit.view are refused.
  std::string globex = srv.login("agent@globex.test", "globex");
  EXPECT_EQ(srv.get("/api/v1/audit", globex).status, 403);
  EXPECT_EQ(srv.get("/api/v1/audit", srv.login("viewer@acme.test")).status, 403);
  // Still five: neither the reads nor the refused calls added an entry.
  EXPECT_EQ(srv.get("/api/v1/audit", srv.login("administrator@acme.test")).body.size(), 5u);
}

namespace {

// Returns the common seed with customer generation switched on in both workspaces and two audit
// events in the first. With a count of 40, archived_every 5 archives 8 customers, and the event on
// customer_index 8 archives one more, which makes the 9 checked below.
Json generated_seed(int count) {
  Json seed = qt::test_seed();
  seed["workspaces"][0]["generated_customers"] = {
      {"count", count},
      {"seed", 7},
      {"first_names", {"Amina", "Brian", "Chebet"}},
      {"last_names", {"Otieno", "Wanjiru"}},
      {"statuses", {"lead", "active", "vip", "inactive"}},
      {"sources", {"whatsapp", "manual"}},
      {"notes", {"Prefers evening calls."}},
      {"activities", {"Order placed."}},
      {"archived_every", 5},
      {"unassigned_every", 2},
      {"assign_to_roles", {"agent"}},
  };
  seed["workspaces"][0]["audit_events"] = {
      {{"action", "customer.archived"},
       {"actor", "manager@acme.test"},
       {"customer_index", 8},
       {"hours_ago", 3}},
      {{"action", "customer.note_added"},
       {"actor", "agent@acme.test"},
       {"customer_index", 9},
       {"hours_ago", 1},
       {"note", "Seeded note."}},
  };
  // The second workspace generates too, but the override is the first one's only.
  seed["workspaces"][1]["generated_customers"] = seed["workspaces"][0]["generated_customers"];
  // The line above copied the block by value, so this leaves the first workspace's count alone.
  seed["workspaces"][1]["generated_customers"]["count"] = 3;
  return seed;
}

// Keeps the server's order, so comparing two results checks order as well as content. It reads one
// page of at most 100, enough for the 47 customers of this seed.
std::vector<std::string> names(TestServer& srv, const std::string& token) {
  std::vector<std::string> out;
  auto r = srv.get("/api/v1/customers?page_size=100&include_archived=true", token);
  for (const auto& c : r.body["items"]) out.push_back(c["display_name"]);
  return out;
}

}  // namespace

TEST(DemoData, GeneratedCustomersAreDeterministicAndTheOverrideSizesTheFirstWorkspace) {
  std::vector<std::string> first_run;
  {
    TestServer srv(generated_seed(40));
    std::string token = srv.login("owner@acme.test");
    auto all = srv.get("/api/v1/customers?include_archived=true&page_size=100", token).body;
    EXPECT_EQ(all["total"], 47);  // 7 listed + 40 generated
    // Every fifth generated one, and the one the seeded "customer.archived" event names.
    EXPECT_EQ(srv.get("/api/v1/customers?lifecycle_status=archived", token).body["total"], 9);
    std::set<std::string> statuses;
    bool tagged = false, noted = false, assigned = false, unassigned = false;
    for (const auto& c : all["items"]) {
      statuses.insert(c["lifecycle_status"].get<std::string>());
      tagged = tagged || !c["tag_ids"].empty();
      noted = noted || !c["notes"].empty();
      assigned = assigned || c["assigned_membership_id"].is_string();
      unassigned = unassigned || c["assigned_membership_id"].is_null();
      EXPECT_FALSE(c["activities"].empty());
    }
    // Archived customers are in this list too, yet the set has only as many values as the seed has
    // statuses: archived is a filter value, while the record keeps its own lifecycle_status.
    EXPECT_EQ(statuses.size(), 4u);
    EXPECT_TRUE(tagged && noted && assigned && unassigned);
    auto audit = srv.get("/api/v1/audit", token).body;
    // Newest first again: the note is 1 hour old and the archiving 3 hours.
    ASSERT_EQ(audit.size(), 2u);
    EXPECT_EQ(audit[0]["action"], "customer.note_added");
    EXPECT_EQ(audit[1]["action"], "customer.archived");
    auto archived = srv.get("/api/v1/customers/" + audit[1]["entity_id"].get<std::string>(), token);
    EXPECT_EQ(archived.body["is_archived"], true) << "the seeded event matches the record";
    first_run = names(srv, token);
  }
  {
    TestServer srv(generated_seed(40));
    EXPECT_EQ(names(srv, srv.login("owner@acme.test")), first_run);
  }
  // The third argument replaces the seed's 40 for the first workspace and is not added to it: 7
  // listed + 250 generated = 257.
  TestServer big(generated_seed(40), "", 250);
  EXPECT_EQ(big.get("/api/v1/customers?include_archived=true", big.login("owner@acme.test"))
                .body["total"],
            257);
  // Archived customers are not asked for, yet all 4 count: with three generated, archived_every 5
  // never comes round.
  EXPECT_EQ(big.get("/api/v1/customers", big.login("agent@globex.test", "globex")).body["total"],
            4);  // 1 listed + 3 generated (the override is not theirs)
}

TEST(DemoData, TheShippedFileFillsTheDemoWorkspaceAndKeepsTheSecondApart) {
  TestServer srv(qt::shipped_demo());
  // An answer without a token gives an empty string, so a failed login shows in the checks that
  // use it.
  auto login = [&](const char* email, const char* password, const char* slug) {
    auto r = srv.post("/api/v1/auth/login",
                      {{"email", email}, {"password", password}, {"organization_slug", slug}});
    return r.body.value("access_token", "");
  };
  std::string owner = login("owner@savanna-goods.example", "Savanna-Owner-2024", "savanna-goods");
  std::string lake =
      login("agent@lakeside-traders.example", "Lakeside-Agent-2024", "lakeside-traders");
  auto demo = srv.get("/api/v1/customers?include_archived=true&page_size=8", owner).body;
  // The shipped file is checked with lower bounds, so it can gain records without breaking this
  // test.
  EXPECT_GE(demo["total"], 300);
  // Adding 7 before dividing rounds up: 300 customers give 307 / 8 = 38 pages, the last one partly
  // filled.
  EXPECT_EQ(demo["pages"], (demo["total"].get<int>() + 7) / 8);
  EXPECT_GE(srv.get("/api/v1/tags", owner).body.size(), 5u);
  EXPECT_GE(srv.get("/api/v1/audit", owner).body.size(), 5u);
  EXPECT_GE(srv.get("/api/v1/customers?lifecycle_status=archived", owner).body["total"], 10);

  auto theirs = srv.get("/api/v1/customers?include_archived=true", lake).body;
  EXPECT_GT(theirs["total"], 0);
  EXPECT_LT(theirs["total"], 10);
  // The total above must be over 0, so this loop has records to try. The other workspace's owner
  // gets 404 for each, the answer for something that does not exist, not 403.
  for (const auto& c : theirs["items"]) {
    EXPECT_EQ(srv.get("/api/v1/customers/" + c["id"].get<std::string>(), owner).status, 404);
  }
}
