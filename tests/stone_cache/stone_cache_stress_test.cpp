/*
 * Drives one streaming cache through 3000 frames of random submissions, lookups, evictions and
 * sessions, then has it upload all pages in a last session. The main thread makes all cache calls
 * while bakes run on the cache's own threads with uneven delays. After each poll the cache's byte
 * total must match the sum over its entries. Once the cache is destroyed, the textures made and
 * released are compared, so the recording GPU has to outlive it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <thread>

#include "infra/render/stone_cache/stone_texture_cache.h"
#include "tests/stone_cache/stone_cache_fixture.h"

namespace {

using application::StoneRequest;
using infra::render_internal::StoneCacheMode;
using infra::render_internal::StoneTextureCache;

// Keys run from 1 to 200; key 0 is left out because the cache ignores it.
constexpr uint64_t kKeys = 200;

// The key travels as the page index, from which the generator derives the delay, the size and the
// fill value.
StoneRequest StressRequest(uint64_t key) {
    StoneRequest request;
    request.outline = {{0, 0}, {512, 0}, {512, 512}, {0, 512}};
    request.material.kind = 1;
    request.pageIndex = int(key);
    return request;
}

// Mostly small pages, with enough large ones to overflow the streaming budget.
int Side(int page) {
    // Of 200 keys, 20 get 512 pixels. The streaming budget holds 11 such pages, so these alone can
    // overflow it.
    if (page % 10 == 0) return 512;
    if (page % 10 == 5) return 256;
    return 16;
}

TEST(StoneCacheStress, RandomUseKeepsItsBytesAndEndsWithEveryPageUploaded) {
    zm_test::StoneCacheFolder folder;
    auto gpu = std::make_shared<zm_test::RecordingGpu>();
    // Atomic because bakes on several threads raise it.
    std::atomic<int> generated{0};
    const auto generate = [&](const StoneRequest& request) {
        ++generated;
        const int page = request.pageIndex;
        // Spreads bakes over 0 to 2000 microseconds, fixed per page: page 1 sleeps 1916, page 2
        // sleeps 1831. Pages thus finish out of submission order.
        std::this_thread::sleep_for(std::chrono::microseconds((page * 7919) % 2001));
        return zm_test::SquareBake(Side(page), uint8_t(page));
    };
    int accepted = 0;
    {
        StoneTextureCache cache(zm_test::RecordingOperations(gpu, generate), StoneCacheMode::Streaming);
        // The fixed seed repeats the same draws on each run, since no draw depends on the cache's
        // answers; only thread timing varies.
        std::mt19937 random(61);
        const auto key = [&] { return 1 + random() % kKeys; };
        const auto entriesBytes = [&] {
            uint64_t sum = 0;
            for (uint64_t k = 1; k <= kKeys; ++k) sum += cache.PageStatus(k).bytes;
            return sum;
        };
        const auto submit = [&](uint64_t k) {
            if (cache.Contains(k) || !cache.CanSubmit(k)) return;
            cache.Submit(k, StressRequest(k));
            // The cache may turn a submission down, so only one that is pending right afterwards
            // counts as accepted.
            accepted += cache.PageStatus(k).pending ? 1 : 0;
        };
        const auto someKeys = [&] {
            std::set<uint64_t> keys;
            const size_t count = random() % kKeys;
            while (keys.size() < count) keys.insert(key());
            return keys;
        };

        for (int frame = 0; frame < 3000; ++frame) {
            for (unsigned i = random() % 4; i > 0; --i) submit(key());
            for (unsigned i = random() % 24; i > 0; --i) cache.Find(key());
            if (random() % 150 == 0) cache.Retain(someKeys());
            // The first half streams; then sessions open and end now and then.
            if (frame >= 1500 && random() % 300 == 0) {
                // The first session ends streaming for the rest of the run; the cache then
                // alternates between Preparation and Prepared.
                cache.PrepareSession(someKeys(), int(random() % 3), "session");
                if (random() % 2 == 0) cache.UsePreparedResources();
            }
            cache.Poll();
            ASSERT_EQ(cache.Bytes(), entriesBytes()) << "frame " << frame;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }

        std::set<uint64_t> all;
        for (uint64_t k = 1; k <= kKeys; ++k) all.insert(k);
        // Opens the session to all keys. Their pages take about 70 million bytes together, well
        // within the prepared budget, so they can all be resident at once.
        cache.PrepareSession(all, 0, "final");
        const auto uploaded = [&] {
            uint64_t count = 0;
            for (uint64_t k = 1; k <= kKeys; ++k) count += cache.PageStatus(k).uploaded ? 1 : 0;
            return count;
        };
        ASSERT_TRUE(zm_test::PollUntil(cache, [&] {
            // Offers the keys again each round, because a key refused while the queue is full may
            // be admitted later.
            for (uint64_t k = 1; k <= kKeys; ++k) submit(k);
            EXPECT_EQ(cache.Bytes(), entriesBytes());
            return uploaded() == kKeys;
        }));
        for (uint64_t k = 1; k <= kKeys; ++k) EXPECT_TRUE(cache.PageStatus(k).error.empty()) << k;

        const int bakes = cache.DiskHits() + cache.Generations();
        std::printf("%d of %d pages uploaded; disk hits %d + generations %d = bakes run %d; %d submissions accepted\n",
                    int(uploaded()), int(kKeys), cache.DiskHits(), cache.Generations(), bakes, accepted);
        EXPECT_EQ(cache.Generations(), generated.load());
        // Every upload comes from one bake, and no submission is baked twice.
        EXPECT_GE(bakes, cache.Uploads());
        // A bound and not an equality, as bakes and submissions need not pair up when pages are
        // dropped.
        EXPECT_LE(bakes, accepted);
        EXPECT_GT(cache.DiskHits(), 0);  // evicted pages come back from the store
    }
    // Every texture made, the placeholder's included, went back exactly once.
    std::vector<unsigned> made;
    for (const Texture& t : gpu->uploads) made.push_back(t.id);
    // Read after the cache's scope has ended, because its destructor releases the remaining
    // textures. Sorting removes the release order but keeps duplicates, so a double release would
    // show.
    std::vector<unsigned> released = gpu->released;
    std::sort(made.begin(), made.end());
    std::sort(released.begin(), released.end());
    EXPECT_EQ(released, made);
}

}  // namespace
