/*
 * Produces reply drafts and staff answers in two ways: fixed keyword rules that need no network,
 * or a chat completions endpoint over HTTP. Both take the same request, whose context holds the
 * records and whose messages hold the dialogue, and both can report token usage. The built-in
 * rules count usage by estimate, and the HTTP path falls back to that estimate for any count the
 * endpoint omits.
 */
#include "domains/copilot/ai_provider.hpp"

#include <httplib.h>

#include <optional>
#include <regex>

#include "core/fields.hpp"

namespace quorvia {

using Json = nlohmann::json;

namespace {

// A missing key, a non-string value or a j that is not an object all give an empty string, so
// callers need only one check.
std::string text_of(const Json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Matches substrings, not whole words: "deliver" also catches "delivery". The words must be given
// in lower case, since only the text is lowered.
bool mentions(const std::string& text, std::initializer_list<const char*> words) {
  std::string low = lower(text);
  for (const char* w : words) {
    if (low.find(w) != std::string::npos) return true;
  }
  return false;
}

std::string first_name(const std::string& full) {
  auto space = full.find(' ');
  return space == std::string::npos ? full : full.substr(0, space);
}

// The first matching group decides, so order matters: "How much is delivery?" gets the price
// sentence, not the delivery one. The customer's last message picks the sentence, while the staff
// instruction is only appended in brackets. The context must be a JSON object, because value()
// throws on other types.
std::string compose_draft(const Json& ctx) {
  std::string name = first_name(text_of(ctx, "customer_name"));
  std::string last = text_of(ctx, "last_inbound");
  std::string instruction = text_of(ctx, "instruction");
  std::string out = name.empty() ? "Hello," : "Hello " + name + ",";
  out += " thank you for your message.";
  if (mentions(last, {"price", "how much", "cost", "discount"})) {
    out += " We will send you the current price and any available offers right away.";
  } else if (mentions(last, {"deliver", "arrive", "where is", "shipping"})) {
    out +=
        " We are checking on your delivery and will share an update with the expected "
        "arrival time shortly.";
  } else if (mentions(last, {"paid", "payment", "m-pesa", "mpesa"})) {
    out += " We are confirming your payment and will get back to you as soon as it reflects.";
  } else if (mentions(last, {"damaged", "wrong", "return", "refund"})) {
    out +=
        " We are sorry about the trouble with your order. Please share a photo and we will "
        "arrange a replacement or return.";
  } else if (mentions(last, {"thank", "received"})) {
    out += " We are glad everything arrived well.";
  } else {
    out += " A member of our team is looking into it and will reply with details soon.";
  }
  if (ctx.value("open_orders", 0) > 0) {
    out += " We can see " + std::to_string(ctx.value("open_orders", 0)) +
           " open order(s) on your account.";
  }
  if (!instruction.empty()) out += " (" + instruction + ")";
  return out;
}

// Tests run from specific to general: "How many unread conversations?" mentions both words and
// gets the unread count alone because that test comes first. An empty or unrecognised question
// falls through to the summary.
std::string compose_answer(const Json& ctx, const std::string& question) {
  // A count missing from the context reads as 0.
  auto n = [&](const char* key) { return std::to_string(ctx.value(key, 0)); };
  if (mentions(question, {"unread"})) {
    return "There are " + n("unread_conversations") + " conversations with unread messages.";
  }
  if (mentions(question, {"conversation", "inbox", "chat"})) {
    return "The inbox holds " + n("open_conversations") + " open, " + n("pending_conversations") +
           " pending and " + n("unread_conversations") +
           " unread conversations. Start with the unread ones, oldest first.";
  }
  if (mentions(question, {"order", "sale", "revenue"})) {
    return "The workspace has " + n("orders") +
           " orders on record. Open Orders to follow their "
           "payment and fulfilment.";
  }
  if (mentions(question, {"customer", "client"})) {
    return "The workspace has " + n("customers") +
           " customers. Use the customer list's filters to "
           "find leads and repeat buyers.";
  }
  if (mentions(question, {"ticket", "support", "complaint"})) {
    return "There are " + n("open_tickets") + " open tickets waiting for the team.";
  }
  return "I can summarise your conversations, customers, orders and tickets. Today: " +
         n("open_conversations") + " open conversations, " + n("unread_conversations") +
         " unread, " + n("customers") + " customers.";
}

}  // namespace

// Takes four characters as one token and rounds up: 9 characters give (9 + 3) / 4 = 3, and empty
// text gives 0.
std::int64_t estimate_tokens(const std::string& text) {
  return static_cast<std::int64_t>((char_count(text) + 3) / 4);
}

// Rounds up the context and each message separately, so many short messages cost more than the
// same text joined. The fixed system instruction is not included.
std::int64_t estimate_prompt_tokens(const AiRequest& r) {
  std::int64_t n = estimate_tokens(r.context.dump());
  for (const auto& m : r.messages) n += estimate_tokens(m.content);
  return n;
}

// Any kind other than "draft" is treated as a question. This provider has no failure path, so the
// status argument is left unnamed and untouched.
result<std::string> BuiltinProvider::complete(const AiRequest& r, std::string*, AiUsage* usage) {
  std::string out;
  if (r.kind == "draft") {
    out = compose_draft(r.context);
  } else {
    std::string question;
    for (const auto& m : r.messages) {
      // Keeps overwriting, so the latest user message wins; with none, the question stays empty.
      if (m.role == "user") question = m.content;
    }
    out = compose_answer(r.context, question);
  }
  if (usage) *usage = {estimate_prompt_tokens(r), estimate_tokens(out)};
  return out;
}

// Separates what the HTTP client connects to from the path prefix. Trailing slashes are dropped,
// so /v1/ becomes /v1 and appending /chat/completions leaves no double slash. A query, a fragment
// or an upper-case scheme fails the match, and the outputs are then left unchanged.
bool split_base_url(const std::string& url, std::string* origin, std::string* path) {
  static const std::regex kUrl(R"(^(https?://[A-Za-z0-9.\-]+(:[0-9]{1,5})?)(/[^?#\s]*)?$)");
  std::smatch m;
  if (!std::regex_match(url, m, kUrl)) return false;
  *origin = m[1].str();
  *path = m[3].str();
  while (!path->empty() && path->back() == '/') path->pop_back();
  return true;
}

// Emails go first: if the name part is a long number, replacing it as a phone would leave text the
// email pattern no longer recognises. A phone needs at least nine characters of digits, spaces or
// dashes, starting and ending with a digit, so an eight-digit number stays.
std::string redact_personal_data(const std::string& text) {
  static const std::regex kEmail(R"([A-Za-z0-9._%+\-]+@[A-Za-z0-9.\-]+\.[A-Za-z]{2,})");
  static const std::regex kPhone(R"(\+?[0-9][0-9 \-]{7,}[0-9])");
  return std::regex_replace(std::regex_replace(text, kEmail, "[email]"), kPhone, "[phone]");
}

// Sends one request without retrying and turns each failure into an error plus a short status for
// the caller. Usage is written only once usable content has arrived, so a failed call leaves it
// unchanged.
result<std::string> HttpProvider::complete(const AiRequest& r, std::string* failure_status,
                                           AiUsage* usage) {
  auto fail = [&](ErrorKind kind, const std::string& message, const char* status) {
    if (failure_status) *failure_status = status;
    return make_error(kind, message);
  };
  std::string origin, path;
  if (!split_base_url(base_url_, &origin, &path)) {
    return fail(ErrorKind::unavailable, "The AI provider's base URL is not valid.", "error");
  }
  Json messages = Json::array();
  messages.push_back(
      {{"role", "system"},
       {"content",
        std::string(r.kind == "draft" ? "Draft a short, polite reply from the business to the "
                                        "customer. It will be reviewed by a person before sending."
                                      : "You help the staff of a small business with their "
                                        "customer conversations, orders and workflow.") +
            " Records: " + r.context.dump()}});
  for (const auto& m : r.messages) messages.push_back({{"role", m.role}, {"content", m.content}});
  Json body = {{"model", model_}, {"messages", messages}, {"temperature", 0.2}};

  httplib::Client cli(origin);
  // The client takes seconds and microseconds: 2500 ms becomes 2 s and 500000 µs. Connect, read
  // and write each get the full limit, so a whole call can last longer than timeout_ms_.
  cli.set_connection_timeout(timeout_ms_ / 1000, (timeout_ms_ % 1000) * 1000);
  cli.set_read_timeout(timeout_ms_ / 1000, (timeout_ms_ % 1000) * 1000);
  cli.set_write_timeout(timeout_ms_ / 1000, (timeout_ms_ % 1000) * 1000);
  httplib::Headers headers = {{"Authorization", "Bearer " + key_}};
  auto res = cli.Post(path + "/chat/completions", headers, body.dump(), "application/json");
  if (!res) {
    return fail(ErrorKind::unavailable,
                res.error() == httplib::Error::Read || res.error() == httplib::Error::Write ||
                        res.error() == httplib::Error::ConnectionTimeout
                    ? "The AI provider did not answer in time."
                    : "The AI provider could not be reached.",
                "error");
  }
  // Checked before the general status test so the caller can tell a temporary limit from other
  // errors.
  if (res->status == 429) {
    return fail(ErrorKind::rate_limited, "The AI provider is rate limiting requests.",
                "rate_limited");
  }
  if (res->status == 401 || res->status == 403) {
    return fail(ErrorKind::unavailable, "The AI provider refused the API key.", "error");
  }
  if (res->status < 200 || res->status >= 300) {
    return fail(ErrorKind::unavailable,
                "The AI provider answered with status " + std::to_string(res->status) + ".",
                "error");
  }
  // Parses without exceptions; malformed JSON comes back as a discarded value and is rejected
  // together with an absent or empty choices list.
  Json answer = Json::parse(res->body, nullptr, false);
  if (answer.is_discarded() || !answer.contains("choices") || !answer["choices"].is_array() ||
      answer["choices"].empty()) {
    return fail(ErrorKind::unavailable, "The AI provider's answer could not be read.", "error");
  }
  // value() returns a temporary; binding it to a const reference keeps it alive to the end of the
  // function.
  const Json& msg = answer["choices"][0].value("message", Json::object());
  std::string content = text_of(msg, "content");
  if (content.empty()) {
    return fail(ErrorKind::unavailable, "The AI provider's answer was empty.", "error");
  }
  if (usage) {
    // An endpoint that reports no usage is counted by the estimate, never as free.
    auto reported = [&](const char* key) -> std::optional<std::int64_t> {
      auto u = answer.find("usage");
      if (u == answer.end() || !u->is_object()) return std::nullopt;
      auto v = u->find(key);
      // Rejects negative and non-integer counts. Each count is judged on its own, so a reported
      // input can stand beside an estimated output.
      if (v == u->end() || !v->is_number_integer() || v->get<std::int64_t>() < 0) {
        return std::nullopt;
      }
      return v->get<std::int64_t>();
    };
    usage->input_tokens = reported("prompt_tokens").value_or(estimate_prompt_tokens(r));
    usage->output_tokens = reported("completion_tokens").value_or(estimate_tokens(content));
  }
  return trim(content);
}

}  // namespace quorvia
