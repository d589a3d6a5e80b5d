/*
 * Drives the platform administration API for feature flags through a running test server, and
 * checks what workspace members then see in their session. Each test builds its own Fixture, so
 * flags, overrides and audit rows do not carry over between tests. An operator token makes the
 * changes, member tokens read the outcome from /auth/me, and the evaluate route tells which rule
 * decided. Audit rows are counted straight from the server's database file.
 */
#include <gtest/gtest.h>

#include "services/feature_flags.hpp"
#include "storage/db.hpp"
#include "support.hpp"

using qt::Json;
using qt::TestServer;

namespace {

const std::string kFlags = "/api/v1/platform-admin/feature-flags";
const char* const kReason = "Rolling out to the pilot workspace.";

// Member order matters: op is initialised by signing in through srv, so srv has to be declared
// first.
struct Fixture {
  TestServer srv{qt::with_platform_operator(qt::test_seed())};
  std::string op = srv.login("op@ops.test", "ops");

  // Carries a JSON body for whatever method is named, which lets PATCH, DELETE with a reason, and
  // the mixed table of refused requests share one path.
  qt::Resp send(const std::string& method, const std::string& path, const Json& body) {
    return srv.call(method, path, body.dump(), {{"Authorization", "Bearer " + op}});
  }
  // Compares the slug exactly because a search may return other workspaces too. With no match it
  // records a failure and returns an empty string, so the test carries on and later requests use
  // an empty id.
  std::string workspace(const std::string& slug) {
    auto r = srv.get("/api/v1/platform-admin/workspaces?search=" + slug, op);
    for (const auto& w : r.body["items"]) {
      if (w["slug"] == slug) return w["id"];
    }
    ADD_FAILURE() << r.raw;
    return "";
  }
  // The status check does not stop the test, so the body comes back even when creation was
  // refused. Callers that index "id" depend on the 201.
  Json create(const std::string& key, bool enabled, int rollout = 0) {
    auto r = srv.post(kFlags,
                      {{"key", key},
                       {"name", "Flag " + key},
                       {"description", ""},
                       {"classification", "normal"},
                       {"enabled", enabled},
                       {"rollout_percentage", rollout},
                       {"reason", kReason}},
                      op);
    EXPECT_EQ(r.status, 201) << r.raw;
    return r.body;
  }
  // Opens a second connection to the live server's database and counts rows across all workspaces.
  // The exact counts in the tests hold because each starts on a fresh server. -1 means that the
  // query gave no row, which keeps it apart from a true count of 0.
  std::int64_t audit_count(const std::string& action) {
    auto db = quorvia::storage::Db::open(srv.dir() + "/server.db");
    auto st = (*db)->prepare("SELECT COUNT(*) FROM platform_audit_events WHERE action = ?1");
    st.bind(1, action);
    return st.step() ? st.integer(0) : -1;
  }
};

// Error details come in two shapes, a plain string or an object with a message. Both are reduced
// to the text, and any other shape gives an empty string.
std::string message(const qt::Resp& r) {
  const auto& d = r.body.value("detail", Json());
  return d.is_object() ? d.value("message", "") : d.is_string() ? d.get<std::string>() : "";
}

}  // namespace

TEST(Flags, WorkspaceOverrideReachesOnlyThatWorkspacesSession) {
  Fixture f;
  Json flag = f.create("customer_insights_v2", true);
  std::string acme = f.workspace("acme");
  std::string acme_member = f.srv.login("agent@acme.test");
  std::string globex_member = f.srv.login("agent@globex.test", "globex");
  // The baseline: the flag is on globally, so a later false for this member has to come from the
  // override.
  EXPECT_EQ(f.srv.get("/api/v1/auth/me", acme_member).body["feature_flags"]["customer_insights_v2"],
            true);

  auto add = f.srv.post(
      kFlags + "/" + flag["id"].get<std::string>() + "/targets",
      {{"target_type", "workspace"}, {"target_id", acme}, {"enabled", false}, {"reason", kReason}},
      f.op);
  ASSERT_EQ(add.status, 201) << add.raw;
  ASSERT_EQ(add.body["targets"].size(), 1u);
  EXPECT_EQ(add.body["targets"][0]["target_label"], "Acme");
  EXPECT_EQ(add.body["target_count"], 1);
  // The same token as before is used, without a new sign-in, so an override has to take effect in
  // sessions that are already open.
  EXPECT_EQ(f.srv.get("/api/v1/auth/me", acme_member).body["feature_flags"]["customer_insights_v2"],
            false);
  EXPECT_EQ(
      f.srv.get("/api/v1/auth/me", globex_member).body["feature_flags"]["customer_insights_v2"],
      true);
  // Evaluating for the workspace also names the deciding rule, which shows that the false came
  // from the override and not from a changed default.
  auto eval = f.srv.post(kFlags + "/" + flag["id"].get<std::string>() + "/evaluate",
                         {{"organization_id", acme}}, f.op);
  EXPECT_EQ(eval.body, (Json{{"enabled", false}, {"reason", "workspace_override"}}));
  EXPECT_EQ(f.audit_count("platform.feature_flag.target_added"), 1);

  std::string target = add.body["targets"][0]["id"];
  auto removed =
      f.send("DELETE", kFlags + "/" + flag["id"].get<std::string>() + "/targets/" + target,
             {{"reason", kReason}});
  // Removing the override must bring back the global value, true, for the same session.
  EXPECT_EQ(removed.status, 204) << removed.raw;
  EXPECT_EQ(f.srv.get("/api/v1/auth/me", acme_member).body["feature_flags"]["customer_insights_v2"],
            true);
  EXPECT_EQ(f.audit_count("platform.feature_flag.target_removed"), 1);
}

TEST(Flags, ResolutionOrderRolloutAndArchive) {
  Fixture f;
  std::string id = f.create("half_rollout", false, 50)["id"];
  // The rollout bucket is stable for a subject and splits subjects.
  int on = 0;
  // The cut at 50 mirrors a 50 percent rollout. An even spread would switch on about 100 of the
  // 200 subjects; the bounds of 60 and 140 leave room for unevenness but catch a hash that puts
  // nearly everyone on one side.
  for (int i = 0; i < 200; ++i) {
    int b = quorvia::flags::rollout_bucket("half_rollout", "subject-" + std::to_string(i));
    EXPECT_EQ(b, quorvia::flags::rollout_bucket("half_rollout", "subject-" + std::to_string(i)));
    on += b < 50;
  }
  EXPECT_GT(on, 60);
  EXPECT_LT(on, 140);

  auto evaluate = [&](const Json& ctx) {
    return f.srv.post(kFlags + "/" + id + "/evaluate", ctx, f.op).body;
  };
  // Without any subject in the context there is nothing to place in a bucket, so the 50 percent
  // rollout is passed over and the global false answers.
  EXPECT_EQ(evaluate(Json::object()), (Json{{"enabled", false}, {"reason", "global_default"}}));
  // At 100 percent the answer no longer depends on which bucket acme falls into, so the next check
  // cannot turn on the hash.
  auto to100 =
      f.send("PATCH", kFlags + "/" + id, {{"rollout_percentage", 100}, {"reason", kReason}});
  ASSERT_EQ(to100.status, 200) << to100.raw;
  EXPECT_EQ(evaluate({{"organization_id", f.workspace("acme")}}),
            (Json{{"enabled", true}, {"reason", "rollout"}}));

  auto archived = f.send("PATCH", kFlags + "/" + id, {{"status", "archived"}, {"reason", kReason}});
  ASSERT_EQ(archived.status, 200) << archived.raw;
  // The rollout is still at 100 here, so this shows that archiving outranks it.
  EXPECT_EQ(evaluate({{"organization_id", f.workspace("acme")}}),
            (Json{{"enabled", false}, {"reason", "archived"}}));
  std::string member = f.srv.login("agent@acme.test");
  // A missing key would read as null and not equal false, so an archived flag must still be listed
  // in the session.
  EXPECT_EQ(f.srv.get("/api/v1/auth/me", member).body["feature_flags"]["half_rollout"], false);
  auto again = f.send("PATCH", kFlags + "/" + id, {{"enabled", true}, {"reason", kReason}});
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(message(again), "Restore this flag before changing it.");
}

TEST(Flags, BadInputIsRefusedWithItsMessage) {
  Fixture f;
  std::string id = f.create("freeze_probe", true)["id"];
  std::string acme = f.workspace("acme");
  struct Case {
    std::string method, path;
    Json body;
    int status;
    std::string message;
  };
  // The valid base request. The copies below spoil one aspect each, so a refusal can be traced to
  // that aspect; the base itself is accepted after the loop.
  Json good_target = {
      {"target_type", "workspace"}, {"target_id", acme}, {"enabled", false}, {"reason", kReason}};
  Json missing = good_target;
  missing["target_id"] = "00000000-0000-4000-8000-000000000000";
  Json short_reason = good_target;
  // Nine characters, one under the minimum of 10.
  short_reason["reason"] = "too short";
  Json bad_role = good_target;
  bad_role["target_type"] = "platform_role";
  bad_role["target_id"] = "janitor";
  // All cases run against the one flag created above, and the duplicate key case needs that flag
  // to exist. The rollout of 101 is the first value past the allowed range.
  std::vector<Case> cases = {
      {"POST", kFlags + "/" + id + "/targets", missing, 422, "No workspace with this id exists."},
      {"POST", kFlags + "/" + id + "/targets", short_reason, 422,
       "Reason must be between 10 and 500 characters."},
      {"POST", kFlags + "/" + id + "/targets", bad_role, 422, "Unknown platform role."},
      {"POST", kFlags + "/nope/targets", good_target, 404, "Feature flag not found."},
      {"DELETE",
       kFlags + "/" + id + "/targets/nope",
       {{"reason", kReason}},
       404,
       "Target override not found."},
      {"PATCH",
       kFlags + "/" + id,
       {{"rollout_percentage", 101}, {"reason", kReason}},
       422,
       "rollout_percentage must be a whole number from 0 to 100."},
      {"PATCH",
       kFlags + "/" + id,
       {{"enabled", false}, {"status", "archived"}, {"reason", kReason}},
       422,
       "Send exactly one of enabled, rollout_percentage or status."},
      {"POST",
       kFlags,
       {{"key", "9lives"}, {"name", "N"}, {"reason", kReason}},
       422,
       "Key must be 2 to 100 characters: a lower-case letter, then lower-case letters, digits or "
       "underscores."},
      {"POST",
       kFlags,
       {{"key", "freeze_probe"}, {"name", "Again"}, {"reason", kReason}},
       409,
       "A feature flag with the key freeze_probe already exists."},
  };
  for (const auto& c : cases) {
    auto r = f.send(c.method, c.path, c.body);
    EXPECT_EQ(r.status, c.status) << c.method << " " << c.path << " " << r.raw;
    EXPECT_EQ(message(r), c.message) << c.method << " " << c.path;
  }
  // Accepting the base request now also proves that the refused attempts left no override behind,
  // as the identical second request gets 409.
  EXPECT_EQ(f.srv.post(kFlags + "/" + id + "/targets", good_target, f.op).status, 201);
  auto twice = f.srv.post(kFlags + "/" + id + "/targets", good_target, f.op);
  EXPECT_EQ(twice.status, 409);
  EXPECT_EQ(message(twice), "This subject already has an override on this flag.");
  // Nothing refused reached the trail.
  EXPECT_EQ(f.audit_count("platform.feature_flag.target_added"), 1);
}

TEST(Flags, FrozenBroadcastDispatchRefusesNewSendsAndFreezeTwiceIsRefused) {
  Fixture f;
  auto list = f.srv.get(kFlags, f.op);
  std::string id;
  // This flag is looked up and not created, since the server is expected to provide it from the
  // start.
  for (const auto& flag : list.body["items"]) {
    if (flag["key"] == "outbound_broadcasts") {
      id = flag["id"];
      EXPECT_EQ(flag["classification"], "operational");
      EXPECT_EQ(flag["name"], "Broadcast dispatch");
    }
  }
  // Stops here if the flag was not found, because an empty id would send the requests below to a
  // different path.
  ASSERT_FALSE(id.empty()) << list.raw;
  Json freeze = {{"target_type", "workspace"},
                 {"target_id", f.workspace("acme")},
                 {"enabled", false},
                 {"reason", kReason}};
  ASSERT_EQ(f.srv.post(kFlags + "/" + id + "/targets", freeze, f.op).status, 201);
  auto again = f.srv.post(kFlags + "/" + id + "/targets", freeze, f.op);
  EXPECT_EQ(again.status, 409);
  // The status matches that of a repeated override on the ordinary flag in the test above, but an
  // operational flag words it as a freeze.
  EXPECT_EQ(message(again), "This workspace is already frozen for this capability.");
  std::string member = f.srv.login("owner@acme.test");
  EXPECT_EQ(f.srv.get("/api/v1/auth/me", member).body["feature_flags"]["outbound_broadcasts"],
            false);
}
