/*
 * Tests the stone texture cache's rules on one thread, with a generator chosen per test and GPU
 * operations that only record. A page goes from Submit through a bake on a worker to an upload
 * made during Poll or UploadFinishedPage; PageStatus and Find show where it stands. Poll also
 * advances the frame count by which idle entries are judged. The residency epoch moves when
 * textures are given up, so tests compare it with an earlier value. Tests that hold a bake back do
 * so with a gate built from a mutex and a condition variable.
 */
#include "infra/render/stone_cache/stone_texture_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "infra/content/cache_directory.h"
#include "infra/content/stone_bake_store.h"
#include "tests/stone_cache/stone_cache_fixture.h"

namespace {

using application::StoneBake;
using application::StoneRequest;
using infra::render_internal::StoneCacheMode;
using infra::render_internal::StonePageBytes;
using infra::render_internal::StoneTextureCache;
using infra::render_internal::StoneTextures;
using zm_test::PollUntil;
using zm_test::RecordingGpu;
using zm_test::Settled;
using zm_test::SquareBake;

// Pages are told apart by their request's page index, which also makes every
// request's store key distinct.
StoneRequest PageRequest(int page) {
    // The size of a bake comes from the test's generator and not from this outline.
    StoneRequest request;
    request.outline = {{0, 0}, {64, 0}, {64, 64}, {0, 64}};
    request.material.kind = 1;
    request.pageIndex = page;
    return request;
}

// Generators often capture test locals by reference. Such locals must be declared before the
// cache, whose destructor waits for a running bake that may still use them.
class StoneTextureCacheTest : public ::testing::Test {
protected:
    std::unique_ptr<StoneTextureCache> Make(StoneCacheMode mode,
                                            std::function<StoneBake(const StoneRequest&)> generate) {
        // Takes the recorder that gpu points to at this moment, so a test that wants a fresh one
        // must replace it before making the cache.
        return std::make_unique<StoneTextureCache>(zm_test::RecordingOperations(gpu, std::move(generate)), mode);
    }
    std::unique_ptr<StoneTextureCache> MakeSquares(StoneCacheMode mode, int side) {
        return Make(mode, [side](const StoneRequest&) { return SquareBake(side); });
    }
    // Submits the page and polls until it has settled.
    void Bake(StoneTextureCache& cache, uint64_t key) {
        cache.Submit(key, PageRequest(int(key)));
        // A refused submission leaves no pending entry and stops here instead of polling for a
        // minute. Pending is certain to hold, as a page cannot settle before the next poll. A
        // failed ASSERT returns from this helper only; the calling test goes on.
        ASSERT_TRUE(cache.PageStatus(key).pending) << key;
        ASSERT_TRUE(PollUntil(cache, [&] { return Settled(cache, key); })) << key;
    }

    zm_test::StoneCacheFolder folder;
    std::shared_ptr<RecordingGpu> gpu = std::make_shared<RecordingGpu>();
};

TEST(StonePageBytes, CountsBothImagesOverTheMipChain) {
    // A 512 x 512 chain has 349,525 texels. Two images of 4 bytes per texel make 2,796,200 bytes,
    // and a fixed 64 is added per page.
    EXPECT_EQ(StonePageBytes(512, 512), 2'796'264u);
    EXPECT_EQ(StonePageBytes(1, 1), 72u);
    // 4 x 1, 2 x 1, 1 x 1.
    EXPECT_EQ(StonePageBytes(4, 1), 64u + 8u * 7u);
    // Whole 512-pixel pages per budget. The over-budget test below is built on the 11.
    EXPECT_EQ(infra::render_internal::kStreamingStoneBudget / StonePageBytes(512, 512), 11u);
    EXPECT_EQ(infra::render_internal::kPreparedStoneBudget / StonePageBytes(512, 512), 95u);
}

TEST_F(StoneTextureCacheTest, ANewCacheHoldsOnlyItsPlaceholder) {
    // Level -1 means that streaming has no fixed level, while the other two modes start at level
    // 0.
    for (const auto& [mode, level] : {std::pair{StoneCacheMode::Preparation, 0}, {StoneCacheMode::Prepared, 0},
                                      {StoneCacheMode::Streaming, -1}}) {
        auto cache = MakeSquares(mode, 8);
        EXPECT_EQ(cache->FixedLevel(), level);
        EXPECT_EQ(cache->Frame(), 0u);
        EXPECT_EQ(cache->ResidencyEpoch(), 1u);
        EXPECT_EQ(cache->Mode(), mode);
    }
    auto cache = MakeSquares(StoneCacheMode::Streaming, 8);
    // The recorder is shared with the caches made in the loop, so this cache's placeholder is the
    // last upload and not the first.
    const Texture placeholder = gpu->uploads.back();
    EXPECT_EQ(placeholder.width, 1);
    EXPECT_EQ(placeholder.height, 1);
    // Looking up an unknown key yields the placeholder as colour and no normal map, and must not
    // create an entry.
    const StoneTextures found = cache->Find(77);
    EXPECT_EQ(found.color.id, placeholder.id);
    EXPECT_EQ(found.normal.id, 0u);
    EXPECT_EQ(cache->EntryCount(), 0u);
    EXPECT_FALSE(cache->Contains(77));
    // An empty upload operation cannot make the placeholder.
    infra::render_internal::StoneTextureOperations empty;
    // Calling an empty std::function throws, and the exception leaves the constructor because the
    // placeholder is uploaded there.
    EXPECT_THROW(StoneTextureCache(empty, StoneCacheMode::Streaming), std::bad_function_call);
}

TEST_F(StoneTextureCacheTest, ThePlaceholderIsTheCachesOwnColour) {
    std::vector<application::StoneImage> images;
    auto ops = zm_test::RecordingOperations(gpu, [](const StoneRequest&) { return SquareBake(8); });
    // Copied before the member is replaced; the wrapper would otherwise call itself.
    const auto upload = ops.upload;
    ops.upload = [&images, upload](const application::StoneImage& image) {
        images.push_back(image);
        return upload(image);
    };
    StoneTextureCache cache(ops, StoneCacheMode::Streaming);
    ASSERT_EQ(images.size(), 1u);
    // A single opaque RGBA pixel.
    EXPECT_EQ(images[0].pixels, (std::vector<uint8_t>{22, 30, 58, 255}));
}

TEST_F(StoneTextureCacheTest, SubmissionsAreIgnoredForKeyZeroAndPresentKeys) {
    std::atomic<int> calls{0};
    auto cache = Make(StoneCacheMode::Streaming, [&](const StoneRequest&) {
        ++calls;
        return SquareBake(8);
    });
    // Key 0 is dropped without leaving an entry, not even a failed one.
    cache->Submit(0, PageRequest(0));
    EXPECT_EQ(cache->EntryCount(), 0u);
    Bake(*cache, 5);
    ASSERT_TRUE(cache->PageStatus(5).uploaded);
    const StoneTextures textures = cache->Find(5);
    EXPECT_NE(textures.color.id, gpu->uploads.front().id);
    EXPECT_EQ(textures.color.width, 8);
    EXPECT_NE(textures.normal.id, 0u);
    // A second submission of an uploaded key changes nothing: no new bake, no second upload, and
    // the bytes are counted once.
    cache->Submit(5, PageRequest(5));
    EXPECT_FALSE(cache->PageStatus(5).pending);
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(cache->Uploads(), 1);
    EXPECT_EQ(cache->Bytes(), StonePageBytes(8, 8));
}

// Between polls more finished pages can be uploaded one at a time, until
// none is left.
TEST_F(StoneTextureCacheTest, FinishedPagesUploadOneACallUntilNoneIsLeft) {
    // Poll is not called in this test, so the uploads can come only from UploadFinishedPage.
    auto cache = MakeSquares(StoneCacheMode::Preparation, 8);
    for (uint64_t key = 1; key <= 3; ++key) cache->Submit(key, PageRequest(int(key)));
    int taken = 0;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (taken < 3 && std::chrono::steady_clock::now() < giveUp) {
        // False means that no bake is ready at this moment, not that the work is done, so the loop
        // sleeps and asks again until three pages were taken.
        if (cache->UploadFinishedPage()) {
            ++taken;
            EXPECT_EQ(cache->Uploads(), taken);
        } else {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    EXPECT_EQ(taken, 3);
    for (uint64_t key = 1; key <= 3; ++key) EXPECT_TRUE(cache->PageStatus(key).uploaded) << key;
    // All three pages are taken, so here false is final.
    EXPECT_FALSE(cache->UploadFinishedPage());
    EXPECT_EQ(cache->Uploads(), 3);
}

TEST_F(StoneTextureCacheTest, InvalidBakesFailWithTheirMessage) {
    // Each case spoils one property of an otherwise usable bake, so that a single check can be
    // held responsible.
    struct Case {
        const char* name;
        std::function<StoneBake()> bake;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"normal of another size",
         [] {
             StoneBake bake = SquareBake(512);
             bake.normal = zm_test::FilledImage(512, 256, 1);
             return bake;
         },
         "Stone generation returned invalid images."},
        {"own error text",
         [] {
             // The images are valid, yet the bake's own text must reach the page unchanged instead
             // of the general message.
             StoneBake bake = SquareBake(16);
             bake.ok = false;
             bake.error = "Le contour est vide.";
             return bake;
         },
         "Le contour est vide."},
        {"short pixel buffer",
         [] {
             // One byte short of the 16 x 16 x 4 = 1024 that the size calls for.
             StoneBake bake = SquareBake(16);
             bake.color.pixels.pop_back();
             return bake;
         },
         "Stone generation returned invalid images."},
        {"too wide",
         [] {
             StoneBake bake;
             bake.ok = true;
             // The buffer matches the size, so only the width of 4097 can be the reason for
             // refusal.
             bake.color = zm_test::FilledImage(4097, 1, 0);
             bake.normal = bake.color;
             return bake;
         },
         "Stone generation returned invalid images."},
    };
    // The cases submit the same request against one bake folder. Each gets its own bake only
    // because the store keeps none of the bad ones.
    for (const Case& c : cases) {
        auto cache = Make(StoneCacheMode::Streaming, [&](const StoneRequest&) { return c.bake(); });
        Bake(*cache, 3);
        const auto status = cache->PageStatus(3);
        EXPECT_EQ(status.error, c.error) << c.name;
        EXPECT_FALSE(status.uploaded) << c.name;
        // An invalid bake uploads nothing, so the last recorded upload is still this cache's
        // placeholder.
        EXPECT_EQ(cache->Find(3).color.id, gpu->uploads.back().id) << c.name;  // the placeholder
        EXPECT_EQ(cache->Bytes(), 0u) << c.name;
        EXPECT_TRUE(cache->Contains(3)) << c.name;  // never retried within the session
    }
}

TEST_F(StoneTextureCacheTest, UploadFailuresReleaseWhatWasUploaded) {
    struct Case {
        const char* name;
        std::function<void(RecordingGpu&)> arrange;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"standard exception", [](RecordingGpu& g) { g.failUpload = [] { throw std::runtime_error("out of memory"); }; },
         "out of memory"},
        {"other exception", [](RecordingGpu& g) { g.failUpload = [] { throw 3; }; }, "Stone texture upload failed."},
        {"id 0", [](RecordingGpu& g) { g.zeroId = true; }, "Stone texture upload failed."},
    };
    for (const Case& c : cases) {
        // A fresh recorder per case clears the failure switches and puts the new cache's
        // placeholder at index 0 of the uploads.
        gpu = std::make_shared<RecordingGpu>();
        auto cache = MakeSquares(StoneCacheMode::Prepared, 8);
        // The recording operations spare the first upload, so the failure hits the page and not
        // the placeholder.
        c.arrange(*gpu);
        Bake(*cache, 4);
        EXPECT_EQ(cache->PageStatus(4).error, c.error) << c.name;
        EXPECT_EQ(cache->Bytes(), 0u) << c.name;
        EXPECT_EQ(cache->Uploads(), 0) << c.name;
        // Every non-zero id but the placeholder's went back.
        std::vector<unsigned> made;
        // Starts at 1 because the cache is still alive and keeps its placeholder. Id 0 is left
        // out, so releasing a texture that was not made would fail the comparison.
        for (size_t i = 1; i < gpu->uploads.size(); ++i) {
            if (gpu->uploads[i].id != 0) made.push_back(gpu->uploads[i].id);
        }
        EXPECT_EQ(gpu->released, made) << c.name;
    }
}

TEST_F(StoneTextureCacheTest, StreamingRefusesANewKeyUntilAnEntryIsIdle) {
    auto cache = MakeSquares(StoneCacheMode::Streaming, 4);
    // 48 entries fill the streaming cache by count; pages of 4 pixels stay far below the byte
    // budget, so bytes play no part.
    for (uint64_t key = 1; key <= 48; ++key) Bake(*cache, key);
    ASSERT_EQ(cache->EntryCount(), 48u);
    ASSERT_EQ(cache->Uploads(), 48);
    // Key 1 is left alone from now on; the others are used every frame.
    const auto useAllButFirst = [&] {
        for (uint64_t key = 2; key <= 48; ++key) cache->Find(key);
    };
    // Marks key 1 as used in the current frame, from which its idle time is counted.
    cache->Find(1);
    useAllButFirst();
    for (int frame = 0; frame < 120; ++frame) {
        cache->Poll();
        useAllButFirst();
    }
    // Key 1 has been idle for 120 frames, which is not yet enough, and the other keys are fresh.
    EXPECT_FALSE(cache->CanSubmit(49));
    cache->Submit(49, PageRequest(49));
    EXPECT_FALSE(cache->PageStatus(49).present);
    EXPECT_TRUE(cache->CanSubmit(7));  // a present key is always admitted

    cache->Poll();  // key 1 unused for 121 frames
    const uint64_t epoch = cache->ResidencyEpoch();
    // Renews key 1 just as it has become old enough to be replaced, and keeps its textures for the
    // release checks below.
    const StoneTextures first = cache->Find(1);
    cache->Poll();
    useAllButFirst();
    // Finding key 1 again made it fresh: the next one to go idle is key 2 onward, not yet.
    EXPECT_FALSE(cache->CanSubmit(49));
    // One poll has passed since key 1 was found, so these bring its idle time to 122 frames, past
    // the limit.
    for (int frame = 0; frame < 121; ++frame) {
        cache->Poll();
        useAllButFirst();
    }
    EXPECT_TRUE(cache->CanSubmit(49));
    cache->Submit(49, PageRequest(49));
    EXPECT_TRUE(cache->PageStatus(49).pending);
    EXPECT_FALSE(cache->PageStatus(1).present);
    // Exactly one entry makes way for key 49, so the count stays at 48 and the epoch moves by one.
    EXPECT_EQ(cache->EntryCount(), 48u);
    EXPECT_EQ(cache->ResidencyEpoch(), epoch + 1);
    EXPECT_EQ(std::count(gpu->released.begin(), gpu->released.end(), first.color.id), 1);
    EXPECT_EQ(std::count(gpu->released.begin(), gpu->released.end(), first.normal.id), 1);
    // Key 49 is still pending and holds no bytes yet.
    EXPECT_EQ(cache->Bytes(), 47 * StonePageBytes(4, 4));
}

TEST_F(StoneTextureCacheTest, StreamingOverBudgetPageReturnsOnceRoomIsFreed) {
    auto cache = MakeSquares(StoneCacheMode::Streaming, 512);
    const uint64_t page = StonePageBytes(512, 512);
    // Eleven pages are the most the streaming budget holds; a twelfth would pass it.
    for (uint64_t key = 1; key <= 11; ++key) Bake(*cache, key);
    ASSERT_EQ(cache->Bytes(), 11 * page);
    const auto useAll = [&] {
        for (uint64_t key = 1; key <= 11; ++key) cache->Find(key);
    };
    cache->Submit(12, PageRequest(12));
    ASSERT_TRUE(PollUntil(*cache, [&] {
        // Looks up the eleven pages before each poll to keep them fresh; stale ones would be
        // evicted to make room for the twelfth.
        useAll();
        return Settled(*cache, 12);
    }));
    const auto status = cache->PageStatus(12);
    // Over budget is a state of its own and not an error: the entry stays, without textures or
    // bytes, until room appears.
    EXPECT_TRUE(status.overBudget);
    EXPECT_TRUE(status.error.empty());
    EXPECT_FALSE(status.uploaded);
    EXPECT_TRUE(cache->Contains(12));
    EXPECT_EQ(cache->Bytes(), 11 * page);
    const uint64_t epoch = cache->ResidencyEpoch();
    // The epoch has not moved, so no room was freed, and a new bake would only be turned away
    // again.
    cache->Submit(12, PageRequest(12));
    EXPECT_FALSE(cache->PageStatus(12).pending);  // not while the epoch stands

    // Unused for two frames, the eleven pages go stale and are evicted; the
    // twelfth is still looked up, as a drawn page is.
    for (int frame = 0; frame < 2; ++frame) {
        EXPECT_EQ(cache->Bytes(), 11 * page) << frame;
        // Shows that page 12 is still wanted. The eleven others are not looked up: they survive
        // the first poll and go at the second.
        cache->Find(12);
        cache->Poll();
    }
    EXPECT_EQ(cache->Bytes(), 0u);
    // The epoch moves once for each evicted page.
    EXPECT_EQ(cache->ResidencyEpoch(), epoch + 11);
    // Freed room drops the over-budget entry itself, so the key counts as new and can be submitted
    // again.
    EXPECT_FALSE(cache->Contains(12));
    EXPECT_TRUE(cache->CanSubmit(12));
    Bake(*cache, 12);
    EXPECT_TRUE(cache->PageStatus(12).uploaded);
    EXPECT_EQ(cache->Bytes(), page);
}

TEST_F(StoneTextureCacheTest, PreparedPagesFailAboveTheResidencyBudget) {
    // Six 2048-pixel pages come to 268,435,824 bytes.
    auto cache = MakeSquares(StoneCacheMode::Prepared, 2048);
    const uint64_t page = StonePageBytes(2048, 2048);
    // A page takes 44,739,304 bytes, so five come to 223,696,520 and still fit.
    for (uint64_t key = 1; key <= 5; ++key) Bake(*cache, key);
    ASSERT_EQ(cache->Bytes(), 5 * page);
    Bake(*cache, 6);
    EXPECT_EQ(cache->PageStatus(6).error, "Stone texture residency budget exceeded.");
    EXPECT_EQ(cache->Bytes(), 5 * page);
    // Unlike an over-budget page in streaming mode, this one is a plain failure: the entry stays
    // and blocks another try.
    cache->Submit(6, PageRequest(6));
    EXPECT_FALSE(cache->PageStatus(6).pending);
    EXPECT_TRUE(cache->Contains(6));

    // The next session forgets the failure but keeps the uploaded pages.
    cache->PrepareSession({1, 2, 3, 4, 5, 6}, 0, "");
    // Key 6 belongs to the new session, but its failed entry is dropped so that it can be
    // submitted again.
    EXPECT_FALSE(cache->PageStatus(6).present);
    EXPECT_TRUE(cache->PageStatus(5).uploaded);
    EXPECT_EQ(cache->Bytes(), 5 * page);
}

TEST_F(StoneTextureCacheTest, SessionsAdmitOnlyTheirKeys) {
    auto cache = MakeSquares(StoneCacheMode::Streaming, 4);
    Bake(*cache, 1);
    Bake(*cache, 2);
    const uint64_t epoch = cache->ResidencyEpoch();
    const StoneTextures second = cache->Find(2);
    // Being among the session's keys only permits a submission: 3 and 4 are not baked by this
    // call.
    cache->PrepareSession({1, 3, 4}, 2, "plan");
    EXPECT_EQ(cache->Mode(), StoneCacheMode::Preparation);
    EXPECT_EQ(cache->FixedLevel(), 2);
    EXPECT_EQ(cache->SessionText(), "plan");
    // Key 2 is outside the session: released, its bytes gone, the epoch moved.
    EXPECT_FALSE(cache->PageStatus(2).present);
    EXPECT_EQ(cache->Bytes(), StonePageBytes(4, 4));
    // The epoch moves by one for the one uploaded page given up. Key 1 stays resident and does not
    // count.
    EXPECT_EQ(cache->ResidencyEpoch(), epoch + 1);
    EXPECT_EQ(std::count(gpu->released.begin(), gpu->released.end(), second.color.id), 1);
    EXPECT_FALSE(cache->CanSubmit(2));
    EXPECT_TRUE(cache->CanSubmit(3));
    cache->UsePreparedResources();
    EXPECT_EQ(cache->Mode(), StoneCacheMode::Prepared);
    // Switching to Prepared keeps the session's level as well as its set of keys.
    EXPECT_EQ(cache->FixedLevel(), 2);
    EXPECT_FALSE(cache->CanSubmit(2));
    EXPECT_TRUE(cache->CanSubmit(4));

    // A streaming cache's level chosen per view becomes 0 when resources are prepared.
    auto streaming = MakeSquares(StoneCacheMode::Streaming, 4);
    streaming->UsePreparedResources();
    EXPECT_EQ(streaming->FixedLevel(), 0);
}

TEST_F(StoneTextureCacheTest, PreparedModeAdmitsWhileFewerThanEightJobsWait) {
    // The mutex guards running and open, which the workers and the test share. A bake waits until
    // open is set, and the wait gives up the mutex so that a second bake can enter.
    std::mutex mutex;
    std::condition_variable changed;
    int running = 0;
    bool open = false;
    auto cache = Make(StoneCacheMode::Prepared, [&](const StoneRequest&) {
        std::unique_lock lock(mutex);
        ++running;
        changed.notify_all();
        changed.wait(lock, [&] { return open; });
        return SquareBake(4);
    });
    std::set<uint64_t> keys;
    for (uint64_t key = 1; key <= 12; ++key) keys.insert(key);
    cache->PrepareSession(keys, 0, "");
    cache->UsePreparedResources();
    // Refused because 13 is outside the session; the queue is still empty.
    EXPECT_FALSE(cache->CanSubmit(13));
    // Two bakes run, then eight jobs queue.
    cache->Submit(1, PageRequest(1));
    cache->Submit(2, PageRequest(2));
    {
        std::unique_lock lock(mutex);
        // Both bakes must have left the queue before it is filled, or they could still count among
        // the waiting jobs. The wait ends only when two run at once.
        changed.wait(lock, [&] { return running == 2; });
    }
    // Before key 10 is submitted seven jobs wait, so it is admitted as the eighth. Checks made
    // while the gate is shut must not return early: the cache's destructor would then wait for
    // bakes that nobody lets go.
    for (uint64_t key = 3; key <= 10; ++key) {
        EXPECT_TRUE(cache->CanSubmit(key)) << key;
        cache->Submit(key, PageRequest(int(key)));
    }
    // Key 11 belongs to the session, so the eight waiting jobs are the only reason for the
    // refusal.
    EXPECT_FALSE(cache->CanSubmit(11));
    cache->Submit(11, PageRequest(11));
    EXPECT_FALSE(cache->PageStatus(11).present);
    {
        std::lock_guard lock(mutex);
        // Set under the mutex, so that a bake about to wait cannot miss the change.
        open = true;
    }
    changed.notify_all();
    ASSERT_TRUE(PollUntil(*cache, [&] { return cache->Uploads() == 10; }));
    // With the queue drained key 11 is admitted, while key 13 stays shut out by the session.
    EXPECT_TRUE(cache->CanSubmit(11));
    EXPECT_FALSE(cache->CanSubmit(13));
}

TEST_F(StoneTextureCacheTest, DestroyingDuringABakeWaitsAndReleasesEveryTexture) {
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    bool open = false;
    bool finished = false;
    auto cache = Make(StoneCacheMode::Streaming, [&](const StoneRequest& request) {
        // Only page 9 is held at the gate; pages 1 and 2 finish at once and give the cache
        // textures to release.
        if (request.pageIndex != 9) return SquareBake(4);
        std::unique_lock lock(mutex);
        started = true;
        changed.notify_all();
        changed.wait(lock, [&] { return open; });
        finished = true;
        return SquareBake(4);
    });
    Bake(*cache, 1);
    Bake(*cache, 2);
    cache->Submit(9, PageRequest(9));
    {
        // Makes sure the bake is running, so that the session and the destruction below meet a job
        // that can no longer be taken off the queue.
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return started; });
    }
    // A session keeps the pending page and the uploaded one among its keys.
    cache->PrepareSession({1, 9}, 0, "");
    // An EXPECT and not an ASSERT: an early return here would destroy the cache while the gate is
    // shut and nothing is left to open it.
    EXPECT_TRUE(cache->PageStatus(9).pending);
    EXPECT_TRUE(cache->PageStatus(1).uploaded);
    EXPECT_FALSE(cache->PageStatus(2).present);
    // The gate opens a moment later, from another thread: destruction has to
    // wait for it. A slow machine may open it before destruction starts,
    // which only weakens the check.
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    });
    // Must not return before page 9's bake has ended, since that bake uses the mutex and flags of
    // this test.
    cache.reset();
    {
        std::lock_guard lock(mutex);
        EXPECT_TRUE(finished);
    }
    // Joined before the mutex and the condition variable go out of scope, as the thread uses both.
    opener.join();
    std::vector<unsigned> made;
    for (const Texture& t : gpu->uploads) made.push_back(t.id);
    std::vector<unsigned> released = gpu->released;
    std::sort(made.begin(), made.end());
    std::sort(released.begin(), released.end());
    // One placeholder plus a colour and a normal texture for pages 1 and 2. Page 9 finished baking
    // only during destruction and must not be uploaded.
    EXPECT_EQ(made.size(), 5u);  // placeholder and two pages
    EXPECT_EQ(released, made);
}

}  // namespace
