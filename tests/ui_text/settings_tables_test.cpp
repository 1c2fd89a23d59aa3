// The settings form's rules as tables: its scale and tab strip, the option
// lists and sentences of its rows, the read-out lines, the dialog's size and
// the gamepad button swap. No window: texts are the untranslated sources.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "application/client/menus/menu_view.h"
#include "infra/ui/setup/gamepad_settings.h"
#include "infra/ui/setup/settings_form.h"
#include "infra/ui/setup/settings_screen.h"

namespace {

namespace ui = infra::ui;
namespace ac = application::client;

// With the flag false the scale is held between 0.70 and 0.76, so 0.9 and 0.6 land on the limits
// and 0.73 passes through. With the flag true the scale is returned unchanged, however large or
// small.
TEST(SettingsFormRules, TheMenuScaleIsHeldNearlyFixedAndTheGameKeepsItsOwn) {
    EXPECT_FLOAT_EQ(ui::detail::SettingsFormScale(0.9f, false), 0.76f);
    EXPECT_FLOAT_EQ(ui::detail::SettingsFormScale(0.6f, false), 0.70f);
    EXPECT_FLOAT_EQ(ui::detail::SettingsFormScale(0.73f, false), 0.73f);
    EXPECT_FLOAT_EQ(ui::detail::SettingsFormScale(0.9f, true), 0.9f);
    EXPECT_FLOAT_EQ(ui::detail::SettingsFormScale(0.6f, true), 0.6f);
}

TEST(SettingsFormRules, TheTabStripHasThreeColumnsWhenNarrowAndFixedTabsWhenWide) {
    ui::PageLayout narrow;
    narrow.stacked = true;
    // The height of 0 is deliberate input: the strip works out its own height from its rows and
    // does not read it from the sidebar.
    narrow.sidebar = Rectangle{10, 20, 500, 0};  // below 740 × 0.7
    const ui::detail::SettingsTabStrip three = ui::detail::SettingsTabGeometry(narrow, 0.7f);
    EXPECT_EQ(three.columns, 3);
    // Two gaps of 5 × 0.7 = 3.5 come off the width before it is divided by three. A row takes 44
    // scaled pixels plus a fixed 4, so the pitch is 34.8.
    const float tw = (500.0f - 7.0f) / 3.0f, pitch = 44.0f * 0.7f + 4.0f;
    EXPECT_FLOAT_EQ(three.tabs[0].width, tw);
    // Tab 4 is the second tab of the second row, so it is one column and one row away from the
    // strip's corner; the first row starts 4 pixels below the sidebar's top.
    EXPECT_FLOAT_EQ(three.tabs[4].x, 10.0f + tw + 3.5f);
    EXPECT_FLOAT_EQ(three.tabs[4].y, 24.0f + pitch);
    // Six tabs in three columns need two rows: 2 × 34.8 + 4 = 73.6.
    EXPECT_FLOAT_EQ(three.height, 2.0f * pitch + 4.0f);

    narrow.sidebar.width = 600;  // 740 × 0.76 = 562.4: one row of six
    const ui::detail::SettingsTabStrip six = ui::detail::SettingsTabGeometry(narrow, 0.76f);
    EXPECT_EQ(six.columns, 6);
    EXPECT_FLOAT_EQ(six.tabs[5].y, 24.0f);
    // Six columns have five gaps of 5 s, hence the 25: (600 − 19) / 6 = 96.83.
    EXPECT_FLOAT_EQ(six.tabs[0].width, (600.0f - 25.0f * 0.76f) / 6.0f);

    ui::PageLayout wide;
    // Beside the page the tabs stand one under another, inset by one pixel at each side: x is 31
    // and the width 298.
    wide.sidebar = Rectangle{30, 100, 300, 500};
    const ui::detail::SettingsTabStrip big = ui::detail::SettingsTabGeometry(wide, 0.9f);  // 58 s = 52.2
    // The height follows 58 s only up to 47, so 52.2 is cut. With 4 pixels between tabs the step
    // is 51, and the strip takes 6 × 51 + 4 = 310.
    EXPECT_FLOAT_EQ(big.tabs[2].height, 47.0f);
    EXPECT_FLOAT_EQ(big.tabs[2].y, 104.0f + 2.0f * 51.0f);
    EXPECT_FLOAT_EQ(big.tabs[2].x, 31.0f);
    EXPECT_FLOAT_EQ(big.tabs[2].width, 298.0f);
    EXPECT_FLOAT_EQ(big.height, 310.0f);
    const ui::detail::SettingsTabStrip small = ui::detail::SettingsTabGeometry(wide, 0.7f);  // 58 s = 40.6
    // 40.6 is under the cap and is used as it is; the step becomes 44.6.
    EXPECT_FLOAT_EQ(small.tabs[1].height, 40.6f);
    EXPECT_FLOAT_EQ(small.tabs[1].y, 104.0f + 44.6f);
    EXPECT_FLOAT_EQ(small.height, 6.0f * 44.6f + 4.0f);
}

// The stored count is first held between 1 and 50 and then looked up. 7 is not in the list, so it
// is inserted in order and selected at index 3; 0 and 80 become 1 and 50, which are already there,
// so no row is added. The selected index counts in the list after the insertion.
TEST(SettingsTabs, ReplayCountsInsertTheStoredOneAndClampTheRest) {
    struct Case {
        int stored;
        std::vector<int> counts;
        int selected;
    };
    const Case cases[] = {
        {7, {1, 3, 5, 7, 10, 20, 50}, 3}, {0, {1, 3, 5, 10, 20, 50}, 0},  {80, {1, 3, 5, 10, 20, 50}, 5},
        {1, {1, 3, 5, 10, 20, 50}, 0},    {20, {1, 3, 5, 10, 20, 50}, 4}, {2, {1, 2, 3, 5, 10, 20, 50}, 1},
        {49, {1, 3, 5, 10, 20, 49, 50}, 5},
    };
    for (const Case& c : cases) {
        const ui::detail::ReplayChoice choice = ui::detail::SettingsReplayOptions(c.stored);
        EXPECT_EQ(choice.counts, c.counts) << c.stored;
        EXPECT_EQ(choice.selected, c.selected) << c.stored;
    }
}

TEST(SettingsTabs, RenderScaleSnapsToTheNearestAndHalvesGoUp) {
    // The neighbours 58 and 59, and 92 and 93, pin where the index changes, and 71 and 80 are the
    // halves that go up. Values far outside, such as −5 and 250, give the first and the last index
    // instead of failing.
    const std::pair<int, int> cases[] = {{71, 2}, {80, 3}, {30, 0}, {50, 0}, {58, 0}, {59, 1}, {92, 3}, {93, 4},
                                         {100, 4}, {250, 4}, {-5, 0}};
    for (const auto& [percent, index] : cases) EXPECT_EQ(ui::detail::SettingsRenderScaleIndex(percent), index) << percent;
}

TEST(SettingsTabs, TheResolutionListAddsTheCurrentSizeWhenNoPresetMatches) {
    const ui::detail::ResolutionChoice odd = ui::detail::SettingsResolutionOptions(1366, 768);
    // A size without a preset goes at the end, not in order of size, so the presets keep their
    // indices and the extra one is index 5.
    const std::vector<std::string> expected = {"960 x 540", "1280 x 720", "1600 x 900", "1920 x 1080", "2560 x 1440",
                                               "1366 x 768"};
    EXPECT_EQ(odd.labels, expected);
    EXPECT_EQ(odd.selected, 5);
    const ui::detail::ResolutionChoice preset = ui::detail::SettingsResolutionOptions(1280, 720);
    // A size that is already a preset adds no second entry.
    EXPECT_EQ(preset.labels.size(), 5u);
    EXPECT_EQ(preset.selected, 1);
}

TEST(SettingsTabs, FrameLimitLabelsNameTheScreenTheRatesAndNoLimit) {
    // Two values are not rates: −1 stands for the screen's own rate and 0 for no limit. Labels
    // come out in the order of the input, so an index means the same in both lists.
    const std::vector<std::string> labels = ui::detail::SettingsFpsLabels({-1, 30, 60, 75, 120, 144, 165, 240, 0});
    const std::vector<std::string> expected = {"Écran",   "30 FPS",  "60 FPS",  "75 FPS",   "120 FPS",
                                               "144 FPS", "165 FPS", "240 FPS", "Illimitée"};
    EXPECT_EQ(labels, expected);
}

TEST(SettingsTabs, TheGraphicsApiRowListsOfferedChosenAndRunningApisWithItsSentence) {
    // The numbers are 0 for OpenGL, 1 for Direct3D 11 and 2 for Vulkan. The list holds the
    // selectable ones plus a chosen one that is not selectable, so that the player's choice stays
    // visible. An unknown choice such as 7 is not listed and selects index 0.
    struct Case {
        int chosen, running;
        bool d3d, vulkan, probed, restart;
        std::vector<int> apis;
        int selected;
        const char* sentence;
        // The first flag is true when the sentence merely names the running renderer. The second
        // needs a selectable choice that differs from the running one and a permitted restart:
        // with the restart forbidden, the same kind of choice only announces the next start.
        bool runningSentence, applies;
    };
    const Case cases[] = {
        {0, 0, false, false, false, true, {0}, 0, "Rendu actuel : OpenGL.", true, false},
        {2, 0, false, false, true, true, {0, 2}, 1,
         "Vulkan n’est pas disponible sur cet ordinateur : le jeu utilise OpenGL.", false, false},
        {1, 0, true, false, false, true, {0, 1}, 1, "Appliquer redémarre le jeu pour passer de OpenGL à Direct3D 11.",
         false, true},
        {2, 0, false, true, false, false, {0, 2}, 1, "Vulkan sera utilisé au prochain démarrage du jeu.", false, false},
        // A settings file that chose the API this client lacks: listed, no restart offered.
        {1, 0, false, false, true, true, {0, 1}, 1,
         "Direct3D 11 n’est pas disponible sur cet ordinateur : le jeu utilise OpenGL.", false, false},
        {7, 2, false, true, false, true, {0, 2}, 0, "Rendu actuel : Vulkan.", true, false},
    };
    for (const Case& c : cases) {
        // A fresh state for each row, so no flag leaks from the row before; OpenGL is selectable
        // in each of them.
        ac::MenuViewState view;
        view.graphicsApi = c.chosen;
        view.activeGraphicsApi = c.running;
        view.openGlSelectable = true;
        view.direct3D11Selectable = c.d3d;
        view.vulkanSelectable = c.vulkan;
        view.apiChangePending = c.probed;
        view.graphicsRestartAllowed = c.restart;
        const ui::detail::GraphicsApiRowState row = ui::detail::SettingsGraphicsApiRow(view);
        EXPECT_EQ(row.apis, c.apis) << c.sentence;
        EXPECT_EQ(row.selected, c.selected) << c.sentence;
        EXPECT_EQ(row.sentence, c.sentence);
        EXPECT_EQ(row.running, c.runningSentence) << c.sentence;
        EXPECT_EQ(row.applies, c.applies) << c.sentence;
    }
}

// Drops the level and keeps label, value and order, so a whole read-out compares in one statement
// and a failure prints all its lines. The levels are checked in the mix test.
std::vector<std::pair<std::string, std::string>> ReadoutLines(const ui::detail::Readout& r) {
    std::vector<std::pair<std::string, std::string>> lines;
    for (const ui::detail::ReadoutLine& l : r.lines) lines.emplace_back(l.label, l.value);
    return lines;
}

TEST(SettingsReadout, EachTabSummarisesItsEffectWithValuesClamped) {
    ac::MenuViewState view;
    // Out-of-range counts are shown as what the replay list would select: 0 reads "1" and 75,
    // further down, reads "50".
    view.replayKeep = 0;
    view.account.hasAccountService = false;
    ui::detail::Readout r = ui::detail::SettingsReadout(view, 0);
    EXPECT_EQ(r.title, "SUR CE PC");
    EXPECT_EQ(ReadoutLines(r), (std::vector<std::pair<std::string, std::string>>{{"Replays conservés", "1"},
                                                                          {"Synchro du compte", "Indisponible"}}));
    view.replayKeep = 75;
    // The service is asked before the switch: without it the line says unavailable, and only with
    // it does accountSyncEnabled decide the text.
    view.account.hasAccountService = true;
    view.accountSyncEnabled = false;
    EXPECT_EQ(ui::detail::SettingsReadout(view, 0).lines[0].value, "50");
    EXPECT_EQ(ui::detail::SettingsReadout(view, 0).lines[1].value, "Désactivé");

    view.screenWidth = 1600;
    view.screenHeight = 900;
    // Numbers outside 0 to 2 are held to the nearest end, so 7 reads Vulkan and −1 OpenGL. The
    // option row differs: there an unknown choice falls back to index 0.
    for (const auto& [api, name] : std::vector<std::pair<int, std::string>>{{1, "Direct3D 11"}, {7, "Vulkan"}, {-1, "OpenGL"}}) {
        view.activeGraphicsApi = api;
        r = ui::detail::SettingsReadout(view, 1);
        EXPECT_EQ(r.title, "SORTIE VIDÉO");
        EXPECT_EQ(ReadoutLines(r), (std::vector<std::pair<std::string, std::string>>{{"Image affichée", "1600 \u00d7 900"},
                                                                              {"Moteur actif", name}}));
    }

    // The two lines are independent: the pad can be the last device used for navigation and yet be
    // disconnected.
    view.input.gamepadNavigated = true;
    view.gamepadConnected = false;
    EXPECT_EQ(ReadoutLines(ui::detail::SettingsReadout(view, 3)),
              (std::vector<std::pair<std::string, std::string>>{{"Navigation", "Manette"}, {"Manette", "Déconnectée"}}));
    view.serverAddress.clear();
    EXPECT_EQ(ReadoutLines(ui::detail::SettingsReadout(view, 4)),
              (std::vector<std::pair<std::string, std::string>>{{"Adresse", "Non renseignée"}, {"Compensation", "Activée"}}));
    view.showFps = true;
    view.showDebugUi = false;
    // Index 9 lies beyond the strip's six tabs and still yields the counter and diagnostics lines,
    // so an index that is too large gives a filled read-out.
    EXPECT_EQ(ReadoutLines(ui::detail::SettingsReadout(view, 9)),
              (std::vector<std::pair<std::string, std::string>>{{"Compteur FPS", "Activé"}, {"Diagnostic", "Désactivé"}}));
}

TEST(SettingsReadout, MixLinesApplyTheMainVolumeClampedToFull) {
    ac::MenuViewState view;
    view.volumes.master = 0.5f;
    view.volumes.shoot = 0.5f;
    view.volumes.enemy_shoot = -1.0f;
    view.volumes.ui = 1.2f;
    ui::detail::Readout r = ui::detail::SettingsReadout(view, 2);
    EXPECT_EQ(r.title, "MIX APRÈS VOLUME PRINCIPAL");
    // An assert and not an expectation, because the lines are indexed right after it.
    ASSERT_EQ(r.lines.size(), 3u);
    EXPECT_EQ(r.lines[0].value, "25 %");
    EXPECT_FLOAT_EQ(r.lines[0].level, 0.25f);
    EXPECT_EQ(r.lines[1].value, "0 %");
    EXPECT_FLOAT_EQ(r.lines[1].level, 0.0f);
    EXPECT_EQ(r.lines[2].value, "60 %");
    view.volumes.master = 1.0f;
    r = ui::detail::SettingsReadout(view, 2);
    EXPECT_EQ(r.lines[2].label, "Interface");
    EXPECT_EQ(r.lines[2].value, "100 %");
    EXPECT_FLOAT_EQ(r.lines[2].level, 1.0f);
    // A main volume of 0 silences each line, including the channels set below 0 and above 1.
    view.volumes.master = 0.0f;
    for (const ui::detail::ReadoutLine& line : ui::detail::SettingsReadout(view, 2).lines) {
        EXPECT_EQ(line.value, "0 %");
        EXPECT_FLOAT_EQ(line.level, 0.0f);
    }
}

TEST(SettingsDialog, TheDialogShrinksToTheWindowLessTwelvePixelsEachSide) {
    // At scale 1 the dialog wants 660 × 260, which a 400 × 200 window cannot hold, so each side is
    // cut by itself: 400 − 24 = 376 and 200 − 24 = 176. Centring then yields the margin of 12.
    const Rectangle small = ui::detail::SettingsDialogRect(400, 200, 1.0f);
    EXPECT_FLOAT_EQ(small.height, 176.0f);
    EXPECT_FLOAT_EQ(small.width, 376.0f);
    EXPECT_FLOAT_EQ(small.x, 12.0f);
    EXPECT_FLOAT_EQ(small.y, 12.0f);
    const Rectangle big = ui::detail::SettingsDialogRect(1920, 1080, 0.76f);
    EXPECT_FLOAT_EQ(big.width, 660.0f * 0.76f);
    EXPECT_FLOAT_EQ(big.height, 260.0f * 0.76f);
    // Where it fits, the wanted size is kept and centred: 660 × 0.76 = 501.6 leaves 709.2 on each
    // side.
    EXPECT_FLOAT_EQ(big.x, (1920.0f - 660.0f * 0.76f) / 2.0f);
}

TEST(GamepadSettings, AChosenButtonSwapsWithTheActionThatHeldItAndNoneClearsOnlyOne) {
    // These are positions in the binding array, while the constants in the next line are button
    // values stored there; 0 means no button. At the start jump holds cross and fire holds circle.
    constexpr int kJump = 2, kFire = 4, kPause = 8;
    constexpr int32_t kCross = 1, kCircle = 2;
    std::array<int32_t, ac::kGamepadBindingCount> pad{16, 14, kCross, 3, kCircle, 7, 6, 9, 10};
    // Jump takes circle from fire, and fire receives jump's old cross, so no button ends up on two
    // actions.
    ui::detail::ChoosePadButton(pad, kJump, kCircle);
    EXPECT_EQ(pad[kJump], kCircle);
    EXPECT_EQ(pad[kFire], kCross);
    const std::array<int32_t, ac::kGamepadBindingCount> before = pad;
    ui::detail::ChoosePadButton(pad, kPause, 0);
    // Clearing must not count as taking a button: 0 may stand at several actions at once, so a
    // swap on it would disturb another one. Only the pause entry may differ from the copy.
    for (int n = 0; n < ac::kGamepadBindingCount; ++n) EXPECT_EQ(pad[n], n == kPause ? 0 : before[n]) << n;
    // A button no one holds moves without a swap; an unassigned action hands 0 over.
    ui::detail::ChoosePadButton(pad, kPause, 12);
    EXPECT_EQ(pad[kPause], 12);
    ui::detail::ChoosePadButton(pad, 0, 0);
    ui::detail::ChoosePadButton(pad, 1, 12);
    EXPECT_EQ(pad[1], 12);
    // Action 1 had held 14 since the start; by taking 12 from pause it hands that 14 over.
    EXPECT_EQ(pad[kPause], 14);
}

}  // namespace
