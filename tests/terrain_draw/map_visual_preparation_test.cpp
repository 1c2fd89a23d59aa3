/*
 * Checks when a map's layer hash and cached images are renewed as the map is prepared for drawing.
 * The first test edits one layer field at a time and compares MapLayerHash with that of the
 * unedited layer. The second sends one document through PrepareMapVisual four times while its
 * assets, revision and remembered keys change. Its steps build on one another, since the image
 * cache and the decode counter carry over from pass to pass.
 */
#include <memory>
#include <vector>

#include "infra/render/terrain/map_visual_preparation.h"
#include "tests/terrain_draw/terrain_draw_fixture.h"

namespace terrain_draw {
namespace {

using infra::render_internal::MapLayerHash;
using infra::render_internal::PrepareMapVisual;
using VisualLayerPreparation = TerrainWindowTest;

// Only what changes how a layer is drawn moves the hash: its id, whether it
// is an atmosphere layer, its plane and its parallax.
TEST_F(VisualLayerPreparation, TheLayerHashFollowsAtmospherePlaneAndParallaxOnly) {
    // The hash of no layers is pinned to its exact value, so a change to the hashing itself shows
    // here even if the relative cases below still pass.
    EXPECT_EQ(MapLayerHash({}), 0x14650FB0739D0383ull);
    application::DecorLayer base;
    base.id = 4;
    base.name = "Hills";
    const uint64_t baseHash = MapLayerHash({base});

    struct Case {
        const char* name;
        void (*edit)(application::DecorLayer&);
        bool changes;
    };
    // The first two names differ in the space after the last dash: without it the name does not
    // match the atmosphere prefix and the hash stays.
    const Case cases[] = {
        {"atmosphere rename", [](application::DecorLayer& l) { l.name = "ZIV5 - Atmosphere - Mist"; }, true},
        {"prefix without its last space", [](application::DecorLayer& l) { l.name = "ZIV5 - Atmosphere -"; }, false},
        {"plain rename", [](application::DecorLayer& l) { l.name = "Valleys"; }, false},
        {"plane", [](application::DecorLayer& l) { l.plane = application::LayerPlane::Foreground; }, true},
        {"parallax", [](application::DecorLayer& l) { l.parallax = 0.5f; }, true},
        {"id", [](application::DecorLayer& l) { l.id = 5; }, true},
        {"visibility", [](application::DecorLayer& l) { l.visible = false; }, false},
        {"on request", [](application::DecorLayer& l) { l.hiddenInGame = true; }, false},
        {"lit", [](application::DecorLayer& l) { l.receivesLight = true; }, false},
        {"base light", [](application::DecorLayer& l) { l.lightOpacity = 0.25f; }, false},
        {"fog colour", [](application::DecorLayer& l) { l.lightColor = 0xFF0000FFu; }, false},
    };
    for (const Case& c : cases) {
        application::DecorLayer edited = base;
        c.edit(edited);
        EXPECT_EQ(MapLayerHash({edited}) != baseHash, c.changes) << c.name;
    }
}

// Images are decoded once at preparation; a gone asset leaves the cache only
// when the keys change, and a new arena forgets the keys even when the map
// reuses the old storage and revision.
TEST_F(VisualLayerPreparation, ImagesArePreloadedAndEvictedUnderTheLayerKeys) {
    application::MapDocument doc = map_fixtures::VectorDocument();
    doc.visual.assets.push_back(render_fixtures::ImageAsset("stone", 16, 16, RED));
    doc.visual.assets.push_back(render_fixtures::ImageAsset("moss", 8, 8, GREEN));
    // An asset with an empty id gets no cache entry: three assets go in, two images and two
    // decodes come out.
    doc.visual.assets.push_back(render_fixtures::ImageAsset("", 8, 8, BLUE));
    auto& visual = state.visualState;

    PrepareMapVisual(visual, doc.map, doc.visual);
    ASSERT_EQ(visual.images.size(), 2u);
    EXPECT_NE(visual.images.at("stone").texture.id, 0u);
    EXPECT_NE(visual.images.at("moss").texture.id, 0u);
    EXPECT_EQ(visual.imageDecodes, 2);
    EXPECT_NE(visual.layerHash, 0u);

    doc.visual.assets.erase(doc.visual.assets.begin() + 1);
    PrepareMapVisual(visual, doc.map, doc.visual);
    EXPECT_EQ(visual.images.count("moss"), 1u) << "same keys: nothing is rebuilt";

    // With the keys forgotten, the same map and revision count as new, so the pass runs in full
    // and drops moss, which the document no longer holds.
    infra::render_internal::ForgetVectorMapHints(state);
    PrepareMapVisual(visual, doc.map, doc.visual);
    EXPECT_EQ(visual.images.count("moss"), 0u);
    EXPECT_NE(visual.images.at("stone").texture.id, 0u);

    // The last asset left is the unnamed one, so stone remains, and the raised revision is what
    // changes the keys.
    doc.visual.assets.pop_back();
    ++doc.map.revision;
    PrepareMapVisual(visual, doc.map, doc.visual);
    EXPECT_EQ(visual.images.size(), 1u);
    EXPECT_EQ(visual.imageDecodes, 2) << "unchanged bytes keep their texture";
}

}  // namespace
}  // namespace terrain_draw
