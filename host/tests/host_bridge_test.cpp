/*
 * Drives the bridge with JSON messages and checks the text that comes back, using a database in a
 * temporary folder and in-memory versions of the credential store and URL opener. The fixture's
 * call hands a message to the bridge, then runs one task from fake_loop, which is expected to
 * deliver the answer. The tests therefore rely on one dispatched task per message; a leftover task
 * would be taken for the next call's answer.
 */
#include "bridge/host_bridge.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <map>

namespace quorvia {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Stands in for the main loop: dispatched tasks wait here until the test runs them.
class fake_loop {
 public:
  // The closure keeps `this`, so the loop must outlive whatever holds the dispatcher. The lock
  // allows tasks to arrive from another thread.
  dispatcher dispatch() {
    return [this](task t) {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(t));
      wake_.notify_all();
    };
  }
  void run_one() {
    std::unique_lock lock(mutex_);
    // A missing task ends this method after ten seconds instead of hanging the test. ASSERT
    // returns only from run_one, so call still continues and finds no answer.
    ASSERT_TRUE(wake_.wait_for(lock, std::chrono::seconds(10), [this] { return !tasks_.empty(); }));
    task t = std::move(tasks_.front());
    tasks_.pop_front();
    // Released before the task runs, because a task that dispatches again would otherwise lock the
    // same non-recursive mutex.
    lock.unlock();
    t();
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<task> tasks_;
};

// Matches the answers of the libsecret store: an absent account reads as an empty optional, set
// replaces, and removing an absent account succeeds.
class memory_store final : public credential_store {
 public:
  result<std::optional<std::string>> get(const std::string& account) override {
    auto it = secrets.find(account);
    if (it == secrets.end()) return std::optional<std::string>();
    return std::optional<std::string>(it->second);
  }
  result<unit> set(const std::string& account, const std::string& secret) override {
    secrets[account] = secret;
    return unit{};
  }
  result<unit> remove(const std::string& account) override {
    secrets.erase(account);
    return unit{};
  }
  std::map<std::string, std::string> secrets;
};

// Keeps URLs in call order and reports success, leaving any refusal to the bridge.
class recording_opener final : public url_opener {
 public:
  result<unit> open(const std::string& url) override {
    opened.push_back(url);
    return unit{};
  }
  std::vector<std::string> opened;
};

class HostBridgeTest : public ::testing::Test {
 protected:
  // The process id keeps test processes that run at the same time out of each other's folder.
  HostBridgeTest()
      : folder_(fs::temp_directory_path() / ("quorvia-bridge-" + std::to_string(::getpid()))),
        sql_(folder_, "sqlite:cache.db", "cache.db", cache_migrations()),
        bridge_(sql_, store_, opener_, loop_.dispatch()) {}
  ~HostBridgeTest() override { fs::remove_all(folder_); }

  result<std::string> call(std::string_view message) {
    std::optional<result<std::string>> answer;
    bridge_.handle(message, [&](result<std::string> r) { answer.emplace(std::move(r)); });
    loop_.run_one();
    EXPECT_TRUE(answer.has_value());
    // A missing answer becomes a failed result, so callers do not dereference an empty optional.
    return answer.value_or(result<std::string>(fail("no answer")));
  }
  result<std::string> call(const std::string& cmd, const json& args) {
    return call(json({{"id", 1}, {"cmd", cmd}, {"args", args}}).dump());
  }

  // Members are built in this order: sql_ needs folder_, and bridge_ comes last because it is
  // given the other objects; it is also destroyed first.
  fs::path folder_;
  fake_loop loop_;
  memory_store store_;
  recording_opener opener_;
  sql_bridge sql_;
  host_bridge bridge_;
};

TEST_F(HostBridgeTest, SqlRoundTripThroughMessages) {
  auto loaded = call("sql_load", {{"url", "sqlite:cache.db"}});
  ASSERT_TRUE(loaded) << loaded.message();
  EXPECT_EQ(*loaded, "\"sqlite:cache.db\"");
  // The four values bind to the four placeholders; the 7 is bound as a number and must come back
  // as one, not as text.
  auto exec = call("sql_execute", {{"db", "sqlite:cache.db"},
                                   {"query", "INSERT INTO cache_entries VALUES (?, ?, ?, ?)"},
                                   {"values", {"customers", "a", "{}", 7}}});
  ASSERT_TRUE(exec) << exec.message();
  EXPECT_EQ(json::parse(*exec), json({{"rowsAffected", 1}, {"lastInsertId", 1}}));
  auto rows = call("sql_select", {{"db", "sqlite:cache.db"},
                                  {"query", "SELECT cached_at FROM cache_entries"}});
  ASSERT_TRUE(rows) << rows.message();
  EXPECT_EQ(json::parse(*rows), json::parse(R"([{"cached_at":7}])"));
  EXPECT_TRUE(call("sql_close", json::object()));
}

TEST_F(HostBridgeTest, MalformedMessagesAnswerErrors) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"not json", "malformed message"},
      {"[1,2]", "malformed message"},
      {R"({"cmd":"sql_load","args":{"url":"sqlite:cache.db"}})", "'id' must be an integer"},
      {R"({"id":"1","cmd":"sql_load","args":{}})", "'id' must be an integer"},
      {R"({"id":1,"cmd":5,"args":{}})", "'cmd' must be a text"},
      {R"({"id":1,"cmd":"sql_load","args":[]})", "'args' must be an object"},
      {R"({"id":1,"cmd":"rm_rf","args":{}})", "unknown command"},
      {R"({"id":1,"cmd":"sql_load","args":{}})", "argument 'url' must be a text"},
      {R"({"id":1,"cmd":"sql_load","args":{"url":7}})", "argument 'url' must be a text"},
      {R"({"id":1,"cmd":"sql_load","args":{"url":"sqlite:cache.db","path":"/tmp"}})",
       "unexpected argument 'path'"},
      {R"({"id":1,"cmd":"sql_select","args":{"db":"sqlite:cache.db","query":"SELECT 1","values":"x"}})",
       "must be a list of values"},
      {R"({"id":1,"cmd":"open_url","args":{"url":"https://a.test","with":"xterm"}})",
       "argument 'with' is not supported"},
      {std::string(kMaxMessageBytes + 1, ' '), "message too large"},
  };
  // Expected texts are matched as fragments. The last case is one byte over the limit and all
  // spaces, which would read as malformed if it were parsed before its size was checked.
  for (const auto& [message, expected] : cases) {
    auto r = call(message);
    ASSERT_FALSE(r) << message.substr(0, 80);
    EXPECT_NE(r.message().find(expected), std::string::npos)
        << message.substr(0, 80) << " -> " << r.message();
  }
  // Still answering afterwards.
  EXPECT_TRUE(call("sql_load", {{"url", "sqlite:cache.db"}}));
}

TEST_F(HostBridgeTest, HugeValuesAreStoredOrRefusedWithoutHarm) {
  ASSERT_TRUE(call("sql_load", {{"url", "sqlite:cache.db"}}));
  // 4 * 1024 * 1024 is 4194304, the length that SQLite must report below.
  const std::string big(4 * 1024 * 1024, 'x');
  auto r = call("sql_execute", {{"db", "sqlite:cache.db"},
                                {"query", "INSERT INTO cache_entries VALUES ('t', 'k', ?, 1)"},
                                {"values", {big}}});
  ASSERT_TRUE(r) << r.message();
  auto len = call("sql_select",
                  {{"db", "sqlite:cache.db"}, {"query", "SELECT length(payload_json) AS n FROM "
                                                        "cache_entries"}});
  EXPECT_EQ(json::parse(*len), json::parse(R"([{"n":4194304}])"));
}

TEST_F(HostBridgeTest, UrlOpenerAcceptsOnlyWebMailAndPhoneLinks) {
  EXPECT_TRUE(call("open_url", {{"url", "https://example.test/a?b=1"}}));
  // A null `with` counts as absent, whereas a text there is refused, as the malformed-message
  // cases show.
  EXPECT_TRUE(call("open_url", {{"url", "mailto:team@example.test"}, {"with", nullptr}}));
  for (const char* url : {"ftp://example.test/file", "file:///etc/passwd", "javascript:alert(1)",
                          "quorvia://app/index.html", "example.test", ""}) {
    auto r = call("open_url", {{"url", url}});
    EXPECT_FALSE(r) << url;
  }
  // The whole list is compared, so a refused link that still reached the opener would fail here.
  EXPECT_EQ(opener_.opened,
            (std::vector<std::string>{"https://example.test/a?b=1", "mailto:team@example.test"}));
}

TEST_F(HostBridgeTest, CredentialCommandsCheckAccountThenSecret) {
  // Both arguments are invalid here, so the message shows which check ran first.
  auto bad = call("secure_credential_set", {{"account", "a/b"}, {"secret", ""}});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.message(), "Invalid credential account.");
  auto empty = call("secure_credential_set", {{"account", "a"}, {"secret", ""}});
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.message(), "Credential secret must not be empty.");
  EXPECT_EQ(*call("secure_credential_get", {{"account", "a"}}), "null");
  // A single space is not empty, so it is accepted and comes back untrimmed.
  EXPECT_EQ(*call("secure_credential_set", {{"account", "a"}, {"secret", " "}}), "null");
  EXPECT_EQ(*call("secure_credential_get", {{"account", "a"}}), "\" \"");
  EXPECT_EQ(*call("secure_credential_delete", {{"account", "a"}}), "null");
  EXPECT_EQ(*call("secure_credential_delete", {{"account", "a"}}), "null");
}

}  // namespace
}  // namespace quorvia
