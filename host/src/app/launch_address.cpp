/*
 * Turns an address from outside into a route within the interface, and such a route into a script
 * for the page. interface_route accepts a single path and rebuilds the query from known
 * parameters, so other text never reaches the result. navigation_script then embeds the route in
 * JavaScript as a quoted string.
 */
#include "app/launch_address.h"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>

namespace quorvia {

namespace {

constexpr std::string_view kPrefix = "quorvia://app";
constexpr std::string_view kIntegrations = "/app/settings/integrations";
constexpr std::array<std::string_view, 3> kParams = {"instagram_oauth", "connection_id", "reason"};
constexpr std::size_t kMaxValue = 128;

// A value holding '%', '+' or a space fails here, so accepted values need no decoding or escaping
// later.
bool plain_value(std::string_view v) {
  return !v.empty() && v.size() <= kMaxValue && std::all_of(v.begin(), v.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.';
  });
}

}  // namespace

std::optional<std::string> interface_route(std::string_view address) {
  if (address.size() > 1024 || address.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
  std::string_view rest = address.substr(kPrefix.size());
  if (rest.find('#') != std::string_view::npos) rest = rest.substr(0, rest.find('#'));
  const auto q = rest.find('?');
  std::string_view path = rest.substr(0, q);
  if (path != kIntegrations || q == std::string_view::npos) return std::nullopt;
  std::string query;
  bool has_outcome = false;
  std::string_view params = rest.substr(q + 1);
  while (!params.empty()) {
    const auto amp = params.find('&');
    std::string_view pair = params.substr(0, amp);
    params = amp == std::string_view::npos ? std::string_view() : params.substr(amp + 1);
    const auto eq = pair.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view key = pair.substr(0, eq), value = pair.substr(eq + 1);
    // Unknown parameters are dropped, but a known one with a bad value rejects the whole address:
    // "?instagram_oauth=success&x=1" becomes "?instagram_oauth=success", while "?instagram_oauth="
    // gives nothing.
    if (std::find(kParams.begin(), kParams.end(), key) == kParams.end()) continue;
    if (!plain_value(value)) return std::nullopt;
    has_outcome |= key == "instagram_oauth";
    query += query.empty() ? '?' : '&';
    query.append(pair);
  }
  if (!has_outcome) return std::nullopt;
  return std::string(kIntegrations) + query;
}

std::string navigation_script(const std::string& route) {
  const std::string quoted = nlohmann::json(route).dump();
  // pushState fires no popstate event by itself, so one is dispatched for the page's listeners.
  return "history.pushState(null, '', " + quoted +
         "); window.dispatchEvent(new PopStateEvent('popstate'));";
}

}  // namespace quorvia
