/*
 * Runs a test server on the shipped demo data and acts on it as a platform operator through the
 * platform-admin routes. Effects are then checked from the other side as well: a broadcast's
 * status through its own workspace's route, a copilot hold through an agent's chat requests. Demo
 * gives every test a new server and operator login, so a pause or hold set in one test does not
 * reach the next. Inside a test the steps build on each other, so their order matters.
 */
#include <gtest/gtest.h>

#include "engagement_support.hpp"
#include "support.hpp"

using qt::Json;
using qt::TestServer;

namespace {

const std::string kBase = "/api/v1/platform-admin";
// Must stay a full sentence: the cancel route answers 422 to the reason "short".
const char* const kReason = "Carrier reported a spam complaint spike.";

// srv has to be declared before op, because members are initialised in declaration order and the
// login for op already talks to the server.
struct Demo {
  TestServer srv{qt::shipped_demo()};
  std::string op =
      qt::demo_login(srv, "ops@quorvia.example", "Quorvia-Ops-2024", "quorvia-platform");

  // The search may return more than the wanted record, so the name is compared exactly.
  // active_only=false keeps finished broadcasts in the list. A miss marks the test as failed, but
  // the caller goes on with an empty object.
  Json broadcast(const std::string& name) {
    auto r = srv.get(kBase + "/broadcasts?active_only=false&limit=100&search=" + name, op);
    for (const auto& b : r.body["items"]) {
      if (b["name"] == name) return b;
    }
    ADD_FAILURE() << name << ": " << r.raw;
    return Json::object();
  }
  // A miss is not reported here, unlike in broadcast(): the empty id goes into the caller's URL
  // and shows up as an unexpected status there.
  std::string workspace(const std::string& slug) {
    auto r = srv.get(kBase + "/workspaces?search=" + slug, op);
    for (const auto& w : r.body["items"]) {
      if (w["slug"] == slug) return w["id"];
    }
    return "";
  }
};

// An error's detail may be an object holding a message or a plain string; for any other shape the
// result is empty, so a comparison with the expected text fails.
std::string message(const qt::Resp& r) {
  const auto& d = r.body.value("detail", Json());
  return d.is_object() ? d.value("message", "") : d.is_string() ? d.get<std::string>() : "";
}

}  // namespace

TEST(PlatformControls, BroadcastListAndSummaryComeFromTheRecords) {
  Demo d;
  auto summary = d.srv.get(kBase + "/broadcasts/summary", d.op).body;
  EXPECT_EQ(summary["by_status"]["sending"], 1);
  EXPECT_EQ(summary["by_status"]["paused"], 1);
  // sending, paused, scheduled and requires_attention in the demo workspace
  EXPECT_EQ(summary["active_count"], 4);
  auto active = d.srv.get(kBase + "/broadcasts?active_only=true", d.op).body;
  EXPECT_EQ(active["total"], 4);
  auto all = d.srv.get(kBase + "/broadcasts?active_only=false&limit=100", d.op).body;
  // The limit of 100 is well above the 12 demo broadcasts, so paging plays no part in this count.
  EXPECT_EQ(all["total"], 12);
  // Without active_only both matches are returned and with it none, which shows that the parameter
  // is off by default here and that it combines with the search.
  EXPECT_EQ(d.srv.get(kBase + "/broadcasts?search=lakeside", d.op).body["total"], 2);
  EXPECT_EQ(d.srv.get(kBase + "/broadcasts?search=lakeside&active_only=true", d.op).body["total"],
            0);
  auto attention = d.broadcast("Loyalty points update");
  EXPECT_GT(attention["failed_count"].get<int>(), 0);
  EXPECT_TRUE(attention["failure_rate"].is_number());
}

TEST(PlatformControls, PauseResumeCancelActOnTheRealBroadcast) {
  Demo d;
  std::string owner =
      qt::demo_login(d.srv, "owner@savanna-goods.example", "Savanna-Owner-2024", "savanna-goods");
  auto sending = d.broadcast("New arrivals: kikoy collection");
  std::string id = sending["id"];
  auto paused = d.srv.post(kBase + "/broadcasts/" + id + "/pause", {{"reason", kReason}}, d.op);
  ASSERT_EQ(paused.status, 204) << paused.raw;
  EXPECT_EQ(d.srv.get("/api/v1/broadcasts/" + id, owner).body["status"], "paused");
  // A second pause is refused. Any 4xx passes, since integer division turns 409 as well as 422
  // into 4.
  auto again = d.srv.post(kBase + "/broadcasts/" + id + "/pause", {{"reason", kReason}}, d.op);
  EXPECT_EQ(again.status / 100, 4) << again.raw;
  EXPECT_EQ(d.srv.post(kBase + "/broadcasts/" + id + "/cancel", {{"reason", "short"}}, d.op).status,
            422);
  EXPECT_EQ(d.srv.post(kBase + "/broadcasts/nope/cancel", {{"reason", kReason}}, d.op).status, 404);
  // Cancelling works from the paused state, and the two refused calls before it must have left the
  // broadcast cancellable.
  ASSERT_EQ(d.srv.post(kBase + "/broadcasts/" + id + "/cancel", {{"reason", kReason}}, d.op).status,
            204);
  EXPECT_EQ(d.srv.get("/api/v1/broadcasts/" + id, owner).body["status"], "cancelled");
}

TEST(PlatformControls, WorkspacePauseIsUndoneExactlyByResume) {
  Demo d;
  std::string ws = d.workspace("savanna-goods");
  auto pause =
      d.srv.post(kBase + "/workspaces/" + ws + "/broadcasts/pause", {{"reason", kReason}}, d.op);
  ASSERT_EQ(pause.status, 200) << pause.raw;
  EXPECT_EQ(pause.body["affected_broadcast_count"], 1);
  auto resume =
      d.srv.post(kBase + "/workspaces/" + ws + "/broadcasts/resume", {{"reason", kReason}}, d.op);
  ASSERT_EQ(resume.status, 200) << resume.raw;
  // The count has to equal the pause's count of 1. A resume that picked broadcasts by their paused
  // status alone would also restart the one checked next.
  EXPECT_EQ(resume.body["affected_broadcast_count"], 1);
  // The broadcast paused by its own team before stays paused.
  EXPECT_EQ(d.broadcast("Wholesale price list")["status"], "paused");
  EXPECT_EQ(d.broadcast("New arrivals: kikoy collection")["status"], "sending");
  auto unknown =
      d.srv.post(kBase + "/workspaces/nope/broadcasts/pause", {{"reason", kReason}}, d.op);
  EXPECT_EQ(unknown.status, 404);
}

TEST(PlatformControls, AiHoldsAreEnforcedByTheCopilot) {
  Demo d;
  std::string agent =
      qt::demo_login(d.srv, "agent@savanna-goods.example", "Savanna-Agent-2024", "savanna-goods");
  // The extra pair of braces makes messages an array with one object in it; with one pair fewer it
  // would become a plain object.
  Json ask = {{"messages", {{{"role", "user"}, {"content", "How many open tickets?"}}}}};
  // Shows that the copilot answers before any hold is set, so the later 503 can be put down to the
  // hold.
  ASSERT_EQ(d.srv.post("/api/v1/copilot/chat", ask, agent).status, 200);
  std::string ws = d.workspace("savanna-goods");

  auto configs = d.srv.get(kBase + "/ai/configs", d.op).body;
  std::map<std::string, std::string> status;
  for (const auto& c : configs["items"]) status[c["workspace_slug"]] = c["status"];
  EXPECT_EQ(status["savanna-goods"], "configured");
  EXPECT_EQ(status["lakeside-traders"], "disabled");

  ASSERT_EQ(
      d.srv.post(kBase + "/ai/configs/" + ws + "/disable", {{"reason", kReason}}, d.op).status,
      204);
  // Disabling twice is a conflict, not a silent success, so a caller can tell whether its own call
  // changed anything.
  auto twice = d.srv.post(kBase + "/ai/configs/" + ws + "/disable", {{"reason", kReason}}, d.op);
  EXPECT_EQ(twice.status, 409);
  EXPECT_EQ(message(twice), "AI Copilot is already disabled for this workspace.");
  auto refused = d.srv.post("/api/v1/copilot/chat", ask, agent);
  EXPECT_EQ(refused.status, 503);
  EXPECT_EQ(message(refused),
            "AI Copilot has been disabled for this workspace by a platform administrator.");
  ASSERT_EQ(d.srv.post(kBase + "/ai/configs/" + ws + "/enable", {{"reason", kReason}}, d.op).status,
            204);
  EXPECT_EQ(d.srv.post("/api/v1/copilot/chat", ask, agent).status, 200);

  // Nothing is configured until an operator first acts, and the chats above were answered in that
  // state. The first disable creates the setting, hence configured true together with enabled
  // false.
  EXPECT_EQ(d.srv.get(kBase + "/ai/governance", d.op).body["configured"], false);
  ASSERT_EQ(d.srv.post(kBase + "/ai/governance/disable", {{"reason", kReason}}, d.op).status, 204);
  auto gov = d.srv.get(kBase + "/ai/governance", d.op).body;
  EXPECT_EQ(gov["configured"], true);
  EXPECT_EQ(gov["enabled"], false);
  // The workspace itself is enabled again by now, so this refusal comes from the platform-wide
  // hold, and its message differs from the workspace one.
  auto held = d.srv.post("/api/v1/copilot/chat", ask, agent);
  EXPECT_EQ(held.status, 503);
  EXPECT_EQ(message(held),
            "AI generation is temporarily unavailable across the platform. Try again later.");
  auto usage = d.srv.get(kBase + "/ai/configs/" + ws + "/usage", d.op).body;
  EXPECT_EQ(usage["workspace_slug"], "savanna-goods");
  // Two chats were answered, one before the workspace hold and one after it; the lower bound does
  // not depend on whether refused requests are counted.
  EXPECT_GE(usage["account"]["chat_requests"].get<int>(), 2);
  EXPECT_GT(usage["account"]["output_tokens"].get<int>(), 0) << "the built-in provider counts";

  // Draft-based usage: each generated draft carries its tokens into the console.
  ASSERT_EQ(d.srv.post(kBase + "/ai/governance/enable", {{"reason", kReason}}, d.op).status, 204);
  // Any conversation will do for a draft, so the first one the agent can list is taken.
  auto conversation = d.srv.get("/api/v1/conversations?limit=1", agent).body["items"][0]["id"];
  auto draft =
      d.srv.post("/api/v1/copilot/conversations/" + conversation.get<std::string>() + "/draft",
                 Json::object(), agent);
  ASSERT_EQ(draft.status, 201) << draft.raw;
  auto summary = d.srv.get(kBase + "/ai/usage/summary", d.op).body;
  EXPECT_GT(summary["total_input_tokens"].get<int>(), 0) << summary;
  EXPECT_GT(summary["total_output_tokens"].get<int>(), 0);
  auto executions = d.srv.get(kBase + "/ai/executions", d.op).body["items"];
  ASSERT_FALSE(executions.empty());
  EXPECT_GT(executions[0]["input_tokens"].get<int>(), 0);
  EXPECT_GT(executions[0]["output_tokens"].get<int>(), 0);
}
