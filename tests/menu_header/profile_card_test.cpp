// The profile card: one widget id and a disabled focus target, the status
// line, the balance's reserve and the translated texts, in a real window.
#include <gtest/gtest.h>

#include "infra/ui/pages/profile_card.h"
#include "tests/menu_header/menu_window.h"

namespace {

namespace ac = application::client;

// Draws the profile card in a real window and checks it two ways: the recorder gives the text and
// rectangle of each string, and the returned image gives pixels. Each test opens the window, fills
// `view`, then calls Draw, which empties the recorder first so that lookups see only that frame.
class ProfileCardWindow : public zm_menu_test::MenuWindow {
protected:
    void SetUp() override {
        MenuWindow::SetUp();
        infra::ui::SetUiDrawRecorder(&recorder);
    }
    // The caller owns the returned image and must unload it.
    Image Draw(float scale) {
        recorder.draws.clear();
        return Frame(view, [&] {
            // Read inside the frame callback, so the difference counts the card's own widget ids
            // alone.
            const int before = infra::ui::GetFrameContext().widgetCounter;
            EXPECT_FALSE(infra::ui::MainMenuProfileCard(view, card, scale, false));
            EXPECT_EQ(infra::ui::GetFrameContext().widgetCounter, before + 1);
        });
    }
    ac::MenuViewState view;
    infra::ui::UiDrawRecorder recorder;
    Rectangle card{20, 40, 360, 90};
};

TEST_F(ProfileCardWindow, SignedInWithAKnownBalance) {
    Open(480, 200);
    view.account.hasAccountService = true;
    view.account.accountState = 3;
    view.account.hubResponseAgeMs = 48;
    view.account.displayName = "Ada";
    view.shop.enabled = true;
    view.shop.loaded = true;
    view.shop.balance = 1234567;
    Image image = Draw(0.8f);
    EXPECT_TRUE(infra::ui::MenuInteractionState().targets.empty());  // a disabled target
    ASSERT_NE(recorder.FindText("En ligne  ·  Hub 48 ms"), nullptr);
    const auto* balance = recorder.FindText("1 234 567");
    ASSERT_NE(balance, nullptr);
    // The reserve scales with the card: 380 - 97.6 puts the balance at x = 282.4 or further right.
    EXPECT_GE(balance->rect.x, card.x + card.width - 122.0f * 0.8f);
    const auto* name = recorder.FindText("Ada");
    ASSERT_NE(name, nullptr);
    EXPECT_NEAR(name->rect.x, card.x + 83.0f * 0.8f, 1.0f);
    EXPECT_LE(name->rect.height, 32.0f * 0.8f + 1e-3f);
    // The status dot in the success colour, 6.4 wide at the band's left.
    const float band = card.y + 0.55f * card.height;
    // Samples pixel (89, 104): 20 + 66.4 + 3.2 = 89.6 across, 89.5 + 15.3 = 104.8 down, both
    // truncated.
    EXPECT_TRUE(zm_test::ColorNear(
        GetImageColor(image, (int)(card.x + 83.0f * 0.8f + 3.2f), (int)(band + 0.17f * card.height)),
        Color{118, 222, 174, 255}, 30));
    UnloadImage(image);
}

TEST_F(ProfileCardWindow, SignedOutShowsALocalProfileWithoutBalance) {
    Open(480, 200);
    view.account.hasAccountService = true;
    view.account.accountState = 1;
    // The shop is enabled and loaded here too, so the missing "90" below comes from the account,
    // not from an absent balance.
    view.shop.enabled = true;
    view.shop.loaded = true;
    view.shop.balance = 90;
    // Keys are the French source texts; any other string passes through unchanged.
    application::client::i18n::detail::resolver = [](const char* s) -> const char* {
        return std::string(s) == "Profil local" ? "Local profile" : std::string(s) == "Pilote" ? "Pilot" : s;
    };
    // The later checks read only the recorder, so the image is released at once.
    UnloadImage(Draw(0.4f));
    EXPECT_NE(recorder.FindText("Local profile"), nullptr);
    EXPECT_NE(recorder.FindText("Pilot"), nullptr);
    EXPECT_EQ(recorder.FindText("90"), nullptr);
    const auto* status = recorder.FindText("Local profile");
    EXPECT_NEAR(status->rect.height, 11.0f, 0.01f);  // the minimum size at scale 0.4
    // 32 × 0.4 would give 12.8, so the name stops at its minimum of 14.
    EXPECT_NEAR(recorder.FindText("Pilot")->rect.height, 14.0f, 0.01f);
}

}  // namespace
