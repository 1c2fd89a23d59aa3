/*
 * Checks how a ClientSettings record and the live client context are turned into each other, and
 * when the record is written. ExtractSettings reads the context and the ports into a record;
 * ApplyLoadedSettings repairs a record into the context, and UseSettings also hands the repaired
 * values to the ports. KeepSettingsSaved compares the present settings with an earlier snapshot
 * and saves once changes have settled. The tests use the recording ports to count calls and the
 * manual clock to place each step in time.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "application/client/i18n/translate.h"
#include "application/client/session/client_application.h"
#include "application/client/session/client_flows.h"
#include "application/client/settings/client_settings_mapper.h"
#include "tests/client/settings_fakes.h"

namespace {

using namespace zm_client_test;
using namespace application::client::internal;
using application::client::internal::ClientController;

// NaN is unequal to everything, itself included, and passes no range comparison, so it tests both
// the exact compare and the repair of loaded numbers.
constexpr float kNaNSetting = std::numeric_limits<float>::quiet_NaN();

TEST(ClientSettings, SameSettingsComparesEveryFieldExactly) {
    EXPECT_TRUE(SameSettings(ClientSettings{}, ClientSettings{}));
    ClientSettings a;
    a.favorite_maps = {"maps/a.zmmap", "maps/b.zmmap"};
    ClientSettings b = a;
    EXPECT_TRUE(SameSettings(a, b));
    // The same maps in another order count as a change, so reordering favourites is enough to
    // cause a save.
    std::swap(b.favorite_maps[0], b.favorite_maps[1]);
    EXPECT_FALSE(SameSettings(a, b));
    b = a;
    b.enemy_hook_volume = 0.99f;
    EXPECT_FALSE(SameSettings(a, b));
    b = a;
    b.gamepad.bindings[8] = 0;
    EXPECT_FALSE(SameSettings(a, b));
    // Floats are compared exactly, so a record that holds NaN differs even from its own copy. Such
    // a value left in the live settings would look like a change on every comparison, which is why
    // loading replaces it.
    a.text_sharpness = kNaNSetting;
    b = a;
    EXPECT_FALSE(SameSettings(a, b));
}

// The size saved depends on the mode. In mode 0 it is the display's present size, 1920x1080; in
// modes 1 and 2 it is the remembered 1600x900, because the screen size is then not the window's.
// During a preview it is the size from before it, 1024x768, so a save made meanwhile cannot keep
// the trial.
TEST(ClientSettings, ExtractionNeverKeepsASizeOnTrial) {
    SettingsRig rig;
    rig.ctx.settingsUi.windowWidth = 1600;
    rig.ctx.settingsUi.windowHeight = 900;
    rig.display.width = 1920;
    rig.display.height = 1080;
    struct Case {
        int mode;
        int previewWidth;
        int width;
        int height;
    };
    for (const Case c : {Case{0, 0, 1920, 1080}, Case{1, 0, 1600, 900}, Case{2, 0, 1600, 900},
                         Case{0, 1024, 1024, 768}}) {
        rig.display.mode = c.mode;
        rig.ctx.settingsUi.previewPreviousWidth = c.previewWidth;
        // Set in all cases, even those without a preview: a previous width of 0 alone means that
        // none is running.
        rig.ctx.settingsUi.previewPreviousHeight = 768;
        const ClientSettings s = ExtractSettings(rig.ctx);
        EXPECT_EQ(s.window_width, c.width) << c.mode << " " << c.previewWidth;
        EXPECT_EQ(s.window_height, c.height) << c.mode << " " << c.previewWidth;
        EXPECT_EQ(static_cast<int>(s.window_mode), c.mode);
    }
}

// Values are repaired on the way out as well as on loading. Aura 0x1000000 is one above the
// highest colour, 16777215, and becomes -1; launcher skin 16 becomes 0, while hook skin 7 is kept.
// Frame rate index 2 is turned into its value, 60, by the display port.
TEST(ClientSettings, ExtractionSanitisesTheLiveCosmeticsAndReadsTheFrameRateChoice) {
    SettingsRig rig;
    rig.ctx.menu.cosmetics.robotAppearance = 1;
    rig.ctx.menu.cosmetics.launcherSkin = 16;
    rig.ctx.menu.cosmetics.aura = 0x1000000;
    rig.ctx.menu.cosmetics.hookSkin = 7;
    rig.ctx.settingsUi.frameRateLimitIndex = 2;
    rig.ctx.settingsUi.gamepad.trigger_threshold = 3.0f;
    const ClientSettings s = ExtractSettings(rig.ctx);
    EXPECT_EQ(s.skin_robot_appearance, 0);
    EXPECT_EQ(s.skin_launcher, 0);
    EXPECT_EQ(s.skin_aura, -1);
    EXPECT_EQ(s.skin_hook, 7);
    EXPECT_EQ(s.fps_limit, 60);
    EXPECT_FLOAT_EQ(s.gamepad.trigger_threshold, 0.95f);
}

TEST(ClientSettings, BindingsTheFormNeverTookAreTheInputPortsOnes) {
    SettingsRig rig;
    EXPECT_EQ(ExtractSettings(rig.ctx).key_bindings, rig.input.current);
    // From here on the form has its own copy of the bindings. Before this call extraction falls
    // back to what the input port holds.
    EnsureGameplayBindingsInitialized(rig.ctx);
    // Changes the port behind the form's back; the defaults extracted next prove that the form's
    // copy now wins.
    rig.input.current = GameplayKeyBindings{};
    EXPECT_EQ(ExtractSettings(rig.ctx).key_bindings, rig.input.defaults);
}

// One call must reach the input, display and audio ports once each, so that a loaded setting takes
// effect without a further step.
TEST(ClientSettings, UsingSettingsHandsThemToEveryPort) {
    SettingsRig rig;
    ClientSettings s;
    s.key_bindings.codes[2] = kSpaceKey;
    s.gamepad.enabled = true;
    s.text_sharpness = 0.8f;
    s.shoot_volume = 0.25f;
    UseSettings(rig.ctx, s);
    ASSERT_EQ(rig.input.handedBindings.size(), 1u);
    EXPECT_EQ(rig.input.handedBindings[0].codes[2], kSpaceKey);
    ASSERT_EQ(rig.input.handedGamepads.size(), 1u);
    EXPECT_TRUE(rig.input.handedGamepads[0].enabled);
    EXPECT_EQ(rig.display.qualities.size(), 1u);
    EXPECT_EQ(rig.display.sharpness, std::vector<float>{0.8f});
    ASSERT_EQ(rig.audio.volumes.size(), 1u);
    EXPECT_EQ(rig.audio.volumes[0].shoot, 0.25f);
}

TEST(ClientSettingsMapping, LoadingRepairsValuesAndThePortsGetTheRepairs) {
    SettingsRig rig;
    ClientSettings s;
    // 71 is 4 away from both 67 and 75, and a tie takes the larger point.
    s.render_scale_percent = 71;
    s.light_shadow_quality = 7;
    // Language codes are matched with their exact case, so "PT-br" is unknown and falls back to
    // "en".
    s.language = "PT-br";
    s.master_volume = kNaNSetting;
    s.last_matchmaking_mode = "casual__duel";
    UseSettings(rig.ctx, s);
    EXPECT_EQ(rig.ctx.settingsUi.renderScalePercent, 75);
    EXPECT_EQ(rig.ctx.settingsUi.lightShadowQuality, 3);
    EXPECT_EQ(rig.ctx.settingsUi.language, "en");
    EXPECT_EQ(application::client::i18n::CurrentLanguage(), "en");
    EXPECT_EQ(rig.ctx.matchmakingState.view.selectedQueue, "casual_classic");
    // A single entry per port shows that the repair comes before the hand-over: the renderer gets
    // 0.75 and the mixer 0.5, and neither sees the raw 0.71 or NaN.
    ASSERT_EQ(rig.display.qualities.size(), 1u);
    EXPECT_EQ(rig.display.qualities[0].shadowMapSize, 0u);
    EXPECT_FLOAT_EQ(rig.display.qualities[0].renderScale, 0.75f);
    ASSERT_EQ(rig.audio.volumes.size(), 1u);
    EXPECT_EQ(rig.audio.volumes[0].master, 0.5f);
}

// Repeats the repair check through a real application start, where the record comes from the
// settings port. The single entries show that start-up does not first hand out the stored values
// and then correct them.
TEST(ClientSettingsMapping, AStartWithARepairedFileHandsTheRepairsToThePorts) {
    FakePorts ports;
    ClientSettings stored;
    stored.render_scale_percent = 71;
    stored.light_shadow_quality = 7;
    stored.language = "PT-br";
    stored.master_volume = kNaNSetting;
    ports.settings.stored = stored;
    ports.runtime.frameCap = 0;
    ClientController controller{nullptr, nullptr};
    application::client::ClientApplication app(ports.Bundle(), controller, std::make_unique<RecordingNetwork>());
    app.Run();
    EXPECT_EQ(controller.Context().settingsUi.renderScalePercent, 75);
    EXPECT_EQ(controller.Context().settingsUi.language, "en");
    ASSERT_EQ(ports.display.qualities.size(), 1u);
    EXPECT_EQ(ports.display.qualities[0].shadowMapSize, 0u);
    EXPECT_FLOAT_EQ(ports.display.qualities[0].renderScale, 0.75f);
    ASSERT_EQ(ports.audio.volumes.size(), 1u);
    EXPECT_EQ(ports.audio.volumes[0].master, 0.5f);
}

// The points are 50, 67, 75, 85 and 100. For 58 the distances are 8 to 50 and 9 to 67, so it goes
// down; for 59 they are 9 and 8, so it goes up. The extreme ints are here because subtracting the
// smallest one from 50 does not fit in an int.
TEST(ClientSettingsMapping, RenderScaleSnapsToTheNearestPointAndTheLargerOnATie) {
    const std::pair<int, int> cases[] = {{71, 75},  {80, 85}, {58, 50},  {59, 67},
                                         {70, 67},  {79, 75}, {92, 85},  {93, 100},
                                         {0, 50},   {-5, 50}, {250, 100}, {std::numeric_limits<int>::min(), 50},
                                         {std::numeric_limits<int>::max(), 100}};
    for (const auto& [given, snapped] : cases) {
        EXPECT_EQ(SnapRenderScalePercent(given), snapped) << given;
    }
}

TEST(ClientSettingsMapping, LoadedNumbersAreClampedOrReset) {
    struct Case {
        const char* name;
        // Plain function pointers are enough, since none of the lambdas in the table captures
        // anything.
        void (*set)(ClientSettings&);
        bool (*check)(const ClientContext&);
    };
    // Three kinds of repair appear. Quantities go to the nearest limit: 0 replays become 1, 99
    // become 50, and sensitivity 0 becomes 0.5. Choices outside their set go to a neutral value:
    // emote 13 and api 3 become 0, aura -2 becomes -1. Numbers that are not finite take the
    // default, such as 8 for the sensitivity. Pairs like emote 12 and 13 pin the exact limit.
    const Case cases[] = {
        {"shadow -2", [](ClientSettings& s) { s.light_shadow_quality = -2; },
         [](const ClientContext& c) { return c.settingsUi.lightShadowQuality == 0 && ShadowMapSize(0) == 1024; }},
        {"replays 0", [](ClientSettings& s) { s.replay_keep = 0; },
         [](const ClientContext& c) { return c.settingsUi.replayKeep == 1; }},
        {"replays 99", [](ClientSettings& s) { s.replay_keep = 99; },
         [](const ClientContext& c) { return c.settingsUi.replayKeep == 50; }},
        {"emote 13", [](ClientSettings& s) { s.last_emote = 13; },
         [](const ClientContext& c) { return c.settingsUi.lastEmote == 0; }},
        {"emote 12", [](ClientSettings& s) { s.last_emote = 12; },
         [](const ClientContext& c) { return c.settingsUi.lastEmote == 12; }},
        {"api 3", [](ClientSettings& s) { s.graphics_backend = static_cast<GraphicsApi>(3); },
         [](const ClientContext& c) { return c.settingsUi.graphicsApi == 0; }},
        {"aura 16777215", [](ClientSettings& s) { s.skin_aura = 16777215; },
         [](const ClientContext& c) { return c.menu.cosmetics.aura == 16777215; }},
        {"aura -2", [](ClientSettings& s) { s.skin_aura = -2; },
         [](const ClientContext& c) { return c.menu.cosmetics.aura == -1; }},
        {"robot 1", [](ClientSettings& s) { s.skin_robot_appearance = 1; },
         [](const ClientContext& c) { return c.menu.cosmetics.robotAppearance == 0; }},
        {"robot 10", [](ClientSettings& s) { s.skin_robot_appearance = 10; },
         [](const ClientContext& c) { return c.menu.cosmetics.robotAppearance == 10; }},
        // A limit the display does not offer returns to following the screen, not to no limit.
        {"fps 75 not offered", [](ClientSettings& s) { s.fps_limit = 75; },
         [](const ClientContext& c) { return c.settingsUi.frameRateLimitIndex == 0; }},
        {"fps 144 offered", [](ClientSettings& s) { s.fps_limit = 144; },
         [](const ClientContext& c) { return c.settingsUi.frameRateLimitIndex == 4; }},
        {"fps 0 offered", [](ClientSettings& s) { s.fps_limit = 0; },
         [](const ClientContext& c) { return c.settingsUi.frameRateLimitIndex == 7; }},
        {"sensitivity 50", [](ClientSettings& s) { s.mouse_sensitivity = 50.0f; },
         [](const ClientContext& c) { return c.settingsUi.mouseSensitivityText == "50.00"; }},
        {"sensitivity NaN", [](ClientSettings& s) { s.mouse_sensitivity = kNaNSetting; },
         [](const ClientContext& c) { return c.settingsUi.mouseSensitivity == 8.0f; }},
        {"sensitivity 0", [](ClientSettings& s) { s.mouse_sensitivity = 0.0f; },
         [](const ClientContext& c) { return c.settingsUi.mouseSensitivity == 0.5f; }},
        {"aim 50", [](ClientSettings& s) { s.max_aim_distance = 50.0f; },
         [](const ClientContext& c) { return c.settingsUi.maxAimDistance == 200.0f; }},
        {"sharpness inf", [](ClientSettings& s) { s.text_sharpness = std::numeric_limits<float>::infinity(); },
         [](const ClientContext& c) { return c.settingsUi.textSharpness == 0.6f; }},
        {"volume 50", [](ClientSettings& s) { s.enemy_land_volume = 50.0f; },
         [](const ClientContext& c) { return c.settingsUi.volumes.enemy_land == 1.0f; }},
        {"spectate on pause key", [](ClientSettings& s) { s.key_bindings.codes[4] = s.key_bindings.codes[9]; },
         [](const ClientContext& c) { return c.settingsUi.keyBindings.codes[9] == 0 && c.settingsUi.bindingsKnown; }},
    };
    for (const Case& c : cases) {
        SettingsRig rig;
        ClientSettings s;
        c.set(s);
        // For the 75 fps case the fake display returns its last index, 7, for a value it lacks.
        // The expected index 0 thus needs the loader to notice that 75 is not offered.
        ApplyLoadedSettings(rig.ctx, s);
        EXPECT_TRUE(c.check(rig.ctx)) << c.name;
    }
}

// An id needs the prefix "ranked_" or "casual_" and then lower-case letters or digits in parts
// joined by single underscores, with no empty part at the end. The last two entries mark the
// length limit: 20 characters in all are taken, 21 are not. A rejected id leaves "casual_classic"
// selected.
TEST(ClientSettingsMapping, OnlyWellFormedModeIdsAreTaken) {
    const std::pair<const char*, bool> cases[] = {
        {"ranked_duel", true},  {"casual_2v2_team", true}, {"casual_", false},
        {"casual__duel", false}, {"casual_duel_", false},  {"casual_Duel", false},
        {"casual__", false},     {"other_duel", false},    {"ranked_abcdefghijklm", true},
        {"ranked_abcdefghijklmn", false}};
    for (const auto& [id, taken] : cases) {
        SettingsRig rig;
        ClientSettings s;
        s.last_matchmaking_mode = id;
        ApplyLoadedSettings(rig.ctx, s);
        EXPECT_EQ(rig.ctx.matchmakingState.view.selectedQueue, taken ? std::string(id) : "casual_classic") << id;
    }
}

TEST(ClientSettingsMapping, ALanguageChangeEmptiesTheStatusLinesAndTheSameOneDoesNot) {
    SettingsUiState ui;
    ui.settingsNotice = "a";
    ui.bindingNotice = "b";
    // The state starts in English, so this is no change and both lines must survive.
    ApplyClientLanguage(ui, "en");
    EXPECT_EQ(ui.settingsNotice, "a");
    // A real change empties both lines, because their text was made in the language used before.
    ApplyClientLanguage(ui, "pt-br");
    EXPECT_EQ(ui.language, "pt-br");
    EXPECT_TRUE(ui.settingsNotice.empty());
    EXPECT_TRUE(ui.bindingNotice.empty());
    EXPECT_EQ(application::client::i18n::CurrentLanguage(), "pt-br");
    ApplyClientLanguage(ui, "pt-BR");
    EXPECT_EQ(ui.language, "en");
}

// Each value is converted for the display: shadow quality 1 becomes a 2048 map, 67 percent becomes
// 0.67, and frame rate index 3 becomes 120. Camera shake is read from the context itself and not
// from the settings form.
TEST(ClientSettingsMapping, PresentationGoesToTheDisplayWithShadowSizeAndFrameLimit) {
    SettingsRig rig;
    SettingsUiState& ui = rig.ctx.settingsUi;
    ui.lightShadowQuality = 1;
    ui.renderScalePercent = 67;
    ui.crtEnabled = false;
    ui.frameRateLimitIndex = 3;
    ui.adaptiveSync = false;
    rig.ctx.cameraShake = false;
    ApplyClientPresentationSettings(rig.ctx);
    ASSERT_EQ(rig.display.qualities.size(), 1u);
    const RenderQualityOptions& o = rig.display.qualities[0];
    EXPECT_TRUE(o.particlesEnabled);
    EXPECT_FALSE(o.cameraShakeEnabled);
    EXPECT_TRUE(o.chromaticAberrationEnabled);
    EXPECT_FALSE(o.motionBlurEnabled);
    EXPECT_FALSE(o.crtEnabled);
    EXPECT_EQ(o.shadowMapSize, 2048u);
    EXPECT_FLOAT_EQ(o.renderScale, 0.67f);
    EXPECT_EQ(rig.display.presentations, (std::vector<std::pair<int, bool>>{{120, false}}));
}

// Drives KeepSettingsSaved at chosen times on screen 1, where the notice line is updated. No
// snapshot is taken at construction, so the first Tick of a test sets the baseline.
struct Keeper {
    SettingsRig rig;
    Keeper() { rig.ctx.screen = 1; }
    // Takes a point in time, not a step, so the gaps between calls can be read straight from the
    // numbers.
    void Tick(double now, bool force = false) {
        rig.clock.now = now;
        KeepSettingsSaved(rig.ctx, force);
    }
    size_t Writes() const { return rig.file.writes.size(); }
};

TEST(ClientSettingsMapping, TheFirstCallAdoptsTheBaselineWithoutWriting) {
    Keeper k;
    // Changed before the first call, so it becomes part of the baseline. Even forced calls then
    // write nothing, because force shortens the wait but does not save unchanged settings.
    k.rig.ctx.settingsUi.showFps = false;
    k.Tick(100.0, true);
    k.Tick(200.0, true);
    EXPECT_EQ(k.Writes(), 0u);
}

TEST(ClientSettingsMapping, ChangesAreWrittenOnceTheyHaveSettled) {
    // Clock times are binary fractions so that the sums below are exact.
    Keeper k;
    k.Tick(100.0);
    k.rig.ctx.settingsUi.showFps = false;
    k.Tick(100.125);
    k.rig.ctx.settingsUi.showDebugUi = true;
    // The second change is first seen here and restarts the wait. At 100.8125 the first change is
    // 0.6875 old but the latest only 0.375, so nothing is written; at 100.875 the latest is 0.4375
    // old, and both changes go out in one write.
    k.Tick(100.4375);
    k.Tick(100.8125);
    EXPECT_EQ(k.Writes(), 0u);
    k.Tick(100.875);
    ASSERT_EQ(k.Writes(), 1u);
    EXPECT_FALSE(k.rig.file.writes[0].show_fps);
    EXPECT_TRUE(k.rig.file.writes[0].show_debug_ui);
    EXPECT_EQ(k.rig.ctx.settingsUi.settingsNotice, "Réglages enregistrés.");
    // The write renewed the snapshot, so the same settings are not saved again later.
    k.Tick(105.0);
    EXPECT_EQ(k.Writes(), 1u);
}

TEST(ClientSettingsMapping, AFailedWriteWaitsFiveSecondsUnlessForced) {
    Keeper k;
    k.Tick(100.0);
    k.rig.file.accept = false;
    k.rig.ctx.settingsUi.showFps = false;
    k.Tick(100.125);
    k.Tick(100.625);
    ASSERT_EQ(k.Writes(), 1u);
    EXPECT_EQ(k.rig.ctx.settingsUi.settingsNotice, "Impossible d’enregistrer les réglages.");
    k.Tick(105.5);
    EXPECT_EQ(k.Writes(), 1u);
    k.Tick(105.625);
    EXPECT_EQ(k.Writes(), 2u);
    k.Tick(105.75, true);
    EXPECT_EQ(k.Writes(), 3u);
    k.rig.file.accept = true;
    k.rig.ctx.screen = 4;  // no settings view: the line is left alone
    k.Tick(105.875, true);
    EXPECT_EQ(k.Writes(), 4u);
    EXPECT_EQ(k.rig.ctx.settingsUi.settingsNotice, "Impossible d’enregistrer les réglages.");
    // The save at 105.875 succeeded, so nothing differs any more and force alone causes no further
    // write.
    k.Tick(120.0, true);
    EXPECT_EQ(k.Writes(), 4u);
}

// A direct save must renew the snapshot that KeepSettingsSaved compares with, or the Tick at 101
// would find the same change and, in time, write it again.
TEST(ClientSettingsMapping, AnExplicitSaveRefreshesTheSnapshots) {
    Keeper k;
    k.Tick(100.0);
    k.rig.ctx.settingsUi.showFps = false;
    EXPECT_TRUE(SaveClientSettings(k.rig.ctx));
    k.Tick(101.0);
    EXPECT_EQ(k.Writes(), 1u);
    // Without a settings port the save reports failure through its result.
    k.rig.ctx.settings = nullptr;
    EXPECT_FALSE(SaveClientSettings(k.rig.ctx));
}

}  // namespace
