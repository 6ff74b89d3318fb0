#include "storage/data_dir.hpp"

#include "core/error.hpp"
#include "state/start_parameters.hpp"

#include <cstdlib>
#include <system_error>

namespace vrw::storage {

std::filesystem::path prepareDataDir(const std::optional<std::filesystem::path>& given) {
  const auto dir =
      given ? *given : state::defaultDataDir(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    throw core::Error("cannot create the data folder " + dir.string() + ": " + ec.message());
  }
  return dir;
}

std::filesystem::path storageFile(const std::filesystem::path& dataDir) {
  return dataDir / "storage.sqlite3";
}

} // namespace vrw::storage
