#pragma once
#include <string>
#include <string_view>

namespace quorvia {

// Lower-cased scheme of an absolute URL, or empty when the text has none.
std::string url_scheme(std::string_view url);

// The URL opener hands over only web, mail and telephone links.
bool is_openable_url(std::string_view url);

}  // namespace quorvia
