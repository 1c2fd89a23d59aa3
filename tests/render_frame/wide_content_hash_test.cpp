#include "infra/render/wide_content_hash.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "infra/render/render_workers.h"

namespace ri = infra::render_internal;

namespace {

constexpr uint64_t kFresh = 0x3FDF455F9DCF1E62ull;

// What every item of the lists below contributes: odd items a word or two,
// every third even item nothing at all.
void ItemWords(ri::WideContentHash& h, uint64_t i) {
    if (i % 2 == 1) {
        h.Add(i * 0x9E3779B97F4A7C15ull);
        if (i % 5 == 0) h.Add(~i);
    } else if (i % 3 != 0) {
        h.Add(i);
    }
}

// The chunked value built by hand from the expected chunk layout, with no
// worker in sight.
uint64_t ByHand(uint64_t n, uint64_t chunk) {
    ri::WideContentHash target;
    target.Add(n);
    for (uint64_t first = 0; first < n; first += chunk) {
        ri::WideContentHash part;
        for (uint64_t i = first; i < n && i < first + chunk; ++i) ItemWords(part, i);
        target.Add(part.Value());
    }
    return target.Value();
}

uint64_t Chunked(uint64_t n) {
    ri::WideContentHash target;
    ri::HashChunks(target, n, [](ri::WideContentHash& h, uint64_t i) { ItemWords(h, i); });
    return target.Value();
}

TEST(WideContentHash, FreshValueAndEmptyChunks) {
    ri::WideContentHash fresh;
    EXPECT_EQ(fresh.Value(), kFresh);
    EXPECT_EQ(fresh.WordCount(), 0u);

    // Items that add nothing still make a chunk, whose value is the fresh one.
    ri::WideContentHash target;
    ri::HashChunks(target, 3, [](ri::WideContentHash&, uint64_t) {});
    ri::WideContentHash expected;
    expected.Add(3);
    expected.Add(kFresh);
    EXPECT_EQ(target.WordCount(), 2u);
    EXPECT_EQ(target.Value(), expected.Value());

    // Value reads without finishing: more words change it again.
    ri::WideContentHash h;
    h.Add(7);
    const uint64_t once = h.Value();
    EXPECT_EQ(h.Value(), once);
    h.Add(7);
    EXPECT_NE(h.Value(), once);
    EXPECT_NE(once, 0u);
}

TEST(WideContentHash, WordsGoToTheLanesInTurn) {
    // Values worked out apart from this code: five words reach the first
    // lane twice; one all-ones word wraps every product.
    struct Case {
        std::vector<uint64_t> words;
        uint64_t value;
    };
    const Case cases[] = {{{1, 2, 3, 4, 5}, 0x34FD989AFFA253CDull}, {{~0ull}, 0xD3B62F97A1C69E40ull}};
    for (const Case& c : cases) {
        ri::WideContentHash h;
        for (uint64_t w : c.words) h.Add(w);
        EXPECT_EQ(h.Value(), c.value) << c.words.size() << " words";
    }
}

TEST(WideContentHash, BytesAreTheLengthThenLittleEndianGroupsThenATail) {
    const unsigned char text[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    struct Case {
        size_t size;
        uint64_t words;
        std::vector<uint64_t> expected;
    };
    const Case cases[] = {
        {0, 1, {0}},
        {8, 2, {8, 0x0807060504030201ull}},
        {9, 3, {9, 0x0807060504030201ull, 0x09}},
        {3, 2, {3, 0x030201}},
    };
    for (const Case& c : cases) {
        ri::WideContentHash bytes;
        bytes.AddBytes(text, c.size);
        ri::WideContentHash words;
        for (uint64_t w : c.expected) words.Add(w);
        EXPECT_EQ(bytes.WordCount(), c.words) << c.size << " bytes";
        EXPECT_EQ(bytes.Value(), words.Value()) << c.size << " bytes";
    }
}

TEST(WideContentHash, ChunkLayoutFollowsTheItemCount) {
    struct Case {
        uint64_t n;
        uint64_t chunk;
        uint64_t chunks;
    };
    // 8193 items: chunks of 257, the last of 8193 - 31 × 257 = 226.
    const Case cases[] = {{0, 256, 0}, {1, 256, 1}, {256, 256, 1}, {257, 256, 2},
                          {8192, 256, 32}, {8193, 257, 32}, {100000, 3125, 32}};
    for (const Case& c : cases) {
        ri::WideContentHash target;
        std::vector<std::atomic<int>> seen(c.n);
        ri::HashChunks(target, c.n, [&seen](ri::WideContentHash& h, uint64_t i) {
            seen[i].fetch_add(1);
            ItemWords(h, i);
        });
        EXPECT_EQ(target.WordCount(), 1 + c.chunks) << c.n;
        EXPECT_EQ(target.Value(), ByHand(c.n, c.chunk)) << c.n;
        for (uint64_t i = 0; i < c.n; ++i) ASSERT_EQ(seen[i].load(), 1) << "item " << i << " of " << c.n;
    }
    // The layout is the one that makes 226 items the last chunk of 8193.
    EXPECT_NE(ByHand(8193, 257), ByHand(8193, 256));
}

TEST(WideContentHash, SameValueWithoutPoolWithOneAndWithFourWorkers) {
    // The worker count is settled once per process, so the other counts run
    // in children; every run compares with the value built by hand.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const char* workers : {"0", "1"}) {
        EXPECT_EXIT(
            {
                setenv("ZELMORAN_RENDER_WORKERS", workers, 1);
                const bool pool = ri::RenderWorkerCount() == std::atoi(workers);
                const bool same = Chunked(100000) == ByHand(100000, 3125) && Chunked(8193) == ByHand(8193, 257);
                std::_Exit(pool && same ? 0 : 1);
            },
            testing::ExitedWithCode(0), "")
            << workers << " workers";
    }
    ASSERT_EQ(ri::RenderWorkerCount(), 4);
    for (int run = 0; run < 20; ++run) {
        ASSERT_EQ(Chunked(100000), ByHand(100000, 3125)) << "run " << run;
        ASSERT_EQ(Chunked(8193), ByHand(8193, 257)) << "run " << run;
    }
}

}  // namespace
