// Cloud template broadcasts are delivered by "broadcast.dispatch" jobs, not inside the request.
#include "engagement_support.hpp"

using qt::Json;
using qt::TestServer;

namespace {

const std::string kBase = "/api/v1/broadcasts";
const std::string kWa = "/api/v1/whatsapp/connections";
const std::string kAdmin = "/api/v1/platform-admin";
const char* const kReason = "Holding broadcast delivery while we check the provider.";

// Owns a server with one verified, subscribed WhatsApp connection and a synced text template,
// which is what the cloud template drafts refer to. The server is declared first because the two
// logins after it are initialized through it.
struct Fixture {
  TestServer srv{qt::with_platform_operator(qt::test_seed())};
  std::string owner = srv.login("owner@acme.test");
  std::string op = srv.login("op@ops.test", "ops");
  std::string connection, text_template;

  // Walks the connection through its setup in order: create, fill in the identifiers, store the
  // token, verify, subscribe, sync templates. The checks are EXPECT because fatal gtest assertions
  // return from the function and cannot be used in a constructor.
  Fixture() {
    auto created = srv.post(kWa, {{"display_name", "Sales line"}, {"environment", "test"}}, owner);
    EXPECT_EQ(created.status, 201) << created.raw;
    connection = created.body["id"];
    std::string path = kWa + "/" + connection;
    EXPECT_EQ(srv.patch(path,
                        {{"display_name", "Sales line"},
                         {"waba_id", "104857600123456"},
                         {"phone_number_id", "109876543210987"},
                         {"phone_number", "+254 712 000 111"}},
                        owner)
                  .status,
              200);
    EXPECT_EQ(
        srv.post(path + "/token", {{"access_token", "EAAGtesttoken1234567890"}}, owner).status,
        200);
    EXPECT_EQ(srv.post(path + "/verify", Json::object(), owner).body["status"], "verified");
    EXPECT_EQ(srv.post(path + "/subscribe", Json::object(), owner).body["status"], "active");
    srv.post(path + "/templates/sync", Json::object(), owner);
    // Copied into a local because the response is a temporary, and looping over a part of it
    // directly would leave a dangling reference.
    Json listed = srv.get(path + "/templates", owner).body["items"];
    for (const auto& t : listed) {
      // Keeps the last supported template that needs no media, since the loop does not stop at the
      // first match. The drafts supply no media.
      if (t["supported"].get<bool>() && t["required_media_type"].is_null()) text_template = t["id"];
    }
    EXPECT_FALSE(text_template.empty());
  }

  // A cloud template draft to the named customers (all of them when none are named).
  std::string draft(const std::vector<std::string>& names = {}) {
    Json body{{"name", "Restock notice"},
              {"message_body", "Hello, the blue kettles are back."},
              {"purpose", "utility"},
              {"delivery_mode", "whatsapp_cloud_template"},
              {"whatsapp_connection_id", connection},
              {"provider_template_id", text_template},
              {"audience_type", "all_customers"}};
    // Naming customers switches the audience from everyone to a hand-picked list. An unknown name
    // throws from at() rather than quietly shrinking the audience.
    if (!names.empty()) {
      auto ids = qt::customers_by_name(srv, owner);
      Json picked = Json::array();
      for (const auto& n : names) picked.push_back(ids.at(n));
      body["audience_type"] = "selected_customers";
      body["customer_ids"] = picked;
    }
    auto r = srv.post(kBase, body, owner);
    EXPECT_EQ(r.status, 201) << r.raw;
    return r.body["id"];
  }

  Json get(const std::string& id) { return srv.get(kBase + "/" + id, owner).body; }

  // Polls, because a send only queues the work and the status changes some time after the request
  // has answered.
  bool reaches(const std::string& id, const std::string& status) {
    return qt::eventually([&] { return get(id)["status"] == status; });
  }

  // Acme's dispatch jobs as the console lists them.
  std::vector<Json> jobs() {
    std::vector<Json> out;
    auto r = srv.get(kAdmin + "/jobs?queue=broadcast&search=acme&limit=100", op);
    for (const auto& j : r.body["items"]) {
      // The search may match more than the slug, so the exact workspace is picked out here.
      if (j["workspace_slug"] == "acme") out.push_back(j);
    }
    return out;
  }

  std::string acme_id() {
    Json listed = srv.get(kAdmin + "/workspaces?search=acme", op).body["items"];
    for (const auto& w : listed) {
      if (w["slug"] == "acme") return w["id"];
    }
    return "";
  }

  // Freezes acme's broadcast dispatch; answers the override's id.
  std::string freeze(std::string* flag) {
    Json listed = srv.get(kAdmin + "/feature-flags", op).body["items"];
    for (const auto& f : listed) {
      if (f["key"] == "outbound_broadcasts") *flag = f["id"];
    }
    auto r = srv.post(kAdmin + "/feature-flags/" + *flag + "/targets",
                      {{"target_type", "workspace"},
                       {"target_id", acme_id()},
                       {"enabled", false},
                       {"reason", kReason}},
                      op);
    EXPECT_EQ(r.status, 201) << r.raw;
    return r.body["targets"][0]["id"];
  }

  // Removes the override instead of adding an enabling one. It goes through call() because this
  // DELETE carries a JSON body with the reason.
  void thaw(const std::string& flag, const std::string& target) {
    auto r = srv.call("DELETE", kAdmin + "/feature-flags/" + flag + "/targets/" + target,
                      Json{{"reason", kReason}}.dump(), {{"Authorization", "Bearer " + op}});
    EXPECT_EQ(r.status, 204) << r.raw;
  }
};

}  // namespace

TEST(BroadcastDispatch, SendQueuesOneJobThatDeliversAndSettlesTheBroadcast) {
  Fixture f;
  std::string id = f.draft();
  std::string path = kBase + "/" + id + "/send";
  // Both sends below carry the same idempotency key, which is what makes the second a replay and
  // not a new request.
  httplib::Headers key{{"Authorization", "Bearer " + f.owner}, {"X-Idempotency-Key", "send-1"}};
  auto first = f.srv.call("POST", path, "{}", key);
  ASSERT_EQ(first.status, 200) << first.raw;
  EXPECT_EQ(first.body["status"], "sending") << "the request only queues the delivery";
  EXPECT_EQ(first.body["sent_count"], 0);
  auto again = f.srv.call("POST", path, "{}", key);
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(again.body["status"], "sending") << "the first answer, replayed";

  ASSERT_TRUE(f.reaches(id, "completed")) << f.get(id).dump();
  Json done = f.get(id);
  EXPECT_EQ(done["queued_count"], 0);
  EXPECT_EQ(done["sent_count"], done["eligible_count"]);
  // Without this the equality above would also hold for a broadcast that reached nobody, as 0 ==
  // 0.
  EXPECT_GT(done["sent_count"].get<int>(), 0);
  EXPECT_FALSE(done["completed_at"].is_null());
  // The timeline lists the newest event first.
  EXPECT_EQ(done["timeline_events"][0]["event"], "completed");

  std::vector<Json> jobs;
  // The job is polled separately from the broadcast, since the two records need not turn completed
  // at the same moment. The lambda fills the outer vector, so the checks after it read the last
  // snapshot.
  ASSERT_TRUE(qt::eventually([&] {
    jobs = f.jobs();
    return jobs.size() == 1 && jobs[0]["status"] == "completed";
  })) << "one job for the repeated send";
  EXPECT_EQ(jobs[0]["attempts"], 1);
  // The replayed send must not add a second audit entry either.
  EXPECT_EQ(qt::audit_count(f.srv, f.owner, "broadcast.dispatched"), 1);
}

TEST(BroadcastDispatch, FrozenDispatchWaitsUnspentAndGoesOnWhenUnfrozen) {
  Fixture f;
  std::string flag;
  // The freeze has to come before the send, otherwise the job could be delivered before the test
  // looks at it.
  std::string target = f.freeze(&flag);
  std::string id = f.draft();
  auto sent = f.srv.post(kBase + "/" + id + "/send", Json::object(), f.owner);
  ASSERT_EQ(sent.status, 200) << "a frozen workspace's send is queued, not refused: " << sent.raw;
  EXPECT_EQ(sent.body["status"], "sending");
  std::vector<Json> jobs = f.jobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0]["status"], "queued");
  EXPECT_EQ(jobs[0]["attempts"], 0) << "holding spends no attempt";
  EXPECT_EQ(f.get(id)["sent_count"], 0);

  f.thaw(flag, target);
  ASSERT_TRUE(f.reaches(id, "completed")) << f.get(id).dump();
  ASSERT_TRUE(qt::eventually([&] {
    auto jobs = f.jobs();
    return jobs.size() == 1 && jobs[0]["status"] == "completed";
  }));
  // One attempt in total: the real delivery after the thaw, with nothing added for the time spent
  // held.
  EXPECT_EQ(f.jobs()[0]["attempts"], 1) << "the held tries spent nothing";
}

TEST(BroadcastDispatch, CancellingAWaitingBroadcastCancelsItsJob) {
  Fixture f;
  std::string flag;
  // Freezing keeps the job waiting, so the cancel below is sure to arrive before any message goes
  // out.
  std::string target = f.freeze(&flag);
  std::string id = f.draft();
  ASSERT_EQ(f.srv.post(kBase + "/" + id + "/send", Json::object(), f.owner).status, 200);
  auto cancelled = f.srv.post(kBase + "/" + id + "/cancel", Json::object(), f.owner);
  ASSERT_EQ(cancelled.status, 200) << cancelled.raw;
  EXPECT_EQ(cancelled.body["status"], "cancelled");
  EXPECT_EQ(cancelled.body["queued_count"], 0);
  // Nothing had been sent yet, so the cancelled messages equal the whole eligible audience.
  EXPECT_EQ(cancelled.body["cancelled_count"], cancelled.body["eligible_count"]);
  ASSERT_EQ(f.jobs().size(), 1u);
  EXPECT_EQ(f.jobs()[0]["status"], "cancelled");
  // The console offers no row actions on this queue: the broadcast's own controls hold.
  auto refused = f.srv.post(
      kAdmin + "/jobs/" + f.jobs()[0]["id"].get<std::string>() + "/retry?queue=broadcast",
      {{"reason", kReason}}, f.op);
  EXPECT_EQ(refused.status, 422);

  // Lifting the freeze must not bring the cancelled delivery back to life.
  f.thaw(flag, target);
  Json after = f.get(id);
  EXPECT_EQ(after["status"], "cancelled");
  EXPECT_EQ(after["sent_count"], 0);
}

TEST(BroadcastDispatch, PauseStopsTheQueueAndResumeQueuesTheRest) {
  Fixture f;
  std::string flag;
  std::string target = f.freeze(&flag);
  std::string id = f.draft();
  ASSERT_EQ(f.srv.post(kBase + "/" + id + "/send", Json::object(), f.owner).status, 200);
  EXPECT_EQ(f.srv.post(kBase + "/" + id + "/pause", Json::object(), f.owner).body["status"],
            "paused");
  ASSERT_EQ(f.jobs().size(), 1u);
  EXPECT_EQ(f.jobs()[0]["status"], "cancelled") << "a paused broadcast's job stops";
  // The thaw comes before the resume, so the job that resume queues is free to run.
  f.thaw(flag, target);
  EXPECT_EQ(f.srv.post(kBase + "/" + id + "/resume", Json::object(), f.owner).body["status"],
            "sending");
  ASSERT_TRUE(f.reaches(id, "completed")) << f.get(id).dump();
  // The job cancelled by the pause stays on record and the resume adds another, so there are two.
  EXPECT_EQ(f.jobs().size(), 2u);
}

TEST(BroadcastDispatch, RetryingFailedRecipientsRunsANewJob) {
  Fixture f;
  auto added =
      f.srv.post("/api/v1/customers",
                 {{"display_name", "Short Number Sam"}, {"primary_phone", "+25420123"}}, f.owner);
  ASSERT_EQ(added.status, 201) << added.raw;
  std::string id = f.draft({"Acme Customer 0", "Short Number Sam"});
  ASSERT_EQ(f.srv.post(kBase + "/" + id + "/send", Json::object(), f.owner).status, 200);
  // One good and one bad number end in requires_attention, a status from which send is allowed
  // again.
  ASSERT_TRUE(f.reaches(id, "requires_attention")) << f.get(id).dump();
  EXPECT_EQ(f.get(id)["failed_count"], 1);

  std::string sam = added.body["id"];
  // The number is corrected on the customer, and the retry has to pick up the new one for the
  // message to go through.
  ASSERT_EQ(
      f.srv.patch("/api/v1/customers/" + sam, {{"primary_phone", "+254711222333"}}, f.owner).status,
      200);
  auto retry = f.srv.post(kBase + "/" + id + "/send", Json::object(), f.owner);
  ASSERT_EQ(retry.status, 200) << retry.raw;
  EXPECT_EQ(retry.body["status"], "sending");
  EXPECT_EQ(retry.body["queued_count"], 1) << "only the failed message goes again";
  ASSERT_TRUE(f.reaches(id, "completed")) << f.get(id).dump();
  Json done = f.get(id);
  EXPECT_EQ(done["failed_count"], 0);
  // One message from the first run plus one from the retry; the customer already reached is not
  // sent to or counted twice.
  EXPECT_EQ(done["sent_count"], 2);
  ASSERT_TRUE(qt::eventually([&] {
    auto jobs = f.jobs();
    // Both jobs end as completed, the first one too: a recipient that fails does not make the job
    // itself fail.
    return jobs.size() == 2 && jobs[0]["status"] == "completed" && jobs[1]["status"] == "completed";
  }));
}
