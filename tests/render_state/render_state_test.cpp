/*
 * These tests check the single shared render state and the scope that reports GPU passes to a
 * capture observer. The first reads the state's starting values, so it relies on nothing in the
 * process having changed them before. The second changes the shared state and binding, collects
 * marks in a local vector, and puts the capture settings back at the end.
 */
#include "infra/render/state/render_state.h"
#include "infra/render/state/render_gpu_scope.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace ri = infra::render_internal;

TEST(RenderState, OneInstanceWithItsStartingValues) {
    ri::RenderState& state = ri::GetRenderState();
    EXPECT_EQ(&state, &ri::GetRenderState());
    EXPECT_TRUE(state.debris.empty());
    EXPECT_GE(state.debris.capacity(), ri::kDebrisReserve);
    EXPECT_FALSE(state.offscreenScene);
    EXPECT_EQ(state.sceneTimeOverride, -1.0);
    EXPECT_EQ(state.sceneTime, 0.0f);
    EXPECT_FLOAT_EQ(state.frameStep, 0.02f);
    EXPECT_EQ(state.userZoom, 1.0f);
    EXPECT_EQ(state.camera.zoom, 0.0f);
    for (const ri::RenderHudSlot& slot : state.hudSlots) {
        EXPECT_EQ(std::tie(slot.first, slot.second, slot.third), std::make_tuple(0, -1, 0));
    }
    EXPECT_FALSE(state.renderCapture.enabled);
    EXPECT_EQ(ri::GetRenderCaptureObserverBinding().fn, nullptr);
}

namespace {

struct Mark {
    uint64_t frame;
    uint64_t id;
    // 1 when the pass begins, 0 when it ends.
    int phase;
    bool operator==(const Mark&) const = default;
};

void Record(void* user, uint64_t frame, uint64_t id, int phase) {
    static_cast<std::vector<Mark>*>(user)->push_back({frame, id, phase});
}

}  // namespace

TEST(RenderStateGpuScope, MarksPassesOnlyWhileCaptureIsOnAndObserved) {
    ri::RenderState& state = ri::GetRenderState();
    ri::RenderCaptureObserverBinding& binding = ri::GetRenderCaptureObserverBinding();
    std::vector<Mark> marks;
    // The scope reports the stored frame plus one, so 41 here appears as 42 in the marks.
    state.renderCapture.frame = 41;

    // Bound but capture off, then capture on but unbound: nothing is told.
    binding = {Record, &marks};
    { ri::RenderGpuScope scope(15); EXPECT_EQ(scope.frame(), 0u); }
    binding = {};
    state.renderCapture.enabled = true;
    { ri::RenderGpuScope scope(15); EXPECT_EQ(scope.frame(), 0u); }
    EXPECT_TRUE(marks.empty());

    binding = {Record, &marks};
    {
        ri::RenderGpuScope scope(15);
        EXPECT_EQ(scope.frame(), 42u);
        EXPECT_EQ(marks, (std::vector<Mark>{{42, 15, 1}}));
    }
    EXPECT_EQ(marks, (std::vector<Mark>{{42, 15, 1}, {42, 15, 0}}));

    // An observer unbound while the pass runs is not told of its end.
    {
        // Only the beginning is recorded, taking the marks from 2 to 3; the binding is empty by
        // the time the scope closes.
        ri::RenderGpuScope scope(3);
        binding = {};
    }
    EXPECT_EQ(marks.size(), 3u);

    // The state outlives this test, so capture is switched off again. The binding is already empty
    // and no longer points at the local marks.
    state.renderCapture = {};
}
