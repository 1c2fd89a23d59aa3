/*
 * Runs settings commands through the client's settings flow and checks what comes out at the
 * recording ports. A test builds a Screen, fills a SettingsActions, and passes it to
 * ApplySettingsActions or to the dialog step that handles a waiting question. It then reads the UI
 * state, the notice line and the lists kept by the fake display, input, file and runtime. Time
 * moves only when a test changes the manual clock. Notices are compared with their French source
 * text, while the tests of the room name install the real catalog first.
 */
#include <gtest/gtest.h>

#include "application/client/i18n/catalog.h"
#include "application/client/i18n/translate.h"
#include "application/client/session/client_flows.h"
#include "application/client/settings/client_settings_flow.h"
#include "application/client/settings/client_settings_mapper.h"
#include "tests/client/settings_fakes.h"

namespace {

using namespace zm_client_test;
using namespace application::client::internal;

using Sizes = std::vector<std::pair<int, int>>;

// The stand-alone settings screen opened from the menu, in a window.
struct Screen {
    SettingsRig rig;
    // The first KeepSettingsSaved call takes a snapshot and writes nothing, so file.writes starts
    // empty and the counts in the tests cover the commands alone.
    Screen() {
        rig.ctx.screen = 1;
        rig.ctx.settingsReturnScreen = 0;
        KeepSettingsSaved(rig.ctx, false);  // the baseline, as the first frame adopts it
    }
    void Apply(const SettingsActions& actions) { ApplySettingsActions(rig.ctx, actions); }
    // Returns true in these tests whenever a size preview or a section reset was waiting at the
    // time of the call, including the call that ends the wait. Apply skips this step, so a test
    // that needs the question answered or cancelled must go through here.
    bool Dialog(const SettingsActions& actions, bool back = false) {
        return HandleSettingsDialog(rig.ctx, actions, true, back);
    }
    SettingsUiState& Ui() { return rig.ctx.settingsUi; }
};

// Sets the two size fields and leaves the rest at their defaults, so the command asks for nothing
// but a window size.
SettingsActions WindowSize(int width, int height) {
    SettingsActions actions;
    actions.requestedWindowWidth = width;
    actions.requestedWindowHeight = height;
    return actions;
}

// A size that is too large is cut down, 5000x3000 to 3840x2160, but one below the minimum is
// dropped: 639 wide gives no preview while 640x360 does. Asking for 1280x720 does nothing because
// the fake display already has that size, and modes 1 and 2 refuse any size here.
TEST(ClientSettingsCommands, AWindowSizeIsPreviewedClampedAndOnlyInAWindow) {
    struct Case {
        int mode;
        int width;
        int height;
        Sizes previews;
    };
    const Case cases[] = {
        {0, 5000, 3000, {{3840, 2160}}}, {0, 639, 480, {}},  {0, 1280, 720, {}},
        {0, 640, 360, {{640, 360}}},     {1, 1600, 900, {}}, {2, 1600, 900, {}},
    };
    for (const Case& c : cases) {
        Screen s;
        s.rig.display.mode = c.mode;
        s.Apply(WindowSize(c.width, c.height));
        EXPECT_EQ(s.rig.display.windowedSizes, c.previews) << c.width << "x" << c.height << " mode " << c.mode;
        // An accepted preview starts with 15 seconds to answer; 0 means that no preview is
        // waiting.
        EXPECT_EQ(WindowResolutionConfirmSeconds(s.rig.ctx), c.previews.empty() ? 0 : 15);
    }
    Screen noClock;
    // The countdown needs a clock, so without one the size is not even tried and the display gets
    // no call.
    noClock.rig.ctx.clock = nullptr;
    noClock.Apply(WindowSize(1600, 900));
    EXPECT_TRUE(noClock.rig.display.windowedSizes.empty());
}

TEST(ClientSettingsCommands, AnUnansweredPreviewGoesBackAfterFifteenSeconds) {
    Screen s;
    s.Apply(WindowSize(1600, 900));
    // With 14.5 of the 15 seconds gone, the half second left is reported as 1: the countdown
    // rounds up and does not show 0 while an answer is still possible.
    s.rig.clock.now += 14.5;
    PollWindowResolutionPreview(s.rig.ctx);
    EXPECT_EQ(WindowResolutionConfirmSeconds(s.rig.ctx), 1);
    // Nothing else is carried out while the size waits for an answer.
    SettingsActions toggle;
    toggle.toggleShowFps = true;
    // The dialog step claims the frame, and the direct Apply after it is held back too. showFps
    // starts out true, so a toggle that got through either call alone would turn it off.
    EXPECT_TRUE(s.Dialog(toggle));
    s.Apply(toggle);
    EXPECT_TRUE(s.Ui().showFps);
    s.rig.clock.now += 0.5;
    PollWindowResolutionPreview(s.rig.ctx);
    // Both sizes are recorded: the trial, then the return to the earlier size once the full 15
    // seconds have passed. The file stays untouched because an unconfirmed size must not be saved.
    EXPECT_EQ(s.rig.display.windowedSizes, (Sizes{{1600, 900}, {1280, 720}}));
    EXPECT_EQ(s.Ui().settingsNotice, "Résolution précédente rétablie.");
    EXPECT_EQ(WindowResolutionConfirmSeconds(s.rig.ctx), 0);
    EXPECT_TRUE(s.rig.file.writes.empty());
}

TEST(ClientSettingsCommands, BackRevertsAPreviewAndKeepingItSavesTheNewSize) {
    Screen back;
    back.Apply(WindowSize(1600, 900));
    EXPECT_TRUE(back.Dialog(SettingsActions{}, true));
    EXPECT_EQ(back.rig.display.windowedSizes.back(), (std::pair{1280, 720}));

    // Keeping the size attempts one write whether or not the file accepts it, since the fake
    // records a refused save as well. Only the notice tells the two apart.
    for (const bool writable : {true, false}) {
        Screen keep;
        keep.rig.file.accept = writable;
        keep.Apply(WindowSize(1600, 900));
        SettingsActions answer;
        answer.previewAnswer = 1;
        EXPECT_TRUE(keep.Dialog(answer));
        ASSERT_EQ(keep.rig.file.writes.size(), 1u);
        EXPECT_EQ(keep.rig.file.writes[0].window_width, 1600);
        EXPECT_EQ(keep.rig.file.writes[0].window_height, 900);
        EXPECT_EQ(keep.Ui().settingsNotice,
                  writable ? "Résolution confirmée." : "Impossible d’enregistrer la résolution.");
        // One recorded size means the window was not set back. A failed save reports the problem
        // but leaves the confirmed size on screen.
        EXPECT_EQ(keep.rig.display.windowedSizes.size(), 1u);
    }
}

TEST(ClientSettingsCommands, ASectionResetIsAskedOnItsOwnTabAndCancelledByLeavingIt) {
    Screen s;
    // The open tab decides which section may be reset. With tab 1 open, a request for section 2 is
    // ignored and tabAwaitingReset stays at -1, the value for no question.
    s.Ui().settingsTab = 1;
    // A value unlike the default, so the test can tell a cancelled reset (still 0) from a
    // completed one (2).
    s.Ui().lightShadowQuality = 0;
    SettingsActions audio;
    audio.sectionResetRequest = 2;
    s.Apply(audio);
    EXPECT_EQ(s.Ui().tabAwaitingReset, -1);

    SettingsActions video;
    video.sectionResetRequest = 1;
    s.Apply(video);
    EXPECT_EQ(s.Ui().tabAwaitingReset, 1);
    SettingsActions otherTab;
    otherTab.tab = 2;
    // Moving to another tab drops the question without resetting anything, so a later confirmation
    // cannot hit a section the player has left.
    EXPECT_TRUE(s.Dialog(otherTab));
    EXPECT_EQ(s.Ui().tabAwaitingReset, -1);
    EXPECT_EQ(s.Ui().lightShadowQuality, 0);

    s.Apply(video);
    EXPECT_TRUE(s.Dialog(SettingsActions{}));  // still waiting
    SettingsActions confirm;
    confirm.confirmedSectionReset = 1;
    EXPECT_TRUE(s.Dialog(confirm));
    EXPECT_EQ(s.Ui().tabAwaitingReset, -1);
    EXPECT_EQ(s.Ui().lightShadowQuality, 2);
    EXPECT_EQ(s.Ui().frameRateLimitIndex, 0);
    ASSERT_EQ(s.rig.file.writes.size(), 1u);
    EXPECT_EQ(s.Ui().settingsNotice, "Réglages de cette rubrique réinitialisés.");
}

// Section 3 returns the deadzone, the pad and key bindings and the mouse sensitivity to their
// defaults, but carries gamepad.enabled over. Both values of the switch are tried, because one of
// them would match a plain reset by chance.
TEST(ClientSettingsCommands, ResettingTheControlsKeepsTheGamepadSwitch) {
    for (const bool enabled : {true, false}) {
        Screen s;
        s.Ui().gamepad.enabled = enabled;
        s.Ui().gamepad.move_deadzone = 0.4f;
        s.Ui().gamepad.bindings[4] = 3;
        // Empty bindings differ from the input port's defaults, so the comparison below passes
        // only if the reset fetches them from the port.
        s.Ui().keyBindings = GameplayKeyBindings{};
        s.Ui().mouseSensitivity = 3.0f;
        s.Ui().bindingNotice = "x";
        SettingsActions confirm;
        confirm.confirmedSectionReset = 3;
        s.Apply(confirm);
        EXPECT_EQ(s.Ui().gamepad.enabled, enabled);
        EXPECT_FLOAT_EQ(s.Ui().gamepad.move_deadzone, 0.18f);
        EXPECT_EQ(s.Ui().gamepad.bindings[4], 8);
        EXPECT_EQ(s.Ui().keyBindings, s.rig.input.defaults);
        EXPECT_EQ(s.Ui().mouseSensitivityText, "8.00");
        EXPECT_TRUE(s.Ui().bindingNotice.empty());
        // The gamepad settings reach the port once, with the switch already kept. Handing over
        // plain defaults first and correcting them afterwards would give two entries.
        ASSERT_EQ(s.rig.input.handedGamepads.size(), 1u);
        EXPECT_EQ(s.rig.input.handedGamepads[0].enabled, enabled);
        EXPECT_EQ(s.rig.input.handedBindings.back(), s.rig.input.defaults);
    }
}

// Section 0 also covers values that have a text twin, so the number and its text must change
// together: 300 and "300" become 600 and "600". The file refuses the write here, which shows that
// the reset still holds in memory and that the notice reports the failed save.
TEST(ClientSettingsCommands, ResettingGeneralAlsoResetsAimAndLanguage) {
    Screen s;
    s.Ui().mouseSensitivity = 3.0f;
    s.Ui().maxAimDistance = 300.0f;
    s.Ui().maxAimDistanceText = "300";
    s.Ui().replayKeep = 20;
    ApplyClientLanguage(s.Ui(), "de");
    s.rig.file.accept = false;
    SettingsActions confirm;
    confirm.confirmedSectionReset = 0;
    s.Apply(confirm);
    EXPECT_EQ(s.Ui().mouseSensitivity, 8.0f);
    EXPECT_EQ(s.Ui().maxAimDistance, 600.0f);
    EXPECT_EQ(s.Ui().maxAimDistanceText, "600");
    EXPECT_EQ(s.Ui().replayKeep, 5);
    EXPECT_EQ(s.Ui().language, "en");
    EXPECT_EQ(s.Ui().settingsNotice, "Impossible d’enregistrer les réglages.");
}

// A restart needs screen 0, or screen 1 with return screen 0; screen 3, or a return to 3, gives
// neither a restart nor a notice. A refused save also stops it, since the next start would not
// read the new choice.
TEST(ClientSettingsCommands, RestartOnlyFromTheMenuAndOnlyAfterASave) {
    struct Case {
        int screen;
        int returnScreen;
        bool writable;
        std::vector<int> restarts;
        const char* notice;
    };
    const Case cases[] = {
        {3, 0, true, {}, ""},
        {1, 3, true, {}, ""},
        {1, 0, true, {2}, "Redémarrage…"},
        {0, 0, true, {2}, "Redémarrage…"},
        {1, 0, false, {}, "Impossible d’enregistrer les réglages : le jeu ne redémarre pas."},
    };
    for (const Case& c : cases) {
        Screen s;
        s.rig.ctx.screen = c.screen;
        s.rig.ctx.settingsReturnScreen = c.returnScreen;
        s.rig.file.accept = c.writable;
        SettingsActions restart;
        // The choice and the restart request arrive in the same command. The choice is taken
        // first, which is why the runtime is asked to restart with 2.
        restart.graphicsApiChoice = 2;
        restart.restartRequest = true;
        s.Apply(restart);
        EXPECT_EQ(s.rig.runtime.restarts, c.restarts) << c.screen << " " << c.returnScreen;
        EXPECT_EQ(s.Ui().settingsNotice, c.notice) << c.screen << " " << c.returnScreen;
    }
    Screen refused;
    // The fake still records the call but answers false, so this covers a restart that passes the
    // earlier checks and is then refused by the runtime.
    refused.rig.runtime.restartResult = false;
    SettingsActions restart;
    restart.restartRequest = true;
    refused.Apply(restart);
    EXPECT_EQ(refused.Ui().settingsNotice, "Cette API graphique ne peut pas démarrer sur cet ordinateur.");
}

// A graphics API reaches the settings file through APPLY alone, and only one
// this computer can start: a choice left unapplied is not what the next start
// reads, and choosing the running one again saves it at once.
TEST(ClientSettingsCommands, AGraphicsApiIsSavedOnlyByItsApply) {
    Screen s;
    SettingsActions vulkan;
    vulkan.graphicsApiChoice = 2;
    vulkan.toggleShowFps = true;  // a change that is saved at once
    s.Apply(vulkan);
    // SaveClientSettings writes without waiting, so the last record shows what a save for any
    // other reason would carry while the choice is pending.
    ASSERT_TRUE(SaveClientSettings(s.rig.ctx));
    EXPECT_EQ(s.rig.file.writes.back().graphics_backend, GraphicsApi::OpenGL) << "not applied yet";
    EXPECT_EQ(s.Ui().graphicsApi, 2) << "the row still shows the choice";

    // The runtime now reports api 2 as built but not available. APPLY must check this before
    // saving, or the file would name an API that the next start cannot use.
    s.rig.runtime.vulkanStarts = false;
    SettingsActions apply;
    apply.restartRequest = true;
    s.Apply(apply);
    EXPECT_TRUE(s.rig.runtime.restarts.empty());
    EXPECT_EQ(s.Ui().settingsNotice, "Cette API graphique ne peut pas démarrer sur cet ordinateur.");
    ASSERT_TRUE(SaveClientSettings(s.rig.ctx));
    EXPECT_EQ(s.rig.file.writes.back().graphics_backend, GraphicsApi::OpenGL);

    s.rig.runtime.vulkanStarts = true;
    s.Apply(apply);
    EXPECT_EQ(s.rig.runtime.restarts, std::vector<int>{2});
    EXPECT_EQ(s.rig.file.writes.back().graphics_backend, GraphicsApi::Vulkan) << "saved before the restart";

    // A file naming Vulkan on a computer that falls back to OpenGL: choosing
    // OpenGL, which runs, needs no APPLY.
    Screen fallen;
    // Both fields are 2, as after loading such a file. The choice of 0 has to change the saved one
    // as well as the row, without a restart request.
    fallen.Ui().graphicsApi = fallen.Ui().savedGraphicsApi = 2;
    SettingsActions opengl;
    opengl.graphicsApiChoice = 0;
    fallen.Apply(opengl);
    ASSERT_TRUE(SaveClientSettings(fallen.rig.ctx));
    EXPECT_EQ(fallen.rig.file.writes.back().graphics_backend, GraphicsApi::OpenGL);
}

TEST(ClientSettingsCommands, ALanguageChangeIsSavedAtOnceAndTheSameLanguageIsNot) {
    Screen s;
    SettingsActions french;
    french.language = "fr";
    s.Apply(french);
    ASSERT_EQ(s.rig.file.writes.size(), 1u);
    EXPECT_EQ(s.rig.file.writes[0].language, "fr");
    // Leaves an unsaved difference on purpose. If picking the same language again triggered a
    // save, this change would give it something to write and the count would rise to 2.
    s.Ui().showFps = false;
    s.Apply(french);
    EXPECT_EQ(s.rig.file.writes.size(), 1u);
    SettingsActions unknown;
    unknown.language = "xx";
    s.Apply(unknown);
    // The command ignores an unknown code and keeps "fr", whereas ApplyClientLanguage called
    // directly falls back to "en".
    EXPECT_EQ(s.Ui().language, "fr");
    // The current language is shared by the whole process, so it is put back to English for the
    // tests that run after this one.
    ApplyClientLanguage(s.Ui(), "en");
}

// The client's catalog for the length of a test, in English at first.
struct CatalogScope {
    // The initialiser list reads the resolver before the body replaces it, so saved holds the one
    // that was in force outside the scope.
    CatalogScope() : saved(application::client::i18n::detail::resolver) {
        namespace i18n = application::client::i18n;
        i18n::InstallCatalog();
        i18n::detail::resolver = &i18n::detail::Resolve;
        i18n::SetLanguage("en");
    }
    ~CatalogScope() {
        application::client::i18n::SetLanguage("en");
        application::client::i18n::detail::resolver = saved;
    }
    application::client::i18n::detail::Resolver saved;
};

// A fresh install starts in English: the local game's default room name
// takes the words of each language the player picks, from the settings page
// or from the account's settings; a name the player wrote stays.
TEST(ClientSettingsCommands, TheDefaultRoomNameFollowsTheLanguageAndAWrittenOneStays) {
    // Must come before Screen: the context sets its default room name while it is being built, and
    // needs the English catalog in place by then.
    const CatalogScope catalog;
    Screen s;
    std::string& name = s.rig.ctx.setup.config.serverName;
    ASSERT_EQ(name, "My local game");
    // Each step starts from the name the previous one left, so the default has to be recognised in
    // any of these languages: "Ma partie locale" must turn into "Meine lokale Partie" when "de"
    // follows "fr".
    const std::pair<const char*, const char*> steps[] = {
        {"fr", "Ma partie locale"}, {"de", "Meine lokale Partie"}, {"pt-br", "Minha partida local"},
        {"es", "Mi partida local"}, {"en", "My local game"},
    };
    for (const auto& [code, expected] : steps) {
        SettingsActions pick;
        pick.language = code;
        s.Apply(pick);
        EXPECT_EQ(name, expected) << code;
    }
    application::client::ClientSettings synced;
    synced.language = "de";
    // Settings that arrive as a loaded record take another path than the command, and must rename
    // the room in the same way.
    ApplyLoadedSettings(s.rig.ctx, synced);
    EXPECT_EQ(name, "Meine lokale Partie");

    name = "Salon d'Ondine";
    SettingsActions french;
    french.language = "fr";
    s.Apply(french);
    EXPECT_EQ(name, "Salon d'Ondine");
}

// In the tutorial the player's setup waits aside while the tutorial's own
// runs: a language picked from the tutorial's pause menu reaches its name too.
TEST(ClientSettingsCommands, TheRoomNameSetAsideByTheTutorialFollowsTheLanguage) {
    const CatalogScope catalog;
    Screen s;
    // The copy keeps the default name while the live setup gets another one, so the test can see
    // which of the two a language change touches.
    s.rig.ctx.tutorial.savedSetup = s.rig.ctx.setup;
    s.rig.ctx.setup.config.serverName = "Tutoriel Zelmoran";
    SettingsActions pick;
    pick.language = "de";
    s.Apply(pick);
    ASSERT_TRUE(s.rig.ctx.tutorial.savedSetup.has_value());
    EXPECT_EQ(s.rig.ctx.tutorial.savedSetup->config.serverName, "Meine lokale Partie");
    EXPECT_EQ(s.rig.ctx.setup.config.serverName, "Tutoriel Zelmoran") << "not a room name of the player's";
}

// Sends several changes in one command, some out of range. Shadow quality 9 becomes 3, whose map
// size is 0; scale 80 lies midway between 75 and 85 and takes the larger; api 3, which the runtime
// does not offer, leaves 0 in place.
TEST(ClientSettingsCommands, TogglesAndChoicesReachThePorts) {
    Screen s;
    SettingsActions a;
    a.toggleParticles = true;
    a.shadowQuality = 9;
    a.renderScale = 80;
    a.volumesChanged = true;
    a.preferenceSyncToggle = true;
    a.graphicsApiChoice = 3;
    a.windowModeRequest = 2;
    s.Apply(a);
    EXPECT_FALSE(s.Ui().particlesEnabled);
    EXPECT_EQ(s.Ui().lightShadowQuality, 3);
    EXPECT_EQ(s.Ui().renderScalePercent, 85);
    EXPECT_EQ(s.Ui().graphicsApi, 0);
    EXPECT_FALSE(s.rig.ctx.accountSync);
    EXPECT_EQ(s.rig.display.windowModes, std::vector<int>{2});
    ASSERT_FALSE(s.rig.display.qualities.empty());
    EXPECT_FALSE(s.rig.display.qualities.back().particlesEnabled);
    EXPECT_EQ(s.rig.display.qualities.back().shadowMapSize, 0u);
    EXPECT_EQ(s.rig.audio.volumes.size(), 1u);
    EXPECT_EQ(s.rig.display.sharpness.size(), 1u);
}

TEST(ClientSettingsCommands, TheSettingsScreenLeavesOnBackButNotWhenBackEndsACapture) {
    Screen s;
    s.rig.ctx.settingsReturnScreen = 3;
    s.Ui().captureIndex = 2;
    // The fake keeps the key pressed until it is cleared, so both calls below see Escape. The
    // first uses it up to end the capture and stays on screen 1; the second, with no capture left,
    // goes to the return screen.
    s.rig.input.pressedKeys.insert(UiKey::Escape);
    EXPECT_TRUE(HandleSettingsScreen(s.rig.ctx));
    EXPECT_EQ(s.Ui().captureIndex, -1);
    EXPECT_EQ(s.rig.ctx.screen, 1);
    EXPECT_TRUE(HandleSettingsScreen(s.rig.ctx));
    EXPECT_EQ(s.rig.ctx.screen, 3);
}

}  // namespace
