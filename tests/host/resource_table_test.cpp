/*
 * Checks the resource table from two sides. The embedded table is compared with the packer's
 * manifest and the source files on disk, while small tables built by hand fix the behaviour of
 * lookup and failure. An entry holds path, offset, packed size and unpacked size, so several
 * Brotli streams can lie back to back in one blob and be told apart by offset and length. The
 * hand-built tables get a pointer into a local string, which has to stay alive while they are
 * read.
 */
#include "host/resource_table.hpp"

#include "core/error.hpp"

#include <brotli/encode.h>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sstream>

using vrw::host::ResourceEntry;
using vrw::host::ResourceTable;

namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string brotli(const std::string& data) {
  std::string out(BrotliEncoderMaxCompressedSize(data.size()) + 16, '\0');
  // size goes in as the room available and comes back as the bytes written, so the buffer starts
  // at the worst case and is cut afterwards.
  std::size_t size = out.size();
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                        reinterpret_cast<const uint8_t*>(data.data()), &size,
                        reinterpret_cast<uint8_t*>(out.data()));
  out.resize(size);
  return out;
}

} // namespace

// The packer's manifest names every resource and its source file; each must come back exactly.
TEST(EmbeddedResources, EveryPathDecompressesToItsSourceBytes) {
  std::istringstream manifest(readFile(VRW_BUILD_DIR "/resources/manifest.txt"));
  const auto& table = ResourceTable::embedded();
  int checked = 0;
  for (std::string line; std::getline(manifest, line);) {
    auto tab = line.find('\t');
    // Stopping here matters: npos + 1 wraps to 0, so the whole line would be taken as the source
    // file name.
    ASSERT_NE(tab, std::string::npos) << line;
    std::string path = line.substr(0, tab);
    std::string source = readFile(line.substr(tab + 1));
    auto bytes = table.read(path);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), source) << path;
    EXPECT_TRUE(path.starts_with("/")) << path;
    ++checked;
  }
  EXPECT_GT(checked, 0);
  // The loop starts from the manifest, so it cannot notice an embedded path that the manifest
  // lacks; comparing the counts does.
  EXPECT_EQ(static_cast<std::size_t>(checked), table.paths().size());
}

TEST(EmbeddedResources, CreditsAreFound) {
  EXPECT_NE(ResourceTable::embedded().readText("/assets/credits.txt").find("Varrowind"),
            std::string::npos);
}

TEST(ResourceTableLookup, UnknownPathIsNotFound) {
  std::string blob = brotli("hello") + brotli("world!");
  // Compressing "hello" again gives its packed length, which is also the offset where the second
  // stream begins.
  std::size_t first = brotli("hello").size();
  const ResourceEntry entries[] = {{"/a", 0, first, 5}, {"/b", first, blob.size() - first, 6}};
  ResourceTable table(entries, reinterpret_cast<const unsigned char*>(blob.data()));
  EXPECT_EQ(table.readText("/b"), "world!");
  EXPECT_EQ(table.readText("/a"), "hello");
  EXPECT_FALSE(table.find("/c").has_value());
  EXPECT_FALSE(table.contains("/"));
  try {
    table.read("/assets/missing.webp");
    FAIL();
  } catch (const vrw::core::Error& e) {
    EXPECT_STREQ(e.what(), "not found: /assets/missing.webp");
  }
}

TEST(ResourceTableLookup, CorruptBytesFailInsteadOfReturningGarbage) {
  std::string junk = "this is not brotli data at all";
  // The entry promises 100 unpacked bytes from 30 stored ones that are no Brotli stream.
  const ResourceEntry entries[] = {{"/x", 0, junk.size(), 100}};
  ResourceTable table(entries, reinterpret_cast<const unsigned char*>(junk.data()));
  EXPECT_THROW(table.read("/x"), vrw::core::Error);
}
