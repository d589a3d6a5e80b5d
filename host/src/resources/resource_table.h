#pragma once
// The interface's files, compiled into the program compressed and served from memory.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "resources/pack.h"

namespace quorvia {

struct packed_resource {
  const char* path;
  const char* mime;
  const unsigned char* data;
  std::size_t compressed_size;
  std::size_t size;
};

struct resource {
  std::string mime;
  std::string body;
};

class resource_table {
 public:
  explicit resource_table(std::span<const packed_resource> entries) : entries_(entries) {}

  // The table compiled into this program.
  static resource_table builtin();

  // `path` is the URL path ("/assets/app.js"); a path with no file extension that
  // is not packed answers the entry document, so in-app routes survive a reload.
  result<resource> find(std::string_view path) const;

 private:
  std::optional<packed_resource> lookup(std::string_view path) const;
  std::span<const packed_resource> entries_;
};

namespace generated {
extern const packed_resource kResources[];
extern const std::size_t kResourceCount;
}  // namespace generated

}  // namespace quorvia
