/*
 * Exercises broadcasts through the HTTP endpoints: status changes, who is eligible, the counters,
 * refused input, copies, and access by role and workspace. Most tests build an Acme on a fresh
 * server, which prepares customers with different phones and consents, and then drive broadcasts
 * with its draft and act helpers. These drafts do not use cloud templates, so a send stays in
 * sending until complete-send finishes it. The expected figures follow from the customers set up
 * in Acme's constructor, so changing that setup changes numbers in several tests.
 */
#include "engagement_support.hpp"

using qt::Json;
using qt::TestServer;

namespace {

const std::string kBase = "/api/v1/broadcasts";

// Customers and consents shared by the tests, plus helpers acting as acme's administrator. It only
// refers to the server, which must therefore outlive it.
struct Acme {
  TestServer& srv;
  std::string admin;
  std::map<std::string, std::string> ids;  // customer ids by name

  explicit Acme(TestServer& s) : srv(s), admin(s.login("administrator@acme.test")) {
    auto add = [&](Json body) {
      auto r = srv.post("/api/v1/customers", body, admin);
      EXPECT_EQ(r.status, 201) << r.raw;
    };
    // Nick has no number, so he is never eligible. Lily has a number that passes on creation but
    // fails when a message is sent to it.
    add({{"display_name", "No Phone Nick"}});
    add({{"display_name", "Landline Lily"}, {"primary_phone", "+25420123"}});
    // Read after the two customers are added so that their names can be looked up as well.
    ids = qt::customers_by_name(srv, admin);
    EXPECT_EQ(
        srv.post("/api/v1/customers/" + ids["Acme Customer 6"] + "/archive", Json::object(), admin)
            .status,
        200);
    // Customer 6 is archived and yet opted in, so leaving it out can only be due to the archiving.
    // Customer 5 gets no consent record at all, which counts differently for marketing and
    // utility.
    for (const char* name : {"Acme Customer 0", "Acme Customer 1", "Acme Customer 2",
                             "Acme Customer 3", "Acme Customer 6", "Landline Lily"}) {
      consent(name, "marketing", "opted_in");
    }
    // Consent is held per purpose, so opting out of both takes two records.
    consent("Acme Customer 4", "marketing", "opted_out");
    consent("Acme Customer 4", "utility", "opted_out");
    // Utility messages never reach the landline, so only marketing ones fail on it.
    consent("Landline Lily", "utility", "opted_out");
  }

  // Records one consent for one purpose. The name must be known, since at() throws otherwise. Each
  // successful call also leaves an audit entry, which RolesAndWorkspaces counts.
  void consent(const std::string& name, const std::string& purpose, const std::string& status) {
    auto r = qt::put(srv, "/api/v1/whatsapp/consents",
                     {{"customer_id", ids.at(name)},
                      {"purpose", purpose},
                      {"status", status},
                      {"source", "desktop_campaign_create"}},
                     admin);
    EXPECT_EQ(r.status, 200) << r.raw;
  }

  // Creates a utility broadcast to all customers unless extra says otherwise: its top-level keys
  // replace the defaults. Answers the whole created broadcast, not just the id.
  Json draft(Json extra = Json::object()) {
    Json body{{"name", "Spring sale"},
              {"message_body", "Hello {{1}}, spring prices are here."},
              {"purpose", "utility"},
              {"audience_type", "all_customers"}};
    body.update(extra);
    auto r = srv.post(kBase, body, admin);
    EXPECT_EQ(r.status, 201) << r.raw;
    return r.body;
  }

  // Answers the body without checking the HTTP status, so a refused action shows up only through
  // the fields the caller compares.
  Json act(const std::string& id, const std::string& action, Json body = Json::object()) {
    return srv.post(kBase + "/" + id + "/" + action, body, admin).body;
  }

  // Builds the audience fields for draft, keeping the order of the names because the recipient
  // list follows it.
  Json selected(std::vector<std::string> names) {
    Json list = Json::array();
    for (const auto& n : names) list.push_back(ids.at(n));
    return {{"audience_type", "selected_customers"}, {"customer_ids", list}};
  }

  // A broadcast brought to a status through the endpoints.
  std::string in_status(const std::string& status) {
    Json extra = Json::object();
    // A mixed result needs one message that fails and one that goes through. The purpose is
    // marketing because Lily has opted out of utility and would otherwise never be tried.
    if (status == "requires_attention") {
      extra = selected({"Landline Lily", "Acme Customer 0"});
      extra["purpose"] = "marketing";
    }
    // With Nick alone nobody is eligible, so the send itself ends in failed and needs no further
    // step.
    if (status == "failed") extra = selected({"No Phone Nick"});
    std::string id = draft(extra)["id"];
    if (status == "ready") act(id, "prepare");
    if (status == "scheduled") act(id, "schedule", {{"scheduled_at", qt::later_iso(24)}});
    if (status == "cancelled") act(id, "cancel");
    // These five statuses all lie behind a send; the steps below then carry some of them further.
    // The default utility audience leaves Lily out, so complete-send ends in completed.
    if (status == "sending" || status == "paused" || status == "completed" ||
        status == "requires_attention" || status == "failed") {
      act(id, "send");
    }
    if (status == "paused") act(id, "pause");
    if (status == "completed" || status == "requires_attention") act(id, "complete-send");
    // Checks the starting point here, so a broken step is not mistaken for a wrong transition in
    // the calling test.
    EXPECT_EQ(srv.get(kBase + "/" + id, admin).body["status"], status);
    return id;
  }
};

// Reduces a broadcast to the counters compared as a block. The read count is left out and checked
// on its own.
Json counts(const Json& b) {
  Json out;
  for (const char* k : {"recipient_count", "eligible_count", "ineligible_count", "queued_count",
                        "sent_count", "delivered_count", "failed_count", "cancelled_count"}) {
    out[k] = b[k];
  }
  return out;
}

}  // namespace

TEST(Broadcasts, LifecycleTransitions) {
  TestServer srv;
  Acme acme(srv);
  // For each status: the actions allowed from it, and the status each leads to.
  const std::map<std::string, std::map<std::string, std::string>> allowed{
      {"draft",
       {{"edit", "draft"},
        {"prepare", "ready"},
        {"schedule", "scheduled"},
        {"send", "sending"},
        {"cancel", "cancelled"},
        {"delete", ""}}},
      {"ready",
       {{"edit", "draft"},
        {"prepare", "ready"},
        {"schedule", "scheduled"},
        {"send", "sending"},
        {"cancel", "cancelled"}}},
      {"scheduled",
       {{"edit", "scheduled"},
        {"prepare", "scheduled"},
        {"schedule", "scheduled"},
        {"send", "sending"},
        {"cancel", "cancelled"}}},
      {"sending", {{"complete-send", "completed"}, {"pause", "paused"}, {"cancel", "cancelled"}}},
      {"paused", {{"resume", "sending"}, {"cancel", "cancelled"}}},
      {"completed", {}},
      {"requires_attention", {{"send", "sending"}, {"cancel", "cancelled"}}},
      {"cancelled", {{"delete", ""}}},
      {"failed", {{"delete", ""}}},
  };
  // Nine actions against nine starting statuses make 81 pairs. A pair missing from the table above
  // is expected to be refused, so a new status or action needs its entry in both places.
  const char* actions[] = {"edit",  "prepare", "schedule", "send",  "complete-send",
                           "pause", "resume",  "cancel",   "delete"};
  for (const auto& [from, ok] : allowed) {
    for (const char* action : actions) {
      // A fresh broadcast for each pair, because a successful action would change the starting
      // status for the next one.
      std::string id = acme.in_status(from);
      std::string path = kBase + "/" + id;
      qt::Resp r;
      if (std::string(action) == "edit") {
        r = srv.patch(path, {{"name", "Edited"}}, acme.admin);
      } else if (std::string(action) == "delete") {
        r = qt::del(srv, path, acme.admin);
      } else {
        // Scheduling needs a future time. With the time missing, a refusal could come from the
        // input and not from the status.
        Json body = std::string(action) == "schedule" ? Json{{"scheduled_at", qt::later_iso(48)}}
                                                      : Json::object();
        r = srv.post(path + "/" + action, body, acme.admin);
        // prepare answers {broadcast, preview}
        if (r.body.contains("broadcast")) r.body = Json(r.body["broadcast"]);
      }
      // Three outcomes: no entry means refused with the status unchanged, an empty target means
      // the broadcast is gone, and any other target is the new status.
      auto it = ok.find(action);
      if (it == ok.end()) {
        EXPECT_EQ(r.status, 422) << from << " -> " << action << " " << r.raw;
        // The error names the status field, which tells a forbidden transition apart from bad
        // input, also answered with 422.
        EXPECT_EQ(r.body["detail"]["field"], "status") << from << " -> " << action;
        EXPECT_EQ(srv.get(path, acme.admin).body["status"], from) << "refused: unchanged";
      } else if (it->second.empty()) {
        EXPECT_EQ(r.status, 204) << from << " -> " << action << " " << r.raw;
        EXPECT_EQ(srv.get(path, acme.admin).status, 404);
      } else {
        EXPECT_EQ(r.status, 200) << from << " -> " << action << " " << r.raw;
        EXPECT_EQ(r.body["status"], it->second) << from << " -> " << action;
      }
    }
  }
  std::string done = acme.in_status("completed");
  auto refused = srv.post(kBase + "/" + done + "/cancel", Json::object(), acme.admin);
  EXPECT_EQ(refused.body["detail"]["message"], "A completed broadcast cannot be cancelled.");
}

TEST(Broadcasts, AudienceEligibilityAndConsent) {
  TestServer srv;
  Acme acme(srv);
  // Marketing to everyone: archived customers are left out; the rest need a phone and an
  // explicit opt-in.
  std::string id = acme.draft({{"purpose", "marketing"}})["id"];
  // max_preview limits only the preview list; the counters below still cover the whole audience.
  auto prepared = acme.act(id, "prepare", {{"max_preview", 3}});
  EXPECT_EQ(prepared["broadcast"]["status"], "ready");
  EXPECT_EQ(prepared["preview"].size(), 3u);
  // Customers 0 to 5, Nick and Lily make 8. Customers 0 to 3 and Lily are opted in, which gives 5.
  // Customer 4 opted out, customer 5 never answered and Nick has no phone, which gives 3.
  EXPECT_EQ(prepared["broadcast"]["recipient_count"], 8);
  EXPECT_EQ(prepared["broadcast"]["eligible_count"], 5);
  EXPECT_EQ(prepared["broadcast"]["ineligible_count"], 3);
  // Reason by customer id. An empty string marks an eligible recipient, while a missing key marks
  // a customer who is not a recipient at all.
  std::map<std::string, std::string> reason;
  // The Json(...) around the items makes a copy that lives as long as the loop; the response
  // itself is a temporary.
  for (const auto& r : Json(srv.get(kBase + "/" + id + "/recipients", acme.admin).body["items"])) {
    reason[r["customer_id"].get<std::string>()] =
        r["ineligibility_reason"].is_null() ? "" : r["ineligibility_reason"].get<std::string>();
    EXPECT_EQ(r["masked_recipient"].get<std::string>().find("700000"), std::string::npos)
        << "the number is masked";
  }
  // Uses count() because operator[] would insert the key and make an absent customer look
  // eligible.
  EXPECT_EQ(reason.count(acme.ids["Acme Customer 6"]), 0u);
  EXPECT_EQ(reason[acme.ids["Acme Customer 0"]], "");
  EXPECT_EQ(reason[acme.ids["Acme Customer 4"]], "opted_out");
  // Never having answered is reported differently from having opted out, though both block
  // marketing.
  EXPECT_EQ(reason[acme.ids["Acme Customer 5"]], "no_marketing_consent");
  EXPECT_EQ(reason[acme.ids["No Phone Nick"]], "missing_phone");

  // Utility messages only need the customer not to have opted out; a hand-picked archived
  // customer is kept as an ineligible recipient.
  std::string picked = acme.draft(acme.selected(
      {"Acme Customer 5", "Acme Customer 6", "Acme Customer 4", "No Phone Nick"}))["id"];
  auto p = acme.act(picked, "prepare")["broadcast"];
  // Only customer 5 is eligible: utility needs no opt-in. The other three are archived, opted out
  // and without a phone, and still count as recipients.
  EXPECT_EQ(p["recipient_count"], 4);
  EXPECT_EQ(p["eligible_count"], 1);
  auto items = srv.get(kBase + "/" + picked + "/recipients", acme.admin).body["items"];
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0]["customer_id"], acme.ids["Acme Customer 5"]) << "in the order picked";
  EXPECT_EQ(items[1]["ineligibility_reason"], "customer_archived");
  EXPECT_EQ(items[1]["consent_status_snapshot"], "unknown") << "opted in for marketing only";

  // A segment audience follows the segment's rules at send time.
  auto seg =
      srv.post("/api/v1/segments",
               {{"name", "Archived"},
                {"rules", {{{"field", "archived"}, {"operator", "equals"}, {"value", "true"}}}}},
               acme.admin);
  ASSERT_EQ(seg.status, 201) << seg.raw;
  // The rule matches archived customers, so the audience is customer 6 alone, someone an
  // all_customers broadcast would skip.
  auto to_seg = acme.draft({{"audience_type", "segment"}, {"segment_id", seg.body["id"]}});
  // Sent straight from draft: the audience is worked out by the send even when prepare was never
  // called.
  auto sent = acme.act(to_seg["id"], "send");
  EXPECT_EQ(sent["status"], "failed") << "its only member is archived";
  // The archived member is kept as an ineligible recipient, so the count is 1 and not 0 although
  // nothing can be sent.
  EXPECT_EQ(sent["recipient_count"], 1);
  EXPECT_EQ(sent["failure_reason"],
            "No eligible recipients: each needs a phone number and consent for this purpose.");
}

TEST(Broadcasts, CountersComeFromTheSimulatedDispatch) {
  TestServer srv;
  Acme acme(srv);
  std::string id = acme.draft({{"purpose", "marketing"}})["id"];
  auto sending = acme.act(id, "send");
  EXPECT_EQ(sending["status"], "sending");
  // Sending queues the eligible recipients and delivers nothing yet; complete-send then moves them
  // out of the queue.
  EXPECT_EQ(sending["queued_count"], 5);
  EXPECT_EQ(sending["sent_count"], 0);
  auto done = acme.act(id, "complete-send");
  EXPECT_EQ(done["status"], "requires_attention") << "the landline number failed";
  // The figures add up in two ways: 5 eligible and 3 ineligible make 8 recipients, and 4 sent and
  // 1 failed make the 5 eligible.
  EXPECT_EQ(counts(done), (Json{{"recipient_count", 8},
                                {"eligible_count", 5},
                                {"ineligible_count", 3},
                                {"queued_count", 0},
                                {"sent_count", 4},
                                {"delivered_count", 4},
                                {"failed_count", 1},
                                {"cancelled_count", 0}}));
  EXPECT_EQ(done["accepted_count"], done["sent_count"]);
  EXPECT_LE(done["read_count"].get<int>(), 4);
  // A broadcast that requires attention is not finished, so it has no completion time.
  EXPECT_TRUE(done["completed_at"].is_null());
  EXPECT_EQ(done["failure_reason"], "1 of 5 recipients failed: invalid recipient phone number.");
  // Counts the read recipients one by one, so the stored counter is checked against the rows it
  // sums up.
  int read = 0;
  for (const auto& r : Json(srv.get(kBase + "/" + id + "/recipients", acme.admin).body["items"])) {
    read += r["status"] == "read";
    if (r["customer_id"] == acme.ids["Landline Lily"]) {
      EXPECT_EQ(r["status"], "failed");
      EXPECT_EQ(r["last_error_code"], "invalid_recipient");
      EXPECT_EQ(r["attempt_count"], 1);
    }
  }
  EXPECT_EQ(done["read_count"], read);

  // A retry sends only the failed message again; the counts do not double.
  EXPECT_EQ(acme.act(id, "send")["queued_count"], 1);
  // Lily's number was not corrected, so the retry fails the same way. Equal counts show that the
  // failure is replaced and not added: 4 sent and 1 failed, as before.
  auto again = acme.act(id, "complete-send");
  EXPECT_EQ(counts(again), counts(done));
  EXPECT_EQ(again["status"], "requires_attention");

  // The list's summary carries the same figures.
  for (const auto& s : Json(srv.get(kBase, acme.admin).body["items"])) {
    // The list holds the same broadcast in shorter form, and other entries are skipped.
    if (s["id"] != id) continue;
    for (const char* k : {"recipient_count", "eligible_count", "sent_count", "delivered_count",
                          "read_count", "failed_count"}) {
      EXPECT_EQ(s[k], again[k]) << k;
    }
  }

  // Cancelling a paused send cancels what is still queued.
  std::string other = acme.draft()["id"];
  // This one is a utility send, so its five differ from the marketing five: customers 0, 1, 2, 3
  // and 5. Lily has opted out of utility, and customer 5 needs no opt-in.
  acme.act(other, "send");
  acme.act(other, "pause");
  auto cancelled = acme.act(other, "cancel");
  EXPECT_EQ(cancelled["cancelled_count"], 5) << "the five eligible ones were queued";
  EXPECT_EQ(cancelled["queued_count"], 0);
  EXPECT_EQ(cancelled["sent_count"], 0);
  auto timeline = cancelled["timeline_events"];
  // Created, sent, paused and cancelled make four events, listed newest first.
  ASSERT_EQ(timeline.size(), 4u);
  EXPECT_EQ(timeline[0]["event"], "cancelled");
  EXPECT_EQ(timeline[3]["event"], "created");
}

TEST(Broadcasts, BadInputIsRefusedAndNothingChanges) {
  TestServer srv;
  Acme acme(srv);
  std::string id = acme.draft()["id"];
  std::string path = kBase + "/" + id;
  auto past = srv.post(path + "/schedule", {{"scheduled_at", "2020-01-01T00:00:00Z"}}, acme.admin);
  EXPECT_EQ(past.status, 422);
  EXPECT_EQ(past.body["detail"]["message"], "Choose a time in the future.");
  auto bad_time = srv.post(path + "/schedule", {{"scheduled_at", "tomorrow"}}, acme.admin);
  EXPECT_EQ(bad_time.body["detail"]["field"], "scheduled_at");
  // Read back from the server to show that neither refused request stored a time or moved the
  // status.
  auto stored = srv.get(path, acme.admin).body;
  EXPECT_EQ(stored["status"], "draft");
  EXPECT_TRUE(stored["scheduled_at"].is_null());

  // One refused request. The body holds just the fields that differ from a valid one, and a null
  // message means that only the field name is checked.
  struct Case {
    Json body;
    const char* field;
    const char* message;
  } cases[] = {
      {{{"name", "<img src=x onerror=alert(1)>"}}, "name", "Broadcast name cannot contain HTML."},
      {{{"name", "  "}}, "name", "Name is required."},
      {{{"message_body", " "}}, "message_body", "Message body is required."},
      {{{"audience_type", "segment"}}, "segment_id", "Please select a segment."},
      {{{"audience_type", "segment"}, {"segment_id", "nope"}}, "segment_id", "Unknown segment."},
      {{{"audience_type", "selected_customers"}, {"customer_ids", Json::array()}},
       "customer_ids",
       "Select at least one customer."},
      {{{"audience_type", "selected_customers"}, {"customer_ids", {"nope"}}},
       "customer_ids",
       "Unknown customer."},
      {{{"variable_mappings", {{"1", "customer.password"}}}}, "variable_mappings", nullptr},
      {{{"delivery_mode", "whatsapp_cloud_template"}},
       "whatsapp_connection_id",
       "Select a WhatsApp connection."},
      {{{"delivery_mode", "whatsapp_cloud_template"},
        {"whatsapp_connection_id", "c1"},
        {"provider_template_id", "t1"}},
       "whatsapp_connection_id",
       "Unknown WhatsApp connection."},
      {{{"scheduled_at", "2001-01-01T00:00:00Z"}}, "scheduled_at", "Choose a time in the future."},
      {{{"purpose", "sales"}}, "purpose", "Purpose must be marketing or utility."},
  };
  for (const auto& c : cases) {
    // Starts from a valid broadcast and lays the case over it, so the error can come only from the
    // case. For example, a blank name replaces Valid while the message body stays good.
    Json body{{"name", "Valid"}, {"message_body", "Hi"}};
    body.update(c.body);
    auto r = srv.post(kBase, body, acme.admin);
    EXPECT_EQ(r.status, 422) << c.body << " " << r.raw;
    EXPECT_EQ(r.body["detail"]["field"], c.field) << c.body;
    if (c.message) {
      EXPECT_EQ(r.body["detail"]["message"], c.message) << c.body;
    }
  }
  // The refused requests above must not leave half-created rows behind.
  EXPECT_EQ(srv.get(kBase, acme.admin).body["total"], 1) << "only the first draft exists";
  // Edits go through the same name check as creation, and the stored name survives the refusal.
  auto html = srv.patch(path, {{"name", "<b>x</b>"}}, acme.admin);
  EXPECT_EQ(html.status, 422);
  EXPECT_EQ(srv.get(path, acme.admin).body["name"], "Spring sale");
}

TEST(Broadcasts, DuplicateIsStoredOnTheServer) {
  TestServer srv;
  Acme acme(srv);
  std::string id = acme.draft({{"description", "April"}})["id"];
  // The source is sent to its end first, so it has counters and a start time that the copy must
  // not inherit.
  acme.act(id, "send");
  acme.act(id, "complete-send");
  auto copy = srv.post(kBase + "/" + id + "/duplicate", Json::object(), acme.admin);
  ASSERT_EQ(copy.status, 201) << copy.raw;
  EXPECT_EQ(copy.body["name"], "Copy of Spring sale");
  EXPECT_EQ(copy.body["status"], "draft");
  EXPECT_EQ(copy.body["description"], "April");
  // Content is copied but results are not: no recipients, no start time, and a history that begins
  // with the copying.
  EXPECT_EQ(copy.body["recipient_count"], 0);
  EXPECT_TRUE(copy.body["started_at"].is_null());
  ASSERT_EQ(copy.body["timeline_events"].size(), 1u);
  EXPECT_EQ(copy.body["timeline_events"][0]["event"], "duplicated");
  EXPECT_EQ(copy.body["timeline_events"][0]["detail"], "Copied from Spring sale");
  EXPECT_EQ(srv.get(kBase, acme.admin).body["total"], 2) << "a reload still shows the copy";
  // The source is completed by now, so the copy is the only draft and comes first in the filtered
  // list.
  EXPECT_EQ(srv.get(kBase + "?status=draft", acme.admin).body["items"][0]["id"], copy.body["id"]);
  // The search ignores case: "copy of" finds "Copy of Spring sale" and not the source.
  EXPECT_EQ(srv.get(kBase + "?search=copy%20of", acme.admin).body["total"], 1);
  EXPECT_EQ(srv.get(kBase + "?audience_type=segment", acme.admin).body["total"], 0);
  // An unknown status is an error, not an empty list, so a mistyped filter is noticed.
  EXPECT_EQ(srv.get(kBase + "?status=bogus", acme.admin).status, 422);
}

TEST(Broadcasts, RolesAndWorkspaces) {
  TestServer srv(qt::engagement_seed());
  Acme acme(srv);
  std::string draft = acme.draft()["id"];
  std::string path = kBase + "/" + draft;
  std::string manager = srv.login("manager@acme.test");
  // The manager may cancel, as shown further down, but not delete; the two rights are separate.
  EXPECT_EQ(qt::del(srv, path, manager).status, 403) << "delete needs broadcasts.delete";
  for (const char* who : {"agent", "viewer"}) {
    std::string token = srv.login(std::string(who) + "@acme.test");
    // Agents and viewers can read the broadcast, so the 403 answers below concern the action and
    // not access to the workspace.
    EXPECT_EQ(srv.get(path, token).status, 200) << who;
    EXPECT_EQ(srv.post(kBase, {{"name", "x"}, {"message_body", "y"}}, token).status, 403);
    EXPECT_EQ(srv.post(path + "/cancel", Json::object(), token).status, 403) << who;
    EXPECT_EQ(srv.post(path + "/send", Json::object(), token).status, 403) << who;
    EXPECT_EQ(srv.post(path + "/duplicate", Json::object(), token).status, 403) << who;
  }
  // The earlier refusals must have left the draft untouched, or this cancel would not be allowed.
  auto cancelled = srv.post(path + "/cancel", Json::object(), manager);
  EXPECT_EQ(cancelled.status, 200);

  // For another workspace the broadcast does not exist: the answer is 404 where a colleague
  // without the right gets 403.
  std::string globex = srv.login("admin@globex.test", "globex");
  EXPECT_EQ(srv.get(kBase, globex).body["total"], 0);
  for (const char* action : {"send", "cancel", "duplicate", "prepare"}) {
    EXPECT_EQ(srv.post(path + "/" + action, Json::object(), globex).status, 404) << action;
  }
  EXPECT_EQ(srv.get(path + "/recipients", globex).status, 404);
  EXPECT_EQ(qt::del(srv, path, globex).status, 404);
  // A customer id from another workspace is refused with the same message as an id that was never
  // issued.
  auto theirs = srv.post(kBase,
                         {{"name", "x"},
                          {"message_body", "y"},
                          {"audience_type", "selected_customers"},
                          {"customer_ids", {acme.ids["Acme Customer 0"]}}},
                         globex);
  EXPECT_EQ(theirs.body["detail"]["message"], "Unknown customer.");
  auto consent =
      qt::put(srv, "/api/v1/whatsapp/consents",
              {{"customer_id", acme.ids["Acme Customer 5"]}, {"status", "opted_in"}}, globex);
  EXPECT_EQ(consent.status, 422);

  EXPECT_EQ(qt::del(srv, path, acme.admin).status, 204);
  std::string owner = srv.login("owner@acme.test");
  // Only successful actions are audited: the refused creates, cancels and deletes above leave
  // these counts at one each.
  EXPECT_EQ(qt::audit_count(srv, owner, "broadcast.created"), 1);
  EXPECT_EQ(qt::audit_count(srv, owner, "broadcast.cancelled"), 1);
  EXPECT_EQ(qt::audit_count(srv, owner, "broadcast.deleted"), 1);
  // All nine come from Acme's constructor: six marketing opt-ins, two opt-outs for customer 4 and
  // one for Lily. The refused request from globex adds nothing.
  EXPECT_EQ(qt::audit_count(srv, owner, "customer.consent_recorded"), 9);
}

TEST(Broadcasts, ShippedDemoHasEveryStatusWithHonestFigures) {
  TestServer srv(qt::shipped_demo());
  std::string token =
      qt::demo_login(srv, "manager@savanna-goods.example", "Savanna-Manager-2024", "savanna-goods");
  // A set, so several broadcasts with the same status count once.
  std::set<std::string> statuses;
  for (const auto& s : Json(srv.get(kBase, token).body["items"])) {
    statuses.insert(s["status"]);
    // The counters are read from the broadcast itself; the list is used to find the ids and
    // statuses.
    auto b = srv.get(kBase + "/" + s["id"].get<std::string>(), token).body;
    EXPECT_EQ(b["recipient_count"].get<int>(),
              b["eligible_count"].get<int>() + b["ineligible_count"].get<int>());
    // A message has to be delivered before it is read, and sent before it is delivered, so the
    // counters can only shrink along that path.
    EXPECT_LE(b["read_count"].get<int>(), b["delivered_count"].get<int>());
    EXPECT_LE(b["delivered_count"].get<int>(), b["sent_count"].get<int>());
    if (s["status"] == "completed") {
      EXPECT_GT(b["sent_count"].get<int>(), 0) << s["name"];
      EXPECT_EQ(b["failed_count"], 0) << s["name"];
    }
    if (s["status"] == "requires_attention") {
      EXPECT_GT(b["failed_count"].get<int>(), 0);
    }
  }
  // Nine is also the number of statuses in the LifecycleTransitions table, so a new status needs a
  // demo broadcast and a new figure here.
  EXPECT_EQ(statuses.size(), 9u);
  std::string lake = qt::demo_login(srv, "agent@lakeside-traders.example", "Lakeside-Agent-2024",
                                    "lakeside-traders");
  // The second demo workspace sees its own two broadcasts and none of the first one's.
  EXPECT_EQ(srv.get(kBase, lake).body["total"], 2);
}
