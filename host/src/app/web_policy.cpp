/*
 * Builds the document policy, supplies the click script and judges navigations. The script sends
 * links meant for a new window to the host as open_url messages, while judge_navigation rules on
 * requests that reach the window itself and leaves foreign addresses to is_openable_url.
 */
#include "app/web_policy.h"

#include "app/identity.h"
#include "rules/url_rules.h"

namespace quorvia {

std::string content_security_policy(std::string_view api_origin) {
  const std::string api(api_origin);
  return "default-src 'self'; script-src 'self'; style-src 'self'; connect-src 'self' " + api +
         "; img-src 'self' data: blob: " + api +
         "; font-src 'self' data:; object-src 'none'; base-uri 'none'; frame-src 'none'; "
         "form-action 'none'";
}

// The script cancels a click only after it has found a listed scheme and a bridge; otherwise the
// browser's own handling goes on.
const char* link_interception_script() {
  return R"JS((() => {
  const schemes = new Set(['http:', 'https:', 'mailto:', 'tel:']);
  const bridge = () => window.webkit && window.webkit.messageHandlers &&
    window.webkit.messageHandlers.quorvia;
  document.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const anchor = event.composedPath().find((node) => node instanceof HTMLAnchorElement);
    if (!anchor || !anchor.getAttribute('href')) return;
    if (anchor.target !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    let url;
    try { url = new URL(anchor.href, document.baseURI); } catch { return; }
    if (!schemes.has(url.protocol) || !bridge()) return;
    event.preventDefault();
    const message = { id: 0, cmd: 'open_url', args: { url: url.href } };
    bridge().postMessage(JSON.stringify(message)).catch(() => {});
  }, true);
})();)JS";
}

navigation_verdict judge_navigation(std::string_view url, bool new_window) {
  const std::string origin = identity::kInterfaceOrigin;
  const bool own = url == origin || url.rfind(origin + "/", 0) == 0;
  if (own && !new_window) return navigation_verdict::stay;
  return is_openable_url(url) ? navigation_verdict::open_outside : navigation_verdict::drop;
}

}  // namespace quorvia
