/*
 * Exercises the customer API end to end: record format, paging, filters, versions, idempotent
 * replays, workspace separation, role grants and input errors. Each test starts its own
 * TestServer, logs in for a token and sends real requests, so the seven seeded acme customers are
 * the base for the expected counts. Writes are checked twice where it matters, by the answer and
 * by reading the record or the audit list afterwards. Several tests carry the record's version
 * from one request to the next, so their steps cannot be reordered freely.
 */
#include <gtest/gtest.h>

#include "support.hpp"

using qt::Json;
using qt::TestServer;

namespace {

const std::string kBase = "/api/v1/customers";

// Gives the id of the top record, which is the one with the most recent activity, or an empty
// string when the query matches nothing. Any write to another customer can therefore change what a
// later call returns.
std::string first_id(TestServer& srv, const std::string& token, const std::string& query = "") {
  auto r = srv.get(kBase + query, token);
  EXPECT_EQ(r.status, 200) << r.raw;
  return r.body["items"].empty() ? "" : r.body["items"][0]["id"].get<std::string>();
}

// Searches the tags visible to the token's workspace. The empty result for an unknown name must be
// checked before a test compares against it.
std::string tag_id(TestServer& srv, const std::string& token, const std::string& name) {
  for (const auto& t : srv.get("/api/v1/tags", token).body) {
    if (t["name"] == name) return t["id"];
  }
  return "";
}

}  // namespace

TEST(Customers, WireRecordCarriesEveryField) {
  TestServer srv;
  std::string token = srv.login("manager@acme.test");
  std::string vip = tag_id(srv, token, "VIP");
  auto created = srv.post(kBase,
                          {{"display_name", "  Wanjiru Kamau "},
                           {"primary_phone", "254 712 345 678"},
                           {"primary_email", "wanjiru@mail.example"},
                           {"source", "manual"},
                           {"tag_ids", {vip}}},
                          token);
  ASSERT_EQ(created.status, 201) << created.raw;
  std::string path = kBase + "/" + created.body["id"].get<std::string>();
  auto noted = srv.post(path + "/notes", {{"body", " Prefers <b>evening</b> calls "}}, token);
  ASSERT_EQ(noted.status, 200) << noted.raw;

  Json c = srv.get(path, token).body;
  // Comparing whole objects means that a field added to one of the two answers but not to the
  // other fails here.
  EXPECT_EQ(c, noted.body) << "the note answer is the whole customer";
  EXPECT_EQ(c["display_name"], "Wanjiru Kamau");
  EXPECT_EQ(c["primary_phone"], "+254712345678");
  EXPECT_EQ(c["primary_email"], "wanjiru@mail.example");
  EXPECT_EQ(c["lifecycle_status"], "lead");
  EXPECT_EQ(c["is_archived"], false);
  EXPECT_TRUE(c["assigned_membership_id"].is_null());
  EXPECT_EQ(c["tag_ids"], Json::array({vip}));
  // Creation gives version 1 and the note adds one, so notes count as changes to the customer.
  EXPECT_EQ(c["version"], 2);
  EXPECT_EQ(c["source"], "manual");
  for (const char* t : {"created_at", "updated_at", "last_activity_at"}) {
    ASSERT_TRUE(c[t].is_string()) << t;
    // The length fixes the format down to milliseconds: 10 for the date, 1 for the T, 12 for the
    // time and 1 for the Z.
    EXPECT_EQ(c[t].get<std::string>().size(), 24u) << t;  // 2025-03-01T08:15:00.000Z
  }
  ASSERT_EQ(c["notes"].size(), 1u);
  EXPECT_EQ(c["notes"][0]["body"], "Prefers <b>evening</b> calls");
  EXPECT_TRUE(c["notes"][0]["author_user_id"].is_string());
  EXPECT_TRUE(c["notes"][0]["id"].is_string());
  // Activities come newest first, so the note stands above the creation.
  ASSERT_EQ(c["activities"].size(), 2u);
  EXPECT_EQ(c["activities"][0]["summary"], "Note added.");
  EXPECT_EQ(c["activities"][1]["summary"], "Customer created.");

  auto tags = srv.get("/api/v1/tags", token);
  ASSERT_TRUE(tags.body.is_array());
  ASSERT_EQ(tags.body.size(), 2u);
  // The brackets around Json{...} are required, since the preprocessor would otherwise split the
  // macro's arguments at the commas inside the braces. Full equality also means that a tag has no
  // keys beyond these three.
  EXPECT_EQ(tags.body[0], (Json{{"id", vip}, {"name", "VIP"}, {"color_token", "#b45309"}}));
}

TEST(Customers, PagesCoverEveryRecordOnce) {
  TestServer srv;
  std::string token = srv.login("agent@acme.test");
  struct Case {
    int page, size, items, pages;
  } cases[] = {{1, 8, 7, 1}, {1, 3, 3, 3}, {3, 3, 1, 3}, {4, 3, 0, 3}, {2, 7, 0, 1}};
  for (auto c : cases) {
    auto r = srv.get(
        kBase + "?page=" + std::to_string(c.page) + "&page_size=" + std::to_string(c.size), token);
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.body["items"].size(), static_cast<std::size_t>(c.items)) << c.page << "/" << c.size;
    EXPECT_EQ(r.body["pages"], c.pages);
    EXPECT_EQ(r.body["total"], 7);
  }
  // The three pages have 3 + 3 + 1 = 7 places. Seven distinct ids therefore mean that no record
  // was repeated or skipped at a page border.
  std::set<std::string> seen;
  for (int p = 1; p <= 3; ++p) {
    auto r = srv.get(kBase + "?page_size=3&page=" + std::to_string(p), token);
    for (const auto& item : r.body["items"]) seen.insert(item["id"].get<std::string>());
  }
  EXPECT_EQ(seen.size(), 7u);
  // Most recent activity first: a fresh edit moves a record to the top.
  std::string last = srv.get(kBase + "?page=7&page_size=1", token).body["items"][0]["id"];
  ASSERT_EQ(srv.patch(kBase + "/" + last, {{"display_name", "Touched"}}, token).status, 200);
  EXPECT_EQ(first_id(srv, token), last);
}

TEST(Customers, FiltersNarrowTheList) {
  TestServer srv;
  std::string token = srv.login("manager@acme.test");
  // The email is sent with capitals and searched for in lower case below, so the search has to
  // ignore case.
  auto created = srv.post(kBase,
                          {{"display_name", "Odhiambo Otieno"},
                           {"primary_phone", "+254 799 111 222"},
                           {"primary_email", "Odhiambo@Lake.example"}},
                          token);
  ASSERT_EQ(created.status, 201);
  // Picks the seeded customer by name, because its place in the list depends on activity. It has
  // to be archived before the table runs, as nearly every total there allows for it.
  std::string archived = first_id(srv, token, "?search=Acme%20Customer%206");
  ASSERT_EQ(srv.post(kBase + "/" + archived + "/archive", Json(), token).status, 200);

  // The seven seeded records are three active and four leads, one lead being the archived record.
  // Leads without it are 3 + 1 new = 4, and with include_archived 5. That record still counts as a
  // lead, so "archived" in the status filter selects by the archive flag and not by a stored
  // status.
  struct Case {
    std::string query;
    int total;
  } cases[] = {
      {"", 7},  // 7 seeded + 1 created - 1 archived
      {"?search=otieno", 1},
      {"?search=lake.example", 1},
      {"?search=799111", 1},
      {"?search=799%20111%20222", 1},  // spaces typed in a phone search
      {"?search=%2B254700", 6},        // seeded +25470000000n, one archived
      {"?search=nobody", 0},
      {"?search=otieno7", 0},  // digits inside a word are not a phone search
      {"?search=all", 0},      // search is text, not a filter value
      {"?lifecycle_status=active", 3},
      {"?lifecycle_status=lead", 4},  // 3 seeded (one archived) + the new lead
      {"?lifecycle_status=vip", 0},
      {"?lifecycle_status=all&search=all", 0},
      {"?include_archived=true", 8},
      {"?include_archived=false", 7},
      {"?lifecycle_status=archived", 1},
      {"?lifecycle_status=lead&include_archived=true", 5},
      {"?lifecycle_status=lead&search=customer", 3},
  };
  for (const auto& c : cases) {
    auto r = srv.get(kBase + c.query, token);
    ASSERT_EQ(r.status, 200) << c.query << " " << r.raw;
    EXPECT_EQ(r.body["total"], c.total) << c.query;
    // No page_size is sent, so the expectation allows for a page of 20. The largest total here is
    // 8, so each result fits on one page.
    EXPECT_EQ(r.body["items"].size(), static_cast<std::size_t>(std::min(c.total, 20))) << c.query;
  }
  auto only = srv.get(kBase + "?lifecycle_status=archived", token).body["items"][0];
  EXPECT_EQ(only["id"], archived);
  EXPECT_EQ(only["is_archived"], true);
}

// Follows the version of one customer through a chain of writes, then shows that a write naming
// any other version leaves the record untouched.
TEST(Customers, EveryChangeBumpsTheVersionAndAStaleOneIsRefused) {
  TestServer srv;
  std::string token = srv.login("manager@acme.test");
  std::string id = first_id(srv, token);
  std::string path = kBase + "/" + id;
  // The version expected by the next step. It is replaced from each answer, so the steps do not
  // depend on the number the record starts with.
  std::int64_t v = srv.get(path, token).body["version"];

  struct Step {
    std::string method, suffix;
    Json body;
    int status;
    // How far the version must move: 1 for a real change, 0 for a request that succeeds but finds
    // nothing to do. Over the seven steps that adds up to 5.
    int bump;
  } steps[] = {
      {"PATCH", "", {{"primary_phone", "+254711000999"}}, 200, 1},
      {"PATCH", "", {{"primary_phone", "+254711000999"}}, 200, 0},  // no change, no version
      {"POST", "/archive", Json(), 200, 1},
      {"POST", "/archive", Json(), 200, 0},  // already archived
      {"POST", "/restore", Json(), 200, 1},
      {"POST", "/notes", {{"body", "Called back."}}, 200, 1},
      {"PATCH", "", {{"lifecycle_status", "vip"}, {"tag_ids", Json::array()}}, 200, 1},
  };
  for (const auto& s : steps) {
    Json body = s.body;
    // Only PATCH steps send the version they expect. The POST steps leave it out, which shows that
    // the check is optional.
    if (s.method == "PATCH") body["expected_version"] = v;
    auto r = s.method == "PATCH" ? srv.patch(path + s.suffix, body, token)
                                 : srv.post(path + s.suffix, body, token);
    ASSERT_EQ(r.status, s.status) << s.method << s.suffix << " " << r.raw;
    EXPECT_EQ(r.body["version"], v + s.bump) << s.method << s.suffix;
    v = r.body["version"];
  }

  Json before = srv.get(path, token).body;
  // The version must match exactly, so one from the future is refused as firmly as an old one. The
  // zero is spelled std::int64_t{0} because the elements of a braced list in a range-for must
  // share one type.
  for (std::int64_t stale : {v - 1, v + 1, std::int64_t{0}}) {
    auto r = srv.patch(path, {{"display_name", "Lost update"}, {"expected_version", stale}}, token);
    EXPECT_EQ(r.status, 409) << stale;
    EXPECT_TRUE(r.body["detail"].is_string());
    // Adding a note honours expected_version too, though no step above sends it there.
    EXPECT_EQ(srv.post(path + "/notes", {{"body", "x"}, {"expected_version", stale}}, token).status,
              409);
  }
  EXPECT_EQ(srv.get(path, token).body, before) << "a refused write changes nothing";
}

// Sends one PATCH twice under the same idempotency key with another edit in between, so a repeated
// execution would be visible in the version, the answer and the audit list.
TEST(Customers, ReplayedPatchAppliesOnceAndAnswersTheFirstAnswer) {
  TestServer srv;
  std::string token = srv.login("agent@acme.test");
  std::string id = first_id(srv, token);
  std::string path = kBase + "/" + id;
  std::int64_t v = srv.get(path, token).body["version"];
  // The offline queue's keys carry the submitted values and run long.
  std::string key = "customer:" + id + ":update:" + std::to_string(v) + ":" +
                    Json{{"firstName", "Queued Name"}, {"note", std::string(400, 'n')}}.dump();
  httplib::Headers h{{"X-Idempotency-Key", key}};
  Json body{{"display_name", "Queued Name"}, {"expected_version", v}};

  auto first = srv.patch(path, body, token, h);
  ASSERT_EQ(first.status, 200) << first.raw;
  EXPECT_EQ(first.body["version"], v + 1);
  // This edit carries no key and takes the record to v + 2. From here on the first body's
  // expected_version is out of date, so running it again would give 409.
  ASSERT_EQ(srv.patch(path, {{"primary_email", "later@mail.example"}}, token).status, 200);
  auto replay = srv.patch(path, body, token, h);
  EXPECT_EQ(replay.status, 200) << "not a 409, though expected_version is now stale";
  // The replay returns the stored first answer, with version v + 1 and without the later email,
  // and not the present state of the record.
  EXPECT_EQ(replay.body, first.body);
  EXPECT_EQ(replay.header("Idempotent-Replayed"), "true");
  // Still v + 2: one for the first patch, one for the email, none for the replay.
  EXPECT_EQ(srv.get(path, token).body["version"], v + 2);

  std::string owner = srv.login("owner@acme.test");
  int updates = 0;
  // Filtering by action and id leaves other audit events out of the count. The two that remain are
  // the first patch and the email edit.
  for (const auto& e : srv.get("/api/v1/audit", owner).body) {
    if (e["action"] == "customer.updated" && e["entity_id"] == id) ++updates;
  }
  EXPECT_EQ(updates, 2) << "the replay recorded no second event";

  // A refusal is replayed too: the same stale write keeps answering 409.
  httplib::Headers stale_key{{"X-Idempotency-Key", "stale-1"}};
  // The record stands at v + 2 by now, so expecting v is certain to conflict.
  Json stale{{"display_name", "Stale"}, {"expected_version", v}};
  EXPECT_EQ(srv.patch(path, stale, token, stale_key).status, 409);
  EXPECT_EQ(srv.patch(path, stale, token, stale_key).status, 409);
  EXPECT_EQ(srv.patch(path, body, token, {{"X-Idempotency-Key", std::string(4097, 'k')}}).status,
            422);
}

TEST(Customers, AnotherWorkspaceIsNeverReached) {
  TestServer srv;
  std::string globex = srv.login("agent@globex.test", "globex");
  std::string theirs = first_id(srv, globex);
  std::string their_tag = tag_id(srv, globex, "Globex Only");
  // Without this stop, an empty id would make the later check that acme cannot see the tag pass
  // without proving anything.
  ASSERT_FALSE(their_tag.empty());

  // The owner may do everything this test tries, so a refusal comes from the workspace border and
  // not from a missing grant.
  std::string acme = srv.login("owner@acme.test");
  std::string path = kBase + "/" + theirs;
  EXPECT_EQ(srv.get(path, acme).status, 404);
  EXPECT_EQ(srv.patch(path, {{"display_name", "Hijack"}}, acme).status, 404);
  for (const char* action : {"/archive", "/restore"}) {
    EXPECT_EQ(srv.post(path + action, Json(), acme).status, 404) << action;
  }
  auto note = srv.post(path + "/notes", {{"body", "x"}}, acme);
  EXPECT_EQ(note.status, 404);
  // The same text is given for an id that does not exist, so the answer does not reveal that the
  // customer belongs to someone else.
  EXPECT_EQ(note.body["detail"], "Customer not found.");
  for (const auto& t : srv.get("/api/v1/tags", acme).body) EXPECT_NE(t["id"], their_tag);
  auto mine = first_id(srv, acme);
  // Here the customer is acme's own and just the tag is foreign. The answer is therefore 422
  // naming tag_ids, and not 404.
  auto foreign_tag = srv.patch(kBase + "/" + mine, {{"tag_ids", {their_tag}}}, acme);
  EXPECT_EQ(foreign_tag.status, 422);
  EXPECT_EQ(foreign_tag.body["detail"]["field"], "tag_ids");
  for (const auto& e : srv.get("/api/v1/audit", acme).body) EXPECT_NE(e["entity_id"], theirs);

  // Read back with the globex token, since acme cannot see the record. Version 1 and no notes show
  // that none of the refused writes got through.
  auto untouched = srv.get(path, globex).body;
  EXPECT_EQ(untouched["display_name"], "Globex Secret Customer");
  EXPECT_EQ(untouched["version"], 1);
  EXPECT_TRUE(untouched["notes"].empty());
}

// Runs the same nine calls as each of five roles and compares the status codes with a table. The
// columns follow the order of the calls, so a new call needs a new number in each row at the same
// place.
TEST(Customers, EachRoleReachesWhatItsGrantsAllow) {
  TestServer srv;
  std::string owner = srv.login("owner@acme.test");
  std::string id = first_id(srv, owner);
  std::string path = kBase + "/" + id;
  struct Call {
    std::string method, path;
    Json body;
  };
  // Each write is made so that it applies (a no-op would hide a missing check).
  auto calls = [&](int n) {
    return std::vector<Call>{
        {"GET", kBase, Json()},
        {"GET", path, Json()},
        {"GET", "/api/v1/tags", Json()},
        {"POST", kBase, {{"display_name", "Role probe " + std::to_string(n)}}},
        {"PATCH", path, {{"display_name", "Renamed " + std::to_string(n)}}},
        {"POST", path + "/notes", {{"body", "note " + std::to_string(n)}}},
        {"POST", path + "/archive", Json()},
        {"POST", path + "/restore", Json()},
        {"GET", "/api/v1/audit", Json()},
    };
  };
  //                                list get tags create patch note archive restore audit
  std::map<std::string, std::vector<int>> expected{
      {"owner", {200, 200, 200, 201, 200, 200, 200, 200, 200}},
      {"administrator", {200, 200, 200, 201, 200, 200, 200, 200, 200}},
      {"manager", {200, 200, 200, 201, 200, 200, 200, 200, 403}},
      {"agent", {200, 200, 200, 201, 200, 200, 403, 403, 403}},
      {"viewer", {200, 200, 200, 403, 403, 403, 403, 403, 403}},
  };
  // The map is walked in alphabetical order of role, so n is 1 for administrator, 2 for agent, 3
  // for manager, 4 for owner and 5 for viewer.
  int n = 0;
  for (const auto& [role, statuses] : expected) {
    std::string token = srv.login(role + "@acme.test");
    auto list = calls(++n);
    for (std::size_t i = 0; i < list.size(); ++i) {
      const auto& c = list[i];
      auto r = c.method == "GET"     ? srv.get(c.path, token)
               : c.method == "PATCH" ? srv.patch(c.path, c.body, token)
                                     : srv.post(c.path, c.body, token);
      EXPECT_EQ(r.status, statuses[i]) << role << " " << c.method << " " << c.path;
      if (r.status == 403) {
        EXPECT_TRUE(r.body["detail"].is_string());
      }
    }
  }
  // The fourth role is the last one allowed to rename. Finding its name here shows that the
  // viewer's refused PATCH, which would have written "Renamed 5", changed nothing.
  EXPECT_EQ(srv.get(path, owner).body["display_name"], "Renamed 4") << "agent's rename applied";
  EXPECT_EQ(srv.get(kBase, srv.login("viewer@acme.test")).status, 200);
  // Without a token the answer is 401, as opposed to the 403 for a known user who lacks the grant.
  EXPECT_EQ(srv.get(kBase).status, 401);
}

TEST(Customers, AssigningAnAgentNeedsTheAssignGrant) {
  TestServer srv;
  std::string manager = srv.login("manager@acme.test");
  std::string agent = srv.login("agent@acme.test");
  std::string agent_membership;
  // The membership id is looked up by email in the team list, because an assignment refers to a
  // membership and not to a user.
  for (const auto& m : srv.get("/api/v1/team", manager).body) {
    if (m["email"] == "agent@acme.test") agent_membership = m["membership_id"];
  }
  std::string path = kBase + "/" + first_id(srv, manager);
  Json assign{{"assigned_membership_id", agent_membership}};
  auto refused = srv.patch(path, assign, agent);
  EXPECT_EQ(refused.status, 403);
  // The refusal must name the missing grant, so the user can tell what to ask for.
  EXPECT_NE(refused.body["detail"].get<std::string>().find("customers.assign"), std::string::npos);
  auto done = srv.patch(path, assign, manager);
  ASSERT_EQ(done.status, 200) << done.raw;
  EXPECT_EQ(done.body["assigned_membership_id"], agent_membership);
  // Sending the current assignment back is no change, so the agent may edit the rest.
  auto edit = srv.patch(
      path, {{"assigned_membership_id", agent_membership}, {"display_name", "Agent edit"}}, agent);
  EXPECT_EQ(edit.status, 200) << edit.raw;
  // The manager can also clear the assignment. A JSON null means remove, which differs from
  // leaving the field out.
  EXPECT_EQ(srv.patch(path, {{"assigned_membership_id", nullptr}}, manager)
                .body["assigned_membership_id"],
            nullptr);
}

// Sends bad bodies to an existing customer and checks the status, the field named in the answer
// and, at the end, that the record is unchanged.
TEST(Customers, BadInputIsRefusedWithTheFieldNamed) {
  TestServer srv;
  std::string token = srv.login("owner@acme.test");
  std::string path = kBase + "/" + first_id(srv, token);
  Json before = srv.get(path, token).body;
  struct Case {
    std::string method, suffix;
    // The body is kept as text, because a Json value could not hold the broken one that ends after
    // the colon. That body gets 400, while valid JSON of the wrong shape, such as an array, gets
    // 422.
    std::string raw;
    int status;
    std::string field;  // empty: detail is a plain text
  } cases[] = {
      {"PATCH", "", R"({"primary_email": "no-at-sign"})", 422, "primary_email"},
      {"PATCH", "", R"({"primary_email": "a@b"})", 422, "primary_email"},
      {"PATCH", "", R"({"primary_phone": "0712 abc"})", 422, "primary_phone"},
      {"PATCH", "", R"({"primary_phone": "+254 71+2"})", 422, "primary_phone"},
      {"PATCH", "", R"({"primary_phone": "+2547123456789012"})", 422, "primary_phone"},
      {"PATCH", "", R"({"display_name": ")" + std::string(201, 'x') + R"("})", 422, "display_name"},
      {"PATCH", "", R"({"display_name": "", "primary_phone": null})", 422, "display_name"},
      {"PATCH", "", R"({"display_name": 5})", 422, "display_name"},
      {"PATCH", "", R"({"lifecycle_status": "gold"})", 422, "lifecycle_status"},
      {"PATCH", "", R"({"lifecycle_status": "archived"})", 422, "lifecycle_status"},
      {"PATCH", "", R"({"tag_ids": "vip"})", 422, "tag_ids"},
      {"PATCH", "", R"({"tag_ids": ["no-such-tag"]})", 422, "tag_ids"},
      {"PATCH", "", R"({"assigned_membership_id": "nobody"})", 422, "assigned_membership_id"},
      {"PATCH", "", R"({"expected_version": "1"})", 422, "expected_version"},
      {"PATCH", "", R"({"display_name": )", 400, ""},
      {"PATCH", "", R"(["display_name"])", 422, ""},
      {"POST", "/notes", R"({})", 422, "body"},
      {"POST", "/notes", R"({"body": "   "})", 422, "body"},
      {"POST", "/notes", R"({"body": 12})", 422, "body"},
      {"POST", "/notes", R"({"body": ")" + std::string(5001, 'n') + R"("})", 422, "body"},
      {"POST", "", R"({"display_name": "x", "source": ""})", 422, "source"},
  };
  for (const auto& c : cases) {
    // A POST without a suffix is a create and goes to the collection, while the rest go to the
    // customer's own path. The raw call takes its headers from the test, so the token is added by
    // hand.
    auto r = srv.call(c.method, (c.method == "POST" && c.suffix.empty() ? kBase : path + c.suffix),
                      c.raw, {{"Authorization", "Bearer " + token}});
    // Cutting the body to 60 characters keeps the 5001-character note out of the failure message.
    EXPECT_EQ(r.status, c.status) << c.method << c.suffix << " " << c.raw.substr(0, 60);
    if (c.field.empty()) {
      EXPECT_TRUE(r.body["detail"].is_string()) << r.raw;
    } else {
      EXPECT_EQ(r.body["detail"]["field"], c.field) << r.raw;
      EXPECT_TRUE(r.body["detail"]["message"].is_string()) << r.raw;
    }
  }
  EXPECT_EQ(srv.get(path, token).body, before) << "nothing applied";

  // The POSTs carry a note body that would be valid, so the unknown id is what decides the answer.
  // It must be 404 on each of the four routes.
  for (std::string unknown :
       {"/no-such-id", "/no-such-id/archive", "/no-such-id/restore", "/no-such-id/notes"}) {
    auto r = unknown == "/no-such-id" ? srv.get(kBase + unknown, token)
                                      : srv.post(kBase + unknown, {{"body", "x"}}, token);
    EXPECT_EQ(r.status, 404) << unknown;
    EXPECT_EQ(r.body["detail"], "Customer not found.") << unknown;
  }
  // Query parameters are checked like body fields: a search of 201 characters is refused with the
  // parameter's name in detail.
  auto long_search = srv.get(kBase + "?search=" + std::string(201, 's'), token);
  EXPECT_EQ(long_search.status, 422);
  EXPECT_EQ(long_search.body["detail"]["field"], "search");
}
