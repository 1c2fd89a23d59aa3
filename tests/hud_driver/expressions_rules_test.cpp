// The expressions' timing and placement without a window.

#include <cmath>

#include <gtest/gtest.h>

#include "infra/ui/hud/expressions.h"

namespace {

namespace ui = infra::ui;

TEST(ExpressionsBubble, FadesInOverATenthAndOutOverThreeTenths) {
    // Alpha is 0.05 / 0.1 = 0.5 just after the start and 0.1 / 0.3 = 1/3 just before the end. Pop
    // runs over 0.18 s and stays at 1 once the bubble is over, while alpha is 0 on both sides.
    const struct {
        double start, end, now;
        float alpha, pop;
    } cases[] = {
        {10.0, 13.0, 10.05, 0.5f, 0.05f / 0.18f},    // 0.05 s after the start
        {10.0, 13.0, 12.9, 1.0f / 3.0f, 1.0f},        // 0.1 s before its end
        {10.0, 13.0, 11.0, 1.0f, 1.0f},
        {10.0, 13.0, 9.0, 0.0f, 0.0f},
        {10.0, 13.0, 13.5, 0.0f, 1.0f},
    };
    for (const auto& c : cases) {
        const auto look = ui::detail::LookOfEmoteBubble(c.start, c.end, c.now);
        EXPECT_NEAR(look.alpha, c.alpha, 1e-4f) << c.now;
        EXPECT_NEAR(look.pop, c.pop, 1e-4f) << c.now;
        // The scale eases from 0.75 to 1 along a quarter sine wave of pop.
        EXPECT_NEAR(look.scale, 0.75f + 0.25f * std::sin(3.14159265f / 2.0f * c.pop), 1e-4f) << c.now;
    }
}

TEST(ExpressionsWheel, TheCentreStaysOnScreen) {
    // The centre keeps 123 from the sides and 144 from top and bottom: 1280 - 123 = 1157 and 720 -
    // 144 = 576. A 200-wide window has no room for two margins, so the middle is used.
    const struct {
        Vector2 player;
        float w, h;
        Vector2 centre;
    } cases[] = {
        {{640, 360}, 1280, 720, {640, 360}},
        {{10, 360}, 1280, 720, {123, 360}},
        {{1275, 5}, 1280, 720, {1157, 144}},
        {{640, 900}, 1280, 720, {640, 576}},
        {{10, 10}, 200, 200, {100, 100}},  // a narrow window: its middle
    };
    for (const auto& c : cases) {
        const Vector2 w = ui::detail::EmoteWheelCentre(c.player, c.w, c.h);
        EXPECT_FLOAT_EQ(w.x, c.centre.x) << c.player.x << "," << c.player.y;
        EXPECT_FLOAT_EQ(w.y, c.centre.y) << c.player.x << "," << c.player.y;
    }
}

TEST(ExpressionsWheel, LiveOnlyWithTheWheelOrAnEntryNotYetOver) {
    application::client::ExpressionsView view;
    view.now = 50.0;
    EXPECT_FALSE(ui::detail::ExpressionsLive(view));
    // An entry that ends exactly now is already over.
    view.slots[3].expiresAt = 50.0;
    view.slots[4].typingUntil = 49.0;
    EXPECT_FALSE(ui::detail::ExpressionsLive(view)) << "ends at or before now";
    view.slots[4].typingUntil = 50.5;
    EXPECT_TRUE(ui::detail::ExpressionsLive(view));
    // Typing is cleared so that only the open wheel can keep the view live.
    view.slots[4].typingUntil = 0.0;
    view.wheelOpen = true;
    EXPECT_TRUE(ui::detail::ExpressionsLive(view));
}

TEST(ExpressionsAtlas, TwelveCellsOfThreeColumns) {
    // Emotes count from 1 and cells repeat every 144 from an offset of 8. Emote 12 is column 2,
    // row 3: 8 + 2 * 144 = 296 and 8 + 3 * 144 = 440.
    const struct {
        int emote;
        float x, y;
    } cases[] = {{1, 8, 8}, {2, 152, 8}, {3, 296, 8}, {4, 8, 152}, {12, 296, 440}};
    for (const auto& c : cases) {
        const Rectangle r = ui::detail::ExpressionIconCell(static_cast<application::Emote>(c.emote));
        EXPECT_FLOAT_EQ(r.x, c.x) << c.emote;
        EXPECT_FLOAT_EQ(r.y, c.y) << c.emote;
        EXPECT_FLOAT_EQ(r.width, 128.0f);
        EXPECT_LE(r.y + r.height, ui::kExpressionAtlasHeight);
    }
}

}  // namespace
