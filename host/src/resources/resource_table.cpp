/*
 * Answers URL paths from the packed entries: find tries an exact match, falls back to the entry
 * document for paths without an extension, then decompresses the body.
 */
#include "resources/resource_table.h"

namespace quorvia {

std::optional<packed_resource> resource_table::lookup(std::string_view path) const {
  for (const auto& e : entries_) {
    if (e.path && path == e.path) return e;
  }
  return std::nullopt;
}

result<resource> resource_table::find(std::string_view path) const {
  if (path.empty() || path == "/") path = "/index.html";
  auto found = lookup(path);
  if (!found) {
    const auto slash = path.rfind('/');
    // Searching from the last slash ignores dots in folder names: "/v1.2/users" gets the entry
    // document, while an unpacked "/app.js" is not found.
    const bool has_extension = path.find('.', slash == std::string_view::npos ? 0 : slash) !=
                               std::string_view::npos;
    if (!has_extension) found = lookup("/index.html");
  }
  if (!found) return fail("not found");
  auto body = brotli_decompress(found->data, found->compressed_size, found->size);
  if (!body) return fail(body.message());
  return resource{found->mime, std::move(*body)};
}

}  // namespace quorvia
