/*
 * Checks how braziers placed in a map turn into anchors, receiver layers and hearth lights.
 * Resolving returns either the map's own visual, when no brazier is accepted, or a different one
 * with the additions, and the tests tell these apart by address. Most tests fill a Scene, call
 * Resolve and then read the anchors from the same render state, so the anchors always belong to
 * the last resolve. The light tests cover the flicker gain, first as a function of time and then
 * as applied to single lights and to a camera view.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "application/map_visual.h"
#include "core/game_map.h"
#include "infra/render/brazier/brazier_light.h"
#include "infra/render/brazier/brazier_scene.h"
#include "infra/render/terrain/vector_map_state.h"

namespace brazier_test {
namespace {

namespace ri = infra::render_internal;

// The defaults make a layer on which a brazier is accepted; a parallax of 0.7, for one, rules it
// out.
application::DecorLayer Layer(uint32_t id, float parallax = 1.0f) {
    application::DecorLayer layer;
    layer.id = id;
    layer.name = "Layer " + std::to_string(id);
    layer.plane = application::LayerPlane::Terrain;
    layer.parallax = parallax;
    return layer;
}

// The position is the middle of the item, so the default size reaches 60 to either side and 40 up
// and down.
application::MapDecor Item(uint32_t layer, float x, float y, float w = 120.0f, float h = 80.0f,
                           const char* asset = ri::kBrazierAssetName) {
    application::MapDecor decor;
    decor.layer = layer;
    decor.surface.asset = asset;
    decor.position = {x, y};
    decor.size = {w, h};
    return decor;
}

// A vector map whose visual has two terrain layers and the brazier artwork.
struct Scene {
    core::GameMap map;
    application::MapVisual visual;
    ri::MapVisualRenderState state;

    Scene() {
        map.vectorMode = true;
        visual.layers = {Layer(1), Layer(4)};
        application::MapAsset art;
        art.id = ri::kBrazierAssetName;
        art.name = "brazier";
        // A second known asset, so that rock items are ordinary decor and not items with a missing
        // asset.
        application::MapAsset rock;
        rock.id = "rock";
        visual.assets = {art, rock};
    }
    // Callers compare the address of the result: getting &visual back means that no brazier was
    // taken.
    const application::MapVisual& Resolve() { return ri::ResolveBrazierVisual(state, map, visual); }
    size_t Anchors() const { return ri::BrazierAnchorsView(state).size(); }
};

TEST(BrazierScene, AMapWithoutBraziersOrInTileModeKeepsItsOwnVisual) {
    Scene plain;
    plain.visual.decor = {Item(1, 0, 0, 120, 80, "rock")};
    EXPECT_EQ(&plain.Resolve(), &plain.visual);
    EXPECT_EQ(plain.Anchors(), 0u);

    Scene tiles;
    // The placement itself is valid, so only the tile mode can be the reason it is ignored.
    tiles.map.vectorMode = false;
    tiles.visual.decor = {Item(1, 0, 0)};
    EXPECT_EQ(&tiles.Resolve(), &tiles.visual);
    EXPECT_EQ(tiles.Anchors(), 0u);
    tiles.map.vectorMode = true;  // a changed map is resolved again
    EXPECT_NE(&tiles.Resolve(), &tiles.visual);
    EXPECT_EQ(tiles.Anchors(), 1u);
}

// Two equal placements at (50, 20) must not give two fires with doubled light, yet both items have
// to move to the receiver layer.
TEST(BrazierScene, TwinPlacementsGiveOneAnchorBothMovedToOneReceiverLayerWithThreeHearthLights) {
    Scene s;
    s.visual.layers = {Layer(1), Layer(3), Layer(7)};
    s.visual.decor = {Item(3, 50, 20), Item(1, 400, 0, 30, 30, "rock"), Item(3, 50, 20)};
    // The map's own light stays first, which puts the hearth lights at indexes 1 to 3.
    application::MapLight own;
    own.radius = 50.0f;
    s.visual.lights = {own};
    const application::MapVisual& out = s.Resolve();
    ASSERT_NE(&out, &s.visual);
    ASSERT_EQ(s.Anchors(), 1u);
    const ri::BrazierAnchor& a = ri::BrazierAnchorsView(s.state)[0];

    // The receiver is inserted right after its source layer, giving the ids 1, 3, 8, 7.
    ASSERT_EQ(out.layers.size(), 4u);
    EXPECT_EQ(out.layers[1].id, 3u);
    const application::DecorLayer& receiver = out.layers[2];
    EXPECT_EQ(receiver.name, "Brazier fire receivers");
    EXPECT_EQ(receiver.id, 8u) << "one more than the largest id";
    EXPECT_TRUE(receiver.receivesLight);
    EXPECT_TRUE(receiver.lightingDetail);
    EXPECT_EQ(a.receiverLayerId, 8u);
    EXPECT_EQ(out.decor[0].layer, 8u);
    EXPECT_EQ(out.decor[1].layer, 1u);
    EXPECT_EQ(out.decor[2].layer, 8u) << "the exact duplicate moves too";
    EXPECT_EQ(s.visual.decor[0].layer, 3u) << "the map's own visual is untouched";

    ASSERT_EQ(out.lights.size(), 4u);
    const float intensities[] = {1.6875f, 1.485f, 1.4175f};
    const application::MapLightType types[] = {application::MapLightType::Halo, application::MapLightType::Relief,
                                               application::MapLightType::Halo};
    // Only the third hearth light is bound to the receiver layer; the flicker test below relies on
    // this too.
    const uint32_t layers[] = {0u, 0u, 8u};
    for (int i = 0; i < 3; ++i) {
        const application::MapLight& l = out.lights[1 + i];
        EXPECT_EQ(l.intensity, intensities[i]) << i;
        EXPECT_EQ(l.type, types[i]) << i;
        EXPECT_EQ(l.layer, layers[i]) << i;
        EXPECT_TRUE(l.enabled && l.layerOption) << i;
        EXPECT_EQ(l.position.x, a.hearthPoint.x);
        EXPECT_EQ(l.position.y, a.hearthPoint.y);
        EXPECT_EQ(l.radius, a.lightRadius);
        EXPECT_EQ(l.color, 0xffa23dffu);
    }
    EXPECT_EQ(&s.Resolve(), &out) << "the same content again";
    // Feeding the result back in must not add receivers and lights a second time.
    EXPECT_EQ(&ri::ResolveBrazierVisual(s.state, s.map, out), &out) << "the brazier visual itself";
}

// Past the limit the map is not cut down to its first sixteen braziers: all are given up and its
// own visual is used.
TEST(BrazierScene, SixteenBraziersAreKeptAndASeventeenthDisablesThemAll) {
    Scene s;
    // Items 120 wide placed 300 apart neither coincide nor overlap, so only their number matters.
    for (int i = 0; i < 16; ++i) s.visual.decor.push_back(Item(1, 300.0f * i, 0));
    s.Resolve();
    EXPECT_EQ(s.Anchors(), 16u);
    s.visual.decor.push_back(Item(1, 300.0f * 16, 0));
    EXPECT_EQ(&s.Resolve(), &s.visual);
    EXPECT_EQ(s.Anchors(), 0u);
}

// A cover counts when it is visible, on the brazier's layer, later in decor order, and its bounds
// overlap the brazier's after both are grown by 12.
TEST(BrazierScene, ALaterOpaqueCoverOnTheSameLayerDisablesEveryBrazier) {
    struct Case {
        const char* name;
        application::MapDecor cover;
        bool before;  // placed before the brazier in decor order
        bool disables;
    };
    application::MapDecor clear = Item(1, 40, 10, 30, 30, "rock");
    clear.surface.opacity = 0.0f;
    // The brazier reaches x 60, grown 72. The last cover sits at x 60 + 12 + 15 + 12 = 99, so it
    // starts at 84, grown 72: the boxes share an edge but do not overlap. The covers at x 40 span
    // 25 to 55, well inside the brazier.
    const Case cases[] = {
        {"opaque and later", Item(1, 40, 10, 30, 30, "rock"), false, true},
        {"opacity 0", clear, false, false},
        {"on another layer", Item(4, 40, 10, 30, 30, "rock"), false, false},
        {"earlier in decor order", Item(1, 40, 10, 30, 30, "rock"), true, false},
        {"grown bounds only touching", Item(1, 60 + 12 + 15 + 12, 0, 30, 30, "rock"), false, false},
    };
    for (const Case& c : cases) {
        Scene s;
        // The second brazier is far from the cover, so a count of 0 shows that one covered brazier
        // turns off the other as well.
        s.visual.decor = {Item(1, 0, 0), Item(1, 900, 0)};
        s.visual.decor.insert(c.before ? s.visual.decor.begin() : s.visual.decor.end(), c.cover);
        s.Resolve();
        EXPECT_EQ(s.Anchors(), c.disables ? 0u : 2u) << c.name;
    }
    Scene drawn;
    drawn.visual.decor = {Item(1, 0, 0)};
    application::MapDrawing line;
    line.layer = 1;
    line.width = 10.0f;
    line.points = {{-200.0f, 56.0f}, {200.0f, 56.0f}};  // grown by 5 it reaches y 51, inside 40 + 12
    drawn.visual.drawings = {line};
    drawn.Resolve();
    EXPECT_EQ(drawn.Anchors(), 0u) << "a drawing over the brazier";
    // One unit lower the line reaches up to 57 - 5 = 52, exactly the brazier's grown edge of 40 +
    // 12, and touching is not covering.
    drawn.visual.drawings[0].points = {{-200.0f, 57.0f}, {200.0f, 57.0f}};
    drawn.Resolve();
    EXPECT_EQ(drawn.Anchors(), 1u) << "a drawing whose grown box only touches";
}

// Each case spoils one condition of a placement that would otherwise be accepted, so a failure
// names the condition at fault.
TEST(BrazierScene, OnlyStillVisiblePlacementsOnPlainLayersAreBraziers) {
    struct Case {
        const char* name;
        // A plain function pointer is enough, because the lambdas below capture nothing.
        void (*edit)(application::MapVisual&);
    };
    // The position of -100000.5 is exact in a float, so it really lies beyond the limit. The
    // longer name shows that the asset must match as a whole and not just by its beginning.
    const Case cases[] = {
        {"parallax 0.7", [](application::MapVisual& v) { v.layers[0].parallax = 0.7f; }},
        {"hidden layer", [](application::MapVisual& v) { v.layers[0].visible = false; }},
        {"hidden in play", [](application::MapVisual& v) { v.layers[0].hiddenInGame = true; }},
        {"no such layer", [](application::MapVisual& v) { v.decor[0].layer = 9; }},
        {"sways", [](application::MapVisual& v) { v.decor[0].sway = 2.0f; }},
        {"transparent", [](application::MapVisual& v) { v.decor[0].surface.opacity = 0.0f; }},
        {"beyond 100000", [](application::MapVisual& v) { v.decor[0].position.x = -100000.5f; }},
        {"not finite", [](application::MapVisual& v) { v.decor[0].rotation = NAN; }},
        {"flat", [](application::MapVisual& v) { v.decor[0].size.y = 0.0f; }},
        {"asset missing", [](application::MapVisual& v) { v.assets.erase(v.assets.begin()); }},
        {"longer asset name", [](application::MapVisual& v) { v.decor[0].surface.asset += "0"; }},
    };
    for (const Case& c : cases) {
        Scene s;
        s.visual.decor = {Item(1, 0, 0)};
        c.edit(s.visual);
        EXPECT_EQ(&s.Resolve(), &s.visual) << c.name;
        EXPECT_EQ(s.Anchors(), 0u) << c.name;
    }
    Scene edge;
    // The limit itself is still allowed, on both sides of zero.
    edge.visual.decor = {Item(1, 100000.0f, -100000.0f)};
    edge.Resolve();
    EXPECT_EQ(edge.Anchors(), 1u) << "exactly at the limit";
}

TEST(BrazierScene, AnchorGeometryFollowsTheArtworkAndItsLightRadiusIsBounded) {
    application::MapDecor d = Item(1, 100, 200, 249.846161f, 138.92308f);
    ri::BrazierAnchor a = ri::detail::BrazierAnchorOf(d);
    EXPECT_NEAR(a.flameWidth, 68.9230804f, 1e-4f);
    EXPECT_NEAR(a.flameHeight, 82.0f, 1e-4f);
    EXPECT_NEAR(a.baseDepth, 7.5f, 1e-4f);
    EXPECT_NEAR(a.bowlPoint.x, 100.0f, 1e-4f);
    EXPECT_NEAR(a.bowlPoint.y, 200.0f - 0.120155036f * 138.92308f, 1e-3f);
    EXPECT_NEAR(a.hearthPoint.y, a.bowlPoint.y - 0.0852713212f * 138.92308f, 1e-3f);
    // Four flame widths, about 275.7 here, which lies between the bounds of 96 and 640 tested at
    // the end.
    EXPECT_NEAR(a.lightRadius, 4.0f * 68.9230804f, 1e-3f);

    // A quarter turn takes the x axis (1, 0) to (0, 1), and the flip reverses it to (0, -1). Up,
    // which is (0, -1), becomes (1, 0).
    d.rotation = 90.0f;
    d.flipX = true;
    a = ri::detail::BrazierAnchorOf(d);
    EXPECT_NEAR(a.axisX.x, 0.0f, 1e-6f);
    EXPECT_NEAR(a.axisX.y, -1.0f, 1e-6f) << "flipped";
    EXPECT_NEAR(a.axisUp.x, 1.0f, 1e-6f) << "up turns to +x";
    // The vertical flip reverses the up axis alone, from (1, 0) to (-1, 0).
    d.flipY = true;
    EXPECT_NEAR(ri::detail::BrazierAnchorOf(d).axisUp.x, -1.0f, 1e-6f);

    // A small brazier is raised to the lower bound and a very wide one held to the upper.
    EXPECT_EQ(ri::detail::BrazierAnchorOf(Item(1, 0, 0, 10, 10)).lightRadius, 96.0f);
    EXPECT_EQ(ri::detail::BrazierAnchorOf(Item(1, 0, 0, 900, 10)).lightRadius, 640.0f);
}

TEST(BrazierScene, BraziersOnTwoLayersGetAReceiverEachRightAfterItsSource) {
    Scene s;
    // The id 0xFFFFFFFF cannot serve as the largest, since one more would wrap round to 0.
    s.visual.layers = {Layer(2), Layer(0xFFFFFFFFu), Layer(5), Layer(6)};
    // Receiver ids follow the decor order, not the layer order: layer 5 is met first and gets 7,
    // layer 2 gets 8.
    s.visual.decor = {Item(5, 0, 0), Item(2, 500, 0), Item(5, 900, 0)};
    const application::MapVisual& out = s.Resolve();
    ASSERT_EQ(s.Anchors(), 3u);
    std::vector<uint32_t> ids;
    for (const application::DecorLayer& l : out.layers) ids.push_back(l.id);
    // The largest id, ignoring 0xFFFFFFFF, is 6: the first receiver takes 7, the next 8.
    EXPECT_EQ(ids, (std::vector<uint32_t>{2, 8, 0xFFFFFFFFu, 5, 7, 6}));
    const std::vector<ri::BrazierAnchor>& anchors = ri::BrazierAnchorsView(s.state);
    EXPECT_EQ(anchors[0].receiverLayerId, 7u);
    EXPECT_EQ(anchors[1].receiverLayerId, 8u);
    EXPECT_EQ(anchors[2].receiverLayerId, 7u) << "shared with the first";
    // Three lights for each of the three anchors, even where two of them share a receiver; the map
    // has none of its own.
    EXPECT_EQ(out.lights.size(), 9u);
}

// Whether to resolve again is decided by content, not by address, in both directions.
TEST(BrazierScene, AChangedPlacementIsResolvedAgainAndAnUnchangedCopyIsNot) {
    Scene s;
    s.visual.decor = {Item(1, 0, 0)};
    const application::MapVisual* first = &s.Resolve();
    const float hearth = ri::BrazierAnchorsView(s.state)[0].hearthPoint.x;
    // An equal visual at another address must give the result already built.
    const application::MapVisual copy = s.visual;
    EXPECT_EQ(&ri::ResolveBrazierVisual(s.state, s.map, copy), first);
    // Changed in place, so the address stays the same and only the content tells.
    s.visual.decor[0].position.x = 40.0f;
    s.Resolve();
    EXPECT_EQ(ri::BrazierAnchorsView(s.state)[0].hearthPoint.x, hearth + 40.0f);
    // A swaying item is no longer a brazier, so the anchor from the previous resolve must go as
    // well.
    s.visual.decor[0].sway = 1.0f;
    EXPECT_EQ(&s.Resolve(), &s.visual);
    EXPECT_EQ(s.Anchors(), 0u);
}

TEST(BrazierLight, TheFlickerStaysInItsBandAtAnyTimeAndIsOneWithoutTime) {
    // Without a usable time the gain is neutral, and the NaN does not spread into the light.
    EXPECT_EQ(ri::BrazierFlickerGain(NAN), 1.0f);
    float low = 2.0f, high = 0.0f;
    // Samples times from about -185 to 185 in steps of 0.0371, negative ones included.
    for (int i = -5000; i < 5000; ++i) {
        const float g = ri::BrazierFlickerGain(static_cast<float>(i) * 0.0371f);
        low = std::min(low, g);
        high = std::max(high, g);
    }
    EXPECT_GE(low, 0.85f);
    EXPECT_LE(high, 1.13f);
    // A constant gain of 1 would stay within the band too; these two bounds demand real movement.
    EXPECT_LT(low, 0.95f) << "it does flicker";
    EXPECT_GT(high, 1.03f);
}

// The gain at a few moments, worked out by hand from the three value noises
// over the lowbias32 lattice: on lattice points (t = 0, 1, and 4t = 1 with
// 12t = 3) and between them, at a negative time too.
TEST(BrazierLight, TheFlickerIsTheSumOfItsThreeNoisesAtGivenMoments) {
    const struct {
        float time;
        float gain;
    } moments[] = {{0.0f, 1.0675375f}, {0.25f, 0.9825423f}, {1.0f, 1.0253350f}, {2.7f, 1.0008922f}, {-3.5f, 1.0413091f}};
    // The tolerance is some 17 float steps at 1, enough for rounding but not for a different
    // noise.
    for (const auto& m : moments) EXPECT_NEAR(ri::BrazierFlickerGain(m.time), m.gain, 2e-6f) << m.time;
}

TEST(BrazierLight, OnlyTheLightsABrazierAddedAndItsViewGetTheFlicker) {
    Scene s;
    s.visual.decor = {Item(1, 0, 0)};
    const application::MapVisual& out = s.Resolve();
    // The gains below depend on the time stored in the state, so it is set before any of them is
    // asked for.
    ri::SetBrazierFrameTime(s.state, 1.7f);
    const float g = ri::BrazierFlickerGain(1.7f);
    // If the gain happened to be 1 at this moment, flickering and steady lights could not be told
    // apart.
    ASSERT_NE(g, 1.0f);
    EXPECT_EQ(ri::BrazierFrameLightGain(s.state), g);
    // The map has no lights of its own, so all of these are hearth lights.
    for (size_t i = 0; i < out.lights.size(); ++i) EXPECT_EQ(ri::BrazierNativeLightGain(s.state, out.lights[i]), g);
    const uint32_t receiver = ri::BrazierAnchorsView(s.state)[0].receiverLayerId;
    // A copy of the light bound to the receiver layer. Hearth lights are recognised by their
    // values, so changing one field at a time shows which ones count.
    application::MapLight other = out.lights[2];
    other.layer = 1;
    EXPECT_EQ(ri::BrazierNativeLightGain(s.state, other), 1.0f) << "a hearth light on another layer";
    // The layer is put back first, so that only the type differs.
    other.layer = receiver;
    other.type = application::MapLightType::Relief;
    EXPECT_EQ(ri::BrazierNativeLightGain(s.state, other), 1.0f) << "type 0 on the receiver layer";
    other = out.lights[0];
    other.radius += 1.0f;
    EXPECT_EQ(ri::BrazierNativeLightGain(s.state, other), 1.0f) << "another radius";

    const ri::BrazierAnchor& a = ri::BrazierAnchorsView(s.state)[0];
    // With a zero offset the target is the world point at the top left corner of the screen, so
    // moving the target right pushes the hearth out past the left edge. The zoom has to be set, as
    // it starts at 0 here.
    Camera2D camera{};
    camera.zoom = 1.0f;
    // The hearth exactly one radius left of a 320-wide screen.
    camera.target = {a.hearthPoint.x + a.lightRadius, a.hearthPoint.y};
    EXPECT_EQ(ri::BrazierViewLightGain(s.state, camera, 320, 240), g) << "the circle touches the edge";
    camera.target.x += 0.5f;
    EXPECT_EQ(ri::BrazierViewLightGain(s.state, camera, 320, 240), 1.0f) << "beyond it";
}

}  // namespace
}  // namespace brazier_test
