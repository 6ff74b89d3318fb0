#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vrw::host {

// One packed resource: its absolute path ("/assets/sprites.webp") and where its Brotli bytes
// lie in the blob.
struct ResourceEntry {
  const char* path;
  std::size_t offset;
  std::size_t compressedSize;
  std::size_t size;
};

// The game's resources, compressed inside the executable and decompressed on demand.
class ResourceTable {
public:
  // Entries must be sorted by path (the packer writes them so).
  ResourceTable(std::span<const ResourceEntry> entries, const unsigned char* blob);

  // The table embedded in this executable (defined by the generated vrw_resource_data library).
  static const ResourceTable& embedded();

  bool contains(std::string_view path) const;
  std::vector<std::string_view> paths() const;

  // The decompressed bytes, or nothing for an unknown path.
  std::optional<std::vector<std::uint8_t>> find(std::string_view path) const;
  // The decompressed bytes; fails with "not found: <path>" for an unknown path.
  std::vector<std::uint8_t> read(std::string_view path) const;
  std::string readText(std::string_view path) const;

private:
  const ResourceEntry* lookup(std::string_view path) const;

  std::span<const ResourceEntry> entries_;
  const unsigned char* blob_;
};

} // namespace vrw::host
