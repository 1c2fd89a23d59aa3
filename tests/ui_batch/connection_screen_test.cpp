// The connection screen: its scale, panel and button as tables, then whole
// attempt frames in a real window with scripted pointer and navigation
// frames, checked at the rectangles the layout gives.

#include <cmath>
#include <memory>
#include <string>

#include "infra/ui/menus/connection_screen.h"
#include "infra/ui/toolkit/menu_style.h"
#include "tests/ui_batch/setup_frame.h"

namespace zm_test {
namespace {

namespace ui = infra::ui;
namespace ac = application::client;

// Each row can be worked out by hand: at scale 1 the panel is 900 wide, centred, and ends 34 above
// the window's bottom, and the button starts 190 below the panel's top and ends 30 short of its
// right edge. For 1280 x 720 with setup that gives x = (1280 - 900) / 2 = 190, y = 720 - 34 - 256
// = 430, and a button at (190 + 900 - 30 - 158, 430 + 190) = (902, 620). Without setup the panel
// is 66 shorter, so the button rectangle begins at its lower edge.
TEST(ConnectionScreenLayout, PanelAndButtonFollowTheWindow) {
    struct Case {
        float w, h;
        bool setup;
        float scale;
        Rectangle panel;
        Rectangle button;
    };
    const Case cases[] = {
        {1280, 720, true, 1.0f, {190, 430, 900, 256}, {902, 620, 158, 46}},
        {1280, 720, false, 1.0f, {190, 496, 900, 190}, {902, 686, 158, 46}},
        // Never below 0.6: min(611.2, 540) wide.
        {640, 360, true, 0.6f, {50, 360 - 153.6f - 20.4f, 540, 153.6f}, {477.2f, 300.0f, 94.8f, 27.6f}},
        {2560, 1440, false, 2.0f, {380, 992, 1800, 380}, {1804, 1372, 316, 92}},
    };
    for (const Case& c : cases) {
        const ui::detail::ConnectionLayout l = ui::detail::ResolveConnectionLayout(c.w, c.h, c.setup);
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << (c.setup ? " with setup" : ""));
        EXPECT_FLOAT_EQ(l.scale, c.scale);
        EXPECT_TRUE(SameRect(l.panel, c.panel, 0.01f));
        EXPECT_TRUE(SameRect(l.button, c.button, 0.01f));
        // The text column is inset by 30 scaled units on both sides, so at scale 1 it runs from
        // 220 to 1060.
        EXPECT_FLOAT_EQ(l.textX, c.panel.x + 30.0f * c.scale);
        EXPECT_FLOAT_EQ(l.textWidth, c.panel.width - 60.0f * c.scale);
    }
    // A NaN width and a window of no size must both land on the smallest scale, so no NaN or zero
    // reaches the rectangles.
    EXPECT_FLOAT_EQ(ui::detail::ConnectionScale(std::nanf(""), 720.0f), 0.6f);
    EXPECT_FLOAT_EQ(ui::detail::ConnectionScale(0.0f, 0.0f), 0.6f);
    // Standing still: the highlight's quarter in the middle of the track.
    EXPECT_FLOAT_EQ(ui::detail::ActivityHighlightX(220.0f, 840.0f, 0.5f), 220.0f + 840.0f * 3.0f / 8.0f);
}

TEST(ConnectionScreenLayout, TheSessionMapNeedsAHostedSetupAndAKnownIndex) {
    ac::SessionSetupView setup;
    // Two entries make 0 and 1 the valid indices, so -1 and 2 below each miss the range by one.
    auto catalog = std::make_shared<ac::MapCatalog>(2);
    (*catalog)[1].name = "Varuzod";
    setup.catalog = catalog;
    setup.selectedMapIndex = 1;
    EXPECT_EQ(ui::detail::ConnectionSessionMap(setup), nullptr) << "not hosting";
    setup.isHost = true;
    ASSERT_NE(ui::detail::ConnectionSessionMap(setup), nullptr);
    EXPECT_EQ(ui::detail::ConnectionSessionMap(setup)->name, "Varuzod");
    for (int index : {-1, 2}) {
        setup.selectedMapIndex = index;
        EXPECT_EQ(ui::detail::ConnectionSessionMap(setup), nullptr) << index;
    }
    // Index 0 was valid with the catalogue, so the null result here comes from the missing
    // catalogue alone.
    setup.selectedMapIndex = 0;
    setup.catalog = nullptr;
    EXPECT_EQ(ui::detail::ConnectionSessionMap(setup), nullptr);
}

// Runs the attempt screen at a fixed 1280 x 720. Tests change view between frames, send input at
// rectangles taken from attempt, then read cancelled and the recorded draws.
class ConnectionScreenTest : public SetupFrameTest {
protected:
    void SetUp() override {
        SetupFrameTest::SetUp();
        Size(1280, 720);
        ownsFrame = true;
        // The result is overwritten by every frame, so a test must read cancelled before it runs
        // another one.
        body = [this] { cancelled = ui::DrawConnectionAttempt(view); };
        view.reduceMenuMotion = true;
    }
    void TearDown() override {
        // shot stays null in tests that never call ShootContents.
        if (shot.data != nullptr) UnloadImage(shot);
        SetupFrameTest::TearDown();
    }
    // The contents alone in a frame of the test's own, read back.
    void ShootContents(const std::string& status, const char* title) {
        BeginDrawing();
        ClearBackground(WHITE);
        ui::DrawConnectionContents(status, title);
        if (shot.data != nullptr) UnloadImage(shot);
        // The pixels are read before EndDrawing, which swaps the buffers.
        shot = Capture();
        EndDrawing();
    }
    // Meets all three conditions of ConnectionSessionMap at once: hosting, a catalogue, and an
    // index inside it.
    void HostWithMap(const char* name) {
        auto catalog = std::make_shared<ac::MapCatalog>(1);
        (*catalog)[0].name = name;
        view.sessionSetup.catalog = catalog;
        view.sessionSetup.selectedMapIndex = 0;
        view.sessionSetup.isHost = true;
    }
    // Must be resolved for the same size SetUp gives the window, or the pointer positions and
    // expected rectangles no longer match what is drawn.
    const ui::detail::ConnectionLayout attempt = ui::detail::ResolveConnectionLayout(1280, 720, true);
    bool cancelled = false;
    Image shot{};
};

// A click counts only when press and release both fall on the button, so each half is tried alone
// before the full click.
TEST_F(ConnectionScreenTest, AnnulerCancelsOnAClickOrAnAcceptButNotOnAPressReleasedOutside) {
    const Rectangle b = attempt.button;
    Press(CentreOf(b));
    EXPECT_FALSE(cancelled);
    Release(Vector2{b.x - 40.0f, b.y - 40.0f});
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(recorder.clicks, 0);

    Press(Vector2{b.x - 40.0f, b.y + 5.0f});
    Release(CentreOf(b));
    EXPECT_FALSE(cancelled) << "pressed outside";

    Click(CentreOf(b));
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(recorder.clicks, 1);
    // An idle frame after the click shows that the cancel is reported once and does not stick.
    Frame();
    EXPECT_FALSE(cancelled);

    Key(Accept);  // the only control, focused on entry
    EXPECT_TRUE(cancelled);
    // The accept cancels without adding to the click count, which stays at the 1 left by the
    // pointer.
    EXPECT_EQ(recorder.clicks, 1);
}

TEST_F(ConnectionScreenTest, ButtonHintAndStatusWhereTheLayoutPutsThem) {
    view.statusMessage.clear();
    Frame();
    const Rectangle b = attempt.button;
    EXPECT_NE(BoxAt(b, Color{23, 33, 40, 255}), nullptr) << "the idle button";
    EXPECT_NE(Text("Annuler"), nullptr);
    ASSERT_NE(Text("Préparation en cours…"), nullptr) << "an empty status";
    EXPECT_NEAR(Text("Préparation en cours…")->rect.x, attempt.textX, 0.5f);
    EXPECT_NEAR(Text("Préparation en cours…")->rect.y, attempt.panel.y + 95.0f, 1.0f);
    ASSERT_NE(Text("CONNEXION À LA PARTIE"), nullptr);
    const ui::UiDrawRecord* hint = Text("Échap");
    // Asserted rather than expected, because the next line dereferences the record.
    ASSERT_NE(hint, nullptr);
    // The hint ends 10 left of the button: 902 - 55 - 10 = 837. The longer gamepad label below
    // gets 90 instead of 55 and starts at 802.
    EXPECT_NEAR(hint->rect.x, b.x - 55.0f - 10.0f, 0.5f);
    EXPECT_EQ(Text("Échap / B"), nullptr);

    view.gamepadConnected = true;
    view.statusMessage = "Chargement de la carte : 1.50 / 3.00 Mo (2 fichiers en cache)";
    // The view is changed before this frame, so the new label and status are drawn together with
    // the hover colour.
    Move(CentreOf(b));
    EXPECT_NE(BoxAt(b, Color{47, 63, 70, 255}), nullptr) << "hovered";
    ASSERT_NE(Text("Échap / B"), nullptr);
    EXPECT_NEAR(Text("Échap / B")->rect.x, b.x - 90.0f - 10.0f, 0.5f);
    EXPECT_NE(Text("Chargement de la carte : 1.50 / 3.00 Mo (2 fichiers en cache)"), nullptr);
}

TEST_F(ConnectionScreenTest, AHostedSessionTitlesThePanelAndItsMapHeadsIt) {
    // Hosting without a catalogue gives no map, so the server name alone is the title.
    view.sessionSetup.isHost = true;
    view.sessionSetup.config.serverName = "Salon de Zoé";
    Frame();
    ASSERT_NE(Text("Salon de Zoé"), nullptr);
    EXPECT_NEAR(Text("Salon de Zoé")->rect.x, attempt.textX, 0.5f);
    EXPECT_EQ(Text("CONNEXION À LA PARTIE"), nullptr);

    // An empty name keeps the usual title as the caption over the map's name.
    view.sessionSetup.config.serverName.clear();
    HostWithMap("Varuzod");
    Frame();
    ASSERT_NE(Text("CONNEXION À LA PARTIE"), nullptr);
    ASSERT_NE(Text("Varuzod"), nullptr);
    EXPECT_TRUE(ColorNear(Text("CONNEXION À LA PARTIE")->color, infra::ui::hub_style::Gold, 0)) << "the caption";
    EXPECT_LT(Text("CONNEXION À LA PARTIE")->rect.y, Text("Varuzod")->rect.y);
    EXPECT_TRUE(ColorNear(Text("Varuzod")->color, infra::ui::hub_style::Label, 0));
    EXPECT_NE(BoxAt(attempt.button, Color{23, 33, 40, 255}), nullptr) << "the button keeps its place";
    Click(CentreOf(attempt.button));
    EXPECT_TRUE(cancelled);

    // A guest's setup shows no map, whatever its index.
    view.sessionSetup.isHost = false;
    // The catalogue and index 0 are still set, so only the cleared host flag removes the map, and
    // the title goes back from the caption's gold to the label colour.
    Frame();
    EXPECT_EQ(Text("Varuzod"), nullptr);
    EXPECT_TRUE(ColorNear(Text("CONNEXION À LA PARTIE")->color, infra::ui::hub_style::Label, 0));
}

TEST_F(ConnectionScreenTest, ContentsDrawThePanelWithoutButtonOverTheBackdrop) {
    const ui::detail::ConnectionLayout l = ui::detail::ResolveConnectionLayout(1280, 720, false);
    ShootContents("Synchronisation de l’arène…", "REPLAY");
    EXPECT_EQ(Text("Annuler"), nullptr);
    EXPECT_EQ(Text("Échap"), nullptr);
    EXPECT_NE(Text("REPLAY"), nullptr);
    EXPECT_NE(BoxAt(l.panel, Color{35, 49, 57, 255}), nullptr);

    // Without the wallpaper picture its dark gradient covers the white clear,
    // (11, 20, 39) at the top under 30 % of the ink; the veil darkens it towards the bottom.
    const Color top = PixelAt(shot, 4, 4), bottom = PixelAt(shot, 4, 715);
    EXPECT_TRUE(ColorNear(top, Color{13, 20, 37, 255}, 2)) << (int)top.r << " " << (int)top.g << " " << (int)top.b;
    // Only the direction is checked, so the veil's exact strength is left open.
    EXPECT_LT(bottom.b, top.b);
    // The panel's own fill between its border and the text column.
    const Color panel = PixelAt(shot, (int)l.panel.x + 12, (int)(l.panel.y + l.panel.height * 0.5f));
    EXPECT_NEAR(panel.r, 30, 8);
    EXPECT_NEAR(panel.g, 43, 8);
    EXPECT_NEAR(panel.b, 50, 8);
    // Standing still, the gold quarter lies in the middle of the track and the track on both sides.
    const float y = l.panel.y + 170.0f;
    const float x = ui::detail::ActivityHighlightX(l.textX, l.textWidth, 0.5f);
    // The highlight starts at 220 + 840 * 3 / 8 = 535 and is 210 wide, so half its width further
    // the probe hits x = 640. The two track probes, at 224 and 1056, lie well outside 535 to 745.
    EXPECT_TRUE(ColorNear(PixelAt(shot, (int)(x + l.textWidth / 8.0f), (int)y), infra::ui::hub_style::Gold, 6));
    EXPECT_TRUE(ColorNear(PixelAt(shot, (int)(l.textX + 4.0f), (int)y), infra::ui::menu_style::Raised, 6));
    EXPECT_TRUE(
        ColorNear(PixelAt(shot, (int)(l.textX + l.textWidth - 4.0f), (int)y), infra::ui::menu_style::Raised, 6));
}

}  // namespace
}  // namespace zm_test
