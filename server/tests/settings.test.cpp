/*
 * Covers two kinds of stored settings: preferences that belong to one user and settings that
 * belong to an organization. Both accept partial writes through PATCH, answer with the merged
 * record and refuse a bad value with a 422 that names its field. The tests read the defaults
 * first, change a few keys and read again, so later checks depend on the earlier writes. The last
 * test turns to permissions and to keeping workspaces apart.
 */
#include <gtest/gtest.h>

#include "team_admin.hpp"

using qt::Json;
using qt::TestServer;

TEST(Preferences, DefaultsPartialWritesAndValidation) {
  TestServer srv;
  std::string agent = srv.login("agent@acme.test");
  Json first = srv.get("/api/v1/preferences", agent).body;
  EXPECT_EQ(first["theme"], "system");
  EXPECT_EQ(first["font_size"], "medium");
  EXPECT_EQ(first["default_landing_page"], "/app/dashboard");
  ASSERT_FALSE(first["notification_preferences"].empty()) << "entries come with defaults";
  // Kept for its event name: the server refuses events it does not know, so the writes below
  // borrow one it has supplied itself.
  Json entry = first["notification_preferences"][0];
  EXPECT_EQ(entry["channels"], (Json{{"in_app", true},
                                     {"desktop_mock", false},
                                     {"sound_mock", false},
                                     {"email_mock", false}}));

  // Only email_mock is sent for this event. The merge has to go down to single channels, because
  // in_app is still expected to be true afterwards.
  auto saved = srv.patch("/api/v1/preferences",
                         {{"theme", "dark"},
                          {"compact_mode", true},
                          {"notification_preferences",
                           {{{"event", entry["event"]}, {"channels", {{"email_mock", true}}}}}}},
                         agent);
  ASSERT_EQ(saved.status, 200) << saved.raw;
  // Touches one unrelated key, so the answer shows whether the earlier theme, compact mode and
  // channel choices survived.
  auto partial = srv.patch("/api/v1/preferences", {{"font_size", "large"}}, agent);
  EXPECT_EQ(partial.body["theme"], "dark") << "absent fields keep their value";
  EXPECT_EQ(partial.body["compact_mode"], true);
  EXPECT_EQ(partial.body["font_size"], "large");
  EXPECT_EQ(partial.body["notification_preferences"][0]["channels"]["email_mock"], true);
  EXPECT_EQ(partial.body["notification_preferences"][0]["channels"]["in_app"], true);
  // Each user has their own record.
  EXPECT_EQ(srv.get("/api/v1/preferences", srv.login("manager@acme.test")).body["theme"], "system");

  // Covers wrong types (14, "yes") as well as strings outside the allowed set. "/app/settings"
  // looks like a page path but is not accepted as a landing page. The "pigeon" case uses a known
  // event, so only the channel can be at fault.
  struct Case {
    Json body;
    std::string field;
  } cases[] = {{{{"theme", "neon"}}, "theme"},
               {{{"font_size", 14}}, "font_size"},
               {{{"compact_mode", "yes"}}, "compact_mode"},
               {{{"default_landing_page", "/app/settings"}}, "default_landing_page"},
               {{{"notification_preferences", {{{"event", "x"}, {"channels", Json::object()}}}}},
                "notification_preferences"},
               {{{"notification_preferences",
                  {{{"event", entry["event"]}, {"channels", {{"pigeon", true}}}}}}},
                "notification_preferences"}};
  for (const auto& c : cases) {
    auto r = srv.patch("/api/v1/preferences", c.body, agent);
    EXPECT_EQ(r.status, 422) << c.body.dump();
    EXPECT_EQ(qt::field(r), c.field) << c.body.dump();
  }
  // "large" was written before the refused requests, so finding it here means that none of them
  // reset the record.
  EXPECT_EQ(srv.get("/api/v1/preferences", agent).body["font_size"], "large") << "nothing lost";
  EXPECT_EQ(srv.get("/api/v1/preferences").status, 401);
}

TEST(Settings, OrganizationSettingsValidatePerField) {
  TestServer srv;
  std::string owner = srv.login("owner@acme.test");
  Json initial = srv.get("/api/v1/organization/settings", owner).body;
  EXPECT_EQ(initial["currency"], "KES");
  EXPECT_EQ(initial["business_hours"].size(), 7u);
  auto org = srv.get("/api/v1/organization", owner);
  EXPECT_EQ(org.body["slug"], "acme");

  // Works on a copy of the full week and swaps the times of the first entry only. The expected
  // message names Monday, so index 0 has to be Monday.
  Json hours = initial["business_hours"];
  hours[0]["open_time"] = "17:00";
  hours[0]["close_time"] = "09:00";
  // 169 and 0 lie just outside the ranges 1 to 168 and 1 to 1440, so an off-by-one in either limit
  // would show. The string "true" must be refused, which means text is not converted to a boolean.
  struct Case {
    Json body;
    std::string field, detail;
  } cases[] = {
      {{{"business_hours", hours}}, "business_hours", "Monday closes before it opens."},
      {{{"sla_hours", 169}}, "sla_hours", "sla_hours must be a whole number from 1 to 168."},
      {{{"first_response_minutes", 0}},
       "first_response_minutes",
       "first_response_minutes must be a whole number from 1 to 1440."},
      {{{"currency", "kesh"}}, "currency", "Currency must be a three-letter code such as KES."},
      {{{"support_email", "help@"}},
       "support_email",
       "Support email must be a valid email address."},
      {{{"date_format", "D/M/Y"}}, "date_format", "date_format has an unknown value."},
      {{{"auto_assign", "true"}}, "auto_assign", "auto_assign must be true or false."},
      {{{"week_starts_on", "friday"}}, "week_starts_on", "week_starts_on has an unknown value."},
  };
  for (const auto& c : cases) {
    auto r = srv.patch("/api/v1/organization/settings", c.body, owner);
    EXPECT_EQ(r.status, 422) << c.body.dump();
    EXPECT_EQ(qt::field(r), c.field);
    EXPECT_EQ(qt::detail(r), c.detail);
  }
  // A mixed write with one bad field stores nothing.
  auto mixed =
      srv.patch("/api/v1/organization/settings", {{"country", "Uganda"}, {"sla_hours", 0}}, owner);
  EXPECT_EQ(mixed.status, 422);
  // Uganda was a valid value in that request, so still reading Kenya means that all fields are
  // checked before any is stored.
  EXPECT_EQ(srv.get("/api/v1/organization/settings", owner).body["country"], "Kenya");

  // The email must come back trimmed and in lower case. organization_name is not a setting of this
  // record: it does not make the request fail, and the answer must not contain it.
  auto ok = srv.patch(
      "/api/v1/organization/settings",
      {{"support_email", " Help@Acme.test "}, {"sla_hours", 48}, {"organization_name", "ignored"}},
      owner);
  ASSERT_EQ(ok.status, 200) << ok.raw;
  EXPECT_EQ(ok.body["support_email"], "help@acme.test");
  EXPECT_EQ(ok.body["sla_hours"], 48);
  EXPECT_EQ(ok.body["currency"], "KES") << "the answer is the full record";
  EXPECT_FALSE(ok.body.contains("organization_name"));
}

// Checks who may read or change organization settings, then that a change in one workspace does
// not reach another. The currency serves as the marker: acme moves to USD while a new workspace
// must start with KES.
TEST(Settings, FieldsNeedTheirOwnPermissionAndStayInTheirWorkspace) {
  TestServer srv;
  std::string manager = srv.login("manager@acme.test");
  std::string owner = srv.login("owner@acme.test");
  std::string agent = srv.login("agent@acme.test");
  EXPECT_EQ(srv.get("/api/v1/organization/settings", agent).status, 403);
  // Asks the server what the manager may do instead of assuming it. The 403 is expected only when
  // settings.manage_general is missing, so the test holds whichever rights the seed gives a
  // manager.
  auto me = srv.get("/api/v1/auth/me", manager).body["permissions"];
  bool general = false;
  for (const auto& k : me) general = general || k == "settings.manage_general";
  if (!general) {
    auto r = srv.patch("/api/v1/organization/settings", {{"currency", "UGX"}}, manager);
    EXPECT_EQ(r.status, 403) << r.raw;
  }
  // Has to come before the registration below: if new workspaces copied acme's record, the new one
  // would then start with USD.
  ASSERT_EQ(srv.patch("/api/v1/organization/settings", {{"currency", "USD"}}, owner).status, 200);
  // A workspace registered afterwards starts from the defaults, not from acme's record.
  auto reg = srv.post("/api/v1/auth/register", {{"organization_name", "Fresh Co"},
                                                {"organization_slug", "fresh-co"},
                                                {"first_name", "Fresh"},
                                                {"last_name", "Owner"},
                                                {"email", "fresh@fresh.test"},
                                                {"password", qt::kPassword}});
  ASSERT_EQ(reg.status, 201) << reg.raw;
  std::string fresh = reg.body["access_token"];
  EXPECT_EQ(srv.get("/api/v1/organization/settings", fresh).body["currency"], "KES");
  // Reads acme again to show that creating the other workspace did not put its settings back to
  // the defaults.
  EXPECT_EQ(srv.get("/api/v1/organization/settings", owner).body["currency"], "USD");
}
