#pragma once

// The folder where settings and saves are kept, and the database file in it.
#include <filesystem>
#include <optional>

namespace vrw::storage {

// The folder to use (the given one or the default from the environment), created if missing.
std::filesystem::path prepareDataDir(const std::optional<std::filesystem::path>& given);

// The database file in a data folder.
std::filesystem::path storageFile(const std::filesystem::path& dataDir);

} // namespace vrw::storage
