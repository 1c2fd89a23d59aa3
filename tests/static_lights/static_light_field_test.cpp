// The static light request: keys, the 35 ms debounce on a clock the test
// sets, the light field task on its own thread, and its collection.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <future>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "application/static_map_lights.h"
#include "infra/render/static_light_field.h"
#include "infra/render/terrain/static_map_lights.h"
#include "infra/render/terrain/vector_map_state.h"
#include "raylib_core/raylib.h"
#include "tests/maps/map_fixtures.h"

namespace {

using application::MapLight;
using application::MapLightType;
using infra::render_internal::StaticLightFieldState;
using infra::render_internal::StepStaticLightField;

// The state takes its clock as a plain function, so the time sits in a global that the tests move
// by hand. No test has to sleep through a debounce.
int64_t testNow = 0;
int64_t TestClock() { return testNow; }

// One millisecond in the clock's unit, nanoseconds. The tests use single units to stand just
// before and exactly on a deadline.
constexpr int64_t kMs = 1'000'000;

// The defaults make a light that may be drawn, so a test changes only what it is about. Alpha is
// the low byte of the colour: OR-ing 0xFF into 0xFFD08040 gives 0xFFD080FF, which is opaque.
MapLight Light(float x, float y, float radius, uint32_t colour = 0xFFD08040u | 0xFFu,
               MapLightType type = MapLightType::Halo) {
    MapLight light;
    light.position = {x, y};
    light.radius = radius;
    light.intensity = 1.0f;
    light.color = colour;
    light.type = type;
    return light;
}

// Every test starts with two boxes, no lights and a state that has never run. Tests that change
// the geometry replace the shape at index 0 or 1, which are these two boxes in the order they are
// added.
class StaticLightsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock is a global, so it is set back for each test.
        testNow = 1000 * kMs;
        doc = map_fixtures::VectorDocument();
        doc.AddShape(map_fixtures::Box(0, 160, 320, 80, 1), {});
        doc.AddShape(map_fixtures::Box(200, 40, 80, 60, 2), {});
        state.clock = TestClock;
    }

    // Stands for one frame: it updates the request, collects a finished task and starts a new one
    // when due. `last` keeps what that frame changed.
    void Step() { last = StepStaticLightField(state, doc.map, doc.visual); }
    // Lets a started task finish, so that the next step collects it.
    void FinishTask() {
        ASSERT_TRUE(state.pending.valid());
        // wait leaves the future valid and its result untouched, so the next step still finds
        // something to collect.
        state.pending.wait();
    }

    application::MapDocument doc;
    StaticLightFieldState state;
    infra::render_internal::StaticLightFieldChange last;
};

TEST(StaticLights, DrawableLightRule) {
    struct Case {
        const char* name;
        void (*edit)(MapLight&);
        bool drawable;
    };
    // Each edit breaks or stretches one property of a light that is otherwise drawable, so a
    // failure points to one rule. The limits themselves are allowed: 100000 for a coordinate, 16
    // and 2048 for the radius. Floats near 100000 are 1/128 apart, so 100000.01f is stored as
    // about 100000.008 and still lies beyond the limit.
    const Case cases[] = {
        {"plain halo light", [](MapLight&) {}, true},
        {"relief light", [](MapLight& l) { l.type = MapLightType::Relief; }, true},
        {"unknown type", [](MapLight& l) { l.type = static_cast<MapLightType>(2); }, false},
        {"bound to a decor layer", [](MapLight& l) { l.layer = 3; }, false},
        {"at the reach", [](MapLight& l) { l.position = {100000.0f, -100000.0f}; }, true},
        {"beyond the reach", [](MapLight& l) { l.position = {100000.01f, 0.0f}; }, false},
        {"NaN position", [](MapLight& l) { l.position.y = std::numeric_limits<float>::quiet_NaN(); }, false},
        {"radius 16", [](MapLight& l) { l.radius = 16.0f; }, true},
        {"radius below 16", [](MapLight& l) { l.radius = 15.99f; }, false},
        {"radius 2048", [](MapLight& l) { l.radius = 2048.0f; }, true},
        {"radius above 2048", [](MapLight& l) { l.radius = 2048.5f; }, false},
        {"infinite radius", [](MapLight& l) { l.radius = std::numeric_limits<float>::infinity(); }, false},
        {"zero intensity", [](MapLight& l) { l.intensity = 0.0f; }, false},
        {"infinite intensity", [](MapLight& l) { l.intensity = std::numeric_limits<float>::infinity(); }, false},
        {"alpha 254", [](MapLight& l) { l.color = 0xFFFFFFFEu; }, false},
        {"disabled", [](MapLight& l) { l.enabled = false; }, false},
    };
    for (const Case& c : cases) {
        MapLight light = Light(10, 20, 100);
        c.edit(light);
        EXPECT_EQ(application::IsDrawableStaticLight(light), c.drawable) << c.name;
    }
}

TEST(StaticLights, FieldMoveLeavesTheSourceEmpty) {
    application::StaticMapLightField a;
    a.occlusion = std::make_shared<application::LightOcclusionGeometry>();
    a.sources.resize(3);
    application::StaticMapLightField b;
    b.sources.resize(1);
    // Keeps the pointer for comparison after `a` has given it up. The use count is 2 before the
    // move and must be 2 after it; a copy would make it 3.
    const auto geometry = a.occlusion;
    b = std::move(a);
    EXPECT_EQ(b.occlusion, geometry);
    EXPECT_EQ(b.sources.size(), 3u);
    EXPECT_EQ(a.occlusion, nullptr);
    EXPECT_TRUE(a.sources.empty());
    EXPECT_EQ(geometry.use_count(), 2);  // b and the local copy
}

TEST_F(StaticLightsTest, SignaturesFollowSolidGeometryAndStaticLightsOnly) {
    using infra::render_internal::StaticLightGeometrySignature;
    using infra::render_internal::StaticLightSignature;
    const uint64_t geometry = StaticLightGeometrySignature(doc.map);
    EXPECT_NE(geometry, 0u);

    application::MapDocument decorOnly = doc;
    // Boxes with 0 or 3 as their last argument leave the geometry signature alone, unlike the box
    // with 2 that is moved below.
    decorOnly.AddShape(map_fixtures::Box(500, 500, 40, 40, 0), {});
    decorOnly.AddShape(map_fixtures::Box(600, 500, 40, 40, 3), {});
    EXPECT_EQ(StaticLightGeometrySignature(decorOnly.map), geometry);

    application::MapDocument moved = doc;
    // A shift of a single unit must be enough to change the signature.
    ASSERT_TRUE(moved.map.ReplaceShape(1, map_fixtures::Box(201, 40, 80, 60, 2)));
    EXPECT_NE(StaticLightGeometrySignature(moved.map), geometry);

    application::MapVisual visual;
    visual.lights = {Light(10, 10, 100)};
    // The geometry signature goes into the light signature, so a change of the map alone also
    // makes a new light request, as the last check shows.
    const uint64_t lights = StaticLightSignature(visual, geometry);
    application::MapVisual bound = visual;
    MapLight decorLight = Light(50, 50, 200);
    // A light bound to a layer is not drawable as a static light, so adding one must not ask for a
    // new field.
    decorLight.layer = 2;
    bound.lights.push_back(decorLight);
    EXPECT_EQ(StaticLightSignature(bound, geometry), lights);
    application::MapVisual recoloured = visual;
    recoloured.lights[0].color = 0xFF0000FFu;
    EXPECT_NE(StaticLightSignature(recoloured, geometry), lights);
    EXPECT_NE(StaticLightSignature(visual, geometry + 1), lights);
}

TEST_F(StaticLightsTest, MapWithoutLightsStartsAtOnceThenAppliesEmptyFieldsWithoutTask) {
    // The first step has no occlusion geometry yet, so a task has to build it even though there is
    // nothing to light.
    Step();
    EXPECT_TRUE(last.geometryChanged);
    EXPECT_EQ(state.launchCount, 1u);  // no debounce without drawable lights
    FinishTask();
    Step();
    EXPECT_TRUE(last.fieldApplied);
    EXPECT_EQ(state.appliedCount, 1u);
    ASSERT_NE(state.field.occlusion, nullptr);
    EXPECT_TRUE(state.field.sources.empty());
    EXPECT_EQ(state.appliedSignature, state.requestedSignature);

    // Still no drawable light: applied at once on the existing geometry.
    MapLight off = Light(10, 10, 100);
    // A disabled light is still not drawable, so the list of drawable lights stays empty.
    off.enabled = false;
    doc.visual.lights.push_back(off);
    Step();
    EXPECT_TRUE(last.fieldApplied);
    EXPECT_EQ(state.launchCount, 1u);
    EXPECT_EQ(state.appliedSignature, state.requestedSignature);
    // Both point to the same object: the geometry from the first task is reused and not built
    // again.
    EXPECT_EQ(state.field.occlusion, state.occlusionGeometry);
}

TEST_F(StaticLightsTest, DebounceRunsFromTheFirstUnappliedRequestAndIsNotRestarted) {
    doc.visual.lights.push_back(Light(100, 100, 200));
    // The debounce starts here. Call this moment 0 ms.
    Step();
    EXPECT_EQ(state.launchCount, 0u);
    testNow += 20 * kMs;
    doc.visual.lights[0].color = 0x80FF80FFu;  // a later edit keeps the first time
    Step();
    EXPECT_EQ(state.launchCount, 0u);
    // 20 + 15 ms less one nanosecond, so just short of 35 ms. Had the edit at 20 ms restarted the
    // wait, the launch would come only at 55 ms.
    testNow += 15 * kMs - 1;
    Step();
    EXPECT_EQ(state.launchCount, 0u);
    testNow += 1;
    Step();
    ASSERT_EQ(state.launchCount, 1u);
    EXPECT_EQ(state.launchedSignature, state.requestedSignature);

    // Edits while it runs start no second task; the running result is still
    // applied because nothing current was applied before.
    doc.visual.lights[0].radius = 300.0f;
    testNow += 5 * kMs;
    // A whole step would also collect the task if it had already finished,
    // which depends on the machine's speed: the edit meets it uncollected.
    infra::render_internal::UpdateStaticLightRequest(state, doc.map, doc.visual, testNow);
    infra::render_internal::AdvanceStaticLightField(state, doc.visual, testNow);
    EXPECT_EQ(state.launchCount, 1u);
    FinishTask();
    Step();
    EXPECT_EQ(state.launchCount, 1u);
    EXPECT_EQ(state.appliedCount, 1u);
    ASSERT_EQ(state.field.sources.size(), 1u);
    // The field shows the radius from the moment of launch, because the task works on the lights
    // as they were then.
    EXPECT_EQ(state.field.sources[0].radius, 200.0f);
    // The radius 300 is still an open request, which is why a second task must follow.
    EXPECT_NE(state.appliedSignature, state.requestedSignature);
    // The next task waits until the edit made while the first ran is 35 ms old.
    testNow += 35 * kMs - 1;
    Step();
    EXPECT_EQ(state.launchCount, 1u);
    testNow += 1;
    Step();
    EXPECT_EQ(state.launchCount, 2u);
    FinishTask();
    Step();
    EXPECT_EQ(state.appliedCount, 2u);
    EXPECT_EQ(state.field.sources[0].radius, 300.0f);
    EXPECT_EQ(state.appliedSignature, state.requestedSignature);
    // With the applied signature equal to the requested one, no wait may be left running.
    EXPECT_FALSE(state.debounceArmed);
}

TEST_F(StaticLightsTest, DecorBoundLightsNeverEnterTheField) {
    MapLight bound = Light(50, 50, 100);
    bound.layer = 1;
    // The bound light sits between two free ones, so the checks also show that the others keep
    // their order and close the gap.
    doc.visual.lights = {Light(10, 10, 100), bound, Light(30, 30, 64, 0x00FF00FFu, MapLightType::Relief)};
    Step();
    testNow += 35 * kMs;
    Step();
    FinishTask();
    Step();
    ASSERT_EQ(state.field.sources.size(), 2u);
    EXPECT_EQ(state.field.sources[0].position.x, 10.0f);
    EXPECT_EQ(state.field.sources[1].type, MapLightType::Relief);
}

TEST_F(StaticLightsTest, GeometryChangeDiscardsTheRunningTask) {
    doc.visual.lights.push_back(Light(100, 100, 200));
    Step();
    testNow += 35 * kMs;
    Step();
    ASSERT_EQ(state.launchCount, 1u);
    // Holding the old copy keeps its memory in use. Otherwise a new copy could land at the same
    // address and the pointer comparison below would fail by chance.
    const auto oldCopy = state.mapCopy;
    // The task is already finished when the map changes, so a complete result is ready and must
    // still be thrown away: it was made for the old geometry.
    FinishTask();
    ASSERT_TRUE(doc.map.ReplaceShape(1, map_fixtures::Box(210, 40, 80, 60, 2)));
    Step();
    EXPECT_TRUE(last.geometryChanged);
    EXPECT_FALSE(last.fieldApplied);
    EXPECT_EQ(state.appliedCount, 0u);
    // No field had been applied before, so discarding the result leaves nothing.
    EXPECT_EQ(state.field.occlusion, nullptr);
    ASSERT_NE(state.mapCopy, oldCopy);
    EXPECT_EQ(state.mapCopy->shapes[1].points[0].x, 210.0f);
    // The new request waits its own debounce, then the task copies the new map.
    testNow += 35 * kMs;
    Step();
    ASSERT_EQ(state.launchCount, 2u);
    FinishTask();
    Step();
    ASSERT_NE(state.field.occlusion, nullptr);
    // The field carries its own map along with the occlusion data, and this must be the one with
    // the box at 210.
    EXPECT_EQ(state.field.occlusion->map.shapes[1].points[0].x, 210.0f);
}

std::vector<std::string>& Warnings() {
    static std::vector<std::string> lines;
    return lines;
}

void KeepWarning(int level, const char* format, va_list args) {
    // Other log levels are dropped, so the counts below are counts of warnings.
    if (level != LOG_WARNING) return;
    char line[512];
    std::vsnprintf(line, sizeof line, format, args);
    Warnings().emplace_back(line);
}

// Through the renderer's own step, which reports the failure: one warning for
// the failed task, none while its request waits, and a change tries again.
TEST_F(StaticLightsTest, FailedTaskIsLoggedOnceAndWaitsForTheNextChange) {
    infra::render_internal::VectorMapRenderState render;
    // The test keeps a reference to the state that the renderer owns, so it can swap the running
    // task between two frames.
    render.staticLights = std::make_shared<infra::render_internal::StaticMapLightRenderState>();
    infra::render_internal::StaticMapLightRenderState& lights = *render.staticLights;
    lights.clock = TestClock;
    const auto step = [&] { infra::render_internal::PrepareStaticMapLights(render, doc.map, doc.visual); };
    Warnings().clear();
    SetTraceLogCallback(&KeepWarning);

    doc.visual.lights.push_back(Light(100, 100, 200));
    step();
    testNow += 35 * kMs;
    step();
    ASSERT_EQ(lights.launchCount, 1u);
    ASSERT_TRUE(lights.pending.valid());
    // Lets the real task end before its future is replaced by one that fails.
    lights.pending.wait();
    // The exception is stored in the future and thrown again when the result is fetched, so it
    // surfaces in the thread that collects the field.
    lights.pending = std::async(std::launch::async, []() -> application::StaticMapLightField { throw std::bad_alloc(); });
    lights.pending.wait();
    EXPECT_NO_THROW(step());
    EXPECT_EQ(lights.appliedCount, 0u);
    // Each frame is 100 ms after the last, far more than the debounce. If no task starts, it is
    // because the failed request is remembered and not because it still waits.
    for (int frame = 0; frame < 3; ++frame) {
        testNow += 100 * kMs;
        step();
    }
    EXPECT_EQ(lights.launchCount, 1u) << "the same request is not retried every frame";
    // A copy taken before the retry, so the first failure can be told from anything logged later.
    const std::vector<std::string> failed = Warnings();

    // A new intensity changes the light signature, which makes this a new request with its own 35
    // ms wait.
    doc.visual.lights[0].intensity = 2.0f;
    step();
    testNow += 35 * kMs;
    step();
    EXPECT_EQ(lights.launchCount, 2u);
    lights.pending.wait();
    step();
    SetTraceLogCallback(nullptr);
    EXPECT_EQ(lights.appliedCount, 1u);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0], "LIGHT: static light field task failed; keeping the previous lights");
    EXPECT_EQ(Warnings().size(), 1u) << "a field that arrives logs nothing";
}

// The task copies the shared map while the main thread queries the same
// copy: neither may write its lazily built shape index then.
TEST_F(StaticLightsTest, SharedMapCopyIsReadOnlyWhileTheTaskCopiesIt) {
    // Two hundred extra shapes give the task more to copy and index, which leaves time for queries
    // while it runs.
    for (int i = 0; i < 200; ++i) {
        const float x = 2000.0f + 60.0f * static_cast<float>(i);
        ASSERT_TRUE(doc.AddShape(map_fixtures::Circle(64, x, 900.0f, 25.0f), {}));
    }
    for (int round = 0; round < 6; ++round) {
        // There are no lights, so a task starts without debounce. The first round runs because the
        // state is new, the later ones because the box is one unit wider each time, 321 and up,
        // and the geometry signature changes.
        ASSERT_TRUE(doc.map.ReplaceShape(0, map_fixtures::Box(0, 160, 320 + static_cast<float>(round), 80, 1)));
        Step();
        ASSERT_TRUE(state.pending.valid());
        const core::GameMap& copy = *state.mapCopy;
        int wrong = 0;
        // A zero timeout only polls, so the main thread keeps querying until the task is done.
        while (state.pending.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            // The point (10, 200) lies in the box from y 160 to 240 and must be solid. The next
            // one lies in a gap: the first circle ends at x = 2025 and the second begins at 2035,
            // so 2030 must be free. Mistakes are counted and reported once per round.
            wrong += copy.IsSolid(10.0f, 200.0f) ? 0 : 1;
            wrong += copy.IsSolid(2030.0f, 900.0f) ? 1 : 0;
        }
        EXPECT_EQ(wrong, 0) << round;
        Step();
        ASSERT_NE(state.field.occlusion, nullptr);
        // The centre of the first circle must be solid in the task's own copy, so the copy made
        // during the queries is complete there.
        EXPECT_TRUE(state.field.occlusion->map.IsSolid(2000.0f, 900.0f));
    }
}

}  // namespace
