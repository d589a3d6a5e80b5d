#pragma once
// Packing of the built interface into the program: Brotli compression and the
// generated C++ source that holds the compressed bytes.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace quorvia {

using bytes = std::vector<std::uint8_t>;

struct pack_entry {
  std::string path;  // "/index.html"
  std::string mime;
  bytes compressed;
  std::size_t size = 0;  // uncompressed
};

std::string mime_for_path(std::string_view path);
result<bytes> brotli_compress(std::string_view data);
result<std::string> brotli_decompress(const std::uint8_t* data, std::size_t size,
                                      std::size_t expected_size);

// Every regular file under `folder`, compressed, sorted by path.
result<std::vector<pack_entry>> pack_folder(const std::string& folder);

// C++ source defining the resource table that resource_table.h declares.
std::string emit_source(const std::vector<pack_entry>& entries);

}  // namespace quorvia
