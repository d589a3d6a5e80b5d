/*
 * Checks each message from the interface, runs its command and sends back one answer. handle
 * parses the message and tests it against the command table before anything acts on it. URL
 * opening runs at once on the calling thread, while SQL and credential commands go to separate
 * queues, so slow work in one does not hold up the other. Every path ends in answer_later, which
 * passes the reply through the dispatcher.
 */
#include "bridge/host_bridge.h"

#include <array>
#include <map>
#include <set>

#include "rules/credential_rules.h"
#include "rules/url_rules.h"

namespace quorvia {
namespace {

using nlohmann::json;

// text must be present, even if empty; optional_text and values may be missing or null;
// absent_or_null refuses any real value.
enum class arg_kind { text, optional_text, values, absent_or_null };

struct arg_spec {
  const char* name;
  arg_kind kind;
};

// This table is the list of accepted commands: a name not found here is refused before its
// arguments are looked at. A new command needs an entry here and also a branch in handle, run_sql
// or run_credential.
const std::map<std::string, std::vector<arg_spec>, std::less<>>& commands() {
  static const std::map<std::string, std::vector<arg_spec>, std::less<>> kCommands = {
      {"sql_load", {{"url", arg_kind::text}}},
      {"sql_execute",
       {{"db", arg_kind::text}, {"query", arg_kind::text}, {"values", arg_kind::values}}},
      {"sql_select",
       {{"db", arg_kind::text}, {"query", arg_kind::text}, {"values", arg_kind::values}}},
      {"sql_close", {{"db", arg_kind::optional_text}}},
      // `with` would name a program to run; the interface never sends it, so it must stay empty.
      {"open_url", {{"url", arg_kind::text}, {"with", arg_kind::absent_or_null}}},
      {"secure_credential_get", {{"account", arg_kind::text}}},
      {"secure_credential_set", {{"account", arg_kind::text}, {"secret", arg_kind::text}}},
      {"secure_credential_delete", {{"account", arg_kind::text}}},
  };
  return kCommands;
}

// Checks the declared arguments first and then looks for extra ones, so a misspelt optional
// argument is reported instead of being silently ignored. For example, sql_close with {"database":
// "x"} passes the first loop, because db is optional, and fails in the second.
result<unit> check_args(const std::string& cmd, const std::vector<arg_spec>& spec,
                        const json& args) {
  std::set<std::string> known;
  for (const auto& a : spec) {
    known.insert(a.name);
    const bool present = args.contains(a.name);
    const json* v = present ? &args.at(a.name) : nullptr;
    switch (a.kind) {
      case arg_kind::text:
        if (!v || !v->is_string()) return fail(cmd + ": argument '" + a.name + "' must be a text");
        break;
      case arg_kind::optional_text:
        if (v && !v->is_null() && !v->is_string()) {
          return fail(cmd + ": argument '" + a.name + "' must be a text");
        }
        break;
      case arg_kind::values:
        if (v && !v->is_null() && !v->is_array()) {
          return fail(cmd + ": argument '" + a.name + "' must be a list of values");
        }
        break;
      case arg_kind::absent_or_null:
        if (v && !v->is_null()) return fail(cmd + ": argument '" + a.name + "' is not supported");
        break;
    }
  }
  for (const auto& [key, _] : args.items()) {
    if (!known.count(key)) return fail(cmd + ": unexpected argument '" + key + "'");
  }
  return unit{};
}

// Returns an empty text for a missing or null argument, so a caller that must tell "absent" from
// "empty" has to look at args itself.
std::string text_arg(const json& args, const char* name) {
  return args.contains(name) && args.at(name).is_string() ? args.at(name).get<std::string>() : "";
}

// Text read from the database may hold invalid UTF-8, on which dump throws by default; the replace
// handler substitutes those bytes so an answer can still be sent.
std::string to_text(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

host_bridge::host_bridge(sql_bridge& sql, credential_store& credentials, url_opener& opener,
                         dispatcher dispatch)
    : sql_(sql), credentials_(credentials), opener_(opener), dispatch_(std::move(dispatch)) {}

// Even errors found at once go through the dispatcher, so the reply never runs inside handle
// unless the dispatcher itself calls straight through.
void host_bridge::answer_later(reply_fn reply, result<std::string> answer) {
  dispatch_([reply = std::move(reply), answer = std::move(answer)]() mutable {
    reply(std::move(answer));
  });
}

void host_bridge::handle(std::string_view message, reply_fn reply) {
  if (message.size() > kMaxMessageBytes) {
    return answer_later(std::move(reply), fail("message too large"));
  }
  // With exceptions turned off, a syntax error gives a discarded value, which the next test turns
  // into an error answer.
  json msg = json::parse(message, nullptr, false);
  if (msg.is_discarded() || !msg.is_object()) {
    return answer_later(std::move(reply), fail("malformed message: expected a JSON object"));
  }
  if (!msg.contains("id") || !msg["id"].is_number_integer()) {
    return answer_later(std::move(reply), fail("malformed message: 'id' must be an integer"));
  }
  if (!msg.contains("cmd") || !msg["cmd"].is_string()) {
    return answer_later(std::move(reply), fail("malformed message: 'cmd' must be a text"));
  }
  // Missing args count as an empty object, so a command with only optional arguments, such as
  // sql_close, can leave them out.
  json args = msg.contains("args") ? msg["args"] : json::object();
  if (!args.is_object()) {
    return answer_later(std::move(reply), fail("malformed message: 'args' must be an object"));
  }
  const std::string cmd = msg["cmd"].get<std::string>();
  const auto found = commands().find(cmd);
  if (found == commands().end()) {
    return answer_later(std::move(reply), fail("unknown command"));
  }
  if (auto ok = check_args(cmd, found->second, args); !ok) {
    return answer_later(std::move(reply), fail(ok.message()));
  }

  if (cmd == "open_url") {
    const std::string url = text_arg(args, "url");
    if (!is_openable_url(url)) {
      return answer_later(std::move(reply),
                          fail("refused to open URL: only http, https, mailto and tel links"));
    }
    auto opened = opener_.open(url);
    // The answer is JSON text, so "null" here is the JSON null of a command that has no result,
    // not a word.
    return answer_later(std::move(reply), opened ? result<std::string>("null")
                                                 : result<std::string>(fail(opened.message())));
  }
  // The prefix alone picks the queue, and whatever is left goes to run_credential.
  if (cmd.rfind("sql_", 0) == 0) return run_sql(cmd, std::move(args), std::move(reply));
  run_credential(cmd, std::move(args), std::move(reply));
}

void host_bridge::run_sql(const std::string& cmd, json args, reply_fn reply) {
  // The task owns copies of the command, arguments and reply, since handle has returned by the
  // time it runs. It still uses this object through `this`, which is why the queues must stop
  // before the other members go.
  sql_queue_.post([this, cmd, args = std::move(args), reply = std::move(reply)]() mutable {
    // This stands as the answer if a command is in the table but has no branch below.
    result<std::string> answer = fail("unknown command");
    if (cmd == "sql_load") {
      auto r = sql_.load(text_arg(args, "url"));
      answer = r ? result<std::string>(to_text(*r)) : result<std::string>(fail(r.message()));
    } else if (cmd == "sql_execute") {
      auto r = sql_.execute(text_arg(args, "db"), text_arg(args, "query"),
                            args.value("values", json()));
      answer = r ? result<std::string>(to_text(
                       {{"rowsAffected", r->rows_affected}, {"lastInsertId", r->last_insert_id}}))
                 : result<std::string>(fail(r.message()));
    } else if (cmd == "sql_select") {
      auto r = sql_.select(text_arg(args, "db"), text_arg(args, "query"),
                           args.value("values", json()));
      answer = r ? result<std::string>(to_text(*r)) : result<std::string>(fail(r.message()));
    } else if (cmd == "sql_close") {
      // A missing name and an empty one differ: without a name, close gets a null pointer and
      // closes whatever is open, while "" is compared with the known URL like any other name.
      const bool named = args.contains("db") && args["db"].is_string();
      const std::string db = text_arg(args, "db");
      auto r = sql_.close(named ? &db : nullptr);
      answer = r ? result<std::string>("true") : result<std::string>(fail(r.message()));
    }
    answer_later(std::move(reply), std::move(answer));
  });
}

void host_bridge::run_credential(const std::string& cmd, json args, reply_fn reply) {
  const std::string account = text_arg(args, "account");
  // Validation happens before queueing, so a refused account or secret never reaches the
  // credential store. Only the set command carries a secret to check.
  auto valid = cmd == "secure_credential_set"
                   ? check_credential_set(account, text_arg(args, "secret"))
                   : check_credential_account(account);
  if (!valid) return answer_later(std::move(reply), fail(valid.message()));
  credential_queue_.post([this, cmd, account, args = std::move(args),
                          reply = std::move(reply)]() mutable {
    result<std::string> answer = fail("unknown command");
    if (cmd == "secure_credential_get") {
      auto r = credentials_.get(account);
      // There are three outcomes: a failed lookup gives an error, a lookup that finds nothing
      // gives JSON null, and a found secret gives a quoted JSON string.
      answer = !r ? result<std::string>(fail(r.message()))
                  : result<std::string>(*r ? to_text(**r) : "null");
    } else if (cmd == "secure_credential_set") {
      auto r = credentials_.set(account, text_arg(args, "secret"));
      answer = r ? result<std::string>("null") : result<std::string>(fail(r.message()));
    } else if (cmd == "secure_credential_delete") {
      auto r = credentials_.remove(account);
      answer = r ? result<std::string>("null") : result<std::string>(fail(r.message()));
    }
    answer_later(std::move(reply), std::move(answer));
  });
}

}  // namespace quorvia
