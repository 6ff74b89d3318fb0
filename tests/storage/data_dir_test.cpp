#include "storage/data_dir.hpp"

#include "state/test_support.hpp"

#include <gtest/gtest.h>

namespace vrw::storage {
namespace {

TEST(DataDir, MadeWhenMissingWithTheDatabaseInIt) {
  state::testing::TempDir dir;
  const auto made = prepareDataDir(dir.path() / "a" / "b");
  EXPECT_TRUE(std::filesystem::is_directory(made));
  EXPECT_EQ(storageFile(made), dir.path() / "a" / "b" / "storage.sqlite3");
}

} // namespace
} // namespace vrw::storage
