/*
 * Exercises the platform operator's view of messaging channels and the switch that pauses a
 * workspace's outbound messages. The fixture logs in an operator and a workspace owner: the owner
 * creates connections and sends messages, and the operator then reads the resulting connections,
 * templates and webhook events. Event totals are exact, so the order of setup calls and checks
 * matters. The other tests cover refused filters, callers without operator rights, and freezing
 * then lifting replies.
 */
#include <gtest/gtest.h>

#include "support.hpp"

using qt::Json;
using qt::TestServer;

namespace {

const std::string kBase = "/api/v1/platform-admin";
const std::string kWa = "/api/v1/whatsapp/connections";
const char* const kReason = "Carrier reported a spam complaint spike.";

// Gives the first workspace a single conversation holding one inbound message. The freeze test
// counts on that when it expects a thread of size 1.
Json seed() {
  Json s = qt::test_seed();
  s["workspaces"][0]["conversations"] = {
      {"list",
       {{{"customer", "Acme Customer 1"},
         {"channel", "whatsapp_mock"},
         {"messages", {{{"direction", "inbound"}, {"body", "Where is my order?"}}}}}}}};
  return qt::with_platform_operator(std::move(s));
}

// Members are initialised in declaration order, so srv must stay above the two logins that use it.
struct Fixture {
  TestServer srv{seed()};
  std::string op = srv.login("op@ops.test", "ops");
  std::string owner = srv.login("owner@acme.test");

  // A WhatsApp line set up the way the settings screen does it, then verified.
  Json line(const std::string& name, const std::string& access_token) {
    // Creation takes just a name and an environment; the provider's ids and the token go in
    // through separate calls. EXPECT is used because ASSERT returns void and will not compile in a
    // function returning Json.
    auto created = srv.post(kWa, {{"display_name", name}, {"environment", "test"}}, owner);
    EXPECT_EQ(created.status, 201) << created.raw;
    std::string path = kWa + "/" + created.body["id"].get<std::string>();
    EXPECT_EQ(srv.patch(path,
                        {{"display_name", name},
                         {"waba_id", "104857600777001"},
                         {"phone_number_id", "109876543210555"},
                         {"phone_number", "+254 712 555 000"}},
                        owner)
                  .status,
              200);
    EXPECT_EQ(srv.post(path + "/token", {{"access_token", access_token}}, owner).status, 200);
    // The outcome is returned unchecked, since callers want both results: one token leads to
    // "verified" and the other to "error".
    return srv.post(path + "/verify", Json::object(), owner).body;
  }
  // Reads as the operator and expects 200, so checks for refusals call srv.get directly.
  Json get(const std::string& path) {
    auto r = srv.get(kBase + path, op);
    EXPECT_EQ(r.status, 200) << path << " " << r.raw;
    return r.body;
  }
  std::string conversation() {
    auto r = srv.get("/api/v1/conversations?limit=50", owner);
    return r.body["items"][0]["id"];
  }
};

// Reads the error text from either shape of detail, an object with a message or a plain string,
// and gives an empty string for anything else. The body must be a JSON object, because value()
// throws on other types.
std::string message(const qt::Resp& r) {
  const auto& d = r.body.value("detail", Json());
  return d.is_object() ? d.value("message", "") : d.is_string() ? d.get<std::string>() : "";
}

}  // namespace

TEST(PlatformChannels, ConnectionsTemplatesAndEventsComeFromTheRecords) {
  Fixture f;
  Json good = f.line("Probe sales line", "EAAGgoodToken0123456789abcdef");
  ASSERT_EQ(good["status"], "verified");
  std::string good_path = kWa + "/" + good["id"].get<std::string>();
  // Subscribing and syncing must happen before the event counts below: the subscription check adds
  // one event and the sync adds five template updates.
  ASSERT_EQ(f.srv.post(good_path + "/subscribe", Json::object(), f.owner).body["status"], "active");
  ASSERT_EQ(f.srv.post(good_path + "/templates/sync", Json::object(), f.owner).status, 200);
  Json bad = f.line("Probe broken line", "invalid-token-0123456789");
  ASSERT_EQ(bad["status"], "error");
  std::string bad_id = bad["id"];

  // Both names begin with "Probe" and the query is lower case, so the search ignores case.
  Json probes = f.get("/channels?search=probe");
  EXPECT_EQ(probes["total"], 2);
  // Filters narrow together: the search alone finds two lines, and adding the error status leaves
  // the one whose token was refused.
  Json errored = f.get("/channels?search=probe&status=error&channel=whatsapp");
  ASSERT_EQ(errored["total"], 1);
  const Json& row = errored["items"][0];
  EXPECT_EQ(row["id"], bad_id);
  EXPECT_EQ(row["workspace_slug"], "acme");
  EXPECT_EQ(row["phone_number"], "+254 712 555 000");
  EXPECT_EQ(row["last_error_code"], "190");
  EXPECT_EQ(row["failed_attempt_count"], 1);
  EXPECT_EQ(f.get("/channels?search=probe&channel=instagram")["total"], 0);
  // With two matches, offset 1 skips the first and leaves one on the page.
  EXPECT_EQ(f.get("/channels?search=probe&limit=1&offset=1")["items"].size(), 1u);

  Json summary = f.get("/channels/summary");
  // Compared with the list's own total instead of a fixed number, so the check holds whatever
  // other connections exist.
  EXPECT_EQ(summary["whatsapp"]["total"], f.get("/channels?channel=whatsapp")["total"]);
  EXPECT_GE(summary["whatsapp"]["errors"].get<int>(), 1);
  EXPECT_GE(summary["whatsapp"]["workspaces_connected"].get<int>(), 1);
  EXPECT_EQ(summary["facebook"]["total"], 0);

  Json detail = f.get("/channels/whatsapp/" + bad_id);
  EXPECT_EQ(detail["display_name"], "Probe broken line");
  EXPECT_EQ(detail["environment"], "test");
  EXPECT_EQ(detail["waba_id"], "104857600777001");
  EXPECT_EQ(detail["last_error_detail"], "Invalid OAuth access token.");
  // The key must be absent, not merely blank.
  EXPECT_FALSE(detail.contains("access_token"));
  ASSERT_EQ(detail["recent_provider_errors"].size(), 1u);
  EXPECT_EQ(detail["recent_provider_errors"][0]["error_code"], "190");
  EXPECT_EQ(detail["recent_provider_errors"][0]["error_summary"], "Invalid OAuth access token.");
  // The id belongs to a WhatsApp connection, so asking for it under Instagram finds nothing.
  EXPECT_EQ(f.srv.get(kBase + "/channels/instagram/" + bad_id, f.op).status, 404);
  EXPECT_EQ(f.srv.get(kBase + "/channels/whatsapp/nope", f.op).status, 404);

  // The literal paths are not read as a channel and an id.
  std::string conn = good["id"];
  Json templates = f.get("/channels/whatsapp/templates?connection_id=" + conn);
  EXPECT_EQ(templates["total"], 5);
  // The filter is lower case while the summary below reports REJECTED, so template status is
  // matched without regard to case.
  Json rejected = f.get("/channels/whatsapp/templates?connection_id=" + conn + "&status=rejected");
  ASSERT_EQ(rejected["total"], 1);
  EXPECT_EQ(rejected["items"][0]["name"], "flash_sale_sw");
  EXPECT_EQ(rejected["items"][0]["connection_display_name"], "Probe sales line");
  EXPECT_EQ(f.get("/channels/whatsapp/templates?connection_id=" + conn +
                  "&category=MARKETING&search=weekend")["items"][0]["quality_rating"],
            "YELLOW");
  Json ts = f.get("/channels/whatsapp/templates/summary");
  EXPECT_EQ(ts["total"], 5);
  EXPECT_EQ(ts["workspaces_with_templates"], 1);
  // Active matches the 4 approved templates out of 5. The ratings add up to 3, so two templates
  // are counted under no rating.
  EXPECT_EQ(ts["active"], 4);
  EXPECT_EQ(ts["by_status"], (Json{{"APPROVED", 4}, {"REJECTED", 1}}));
  EXPECT_EQ(ts["by_quality_rating"], (Json{{"GREEN", 2}, {"YELLOW", 1}}));

  // Verification answers, the subscription check and the template updates were recorded.
  Json failed = f.get("/channels/webhooks?status=failed&channel=whatsapp");
  // Both lines were verified, but just the broken one's answer counts as failed.
  ASSERT_EQ(failed["total"], 1);
  EXPECT_EQ(failed["items"][0]["event_type"], "account_verification");
  EXPECT_EQ(failed["items"][0]["processing_error"], "Invalid OAuth access token.");
  EXPECT_EQ(failed["items"][0]["workspace_slug"], "acme");
  EXPECT_EQ(f.get("/channels/webhooks?event_type=message_template_status_update")["total"], 5);
  Json ws = f.get("/channels/webhooks/summary");
  EXPECT_EQ(ws["total_events"], 8);  // 2 verifications, 1 subscription check, 5 templates
  // The five template updates share a delivery, so 8 events come to 2 + 1 + 1 = 4 deliveries.
  EXPECT_EQ(ws["total_deliveries"], 4) << "the template updates came in one delivery";
  EXPECT_EQ(ws["failed_events"], 1);
  EXPECT_EQ(ws["failed_deliveries"], 1);
  EXPECT_EQ(ws["unresolved_deliveries"], 0);

  // An agent's reply produces the provider's status delivery.
  auto sent = f.srv.post("/api/v1/conversations/" + f.conversation() + "/messages",
                         {{"body", "On its way"}}, f.owner);
  ASSERT_EQ(sent.status, 201) << sent.raw;
  // The reply is sent after the totals are checked, because its status event would raise them.
  // Searching by message id picks out that event.
  Json status = f.get("/channels/webhooks?search=" + sent.body["id"].get<std::string>());
  ASSERT_EQ(status["total"], 1);
  EXPECT_EQ(status["items"][0]["event_type"], "message_status");
  EXPECT_EQ(status["items"][0]["status_value"], sent.body["status"]);
  // The conversation was seeded as whatsapp_mock, and its events are filed under whatsapp.
  EXPECT_EQ(status["items"][0]["channel"], "whatsapp");
}

TEST(PlatformChannels, BadFiltersAndNonOperatorsAreRefused) {
  Fixture f;
  struct Bad {
    std::string path, field;
  };
  // Each query breaks one filter, and the answer must name the field at fault. The encoded
  // category a%20b decodes to "a b".
  for (const auto& b : std::vector<Bad>{
           {"/channels?channel=telegram", "channel"},
           {"/channels?status=frozen", "status"},
           {"/channels?limit=0", "limit"},
           {"/channels?offset=-1", "offset"},
           {"/channels?search=" + std::string(201, 'x'), "search"},
           {"/channels/whatsapp/templates?status=APPROVED'--", "status"},
           {"/channels/whatsapp/templates?category=a%20b", "category"},
           {"/channels/webhooks?status=done", "status"},
           {"/channels/webhooks?channel=sms", "channel"},
       }) {
    auto r = f.srv.get(kBase + b.path, f.op);
    EXPECT_EQ(r.status, 422) << b.path << " " << r.raw;
    // The name is looked for in the raw text, so the check does not depend on how the error body
    // is laid out.
    EXPECT_NE(r.raw.find(b.field), std::string::npos) << b.path << " " << r.raw;
  }
  // No connection has the id x, yet the owner gets 403 and not 404: access is decided before the
  // lookup. An empty token gives 401.
  for (const char* path : {"/channels/summary", "/channels", "/channels/whatsapp/x",
                           "/channels/whatsapp/templates", "/channels/whatsapp/templates/summary",
                           "/channels/webhooks", "/channels/webhooks/summary"}) {
    EXPECT_EQ(f.srv.get(kBase + path, f.owner).status, 403) << path;
    EXPECT_EQ(f.srv.get(kBase + path, "").status, 401) << path;
  }
}

TEST(ConversationsFreeze, OutboundMessagesFreezeRefusesRepliesButKeepsNotes) {
  Fixture f;
  std::string id = f.conversation();
  std::string flag_id, acme;
  Json flags = f.get("/feature-flags");
  // Ids are looked up at run time: the flag by its key, and the workspace by exact slug because a
  // search may match more than one.
  for (const auto& flag : flags["items"]) {
    if (flag["key"] == "workspace_outbound_messages") flag_id = flag["id"];
  }
  Json workspaces = f.get("/workspaces?search=acme");
  for (const auto& w : workspaces["items"]) {
    if (w["slug"] == "acme") acme = w["id"];
  }
  ASSERT_FALSE(flag_id.empty());
  // A target with enabled set to false turns the flag off for this workspace, which is what
  // freezes its replies.
  auto frozen = f.srv.post(
      kBase + "/feature-flags/" + flag_id + "/targets",
      {{"target_type", "workspace"}, {"target_id", acme}, {"enabled", false}, {"reason", kReason}},
      f.op);
  ASSERT_EQ(frozen.status, 201) << frozen.raw;

  std::string path = "/api/v1/conversations/" + id + "/messages";
  auto refused = f.srv.post(path, {{"body", "Hello"}}, f.owner);
  EXPECT_EQ(refused.status, 422);
  EXPECT_EQ(message(refused), "Outbound messages are paused for this workspace by the platform.");
  auto thread = f.srv.get(path, f.owner).body["items"];
  // The one message is the seeded inbound one, so the refused reply left no row behind.
  EXPECT_EQ(thread.size(), 1u) << "nothing was stored or sent";
  EXPECT_EQ(
      f.srv.post(path, {{"body", "Called"}, {"message_type", "internal_note"}}, f.owner).status,
      201);
  // Neither the refused reply nor the note, which stays internal, produced a provider status
  // event.
  EXPECT_EQ(f.get("/channels/webhooks?event_type=message_status")["total"], 0);

  // Lifting the freeze lets replies through again.
  std::string target = frozen.body["targets"][0]["id"];
  // The DELETE carries a reason in its body, so it goes through the general call with the bearer
  // header written out.
  auto lifted = f.srv.call("DELETE", kBase + "/feature-flags/" + flag_id + "/targets/" + target,
                           Json{{"reason", kReason}}.dump(), {{"Authorization", "Bearer " + f.op}});
  // Integer division accepts any 2xx status, with or without a body.
  ASSERT_EQ(lifted.status / 100, 2) << lifted.raw;
  EXPECT_EQ(f.srv.post(path, {{"body", "Hello again"}}, f.owner).status, 201);
}
