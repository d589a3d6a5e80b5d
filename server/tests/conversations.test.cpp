/*
 * Exercises the conversations HTTP API against a live test server: listing and filters, text,
 * notes, media, delivery reports, assignment, status, read marks, roles, workspace isolation and
 * paging. Each test starts its own server, so nothing one test changes reaches another. Most go
 * through Fixture, which loads the small seed and logs in the acme owner; the shipped demo test
 * starts from the full demo data instead. Seeded conversations are known by customer name, so a
 * test first turns a name into an id with id_of and then calls the routes under it. Results are
 * checked mainly through the API, with the database file and media folder read directly where the
 * API does not show enough.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <set>
#include <tuple>
#include <vector>

#include "core/clock.hpp"
#include "support.hpp"

using qt::Json;
using qt::TestServer;

namespace {

const std::string kBase = "/api/v1/conversations";

// One seeded message. Within a conversation the messages run oldest first, so the last one
// supplies the list preview.
Json msg(const std::string& direction, const std::string& body) {
  return {{"direction", direction}, {"body", body}};
}

// acme: six conversations with known shapes; globex: one that acme must never reach.
Json seed() {
  // Workspace 0 is acme and workspace 1 is globex; the shared seed supplies their members, and
  // only the conversations are replaced here.
  Json s = qt::test_seed();
  // The expected sets and totals in the tests are worked out from these six shapes. Customers 0
  // and 4 are assigned, 0 and 3 have unread messages, 1 is pending and 2 is resolved; the rest
  // give no status and count as open. Customer 2 has no Instagram connection while customer 3 has
  // one, which decides whether a reply is accepted. Changing a field here means recounting those
  // expectations.
  s["workspaces"][0]["conversations"] = {
      {"list",
       {{{"customer", "Acme Customer 0"},
         {"channel", "whatsapp_mock"},
         {"unread", 3},
         {"assigned_to", "agent@acme.test"},
         {"messages", {msg("outbound", "Yes"), msg("inbound", "Is 100% cotton in stock?")}}},
        {{"customer", "Acme Customer 1"},
         {"channel", "whatsapp_cloud"},
         {"whatsapp_connection_id", "wa-1"},
         {"status", "pending"},
         {"messages", {msg("inbound", "Where is my order?")}}},
        {{"customer", "Acme Customer 2"},
         {"channel", "instagram_dm"},
         {"status", "resolved"},
         {"messages", {msg("inbound", "Thanks!")}}},
        {{"customer", "Acme Customer 3"},
         {"channel", "instagram_dm"},
         {"instagram_connection_id", "ig-1"},
         {"unread", 1},
         {"messages", {msg("inbound", "Price?")}}},
        {{"customer", "Acme Customer 4"},
         {"channel", "whatsapp_mock"},
         {"unreachable", true},
         {"assigned_to", "manager@acme.test"},
         {"messages", {msg("inbound", "Hello")}}},
        {{"customer", "Acme Customer 5"},
         {"channel", "facebook_page"},
         {"messages", {msg("inbound", "Hi from Messenger")}}}}}};
  // The word "Globex" is in both the customer name and the message, so an acme search for it would
  // find this row if workspaces leaked into each other.
  s["workspaces"][1]["conversations"] = {{"list",
                                          {{{"customer", "Globex Secret Customer"},
                                            {"channel", "whatsapp_mock"},
                                            {"messages", {msg("inbound", "Globex only")}}}}}};
  return s;
}

// A seeded server plus an owner session. The optional tweak changes the server settings before a
// test uses them, for instance to shorten the simulated delivery delays.
struct Fixture {
  explicit Fixture(const std::function<void(quorvia::Settings&)>& tweak = {})
      : srv(seed(), "", 0, tweak) {}
  // Must stay declared before owner: members are initialised in declaration order, and the login
  // needs a running server.
  TestServer srv;
  std::string owner = srv.login("owner@acme.test");

  // An empty token stands for the owner, so this helper cannot make an anonymous request; tests
  // for 401 call srv.get directly. A status other than 200 is recorded as a failure, but the body
  // is still returned and the test goes on.
  Json list(const std::string& query, const std::string& token = "") {
    auto r = srv.get(kBase + query, token.empty() ? owner : token);
    EXPECT_EQ(r.status, 200) << query << " " << r.raw;
    return r.body;
  }
  std::string id_of(const std::string& customer) {
    // 200 is the largest page the list accepts (201 is refused below), so one request covers the
    // whole seed.
    Json page = list("?limit=200");
    for (const auto& c : page["items"]) {
      if (c["customer_name"] == customer) return c["id"];
    }
    // Fails the test here, where the missing name is known, instead of leaving a puzzling 404 on a
    // later request made with an empty id.
    ADD_FAILURE() << "no conversation for " << customer;
    return "";
  }
  // Reads the thread as the owner without checking the status, so callers rely on their own checks
  // of the items.
  Json messages(const std::string& id) {
    return srv.get(kBase + "/" + id + "/messages", owner).body;
  }
  // Returns the whole response, since callers expect refusals as well as successes. An empty token
  // again means the owner.
  qt::Resp send(const std::string& id, const Json& body, const std::string& token = "") {
    return srv.post(kBase + "/" + id + "/messages", body, token.empty() ? owner : token);
  }
  // Looks the member up by email in the owner's team list. An unknown email gives an empty string
  // and records no failure.
  std::string membership(const std::string& email) {
    for (const auto& m : srv.get("/api/v1/team", owner).body) {
      if (m["email"] == email) return m["membership_id"];
    }
    return "";
  }
  // The provider's reports on one message, as the webhook events recorded them.
  std::vector<std::string> reports(const std::string& message_id) {
    // Opens a second connection to the database file while the server is still running on it. The
    // message id is matched against wamid, so this relies on the simulator using the message's own
    // id there.
    sqlite3* db = nullptr;
    std::vector<std::string> out;
    EXPECT_EQ(sqlite3_open((srv.dir() + "/server.db").c_str(), &db), SQLITE_OK);
    // The server may be writing at the same moment. Waiting up to five seconds for its lock avoids
    // an SQLITE_BUSY result, which would end the loop below early and look like missing reports.
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* st = nullptr;
    // Reports can share a created_at value when they arrive close together; rowid then keeps them
    // in insertion order, which the tests compare exactly.
    sqlite3_prepare_v2(db,
                       "SELECT status_value FROM channel_webhook_events WHERE wamid = ?1 AND "
                       "event_type = 'message_status' ORDER BY created_at, rowid",
                       -1, &st, nullptr);
    sqlite3_bind_text(st, 1, message_id.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(st) == SQLITE_ROW) {
      // The text pointer is valid only until the next step or finalize, so it is copied into a
      // string at once.
      out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
  }
};

// Collects the customer names of a page as a set. Order and duplicates are lost, so callers check
// the total or the position separately.
std::set<std::string> names(const Json& page) {
  std::set<std::string> out;
  for (const auto& c : page["items"]) out.insert(c["customer_name"].get<std::string>());
  return out;
}

// Builds a multipart/form-data body by hand, so tests can send parts a normal client would not.
// Each tuple is name, filename, content type and data; an empty filename or type leaves that piece
// of the header out. For example {"media_type", "", "", "image"} becomes a part with just a
// Content-Disposition line, a blank line and the word image.
std::string multipart(
    const std::vector<std::tuple<std::string, std::string, std::string, std::string>>& parts) {
  std::string body;
  for (const auto& [name, filename, type, data] : parts) {
    body += "--XbOuNdArY\r\nContent-Disposition: form-data; name=\"" + name + "\"";
    if (!filename.empty()) body += "; filename=\"" + filename + "\"";
    body += "\r\n";
    if (!type.empty()) body += "Content-Type: " + type + "\r\n";
    // The empty line ends the part's headers, and the final CRLF belongs to the next delimiter,
    // not to the data. That is why the stored size can be compared with kPng.size() exactly.
    body += "\r\n" + data + "\r\n";
  }
  // The two extra dashes mark the closing delimiter; without them the body is incomplete.
  return body + "--XbOuNdArY--\r\n";
}

qt::Resp upload(TestServer& srv, const std::string& token, const std::string& id,
                const std::string& body) {
  // The boundary named in the header must be the one multipart() writes, without its leading
  // dashes. Changing one means changing the other.
  return srv.call("POST", kBase + "/" + id + "/messages/media", body,
                  {{"Authorization", "Bearer " + token},
                   {"Content-Type", "multipart/form-data; boundary=XbOuNdArY"}});
}

// The eight-byte PNG signature followed by 64 filler bytes, 72 in all. It is not a decodable
// picture; the tests expect the signature to be enough for an upload declared as image/png.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, '\x01');

}  // namespace

TEST(Conversations, ListFiltersSearchAndOrder) {
  Fixture f;
  std::string agent = f.srv.login("agent@acme.test");
  Json all = f.list("");
  EXPECT_EQ(all["total"], 6);
  EXPECT_EQ(all["items"][0]["customer_name"], "Acme Customer 0") << "newest activity first";
  const Json& first = all["items"][0];
  EXPECT_EQ(first["unread_count"], 3);
  EXPECT_EQ(first["last_message_preview"], "Is 100% cotton in stock?");
  EXPECT_EQ(first["channel"], "whatsapp_mock");
  // The seed names the assignee by email, while the API answers with a membership id.
  EXPECT_TRUE(first["assigned_membership_id"].is_string());
  EXPECT_TRUE(first["facebook_page_connection_id"].is_null());

  // An empty token runs the query as the owner, as in Fixture::list.
  struct Case {
    std::string query, token;
    std::set<std::string> expected;
  };
  // The search rows check that SQL wildcards are taken literally. %25 decodes to a percent sign
  // and must match only customer 0, whose message contains "100%"; a lone underscore must match
  // nothing, where an unescaped LIKE would match every row. %2B is an encoded plus sign, since a
  // bare plus in a query string is commonly read as a space. assigned_only depends on who asks:
  // the agent has customer 0, the owner has nothing.
  std::vector<Case> cases = {
      {"?status=pending", "", {"Acme Customer 1"}},
      {"?status=all", "", names(all)},
      {"?unread_only=true", "", {"Acme Customer 0", "Acme Customer 3"}},
      {"?unassigned=true",
       "",
       {"Acme Customer 1", "Acme Customer 2", "Acme Customer 3", "Acme Customer 5"}},
      {"?assigned_only=true", agent, {"Acme Customer 0"}},
      {"?assigned_only=true", "", {}},
      {"?search=messenger", "", {"Acme Customer 5"}},
      {"?search=%25%20cotton", "", {"Acme Customer 0"}},
      {"?search=%25", "", {"Acme Customer 0"}},
      {"?search=_", "", {}},
      {"?search=%2B254700000004", "", {"Acme Customer 4"}},
      {"?status=open&unread_only=true&search=customer%203", "", {"Acme Customer 3"}},
  };
  for (const auto& c : cases) {
    Json page = f.list(c.query, c.token);
    EXPECT_EQ(names(page), c.expected) << c.query;
    // The set above hides duplicates, so a row counted twice, by a join for instance, shows up
    // here.
    EXPECT_EQ(page["total"], c.expected.size()) << c.query;
  }
  // Skipping four of six rows leaves two, while total still counts all matches and not just the
  // page.
  Json paged = f.list("?limit=2&offset=4");
  EXPECT_EQ(paged["items"].size(), 2u);
  EXPECT_EQ(paged["total"], 6);

  std::string customer = all["items"][1]["customer_id"];
  EXPECT_EQ(f.list("?customer_id=" + customer)["total"], 1);
  // Another member's assigned work, as the member page lists it.
  std::string assignee = first["assigned_membership_id"];
  EXPECT_EQ(names(f.list("?assigned_membership_id=" + assignee)),
            std::set<std::string>{"Acme Customer 0"});
  // An unknown member gives an empty list rather than an error, and the word "all" switches the
  // filter off.
  EXPECT_EQ(f.list("?assigned_membership_id=nobody")["total"], 0);
  EXPECT_EQ(f.list("?assigned_membership_id=all")["total"], 6);

  // Bad values are refused instead of being clamped or ignored. 0 and 201 lie just outside the
  // accepted page sizes, and the last entry is an overlong id.
  for (const char* bad :
       {"?status=closed", "?unread_only=yes", "?limit=0", "?limit=201", "?offset=-1",
        "?assigned_membership_id="
        "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
        "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"}) {
    EXPECT_EQ(f.srv.get(kBase + bad, f.owner).status, 422) << bad;
  }
}

TEST(Conversations, SendTextAndNotesKeepTextAndAnswerRetriesOnce) {
  Fixture f;
  std::string id = f.id_of("Acme Customer 1");
  // The markup must come back unchanged, neither escaped nor stripped; only the surrounding spaces
  // go.
  auto r = f.send(id, {{"body", "  <script>alert(1)</script> on its way  "},
                       {"message_type", "text"},
                       {"client_message_id", "c-1"}});
  ASSERT_EQ(r.status, 201) << r.raw;
  EXPECT_EQ(r.body["body"], "<script>alert(1)</script> on its way") << "stored as text, trimmed";
  EXPECT_EQ(r.body["direction"], "outbound");
  EXPECT_EQ(r.body["status"], "sent");
  EXPECT_EQ(r.body["simulated"], true);
  EXPECT_EQ(r.body["conversation_id"], id);
  EXPECT_TRUE(r.body["sender_user_id"].is_string());

  // A repeat of the same client_message_id answers 200 instead of 201 and returns the first
  // message, even though the text differs.
  auto again = f.send(id, {{"body", "different text"}, {"client_message_id", "c-1"}});
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(again.body["id"], r.body["id"]) << "the same client message is stored once";

  Json conv = f.list("?search=customer%201")["items"][0];
  EXPECT_EQ(conv["last_message_preview"], "<script>alert(1)</script> on its way");
  EXPECT_EQ(f.list("")["items"][0]["id"], id) << "the reply moves it to the top";

  auto note = f.send(id, {{"body", "Called them"}, {"message_type", "internal_note"}});
  ASSERT_EQ(note.status, 201);
  EXPECT_EQ(note.body["direction"], "internal");
  EXPECT_EQ(note.body["message_type"], "internal_note");
  EXPECT_EQ(f.list("?search=customer%201")["items"][0]["last_message_preview"],
            "<script>alert(1)</script> on its way")
      << "a note is not what the customer last saw";
  Json thread = f.messages(id);
  // The seeded question, the reply and the note make three. A fourth item would mean that the
  // retry had been stored.
  EXPECT_EQ(thread["items"].size(), 3u);
  EXPECT_EQ(thread["items"][2]["body"], "Called them");

  // Channels without a connection take notes but no reply.
  std::string ig = f.id_of("Acme Customer 2");
  auto refused = f.send(ig, {{"body", "hi"}});
  EXPECT_EQ(refused.status, 422);
  EXPECT_EQ(refused.body["detail"]["message"],
            "Instagram DM sending is not available for this conversation.");
  EXPECT_EQ(f.send(ig, {{"body", "note"}, {"message_type", "internal_note"}}).status, 201);
  // Customer 3 is on the same channel as customer 2 but has a connection, so it is the connection
  // and not the channel that allows a reply.
  EXPECT_EQ(f.send(f.id_of("Acme Customer 3"), {{"body", "hi"}}).status, 201);

  struct Bad {
    Json body;
    std::string field;
  };
  // Each row breaks one rule and names the field the error must point to. 4097 and 101 characters
  // are one past the accepted lengths, and a body of spaces counts as empty once trimmed.
  std::vector<Bad> bad = {
      {{{"body", "   "}}, "body"},
      {{{"body", std::string(4097, 'a')}}, "body"},
      {{{"body", 5}}, "body"},
      {Json::object(), "body"},
      {{{"body", "x"}, {"message_type", "image"}}, "message_type"},
      {{{"body", "x"}, {"client_message_id", std::string(101, 'c')}}, "client_message_id"},
  };
  for (const auto& b : bad) {
    auto res = f.send(id, b.body);
    EXPECT_EQ(res.status, 422) << b.body.dump().substr(0, 80);
    EXPECT_EQ(res.body["detail"]["field"], b.field);
  }
  EXPECT_EQ(f.send(id, {{"body", std::string(4096, 'a')}}).status, 201) << "the limit itself";
  // Either the 413 arrives or the server closes while the client is still sending.
  int huge = f.send(id, {{"body", std::string(2 * 1024 * 1024, 'a')}}).status;
  EXPECT_TRUE(huge == 413 || huge == 0) << huge;
  EXPECT_EQ(f.send("no-such-id", {{"body", "x"}}).status, 404);

  bool audited = false;
  for (const auto& e : f.srv.get("/api/v1/audit", f.owner).body) {
    audited = audited || e["action"] == "conversation.message_sent";
  }
  EXPECT_TRUE(audited);
}

TEST(Conversations, SimulatorDeliversReadsAndFailsUnreachableNumbers) {
  // Both delays are cut to a few hundredths of a second so that the delivered and read reports
  // arrive while the test waits.
  Fixture f([](quorvia::Settings& s) {
    s.delivered_after_ms = 30;
    s.read_after_ms = 60;
  });
  std::string id = f.id_of("Acme Customer 1");
  auto sent = f.send(id, {{"body", "Your parcel left"}});
  ASSERT_EQ(sent.status, 201) << sent.raw;
  EXPECT_EQ(sent.body["status"], "sent");
  std::string mid = sent.body["id"];
  // Reads the message's status through the API. It is called after the reports have been seen in
  // the database, so fetching the thread cannot be what moved the status on.
  auto status_of = [&] {
    Json thread = f.messages(id);
    for (const auto& m : thread["items"]) {
      if (m["id"] == mid) return m["status"].get<std::string>();
    }
    return std::string("missing");
  };
  // The provider's delivered and read reports arrive by themselves, without anyone reading.
  ASSERT_TRUE(qt::eventually([&] { return f.reports(mid).size() == 3; })) << f.reports(mid).size();
  EXPECT_EQ(f.reports(mid), (std::vector<std::string>{"sent", "delivered", "read"}));
  EXPECT_EQ(status_of(), "read");

  // The demo marks this customer's number unreachable: the send fails and retry shows it.
  std::string bad = f.id_of("Acme Customer 4");
  auto failed = f.send(bad, {{"body", "Hello again"}});
  ASSERT_EQ(failed.status, 201) << "the message is stored, its delivery failed";
  EXPECT_EQ(failed.body["status"], "failed");
  EXPECT_NE(failed.body["failure_reason"].get<std::string>().find("Recipient"), std::string::npos);
  // Built once and used for three retries: while the number is still unreachable, after it is
  // corrected, and after the message has gone out.
  std::string retry_path =
      kBase + "/" + bad + "/messages/" + failed.body["id"].get<std::string>() + "/retry";
  // The retry request itself succeeds with 200; the failed delivery shows in the message's status.
  auto still = f.srv.post(retry_path, Json::object(), f.owner);
  EXPECT_EQ(still.status, 200);
  EXPECT_EQ(still.body["status"], "failed");

  // Correct the number and the retry goes out.
  std::string customer = f.list("?search=customer%204")["items"][0]["customer_id"];
  auto fixed =
      f.srv.patch("/api/v1/customers/" + customer, {{"primary_phone", "+254711222333"}}, f.owner);
  ASSERT_EQ(fixed.status, 200) << fixed.raw;
  auto retried = f.srv.post(retry_path, Json::object(), f.owner);
  EXPECT_EQ(retried.status, 200);
  EXPECT_EQ(retried.body["status"], "sent");
  EXPECT_TRUE(retried.body["failure_reason"].is_null());
  // All five reports are looked up under one id, so a retry has to reuse the stored message and
  // add to its history rather than create a new one.
  std::string retried_id = retried.body["id"];
  EXPECT_TRUE(qt::eventually([&] { return f.reports(retried_id).size() == 5; }))
      << "failed twice, then sent, delivered and read";
  EXPECT_EQ(f.srv.post(retry_path, Json::object(), f.owner).status, 409)
      << "only a failed message is retried";
  EXPECT_EQ(f.srv.post(kBase + "/" + bad + "/messages/nope/retry", Json::object(), f.owner).status,
            404);
}

TEST(Conversations, MediaIsCheckedAndKeptInTheDataFolder) {
  Fixture f;
  std::string id = f.id_of("Acme Customer 1");
  // The filename tries to climb out of the media folder with ../ segments, and the caption has
  // spaces that must be trimmed like a text body.
  auto ok = upload(f.srv, f.owner, id,
                   multipart({{"media_type", "", "", "image"},
                              {"caption", "", "", " New stock "},
                              {"file", "../../etc/passwd.png", "image/png", kPng}}));
  ASSERT_EQ(ok.status, 201) << ok.raw;
  EXPECT_EQ(ok.body["message_type"], "image");
  EXPECT_EQ(ok.body["body"], "New stock");
  EXPECT_EQ(ok.body["media"]["mime_type"], "image/png");
  EXPECT_EQ(ok.body["media"]["size_bytes"], kPng.size());
  // Walks the whole media tree, whatever its subfolders. One upload has been made so far, so
  // exactly one file may exist, and its name must be the message id.
  std::size_t stored = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(f.srv.dir() + "/media")) {
    if (e.is_regular_file()) {
      ++stored;
      EXPECT_EQ(e.path().filename().string(), ok.body["id"].get<std::string>())
          << "stored under its id, never the client's name";
    }
  }
  EXPECT_EQ(stored, 1u);
  EXPECT_EQ(f.list("?search=customer%201")["items"][0]["last_message_preview"], "New stock");

  // A caption is optional: without one the message is stored with an empty body.
  auto no_caption = upload(f.srv, f.owner, id,
                           multipart({{"media_type", "", "", "document"},
                                      {"file", "notes.txt", "text/plain", "plain words"}}));
  EXPECT_EQ(no_caption.status, 201) << no_caption.raw;
  EXPECT_EQ(no_caption.body["body"], "");

  // An empty field means the error names none, and the check on it is skipped.
  struct Bad {
    std::string name, body;
    int status;
    std::string field;
  };
  // Each upload breaks one rule. The second declares image/png but does not start with the PNG
  // signature, and the third sends a real signature under the wrong media_type, so the error moves
  // from file to media_type. The large file is 16 MiB plus one byte, 16777217 in all, and gets 413
  // instead of 422.
  std::vector<Bad> cases = {
      {"executable",
       multipart({{"media_type", "", "", "document"},
                  {"file", "a.exe", "application/x-msdownload", "MZ"}}),
       422, "file"},
      {"png that is not",
       multipart({{"media_type", "", "", "image"}, {"file", "a.png", "image/png", "MZ not png"}}),
       422, "file"},
      {"type mismatch",
       multipart({{"media_type", "", "", "video"}, {"file", "a.png", "image/png", kPng}}), 422,
       "media_type"},
      {"unknown media type",
       multipart({{"media_type", "", "", "sticker"}, {"file", "a.png", "image/png", kPng}}), 422,
       "media_type"},
      {"no file", multipart({{"media_type", "", "", "image"}}), 422, "file"},
      {"empty file",
       multipart({{"media_type", "", "", "image"}, {"file", "a.png", "image/png", ""}}), 422,
       "file"},
      {"too large",
       multipart({{"media_type", "", "", "document"},
                  {"file", "big.txt", "text/plain", std::string(16 * 1024 * 1024 + 1, 'a')}}),
       413, "file"},
      {"not multipart", "{\"media_type\":\"image\"}", 400, ""},
  };
  for (const auto& c : cases) {
    // upload() always sends a multipart Content-Type, so the plain JSON body has to be posted
    // directly.
    auto r = c.name == "not multipart"
                 ? f.srv.call("POST", kBase + "/" + id + "/messages/media", c.body,
                              {{"Authorization", "Bearer " + f.owner}})
                 : upload(f.srv, f.owner, id, c.body);
    EXPECT_EQ(r.status, c.status) << c.name << " " << r.raw.substr(0, 200);
    if (!c.field.empty()) {
      EXPECT_EQ(r.body["detail"]["field"], c.field) << c.name;
    }
    // Holds for every row, including the one whose error names no field.
    EXPECT_TRUE(r.body.contains("detail")) << c.name;
  }
  EXPECT_EQ(
      upload(f.srv, f.owner, f.id_of("Acme Customer 2"),
             multipart({{"media_type", "", "", "image"}, {"file", "a.png", "image/png", kPng}}))
          .status,
      422)
      << "the channel check holds for media";
}

TEST(Conversations, AssignStatusAndReadMarking) {
  Fixture f;
  std::string id = f.id_of("Acme Customer 3");
  std::string agent = f.membership("agent@acme.test");
  auto assigned = f.srv.post(kBase + "/" + id + "/assign", {{"membership_id", agent}}, f.owner);
  ASSERT_EQ(assigned.status, 200) << assigned.raw;
  EXPECT_EQ(assigned.body["assigned_membership_id"], agent);
  EXPECT_NE(assigned.body["assigned_name"].get<std::string>().find("Tester"), std::string::npos);
  std::string agent_token = f.srv.login("agent@acme.test");
  // Customer 0 was assigned to the agent by the seed and customer 3 just now.
  EXPECT_EQ(names(f.list("?assigned_only=true", agent_token)),
            (std::set<std::string>{"Acme Customer 0", "Acme Customer 3"}));
  // An explicit null clears the assignment. Leaving the key out is a different case, refused with
  // 422 in the table below.
  auto cleared = f.srv.post(kBase + "/" + id + "/assign", {{"membership_id", nullptr}}, f.owner);
  EXPECT_TRUE(cleared.body["assigned_membership_id"].is_null());

  auto resolved = f.srv.post(kBase + "/" + id + "/status", {{"status", "resolved"}}, f.owner);
  EXPECT_EQ(resolved.body["status"], "resolved");
  // Customer 2 was seeded as resolved, and customer 3 has just joined it.
  EXPECT_EQ(f.list("?status=resolved")["total"], 2);

  auto read = f.srv.post(kBase + "/" + id + "/read", Json::object(), f.owner);
  EXPECT_EQ(read.body["unread_count"], 0);
  // Customer 3 started with one unread message; marking it read leaves customer 0 alone in the
  // filter.
  EXPECT_EQ(names(f.list("?unread_only=true")), std::set<std::string>{"Acme Customer 0"});

  struct Bad {
    std::string path;
    Json body;
    std::string field;
  };
  std::vector<Bad> bad = {
      {"/assign", {{"membership_id", "not-a-member"}}, "membership_id"},
      {"/assign", Json::object(), "membership_id"},
      {"/assign", {{"membership_id", 7}}, "membership_id"},
      {"/status", {{"status", "closed"}}, "status"},
      {"/status", Json::object(), "status"},
  };
  for (const auto& b : bad) {
    auto r = f.srv.post(kBase + "/" + id + b.path, b.body, f.owner);
    EXPECT_EQ(r.status, 422) << b.path << " " << b.body.dump();
    EXPECT_EQ(r.body["detail"]["field"], b.field);
  }
}

TEST(Conversations, RolesAndWorkspaceIsolation) {
  Fixture f;
  std::string id = f.id_of("Acme Customer 1");
  std::string viewer = f.srv.login("viewer@acme.test");
  std::string agent = f.srv.login("agent@acme.test");
  struct Case {
    std::string token, path;
    Json body;
    int status;
  };
  // The viewer rows send bodies that are valid, so 403 can come only from the role. The agent rows
  // show that the same kinds of request work for a role that may write.
  std::vector<Case> cases = {
      {viewer, "/messages", {{"body", "x"}}, 403},
      {viewer, "/assign", {{"membership_id", nullptr}}, 403},
      {viewer, "/status", {{"status", "open"}}, 403},
      {agent, "/messages", {{"body", "x"}}, 201},
      {agent, "/status", {{"status", "pending"}}, 200},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(f.srv.post(kBase + "/" + id + c.path, c.body, c.token).status, c.status) << c.path;
  }
  // A viewer may still read the list and the thread; an empty token is refused with 401.
  EXPECT_EQ(f.srv.get(kBase, viewer).status, 200);
  EXPECT_EQ(f.srv.get(kBase + "/" + id + "/messages", viewer).status, 200);
  EXPECT_EQ(f.srv.get(kBase, "").status, 401);

  std::string globex_owner = f.srv.login("agent@globex.test", "globex");
  Json theirs = f.srv.get(kBase, globex_owner).body;
  ASSERT_EQ(theirs["total"], 1);
  std::string foreign = theirs["items"][0]["id"];
  EXPECT_EQ(f.list("?search=globex")["total"], 0);
  // Another workspace's conversation answers 404, just as an unknown id does, so the reply does
  // not reveal that it exists.
  for (const auto& [method, path] :
       std::vector<std::pair<std::string, std::string>>{{"GET", "/messages"},
                                                        {"POST", "/messages"},
                                                        {"POST", "/assign"},
                                                        {"POST", "/status"},
                                                        {"POST", "/read"}}) {
    // One body carries the fields of all the POST routes, so none of them can refuse the request
    // for a missing field before the workspace check is seen.
    auto r =
        method == "GET"
            ? f.srv.get(kBase + "/" + foreign + path, f.owner)
            : f.srv.post(kBase + "/" + foreign + path,
                         {{"body", "x"}, {"status", "open"}, {"membership_id", nullptr}}, f.owner);
    EXPECT_EQ(r.status, 404) << method << " " << path;
  }
  // A member of another workspace cannot be assigned here.
  std::string globex_member;
  // The loop keeps the last member listed; it does not matter which one, as long as the id belongs
  // to globex.
  for (const auto& m : f.srv.get("/api/v1/team", globex_owner).body)
    globex_member = m["membership_id"];
  EXPECT_EQ(
      f.srv.post(kBase + "/" + id + "/assign", {{"membership_id", globex_member}}, f.owner).status,
      422);
}

TEST(Conversations, ThreadWindowsAndFlows) {
  Fixture f;
  std::string id = f.id_of("Acme Customer 1");
  // Five replies on top of the one seeded message give the six items expected below.
  for (int i = 0; i < 5; ++i) f.send(id, {{"body", "m" + std::to_string(i)}});
  Json whole = f.messages(id);
  ASSERT_EQ(whole["items"].size(), 6u);
  EXPECT_EQ(whole["has_more"], false);
  EXPECT_TRUE(whole["next_cursor"].is_null());
  EXPECT_EQ(whole["items"][0]["direction"], "inbound") << "oldest first";
  EXPECT_EQ(whole["items"][0]["status"], "received");

  // A limit picks the newest messages but still returns them oldest first, so this page is m3 and
  // then m4.
  Json last = f.srv.get(kBase + "/" + id + "/messages?limit=2", f.owner).body;
  ASSERT_EQ(last["items"].size(), 2u);
  EXPECT_EQ(last["items"][1]["body"], "m4");
  EXPECT_EQ(last["has_more"], true);
  std::string cursor = last["next_cursor"];
  // The cursor continues just before the page already read. Of six messages, two are gone and four
  // remain: the seeded one, m0, m1 and m2, with nothing overlapping or skipped.
  Json older = f.srv.get(kBase + "/" + id + "/messages?limit=10&before_id=" + cursor, f.owner).body;
  ASSERT_EQ(older["items"].size(), 4u);
  EXPECT_EQ(older["items"][3]["body"], "m2");
  EXPECT_EQ(older["has_more"], false);
  EXPECT_EQ(f.srv.get(kBase + "/" + id + "/messages?before_id=nope", f.owner).status, 422);
  EXPECT_EQ(f.srv.get(kBase + "/" + id + "/messages?limit=0", f.owner).status, 422);
  EXPECT_EQ(f.srv.get(kBase + "/nope/messages", f.owner).status, 404);

  auto flow =
      f.srv.post(kBase + "/" + id + "/messages/flow", {{"flow_definition_id", "f-1"}}, f.owner);
  EXPECT_EQ(flow.status, 422) << "no such published Flow";
  EXPECT_EQ(flow.body["detail"]["field"], "flow_definition_id");
  // The same unknown Flow id now gets the channel's message, so the channel is checked before the
  // Flow is looked up.
  auto ig = f.srv.post(kBase + "/" + f.id_of("Acme Customer 3") + "/messages/flow",
                       {{"flow_definition_id", "f-1"}}, f.owner);
  EXPECT_EQ(ig.body["detail"]["message"], "WhatsApp Flows are not available for this channel.");
}

TEST(Conversations, ShippedDemoHasEveryShape) {
  TestServer srv(qt::shipped_demo());
  // Returns an empty string when the login gives no token; the requests after it then fail their
  // checks.
  auto login = [&](const char* email, const char* password, const char* slug) {
    auto r = srv.post("/api/v1/auth/login",
                      {{"email", email}, {"password", password}, {"organization_slug", slug}});
    return r.body.value("access_token", "");
  };
  std::string token = login("owner@savanna-goods.example", "Savanna-Owner-2024", "savanna-goods");
  Json page = srv.get(kBase + "?limit=200", token).body;
  EXPECT_GE(page["total"].get<int>(), 200);
  for (const char* s : {"open", "pending", "resolved"}) {
    EXPECT_GT(srv.get(kBase + "?status=" + std::string(s), token).body["total"], 0) << s;
  }
  EXPECT_GT(srv.get(kBase + "?unread_only=true", token).body["total"], 0);
  EXPECT_GT(srv.get(kBase + "?unassigned=true", token).body["total"], 0);
  std::set<std::string> channels;
  std::size_t longest = 0;
  for (const auto& c : page["items"]) channels.insert(c["channel"].get<std::string>());
  // Only the three most recently active conversations are followed, so the demo's very long thread
  // has to be among them.
  for (int i = 0; i < 3; ++i) {
    std::string thread = kBase + "/" + page["items"][i]["id"].get<std::string>() + "/messages";
    Json m = srv.get(thread, token).body;
    EXPECT_LE(m["items"].size(), 50u) << "without a limit, the newest page only";
    std::size_t count = m["items"].size();
    // Walks back through the thread by cursor until the server says there is nothing older. The
    // empty-page assertion stops the test if has_more stayed true without progress, which could
    // otherwise loop forever.
    while (m["has_more"] == true) {
      m = srv.get(thread + "?limit=500&before_id=" + m["next_cursor"].get<std::string>(), token)
              .body;
      ASSERT_FALSE(m["items"].empty());
      count += m["items"].size();
    }
    longest = std::max(longest, count);
  }
  EXPECT_GE(longest, 4000u) << "one thread of several thousand messages, reached by cursor";
  EXPECT_TRUE(channels.count("instagram_dm") && channels.count("facebook_page") &&
              channels.count("whatsapp_mock"));
  std::string other =
      login("agent@lakeside-traders.example", "Lakeside-Agent-2024", "lakeside-traders");
  EXPECT_GT(srv.get(kBase, other).body["total"], 0);
}

TEST(Conversations, OneConversationByIdForLinksBeyondThePage) {
  Fixture f;
  std::string id = f.id_of("Acme Customer 3");
  // Keeps the list's version of the conversation, so the single-item answer can be compared with
  // it as a whole. A field added to one route and not to the other fails this test.
  Json listed, page = f.list("?limit=200");
  for (const auto& c : page["items"]) {
    if (c["id"] == id) listed = c;
  }
  auto r = f.srv.get(kBase + "/" + id, f.srv.login("viewer@acme.test"));
  ASSERT_EQ(r.status, 200) << r.raw;
  EXPECT_EQ(r.body, listed);
  EXPECT_EQ(r.body["unread_count"], 1);
  EXPECT_EQ(r.body["instagram_connection_id"], "ig-1");

  std::string globex = f.srv.login("agent@globex.test", "globex");
  std::string foreign = f.srv.get(kBase, globex).body["items"][0]["id"];
  struct Case {
    std::string path, token;
    int status;
  };
  // The last row asks for an acme conversation with a valid globex session: it gets 404, whereas
  // the same path with no token gets 401.
  for (const auto& c : std::vector<Case>{{"/" + foreign, f.owner, 404},
                                         {"/no-such-conversation", f.owner, 404},
                                         {"/" + id, "", 401},
                                         {"/" + id, globex, 404}}) {
    EXPECT_EQ(f.srv.get(kBase + c.path, c.token).status, c.status) << c.path;
  }
}
