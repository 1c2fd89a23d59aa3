/*
 * Follows a page through the cache's worker when a bake store on disk stands behind it: a stored
 * bake is uploaded without generating, a miss is generated and then stored, and a store that
 * cannot be used leaves generation as the only source. Each test submits keys, polls until they
 * settle, and compares the cache's counters with its own count of generator calls. The store lives
 * under a temporary per-user folder, so tests do not see each other's bakes.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "infra/content/cache_directory.h"
#include "infra/content/stone_bake_store.h"
#include "infra/render/stone_cache/stone_texture_cache.h"
#include "tests/stone_cache/stone_cache_fixture.h"

namespace {

using application::StoneBake;
using application::StoneRequest;
using infra::render_internal::StoneCacheMode;
using infra::render_internal::StoneTextureCache;

// The store key is derived from this request, so a test that seeds or inspects the store must
// build it with the same page number as the one it submits.
StoneRequest BakeRequest(int page) {
    StoneRequest request;
    request.outline = {{0, 0}, {128, 0}, {128, 64}, {0, 64}};
    request.material.kind = 1;
    request.pageIndex = page;
    return request;
}

// Builds a new store object over the folder the cache itself uses. The folder is looked up at each
// call, so this must run while the fixture's temporary folder is in force.
infra::content::StoneBakeStore Store() {
    return {infra::content::CacheDirectory() / "terrain", infra::content::kStoneBakeBudget};
}

class StonePageBake : public ::testing::Test {
protected:
    // Declared first, so it is set up before the other members and removed after them. Each cache
    // is local to its test body and is gone before any member is destroyed.
    zm_test::StoneCacheFolder folder;
    std::shared_ptr<zm_test::RecordingGpu> gpu = std::make_shared<zm_test::RecordingGpu>();
    // Atomic because the generator raises it on a worker thread while the test reads it.
    std::atomic<int> calls{0};
};

TEST_F(StonePageBake, AStoredPageIsADiskHitWithoutGeneration) {
    const StoneBake stored = zm_test::SquareBake(16, 40);
    // Has to be stored before the submission, or the worker would miss it and generate.
    Store().Put(Store().Key(BakeRequest(1)), stored);
    StoneTextureCache cache(zm_test::RecordingOperations(gpu,
                                                         [&](const StoneRequest&) {
                                                             ++calls;
                                                             return zm_test::SquareBake(16, 200);
                                                         }),
                            StoneCacheMode::Streaming);
    cache.Submit(1, BakeRequest(1));
    ASSERT_TRUE(zm_test::PollUntil(cache, [&] { return zm_test::Settled(cache, 1); }));
    EXPECT_TRUE(cache.PageStatus(1).uploaded);
    EXPECT_EQ(cache.DiskHits(), 1);
    EXPECT_EQ(cache.Generations(), 0);
    // Counted by the generator itself, independently of the cache's own Generations counter.
    EXPECT_EQ(calls.load(), 0);
    EXPECT_EQ(cache.GenerationMicroseconds(), 0u);
}

TEST_F(StonePageBake, AMissGeneratesStoresAndCountsItsTime) {
    StoneTextureCache cache(zm_test::RecordingOperations(gpu,
                                                         [&](const StoneRequest& request) -> StoneBake {
                                                             ++calls;
                                                             // Sleeps before the outcome is chosen, so the
                                                             // failing pages take time as well: three pages of at
                                                             // least 3 ms give the 9000 microseconds expected
                                                             // below.
                                                             std::this_thread::sleep_for(std::chrono::milliseconds(3));
                                                             // An exception thrown on the worker must end up as
                                                             // the page's error text and not escape the thread.
                                                             if (request.pageIndex == 2) throw std::runtime_error("x");
                                                             // A bake without images or error text gets the
                                                             // cache's general message.
                                                             if (request.pageIndex == 3) return StoneBake{};
                                                             return zm_test::SquareBake(16, 200);
                                                         }),
                            StoneCacheMode::Streaming);
    for (uint64_t key = 1; key <= 3; ++key) {
        cache.Submit(key, BakeRequest(int(key)));
        // Waits for each page before submitting the next, so the bakes run one after another.
        ASSERT_TRUE(zm_test::PollUntil(cache, [&] { return zm_test::Settled(cache, key); })) << key;
    }
    EXPECT_TRUE(cache.PageStatus(1).uploaded);
    EXPECT_EQ(cache.PageStatus(2).error, "x");
    EXPECT_EQ(cache.PageStatus(3).error, "Stone generation returned invalid images.");
    // A throwing generator and one whose bake the store refuses count all the same.
    EXPECT_EQ(cache.Generations(), 3);
    EXPECT_EQ(cache.DiskHits(), 0);
    EXPECT_GE(cache.GenerationMicroseconds(), 9'000u);
    // Only the good page was kept on disk.
    EXPECT_TRUE(Store().Get(Store().Key(BakeRequest(1))).ok);
    EXPECT_FALSE(Store().Get(Store().Key(BakeRequest(3))).ok);
    int files = 0;
    // Counting files covers page 2 as well, which is not looked up by key, and would also reveal a
    // file left over from a refused write.
    for (const auto& entry : std::filesystem::directory_iterator(infra::content::CacheDirectory() / "terrain")) {
        files += entry.is_regular_file() ? 1 : 0;
    }
    EXPECT_EQ(files, 1);
}

// The parent folder must exist first, since opening a file does not create folders. The inner
// braces make sure the file is written and closed before the cache starts.
TEST_F(StonePageBake, AnUnreadableStoreFallsBackToGenerating) {
    // The bake folder's place is taken by a file: every read and write fails.
    std::filesystem::create_directories(infra::content::CacheDirectory());
    { std::ofstream(infra::content::CacheDirectory() / "terrain") << "not a folder"; }
    StoneTextureCache cache(zm_test::RecordingOperations(gpu,
                                                         [&](const StoneRequest&) {
                                                             ++calls;
                                                             return zm_test::SquareBake(8);
                                                         }),
                            StoneCacheMode::Streaming);
    cache.Submit(1, BakeRequest(1));
    ASSERT_TRUE(zm_test::PollUntil(cache, [&] { return zm_test::Settled(cache, 1); }));
    // A failed read or write of the store does not become an error of the page: the generated bake
    // is still uploaded.
    EXPECT_TRUE(cache.PageStatus(1).uploaded);
    EXPECT_EQ(cache.Generations(), 1);
    EXPECT_EQ(calls.load(), 1);
}

}  // namespace
