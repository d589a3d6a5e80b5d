/*
 * Exercises the resource pipeline end to end: a temporary folder is packed into compressed
 * entries, these are turned into a lookup table, and the table must give back the original bytes
 * and MIME types. The same entries then go through the C++ source emitter. Smaller tests cover
 * refusal of damaged Brotli data and the choice of MIME type by extension.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "resources/pack.h"
#include "resources/resource_table.h"

namespace quorvia {
namespace {

namespace fs = std::filesystem;

TEST(Packer, FolderRoundTripsThroughTheResourceTable) {
  const fs::path dir = fs::temp_directory_path() / ("quorvia-pack-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "assets");
  std::string script;
  for (int i = 0; i < 2000; ++i) script += "console.log(" + std::to_string(i) + ");\n";
  // The explicit length of 11 keeps the two zero bytes; built from the literal alone, the string
  // would end after 8 bytes.
  const std::string binary("\x89PNG\r\n\x1a\n\0\0\xff", 11);
  // Each stream is a temporary that closes at the end of its statement, so the content is on disk
  // before pack_folder reads it.
  std::ofstream(dir / "index.html") << "<!doctype html><title>Quorvia</title>";
  std::ofstream(dir / "assets" / "index-abc.js") << script;
  std::ofstream(dir / "icon.png", std::ios::binary) << binary;

  auto entries = pack_folder(dir.string());
  ASSERT_TRUE(entries) << entries.message();
  ASSERT_EQ(entries->size(), 3u);
  EXPECT_EQ(entries->at(0).path, "/assets/index-abc.js");
  EXPECT_LT(entries->at(0).compressed.size(), script.size() / 4);

  std::vector<packed_resource> table;
  for (const auto& e : *entries) {
    // The rows point into the buffers owned by entries, so entries must stay alive and unchanged
    // while the table is in use.
    table.push_back({e.path.c_str(), e.mime.c_str(), e.compressed.data(), e.compressed.size(),
                     e.size});
  }
  resource_table resources(table);
  EXPECT_EQ(resources.find("/assets/index-abc.js")->body, script);
  EXPECT_EQ(resources.find("/assets/index-abc.js")->mime, "text/javascript; charset=utf-8");
  EXPECT_EQ(resources.find("/icon.png")->body, binary);
  EXPECT_EQ(resources.find("/icon.png")->mime, "image/png");
  EXPECT_EQ(resources.find("/")->mime, "text/html; charset=utf-8");
  // In-app routes fall back to the entry document; missing files do not.
  EXPECT_NE(resources.find("/app/customers")->body.find("Quorvia"), std::string::npos);
  EXPECT_FALSE(resources.find("/assets/missing.js"));
  EXPECT_FALSE(resources.find("/../etc/passwd.txt"));

  const std::string source = emit_source(*entries);
  // The last number is the unpacked size, 11 bytes, while sizeof r1 is the compressed one.
  EXPECT_NE(source.find("{\"/icon.png\", \"image/png\", r1, sizeof r1, 11}"), std::string::npos);
  EXPECT_NE(source.find("kResourceCount = 3"), std::string::npos);
  fs::remove_all(dir);
}

TEST(Packer, CorruptDataIsRefused) {
  const unsigned char junk[] = {1, 2, 3, 4, 5};
  EXPECT_FALSE(brotli_decompress(junk, sizeof junk, 10));
  auto packed = brotli_compress("hello");
  ASSERT_TRUE(packed);
  EXPECT_FALSE(brotli_decompress(packed->data(), packed->size(), 4));  // wrong size
  EXPECT_EQ(*brotli_decompress(packed->data(), packed->size(), 5), "hello");
}

TEST(Packer, MimeTypes) {
  EXPECT_EQ(mime_for_path("/a/b.CSS"), "text/css; charset=utf-8");
  EXPECT_EQ(mime_for_path("/mark.svg"), "image/svg+xml");
  // The only dot is in a folder name, so it must not count as an extension.
  EXPECT_EQ(mime_for_path("/dir.v2/file"), "application/octet-stream");
}

}  // namespace
}  // namespace quorvia
