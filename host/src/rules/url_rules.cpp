#include "rules/url_rules.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace quorvia {

std::string url_scheme(std::string_view url) {
  std::string scheme;
  for (char c : url) {
    const auto u = static_cast<unsigned char>(c);
    if (c == ':') return scheme;
    const bool valid = std::isalpha(u) || (!scheme.empty() && (std::isdigit(u) || c == '+' ||
                                                               c == '-' || c == '.'));
    if (!valid) return {};
    scheme.push_back(static_cast<char>(std::tolower(u)));
  }
  return {};
}

bool is_openable_url(std::string_view url) {
  static constexpr std::array<std::string_view, 4> kAllowed = {"http", "https", "mailto", "tel"};
  // Control characters never belong in a link and could confuse the handler's command line.
  const bool has_control = std::any_of(url.begin(), url.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
  });
  if (has_control) return false;
  const std::string scheme = url_scheme(url);
  if (std::find(kAllowed.begin(), kAllowed.end(), scheme) == kAllowed.end()) return false;
  // A bare "https:" names nothing to open.
  return url.size() > scheme.size() + 1;
}

}  // namespace quorvia
