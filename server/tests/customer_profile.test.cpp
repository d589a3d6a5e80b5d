/*
 * Checks over HTTP how a customer takes its status, agent, tags, custom fields and phone, and how
 * the list filters by tag and agent. Each test starts its own TestServer, logs in as the acme
 * manager and works on customers it creates, so expected versions and totals count from fresh seed
 * data. Where ids are needed, the helpers look them up by name or login in both acme and globex,
 * which lets a test send a real id that belongs to the wrong workspace. The update cases form one
 * sequence, so their order matters.
 */
#include <gtest/gtest.h>

#include <set>

#include "support.hpp"

using qt::Json;
using qt::TestServer;

namespace {

const std::string kBase = "/api/v1/customers";

struct Ids {
  std::string vip, wholesale, agent, manager;  // acme
  std::string other_tag, other_membership;     // globex
};

// The token decides which workspace's tags are searched. An unknown name gives an empty string,
// not an error, so a caller has to check the result before using it as an id.
std::string tag_named(TestServer& srv, const std::string& token, const std::string& name) {
  for (const auto& t : srv.get("/api/v1/tags", token).body) {
    if (t["name"] == name) return t["id"];
  }
  return "";
}

// The membership is that of the logged-in user, so each wanted member needs a login of its own. A
// missing key falls back to an empty string.
std::string membership_of(TestServer& srv, const std::string& token) {
  return srv.get("/api/v1/auth/me", token).body.value("membership_id", "");
}

Ids ids(TestServer& srv, const std::string& acme_token) {
  Ids i;
  i.vip = tag_named(srv, acme_token, "VIP");
  i.wholesale = tag_named(srv, acme_token, "Wholesale");
  i.agent = membership_of(srv, srv.login("agent@acme.test"));
  i.manager = membership_of(srv, acme_token);
  std::string globex = srv.login("agent@globex.test", "globex");
  i.other_tag = tag_named(srv, globex, "Globex Only");
  i.other_membership = membership_of(srv, globex);
  // EXPECT is used because gtest's ASSERT macros return without a value and would not compile in a
  // function returning Ids. A failure is recorded here, but the calling test carries on.
  EXPECT_FALSE(i.vip.empty() || i.agent.empty() || i.other_tag.empty() ||
               i.other_membership.empty());
  return i;
}

// Drops the server-made field ids, which a test cannot predict, so that labels, values and their
// order can be compared with a literal.
Json fields_without_ids(const Json& list) {
  Json out = Json::array();
  for (const auto& f : list) out.push_back({{"label", f["label"]}, {"value", f["value"]}});
  return out;
}

}  // namespace

TEST(CustomerProfile, CreateTakesStatusAgentTagsAndCustomFields) {
  TestServer srv;
  std::string token = srv.login("manager@acme.test");
  Ids i = ids(srv, token);
  // Three custom fields go in and two come out: " City " and " Nakuru " are trimmed, the wholly
  // blank pair is dropped, and Birthday moves up to second place.
  auto r = srv.post(kBase,
                    {{"display_name", "Zawadi Njoroge"},
                     {"primary_phone", "+254 711 222 333"},
                     {"lifecycle_status", "vip"},
                     {"assigned_membership_id", i.agent},
                     {"tag_ids", {i.vip, i.wholesale}},
                     {"custom_fields",
                      {{{"label", " City "}, {"value", " Nakuru "}},
                       {{"label", ""}, {"value", ""}},
                       {{"label", "Birthday"}, {"value", "12 May"}}}}},
                    token);
  ASSERT_EQ(r.status, 201) << r.raw;
  EXPECT_EQ(r.body["primary_phone"], "+254711222333");
  EXPECT_EQ(r.body["lifecycle_status"], "vip");
  EXPECT_EQ(r.body["assigned_membership_id"], i.agent);
  EXPECT_EQ(r.body["tag_ids"], Json::array({i.vip, i.wholesale}));
  EXPECT_EQ(
      fields_without_ids(r.body["custom_fields"]),
      Json::parse(R"([{"label":"City","value":"Nakuru"},{"label":"Birthday","value":"12 May"}])"));
  for (const auto& f : r.body["custom_fields"]) EXPECT_FALSE(f["id"].get<std::string>().empty());

  // Reading the record back compares the ids as well, so the ids in the create answer must be the
  // stored ones.
  auto stored = srv.get(kBase + "/" + r.body["id"].get<std::string>(), token).body;
  EXPECT_EQ(stored["custom_fields"], r.body["custom_fields"]);
  // The owner reads the audit list because a manager has no access to it. Entry 0 is the latest
  // event and must still be the creation, although the owner logged in after it.
  auto audit = srv.get("/api/v1/audit", srv.login("owner@acme.test")).body;
  ASSERT_TRUE(audit.is_array() && !audit.empty()) << audit.dump();
  EXPECT_EQ(audit[0]["action"], "customer.created");
  bool audited = false;
  for (const auto& c : audit[0]["changes"]) audited |= c["field"] == "custom_fields";
  EXPECT_TRUE(audited) << audit[0].dump();
}

// The cases run in order against one customer, each starting from what the one before it left.
// Moving or removing a case can change whether a later one counts as a change.
TEST(CustomerProfile, UpdateChangesEachPartOnceAndKeepsFieldIds) {
  TestServer srv;
  std::string token = srv.login("manager@acme.test");
  Ids i = ids(srv, token);
  auto created = srv.post(kBase,
                          {{"display_name", "Baraka Ouma"},
                           {"custom_fields", {{{"label", "City"}, {"value", "Kisumu"}}}}},
                          token);
  ASSERT_EQ(created.status, 201) << created.raw;
  std::string path = kBase + "/" + created.body["id"].get<std::string>();
  // Taken before the edits, so the end of the test can show that the field kept this id through
  // both custom_fields patches.
  std::string city_id = created.body["custom_fields"][0]["id"];

  struct Case {
    const char* name;
    Json body;
    // True when the patch must raise the version by exactly one, false when it must answer 200 and
    // leave the version alone.
    bool changes;
  };
  // "same tags again" is no change because the case before it set that tag. "same fields, no ids"
  // repeats Eldoret without an id, so the server has to match the field by its content. "agent
  // removed" needs the agent assigned in the second case.
  std::vector<Case> cases{
      {"status", {{"lifecycle_status", "active"}}, true},
      {"agent", {{"assigned_membership_id", i.agent}}, true},
      {"tags", {{"tag_ids", {i.wholesale}}}, true},
      {"same tags again", {{"tag_ids", {i.wholesale}}}, false},
      {"field value",
       {{"custom_fields", {{{"id", city_id}, {"label", "City"}, {"value", "Eldoret"}}}}},
       true},
      {"same fields, no ids",
       {{"custom_fields", {{{"label", "City"}, {"value", "Eldoret"}}}}},
       false},
      {"phone as typed", {{"primary_phone", "0712-000 111"}}, true},
      {"agent removed", {{"assigned_membership_id", nullptr}}, true},
  };
  for (const auto& c : cases) {
    // The version is read afresh for each case, so the expected step is 0 or 1 whatever the
    // earlier cases added.
    auto before = srv.get(path, token).body;
    auto r = srv.patch(path, c.body, token);
    ASSERT_EQ(r.status, 200) << c.name << ": " << r.raw;
    EXPECT_EQ(r.body["version"].get<int>(), before["version"].get<int>() + (c.changes ? 1 : 0))
        << c.name;
  }
  auto c = srv.get(path, token).body;
  EXPECT_EQ(c["lifecycle_status"], "active");
  EXPECT_TRUE(c["assigned_membership_id"].is_null());
  EXPECT_EQ(c["tag_ids"], Json::array({i.wholesale}));
  EXPECT_EQ(c["primary_phone"], "0712000111");
  ASSERT_EQ(c["custom_fields"].size(), 1u);
  EXPECT_EQ(c["custom_fields"][0]["id"], city_id) << "an edited field keeps its id";
  EXPECT_EQ(c["custom_fields"][0]["value"], "Eldoret");
  // Activity 0 is the newest, so it belongs to the last case, "agent removed". Its summary names
  // just the part which that patch changed.
  EXPECT_EQ(c["activities"][0]["summary"], "Customer profile updated: assigned agent.");
}

// Sends each bad value through both create and update: 14 cases make 28 requests, and each must
// answer 422 and name the offending field.
TEST(CustomerProfile, BadOrForeignValuesAreRefusedWithTheField) {
  TestServer srv;
  std::string token = srv.login("manager@acme.test");
  Ids i = ids(srv, token);
  auto created = srv.post(kBase, {{"display_name", "Imani Wafula"}}, token);
  ASSERT_EQ(created.status, 201) << created.raw;
  std::string path = kBase + "/" + created.body["id"].get<std::string>();

  struct Case {
    const char* name;
    Json body;
    const char* field;
  };
  // The 21 labels run from "Field 0" to "Field 20". They are distinct and short, so the number of
  // fields is the sole reason for refusal.
  Json too_many = Json::array();
  for (int n = 0; n < 21; ++n) {
    std::string label = "Field ";  // appended: "x" + std::string&& trips GCC 12's -Wrestrict
    label += std::to_string(n);
    too_many.push_back({{"label", label}, {"value", "v"}});
  }
  // Each body has one fault. "City" and "city" clash because labels are compared without case, and
  // a label of one space counts as missing. The pair {"City", "Nairobi"} inside its own braces
  // becomes a JSON object, which is how "fields not a list" gets its wrong type.
  std::vector<Case> cases{
      {"another workspace's tag", {{"tag_ids", {i.other_tag}}}, "tag_ids"},
      {"unknown tag", {{"tag_ids", {"no-such-tag"}}}, "tag_ids"},
      {"tag ids not a list", {{"tag_ids", i.vip}}, "tag_ids"},
      {"another workspace's member",
       {{"assigned_membership_id", i.other_membership}},
       "assigned_membership_id"},
      {"unknown member", {{"assigned_membership_id", "no-such-member"}}, "assigned_membership_id"},
      {"status archived", {{"lifecycle_status", "archived"}}, "lifecycle_status"},
      {"unknown status", {{"lifecycle_status", "gold"}}, "lifecycle_status"},
      {"value without label",
       {{"custom_fields", {{{"label", " "}, {"value", "x"}}}}},
       "custom_fields"},
      {"label twice",
       {{"custom_fields",
         {{{"label", "City"}, {"value", "a"}}, {{"label", "city"}, {"value", "b"}}}}},
       "custom_fields"},
      {"field not text", {{"custom_fields", {{{"label", "Age"}, {"value", 40}}}}}, "custom_fields"},
      {"fields not a list", {{"custom_fields", {{"City", "Nairobi"}}}}, "custom_fields"},
      {"too many fields", {{"custom_fields", too_many}}, "custom_fields"},
      {"long label",
       {{"custom_fields", {{{"label", std::string(61, 'x')}, {"value", "v"}}}}},
       "custom_fields"},
      {"letters in phone", {{"primary_phone", "call me"}}, "primary_phone"},
  };
  for (const auto& c : cases) {
    for (const char* how : {"create", "update"}) {
      Json body = c.body;
      qt::Resp r;
      if (std::string(how) == "create") {
        // A create needs a name. Without it the answer could blame display_name instead of the
        // field under test.
        body["display_name"] = "Someone";
        r = srv.post(kBase, body, token);
      } else {
        r = srv.patch(path, body, token);
      }
      EXPECT_EQ(r.status, 422) << c.name << " on " << how << ": " << r.raw;
      EXPECT_EQ(r.body["detail"]["field"], c.field) << c.name << " on " << how;
    }
  }
  // Version 1 is what creation gave, so a patch that was even partly applied would show here.
  EXPECT_EQ(srv.get(path, token).body["version"], 1) << "nothing refused was applied";
}

TEST(CustomerProfile, ListNarrowsByTagAndAgentAndHonoursPageSize) {
  TestServer srv;
  std::string token = srv.login("manager@acme.test");
  Ids i = ids(srv, token);
  // Three fresh records besides the seven seeded ones (no tags, no agent).
  auto make = [&](const std::string& name, Json extra) {
    extra["display_name"] = name;
    auto r = srv.post(kBase, extra, token);
    EXPECT_EQ(r.status, 201) << r.raw;
  };
  make("Tagged Agent", {{"tag_ids", {i.vip}}, {"assigned_membership_id", i.agent}});
  make("Tagged Manager",
       {{"tag_ids", {i.vip, i.wholesale}}, {"assigned_membership_id", i.manager}});
  make("Wholesale Only", {{"tag_ids", {i.wholesale}}});

  struct Case {
    std::string query;
    std::set<std::string> names;  // empty with count: only the total is checked
    int total;
  };
  // Filters combine with "and": VIP matches two records, VIP plus the manager just one. "all"
  // switches a filter off, giving 7 seeded + 3 new = 10. An unknown id or one from globex gives an
  // empty list, not an error.
  std::vector<Case> cases{
      {"?tag_id=" + i.vip, {"Tagged Agent", "Tagged Manager"}, 2},
      {"?tag_id=" + i.wholesale, {"Tagged Manager", "Wholesale Only"}, 2},
      {"?tag_id=" + i.vip + "&assigned_membership_id=" + i.manager, {"Tagged Manager"}, 1},
      {"?assigned_membership_id=" + i.agent, {"Tagged Agent"}, 1},
      {"?assigned_membership_id=unassigned&tag_id=" + i.wholesale, {"Wholesale Only"}, 1},
      {"?tag_id=all&assigned_membership_id=all", {}, 10},
      {"?tag_id=" + i.other_tag, {}, 0},
      {"?assigned_membership_id=" + i.other_membership, {}, 0},
      {"?tag_id=no-such-tag", {}, 0},
      {"?tag_id=" + i.vip + "&search=manager", {"Tagged Manager"}, 1},
  };
  for (const auto& c : cases) {
    auto r = srv.get(kBase + c.query, token);
    ASSERT_EQ(r.status, 200) << c.query << ": " << r.raw;
    EXPECT_EQ(r.body["total"], c.total) << c.query;
    if (c.names.empty()) continue;
    // A set is compared because the order of the list is not under test here.
    std::set<std::string> got;
    for (const auto& item : r.body["items"]) got.insert(item["display_name"]);
    EXPECT_EQ(got, c.names) << c.query;
  }

  // Ten records at three a page make pages of 3, 3, 3 and 1, so page 4 is the last and holds one
  // item.
  auto page = srv.get(kBase + "?page_size=3&page=4", token);
  ASSERT_EQ(page.status, 200) << page.raw;
  EXPECT_EQ(page.body["items"].size(), 1u);
  EXPECT_EQ(page.body["page_size"], 3);
  EXPECT_EQ(page.body["pages"], 4);
  // An overlong tag_id is refused with 422, unlike an unknown one of ordinary length, which just
  // matches nothing.
  EXPECT_EQ(srv.get(kBase + "?tag_id=" + std::string(101, 'x'), token).status, 422);
}

// Spaces, dashes, dots and brackets are stripped. A number starting with 254 gains its plus sign,
// while a local one such as (0712) 345.680 stays local as 0712345680.
TEST(CustomerProfile, PhoneIsAcceptedAsTypedAndStoredNormalised) {
  TestServer srv;
  std::string token = srv.login("manager@acme.test");
  struct Case {
    const char* typed;
    const char* stored;
  };
  for (const auto& c : std::vector<Case>{{"+254 712 345 678", "+254712345678"},
                                         {"254-712-345-679", "+254712345679"},
                                         {"(0712) 345.680", "0712345680"},
                                         {"  +1 415 555 0100 ", "+14155550100"}}) {
    auto r = srv.post(kBase, {{"display_name", c.typed}, {"primary_phone", c.typed}}, token);
    ASSERT_EQ(r.status, 201) << c.typed << ": " << r.raw;
    EXPECT_EQ(r.body["primary_phone"], c.stored) << c.typed;
  }
}
