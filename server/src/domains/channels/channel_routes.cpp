/*
 * Maps the HTTP paths of WhatsApp and Instagram connections, flows, templates, media and provider
 * webhooks to the channel service and the webhook receiver. A handler checks access, picks ids out
 * of the path, calls one service method and turns its result into a reply. Changes need the manage
 * permission, while several reads accept any of three permissions. The Instagram login pages and
 * the webhooks are open routes, because their callers hold no session. The handlers keep
 * references to the service, the receiver and the settings, which must all outlive the router.
 */
#include "domains/channels/channel_routes.hpp"

#include <algorithm>
#include <cctype>
#include <initializer_list>

namespace quorvia::http {

namespace {

const char* kManage = "settings.manage_whatsapp";
// One path segment without a slash. Each use adds a group, numbered from 1 in the order of the
// path.
const std::string kId = "([^/]+)";

// Reads that screens outside the settings need too: the broadcast composer and the inbox.
status may_read(const Call& c) {
  // One of the three permissions is enough. The refusal below names the manage permission alone.
  for (const char* key : {kManage, "broadcasts.view", "inbox.view"}) {
    if (c.auth->can(key)) return ok();
  }
  return make_error(ErrorKind::forbidden, "You don't have permission to perform this action (" +
                                              std::string(kManage) + ").");
}

// Self-contained: no script, no outside resource, never framed.
Reply page(std::string html, int code) {
  // The body member holds JSON, so the HTML is wrapped as a JSON string and the header declares
  // the real type. The content policy allows inline styles and nothing else, so a script or image
  // added to one of these pages would not load.
  return Reply{code,
               nlohmann::json(std::move(html)),
               {{"Content-Type", "text/html; charset=utf-8"},
                {"Content-Security-Policy",
                 "default-src 'none'; style-src 'unsafe-inline'; frame-ancestors 'none'"},
                {"X-Frame-Options", "DENY"},
                {"Cache-Control", "no-store"}},
               std::nullopt};
}

Reply redirect(const std::string& location) {
  return Reply{
      302, std::nullopt, {{"Location", location}, {"Cache-Control", "no-store"}}, std::nullopt};
}

// For calls that return no data: success becomes an empty reply, and an error is passed on.
result<Reply> no_content(status st) {
  if (!st) return st.error();
  return Reply::empty();
}

// The address the caller reached this server at, for pages the system browser opens.
std::string server_base(const Call& c, const Settings& s) {
  // The Host header is text chosen by the caller and ends up in a URL, so it is used only if it is
  // short and made of host characters. Colon and brackets are allowed for ports and IPv6, as in
  // [::1]:8080.
  std::string host = c.header("Host");
  bool plain =
      !host.empty() && host.size() <= 255 && std::all_of(host.begin(), host.end(), [](char ch) {
        // The cast is needed because isalnum is undefined for negative char values.
        return std::isalnum(static_cast<unsigned char>(ch)) || ch == '.' || ch == '-' ||
               ch == ':' || ch == '[' || ch == ']';
      });
  if (!plain) host = s.host + ":" + std::to_string(s.port);
  // The scheme follows the server's own TLS setting, not the request.
  return std::string(s.tls() ? "https://" : "http://") + host;
}

// Only an origin the server already serves may receive the login result.
std::string return_origin(const Call& c, const Settings& s) {
  // The match is exact, including scheme and port. A missing or unlisted Origin falls back to the
  // first configured one, or to the app's own address if none is configured.
  std::string origin = c.header("Origin");
  if (std::find(s.origins.begin(), s.origins.end(), origin) != s.origins.end()) return origin;
  return s.origins.empty() ? std::string("quorvia://app") : s.origins.front();
}

// Registers the same set of paths for one channel and is called once for each. The lambdas copy
// channel, because the string behind the reference is a temporary that ends with the call.
void add_connection_routes(Router& r, channels::ChannelService& s, const std::string& channel) {
  const std::string base = "/api/v1/" + channel + "/connections";
  const std::string one = base + "/" + kId;
  r.get(base, signed_in(), [&s, channel](const Call& c) -> result<Reply> {
    // The route itself asks just for a signed-in user, so the permission has to be checked here. A
    // new read route of this kind needs the same line.
    if (auto st = may_read(c); !st) return st.error();
    return Reply::json(s.list(*c.auth, channel));
  });
  r.get(one, signed_in(), [&s, channel](const Call& c) -> result<Reply> {
    if (auto st = may_read(c); !st) return st.error();
    return reply(s.get(*c.auth, channel, c.path_param(1)));
  });
  r.post(base, needs(kManage).with_body(), [&s, channel](const Call& c) -> result<Reply> {
    return reply(s.create(*c.auth, channel, c.body), 201);
  });
  r.patch(one, needs(kManage).with_body(), [&s, channel](const Call& c) -> result<Reply> {
    return reply(s.update(*c.auth, channel, c.path_param(1), c.body));
  });
  r.post(one + "/webhook-secret", needs(kManage).with_body(),
         [&s, channel](const Call& c) -> result<Reply> {
           return reply(s.set_webhook_secret(*c.auth, channel, c.path_param(1), c.body));
         });
  r.post(one + "/token", needs(kManage).with_body(), [&s, channel](const Call& c) -> result<Reply> {
    return reply(s.set_token(*c.auth, channel, c.path_param(1), c.body));
  });
  r.post(one + "/status", needs(kManage).with_body(),
         [&s, channel](const Call& c) -> result<Reply> {
           return reply(s.set_status(*c.auth, channel, c.path_param(1), c.body));
         });
  r.post(one + "/verify", needs(kManage).with_body(),
         [&s, channel](const Call& c) -> result<Reply> {
           return reply(s.verify(*c.auth, channel, c.path_param(1)));
         });
  r.del(one, needs(kManage), [&s, channel](const Call& c) -> result<Reply> {
    return no_content(s.remove(*c.auth, channel, c.path_param(1)));
  });
}

void add_flow_routes(Router& r, channels::ChannelService& s) {
  // The connection id inside this prefix is group 1 in all the flow paths.
  const std::string flows = "/api/v1/whatsapp/connections/" + kId + "/flows";
  // The key pair paths come first: "keypair" is not a Flow id.
  r.get(flows + "/keypair", needs(kManage), [&s](const Call& c) -> result<Reply> {
    return reply(s.flow_key(*c.auth, c.path_param(1)));
  });
  r.post(flows + "/keypair", needs(kManage).with_body(), [&s](const Call& c) -> result<Reply> {
    return reply(s.generate_key(*c.auth, c.path_param(1)));
  });
  r.get(flows, signed_in(), [&s](const Call& c) -> result<Reply> {
    if (auto st = may_read(c); !st) return st.error();
    return reply(s.flows(*c.auth, c.path_param(1)));
  });
  r.post(flows, needs(kManage).with_body(), [&s](const Call& c) -> result<Reply> {
    return reply(s.create_flow(*c.auth, c.path_param(1), c.body), 201);
  });
  // Adds a second group: for .../connections/c1/flows/f9, path_param(1) is c1 and path_param(2) is
  // f9.
  const std::string flow = flows + "/" + kId;
  r.get(flow, signed_in(), [&s](const Call& c) -> result<Reply> {
    if (auto st = may_read(c); !st) return st.error();
    return reply(s.flow(*c.auth, c.path_param(1), c.path_param(2)));
  });
  r.patch(flow, needs(kManage).with_body(), [&s](const Call& c) -> result<Reply> {
    return reply(s.rename_flow(*c.auth, c.path_param(1), c.path_param(2), c.body));
  });
  r.post(flow + "/publish", needs(kManage).with_body(), [&s](const Call& c) -> result<Reply> {
    return reply(s.publish_flow(*c.auth, c.path_param(1), c.path_param(2)));
  });
  r.post(flow + "/deprecate", needs(kManage).with_body(), [&s](const Call& c) -> result<Reply> {
    return reply(s.deprecate_flow(*c.auth, c.path_param(1), c.path_param(2)));
  });
}

void add_whatsapp_routes(Router& r, channels::ChannelService& s) {
  const std::string one = "/api/v1/whatsapp/connections/" + kId;
  r.post(one + "/subscribe", needs(kManage).with_body(), [&s](const Call& c) -> result<Reply> {
    return reply(s.subscribe(*c.auth, c.path_param(1)));
  });
  r.post(one + "/templates/sync", needs(kManage).with_body(), [&s](const Call& c) -> result<Reply> {
    return reply(s.sync_templates(*c.auth, c.path_param(1)));
  });
  r.get(one + "/templates", signed_in(), [&s](const Call& c) -> result<Reply> {
    if (auto st = may_read(c); !st) return st.error();
    // The flag is parsed before the service is called, and a value that cannot be read is answered
    // with its error.
    auto supported = c.query_flag("supported_only");
    if (!supported) return supported.error();
    return reply(s.templates(*c.auth, c.path_param(1), *supported));
  });
  add_flow_routes(r, s);
}

void add_instagram_routes(Router& r, channels::ChannelService& s, const Settings& settings) {
  r.post(
      "/api/v1/instagram/connections/" + kId + "/activate", needs(kManage).with_body(),
      [&s](const Call& c) -> result<Reply> { return reply(s.activate(*c.auth, c.path_param(1))); });
  r.get("/api/v1/instagram/oauth/connect", needs(kManage),
        [&s, &settings](const Call& c) -> result<Reply> {
          // The login has to lead back to this server and then to the client, so both addresses
          // are worked out from the current request.
          return Reply::json(
              s.oauth_connect(*c.auth, server_base(c, settings), return_origin(c, settings)));
        });
  // Opened by the system browser: no bearer token; the single-use state is the credential.
  r.get("/api/v1/instagram/oauth/authorize", open_route(), [&s](const Call& c) -> result<Reply> {
    // The service chooses the status code along with the page, so an unusable state can be
    // answered with an error page.
    auto [code, html] = s.oauth_page(c.query("state"));
    return page(html, code);
  });
  r.get("/api/v1/instagram/oauth/callback", open_route(), [&s](const Call& c) -> result<Reply> {
    // The service returns the address to go to next. An empty string means there is nowhere to
    // send the browser, so a plain page with status 400 is shown instead.
    std::string next = s.oauth_callback(c.query("state"), c.query("code"), c.query("error"));
    if (next.empty()) {
      return page(
          "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Instagram "
          "Login</title></head><body><p>This Instagram Login answer is not recognised. Start "
          "again from Quorvia.</p></body></html>",
          400);
    }
    return redirect(next);
  });
}

}  // namespace

// Registered separately from the channel routes, as it needs the receiver and not the service. The
// raw body is handed over with the signature header because the signature covers the exact bytes
// sent; JSON parsed and written again could differ.
void add_webhook_routes(Router& r, channels::WebhookReceiver& receiver) {
  // provider is a string of its own in each round, and the lambda copies it, so the handler does
  // not depend on the loop variable.
  for (const std::string provider : {"whatsapp", "instagram", "messenger"}) {
    r.post("/api/v1/webhooks/" + provider + "/" + kId, open_route(),
           [&receiver, provider](const Call& c) -> result<Reply> {
             return reply(receiver.receive(provider, c.path_param(1),
                                           c.header("X-Hub-Signature-256"), c.raw_body()));
           });
  }
}

// Registers the channel routes in an order that matters: specific paths go in before patterns that
// might also match them.
void add_channel_routes(Router& r, channels::ChannelService& s, const Settings& settings) {
  add_whatsapp_routes(r, s);  // literal sub-paths before the generic ones
  add_instagram_routes(r, s, settings);
  add_connection_routes(r, s, "whatsapp");
  add_connection_routes(r, s, "instagram");
  r.get("/api/v1/media", signed_in(), [&s](const Call& c) -> result<Reply> {
    if (auto st = may_read(c); !st) return st.error();
    auto ready = c.query_flag("ready_only");
    if (!ready) return ready.error();
    // Used when limit is missing or empty.
    std::int64_t limit = 50;
    if (auto text = c.query("limit"); !text.empty()) {
      // The length is tested along with the digits, so stoll below can neither throw nor overflow:
      // "12a" and "10000" are refused, and the largest value that gets through is 9999.
      if (text.size() > 4 || !std::all_of(text.begin(), text.end(), ::isdigit)) {
        return make_error(ErrorKind::invalid, "limit must be between 1 and 200.", "limit");
      }
      limit = std::stoll(text);
    }
    return reply(s.media(*c.auth, c.query("media_type"), *ready, limit));
  });
}

}  // namespace quorvia::http
