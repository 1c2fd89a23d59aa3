// The hook's lesson asks the player to aim at the ceiling, which the guidance
// card above the robot covers: a whole world frame with the card shown, aimed
// into the middle of the card, shows the reticle there, drawn after the card.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "infra/frame/draw_world.h"
#include "infra/render/state/render_state.h"
#include "infra/ui/setup/tutorial_guidance.h"
#include "tests/render/known_map.h"
#include "tests/tutorial_screens/tutorial_views.h"
#include "tests/world_frame/world_frame_fixture.h"

namespace world_frame_test {
namespace {

using infra::render_internal::DrawWorld;

class TutorialReticle : public WorldWindowTest {
protected:
    // The largest difference of a channel between two frames over a box.
    static int LargestChange(const Image& a, const Image& b, Rectangle box) {
        int largest = 0;
        for (int y = (int)box.y; y < (int)(box.y + box.height); ++y) {
            for (int x = (int)box.x; x < (int)(box.x + box.width); ++x) {
                const Color p = GetImageColor(a, x, y), q = GetImageColor(b, x, y);
                largest = std::max({largest, std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
            }
        }
        return largest;
    }
};

TEST_F(TutorialReticle, TheReticleAimedThroughTheGuidanceCardIsDrawnOverIt) {
    const render_fixtures::KnownMap known = render_fixtures::BuildKnownMap();
    core::InstallMap(game, known.doc.map);
    const core::Vec2 robot{160.0f, 120.0f};
    game.world->SpawnPlayerEntity(0, "local", robot);
    hud.tutorial = zm_tutorial_test::LessonView(2);  // "DE PRISE EN PRISE": aim at the ceiling
    hud.tutorial.hasHook = true;
    hud.tutorial.cardShown = true;
    hud.tutorial.referenceY = robot.y;
    // The card's bottom edge 40 units above the robot: opaque, the robot clear of it.
    hud.tutorial.cardAnchor = core::Vec2{robot.x, robot.y - 40.0f};

    // The HUD reads the process's camera: it is the frame's once a first frame set it.
    infra::render_internal::RenderState& shared = infra::render_internal::GetRenderState();
    const Camera2D kept = shared.camera;
    DrawWorld(game, known.doc.visual, 0, hud, nullptr, *state);
    shared.camera = state->camera;

    const infra::ui::detail::GuidanceLayout layout =
        infra::ui::detail::Layout(hud.tutorial, (float)GetScreenWidth(), (float)GetScreenHeight());
    const Vector2 anchor = GetWorldToScreen2D(Vector2{hud.tutorial.cardAnchor.x, hud.tutorial.cardAnchor.y},
                                              state->camera);
    const Rectangle card{std::round(anchor.x - layout.width / 2.0f), std::round(anchor.y - layout.height),
                         layout.width, layout.height};
    ASSERT_GT(card.y + 0.5f * card.height, 14.0f) << "the middle of the card is on the screen";
    const Vector2 at = GetWorldToScreen2D(Vector2{robot.x, robot.y}, state->camera);
    const Vector2 aim{card.x + 0.5f * card.width, card.y + 0.5f * card.height};
    game.world->TryGetMutablePlayerState(0)->aimOffset = core::Vec2{aim.x - at.x, aim.y - at.y};

    // The same frame with and without a reticle: only a reticle drawn over the
    // card changes the card's pixels around the aim by more than a trace.
    DrawWorld(game, known.doc.visual, 0, hud, nullptr, *state);
    const Image aimed = ImageCopy(PresentedFrame());
    hud.tutorial.hasHook = false;  // no reticle before the hook is taken
    DrawWorld(game, known.doc.visual, 0, hud, nullptr, *state);
    const Image bare = ImageCopy(PresentedFrame());
    shared.camera = kept;
    ASSERT_NE(aimed.data, nullptr);
    ASSERT_NE(bare.data, nullptr);
    EXPECT_GT(LargestChange(aimed, bare, Rectangle{aim.x - 12.0f, aim.y - 12.0f, 24.0f, 24.0f}), 100);
    UnloadImage(aimed);
    UnloadImage(bare);
}

}  // namespace
}  // namespace world_frame_test
