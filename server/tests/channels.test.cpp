/*
 * Runs the WhatsApp and Instagram connection endpoints over HTTP, with each test constructing its
 * own TestServer and logging in through it. The helpers build on one another: whatsapp() takes a
 * new connection as far as configured, active_whatsapp() carries it through verify and subscribe,
 * and consent_link() walks the Instagram login up to the Allow or Deny address. Tests feed the id
 * from one answer into the path of the next request, so the order of calls within a test is part
 * of what is checked. List totals assume a server that starts without connections.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>

#include "support.hpp"

using qt::Json;
using qt::Resp;
using qt::TestServer;

namespace {

// Both base paths are extended in the tests with an id and then an action such as /verify, so they
// must not end in a slash.
const std::string kWa = "/api/v1/whatsapp/connections";
const std::string kIg = "/api/v1/instagram/connections";
// The secrecy test searches answers, logs and database files for this exact text, so it has to be
// long and distinctive enough not to turn up by chance. It may hold no inner whitespace, which the
// token endpoint refuses.
const std::string kToken = "EAAGtestTokenValue0123456789abcdef";

// Takes extra by value and hands it back with the Authorization entry added. httplib::Headers is a
// multimap, so an Authorization entry already in extra would be kept beside the new one, not
// replaced.
httplib::Headers bearer(const std::string& token, httplib::Headers extra = {}) {
  extra.emplace("Authorization", "Bearer " + token);
  return extra;
}

// A WhatsApp connection driven the way the settings screen saves it.
Json whatsapp(TestServer& srv, const std::string& token, const std::string& name = "Sales line",
              const std::string& access_token = kToken) {
  // The checks in the helpers are EXPECT_*, because ASSERT_* needs a function returning void. A
  // failed step is therefore reported and the helper carries on with whatever the server answered.
  auto created = srv.post(kWa, {{"display_name", name}, {"environment", "test"}}, token);
  EXPECT_EQ(created.status, 201) << created.raw;
  std::string path = kWa + "/" + created.body["id"].get<std::string>();
  // The spaces around waba_id are deliberate input: the draft-to-active test later expects the
  // value back without them.
  auto updated = srv.patch(path,
                           {{"display_name", name},
                            {"waba_id", " 104857600123456 "},
                            {"phone_number_id", "109876543210987"},
                            {"phone_number", "+254 712 000 111"}},
                           token);
  EXPECT_EQ(updated.status, 200) << updated.raw;
  // An empty token has to stop here. The padding below would turn it into two spaces, which the
  // token endpoint answers with 422. The caller gets the record as patched.
  if (access_token.empty()) return updated.body;
  // Surrounding spaces must be accepted with 200, whereas whitespace inside a token is a 422 in
  // the bad-values test.
  auto tokened = srv.post(path + "/token", {{"access_token", " " + access_token + " "}}, token);
  EXPECT_EQ(tokened.status, 200) << tokened.raw;
  return tokened.body;
}

// Verify has to come before subscribe, since subscribing a connection that is merely configured
// answers 409. The subscribe answer is returned unchecked, so a failure there shows up in the
// calling test.
Json active_whatsapp(TestServer& srv, const std::string& token) {
  Json c = whatsapp(srv, token);
  std::string path = kWa + "/" + c["id"].get<std::string>();
  EXPECT_EQ(srv.post(path + "/verify", Json::object(), token).body["status"], "verified");
  return srv.post(path + "/subscribe", Json::object(), token).body;
}

// Reads in binary mode so that the bytes are compared as they lie on disk. A file that cannot be
// opened yields an empty string and no error, which lets the caller ask for a file that may not
// exist.
std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The leading [?&] ties the match to the start of a parameter, so asking for "id" does not match
// inside "connection_id". The value runs up to the next & and is not percent-decoded. A missing
// parameter and an empty one both give "". The name goes into the pattern as it is, so it must not
// contain regex characters.
std::string query_value(const std::string& url, const std::string& name) {
  std::smatch m;
  std::regex re("[?&]" + name + "=([^&]*)");
  return std::regex_search(url, m, re) ? m[1].str() : "";
}

// Connect, open the consent page as the browser would, and pick its Allow or Deny address.
std::string consent_link(TestServer& srv, const std::string& token, const std::string& button,
                         const std::string& origin = "http://127.0.0.1:4173") {
  auto connect =
      srv.call("GET", "/api/v1/instagram/oauth/connect", "", bearer(token, {{"Origin", origin}}));
  EXPECT_EQ(connect.status, 200) << connect.raw;
  std::string url = connect.body["authorization_url"];
  std::string prefix = "http://127.0.0.1:" + std::to_string(srv.port());
  // rfind with position 0 compares at the start of the string alone, so this is a prefix test: the
  // consent page must be on this very server and port, with state as its first parameter.
  EXPECT_EQ(url.rfind(prefix + "/api/v1/instagram/oauth/authorize?state=", 0), 0u) << url;
  // Cutting off the scheme, host and port leaves the path and query that srv.get takes. No bearer
  // token is sent, just as a browser following the address would have none.
  auto consent = srv.get(url.substr(prefix.size()));
  EXPECT_EQ(consent.status, 200);
  EXPECT_NE(consent.header("Content-Type").find("text/html"), std::string::npos);
  // This directive forbids other pages to embed the consent page in a frame, where a click on
  // Allow could be obtained under a disguise.
  EXPECT_NE(consent.header("Content-Security-Policy").find("frame-ancestors 'none'"),
            std::string::npos);
  std::smatch m;
  // Matches a link whose href is the last attribute and whose text begins right after it with the
  // button's name. A change to the page's markup, such as a class after href, would break this
  // lookup.
  std::regex link("href=\"([^\"]+)\">" + button + "<");
  EXPECT_TRUE(std::regex_search(consent.raw, m, link)) << consent.raw;
  // Inside an HTML attribute & is written as &amp;. A browser undoes that before following the
  // link, so the helper must do so too, or the later parameters would get wrong names.
  return std::regex_replace(m[1].str(), std::regex("&amp;"), "&");
}

}  // namespace

TEST(Channels, WhatsAppConnectionGoesFromDraftToActive) {
  TestServer srv;
  std::string token = srv.login("administrator@acme.test");
  auto created =
      srv.post(kWa, {{"display_name", "  Sales line "}, {"environment", "production"}}, token);
  ASSERT_EQ(created.status, 201) << created.raw;
  EXPECT_EQ(created.body["status"], "draft");
  EXPECT_EQ(created.body["display_name"], "Sales line");
  EXPECT_EQ(created.body["has_access_token"], false);

  // The helper creates a second connection, so the list total further down is 2. The first one
  // stays a draft.
  Json c = whatsapp(srv, token, "Support line");
  std::string path = kWa + "/" + c["id"].get<std::string>();
  EXPECT_EQ(c["status"], "configured");
  EXPECT_EQ(c["waba_id"], "104857600123456");
  EXPECT_EQ(c["phone_number"], "+254 712 000 111");
  EXPECT_EQ(c["environment"], "test");
  EXPECT_EQ(c["has_access_token"], true);
  // Having a token and identifiers makes the connection configured, but nothing has been checked
  // with the provider yet.
  EXPECT_TRUE(c["verified_at"].is_null());

  auto verified = srv.post(path + "/verify", Json::object(), token);
  ASSERT_EQ(verified.status, 200) << verified.raw;
  EXPECT_EQ(verified.body["status"], "verified");
  EXPECT_TRUE(verified.body["verified_business_name"].is_string());
  EXPECT_TRUE(verified.body["verified_at"].is_string());

  auto active = srv.post(path + "/subscribe", Json::object(), token);
  ASSERT_EQ(active.status, 200) << active.raw;
  EXPECT_EQ(active.body["status"], "active");
  EXPECT_EQ(active.body["subscription_status"], "subscribed");
  EXPECT_TRUE(active.body["subscribed_at"].is_string());
  // Reading the record back must give exactly the subscribe answer, which shows that the new state
  // was stored and not merely reported.
  EXPECT_EQ(srv.get(path, token).body, active.body);

  // New identifiers make the verification stale again.
  auto changed = srv.patch(path, {{"phone_number_id", "109876543219999"}}, token);
  EXPECT_EQ(changed.body["status"], "configured");
  EXPECT_TRUE(changed.body["verified_business_name"].is_null());
  // A name change alone keeps the state.
  srv.post(path + "/verify", Json::object(), token);
  // The verify call just before is needed because the changed phone_number_id had dropped the
  // status to configured. The result is verified and not active: verifying again does not bring
  // the subscription back.
  auto renamed = srv.patch(path, {{"display_name", "Renamed"}}, token);
  EXPECT_EQ(renamed.body["status"], "verified");

  // Moving to the other environment also needs a new check.
  auto moved = srv.patch(path, {{"environment", "production"}}, token);
  EXPECT_EQ(moved.body["environment"], "production");
  EXPECT_EQ(moved.body["status"], "configured");

  Json listed = srv.get(kWa, token).body;
  EXPECT_EQ(listed["total"], 2);
  // The audit list covers the whole workspace, so entries are narrowed to this connection's id.
  // The check below asks whether an action occurs at all; order and repeats do not matter.
  Json actions = Json::array();
  for (const auto& e : srv.get("/api/v1/audit", token).body) {
    if (e["entity_id"] == c["id"]) actions.push_back(e["action"]);
  }
  for (const char* a : {"whatsapp_connection.created", "whatsapp_connection.updated",
                        "whatsapp_connection.token_set", "whatsapp_connection.verified",
                        "whatsapp_connection.subscribed"}) {
    EXPECT_NE(std::find(actions.begin(), actions.end(), a), actions.end()) << a;
  }
}

TEST(Channels, AccessTokenIsNeverAnsweredLoggedOrStoredInTheClear) {
  TestServer srv;
  std::string token = srv.login("owner@acme.test");
  Json c = whatsapp(srv, token);
  std::string id = c["id"];
  auto ig = srv.post(kIg, {{"display_name", "Shop IG"}, {"environment", "production"}}, token);
  const std::string ig_token = "IGQVJtestInstagramToken987654321";
  srv.post(kIg + "/" + ig.body["id"].get<std::string>() + "/token", {{"access_token", ig_token}},
           token);

  // Joining the raw answers lets one search cover the lists, the single record and the audit
  // trail. Raw text is used so that a token under an unexpected field name would be found as well.
  std::string answers = srv.get(kWa, token).raw + srv.get(kWa + "/" + id, token).raw +
                        srv.get(kIg, token).raw + srv.get("/api/v1/audit", token).raw;
  for (const std::string& secret : {kToken, ig_token}) {
    EXPECT_EQ(answers.find(secret), std::string::npos);
    EXPECT_EQ(srv.logs().find(secret), std::string::npos);
    std::string stored;
    // SQLite in write-ahead mode keeps recent commits in the -wal file until a checkpoint moves
    // them into the main file, so reading server.db alone could miss a token that was just
    // written.
    for (const char* suffix : {"", "-wal"}) {
      stored += file_text(srv.dir() + "/server.db" + suffix);
    }
    // Without this check a wrong path would give an empty string, and the search below would pass
    // having looked at nothing.
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(stored.find(secret), std::string::npos) << "token stored in the clear";
  }
  // The sealed token still works: the provider accepts it.
  EXPECT_EQ(srv.post(kWa + "/" + id + "/verify", Json::object(), token).body["status"], "verified");
}

TEST(Channels, ProviderRefusalIsKeptOnTheRecord) {
  TestServer srv;
  std::string token = srv.login("owner@acme.test");
  Json c = whatsapp(srv, token, "Expired line", "invalid-token-0001");
  std::string path = kWa + "/" + c["id"].get<std::string>();
  auto failed = srv.post(path + "/verify", Json::object(), token);
  // The request itself succeeded even though the provider refused the token, so the answer is 200
  // and the failure is read from the record's status and last_error fields.
  ASSERT_EQ(failed.status, 200) << failed.raw;
  EXPECT_EQ(failed.body["status"], "error");
  EXPECT_EQ(failed.body["last_error_code"], "190");
  EXPECT_TRUE(failed.body["last_error_detail"].is_string());
  // A fresh token and a retry from the error state succeed and clear the error.
  srv.post(path + "/token", {{"access_token", kToken}}, token);
  auto retried = srv.post(path + "/verify", Json::object(), token);
  EXPECT_EQ(retried.body["status"], "verified");
  EXPECT_TRUE(retried.body["last_error_code"].is_null());
}

TEST(Channels, ActionsOutsideTheirStatusAreRefused) {
  TestServer srv;
  std::string token = srv.login("owner@acme.test");
  // Left as created, without identifiers or a token, so that verify has nothing to work with.
  std::string draft = srv.post(kWa, {{"display_name", "Draft"}}, token).body["id"];
  std::string configured = whatsapp(srv, token)["id"];
  std::string ig = srv.post(kIg, {{"display_name", "IG"}}, token).body["id"];
  // A 409 means that the connection exists but its status does not allow the action; a 404 means
  // that the id is not one of that channel's connections.
  struct Case {
    std::string path;
    int status;
  } cases[] = {
      {kWa + "/" + draft + "/verify", 409},
      {kWa + "/" + configured + "/subscribe", 409},
      {kWa + "/" + configured + "/templates/sync", 409},
      {kWa + "/" + configured + "/flows/keypair", 409},
      {kIg + "/" + ig + "/activate", 409},
      {kWa + "/" + ig + "/verify", 404},  // an Instagram id is no WhatsApp connection
      {kWa + "/unknown/verify", 404},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(srv.post(k.path, Json::object(), token).status, k.status) << k.path;
  }
  // Creating a flow needs a name in its body, so it stands apart from the table, whose requests
  // all send an empty object.
  auto flow = srv.post(kWa + "/" + configured + "/flows", {{"name", "Sign up"}}, token);
  EXPECT_EQ(flow.status, 409);
}

TEST(Channels, BadValuesAnswer422WithTheField) {
  TestServer srv;
  std::string token = srv.login("owner@acme.test");
  std::string wa = whatsapp(srv, token)["id"];
  std::string ig = srv.post(kIg, {{"display_name", "IG"}}, token).body["id"];
  // Each case breaks a single field and names it, so that the answer can be matched to the input
  // at fault. The last case shows that active cannot be set through /status, though disabled and
  // configured can.
  struct Case {
    std::string method, path;
    Json body;
    std::string field;
  } cases[] = {
      {"POST", kWa, {{"display_name", "   "}}, "display_name"},
      {"POST", kWa, {{"display_name", std::string(101, 'x')}}, "display_name"},
      {"POST", kWa, {{"display_name", "X"}, {"environment", "staging"}}, "environment"},
      {"PATCH", kWa + "/" + wa, {{"waba_id", "12ab"}}, "waba_id"},
      {"PATCH", kWa + "/" + wa, {{"phone_number_id", 42}}, "phone_number_id"},
      {"PATCH", kWa + "/" + wa, {{"phone_number", "call me"}}, "phone_number"},
      {"PATCH", kIg + "/" + ig, {{"ig_username", "has space"}}, "ig_username"},
      {"PATCH", kIg + "/" + ig, {{"environment", "live"}}, "environment"},
      {"POST", kWa + "/" + wa + "/token", {{"access_token", "  "}}, "access_token"},
      {"POST", kWa + "/" + wa + "/token", {{"access_token", "two words"}}, "access_token"},
      {"POST", kWa + "/" + wa + "/status", {{"status", "active"}}, "status"},
  };
  for (const auto& k : cases) {
    auto r = srv.call(k.method, k.path, k.body.dump(), bearer(token));
    EXPECT_EQ(r.status, 422) << k.path << " " << k.body.dump() << " " << r.raw;
    // A detail without a field entry reads as "" and fails the comparison with a plain message.
    EXPECT_EQ(r.body["detail"].value("field", ""), k.field) << k.body.dump();
  }
  // The refused "12ab" must not have replaced the stored value.
  EXPECT_EQ(srv.get(kWa + "/" + wa, token).body["waba_id"], "104857600123456");
}

TEST(Channels, RolesAndWorkspacesSeeOnlyWhatTheyMay) {
  TestServer srv;
  std::string owner = srv.login("owner@acme.test");
  std::string id = whatsapp(srv, owner)["id"];
  struct Case {
    std::string email;
    int list, create;
  } cases[] = {
      {"owner@acme.test", 200, 201},
      {"administrator@acme.test", 200, 201},
      {"agent@acme.test", 200, 403},  // the inbox and composer read connections
  };
  for (const auto& k : cases) {
    std::string t = srv.login(k.email);
    EXPECT_EQ(srv.get(kWa, t).status, k.list) << k.email;
    EXPECT_EQ(srv.post(kWa, {{"display_name", "By " + k.email}}, t).status, k.create) << k.email;
    // Whoever may create gets 200 from the managing calls, because those do not create a record.
    // For the agent, with create at 403, both calls must answer 403 too.
    int manage = k.create == 201 ? 200 : 403;
    EXPECT_EQ(srv.get("/api/v1/instagram/oauth/connect", t).status, manage) << k.email;
    EXPECT_EQ(srv.post(kWa + "/" + id + "/token", {{"access_token", kToken}}, t).status, manage)
        << k.email;
  }
  EXPECT_EQ(srv.get(kWa).status, 401);

  // An agent may list connections, so the refusals below come from the workspace and not from the
  // role. They are 404 and not 403, which keeps the other workspace from learning that the id
  // exists.
  std::string agent = srv.login("agent@globex.test", "globex");
  EXPECT_EQ(srv.get(kWa, agent).body["total"], 0);
  EXPECT_EQ(srv.get(kWa + "/" + id, agent).status, 404);
  EXPECT_EQ(srv.get(kWa + "/" + id + "/flows", agent).status, 404);
}

TEST(Channels, DeletingAndDisablingAConnection) {
  TestServer srv;
  std::string token = srv.login("owner@acme.test");
  std::string path = kWa + "/" + whatsapp(srv, token)["id"].get<std::string>();
  auto disabled = srv.post(path + "/status", {{"status", "disabled"}}, token);
  EXPECT_EQ(disabled.body["status"], "disabled");
  // A disabled connection has to be set back to configured before it can be verified again.
  EXPECT_EQ(srv.post(path + "/verify", Json::object(), token).status, 409);
  EXPECT_EQ(srv.post(path + "/status", {{"status", "configured"}}, token).body["status"],
            "configured");
  auto gone = srv.call("DELETE", path, "", bearer(token));
  EXPECT_EQ(gone.status, 204);
  EXPECT_EQ(srv.get(path, token).status, 404);
  // A repeated delete finds nothing and answers 404, so it is not silently treated as a success.
  EXPECT_EQ(srv.call("DELETE", path, "", bearer(token)).status, 404);
}

TEST(Channels, CreateIsIdempotentUnderOneKey) {
  TestServer srv;
  std::string token = srv.login("owner@acme.test");
  // The key, the body and the account must all stay the same for the second post to count as a
  // repeat. Equal ids and a total of 1 then show that a single connection was created.
  httplib::Headers h{{"X-Idempotency-Key", "create-wa-1"}};
  auto a = srv.post(kWa, {{"display_name", "Once"}}, token, h);
  auto b = srv.post(kWa, {{"display_name", "Once"}}, token, h);
  EXPECT_EQ(a.status, 201);
  EXPECT_EQ(a.body["id"], b.body["id"]);
  EXPECT_EQ(srv.get(kWa, token).body["total"], 1);
}

TEST(Channels, TemplatesSyncAndSupportedFilter) {
  TestServer srv;
  std::string token = srv.login("owner@acme.test");
  std::string path = kWa + "/" + active_whatsapp(srv, token)["id"].get<std::string>();
  // Subscribing does not fetch templates by itself; the list stays empty until the sync call.
  EXPECT_EQ(srv.get(path + "/templates", token).body["total"], 0);
  auto synced = srv.post(path + "/templates/sync", Json::object(), token);
  ASSERT_EQ(synced.status, 200) << synced.raw;
  Json all = srv.get(path + "/templates", token).body["items"];
  Json supported = srv.get(path + "/templates?supported_only=true", token).body["items"];
  // The synced set must include at least one template that the filter drops. If the sizes were
  // equal, the checks on the supported list would prove nothing about the filter.
  EXPECT_GT(all.size(), supported.size());
  ASSERT_FALSE(supported.empty());
  for (const auto& t : supported) {
    EXPECT_EQ(t["status"], "APPROVED") << t.dump();
    EXPECT_TRUE(t["variable_schema"].is_array());
  }
  // At least one supported template must need an image, which the broadcast test also relies on
  // for its media cases.
  bool image_header = false;
  for (const auto& t : supported) image_header |= t["required_media_type"] == "image";
  EXPECT_TRUE(image_header);
  // A second sync replaces, never duplicates.
  srv.post(path + "/templates/sync", Json::object(), token);
  EXPECT_EQ(srv.get(path + "/templates", token).body["items"].size(), all.size());
  // The flag takes true, and other spellings are refused instead of being read as false, which
  // would quietly return the unfiltered list.
  EXPECT_EQ(srv.get(path + "/templates?supported_only=yes", token).status, 422);
}

TEST(Channels, FlowsNeedAnUploadedKeyPairToPublish) {
  TestServer srv;
  std::string token = srv.login("owner@acme.test");
  std::string path = kWa + "/" + active_whatsapp(srv, token)["id"].get<std::string>();
  // Being active does not create a key pair, so the publish attempt further down must be refused
  // with 409.
  EXPECT_EQ(srv.get(path + "/flows/keypair", token).status, 404);
  auto flow = srv.post(path + "/flows", {{"name", "  Lead form "}}, token);
  ASSERT_EQ(flow.status, 201) << flow.raw;
  EXPECT_EQ(flow.body["name"], "Lead form");
  EXPECT_EQ(flow.body["status"], "draft");
  std::string flow_path = path + "/flows/" + flow.body["id"].get<std::string>();
  EXPECT_EQ(srv.post(flow_path + "/publish", Json::object(), token).status, 409);
  // Names are compared after trimming and without regard to case, so "lead FORM" collides with the
  // stored "Lead form". That is a 422, and no flow is added.
  EXPECT_EQ(srv.post(path + "/flows", {{"name", "lead FORM"}}, token).status, 422);

  auto key = srv.post(path + "/flows/keypair", Json::object(), token);
  ASSERT_EQ(key.status, 200) << key.raw;
  EXPECT_NE(key.body["public_key"].get<std::string>().find("BEGIN PUBLIC KEY"), std::string::npos);
  EXPECT_TRUE(key.body["uploaded_to_meta_at"].is_string());
  // PEM text of a private key carries the word PRIVATE in its header line, so this one search over
  // the raw answer covers it under whichever field it might appear.
  EXPECT_EQ(key.raw.find("PRIVATE"), std::string::npos);
  EXPECT_EQ(srv.get(path + "/flows/keypair", token).body, key.body);
  // Posting again makes a new pair instead of returning the existing one, so a caller that just
  // wants to read the key must use GET.
  auto rotated = srv.post(path + "/flows/keypair", Json::object(), token);
  EXPECT_NE(rotated.body["public_key"], key.body["public_key"]);

  auto published = srv.post(flow_path + "/publish", Json::object(), token);
  EXPECT_EQ(published.body["status"], "published");
  // From here the flow is fixed: a published flow can be neither published again nor renamed, but
  // it can be deprecated.
  EXPECT_EQ(srv.post(flow_path + "/publish", Json::object(), token).status, 409);
  EXPECT_EQ(srv.patch(flow_path, {{"name", "Late rename"}}, token).status, 409);
  EXPECT_EQ(srv.post(flow_path + "/deprecate", Json::object(), token).body["status"], "deprecated");

  // The provider's validation failure leaves a draft carrying the reason.
  auto bad = srv.post(path + "/flows", {{"name", "invalid survey"}}, token);
  auto refused = srv.post(path + "/flows/" + bad.body["id"].get<std::string>() + "/publish",
                          Json::object(), token);
  EXPECT_EQ(refused.body["status"], "draft");
  EXPECT_TRUE(refused.body["last_error_summary"].is_string());
  Json flows = srv.get(path + "/flows", token).body["items"];
  // Two flows, because the refused duplicate name left no record. The older one comes first, hence
  // deprecated at index 0.
  ASSERT_EQ(flows.size(), 2u);
  EXPECT_EQ(flows[0]["status"], "deprecated");
}

TEST(Channels, MediaListFiltersInOrder) {
  // The assets must be in the seed before the server is constructed, as it is handed the seed at
  // that point.
  Json seed = qt::test_seed();
  seed["workspaces"][0]["media_assets"] = {
      {{"original_filename", "a.jpg"}, {"media_type", "image"}, {"created_days_ago", 3}},
      {{"original_filename", "b.png"},
       {"media_type", "image"},
       {"status", "processing"},
       {"created_days_ago", 1}},
      {{"original_filename", "c.pdf"}, {"media_type", "document"}, {"created_days_ago", 2}}};
  // This asset belongs to the other workspace and must not appear in the lists below.
  seed["workspaces"][1]["media_assets"] = {{{"original_filename", "globex.jpg"}}};
  TestServer srv(seed);
  std::string token = srv.login("agent@acme.test");
  // Returns the file names in the order of the answer, so the comparisons check sorting as well as
  // filtering.
  auto names = [&](const std::string& query) {
    std::vector<std::string> out;
    auto r = srv.get("/api/v1/media" + query, token);
    EXPECT_EQ(r.status, 200) << query << " " << r.raw;
    for (const auto& m : r.body["items"]) out.push_back(m["original_filename"]);
    return out;
  };
  using V = std::vector<std::string>;
  // Newest first: b.png is 1 day old, c.pdf 2 and a.jpg 3. The asset still processing is included
  // unless ready_only=true is given.
  EXPECT_EQ(names(""), (V{"b.png", "c.pdf", "a.jpg"}));
  EXPECT_EQ(names("?ready_only=false"), (V{"b.png", "c.pdf", "a.jpg"}));
  // The type filter drops c.pdf and ready_only drops b.png, which is still processing, so a.jpg
  // alone remains.
  EXPECT_EQ(names("?media_type=image&ready_only=true&limit=50"), (V{"a.jpg"}));
  EXPECT_EQ(names("?limit=1"), (V{"b.png"}));
  for (const char* bad : {"?media_type=gif", "?limit=0", "?limit=abc", "?ready_only=1"}) {
    EXPECT_EQ(srv.get(std::string("/api/v1/media") + bad, token).status, 422) << bad;
  }
}

TEST(Channels, InstagramLoginRoundTrip) {
  TestServer srv;
  std::string token = srv.login("owner@acme.test");
  std::string allow = consent_link(srv, token, "Allow");
  // No bearer token goes with this request. The connection still has to land in the owner's
  // workspace, so the server must tie it to the earlier connect call through the link.
  auto back = srv.get(allow);
  ASSERT_EQ(back.status, 302) << back.raw;
  std::string location = back.header("Location");
  EXPECT_EQ(location.rfind("http://127.0.0.1:4173/app/settings/integrations?"
                           "instagram_oauth=success&connection_id=",
                           0),
            0u)
      << location;
  std::string id = query_value(location, "connection_id");
  // The login brings its own token and account id, so the connection is verified at once, without
  // a separate verify call.
  Json c = srv.get(kIg + "/" + id, token).body;
  EXPECT_EQ(c["status"], "verified");
  EXPECT_EQ(c["has_access_token"], true);
  EXPECT_TRUE(c["ig_user_id"].is_string());
  EXPECT_EQ(srv.post(kIg + "/" + id + "/activate", Json::object(), token).body["status"], "active");
  // The same answer replayed does nothing more.
  auto replay = srv.get(allow);
  // The replay still redirects, but with a failure reason, and the total of 1 shows that no second
  // connection was made.
  EXPECT_EQ(query_value(replay.header("Location"), "reason"), "oauth_failed");
  EXPECT_EQ(srv.get(kIg, token).body["total"], 1);
}

TEST(Channels, InstagramLoginFailuresReturnTheirReason) {
  TestServer srv;
  std::string token = srv.login("owner@acme.test");
  // Follows a link that must fail and returns the reason from the redirect. Checking
  // instagram_oauth=error first keeps a successful login from being taken for a failure without a
  // reason.
  auto reason_of = [&](const std::string& link) {
    auto r = srv.get(link);
    EXPECT_EQ(r.status, 302) << link;
    EXPECT_NE(r.header("Location").find("instagram_oauth=error"), std::string::npos);
    return query_value(r.header("Location"), "reason");
  };
  EXPECT_EQ(reason_of(consent_link(srv, token, "Deny")), "provider_denied");
  // A fresh link is fetched for each case, because an answered login cannot be used again and
  // would give oauth_failed whatever else was changed.
  std::string allow = consent_link(srv, token, "Allow");
  // The pattern includes the leading &, so it removes the parameter cleanly but relies on code not
  // being the first one in the query.
  EXPECT_EQ(reason_of(std::regex_replace(allow, std::regex("&code=[^&]*"), "")), "missing_code");
  allow = consent_link(srv, token, "Allow");
  // The state stays genuine and just the code is replaced, so the login is recognised and it is
  // the code that gets refused.
  EXPECT_EQ(reason_of(std::regex_replace(allow, std::regex("code=[^&]*"), "code=forged0000000000")),
            "oauth_failed");
  // None of the three failed logins may leave a connection behind, not even a draft.
  EXPECT_EQ(srv.get(kIg, token).body["total"], 0);

  // Unknown states get a page, never a redirect; a foreign origin is not returned to.
  EXPECT_EQ(srv.get("/api/v1/instagram/oauth/callback?state=nope&code=x").status, 400);
  EXPECT_EQ(srv.get("/api/v1/instagram/oauth/authorize?state=nope").status, 400);
  auto foreign = srv.get(consent_link(srv, token, "Deny", "https://evil.example"));
  EXPECT_EQ(foreign.header("Location").rfind("quorvia://app/app/settings/integrations?", 0), 0u)
      << foreign.header("Location");
}

TEST(Channels, CloudTemplateBroadcastsUseTheConnectionsRecords) {
  TestServer srv;
  std::string token = srv.login("owner@acme.test");
  Json active = active_whatsapp(srv, token);
  std::string id = active["id"];
  // A second connection that stops at configured, used to show that a broadcast needs an active
  // one.
  std::string configured = whatsapp(srv, token, "Not yet live")["id"];
  srv.post(kWa + "/" + id + "/templates/sync", Json::object(), token);
  std::string text_tpl, image_tpl, unsupported;
  auto listed = srv.get(kWa + "/" + id + "/templates", token);
  // Sorts the synced templates into three kinds, a later one overwriting an earlier one of the
  // same kind. Unsupported is tested first, so an unsupported image template never ends up in
  // image_tpl.
  for (const auto& t : listed.body["items"]) {
    if (!t["supported"].get<bool>())
      unsupported = t["id"];
    else if (t["required_media_type"] == "image")
      image_tpl = t["id"];
    else
      text_tpl = t["id"];
  }
  Json base{{"name", "Cloud"},
            {"message_body", "Hi there"},
            {"purpose", "utility"},
            {"delivery_mode", "whatsapp_cloud_template"},
            {"whatsapp_connection_id", id},
            {"provider_template_id", text_tpl}};
  // change holds the keys laid over the valid base, and field is the one the server must name. An
  // image template without media is reported against media_asset_id, since that is the value to
  // supply.
  struct Case {
    Json change;
    std::string field;
  } cases[] = {
      {{{"whatsapp_connection_id", configured}}, "whatsapp_connection_id"},
      {{{"provider_template_id", unsupported}}, "provider_template_id"},
      {{{"provider_template_id", image_tpl}}, "media_asset_id"},
      {{{"provider_template_id", image_tpl}, {"media_asset_id", "no-such-asset"}},
       "media_asset_id"},
  };
  for (const auto& k : cases) {
    // A new copy for each case keeps one case's change from carrying over into the next.
    Json body = base;
    body.update(k.change);
    auto r = srv.post("/api/v1/broadcasts", body, token);
    EXPECT_EQ(r.status, 422) << k.change << " " << r.raw;
    EXPECT_EQ(r.body["detail"].value("field", ""), k.field) << k.change;
  }
  // The unchanged base is accepted, which shows that the refusals above came from the changes and
  // not from the base itself.
  auto draft = srv.post("/api/v1/broadcasts", base, token);
  ASSERT_EQ(draft.status, 201) << draft.raw;
  auto sent = srv.post("/api/v1/broadcasts/" + draft.body["id"].get<std::string>() + "/send",
                       Json::object(), token);
  ASSERT_EQ(sent.status, 200) << sent.raw;
  // Send returns before the dispatch is done, so the status is sending and the final outcome has
  // to be polled for.
  EXPECT_EQ(sent.body["status"], "sending") << "queued for the connection's dispatch";
  std::string path = "/api/v1/broadcasts/" + draft.body["id"].get<std::string>();
  EXPECT_TRUE(qt::eventually([&] { return srv.get(path, token).body["status"] != "sending"; }))
      << "the queued dispatch settles it";
}
