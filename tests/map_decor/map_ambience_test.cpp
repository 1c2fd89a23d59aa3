/*
 * Draws real frames into a test window and checks the ambient particles that each frame leaves in
 * the render state. Inputs come from small builders, and one helper draws a frame and hands back a
 * copy of the particles, which the tests then compare. The render state carries over from one
 * frame to the next, so a test reuses it when history matters and takes a new one when it must
 * start clean. The density rule alone is checked without drawing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "infra/render/terrain/map_ambience.h"
#include "tests/raylib/display.h"

namespace map_decor_test {
namespace {

using infra::render_internal::AmbientParticle;
using infra::render_internal::DrawMapAmbient;
using infra::render_internal::MapVisualRenderState;
using Ambience = zm_test::WindowTest;

application::MapVisual Field(uint8_t kind, float density, float speed) {
    application::MapVisual visual;
    visual.ambience = kind;
    visual.ambienceDensity = density;
    visual.ambienceSpeed = speed;
    return visual;
}

// The offset is half of 320 by 240, so at zoom 1 a camera at (0, 0) sees x from -160 to 160 and y
// from -120 to 120.
Camera2D CameraAt(float x, float y, float zoom = 1.0f) {
    Camera2D camera{};
    camera.offset = {160.0f, 120.0f};
    camera.target = {x, y};
    camera.zoom = zoom;
    return camera;
}

std::vector<AmbientParticle> Frame(MapVisualRenderState& state, const application::MapVisual& visual,
                                   const Camera2D& camera, float time) {
    BeginDrawing();
    DrawMapAmbient(visual, camera, time, &state);
    EndDrawing();
    // Returns a copy, so a later frame on the same state cannot change it. A state without a field
    // also reads as empty; a test that must tell the two apart looks at state.ambient itself.
    return state.ambient ? state.ambient->particles : std::vector<AmbientParticle>{};
}

// Order matters and floats are compared exactly: equal inputs must repeat the same arithmetic, not
// merely come close.
bool Same(const std::vector<AmbientParticle>& a, const std::vector<AmbientParticle>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].seed != b[i].seed || a[i].position.x != b[i].position.x || a[i].position.y != b[i].position.y) {
            return false;
        }
    }
    return true;
}

TEST(AmbienceRules, TheShareOfPlacesFollowsTheDensityUpToOne) {
    EXPECT_FLOAT_EQ(infra::render_internal::AmbientProbability(0.5f), 0.08f);
    EXPECT_FLOAT_EQ(infra::render_internal::AmbientProbability(1.0f), 0.16f);
    EXPECT_FLOAT_EQ(infra::render_internal::AmbientProbability(3.0f), 0.16f);
}

// The same map, camera and time give the same particles; a particle seen
// from two nearby cameras stays where it is in the world.
TEST_F(Ambience, ParticlesArePureFunctionsOfTheWorldAndTime) {
    const application::MapVisual visual = Field(1, 1.0f, 1.0f);
    MapVisualRenderState first;
    MapVisualRenderState second;
    const auto a = Frame(first, visual, CameraAt(0, 0), 2.0f);
    ASSERT_FALSE(a.empty());
    EXPECT_TRUE(Same(a, Frame(second, visual, CameraAt(0, 0), 2.0f)));

    const auto moved = Frame(first, visual, CameraAt(40, 30), 2.0f);
    size_t shared = 0;
    for (const AmbientParticle& p : a) {
        for (const AmbientParticle& q : moved) {
            // Cell and place together identify a particle, since its index may differ between the
            // two views.
            if (q.cellX != p.cellX || q.cellY != p.cellY || q.place != p.place) continue;
            ++shared;
            EXPECT_EQ(q.position.x, p.position.x);
            EXPECT_EQ(q.position.y, p.position.y);
        }
    }
    // Without a shared particle the loop above would pass having compared nothing.
    EXPECT_GT(shared, 0u);
    for (const AmbientParticle& p : a) {
        EXPECT_LT(p.place, 4u);
        // 176 is the half view of 160 plus a margin of 16.
        EXPECT_GE(p.position.x, -176.0f);
        EXPECT_LE(p.position.x, 176.0f);
    }
}

// A seek backwards in time gives the field a fresh start at that time, as a
// first frame there would; drift uses the speed clamped to 0..4.
TEST_F(Ambience, BackwardTimeRebuildsAndTheSpeedIsClamped) {
    const application::MapVisual visual = Field(3, 0.8f, 2.0f);
    MapVisualRenderState seeking;
    // Leaves the state at time 5, so the next frame at 1 runs backwards.
    Frame(seeking, visual, CameraAt(0, 0), 5.0f);
    const auto back = Frame(seeking, visual, CameraAt(0, 0), 1.0f);
    MapVisualRenderState fresh;
    EXPECT_TRUE(Same(back, Frame(fresh, visual, CameraAt(0, 0), 1.0f)));

    struct Case {
        float speed;
        float as;
    };
    for (const Case c : {Case{-1.0f, 0.0f}, Case{10.0f, 4.0f}}) {
        MapVisualRenderState given;
        MapVisualRenderState clamped;
        EXPECT_TRUE(Same(Frame(given, Field(2, 1.0f, c.speed), CameraAt(0, 0), 3.0f),
                         Frame(clamped, Field(2, 1.0f, c.as), CameraAt(0, 0), 3.0f)))
            << "speed " << c.speed;
    }
}

// Kind 5 keeps its state and shows nothing; switching the ambience off
// releases the state; a wide view panned across the world fills up to 512
// particles and no more.
TEST_F(Ambience, UnknownKindsOffAndTheParticleCap) {
    MapVisualRenderState state;
    EXPECT_TRUE(Frame(state, Field(5, 1.0f, 1.0f), CameraAt(0, 0), 1.0f).empty());
    ASSERT_TRUE(state.ambient);
    EXPECT_EQ(state.ambient->count, 0u);
    Frame(state, Field(0, 1.0f, 1.0f), CameraAt(0, 0), 1.0f);
    EXPECT_FALSE(state.ambient);
    // The state is already released here, so this checks that density 0 creates none.
    Frame(state, Field(4, 0.0f, 1.0f), CameraAt(0, 0), 1.0f);
    EXPECT_FALSE(state.ambient) << "density 0";

    size_t most = 0;
    for (int step = 0; step < 12; ++step) {
        const float x = 64.0f * static_cast<float>(step);
        // At zoom 0.02 the view spans 320 / 0.02 = 16000 world units, and time stands still while
        // the camera pans.
        const auto wide = Frame(state, Field(4, 1.0f, 0.0f), CameraAt(x, 0.0f, 0.02f), 1.0f);
        ASSERT_LE(wide.size(), 512u) << "step " << step;
        EXPECT_EQ(state.ambient->count, wide.size());
        most = std::max(most, wide.size());
    }
    // Shows the cap was really reached; the bound in the loop would also hold for a sparse field.
    EXPECT_EQ(most, 512u);
}

}  // namespace
}  // namespace map_decor_test
