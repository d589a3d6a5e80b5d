/*
 * Maps the platform console's HTTP paths for channels, broadcasts and AI onto ChannelSafety,
 * BroadcastSafety and AiControl. Each route is registered through a small get or post helper that
 * adds the base path, the sign-in requirement and the console_only wrapper. A list handler first
 * builds a filter from the query string, then adds or checks its own fields, and returns the first
 * error before the service is called. The handlers keep references to the services, so those must
 * outlive the router.
 */
#include <charconv>
#include <initializer_list>

#include "core/fields.hpp"
#include "domains/controls/controls_routes.hpp"

namespace quorvia::http {

namespace {

const std::string kBase = "/api/v1/platform-admin";
// Captures one path segment; handlers read the captures back by position, starting at
// path_param(1).
const std::string kId = "([^/]+)";

// Reads a whole number from the query. An absent or empty value gives the fallback, which isn't
// checked against lo and hi. With limits 1 to 100, "20" gives 20, while "0", "101" and "abc" are
// errors.
result<std::int64_t> number(const Call& c, const std::string& name, std::int64_t fallback,
                            std::int64_t lo, std::int64_t hi) {
  std::string text = c.query(name);
  if (text.empty()) return fallback;
  std::int64_t v = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // from_chars stops at the first character it can't use, so p must have reached the end: "20x"
  // parses as 20 but is refused here. A value too large for 64 bits is reported through ec.
  if (ec != std::errc() || p != text.data() + text.size() || v < lo || v > hi) {
    return make_error(ErrorKind::invalid,
                      name + " must be a whole number from " + std::to_string(lo) + " to " +
                          std::to_string(hi) + ".",
                      name);
  }
  return v;
}

// Paging and the search text every list here shares.
template <class Filter>
result<Filter> filter(const Call& c) {
  // Filter can be any type with limit, offset, status and search; the caller fills in its
  // remaining fields.
  Filter f;
  auto limit = number(c, "limit", 20, 1, 100);
  if (!limit) return limit.error();
  auto offset = number(c, "offset", 0, 0, 1'000'000'000);
  if (!offset) return offset.error();
  f.limit = *limit;
  f.offset = *offset;
  f.status = c.filter("status");
  f.search = trim(c.query("search"));
  // Counted after trimming, so spaces around the text don't use up the 200.
  if (char_count(f.search) > 200) {
    return make_error(ErrorKind::invalid, "search must be at most 200 characters.", "search");
  }
  return f;
}

// A filter that must be one of a fixed set of values, or absent.
status one_of(const std::string& value, const char* name,
              std::initializer_list<const char*> allowed, const char* message) {
  if (value.empty()) return ok();
  for (const char* a : allowed) {
    if (value == a) return ok();
  }
  return make_error(ErrorKind::invalid, message, name);
}

// Template statuses and categories are the provider's words: letters and underscores.
status provider_word(const std::string& value, const char* name) {
  if (value.size() > 40)
    return make_error(ErrorKind::invalid, std::string(name) + " is too long.", name);
  for (char ch : value) {
    bool fits = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || ch == '_';
    if (!fits) {
      return make_error(ErrorKind::invalid,
                        std::string(name) + " may hold only letters and underscores.", name);
    }
  }
  return ok();
}

// For actions that return only a status: success becomes a reply without content.
result<Reply> done(status st) {
  if (!st) return st.error();
  return Reply::empty();
}

}  // namespace

void add_channel_safety_routes(Router& r, ChannelSafety& ch) {
  // This helper is used only while routes are being added, so it may capture locals by reference.
  // The handlers run after this function has returned and therefore capture ch alone.
  auto get = [&](const std::string& path, Handler h) {
    r.get(kBase + path, signed_in(), console_only(std::move(h)));
  };
  // The literal paths first: they would otherwise read as a channel and an id.
  get("/channels/summary",
      [&ch](const Call&) -> result<Reply> { return Reply::json(ch.summary()); });
  get("/channels/whatsapp/templates/summary",
      [&ch](const Call&) -> result<Reply> { return Reply::json(ch.templates_summary()); });
  get("/channels/whatsapp/templates", [&ch](const Call& c) -> result<Reply> {
    auto f = filter<ChannelFilter>(c);
    if (!f) return f.error();
    f->workspace_id = c.filter("workspace_id");
    f->connection_id = c.filter("connection_id");
    f->category = c.filter("category");
    // These two are checked by form, not against a list, so a well-formed word that no template
    // has still reaches templates().
    if (auto st = provider_word(f->status, "status"); !st) return st.error();
    if (auto st = provider_word(f->category, "category"); !st) return st.error();
    return Reply::json(ch.templates(*f));
  });
  get("/channels/webhooks/summary",
      [&ch](const Call&) -> result<Reply> { return Reply::json(ch.webhooks_summary()); });
  get("/channels/webhooks", [&ch](const Call& c) -> result<Reply> {
    auto f = filter<ChannelFilter>(c);
    if (!f) return f.error();
    f->workspace_id = c.filter("workspace_id");
    f->channel = c.filter("channel");
    f->event_type = c.filter("event_type");
    // "unknown" is accepted for webhook events but not for the connections list below.
    auto st = one_of(f->channel, "channel", {"whatsapp", "instagram", "facebook", "unknown"},
                     "channel must be whatsapp, instagram, facebook or unknown.");
    // Returned before st is reused, or the status check would overwrite the error for a bad
    // channel.
    if (!st) return st.error();
    st = one_of(f->status, "status", {"processed", "failed", "skipped", "pending"},
                "status must be processed, failed, skipped or pending.");
    if (!st) return st.error();
    return Reply::json(ch.webhooks(*f));
  });
  get("/channels", [&ch](const Call& c) -> result<Reply> {
    auto f = filter<ChannelFilter>(c);
    if (!f) return f.error();
    f->workspace_id = c.filter("workspace_id");
    f->channel = c.filter("channel");
    auto st = one_of(f->channel, "channel", {"whatsapp", "instagram", "facebook"},
                     "channel must be whatsapp, instagram or facebook.");
    if (!st) return st.error();
    st = one_of(f->status, "status",
                {"draft", "configured", "pending", "verified", "active", "error", "disabled"},
                "status must be draft, configured, pending, verified, active, error or disabled.");
    if (!st) return st.error();
    return Reply::json(ch.connections(*f));
  });
  get("/channels/" + kId + "/" + kId,
      [&ch](const Call& c) { return reply(ch.detail(c.path_param(1), c.path_param(2))); });
}

void add_safety_routes(Router& r, BroadcastSafety& b, AiControl& ai) {
  auto get = [&](const std::string& path, Handler h) {
    r.get(kBase + path, signed_in(), console_only(std::move(h)));
  };
  auto post = [&](const std::string& path, Handler h) {
    r.post(kBase + path, signed_in().with_body(), console_only(std::move(h)));
  };

  get("/broadcasts/summary",
      [&b](const Call&) -> result<Reply> { return Reply::json(b.summary()); });
  get("/broadcasts", [&b](const Call& c) -> result<Reply> {
    auto f = filter<BroadcastFilter>(c);
    if (!f) return f.error();
    auto active = c.query_flag("active_only");
    if (!active) return active.error();
    f->active_only = *active;
    return Reply::json(b.list(*f));
  });
  // Registers one route per action; the word in the path is also the action passed to act().
  for (const char* action : {"pause", "resume", "cancel"}) {
    // The handler captures this string by value, so each route keeps its own action after the loop
    // moves on.
    std::string a = action;
    post("/broadcasts/" + kId + "/" + a,
         [&b, a](const Call& c) { return done(b.act(*c.auth, c.path_param(1), a, c.body)); });
  }
  // One handler body serves both paths, with pause telling them apart. It sends back the service's
  // result through reply(), where the single-broadcast actions above report only a status.
  for (bool pause : {true, false}) {
    post("/workspaces/" + kId + (pause ? "/broadcasts/pause" : "/broadcasts/resume"),
         [&b, pause](const Call& c) {
           return reply(b.pause_workspace(*c.auth, c.path_param(1), c.body, pause));
         });
  }

  get("/ai/governance",
      [&ai](const Call&) -> result<Reply> { return Reply::json(ai.governance()); });
  // Each pass adds two routes, one for governance and one for a single workspace's config: on =
  // true gives /ai/governance/enable and /ai/configs/{id}/enable.
  for (bool on : {true, false}) {
    post(on ? "/ai/governance/enable" : "/ai/governance/disable",
         [&ai, on](const Call& c) { return done(ai.set_governance(*c.auth, c.body, on)); });
    post("/ai/configs/" + kId + (on ? "/enable" : "/disable"), [&ai, on](const Call& c) {
      return done(ai.set_workspace(*c.auth, c.path_param(1), c.body, on));
    });
  }
  get("/ai/summary", [&ai](const Call&) -> result<Reply> { return Reply::json(ai.summary()); });
  get("/ai/usage/summary",
      [&ai](const Call&) -> result<Reply> { return Reply::json(ai.usage_summary()); });
  get("/ai/configs", [&ai](const Call& c) -> result<Reply> {
    auto f = filter<AiFilter>(c);
    if (!f) return f.error();
    return Reply::json(ai.configs(*f));
  });
  get("/ai/configs/" + kId + "/usage",
      [&ai](const Call& c) { return reply(ai.workspace_usage(c.path_param(1))); });
  get("/ai/executions", [&ai](const Call& c) -> result<Reply> {
    auto f = filter<AiFilter>(c);
    if (!f) return f.error();
    // Only the executions list reads source; the configs list takes just the shared fields.
    f->source = c.filter("source");
    return Reply::json(ai.executions(*f));
  });
}

}  // namespace quorvia::http
