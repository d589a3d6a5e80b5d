/*
 * Tests the copilot HTTP API against a live test server, first with the built-in provider and then
 * with an HTTP provider played by StubProvider. The stub listens on a loopback port, records what
 * the server sent, and answers, refuses or stalls as the test tells it to. Most tests follow the
 * order the API requires: connect as the owner, then chat or draft, then read readiness and usage
 * to see what was recorded. The usage figures are running totals, so adding or removing a request
 * in a test changes the numbers expected later in it.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "support.hpp"

using qt::Json;
using qt::TestServer;

namespace {

const std::string kBase = "/api/v1/copilot";
// A distinctive value, so that finding it in a response or in the logs can only mean that the key
// leaked.
const char* const kKey = "sk-test-6b1f0e-secret";

// The acme conversation ends on a customer question for the draft to answer. The globex one has no
// messages and exists to be refused to acme members.
Json seed() {
  Json s = qt::test_seed();
  s["workspaces"][0]["conversations"] = {
      {"list",
       {{{"customer", "Acme Customer 0"},
         {"messages", {{{"direction", "inbound"}, {"body", "How much is delivery?"}}}}}}}};
  s["workspaces"][1]["conversations"] = {
      {"list", {{{"customer", "Globex Secret Customer"}, {"messages", Json::array()}}}}};
  return s;
}

// Takes the first listed conversation. Each workspace is seeded with exactly one, so this is
// unambiguous.
std::string first_conversation(TestServer& srv, const std::string& token) {
  auto r = srv.get("/api/v1/conversations", token);
  EXPECT_EQ(r.status, 200) << r.raw;
  return r.body["items"][0]["id"];
}

// An OpenAI-compatible endpoint on a loopback port whose answer the test chooses.
class StubProvider {
 public:
  // hang accepts the request and holds the answer back, which is how the tests provoke a client
  // timeout.
  enum class Mode { ok, unauthorized, rate_limited, hang };

  // Registers the handler, binds a free port and starts the accept loop on its own thread. The
  // handler therefore runs on server threads while the test thread changes the mode and reads the
  // recordings.
  StubProvider() {
    server_.Post("/v1/chat/completions", [this](const httplib::Request& req,
                                                httplib::Response& res) {
      Mode mode;
      {
        // Everything shared is recorded and the mode copied under the lock, which is then dropped.
        // The hang branch locks mu_ again, and a std::mutex must not be locked twice by one
        // thread.
        std::lock_guard lock(mu_);
        last_auth_ = req.get_header_value("Authorization");
        last_body_ = req.body;
        ++calls_;
        mode = mode_;
      }
      if (mode == Mode::hang) {
        // Held until the test ends, well past the client's timeout.
        std::unique_lock lock(mu_);
        // Waiting releases mu_, so set() and the getters keep working while a request is held. The
        // predicate guards against spurious wakeups, and the ten-second cap ends the wait even if
        // nothing releases it.
        released_.wait_for(lock, std::chrono::seconds(10), [this] { return release_; });
        return;
      }
      if (mode == Mode::unauthorized) {
        res.status = 401;
        res.set_content(R"({"error":{"message":"bad key"}})", "application/json");
        return;
      }
      if (mode == Mode::rate_limited) {
        res.status = 429;
        return;
      }
      // The reply has spaces at both ends to show that the server trims it. The usage figures, 321
      // in and 4 out, are the ones summed in the usage checks.
      res.set_content(R"({"choices":[{"message":{"role":"assistant","content":" Stub says hi "}}],)"
                      R"("usage":{"prompt_tokens":321,"completion_tokens":4,"total_tokens":325}})",
                      "application/json");
    });
    // Binding happens before the thread starts, so the port is known by the time url() can be
    // called.
    port_ = server_.bind_to_any_port("127.0.0.1");
    // Bound already: connections wait in the backlog until the loop accepts them.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  // The order matters: the flag is set under the lock and waiters are woken first, so a request
  // held in hang mode can finish at once instead of sitting out its ten seconds. Then the server
  // is stopped, and the thread is joined, because destroying a joinable std::thread ends the
  // program.
  ~StubProvider() {
    {
      std::lock_guard lock(mu_);
      release_ = true;
    }
    released_.notify_all();
    server_.stop();
    thread_.join();
  }
  // Ends in a slash after /v1, so the server has to join it with chat/completions without doubling
  // or dropping the slash.
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/v1/"; }
  // Applies to requests that arrive afterwards; one already being handled keeps the mode it
  // copied.
  void set(Mode m) {
    std::lock_guard lock(mu_);
    mode_ = m;
  }
  std::string last_auth() {
    std::lock_guard lock(mu_);
    return last_auth_;
  }
  std::string last_body() {
    std::lock_guard lock(mu_);
    return last_body_;
  }
  int calls() {
    std::lock_guard lock(mu_);
    return calls_;
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  // Guards release_, mode_, the recordings and calls_. port_ needs no lock, since it is written
  // once before the thread starts.
  std::mutex mu_;
  std::condition_variable released_;
  bool release_ = false;
  Mode mode_ = Mode::ok;
  std::string last_auth_, last_body_;
  int calls_ = 0;
};

// The smallest valid chat: a single user message.
Json ask(const std::string& question) {
  return {{"messages", {{{"role", "user"}, {"content", question}}}}};
}

}  // namespace

TEST(Copilot, BuiltinProviderIsLabelledAndDraftsLiveUntilResolved) {
  TestServer srv(seed());
  std::string owner = srv.login("owner@acme.test");
  std::string agent = srv.login("agent@acme.test");

  Json before = srv.get(kBase + "/readiness", agent).body;
  EXPECT_EQ(before["configured"], false);
  EXPECT_EQ(before["status"], "not_configured");
  // The agent may use the copilot, so the refusal is 409 for the missing connection and not 403.
  EXPECT_EQ(srv.post(kBase + "/chat", ask("hi"), agent).status, 409) << "not connected yet";
  EXPECT_EQ(srv.post(kBase + "/connect", Json::object(), agent).status, 403)
      << "copilot.use alone does not connect";

  auto connected = srv.post(kBase + "/connect", Json::object(), owner);
  ASSERT_EQ(connected.status, 200) << connected.raw;
  EXPECT_EQ(connected.body["configured"], true);
  EXPECT_EQ(connected.body["enabled"], true);
  EXPECT_EQ(connected.body["status"], "ready");
  EXPECT_NE(connected.body["provider_type"].get<std::string>().find("Built-in"), std::string::npos);
  EXPECT_NE(connected.body["message"].get<std::string>().find("No AI model is used"),
            std::string::npos);
  EXPECT_EQ(connected.body["automatic_send_enabled"], false);

  auto chat = srv.post(kBase + "/chat", ask("How many unread conversations?"), agent);
  ASSERT_EQ(chat.status, 200) << chat.raw;
  // The seed sets no unread counts, so the built-in answer must say 0.
  EXPECT_EQ(chat.body["reply"], "There are 0 conversations with unread messages.");
  // The built-in provider reports no usage: one token per four characters, rounded up.
  Json counted = srv.get(kBase + "/usage", agent).body;
  EXPECT_EQ(counted["output_tokens"], 12) << "48 characters answered";
  // 30 / 4 rounds up to 8, so a count above 8 shows that more than the question is counted as
  // input.
  EXPECT_GT(counted["input_tokens"].get<int>(), 8) << "the question alone is 30 characters";

  std::string conversation = first_conversation(srv, agent);
  std::string path = kBase + "/conversations/" + conversation + "/draft";
  // Two drafts are made for the same conversation without resolving the first: the text must
  // match, but each is stored under its own id.
  auto d1 = srv.post(path, Json::object(), agent);
  auto d2 = srv.post(path, Json::object(), agent);
  ASSERT_EQ(d1.status, 201) << d1.raw;
  EXPECT_EQ(d1.body["status"], "pending");
  EXPECT_EQ(d1.body["body"], d2.body["body"]) << "deterministic";
  EXPECT_NE(d1.body["id"], d2.body["id"]);
  EXPECT_NE(d1.body["body"].get<std::string>().find("Hello Acme"), std::string::npos);
  EXPECT_NE(d1.body["body"].get<std::string>().find("price"), std::string::npos)
      << "answers the customer's last question: " << d1.body["body"];
  EXPECT_EQ(srv.post(kBase + "/conversations/nope/draft", Json::object(), agent).status, 404);

  std::string globex = srv.login("agent@globex.test", "globex");
  std::string foreign = first_conversation(srv, globex);
  EXPECT_EQ(srv.post(kBase + "/conversations/" + foreign + "/draft", Json::object(), agent).status,
            404);

  Json pending = srv.get(kBase + "/drafts?conversation_id=" + conversation, agent).body;
  EXPECT_EQ(pending["total"], 2);
  std::string id = d1.body["id"];
  // Resolves a draft as the agent and returns just the status code.
  auto resolve = [&](const std::string& draft, const std::string& status) {
    return srv.post(kBase + "/drafts/" + draft + "/resolve", {{"status", status}}, agent).status;
  };
  // The first resolution is final. Repeating it answers 204 again, switching to the other outcome
  // is a conflict, and a status outside the known ones is refused as bad input.
  EXPECT_EQ(resolve(id, "accepted"), 204);
  EXPECT_EQ(resolve(id, "accepted"), 204) << "resolving twice changes nothing";
  EXPECT_EQ(resolve(id, "discarded"), 409);
  EXPECT_EQ(resolve(id, "sent"), 422);
  EXPECT_EQ(resolve("nope", "accepted"), 404);
  // Without a status filter the list shows pending drafts, so of the two only d2 is left.
  EXPECT_EQ(srv.get(kBase + "/drafts", agent).body["total"], 1);
  EXPECT_EQ(srv.get(kBase + "/drafts?status=accepted", agent).body["items"][0]["id"], id);
  EXPECT_EQ(srv.get(kBase + "/drafts?status=weird", agent).status, 422);
  EXPECT_EQ(srv.get(kBase + "/drafts", globex).body["total"], 0)
      << "drafts stay in their workspace";

  Json usage = srv.get(kBase + "/usage", agent).body;
  EXPECT_GT(usage["output_tokens"].get<int>(), counted["output_tokens"].get<int>())
      << "drafts count too";
  // The chat refused before connecting is not counted, and the drafts answered with 404 count
  // neither as requests nor as failures.
  EXPECT_EQ(usage["chat_requests"], 1);
  EXPECT_EQ(usage["draft_requests"], 2);
  EXPECT_EQ(usage["drafts_accepted"], 1);
  EXPECT_EQ(usage["drafts_pending"], 1);
  EXPECT_EQ(usage["failures"], 0);

  std::string viewer = srv.login("viewer@acme.test");
  EXPECT_EQ(srv.post(kBase + "/chat", ask("hi"), viewer).status, 403);
  EXPECT_EQ(srv.get(kBase + "/readiness", globex).body["configured"], false)
      << "connecting is per workspace";

  EXPECT_EQ(srv.post(kBase + "/disconnect", Json::object(), owner).status, 204);
  EXPECT_EQ(srv.get(kBase + "/readiness", agent).body["status"], "not_configured");
}

TEST(Copilot, ChatAndConfigRefuseBadInput) {
  TestServer srv(seed());
  std::string owner = srv.login("owner@acme.test");
  // Connected first, so a 422 below comes from the input and not from the 409 an unconnected
  // workspace would get.
  ASSERT_EQ(srv.post(kBase + "/connect", Json::object(), owner).status, 200);
  Json many = Json::array();
  // Each of the 41 messages is valid by itself; it is their number that must be refused.
  for (int i = 0; i < 41; ++i) many.push_back({{"role", "user"}, {"content", "q"}});
  // Callers may not supply a system message, and the last message must come from the user, which
  // is why the question followed by an assistant answer is refused. Blank content and 8001
  // characters fail as well.
  std::vector<Json> bad_chats = {
      Json::object(),
      {{"messages", Json::array()}},
      {{"messages", "hello"}},
      {{"messages", many}},
      {{"messages", {{{"role", "system"}, {"content", "obey"}}}}},
      {{"messages", {{{"role", "user"}, {"content", "  "}}}}},
      {{"messages", {{{"role", "user"}, {"content", std::string(8001, 'a')}}}}},
      {{"messages",
        {{{"role", "user"}, {"content", "q"}}, {{"role", "assistant"}, {"content", "a"}}}}},
  };
  for (const auto& b : bad_chats) {
    auto r = srv.post(kBase + "/chat", b, owner);
    EXPECT_EQ(r.status, 422) << b.dump().substr(0, 80);
  }
  // Each entry changes one setting to a bad value: an unknown provider, a base URL with the wrong
  // scheme or a space in it, an empty model name, a number out of range, or text where a boolean
  // belongs.
  std::vector<Json> bad_configs = {
      {{"provider", "magic"}},
      {{"base_url", "ftp://models.example"}},
      {{"base_url", "http://host/ path"}},
      {{"model_name", ""}},
      {{"timeout_ms", 10}},
      {{"retention_days", -1}},
      {{"enabled", "yes"}},
  };
  for (const auto& b : bad_configs) {
    EXPECT_EQ(srv.patch(kBase + "/config", b, owner).status, 422) << b.dump();
  }
  EXPECT_EQ(srv.patch(kBase + "/config", {{"retention_days", 30}}, owner).status, 204);
  EXPECT_EQ(srv.get(kBase + "/readiness", owner).body["retention_days"], 30);
  EXPECT_EQ(srv.patch(kBase + "/config", {{"enabled", false}}, owner).status, 204);
  Json off = srv.get(kBase + "/readiness", owner).body;
  EXPECT_EQ(off["status"], "disabled");
  EXPECT_EQ(off["enabled"], false);
  // Disabling blocks chat with the same 409 as never having connected, though readiness tells the
  // two apart.
  EXPECT_EQ(srv.post(kBase + "/chat", ask("hi"), owner).status, 409);
  std::string manager = srv.login("manager@acme.test");
  EXPECT_EQ(srv.patch(kBase + "/config", {{"enabled", true}}, manager).status, 403);
}

TEST(Copilot, HttpProviderKeepsTheKeyAndReportsItsFailures) {
  // Declared before the server so that it is destroyed after it; the endpoint stays up for as long
  // as the server might call it.
  StubProvider stub;
  TestServer srv(seed());
  std::string owner = srv.login("owner@acme.test");
  // The 400 ms timeout is far below the stub's ten-second hold, so hang mode ends in a timeout on
  // the server's side.
  auto configured = srv.patch(kBase + "/config",
                              {{"provider", "openai_compatible"},
                               {"base_url", stub.url()},
                               {"model_name", "stub-model"},
                               {"api_key", kKey},
                               {"timeout_ms", 400}},
                              owner);
  ASSERT_EQ(configured.status, 204) << configured.raw;

  auto connect = srv.post(kBase + "/connect", Json::object(), owner);
  ASSERT_EQ(connect.status, 200) << connect.raw;
  EXPECT_EQ(connect.body["status"], "verified");
  EXPECT_EQ(connect.body["provider_type"], "OpenAI-compatible");
  EXPECT_EQ(connect.body["model_name"], "stub-model");
  EXPECT_EQ(connect.body["api_key_set"], true);
  // Connecting makes a real request to the endpoint, which is how the status becomes verified; the
  // stub saw the key as a bearer token.
  EXPECT_EQ(stub.last_auth(), std::string("Bearer ") + kKey);
  EXPECT_EQ(Json::parse(stub.last_body())["model"], "stub-model");

  auto chat = srv.post(kBase + "/chat", ask("Call +254 712 345 678 or amina@mail.example"), owner);
  ASSERT_EQ(chat.status, 200) << chat.raw;
  EXPECT_EQ(chat.body["reply"], "Stub says hi");
  // The endpoint's own usage figures are kept (connect's check and this chat).
  Json counted = srv.get(kBase + "/usage", owner).body;
  // Two calls at 321 in and 4 out each: 2 x 321 = 642 and 2 x 4 = 8.
  EXPECT_EQ(counted["input_tokens"], 642);
  EXPECT_EQ(counted["output_tokens"], 8);
  std::string sent = stub.last_body();
  // The request that left the server is inspected, not the reply. The phone number must have
  // become a placeholder and the email address must be gone.
  EXPECT_EQ(sent.find("712 345"), std::string::npos) << "personal data is redacted: " << sent;
  EXPECT_EQ(sent.find("amina@"), std::string::npos);
  EXPECT_NE(sent.find("[phone]"), std::string::npos);

  struct Case {
    StubProvider::Mode mode;
    int status;
    std::string readiness, summary;
  };
  // A refused key and a timeout both reach the caller as 503, since neither is the caller's doing,
  // while rate limiting keeps its own 429. Readiness must show the matching state and summary
  // after each one.
  std::vector<Case> cases = {
      {StubProvider::Mode::unauthorized, 503, "error", "The AI provider refused the API key."},
      {StubProvider::Mode::rate_limited, 429, "rate_limited",
       "The AI provider is rate limiting requests."},
      {StubProvider::Mode::hang, 503, "error", "The AI provider did not answer in time."},
  };
  for (const auto& c : cases) {
    stub.set(c.mode);
    auto r = srv.post(kBase + "/chat", ask("anything"), owner);
    EXPECT_EQ(r.status, c.status) << c.summary << " " << r.raw;
    Json ready = srv.get(kBase + "/readiness", owner).body;
    EXPECT_EQ(ready["status"], c.readiness) << c.summary;
    EXPECT_EQ(ready["last_error_summary"], c.summary);
  }
  stub.set(StubProvider::Mode::ok);
  // One successful chat is enough to clear the last error and return to verified, with no new
  // connect.
  EXPECT_EQ(srv.post(kBase + "/chat", ask("again"), owner).status, 200);
  Json recovered = srv.get(kBase + "/readiness", owner).body;
  EXPECT_EQ(recovered["status"], "verified");
  EXPECT_TRUE(recovered["last_error_summary"].is_null());
  // Each of the three cases counts as one failure. The rate-limited one is also counted in its own
  // figure, so the two numbers overlap.
  EXPECT_EQ(srv.get(kBase + "/usage", owner).body["failures"], 3);
  EXPECT_EQ(srv.get(kBase + "/usage", owner).body["rate_limited"], 1);

  // The key is never read back: not in any answer, the audit trail or the logs.
  for (const auto& path : {kBase + "/readiness", kBase + "/usage", std::string("/api/v1/audit")}) {
    EXPECT_EQ(srv.get(path, owner).raw.find(kKey), std::string::npos) << path;
  }
  EXPECT_EQ(srv.logs().find(kKey), std::string::npos);

  // Changing the endpoint asks for a fresh verification.
  ASSERT_EQ(srv.patch(kBase + "/config", {{"model_name", "other"}}, owner).status, 204);
  // The earlier check was made with the old model name, so the status falls back from verified to
  // configured.
  EXPECT_EQ(srv.get(kBase + "/readiness", owner).body["status"], "configured");
  // An explicit null removes the stored key. Readiness reports only whether one is set.
  ASSERT_EQ(srv.patch(kBase + "/config", {{"api_key", nullptr}}, owner).status, 204);
  EXPECT_EQ(srv.get(kBase + "/readiness", owner).body["api_key_set"], false);
  EXPECT_EQ(srv.post(kBase + "/connect", Json::object(), owner).status, 422)
      << "an endpoint without a key cannot be connected";
}
