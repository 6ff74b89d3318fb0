/*
 * Looks up packed resources by path and decompresses them with Brotli. The reading calls build on
 * one another: readText calls read, read calls find, and find gets its entry from a binary search.
 * Nothing is cached, so each read decompresses again. The table holds only a view of the entries
 * and a pointer to the blob, so both must outlive it.
 */
#include "host/resource_table.hpp"

#include "core/error.hpp"

#include <algorithm>
#include <brotli/decode.h>

namespace vrw::host {

ResourceTable::ResourceTable(std::span<const ResourceEntry> entries, const unsigned char* blob)
    : entries_(entries), blob_(blob) {}

const ResourceEntry* ResourceTable::lookup(std::string_view path) const {
  // The search gives the first entry not below the path, which may be a different one, so equality
  // is checked afterwards. In an unsorted table it could miss entries that exist.
  auto it = std::lower_bound(entries_.begin(), entries_.end(), path,
                             [](const ResourceEntry& e, std::string_view p) { return e.path < p; });
  if (it == entries_.end() || std::string_view(it->path) != path) {
    return nullptr;
  }
  return &*it;
}

bool ResourceTable::contains(std::string_view path) const { return lookup(path) != nullptr; }

std::vector<std::string_view> ResourceTable::paths() const {
  std::vector<std::string_view> out;
  out.reserve(entries_.size());
  for (const auto& e : entries_) {
    out.emplace_back(e.path);
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> ResourceTable::find(std::string_view path) const {
  const ResourceEntry* entry = lookup(path);
  if (entry == nullptr) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes(entry->size);
  std::size_t decodedSize = bytes.size();
  auto result = BrotliDecoderDecompress(entry->compressedSize, blob_ + entry->offset, &decodedSize,
                                        bytes.data());
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decodedSize != entry->size) {
    throw core::Error("resource " + std::string(path) + " is corrupt in the resource table");
  }
  return bytes;
}

std::vector<std::uint8_t> ResourceTable::read(std::string_view path) const {
  auto bytes = find(path);
  if (!bytes) {
    throw core::Error("not found: " + std::string(path));
  }
  return std::move(*bytes);
}

std::string ResourceTable::readText(std::string_view path) const {
  auto bytes = read(path);
  return std::string(bytes.begin(), bytes.end());
}

} // namespace vrw::host
