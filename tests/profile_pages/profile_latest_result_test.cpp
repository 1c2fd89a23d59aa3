// The overview's latest-result card drawn straight into a window under the
// process's private Xvfb: shown only for a loaded history with a completed
// match, its lines and its link placed by width, and the link's flag set by
// a click.

#include <gtest/gtest.h>

#include "infra/ui/toolkit/modern_menu.h"
#include "tests/profile_pages/profile_window.h"

namespace zm_profile_test {
namespace {

// The height comes back through a member because the frame callback returns nothing. The linked
// flag keeps its value between frames, so a test can preset it and see whether a frame writes it.
class ProfileLatestResult : public ProfileWindow {
protected:
    static constexpr float kX = 20.0f, kY = 30.0f;
    float width = 900.0f;
    bool linked = false;

    void SetUp() override {
        ProfileWindow::SetUp();
        Open(1280, 720, ui::detail::kProfilePage);
        SignedIn();
        // Marks the history as loaded; without it the card is not drawn even when a completed
        // match is present.
        view.profile.answered = true;
    }
    std::function<void(ac::MenuViewState&, ac::MenuActions&)> Page() {
        return [this](ac::MenuViewState& v, ac::MenuActions&) {
            BeginDrawing();
            ClearBackground(BLACK);
            ui::BeginFrame(Vector2{v.pointer.x, v.pointer.y}, v.input.pointerDown, v.input.primaryPressed,
                           v.input.primaryReleased);
            ui::BeginModernMenu(v, v.currentPage);
            height = ui::DrawProfileLatestResult(v, Rectangle{kX, kY, width, 100.0f}, 1.0f, linked);
            ui::EndModernMenu();
            ui::EndFrame();
            EndDrawing();
        };
    }
    float Draw() {
        SetupWindow::Frame(Page());
        return height;
    }
    // The end text doubles as the id. The fixed start is earlier than the ends used below, so it
    // does not decide which completed match is newest.
    static ac::PlayerHistoryMatch Match(const char* state, const char* ended, std::optional<double> delta) {
        ac::PlayerHistoryMatch m;
        m.id = ended;
        m.mode = "ranked_duel";
        m.state = state;
        m.createdAt = "2025-02-01T08:00:00.000Z";
        m.endedAt = ended;
        m.rank = 1;
        m.ratingDelta = delta;
        return m;
    }
    float height = 0.0f;
};

TEST_F(ProfileLatestResult, NothingWithoutALoadedHistoryOrACompletedMatch) {
    view.profile.history = {Match("completed", "2025-03-01T09:40:00.000Z", 12.4)};
    view.profile.answered = false;
    // Preset to true because a frame without the card must leave the flag untouched, whereas one
    // with the card clears it.
    linked = true;
    EXPECT_EQ(Draw(), 0.0f);
    EXPECT_TRUE(linked) << "the flag is left alone";
    EXPECT_TRUE(recorder.draws.empty());

    view.profile.answered = true;
    view.profile.history = {Match("running", "", std::nullopt), Match("cancelled", "2025-03-01T09:40:00.000Z", 1.0)};
    EXPECT_EQ(Draw(), 0.0f);
    EXPECT_TRUE(linked);
    EXPECT_TRUE(recorder.draws.empty());
}

TEST_F(ProfileLatestResult, LinesAndLinkByWidth) {
    const std::string mode = ui::ProfileModeName("ranked_duel", view.matchmaking);
    const struct {
        float width;
        std::optional<double> delta;
        const char* line;  // after the mode name
    } cases[] = {
        {710.0f, 12.4, "  ·  +12.4 Elo"},
        {709.0f, -3.0, "  ·  -3.0 Elo"},
        {1100.0f, 0.0, "  ·  +0.0 Elo"},
        {600.0f, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        width = c.width;
        // A running match comes first and an older completed one last, with changes of their own,
        // so a wrong choice would show +4.0 or +9.0.
        view.profile.history = {Match("running", "", 4.0), Match("completed", "2025-03-01T09:40:00.000Z", c.delta),
                                Match("completed", "2025-02-27T09:40:00.000Z", 9.0)};
        const bool wide = c.width >= 710.0f;
        // Below 710 the link moves under the text and the card grows by 46.
        const float h = wide ? 110.0f : 156.0f;
        EXPECT_FLOAT_EQ(Draw(), 16.0f + h) << c.width;
        const float top = kY + 16.0f;
        // The left part takes a fifth of the width, up to 190: at 710 it is 142, so the text
        // starts at 20 + 142 + 18 = 180. The link is capped at 215 and leaves 730 - 180 - 255 =
        // 295 for the text; at 600 the text gets 620 - 158 - 16 = 446.
        const float A = std::min(190.0f, 0.2f * c.width);
        const float U = kX + A + 18.0f;
        const float L = std::min(0.6f * (c.width - A), 215.0f);
        const float TW = wide ? kX + c.width - U - (40.0f + L) : kX + c.width - U - 16.0f;
        EXPECT_NE(TextIn("DERNIÈRE PARTIE  ·  01/03/2025", Rectangle{U, top + 10.0f, TW, 22.0f}), nullptr) << c.width;
        const UiDrawRecord* outcome = TextIn("VICTOIRE", Rectangle{U, top + 35.0f, TW, 35.0f});
        ASSERT_NE(outcome, nullptr) << c.width;
        EXPECT_EQ(outcome->color.g, 222) << "the victory colour";
        EXPECT_NE(TextIn(mode + c.line, Rectangle{U, top + 75.0f, TW, 24.0f}), nullptr) << c.width;
        const Rectangle link = wide ? Rectangle{kX + c.width - L - 16.0f, top + 32.0f, L, 43.0f}
                                    : Rectangle{U, top + 105.0f, L, 43.0f};
        const UiDrawRecord* label = TextIn("Voir l’historique", link);
        ASSERT_NE(label, nullptr) << c.width;
        if (wide) {
            EXPECT_NEAR(label->rect.x + label->rect.width, link.x + link.width, 2.0f) << "right-aligned";
        } else {
            EXPECT_LT(label->rect.x, link.x + 40.0f) << "left-aligned";
        }
    }
}

TEST_F(ProfileLatestResult, TheLinkSetsTheFlagOnlyOnTheFrameItIsClicked) {
    view.profile.history = {Match("completed", "2025-03-01T09:40:00.000Z", 12.4)};
    // Starts true to show that a frame with the card and no click writes false.
    linked = true;
    Draw();
    EXPECT_FALSE(linked);
    const UiDrawRecord* label = recorder.FindText("Voir l’historique");
    ASSERT_NE(label, nullptr);
    const Vector2 at = Centre(label->rect);
    // The press alone must not follow the link; the flag is set on the release over the same
    // point. The next frame clears it again, so a caller has to read it right after the draw.
    SetupWindow::Frame(Page(), Input{at.x, at.y, true, true, false});
    EXPECT_FALSE(linked);
    SetupWindow::Frame(Page(), Input{at.x, at.y, false, false, true});
    EXPECT_TRUE(linked);
    Draw();
    EXPECT_FALSE(linked);
}

}  // namespace
}  // namespace zm_profile_test
