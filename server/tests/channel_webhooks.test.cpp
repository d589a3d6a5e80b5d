// The endpoint the messaging providers post received messages to.
#include <sqlite3.h>

#include "core/crypto.hpp"
#include "engagement_support.hpp"

using qt::Json;
using qt::TestServer;

namespace {

const std::string kWa = "/api/v1/whatsapp/connections";
const std::string kIg = "/api/v1/instagram/connections";
// The signing secret that create() stores unless told otherwise and that signed_post() signs with.
// The two must agree or good posts would be refused.
const std::string kSecret = "acme-app-secret-5d1f7c2b";

// Builds the header value: "sha256=" followed by the hex HMAC of the body under the secret. It
// covers exact bytes, so even one added space needs a new signature.
std::string signature(const std::string& secret, const std::string& body) {
  return "sha256=" + quorvia::crypto::hex(quorvia::crypto::hmac_sha256(secret, body));
}

// Wraps one text message in the provider's nesting of entry, changes and value. The sender's
// number appears both in contacts, beside the profile name, and in the message.
Json whatsapp_post(const std::string& from, const std::string& name, const std::string& wamid,
                   const std::string& text) {
  return {{"object", "whatsapp_business_account"},
          {"entry",
           {{{"id", "104857600123456"},
             {"changes",
              {{{"field", "messages"},
                {"value",
                 {{"messaging_product", "whatsapp"},
                  {"contacts", {{{"wa_id", from}, {"profile", {{"name", name}}}}}},
                  {"messages",
                   {{{"from", from},
                     {"id", wamid},
                     {"type", "text"},
                     {"text", {{"body", text}}}}}}}}}}}}}}};
}

// Declaration order matters: creating the connection uses both srv and owner, so they must be
// initialised first.
struct Fixture {
  TestServer srv{qt::engagement_seed()};
  std::string owner = srv.login("owner@acme.test");
  std::string connection = create(kWa, owner, "Sales line");

  std::string create(const std::string& base, const std::string& token, const std::string& name,
                     const std::string& secret = kSecret) {
    auto r = srv.post(base, {{"display_name", name}}, token);
    EXPECT_EQ(r.status, 201) << r.raw;
    std::string id = r.body["id"];
    // The secret is set in a second call once the connection has an id. The answer tells that a
    // secret is set without giving it back.
    auto set = srv.post(base + "/" + id + "/webhook-secret", {{"app_secret", secret}}, token);
    EXPECT_EQ(set.status, 200) << set.raw;
    EXPECT_EQ(set.body["has_webhook_secret"], true);
    return id;
  }

  qt::Resp post(const std::string& provider, const std::string& id, const std::string& body,
                const std::string& sig) {
    httplib::Headers h{{"Content-Type", "application/json"}};
    // An empty signature leaves the header out altogether, which the endpoint answers with 401; a
    // header that is present but wrong gets 403.
    if (!sig.empty()) h.emplace("X-Hub-Signature-256", sig);
    return srv.call("POST", "/api/v1/webhooks/" + provider + "/" + id, body, h);
  }
  // Signs the same text it posts. Serialising an unchanged Json value twice gives identical bytes,
  // so the signature matches the body.
  qt::Resp signed_post(const std::string& provider, const std::string& id, const Json& body) {
    return post(provider, id, body.dump(), signature(kSecret, body.dump()));
  }

  // Reads one number straight from the server's database file, for facts the tests take from
  // storage and not from the API. It gives -1 when no row comes back, which includes SQL that
  // fails to prepare, so a bad query cannot pass for a count of zero.
  std::int64_t count(const std::string& sql) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open((srv.dir() + "/server.db").c_str(), &db), SQLITE_OK);
    // The server has the same file open, so wait up to five seconds for a lock instead of failing
    // at once.
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    std::int64_t n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
  }
  std::int64_t events() { return count("SELECT COUNT(*) FROM channel_webhook_events"); }
  std::int64_t messages() {
    return count("SELECT COUNT(*) FROM messages WHERE direction = 'inbound'");
  }

  // Finds a conversation by customer name among the first 200 the owner can list. A null result
  // means none was found, so tests check is_object() before reading fields from a new one.
  Json conversation_of(const std::string& customer) {
    Json listed = srv.get("/api/v1/conversations?limit=200", owner).body["items"];
    for (const auto& c : listed) {
      if (c["customer_name"] == customer) return c;
    }
    return nullptr;
  }
};

}  // namespace

TEST(ChannelWebhooks, SignedPostAppendsAnUnreadMessageOnce) {
  Fixture f;
  Json post = whatsapp_post("254733444555", "Wanjiru Otieno", "wamid.first", "Is the kettle back?");
  auto r = f.signed_post("whatsapp", f.connection, post);
  ASSERT_EQ(r.status, 200) << r.raw;
  EXPECT_EQ(r.body["received"], 1);

  // A new contact: a customer and a conversation on this connection, unread.
  Json c = f.conversation_of("Wanjiru Otieno");
  // Stop here if the conversation is missing, since the checks below read its ids to build further
  // requests.
  ASSERT_TRUE(c.is_object());
  EXPECT_EQ(c["channel"], "whatsapp_cloud");
  EXPECT_EQ(c["whatsapp_connection_id"], f.connection);
  EXPECT_EQ(c["unread_count"], 1);
  EXPECT_EQ(c["last_message_preview"], "Is the kettle back?");
  auto thread =
      f.srv.get("/api/v1/conversations/" + c["id"].get<std::string>() + "/messages", f.owner);
  ASSERT_EQ(thread.body["items"].size(), 1u);
  EXPECT_EQ(thread.body["items"][0]["direction"], "inbound");
  EXPECT_EQ(thread.body["items"][0]["status"], "received");
  auto customer = f.srv.get("/api/v1/customers/" + c["customer_id"].get<std::string>(), f.owner);
  // The provider sends bare digits, 254733444555, and the customer is stored with a leading plus.
  EXPECT_EQ(customer.body["primary_phone"], "+254733444555");
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM channel_webhook_events WHERE wamid = 'wamid.first' AND "
                    "event_type = 'messages' AND status_value = 'received' AND processed = 1"),
            1);

  // The provider posting again is recorded as a duplicate and appends nothing.
  auto again = f.signed_post("whatsapp", f.connection, post);
  // The same body, and so the same wamid, is posted twice. The unread count staying at 1 shows
  // that the repeat did not reach the thread.
  EXPECT_EQ(again.body["duplicates"], 1);
  EXPECT_EQ(f.conversation_of("Wanjiru Otieno")["unread_count"], 1);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM channel_webhook_events WHERE wamid = 'wamid.first' AND "
                    "skipped = 1"),
            1);

  // A known number writes into its customer's thread; no second customer is made.
  auto known = f.signed_post("whatsapp", f.connection,
                             whatsapp_post("254700000002", "Someone else", "wamid.2", "Hello"));
  EXPECT_EQ(known.status, 200) << known.raw;
  // 254700000002 is the number of the seeded Acme Customer 2. The match is on the number, so the
  // profile name "Someone else" is not taken up.
  Json existing = f.conversation_of("Acme Customer 2");
  ASSERT_TRUE(existing.is_object());
  EXPECT_EQ(existing["unread_count"], 1);
  EXPECT_TRUE(f.conversation_of("Someone else").is_null());

  // The secret is never answered or logged.
  std::string seen = f.srv.get(kWa + "/" + f.connection, f.owner).raw +
                     f.srv.get("/api/v1/audit", f.owner).raw + f.srv.logs();
  // One search covers the connection as its owner reads it, the audit trail and the server's log
  // output.
  EXPECT_EQ(seen.find(kSecret), std::string::npos);
}

TEST(ChannelWebhooks, InstagramSendersAreRememberedPerConnection) {
  Fixture f;
  std::string ig = f.create(kIg, f.owner, "Shop IG");
  // Each payload holds two items from sender 9001, a text and a read receipt. The received count
  // of 1 shows that the receipt is not taken as a message.
  auto message = [](const std::string& mid, const std::string& text) {
    return Json{{"object", "instagram"},
                {"entry",
                 {{{"id", "17841400000001234"},
                   {"messaging",
                    {{{"sender", {{"id", "9001"}}}, {"message", {{"mid", mid}, {"text", text}}}},
                     {{"sender", {{"id", "9001"}}}, {"read", {{"mid", "older"}}}}}}}}}};
  };
  ASSERT_EQ(f.signed_post("instagram", ig, message("m1", "Hi")).body["received"], 1);
  ASSERT_EQ(f.signed_post("instagram", ig, message("m2", "Still there?")).body["received"], 1);
  // The payload has no profile name, so the customer is named after the sender id.
  Json c = f.conversation_of("Instagram contact 9001");
  ASSERT_TRUE(c.is_object());
  EXPECT_EQ(c["channel"], "instagram_dm");
  EXPECT_EQ(c["unread_count"], 2) << "the second message joins the same thread";
}

TEST(ChannelWebhooks, UnsignedForeignUnknownAndMalformedPostsRecordNothing) {
  Fixture f;
  std::string globex_admin = f.srv.login("admin@globex.test", "globex");
  std::string foreign_secret = "globex-app-secret-77aa01";
  // The second connection has a secret of its own, so a signature can be valid for one workspace
  // and wrong for the other.
  std::string globex = f.create(kWa, globex_admin, "Globex line", foreign_secret);
  std::string good = whatsapp_post("254733444555", "Eve", "wamid.x", "hi").dump();
  struct Case {
    std::string provider, id, body, sig;
    int status;
  };
  // Most cases spoil one part of a good post: the signature, the bytes it covers, its prefix, the
  // connection id or the provider. The sha1 case keeps the correct digest, as substr(7) cuts off
  // just "sha256=". The last three are signed correctly, so their 422 is about the content and
  // shows that the signature was accepted first.
  std::vector<Case> cases = {
      {"whatsapp", f.connection, good, "", 401},
      {"whatsapp", f.connection, good, "sha256=" + std::string(64, '0'), 403},
      {"whatsapp", f.connection, good, signature(foreign_secret, good), 403},
      {"whatsapp", f.connection, good + " ", signature(kSecret, good), 403},
      {"whatsapp", f.connection, good, "sha1=" + signature(kSecret, good).substr(7), 403},
      {"whatsapp", "no-such-connection", good, signature(kSecret, good), 404},
      {"instagram", f.connection, good, signature(kSecret, good), 404},
      {"messenger", f.connection, good, signature(kSecret, good), 404},
      {"whatsapp", globex, good, signature(kSecret, good), 403},
      {"whatsapp", f.connection, "not json", signature(kSecret, "not json"), 422},
      {"whatsapp", f.connection, "[]", signature(kSecret, "[]"), 422},
      {"whatsapp", f.connection, "{}", signature(kSecret, "{}"), 422},
  };
  Json nameless = whatsapp_post("254733444555", "Eve", "wamid.y", "hi");
  // The message id is removed before the body is signed, so the signature is right and the missing
  // id alone causes the 422.
  nameless["entry"][0]["changes"][0]["value"]["messages"][0].erase("id");
  cases.push_back(
      {"whatsapp", f.connection, nameless.dump(), signature(kSecret, nameless.dump()), 422});
  // Counts are taken after setup and before the posts, so rows already present do not affect the
  // comparison.
  auto events = f.events();
  auto inbound = f.messages();
  for (const auto& k : cases) {
    auto r = f.post(k.provider, k.id, k.body, k.sig);
    EXPECT_EQ(r.status, k.status) << k.provider << " " << k.body.substr(0, 30) << " " << r.raw;
  }
  EXPECT_EQ(f.events(), events) << "no refused post is recorded";
  EXPECT_EQ(f.messages(), inbound);
  // The sender in the good body is called Eve; finding no such conversation confirms that no
  // refused post reached the inbox.
  EXPECT_TRUE(f.conversation_of("Eve").is_null());

  // The secret is set by those who manage the channels only, and must look like one.
  std::string agent = f.srv.login("agent@acme.test");
  EXPECT_EQ(
      f.srv.post(kWa + "/" + f.connection + "/webhook-secret", {{"app_secret", kSecret}}, agent)
          .status,
      403);
  EXPECT_EQ(
      f.srv.post(kWa + "/" + f.connection + "/webhook-secret", {{"app_secret", "short"}}, f.owner)
          .status,
      422);
  // The owner may set secrets in their own workspace, but Globex's connection answers 404, as an
  // unknown id would.
  EXPECT_EQ(
      f.srv.post(kWa + "/" + globex + "/webhook-secret", {{"app_secret", kSecret}}, f.owner).status,
      404);
}
