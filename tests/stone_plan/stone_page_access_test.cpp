/*
 * Checks how drawing code picks a detail level for a view and obtains the textures of a stone
 * page. Row builds a render state with descriptors and drawn pieces, which is all
 * StoneLevelForView needs. The cache tests add a StoneTextureCache whose generate, upload and
 * release steps are replaced, so they need no graphics device. There a first TerrainStoneTextures
 * call queues a page and returns a placeholder, Settle polls until the work is done, and a second
 * call returns the finished textures. The preparation tests switch the same cache to a fixed set
 * of pages and one level.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>
#include <tuple>
#include <vector>
#include <unistd.h>

#include "core/map_shape.h"
#include "infra/render/stone/stone_source_cache.h"
#include "infra/render/terrain/stone_residency.h"
#include "raylib_core/raymath.h"

namespace {

namespace fs = std::filesystem;
using infra::render_internal::StoneCacheMode;
using infra::render_internal::StoneDescriptor;
using infra::render_internal::StoneLevelForView;
using infra::render_internal::StoneTextureCache;
using infra::render_internal::StoneTextures;
using infra::render_internal::TerrainStonePiece;
using infra::render_internal::TerrainStoneTextures;
using infra::render_internal::VectorMapRenderState;

// Colour texture id expected while a page has no textures of its own; finished pages must have a
// higher one.
constexpr unsigned kPlaceholderId = 1;

// PrepareShape has to run before the shape is used, as Row reads its bounds.
core::MapShape PageRect(float x, float y, float w, float h) {
    core::MapShape shape;
    shape.type = 1;
    shape.points = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    EXPECT_TRUE(core::PrepareShape(shape));
    return shape;
}

application::ShapeAppearance PageStone(uint32_t seed) {
    application::ShapeAppearance look;
    look.material.kind = 1;
    look.material.enabled = true;
    look.material.cellSize = 32.0f;
    look.material.seed = seed;
    return look;
}

// `count` stone squares of `side` units in a row, each its own stone, with
// one drawn piece per level-0 page.
VectorMapRenderState Row(int count, float side) {
    VectorMapRenderState state;
    for (int i = 0; i < count; ++i) {
        // Squares start 600 units apart, so with a side of 512 there is a gap of 88 between
        // neighbours. The seed i + 1 gives equal squares different page keys.
        const core::MapShape shape = PageRect(static_cast<float>(i) * 600.0f, 0.0f, side, side);
        const application::ShapeAppearance look = PageStone(static_cast<uint32_t>(i + 1));
        state.shapes.push_back(shape);
        state.visual.appearances.push_back(look);
        state.stoneDescriptors.push_back(infra::render_internal::Describe(shape, look, 0, nullptr, nullptr));
        // Each piece carries the bounds of the whole shape and not of its page, so all pages of a
        // shape enter or leave a view together.
        for (size_t page = 0; page < state.stoneDescriptors.back().pageKeys.size(); ++page) {
            state.terrainStonePieces.push_back({shape.bounds.minX, shape.bounds.minY, shape.bounds.maxX,
                                                shape.bounds.maxY, i, static_cast<int32_t>(page)});
        }
    }
    return state;
}

// Wide enough to hold every piece of the rows used here, so nothing is left out by position.
constexpr Rectangle kEverything{-1e6f, -1e6f, 2e6f, 2e6f};

TEST(StonePageAccess, TheViewLevelFollowsTheZoomAndTheVisiblePages) {
    const VectorMapRenderState empty;
    // With no pieces the zoom alone decides. Each halving is one level coarser: 0.2 lies between
    // 1/8 and 1/4 and gives 2, while 0.01 is held at the coarsest level, 5.
    EXPECT_EQ(StoneLevelForView(empty, kEverything, 1.0f, nullptr), 0);
    EXPECT_EQ(StoneLevelForView(empty, kEverything, 0.5f, nullptr), 1);
    EXPECT_EQ(StoneLevelForView(empty, kEverything, 0.2f, nullptr), 2);
    EXPECT_EQ(StoneLevelForView(empty, kEverything, 0.01f, nullptr), 5);

    // 11 full pages are 30,758,904 bytes and fit; 12 do not.
    EXPECT_EQ(StoneLevelForView(Row(11, 512), kEverything, 1.0f, nullptr), 0);
    // Twelve pages at level 0 would take 33,555,168 bytes. At level 1 a page takes 699,112, so
    // twelve need 8,389,344 and fit.
    EXPECT_EQ(StoneLevelForView(Row(12, 512), kEverything, 1.0f, nullptr), 1);
    // 25 small pages fit the bytes but not the page count; every shape keeps
    // its own key at every level.
    EXPECT_EQ(StoneLevelForView(Row(24, 64), kEverything, 1.0f, nullptr), 0);
    // Coarser levels save bytes but no keys here, so the search never gets below 25 pages and ends
    // at the last level.
    EXPECT_EQ(StoneLevelForView(Row(25, 64), kEverything, 1.0f, nullptr), 5);

    // Only visible pieces count, edges included, after the transform.
    const VectorMapRenderState twelve = Row(12, 512);
    // The view ends at x = 6000, exactly where the square with index 10 starts. Touching counts,
    // so 11 squares are visible and fit; the next line reaches the twelfth at 6600.
    EXPECT_EQ(StoneLevelForView(twelve, {0, 0, 600.0f * 10.0f, 100}, 1.0f, nullptr), 0);
    EXPECT_EQ(StoneLevelForView(twelve, {0, 0, 600.0f * 11.0f, 100}, 1.0f, nullptr), 1);
    // Moves the row to y 5000. A view at y 0 then sees no piece, and one at y 5000 sees all
    // twelve.
    const Matrix away = MatrixTranslate(0.0f, 5000.0f, 0.0f);
    EXPECT_EQ(StoneLevelForView(twelve, {0, 0, 1e5f, 100}, 1.0f, &away), 0);
    EXPECT_EQ(StoneLevelForView(twelve, {0, 5000, 1e5f, 100}, 1.0f, &away), 1);
}

// Generation and upload stand-ins: small valid bakes, numbered textures; a
// bake folder of its own.
class StonePageAccessCache : public ::testing::Test {
protected:
    // The process id and test name keep parallel runs apart. The folder is emptied first, because
    // a bake left on disk could stand in for one the test expects to be generated.
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("zm_stone_access_" + std::to_string(::getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        setenv("LOCALAPPDATA", folder_.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("LOCALAPPDATA");
        fs::remove_all(folder_);
    }

    // The callbacks capture the fixture, so a cache must not outlive it; the tests hold their
    // caches in locals of the test body.
    std::shared_ptr<StoneTextureCache> Cache(StoneCacheMode mode, bool failing = false) {
        infra::render_internal::StoneTextureOperations ops;
        ops.generate = [this, failing](const application::StoneRequest& request) {
            // Counted before the failing branch, so refused attempts are included.
            ++generated_;
            application::StoneBake bake;
            if (failing) {
                bake.error = "Generation refused.";
                return bake;
            }
            bake.ok = true;
            // 4 x 4 pixels of four bytes make 64. The bytes hold the requested level.
            bake.color = {4, 4, std::vector<uint8_t>(64, static_cast<uint8_t>(request.level))};
            bake.normal = {4, 4, std::vector<uint8_t>(64, 128)};
            return bake;
        };
        // Ignores the image and hands out the next number; ids are never reused, so a higher id
        // means a later upload.
        ops.upload = [this](const application::StoneImage&) {
            Texture t{};
            t.id = ++nextId_;
            t.width = 4;
            t.height = 4;
            t.mipmaps = 1;
            t.format = PIXELFORMAT_UNCOMPRESSED_R8G8B8A8;
            return t;
        };
        // No real texture stands behind the ids, so there is nothing to free.
        ops.release = [](Texture) {};
        return std::make_shared<StoneTextureCache>(std::move(ops), mode);
    }

    // Polls until the workers are idle; the wait has no bearing on the result.
    static void Settle(StoneTextureCache& cache) {
        // At least two rounds run even if the cache reports idle at once. The limit of 6000 rounds
        // of 5 ms stops a stuck worker from hanging the test after about 30 seconds.
        for (int i = 0; i < 6000 && (cache.Busy() || i < 2); ++i) {
            cache.Poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Collects work that finished between the last poll in the loop and the moment the cache
        // became idle.
        cache.Poll();
    }

    fs::path folder_;
    // Atomic because generation may run on worker threads while the test reads the count.
    std::atomic<int> generated_{0};
    unsigned nextId_ = 0;
};

TEST_F(StonePageAccessCache, InvalidArgumentsGetNoTextures) {
    // A 600 unit square needs 2 x 2 pages, so pages 0 to 3 exist.
    VectorMapRenderState state = Row(1, 600);
    EXPECT_EQ(TerrainStoneTextures(state, 0, 0, 0, nullptr).color.id, 0u);  // no cache
    state.visualState.stoneTextures = Cache(StoneCacheMode::Streaming);
    // Each tuple has one value out of range: shape -1 or 1, page -1 or 4, level 6.
    for (const auto& [shape, page, level] :
         std::vector<std::tuple<int, int, int>>{{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 4, 0}, {0, 0, 6}}) {
        const StoneTextures t = TerrainStoneTextures(state, shape, page, level, nullptr);
        EXPECT_EQ(t.color.id, 0u);
        EXPECT_EQ(t.normal.id, 0u);
    }
    // Refused arguments must not leave an entry behind in the cache.
    EXPECT_EQ(state.visualState.stoneTextures->EntryCount(), 0u);
}

TEST_F(StonePageAccessCache, MissingPagesAreRequestedOutsideAPreparation) {
    VectorMapRenderState state = Row(1, 600);
    auto cache = Cache(StoneCacheMode::Streaming);
    state.visualState.stoneTextures = cache;
    const uint64_t key = infra::render_internal::StonePageKey(state.stoneDescriptors[0], 1, 1);
    StoneTextures t = TerrainStoneTextures(state, 0, 1, 1, nullptr);
    EXPECT_EQ(t.color.id, kPlaceholderId);
    EXPECT_EQ(t.normal.id, 0u);
    EXPECT_TRUE(cache->PageStatus(key).pending);
    Settle(*cache);
    t = TerrainStoneTextures(state, 0, 1, 1, nullptr);
    EXPECT_GT(t.color.id, kPlaceholderId);
    // The normal map is uploaded after the colour, hence the higher id.
    EXPECT_GT(t.normal.id, t.color.id);
    EXPECT_EQ(generated_, 1);
    EXPECT_EQ(cache->EntryCount(), 1u);

    // Another visual-layer state's cache answers for it.
    infra::render_internal::MapVisualRenderState other;
    other.stoneTextures = Cache(StoneCacheMode::Streaming);
    // The cache passed in takes the request, and the count of the state's own cache stays at 1.
    TerrainStoneTextures(state, 0, 1, 1, &other);
    EXPECT_EQ(other.stoneTextures->EntryCount(), 1u);
    EXPECT_EQ(cache->EntryCount(), 1u);
}

TEST_F(StonePageAccessCache, APreparationRequestsNothingAndAFixedLevelWins) {
    VectorMapRenderState state = Row(2, 600);
    state.visualState.stoneTextures = Cache(StoneCacheMode::Streaming);
    // Needs the cache to be in place already, since its mode is what gets switched.
    infra::render_internal::BeginStonePreparation(state);
    StoneTextureCache& cache = *state.visualState.stoneTextures;
    EXPECT_EQ(cache.Mode(), StoneCacheMode::Preparation);
    EXPECT_EQ(cache.FixedLevel(), 0);
    EXPECT_EQ(cache.SessionKeys().size(), 8u);  // two shapes of 2 x 2 pages
    // In this mode a missing page gives the placeholder but is not queued, as the entry count of 0
    // shows.
    EXPECT_EQ(TerrainStoneTextures(state, 1, 1, 0, nullptr).color.id, kPlaceholderId);
    EXPECT_EQ(cache.EntryCount(), 0u);

    // Prepared at level 2: the view's level is ignored.
    cache.PrepareSession({infra::render_internal::StonePageKey(state.stoneDescriptors[1], 0, 2)}, 2, "");
    cache.UsePreparedResources();
    EXPECT_EQ(StoneLevelForView(state, kEverything, 1.0f, nullptr), 2);
    // Asks for level 0 but gets level 2. The session names page 0, yet page 1 is admitted: at
    // level 2 the 600 unit square is 150 pixels wide, so its four pages merge into one key.
    TerrainStoneTextures(state, 1, 1, 0, nullptr);
    EXPECT_TRUE(cache.PageStatus(infra::render_internal::StonePageKey(state.stoneDescriptors[1], 1, 2)).pending);
    // A page outside the session is not admitted.
    TerrainStoneTextures(state, 0, 0, 0, nullptr);
    EXPECT_EQ(cache.EntryCount(), 1u);
}

TEST_F(StonePageAccessCache, AFailedPageIsNotRequestedAgain) {
    VectorMapRenderState state = Row(1, 600);
    state.visualState.stoneTextures = Cache(StoneCacheMode::Streaming, true);
    StoneTextureCache& cache = *state.visualState.stoneTextures;
    TerrainStoneTextures(state, 0, 0, 0, nullptr);
    Settle(cache);
    const uint64_t key = infra::render_internal::StonePageKey(state.stoneDescriptors[0], 0, 0);
    EXPECT_EQ(cache.PageStatus(key).error, "Generation refused.");
    EXPECT_EQ(TerrainStoneTextures(state, 0, 0, 0, nullptr).color.id, kPlaceholderId);
    // Waits again so that a wrongly repeated request would have been counted by now.
    Settle(cache);
    EXPECT_EQ(generated_, 1);
}

TEST_F(StonePageAccessCache, RequestsDecodeThroughTheCachesSourcePictures) {
    VectorMapRenderState state = Row(1, 600);
    auto cache = Cache(StoneCacheMode::Streaming);
    application::MapAsset asset;
    asset.id = "granite";
    // Just the start of a PNG signature, so the asset exists but cannot be decoded.
    asset.data = std::make_shared<std::vector<uint8_t>>(std::vector<uint8_t>{0x89, 'P', 'N', 'G'});
    state.visual.assets = {asset};
    state.visual.appearances[0].surface.asset = "granite";
    const application::StoneRequest request = infra::render_internal::StoneInput(
        state.shapes[0], state.visual.Shape(0), state.visual, nullptr, cache.get());
    // Not a picture: the source cache keeps the empty image for the name.
    ASSERT_NE(request.sharedSourceImage, nullptr);
    EXPECT_EQ(request.sharedSourceImage->width, 0);
    EXPECT_TRUE(cache->Sources().Holds("granite"));
}

TEST_F(StonePageAccessCache, PreparationOfAnEmptyOrFailedPlan) {
    VectorMapRenderState none;
    infra::render_internal::BeginStonePreparation(none);
    // Without stone there is nothing to prepare, and no cache is created.
    EXPECT_EQ(none.visualState.stoneTextures, nullptr);

    // Cells this large pad the first page beyond the largest page there is.
    VectorMapRenderState broken;
    StoneDescriptor wide;
    wide.shapeKey = 9;
    wide.layout = {8, 8, 300, 2048, 2048, 0, 0, 2048, 2048, 1};
    // A 2048 square has 4 x 4 pages of 512, hence 16 keys. They are made up, since the planner
    // fails on the page size.
    for (uint64_t k = 0; k < 16; ++k) wide.pageKeys.push_back(100 + k);
    broken.stoneDescriptors.push_back(wide);
    broken.visualState.stoneTextures = Cache(StoneCacheMode::Streaming);
    infra::render_internal::BeginStonePreparation(broken);
    const StoneTextureCache& cache = *broken.visualState.stoneTextures;
    EXPECT_EQ(cache.Mode(), StoneCacheMode::Preparation);
    // The mode has changed even though planning failed; the session text carries the reason.
    EXPECT_EQ(cache.SessionText(), "Invalid stone texture page.");
}

}  // namespace
