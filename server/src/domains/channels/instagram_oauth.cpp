// Instagram Login, with the provider's consent page stood in by this server: connect hands
// out a single-use state, the page turns the user's answer into a code, and the callback
// trades the code for the account and sends the browser back to the interface.
#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "domains/channels/channel_service.hpp"

namespace quorvia::channels {

using Json = nlohmann::json;

namespace {

// Ten minutes, 600000 ms, covering the whole path from connect to callback.
constexpr std::int64_t kStateLifetimeMs = 10 * 60 * 1000;

// Title and body are inserted as raw HTML, so callers must pass markup that is already escaped.
std::string page(const std::string& title, const std::string& body) {
  return "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
         "<title>" +
         title +
         "</title><style>body{font-family:system-ui,sans-serif;max-width:28rem;margin:4rem "
         "auto;padding:0 1rem;color:#1f2933}a.button{display:inline-block;padding:.6rem "
         "1.4rem;margin-right:.75rem;border-radius:.4rem;text-decoration:none;border:1px solid "
         "#52606d;color:#1f2933}a.allow{background:#1f6feb;border-color:#1f6feb;color:#fff}"
         "</style></head><body><h1>" +
         title + "</h1>" + body + "</body></html>";
}

std::string expired_page() {
  return page("Instagram Login",
              "<p>This Instagram Login link has expired or was already used. Start again from "
              "Quorvia with Connect Instagram.</p>");
}

// The query is appended as it stands: it must come without a leading "?" and with its values
// already URL-encoded.
std::string return_to(const std::string& origin, const std::string& query) {
  return origin + "/app/settings/integrations?" + query;
}

}  // namespace

Json ChannelService::oauth_connect(const AuthContext& caller, const std::string& server_base,
                                   const std::string& return_origin) {
  std::string state = crypto::random_token(32);
  // Only the hash of the state is stored; the token itself exists just in the URL. The empty
  // string is code_hash, meaning that no consent page was shown yet, and the callback refuses such
  // a state.
  store_.insert_oauth_state({crypto::sha256_hex(state), caller.organization_id, caller.user_id,
                             return_origin, "", now_ms() + kStateLifetimeMs, false});
  return Json{
      {"authorization_url", server_base + "/api/v1/instagram/oauth/authorize?state=" + state}};
}

std::pair<int, std::string> ChannelService::oauth_page(const std::string& state) {
  std::string hash = crypto::sha256_hex(state);
  auto row = store_.oauth_state(hash);
  // Showing the page doesn't use up the state, so it can be reloaded until the state expires. Past
  // this check the state matched a stored hash, so the text placed in the links below is a token
  // this server issued.
  if (state.empty() || !row || row->used || row->expires_ms < now_ms()) {
    return {400, expired_page()};
  }
  // A fresh code each time the page is shown; only the last one shown is accepted.
  std::string code = crypto::random_token(24);
  store_.set_oauth_code(hash, crypto::sha256_hex(code));
  std::string back = "/api/v1/instagram/oauth/callback?state=" + state;
  return {200, page("Connect your Instagram account",
                    "<p>Quorvia asks to manage messages of your Instagram professional "
                    "account.</p><p><a class=\"button allow\" href=\"" +
                        back + "&amp;code=" + code + "\">Allow</a><a class=\"button\" href=\"" +
                        back + "&amp;error=access_denied\">Deny</a></p>")};
}

// Runs without a signed-in caller: the state alone tells which user, workspace and return origin
// the login belongs to.
std::string ChannelService::oauth_callback(const std::string& state, const std::string& code,
                                           const std::string& error) {
  std::string hash = crypto::sha256_hex(state);
  auto row = state.empty() ? std::nullopt : store_.oauth_state(hash);
  if (!row) return {};
  auto failed = [&](const char* reason) {
    return return_to(row->return_origin, std::string("instagram_oauth=error&reason=") + reason);
  };
  // The state is used up before anything else is judged, so each later refusal, a denial included,
  // also ends it and the user has to start again from connect.
  if (!store_.consume_oauth_state(hash) || row->expires_ms < now_ms()) {
    return failed("oauth_failed");
  }
  if (!error.empty()) return failed("provider_denied");
  if (code.empty()) return failed("missing_code");
  // The empty check covers a callback that arrives without the consent page having been shown.
  // Hashes are compared in constant time so that timing doesn't reveal how much of them matches.
  if (row->code_hash.empty() ||
      !crypto::equal_constant_time(crypto::sha256_hex(code), row->code_hash)) {
    return failed("oauth_failed");
  }
  auto got = provider_.exchange_instagram_code(code);
  if (!got.ok()) return failed("oauth_failed");

  // The audit entry needs an actor, so one is rebuilt from the user who began the login.
  AuthContext actor;
  actor.user_id = row->user_id;
  actor.organization_id = row->organization_id;
  const auto& who = *got.value;
  auto existing = store_.find_by_account(row->organization_id, "instagram", who.ig_user_id);
  storage::ConnectionRow c;
  // A known account keeps its record, including id, display name, environment and webhook secret;
  // only a new one gets defaults. After a username change the display name therefore still shows
  // the earlier one, while username is refreshed below.
  if (existing) {
    c = *existing;
  } else {
    c.id = crypto::new_id();
    c.organization_id = row->organization_id;
    c.channel = "instagram";
    c.display_name = "Instagram @" + who.username;
    c.environment = "production";
    c.account_id = who.ig_user_id;
    c.created_at = now_iso();
  }
  c.username = who.username;
  c.access_token = box_.seal(who.access_token);
  // Signing in again refreshes the token of a live account without taking it offline.
  const bool live = existing && existing->status == "active";
  // An "active" connection stays active and keeps activated_at. One in "error", or a new one,
  // becomes "verified" with activated_at empty, so it has to be activated afterwards.
  c.status = live ? "active" : "verified";
  c.verified_at = c.updated_at = now_iso();
  if (!live) c.activated_at.reset();
  c.last_error_code.reset();
  c.last_error_detail.reset();
  storage::Transaction tx(store_.db());
  if (existing) {
    store_.update(c);
  } else {
    store_.insert(c);
  }
  // The change runs from the earlier status, or null for a new connection, to the present one. It
  // is recorded before the commit, so the connection and its audit entry are stored together.
  audit_.record(
      actor,
      channel_event("instagram_connection.connected", "instagram_connection", c.id, c.display_name,
                    "Connected through Instagram Login",
                    Json::array({audit_change(
                        "status", existing ? Json(existing->status) : Json(nullptr), c.status)})));
  tx.commit();
  return return_to(row->return_origin, "instagram_oauth=success&connection_id=" + c.id);
}

}  // namespace quorvia::channels
