// The shipped course's guidance cards where a player meets them, without a
// window: in every chapter, every card it shows, every language and every
// window size from the smallest the client takes to the largest preset, with
// the camera placed as the renderer places it over the robot standing
// anywhere on the chapter's way, or sinking into its pit, the card stands
// whole on the screen and clear of the robot; in the jumping lessons also
// clear of the robot at the top of the lesson's jumps, with the floor the
// jump left still on the screen.

#include <gtest/gtest.h>

#include <limits>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "application/client/i18n/translate.h"
#include "infra/frame/renderer.h"
#include "infra/render/world/game_camera.h"
#include "infra/ui/setup/tutorial_guidance.h"
#include "tests/tutorial/tutorial_fixture.h"
#include "tests/tutorial_screens/tutorial_views.h"

namespace zm_tutorial_test {
namespace {

namespace tut = application::tutorial;
namespace ui = infra::ui;
using application::client::TutorialView;

struct Size {
    float width, height;
};
// The smallest window the client takes, then its presets.
constexpr Size kSizes[] = {{640, 360}, {960, 540}, {1280, 720}, {1600, 900}, {1920, 1080}, {2560, 1440}};

// The view of a chapter's card as the client builds it while the chapter is
// played: before its pick-up is taken, after, and with its exit open.
std::vector<TutorialView> Cards(const tut::Chapter& c) {
    TutorialView v = LessonView(c.kind);
    v.cardAnchor = c.auxPoint;
    v.courseMinX = c.region.minX;
    v.courseMaxX = c.region.maxX;
    v.referenceY = c.checkpoint.y;
    v.cardShown = true;
    v.missingEquipment = c.equipmentPickup;
    v.state.equipment = c.startEquipment;
    std::vector<TutorialView> cards{v};
    v.state.equipment |= c.equipmentPickup;
    if (c.equipmentPickup != 0) cards.push_back(v);
    v.state.gateOpen = true;
    if (c.kind >= 3) cards.push_back(v);
    return cards;
}

// The world camera over the robot at `at`, for a card of that layout.
Camera2D CameraOver(const TutorialView& v, const ui::detail::GuidanceLayout& l, core::Vec2 at, Size s,
                    float standing = std::numeric_limits<float>::quiet_NaN()) {
    Camera2D camera{};
    camera.zoom = infra::WorldCameraZoom(static_cast<int>(s.width));
    camera.offset = {s.width / 2.0f, s.height / 2.0f};
    camera.target.x = infra::render_internal::ClampTutorialCameraX(at.x, v, s.width, camera.zoom);
    camera.target.y = infra::render_internal::TutorialCameraY(v, s.height, camera.zoom, l.height, at.y,
                                                              std::isnan(standing) ? at.y : standing);
    return camera;
}

// The card with its shadow, where it is drawn on the screen.
Rectangle CardOnScreen(const TutorialView& v, const ui::detail::GuidanceLayout& l, const Camera2D& camera) {
    const Vector2 anchor = GetWorldToScreen2D(Vector2{v.cardAnchor.x, v.cardAnchor.y}, camera);
    return Rectangle{std::round(anchor.x - l.width / 2.0f), std::round(anchor.y - l.height), l.width, l.height + 5.0f};
}

// The robot's body box on the screen as the card avoids it.
Rectangle BodyOnScreen(core::Vec2 at, const Camera2D& camera) {
    const Vector2 p = GetWorldToScreen2D(Vector2{at.x, at.y}, camera);
    const float hx = 18.0f * camera.zoom + 4.0f;
    const float hy = 24.0f * camera.zoom + 4.0f;
    return Rectangle{p.x - hx, p.y - hy, 2.0f * hx, 2.0f * hy};
}

bool Meets(Rectangle a, Rectangle b) {
    return a.x <= b.x + b.width && b.x <= a.x + a.width && a.y <= b.y + b.height && b.y <= a.y + a.height;
}

bool Inside(Rectangle r, Size s) {
    return r.x >= 0.0f && r.y >= 0.0f && r.x + r.width <= s.width && r.y + r.height <= s.height;
}

// Where the robot stands along the chapter's way, every 10 units from where
// it is placed to where it walks out, or how deep it sinks into a pit before
// it dies there.
struct Spot {
    core::Vec2 at;
    bool inPit = false;
};
std::vector<Spot> Way(const core::GameMap& map, const tut::Chapter& c) {
    std::vector<Spot> spots;
    for (float x = c.checkpoint.x; x <= c.exit.x; x += 10.0f) {
        // From under the chapter's beams, down to the first ground; not
        // through the closed gate.
        float y = c.checkpoint.y - 250.0f;
        if (map.TestBox({x, y}, core::kPlayerBoxSize)) continue;
        while (!map.TestBox({x, y + 1.0f}, core::kPlayerBoxSize) && !map.IsDeath({x, y + 1.0f}) && y < 2000.0f) {
            y += 1.0f;
        }
        spots.push_back({{x, y}, map.IsDeath({x, y + 1.0f})});
    }
    return spots;
}

// How high above its feet the robot's centre gets with one jump, or with the
// double jump at its best timing.
float JumpReach(bool twice) {
    tut::Definition d = zm_test::ShippedDefinition();
    d.chapters[1].startEquipment = tut::kEquipmentAirJump;
    zm_test::Course c(d, 1);
    float best = 0.0f;
    for (int second = twice ? 1 : 200; second <= (twice ? 40 : 200); ++second) {
        c.runner.Apply(tut::Command::Restart, 0, c.game, zm_test::kPlayer);
        c.Enter();
        for (int i = 0; i < 20; ++i) c.Step();
        const float standing = c.position().y;
        for (int i = 0; i < 120; ++i) {
            core::InputState in;
            in.jump = i < 3 || (i >= second && i < second + 3);
            c.Step(in);
            best = std::max(best, standing - c.position().y);
        }
    }
    return best;
}

struct LanguageScope {
    LanguageScope() : resolver(application::client::i18n::detail::resolver) {
        application::client::i18n::InstallCatalog();
    }
    ~LanguageScope() {
        application::client::i18n::SetLanguage(application::client::kDefaultClientLanguage);
        application::client::i18n::detail::resolver = resolver;
    }
    application::client::i18n::detail::Resolver resolver;
};

TEST(ShippedCourseCards, StandWholeOnTheScreenAndClearOfTheRobot) {
    const tut::Definition d = zm_test::ShippedDefinition();
    const core::GameMap map = zm_test::ShippedMap(d);
    const float oneJump = JumpReach(false);
    const float doubleJump = JumpReach(true);
    ASSERT_GT(doubleJump, oneJump + 50.0f);
    LanguageScope scope;
    int pitSpots = 0;
    for (const std::string_view language : application::client::kClientLanguageCodes) {
        application::client::i18n::SetLanguage(language);
        for (size_t chapter = 0; chapter < tut::kChapterCount; ++chapter) {
            const tut::Chapter& c = d.chapters[chapter];
            const std::vector<Spot> way = Way(map, c);
            for (const TutorialView& card : Cards(c)) {
                for (const Size s : kSizes) {
                    const ui::detail::GuidanceLayout layout = ui::detail::Layout(card, s.width, s.height);
                    ASSERT_FLOAT_EQ(layout.height, ui::TutorialGuidanceHeight(card, s.width, s.height));
                    const std::string where = std::string(language) + ", chapter " + std::to_string(chapter + 1) +
                                              (ui::detail::TutorialPickup(card) != 0 ? ", pick-up" : "") +
                                              (card.state.gateOpen ? ", exit open" : "") + ", " +
                                              std::to_string(int(s.width)) + " x " + std::to_string(int(s.height));
                    for (const Spot& spot : way) {
                        pitSpots += spot.inPit ? 1 : 0;
                        const Camera2D camera = CameraOver(card, layout, spot.at, s);
                        const Rectangle shown = CardOnScreen(card, layout, camera);
                        ASSERT_TRUE(Inside(shown, s)) << where << ", robot at " << spot.at.x << ", " << spot.at.y
                                                      << ": card " << shown.x << ", " << shown.y << ", "
                                                      << shown.width << " x " << shown.height;
                        ASSERT_FALSE(Meets(shown, BodyOnScreen(spot.at, camera)))
                            << where << ", robot at " << spot.at.x << ", " << spot.at.y;
                        // The lessons' jumps from the floor: one jump in the
                        // first chapter, the double jump in the second.
                        if (c.kind > 1 || spot.inPit || spot.at.y < c.checkpoint.y) continue;
                        const core::Vec2 top{spot.at.x, spot.at.y - (c.kind == 0 ? oneJump : doubleJump)};
                        const Camera2D up = CameraOver(card, layout, top, s, spot.at.y);
                        ASSERT_FALSE(Meets(CardOnScreen(card, layout, up), BodyOnScreen(top, up)))
                            << where << ", robot jumping from " << spot.at.x;
                        // At the jump's height the floor it left and the card stay on the screen.
                        const float floor = GetWorldToScreen2D(Vector2{spot.at.x, spot.at.y + 14.0f}, up).y;
                        EXPECT_LE(floor, s.height) << where << ", floor at the top of a jump from " << spot.at.x;
                        ASSERT_TRUE(Inside(CardOnScreen(card, layout, up), s))
                            << where << ", card at the top of a jump from " << spot.at.x;
                    }
                }
            }
        }
    }
    EXPECT_GT(pitSpots, 0) << "no pit on the way";
}

}  // namespace
}  // namespace zm_tutorial_test
