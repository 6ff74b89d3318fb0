/*
 * Checks that the sound store shares, retries and reports loads. Each test hands the store a fetch
 * function, mostly a FlakyFetch, asks for sounds by id, and waits on what comes back before it
 * looks at isLoaded. The fetch count, kept outside the store, shows whether a request caused new
 * work.
 */
#include "host/resource_table.hpp"
#include "sound/sound_store.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>

namespace vrw::sound {
namespace {

// Fails the first `failures` fetches, then serves the embedded resources; counts every fetch.
// With a gate, each fetch waits until the gate opens.
struct FlakyFetch {
  // Held by pointer so that copies of the fetcher add to one count, which the test reads through
  // its own copy, and so that the const call operator can change it.
  std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
  int failures = 0;
  std::shared_future<void> gate;
  std::vector<std::uint8_t> operator()(std::string_view path) const {
    // A default-made future is not valid and must not be waited on, so no gate means no wait.
    if (gate.valid()) {
      gate.wait();
    }
    // The count before the increment is compared: with failures = 1, call 0 fails and call 1 reads
    // the resource. Failing means returning bytes that do not decode, not throwing, so the error
    // arises in the decode.
    if ((*calls)++ < failures) {
      return std::vector<std::uint8_t>(64, 0);
    }
    return host::ResourceTable::embedded().read(path);
  }
};

TEST(SoundStore, RequestsShareOnePendingLoad) {
  FlakyFetch fetch;
  std::promise<void> open;
  fetch.gate = open.get_future().share();
  SoundStore store(fetch);
  // The decode is held back, so the second request surely finds the first still pending.
  const auto a = store.loadSoundOnDemand("door");
  const auto b = store.loadSoundOnDemand("door");
  // Must come before either get(), which would otherwise wait on a fetch that is itself waiting
  // for the gate.
  open.set_value();
  ASSERT_TRUE(a.valid());
  ASSERT_TRUE(b.valid());
  EXPECT_EQ(a.get(), b.get());
  EXPECT_EQ(*fetch.calls, 1);
  EXPECT_FALSE(store.loadSoundOnDemand("door").valid()) << "nothing to wait for once loaded";
  EXPECT_TRUE(store.isLoaded("door"));
}

TEST(SoundStore, AFailedDecodeIsReportedAndRetriedByTheNextRequest) {
  FlakyFetch fetch;
  fetch.failures = 1;
  SoundStore store(fetch);
  const auto load = store.loadSounds(std::vector<std::string_view>{"door", "drum"});
  try {
    load.wait();
    FAIL() << "the damaged sound loaded";
  } catch (const std::exception& e) {
    EXPECT_TRUE(std::string(e.what()).starts_with("could not load sound \"")) << e.what();
  }
  // Either sound may get the failing fetch, so the test asks only that exactly one of them loaded.
  EXPECT_EQ(store.isLoaded("door") + store.isLoaded("drum"), 1);
  store.loadSounds(std::vector<std::string_view>{"door", "drum"}).wait();
  EXPECT_TRUE(store.isLoaded("door"));
  EXPECT_TRUE(store.isLoaded("drum"));
  // Two fetches for the first request, then one for the sound that failed.
  EXPECT_EQ(*fetch.calls, 3) << "only the failed sound is fetched again";
}

TEST(SoundStore, UnderTestingAFailedDecodeBecomesOneSilentFrame) {
  FlakyFetch fetch;
  fetch.failures = 100;
  SoundStore store(fetch, {.silentOnFailure = true});
  const auto buffer = store.loadSoundOnDemand("uhOh").get();
  ASSERT_EQ(buffer->frames(), 1u);
  EXPECT_EQ(buffer->samples[0], 0.0f);
}

TEST(SoundStore, TheWholeGroupLoads) {
  SoundStore store(
      [](std::string_view path) { return host::ResourceTable::embedded().read(path); });
  const auto load = store.loadSounds(SoundGroup::loadForMenus);
  load.wait();
  EXPECT_TRUE(load.ready());
  for (const auto id : soundIdsOf(SoundGroup::loadForMenus)) {
    EXPECT_TRUE(store.isLoaded(id)) << id;
  }
  // An unknown id throws from the request itself, with no wait needed.
  EXPECT_THROW(store.loadSounds(std::vector<std::string_view>{"jail"}), std::exception);
}

} // namespace
} // namespace vrw::sound
