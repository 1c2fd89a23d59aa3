// The arena preparation poll without a window: stone pages counted, requested
// two a call and waited for until the workers are idle, with generation held
// at a gate where a case needs busy workers; the vegetation, decor lighting
// and static light stages from their own records.

#include "infra/render/terrain/scene_preparation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "core/map_shape.h"
#include "infra/render/stone_cache/stone_texture_cache.h"
#include "infra/render/terrain/decor_lighting.h"
#include "infra/render/terrain/stone_residency.h"
#include "infra/render/vegetation/vegetation_cache_state.h"
#include "infra/render/vegetation/vegetation_report.h"

namespace {

namespace fs = std::filesystem;
namespace ri = infra::render_internal;
using application::client::GamePreparation;

// Uses EXPECT_TRUE because the ASSERT macros return without a value and cannot be used in a
// function that returns one.
core::MapShape Square(float x, float side) {
    core::MapShape shape;
    shape.type = 1;
    shape.points = {{x, 0}, {x + side, 0}, {x + side, side}, {x, side}};
    EXPECT_TRUE(core::PrepareShape(shape));
    return shape;
}

// `count` stone squares of one level-0 page each.
ri::VectorMapRenderState Squares(int count) {
    ri::VectorMapRenderState state;
    for (int i = 0; i < count; ++i) {
        // A step of 600 with sides of 512 leaves a gap of 88 between neighbours: square 3 spans x
        // from 1800 to 2312.
        const core::MapShape shape = Square(static_cast<float>(i) * 600.0f, 512.0f);
        application::ShapeAppearance look;
        look.material.kind = 1;
        look.material.enabled = true;
        look.material.cellSize = 32.0f;
        // The squares have the same size and position does not enter the keys, so without distinct
        // seeds they would share one key and twelve shapes would not give twelve pages.
        look.material.seed = static_cast<uint32_t>(i + 1);
        // The three lists run in parallel: index i must mean the same shape in shapes, appearances
        // and stoneDescriptors.
        state.shapes.push_back(shape);
        state.visual.appearances.push_back(look);
        state.stoneDescriptors.push_back(ri::Describe(shape, look, 0, nullptr, nullptr));
    }
    return state;
}

// Small bakes, numbered textures; generations past `free_` wait at a gate.
class ScenePreparation : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep tests that run at the same time in separate processes
        // from deleting each other's folder.
        folder_ = fs::temp_directory_path() /
                  ("zm_scene_prep_" + std::to_string(::getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        setenv("LOCALAPPDATA", folder_.c_str(), 1);
    }
    // The order matters. Open comes first because a bake held at the gate could never end. The
    // cache is then released here rather than by the fixture's destructor, which destroys mutex_
    // and gate_ before state_ while the generate function still refers to them. The folder goes
    // last.
    void TearDown() override {
        Open();
        state_.visualState.stoneTextures.reset();
        unsetenv("LOCALAPPDATA");
        fs::remove_all(folder_);
    }

    // Lets the first `free` generations through and holds the later ones until Open. A test that
    // does not call this has no stone cache in its state.
    void Prepare(int shapes, int free) {
        free_ = free;
        state_ = Squares(shapes);
        ri::StoneTextureOperations ops;
        ops.generate = [this](const application::StoneRequest&) {
            // The increment and the comparison use one atomic result, so two workers cannot both
            // count as the same generation. With free_ at 10, the eleventh start gives 11 > 10 and
            // waits.
            if (++started_ > free_) {
                std::unique_lock<std::mutex> lock(mutex_);
                gate_.wait(lock, [this] { return open_; });
            }
            application::StoneBake bake;
            bake.ok = true;
            // 4 by 4 pixels of 4 bytes each make the 64 bytes.
            bake.color = {4, 4, std::vector<uint8_t>(64, 200)};
            bake.normal = {4, 4, std::vector<uint8_t>(64, 128)};
            return bake;
        };
        // Makes up a texture record instead of calling the graphics library, so no window is
        // needed. Ids start at 1, since raylib takes 0 as no texture.
        ops.upload = [this](const application::StoneImage&) {
            Texture t{};
            t.id = ++nextId_;
            t.width = 4;
            t.height = 4;
            t.mipmaps = 1;
            t.format = PIXELFORMAT_UNCOMPRESSED_R8G8B8A8;
            return t;
        };
        ops.release = [](Texture) {};
        state_.visualState.stoneTextures =
            std::make_shared<ri::StoneTextureCache>(std::move(ops), ri::StoneCacheMode::Preparation);
        // Must follow the creation of the cache, which it reaches through state_. Afterwards the
        // session keys are set, but no page has been requested.
        ri::BeginStonePreparation(state_);
    }
    void Open() {
        {
            // The flag changes under the mutex so that a worker between its check and its sleep
            // cannot miss the wake-up. Nothing shuts the gate again within a test.
            std::lock_guard<std::mutex> lock(mutex_);
            open_ = true;
        }
        gate_.notify_all();
    }
    ri::StoneTextureCache& Cache() { return *state_.visualState.stoneTextures; }
    // Polls until `done` holds; the bound only keeps a broken build from hanging.
    template <class Done>
    GamePreparation PollUntil(Done done) {
        // Each poll also moves the work forward, so the first one counts even if `done` holds at
        // once. The loop sleeps at most 20000 times 2 ms, about 40 seconds, and then returns the
        // last record whether or not `done` holds, so callers must still check it.
        GamePreparation record = ri::PollScenePreparation(state_);
        for (int i = 0; i < 20000 && !done(record); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            record = ri::PollScenePreparation(state_);
        }
        return record;
    }

    fs::path folder_;
    ri::VectorMapRenderState state_;
    std::atomic<int> started_{0};
    // Written in Prepare before the cache exists, so workers read it without the lock.
    int free_ = 0;
    unsigned nextId_ = 0;
    std::mutex mutex_;
    std::condition_variable gate_;
    bool open_ = false;
};

TEST_F(ScenePreparation, WithoutStoneDecorLightingOrStaticLightsOnlyTheVegetationCounts) {
    auto cache = std::make_shared<ri::VegetationCacheState>();
    cache->ready = false;
    cache->tileCount = 3;
    cache->bakedTileCount = 1;
    // The state shares this object with the test, so later edits to `cache` show up in the next
    // poll.
    state_.visualState.vegetationCache = cache;
    GamePreparation record = ri::PollScenePreparation(state_);
    EXPECT_EQ(record.done, 1u);
    EXPECT_EQ(record.total, 3u);
    EXPECT_TRUE(record.error.empty());

    cache->ready = true;
    // Only 2 of 3 tiles are recorded as baked, so a result of 3 can come only from the ready flag.
    cache->bakedTileCount = 2;
    record = ri::PollScenePreparation(state_);
    EXPECT_EQ(record.done, 3u) << "a ready cache counts every tile";

    // A failed bake or moss check gives the cache up; the arena is still
    // ready, its decor drawn item by item, and nothing ends the match.
    cache->pendingFailure = "La verification graphique de la mousse a echoue sur cet appareil.";
    ri::Fallback(*cache);
    ASSERT_FALSE(cache->error.empty());
    record = ri::PollScenePreparation(state_);
    EXPECT_EQ(record.done, 0u);
    EXPECT_EQ(record.total, 0u);
    EXPECT_TRUE(record.error.empty()) << record.error;

    state_.visualState.vegetationCache.reset();
    record = ri::PollScenePreparation(state_);
    EXPECT_EQ(record.total, 0u);
    EXPECT_TRUE(record.error.empty());
}

TEST_F(ScenePreparation, MissingPagesAreRequestedTwoACallUntilEightWait) {
    Prepare(12, 0);  // every generation waits
    ASSERT_EQ(Cache().SessionKeys().size(), 12u);
    GamePreparation record = ri::PollScenePreparation(state_);
    EXPECT_EQ(record.total, 12u);
    EXPECT_EQ(record.done, 0u);
    // The first poll counts all twelve pages but requests just two; the second brings the entries
    // to four.
    EXPECT_EQ(Cache().EntryCount(), 2u);
    ri::PollScenePreparation(state_);
    EXPECT_EQ(Cache().EntryCount(), 4u);
    // Two workers hold a page each and eight wait: the next call asks for none.
    PollUntil([&](const GamePreparation&) { return Cache().EntryCount() >= 10u && started_ >= 2; });
    // Two pages in the workers and eight in the queue make ten, which leaves two of the twelve not
    // yet requested.
    ASSERT_EQ(Cache().EntryCount(), 10u);
    ri::PollScenePreparation(state_);
    EXPECT_EQ(Cache().EntryCount(), 10u);

    Open();
    // With the gate open the workers drain the queue, and further polls request the last two
    // pages.
    record = PollUntil([](const GamePreparation& r) { return r.done == r.total; });
    EXPECT_EQ(record.done, 12u);
    EXPECT_EQ(record.total, 12u);
    EXPECT_TRUE(record.error.empty());
}

TEST_F(ScenePreparation, TheStoneStageEndsOnlyOnceTheWorkersAreIdle) {
    Prepare(11, 10);  // the eleventh page waits
    // Narrowing drops a page still queued, so wait until a worker holds the eleventh.
    GamePreparation record = PollUntil([&](const GamePreparation& r) { return r.done == 10 && started_ > 10; });
    ASSERT_EQ(record.done, 10u);
    // Exactly eleven starts for eleven pages also shows that no page was generated twice.
    ASSERT_EQ(started_, 11);
    // The session is narrowed to the ten uploaded pages while the eleventh still bakes.
    std::set<uint64_t> uploaded;
    for (uint64_t key : Cache().SessionKeys()) {
        if (Cache().PageStatus(key).uploaded) uploaded.insert(key);
    }
    ASSERT_EQ(uploaded.size(), 10u);
    // Replaces the session's keys at the same level and with no error, so the page still baking no
    // longer belongs to the session.
    Cache().PrepareSession(uploaded, Cache().FixedLevel(), "");
    record = ri::PollScenePreparation(state_);
    EXPECT_EQ(record.done, 10u);
    // Ten session pages plus one unit for the busy worker give 11, so the stage cannot look
    // finished at 10 of 10 while a bake is running.
    EXPECT_EQ(record.total, 11u);

    Open();
    // Waits on the total, because done is already 10 and would end the wait at once.
    record = PollUntil([](const GamePreparation& r) { return r.total == 10; });
    EXPECT_EQ(record.done, 10u);
    EXPECT_EQ(record.total, 10u);
    const size_t entries = Cache().EntryCount();
    ri::PollScenePreparation(state_);
    EXPECT_EQ(Cache().EntryCount(), entries) << "nothing more is asked for";
}

TEST_F(ScenePreparation, AFailedPlanReportsItsMessageAndRequestsNothing) {
    Prepare(3, 3);
    // The third argument is the plan's error. Three pages were ready to be requested, but with a
    // message set the poll passes it on and asks for none.
    Cache().PrepareSession({}, 0, "The complete arena exceeds the 256 MiB stone texture budget.");
    const GamePreparation record = ri::PollScenePreparation(state_);
    EXPECT_EQ(record.done, 0u);
    EXPECT_EQ(record.total, 0u);
    EXPECT_EQ(record.error, "The complete arena exceeds the 256 MiB stone texture budget.");
    EXPECT_EQ(Cache().EntryCount(), 0u);
}

TEST(ScenePreparationStages, DecorLightingAndStaticLightsAddTheirUnits) {
    struct Case {
        ri::DecorLightingStats stats;
        const char* earlier;
        uint32_t done, total;
        const char* error;
    };
    ri::DecorLightingStats partFailed;
    partFailed.complete = false;
    partFailed.failed = true;
    partFailed.lightSources = 5;
    partFailed.lightSourcesDrawn = 3;
    // Still incomplete with 5 sources, but not failed and with 9 drawn: done must be capped at 5
    // so that it never exceeds the total.
    ri::DecorLightingStats overCount = partFailed;
    overCount.failed = false;
    overCount.lightSourcesDrawn = 9;
    // Only 1 of 4 sources was drawn here, yet a complete stage counts all 4.
    ri::DecorLightingStats complete;
    complete.lightSources = 4;
    complete.lightSourcesDrawn = 1;
    // The second row shows that an error from an earlier stage is kept, not replaced by the
    // lighting failure.
    const Case cases[] = {
        {partFailed, "", 3, 5, ri::kDecorLightingFailure},
        {partFailed, "Stone generation failed.", 3, 5, "Stone generation failed."},
        {overCount, "", 5, 5, ""},
        {complete, "", 4, 4, ""},
    };
    for (const Case& c : cases) {
        GamePreparation record;
        record.error = c.earlier;
        ri::AddDecorLighting(c.stats, record);
        EXPECT_EQ(record.done, c.done);
        EXPECT_EQ(record.total, c.total);
        EXPECT_EQ(record.error, c.error);
    }

    // Static lights report missing work as one unit that is never done, so the record stays short
    // of its total until everything needed is ready.
    const auto units = [](ri::StaticLightReadiness lights, bool window) {
        GamePreparation record;
        ri::AddStaticLights(lights, window, record);
        EXPECT_EQ(record.done, 0u);
        return record.total;
    };
    // Four missing parts still add one unit, the same as a single missing part in the cases below.
    EXPECT_EQ(units({false, false, false, false}, true), 1u);
    EXPECT_EQ(units({true, false, true, true}, true), 1u);
    EXPECT_EQ(units({true, true, false, true}, true), 1u);
    EXPECT_EQ(units({true, true, true, false}, true), 1u);
    EXPECT_EQ(units({true, true, true, false}, false), 0u) << "without a window the halo is not waited for";
    EXPECT_EQ(units({true, true, true, true}, true), 0u);
}

}  // namespace
