/*
 * Builds the JSON envelopes for lists and guards writes against stale edits. The version check
 * compares only the values it is handed, so the caller must read the stored version first.
 */
#include "services/paging.hpp"

namespace quorvia {

using Json = nlohmann::json;

Json page_body(Json items, std::int64_t total, const PageRequest& page) {
  // Rounds up: 41 rows at 20 a page give (41 + 19) / 20 = 3, and 0 rows give 0. page_size must be
  // at least 1.
  std::int64_t pages = (total + page.page_size - 1) / page.page_size;
  return Json{{"items", std::move(items)},
              {"total", total},
              {"page", page.page},
              {"page_size", page.page_size},
              {"pages", pages}};
}

Json window_body(Json items, std::int64_t total, std::int64_t limit, std::int64_t offset) {
  return Json{{"items", std::move(items)}, {"total", total}, {"limit", limit}, {"offset", offset}};
}

status check_expected_version(const Json& body, std::int64_t stored_version) {
  auto it = body.find("expected_version");
  if (it == body.end() || it->is_null()) return ok();
  // A fraction such as 3.0 or the string "3" is refused here, not converted.
  if (!it->is_number_integer()) {
    return make_error(ErrorKind::invalid, "expected_version must be a whole number.",
                      "expected_version");
  }
  if (it->get<std::int64_t>() != stored_version) {
    return make_error(ErrorKind::conflict,
                      "This record was changed by someone else. Reload it and try again.");
  }
  return ok();
}

}  // namespace quorvia
