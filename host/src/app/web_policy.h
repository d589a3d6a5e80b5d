#pragma once
// What the window lets the interface do: the Content-Security-Policy of its
// documents, the script that hands new-window links to the URL opener, and
// which navigations stay inside the window.
#include <string>
#include <string_view>

namespace quorvia {

std::string content_security_policy(std::string_view api_origin);

// Injected at document start into every page of the main window.
const char* link_interception_script();

enum class navigation_verdict { stay, open_outside, drop };

// For a top-level navigation or a new window asking for `url`.
navigation_verdict judge_navigation(std::string_view url, bool new_window);

}  // namespace quorvia
