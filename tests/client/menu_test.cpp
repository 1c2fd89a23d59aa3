/*
 * Drives the client's menu, pause and connecting code with scripted input and recording fakes,
 * then checks the state left in the context. MenuContext wires the fake input and rendering, and
 * PreviewContext, PausedContext and ConnectingContext derive from it to start in a given
 * situation. Screen tests work a frame at a time: presses go in, a handler runs, render hooks may
 * edit the view or the requested actions, and the assertions read the context afterwards. Other
 * tests call the page rules, view builder, play mode and catalog functions directly. State carries
 * over between the steps of a test, so their order matters.
 */
#include <gtest/gtest.h>

#include "application/client/menus/menu_pages.h"
#include "application/client/menus/menu_screens.h"
#include "application/client/menus/menu_view_state.h"
#include "application/client/menus/play_modes.h"
#include "application/client/session/client_session.h"
#include "application/client/session/map_catalog.h"
#include "application/client/session/service_ports.h"
#include "application/client/settings/client_settings_mapper.h"
#include "application/map_repository_port.h"
#include "tests/client/client_fakes.h"
#include "tests/client/screen_fakes.h"

namespace {

using namespace zm_client_test;
using namespace application::client::internal;

// A context on scripted input and rendering, on the home page.
struct MenuContext : WiredContext {
    // The constructor stores the addresses of these two members in ctx, so a MenuContext has to
    // stay where it was built: a copy would still point at the first one's input and rendering.
    ScreenInput input;
    ScreenRender render;
    MenuContext() {
        ctx.input = &input;
        ctx.render = &render;
        // Both handles to the network are cleared together, so menu tests run with none.
        // ConnectingContext installs its own.
        ctx.network.reset();
        network = nullptr;
    }
    // One frame of the menu-like screens with these presses.
    void Frame(std::initializer_list<UiKey> keys = {}) {
        // NextFrame has to come before the presses, so that they belong to the frame the handler
        // is about to read.
        input.NextFrame();
        for (UiKey key : keys) input.Press(key);
        HandleMenuScreens(ctx);
    }
};

// Makes a shop present without doing anything: reads and purchases are dropped and PollShop never
// has an event. A test that needs shop data writes it into ctx.shopState itself.
class StubShop final : public ShopPort {
public:
    void ReadShop(uint64_t, const std::string&) override {}
    void PurchaseShopOffer(uint64_t, const std::string&, const std::string&, int) override {}
    std::optional<ShopEvent> PollShop() override { return std::nullopt; }
};

// Keeps the counts given to SetRetention in order, repeats included, so a test can tell how often
// the setting was passed on and not just its last value. The other calls are ignored.
class RecordingReplay final : public ReplayPort {
public:
    std::vector<unsigned> retentions;
    void SetRetention(unsigned count, std::string_view) override { retentions.push_back(count); }
    void Poll(double) override {}
    bool PlayFrame(std::string_view, ClientInputPort&, float) override { return false; }
    void StopPlayback() override {}
    void AbandonMatch() override {}
    void LocalState(const core::GameState&, std::string_view, int, double) override {}
    void Capture(const application::MsgSnapshot&, const core::GameMap&, const application::MapVisual&,
                 const application::MapEditorData&, const HudState&, double) override {}
    void Kill(const application::MsgKillEvent&) override {}
};

// Going back cuts the trail after the target: {10, 7} back to 10 leaves {10}. A target that is not
// on the trail empties it. Keeping the trail from 5 to 8 starts anew with {5, 8}, because {3} does
// not end in the page being left, while keeping it to a page already on the trail cuts back to
// that page. With neither flag the trail is dropped.
TEST(ClientMenuPages, BackAndKeepTrailNavigationFollowTheTrail) {
    const struct {
        MenuPage from;
        std::vector<MenuPage> trail;
        MenuPage to;
        bool back, keep;
        std::vector<MenuPage> expected;
    } cases[] = {
        {7, {10, 7}, 10, true, false, {10}},
        {7, {9, 7}, 10, true, false, {}},
        {6, {3}, 3, true, false, {3}},
        {6, {3}, 0, true, false, {}},
        {5, {3}, 8, false, true, {5, 8}},
        {8, {3, 5, 8}, 3, false, true, {3}},
        {8, {3, 5, 8}, 2, false, false, {}},
    };
    for (const auto& c : cases) {
        MenuUiState menu;
        menu.currentPage = c.from;
        menu.backTrail = c.trail;
        NavigateToMenuPage(menu, c.to, c.back, c.keep);
        EXPECT_EQ(menu.backTrail, c.expected) << c.from << " -> " << c.to;
        EXPECT_EQ(menu.currentPage, c.to);
    }
}

// Walks one context through update states and account phases, putting the update state back to 0
// before the account checks. Page 14 needs both an administrator and no update lock: it is refused
// to a plain profile, opens once administrator is true, and is refused again under state 5.
TEST(ClientMenuPages, TheUpdateLockAndAdministratorRightsGuardPages) {
    MenuContext w;
    w.ctx.menu.updateState = 4;
    EXPECT_FALSE(CanOpenMenuPage(w.ctx, 7));
    EXPECT_TRUE(CanOpenMenuPage(w.ctx, 3));
    // The return rule respects the lock too. While page 7 is locked, page 10 falls back to 0; once
    // state 2 opens page 7, the same page 10 returns there.
    w.ctx.menu.currentPage = 10;
    EXPECT_EQ(MenuReturnPage(w.ctx), 0);
    w.ctx.menu.updateState = 2;
    w.ctx.menu.updateVersion = "1.2";
    EXPECT_TRUE(CanOpenMenuPage(w.ctx, 7));
    EXPECT_EQ(MenuReturnPage(w.ctx), 7);
    w.ctx.menu.updateState = 3;  // a known version locks every state but "none"
    EXPECT_FALSE(CanOpenMenuPage(w.ctx, 7));

    w.ctx.menu.updateState = 0;
    w.ctx.menu.updateVersion.clear();
    RecordingAccount account;
    w.ctx.account = &account;
    w.ctx.accountState.phase = AccountPhase::SignedIn;
    w.ctx.accountState.profile = application::accounts::Profile{"id", "Ann", false};
    EXPECT_FALSE(CanOpenMenuPage(w.ctx, 14));
    w.ctx.accountState.profile->administrator = true;
    EXPECT_TRUE(CanOpenMenuPage(w.ctx, 14));
    w.ctx.menu.updateState = 5;
    EXPECT_FALSE(CanOpenMenuPage(w.ctx, 14));
    w.ctx.menu.updateState = 0;
    w.ctx.accountState.phase = AccountPhase::Offline;  // local play only
    // The administrator profile is still in place, yet the Offline phase refuses pages 16 and 10
    // and leaves 9 and 15 open.
    EXPECT_FALSE(CanOpenMenuPage(w.ctx, 16));
    EXPECT_FALSE(CanOpenMenuPage(w.ctx, 10));
    EXPECT_TRUE(CanOpenMenuPage(w.ctx, 9));
    EXPECT_TRUE(CanOpenMenuPage(w.ctx, 15));
}

// Page 9 returns to mapsReturnPage without asking whether that page can be opened. The mark stays
// at 12 while the table runs, which shows that the pages listed there do not read it.
TEST(ClientMenuPages, TheMapsPageReturnsToItsMarkAndOtherPagesByTheirRule) {
    MenuContext w;
    w.ctx.menu.currentPage = 9;
    w.ctx.menu.mapsReturnPage = 12;
    w.ctx.menu.updateState = 4;  // page 12 cannot be opened now
    EXPECT_EQ(MenuReturnPage(w.ctx), 12);
    w.ctx.menu.updateState = 0;
    const struct {
        MenuPage page;
        MenuPage expected;
    } cases[] = {{13, 7}, {14, 7}, {2, 0}, {7, 0}, {0, 0}, {5, 7}, {8, 7}};
    for (const auto& c : cases) {
        w.ctx.menu.currentPage = c.page;
        EXPECT_EQ(MenuReturnPage(w.ctx), c.expected) << c.page;
    }
    // Page 6 has a mark of its own, signInReturnPage, which is followed instead of a fixed target.
    w.ctx.menu.currentPage = 6;
    w.ctx.menu.signInReturnPage = 3;
    EXPECT_EQ(MenuReturnPage(w.ctx), 3);
}

// Motion is the difference between two valid positions: x from 10 to 15 gives 5. At x 1280 the
// pointer is outside, so it becomes invalid, sits at -1 and has no motion. Coming back at 100 must
// also give 0, since a difference taken from the last position would be a jump the player never
// made on screen.
TEST(ClientMenuPages, ThePointerCountsOnlyInsideTheWindowAndReentersWithoutMotion) {
    MenuContext w;
    w.input.mouse = {10.0f, 10.0f};
    UpdateUiMouse(w.ctx);
    w.input.mouse = {15.0f, 12.0f};
    UpdateUiMouse(w.ctx);
    EXPECT_FLOAT_EQ(w.ctx.uiPointerDelta.x, 5.0f);
    w.input.mouse = {1280.0f, 12.0f};
    UpdateUiMouse(w.ctx);
    EXPECT_FALSE(w.ctx.uiPointerValid);
    EXPECT_FLOAT_EQ(w.ctx.uiPointer.x, -1.0f);
    EXPECT_FLOAT_EQ(w.ctx.uiPointerDelta.x, 0.0f);
    w.input.mouse = {100.0f, 100.0f};
    UpdateUiMouse(w.ctx);
    EXPECT_TRUE(w.ctx.uiPointerValid);
    EXPECT_FLOAT_EQ(w.ctx.uiPointerDelta.x, 0.0f);
    // The position is still inside the window here, so losing focus is enough by itself to make
    // the pointer invalid.
    w.ports.runtime.focused = false;
    UpdateUiMouse(w.ctx);
    EXPECT_FALSE(w.ctx.uiPointerValid);
}

// Choosing the mode already in use keeps the player's edits, while a real change of mode loads
// that mode's values. A duel set to 35 keeps 35 when duel is chosen again, but after a detour
// through training it is back at 20 points and 10 minutes.
TEST(ClientMenuPlayModes, SwitchingModesShapesTheLocalGame) {
    LocalSessionConfig duel;
    ConfigurePlayMode(duel, kDuelPlay);
    duel.scoreLimit = 35;
    ConfigurePlayMode(duel, kDuelPlay);
    EXPECT_EQ(duel.scoreLimit, 35);
    EXPECT_EQ(duel.maxPlayers, 2);
    ConfigurePlayMode(duel, kTrainingPlay);
    EXPECT_EQ(duel.mode, 1);
    EXPECT_EQ(duel.scoreLimit, 0);
    ConfigurePlayMode(duel, kDuelPlay);
    EXPECT_EQ(duel.scoreLimit, 20);
    EXPECT_EQ(duel.timeLimitMinutes, 10);

    // Within capture, a usable capacity is kept and an unusable one replaced: 12 stays, 2 becomes
    // 8.
    LocalSessionConfig capture;
    capture.mode = 3;
    capture.maxPlayers = 12;
    ConfigurePlayMode(capture, kCapturePlay);
    EXPECT_EQ(capture.maxPlayers, 12);
    capture.maxPlayers = 2;
    ConfigurePlayMode(capture, kCapturePlay);
    EXPECT_EQ(capture.maxPlayers, 8);

    // Here the mode itself changes, so the capacity of 6 is not carried over: capture sets its own
    // 8, and training then sets 1.
    LocalSessionConfig training;
    training.maxPlayers = 6;
    ConfigurePlayMode(training, kCapturePlay);
    EXPECT_EQ(training.mode, 3);
    EXPECT_EQ(training.maxPlayers, 8);
    ConfigurePlayMode(training, kTrainingPlay);
    EXPECT_EQ(training.maxPlayers, 1);
    // The tutorial leaves mode and capacity as they were, so a config holds no trace of it there.
    // That fits the loop below, where PlayModeFor never answers kTutorialPlay for the mode numbers
    // tried.
    const LocalSessionConfig before = training;
    ConfigurePlayMode(training, kTutorialPlay);
    EXPECT_EQ(training.mode, before.mode);
    EXPECT_EQ(training.maxPlayers, before.maxPlayers);

    for (int mode : {1, 2, 3, 7}) {
        LocalSessionConfig c;
        c.mode = mode;
        EXPECT_NE(PlayModeFor(c), kTutorialPlay);
    }
}

// A new player's training page starts at training's own capacity, one robot,
// the one the mode choice gives training, not another mode's. A capacity the
// player chose (the local-session preset keeps it) stays while training stays
// chosen; another mode and back gives training's again.
TEST(ClientMenuPlayModes, TheTrainingPageStartsAtTrainingsCapacityAndKeepsAChosenOne) {
    // One choice made on the page and the capacity shown on the frame after it. A choice of -1
    // picks nothing.
    struct Step {
        PlayMode choice;
        int shown;
    };
    // A preset above 0 is a capacity already in the config before the page opens; 0 leaves the
    // config's default in place.
    const auto run = [](int preset, std::initializer_list<Step> steps) {
        MenuContext w;
        if (preset > 0) w.ctx.setup.config.maxPlayers = preset;
        MenuPage request = kTrainingSetupPage;
        PlayMode choice = -1;
        int shown = -1;
        // The hook reads the capacity before it sets its actions, so shown is what the view held
        // when the frame was drawn. The effect of a choice therefore appears one frame later.
        w.render.onMenu = [&](MenuViewState& view, int, MenuActions& actions) {
            shown = view.sessionSetup.config.maxPlayers;
            actions.requestedPage = request;
            actions.playModeChoice = choice;
        };
        // The first frame only opens the training page. The request then goes back to -1, so later
        // frames ask for no page change.
        w.Frame();
        request = -1;
        for (const Step& step : steps) {
            // The choice is sent for a single frame and withdrawn, and the second frame shows its
            // result without applying it again.
            choice = step.choice;
            w.Frame();
            choice = -1;
            w.Frame();
            EXPECT_EQ(w.ctx.menu.currentPage, kTrainingSetupPage);
            EXPECT_EQ(shown, step.shown) << "preset " << preset << ", choice " << step.choice;
        }
    };
    // Without a preset each change of mode brings that mode's capacity: 1, then 2 for duel, 8 for
    // capture and 1 again for training.
    run(0, {{-1, 1}, {kDuelPlay, 2}, {kCapturePlay, 8}, {kTrainingPlay, 1}});
    // The preset 8 outlasts the training and tutorial choices, as neither changes the mode.
    // Capture's 8 looks the same but is that mode's own value, so the return to training gives 1.
    run(8, {{-1, 8}, {kTrainingPlay, 8}, {kTutorialPlay, 8}, {kTrainingPlay, 8}, {kCapturePlay, 8},
            {kTrainingPlay, 1}});
}

// 0 and 17 are refused in all four modes, and the pairs below mark the edges in between: the
// tutorial takes 1 but not 2, duel 2 but not 3, capture 3 but not 2, and training goes up to 16.
TEST(ClientMenuPlayModes, PlayerCountsAllowedPerMode) {
    for (PlayMode mode : {0, 1, 2, 3}) {
        EXPECT_FALSE(PlayModeAllowsPlayers(mode, 0));
        EXPECT_FALSE(PlayModeAllowsPlayers(mode, 17));
    }
    EXPECT_FALSE(PlayModeAllowsPlayers(kTutorialPlay, 2));
    EXPECT_TRUE(PlayModeAllowsPlayers(kTutorialPlay, 1));
    EXPECT_TRUE(PlayModeAllowsPlayers(kDuelPlay, 2));
    EXPECT_FALSE(PlayModeAllowsPlayers(kDuelPlay, 3));
    EXPECT_FALSE(PlayModeAllowsPlayers(kCapturePlay, 2));
    EXPECT_TRUE(PlayModeAllowsPlayers(kCapturePlay, 3));
    EXPECT_TRUE(PlayModeAllowsPlayers(kTrainingPlay, 16));
}

// On page 7 the view still carries the small busy flag but leaves the offer list empty; page 15
// gets both offers. Code that reads offers from the view on another page must expect none.
TEST(ClientMenuView, TheViewCopiesLargeRecordsOnlyForThePagesThatShowThem) {
    MenuContext w;
    w.ctx.shopState.view.busy = true;
    w.ctx.shopState.view.offers.resize(2);
    w.ctx.menu.currentPage = 7;
    MenuViewState view = BuildMenuViewState(w.ctx, false);
    EXPECT_TRUE(view.shop.busy);
    EXPECT_TRUE(view.shop.offers.empty());
    EXPECT_TRUE(view.returnPageKnown);
    w.ctx.menu.currentPage = 15;
    EXPECT_EQ(BuildMenuViewState(w.ctx, false).shop.offers.size(), 2u);

    // On screen 3 the focused field comes from settingsUi (4) and not from menu (1), although both
    // are set, and no return page is reported as known.
    w.ctx.screen = 3;
    w.ctx.menu.focusedTextField = 1;
    w.ctx.settingsUi.focusedTextField = 4;
    view = BuildMenuViewState(w.ctx, false);
    EXPECT_FALSE(view.returnPageKnown);
    EXPECT_EQ(view.returnPage, 0);
    EXPECT_EQ(view.focusedTextField, 4);
    EXPECT_TRUE(view.crt);
}

// The settings' language row shows the language in use and steps from it.
TEST(ClientMenuView, TheViewNamesTheLanguageInUse) {
    MenuContext w;
    w.ctx.settingsUi.language = "de";
    EXPECT_EQ(BuildMenuViewState(w.ctx, false).language, "de");
}

// Pins the number shown for each of the five phases listed, so a reordering on either side shows
// up here. The address and the message come through unchanged in each of these phases. No profile
// is set, so playerId stays empty even when SignedIn.
TEST(ClientMenuView, TheAccountViewCarriesTheSignInStateItsAddressAndItsSentence) {
    MenuContext w;
    RecordingAccount account;
    w.ctx.account = &account;
    struct Case {
        AccountPhase phase;
        int shown;
    };
    for (const Case c : {Case{AccountPhase::SigningIn, 0}, Case{AccountPhase::SignedOut, 1},
                         Case{AccountPhase::AwaitingDevice, 2}, Case{AccountPhase::SignedIn, 3},
                         Case{AccountPhase::Offline, 4}}) {
        w.ctx.accountState.phase = c.phase;
        w.ctx.accountState.verificationLink = "https://example.test/device?code=AB12";
        w.ctx.accountState.message = "Connexion impossible.";
        const MenuViewState view = BuildMenuViewState(w.ctx, false);
        EXPECT_TRUE(view.account.hasAccountService);
        EXPECT_EQ(view.account.accountState, c.shown);
        EXPECT_EQ(view.account.verificationAddress, "https://example.test/device?code=AB12");
        EXPECT_EQ(view.account.accountMessage, "Connexion impossible.");
        EXPECT_TRUE(view.account.playerId.empty());
    }
}

// captureIndex is the index of a row: with 4, that row's key name gives way to the prompt, while
// row 6 keeps its own.
TEST(ClientMenuView, TheCapturedBindingRowAsksForAKey) {
    MenuContext w;
    w.ctx.settingsUi.captureIndex = 4;
    const MenuViewState view = BuildMenuViewState(w.ctx, false);
    // ASSERT ends the test here if the row count is wrong, before the indexing below could run
    // past the end.
    ASSERT_EQ(view.keyBindingRows.size(), 11u);
    EXPECT_TRUE(view.keyBindingRows[4].capturing);
    EXPECT_EQ(view.keyBindingRows[4].keyText, "Appuie sur une touche…");
    EXPECT_FALSE(view.keyBindingRows[6].capturing);
    EXPECT_EQ(view.keyBindingRows[6].keyText, "key1000");
}

// Enter, Down and PageDown are pressed in the same frame as Escape, yet only back is reported, so
// one frame cannot both leave a page and act on it.
TEST(ClientMenuView, ABackPressReportsNothingElseAndTabFollowsShift) {
    MenuContext w;
    w.input.Press(UiKey::Escape);
    w.input.Press(UiKey::Enter);
    w.input.Press(UiKey::Down);
    w.input.Press(UiKey::PageDown);
    MenuViewState view;
    ProjectMenuInput(view, w.ctx, true);
    EXPECT_TRUE(view.input.back);
    EXPECT_FALSE(view.input.accept);
    EXPECT_FALSE(view.input.next);
    EXPECT_FALSE(view.input.pointerDown);
    EXPECT_EQ(view.input.pageStep, 0);

    w.input.NextFrame();
    w.input.Press(UiKey::Tab);
    // A fresh view before each projection keeps flags set by the one before from passing for new
    // ones.
    view = MenuViewState{};
    ProjectMenuInput(view, w.ctx, false);
    EXPECT_TRUE(view.input.next);
    EXPECT_FALSE(view.input.directionalMove);
    // Shift is held, not pressed, and the frame is not advanced, so the Tab press above still
    // counts and now means previous instead of next.
    w.input.down.insert(UiKey::RightShift);
    view = MenuViewState{};
    ProjectMenuInput(view, w.ctx, false);
    EXPECT_TRUE(view.input.previous);
    EXPECT_FALSE(view.input.next);
    EXPECT_FALSE(view.input.directionalMove);

    w.input.NextFrame();
    // The pad's back button gives the same back as Escape and also marks the frame as navigated by
    // gamepad.
    w.input.pad.connected = true;
    w.input.pad.back = true;
    view = MenuViewState{};
    ProjectMenuInput(view, w.ctx, false);
    EXPECT_TRUE(view.input.back);
    EXPECT_TRUE(view.input.gamepadNavigated);
}

// The two keys cancel out when both are pressed in one frame, giving 0 as if neither were. Each
// row gets a new context, so no press carries over to the next.
TEST(ClientMenuView, PageDownAndPageUpMakeTheFramesPageStep) {
    const struct {
        std::vector<UiKey> keys;
        int step;
    } cases[] = {{{UiKey::PageDown}, 1}, {{UiKey::PageUp}, -1}, {{UiKey::PageDown, UiKey::PageUp}, 0}, {{}, 0}};
    for (const auto& c : cases) {
        MenuContext w;
        for (UiKey key : c.keys) w.input.Press(key);
        MenuViewState view;
        ProjectMenuInput(view, w.ctx, false);
        EXPECT_EQ(view.input.pageStep, c.step) << "expected step " << c.step;
    }
}

// The count is held between 1 and 50 and compared after clamping. Of the five stores, 0 becomes 1
// and is passed on, 1 changes nothing, 80 becomes 50 and is passed on, 50 changes nothing, and 7
// is passed on. The gamepad settings, by contrast, are handed over on each of the five stores.
TEST(ClientMenuView, ReplayKeepIsClampedAndTheReplaysToldOnlyOfAChange) {
    MenuContext w;
    RecordingReplay replay;
    w.ctx.replay = &replay;
    MenuViewState view = BuildMenuViewState(w.ctx, false);
    for (int keep : {0, 1, 80, 50, 7}) {
        view.replayKeep = keep;
        StoreMenuViewSettings(w.ctx, view);
    }
    EXPECT_EQ(replay.retentions, (std::vector<unsigned>{1, 50, 7}));
    EXPECT_EQ(w.ctx.settingsUi.replayKeep, 7);
    EXPECT_EQ(w.input.gamepadSettingsCalls, 5);
}

// Building the view has to work with a null runtime: API 0 is then reported as active, and neither
// Direct3D 11 nor Vulkan is offered.
TEST(ClientMenuView, WithoutARuntimeOnlyOpenGlIsSelectable) {
    MenuContext w;
    w.ctx.runtime = nullptr;
    const MenuViewState view = BuildMenuViewState(w.ctx, false);
    EXPECT_EQ(view.activeGraphicsApi, 0);
    EXPECT_TRUE(view.openGlSelectable);
    EXPECT_FALSE(view.direct3D11Selectable);
    EXPECT_FALSE(view.vulkanSelectable);
}

// The Video tab offers the APIs that start here, not every one built in.
TEST(ClientMenuView, TheVideoTabOffersOnlyTheApisThatStart) {
    // Vulkan is built in for each row, so only the start result and the tab differ. The start
    // result decides on tab 1; on tab 0 Vulkan is still reported as selectable although it does
    // not start.
    const struct {
        bool starts;
        int tab;
        bool offered;
    } cases[] = {{false, 1, false}, {true, 1, true}, {false, 0, true}};
    for (const auto& c : cases) {
        MenuContext w;
        w.ports.runtime.vulkanBuilt = true;
        w.ports.runtime.vulkanStarts = c.starts;
        w.ctx.settingsUi.settingsTab = c.tab;
        const MenuViewState view = BuildMenuViewState(w.ctx, false);
        EXPECT_EQ(view.vulkanSelectable, c.offered) << "starts " << c.starts << ", tab " << c.tab;
        EXPECT_TRUE(view.openGlSelectable);
    }
}

// The hook asks to quit in the same frame as the Escape press. Back replaces what the hook asked
// for even on page 0, where there is nowhere to go back to.
TEST(ClientMenuScreen, EscapeOnTheHomePageDoesNothing) {
    MenuContext w;
    w.render.onMenu = [](MenuViewState&, int, MenuActions& actions) { actions.quit = true; };
    w.Frame({UiKey::Escape});
    EXPECT_EQ(w.ctx.menu.currentPage, 0);
    EXPECT_EQ(w.ports.runtime.frameCap, 1);  // the replaced intents asked for no quit
}

// While captureIndex names a row, Escape belongs to the binding capture and page 5 stays. At -1 no
// row is being captured, and the same press leads to page 7.
TEST(ClientMenuScreen, BackLeadsWhereTheReturnRuleSaysUnlessABindingIsCaptured) {
    MenuContext w;
    w.ctx.menu.currentPage = 5;
    w.ctx.settingsUi.captureIndex = 2;
    w.Frame({UiKey::Escape});
    EXPECT_EQ(w.ctx.menu.currentPage, 5);
    w.ctx.settingsUi.captureIndex = -1;
    w.Frame({UiKey::Escape});
    EXPECT_EQ(w.ctx.menu.currentPage, 7);
    w.ctx.menu.currentPage = 13;
    w.Frame({UiKey::Escape});
    EXPECT_EQ(w.ctx.menu.currentPage, 7);
}

// menuSettingsPanel follows the page: it becomes 1 when page 3 opens and 0 again when page 5
// replaces it.
TEST(ClientMenuScreen, PageRequestsOpenTheSettingsPanelAndSkipPagesOfTheFlows) {
    MenuContext w;
    MenuPage request = 3;
    w.render.onMenu = [&](MenuViewState&, int, MenuActions& actions) { actions.requestedPage = request; };
    w.Frame();
    EXPECT_EQ(w.ctx.menu.currentPage, 3);
    EXPECT_EQ(w.ctx.menuSettingsPanel, 1);
    request = 5;
    w.Frame();
    EXPECT_EQ(w.ctx.menu.currentPage, 5);
    EXPECT_EQ(w.ctx.menuSettingsPanel, 0);
    // An administrator may open page 14 by the page guard, but a plain request from the menu is
    // still not followed, and page 5 stays.
    w.ctx.accountState.phase = AccountPhase::SignedIn;
    w.ctx.accountState.profile = application::accounts::Profile{"id", "Ann", true};
    request = 14;
    w.Frame();
    EXPECT_EQ(w.ctx.menu.currentPage, 5);
    // Page 8 is refused under update state 4, and a refused request leaves the current page as it
    // is.
    w.ctx.menu.updateState = 4;
    request = 8;
    w.Frame();
    EXPECT_EQ(w.ctx.menu.currentPage, 5);
}

// A hook marks the change by setting the view's returnPage to the page on show. The move from 7 to
// 8 then turns the empty trail into {7, 8}, and Escape goes back to 7 and cuts the 8.
TEST(ClientMenuScreen, AMarkedPageChangeKeepsTheBackTrail) {
    MenuContext w;
    w.ctx.menu.currentPage = 7;
    w.render.onMenu = [](MenuViewState& view, int, MenuActions& actions) {
        view.returnPage = view.currentPage;
        view.returnPageKnown = true;
        actions.requestedPage = 8;
    };
    w.Frame();
    EXPECT_EQ(w.ctx.menu.currentPage, 8);
    EXPECT_EQ(w.ctx.menu.backTrail, (std::vector<MenuPage>{7, 8}));
    // With the hook gone, Escape is the only thing asked for in the second frame.
    w.render.onMenu = nullptr;
    w.Frame({UiKey::Escape});
    EXPECT_EQ(w.ctx.menu.currentPage, 7);
    EXPECT_EQ(w.ctx.menu.backTrail, (std::vector<MenuPage>{7}));
}

// Until the shop's list is loaded, ownership cannot be checked, so aura and robot stay at -1 and
// 0. The hook skin is taken without waiting, and that accepted change is saved once.
TEST(ClientMenuScreen, OwnedItemsAreWornOnlyOnceTheShopKnowsThem) {
    MenuContext w;
    StubShop shop;
    w.ctx.shop = &shop;
    int32_t aura = 0xFFB457;
    uint8_t robot = 3;
    w.render.onMenu = [&](MenuViewState& view, int, MenuActions&) {
        view.equipped.aura = aura;
        view.equipped.robotAppearance = robot;
        view.equipped.hookSkin = 5;
    };
    w.Frame();
    EXPECT_EQ(w.ctx.menu.cosmetics.aura, -1);
    EXPECT_EQ(w.ctx.menu.cosmetics.robotAppearance, 0);
    EXPECT_EQ(w.ctx.menu.cosmetics.hookSkin, 5);
    EXPECT_EQ(w.ctx.menu.equipmentNotice, "Équipement sauvegardé");
    EXPECT_EQ(w.ports.settings.saves, 1);

    // With the list loaded and these two items in it, the aura and robot that were held back are
    // accepted when the hook asks for them again.
    w.ctx.shopState.view.loaded = true;
    w.ctx.shopState.view.owned = {"solar-aura", "astre"};
    w.Frame();
    EXPECT_EQ(w.ctx.menu.cosmetics.aura, 0xFFB457);
    EXPECT_EQ(w.ctx.menu.cosmetics.robotAppearance, 3);
    aura = 0x123456;  // not an aura anyone can own
    robot = 11;       // out of range: back to the default look
    w.Frame();
    // The two refusals end differently: an unknown aura leaves the one already worn, while a robot
    // out of range puts 0 in place of the 3.
    EXPECT_EQ(w.ctx.menu.cosmetics.aura, 0xFFB457);
    EXPECT_EQ(w.ctx.menu.cosmetics.robotAppearance, 0);
}

// A map repository that calls every map under "perso/" personal.
class PersonalFolder final : public application::MapRepositoryPort {
public:
    bool IsPersonal(const std::filesystem::path& path) const override {
        // rfind starting at position 0 can match only at the very start, so a "perso/" deeper in
        // the path does not count.
        return path.string().rfind("perso/", 0) == 0;
    }
    std::filesystem::path NormalizePath(const std::filesystem::path& path) const override { return path; }
    bool Exists(const std::filesystem::path&) const override { return true; }
    std::vector<std::filesystem::path> ListMapFiles(const std::filesystem::path&) const override { return {}; }
    bool Save(const application::MapDocument&, const std::filesystem::path&) const override { return false; }
    bool Load(application::MapDocument&, const std::filesystem::path&) const override { return false; }
    bool Remove(const std::filesystem::path&) const override { return false; }
};

TEST(ClientMenuCatalog, ShippedMapsAreNamedByTheirStemAndPersonalOnesKeepTheirName) {
    MenuContext w;
    PersonalFolder repository;
    w.ctx.setup.localMaps = std::make_shared<const std::vector<std::string>>(
        std::vector<std::string>{"maps/la-traverse.zmmap", "perso/la-traverse.zmmap", "maps/la-traverse.svg",
                                 "maps/ziv5.zmmap"});
    // The entry with this path, index 3, takes the map already loaded as its preview instead of
    // reading it again. The entry at index 0 starts without one.
    w.ctx.setup.config.mapPath = "maps/ziv5.zmmap";
    w.ctx.setup.selectedMap = std::make_shared<const core::GameMap>();
    RefreshMenuCatalog(w.ctx);
    const auto first = w.ctx.setup.catalog;
    ASSERT_EQ(first->size(), 4u);
    EXPECT_EQ((*first)[0].name, "Varuzod");
    EXPECT_EQ((*first)[2].name, "Varuzod");
    EXPECT_EQ((*first)[3].name, "ziv5");
    EXPECT_EQ((*first)[3].preview, w.ctx.setup.selectedMap);
    EXPECT_EQ((*first)[0].preview, nullptr);
    EXPECT_TRUE((*first)[1].shipped);  // without a repository every map counts as shipped

    // With a repository, the second refresh can tell the personal la-traverse from the shipped
    // one, so it keeps its own name and is no longer called shipped.
    w.ctx.mapRepository = &repository;
    RefreshMenuCatalog(w.ctx);
    EXPECT_EQ((*w.ctx.setup.catalog)[1].name, "la-traverse");
    EXPECT_FALSE((*w.ctx.setup.catalog)[1].shipped);
    EXPECT_EQ(first->size(), 4u);  // the earlier catalog lives on with its holders
}

// Three additions, one removal and one new addition make five saves, and toggling "a" off and on
// moves it from first to last. Indexes 3 and -1 lie outside the three maps, so they neither change
// the list nor save it.
TEST(ClientMenuCatalog, FavouritesToggleToTheEndAndStopAt128) {
    MenuContext w;
    w.ctx.setup.localMaps =
        std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"a", "b", "c"});
    for (int i : {0, 1, 2}) ToggleFavoriteMap(w.ctx, i);
    ToggleFavoriteMap(w.ctx, 0);
    ToggleFavoriteMap(w.ctx, 0);
    EXPECT_EQ(w.ctx.menu.favoriteMaps, (std::vector<std::string>{"b", "c", "a"}));
    ToggleFavoriteMap(w.ctx, 3);
    ToggleFavoriteMap(w.ctx, -1);
    EXPECT_EQ(w.ports.settings.saves, 5);

    // With 128 favourites "b" is not added, but the toggle still saves, which makes the sixth
    // save.
    w.ctx.menu.favoriteMaps.assign(128, "x");
    ToggleFavoriteMap(w.ctx, 1);
    EXPECT_EQ(w.ctx.menu.favoriteMaps.size(), 128u);
    EXPECT_EQ(w.ports.settings.saves, 6);

    // Without a settings store the toggle still changes the list in memory, and no status text is
    // set.
    w.ctx.settings = nullptr;
    w.ctx.menu.favoriteMaps.clear();
    ToggleFavoriteMap(w.ctx, 1);
    EXPECT_EQ(w.ctx.menu.favoriteMaps, (std::vector<std::string>{"b"}));
    EXPECT_TRUE(w.ctx.setup.statusText.empty());
}

// Loads every map but those named "bad", counting the reads.
class CountingMaps final : public application::MapRepositoryPort {
public:
    // Mutable because Load is const in the port. The path is recorded before the result is
    // decided, so failed reads are counted too.
    mutable std::vector<std::string> loads;
    std::filesystem::path NormalizePath(const std::filesystem::path& path) const override { return path; }
    bool Exists(const std::filesystem::path&) const override { return true; }
    std::vector<std::filesystem::path> ListMapFiles(const std::filesystem::path&) const override { return {}; }
    bool Save(const application::MapDocument&, const std::filesystem::path&) const override { return false; }
    bool Load(application::MapDocument&, const std::filesystem::path& path) const override {
        loads.push_back(path.string());
        return path.string() != "bad";
    }
    bool Remove(const std::filesystem::path&) const override { return false; }
};

struct PreviewContext : MenuContext {
    CountingMaps maps;
    // The paths have to be in localMaps before the refresh, which builds the catalog entries from
    // them.
    explicit PreviewContext(std::vector<std::string> paths) {
        ctx.mapRepository = &maps;
        ctx.setup.localMaps = std::make_shared<const std::vector<std::string>>(std::move(paths));
        RefreshMenuCatalog(ctx);
    }
    // Gives one flag for each entry in catalog order. It reads the current catalog on each call,
    // since loading previews publishes a new one instead of changing the old.
    std::vector<bool> Loaded() const {
        std::vector<bool> loaded;
        for (const auto& entry : *ctx.setup.catalog) loaded.push_back(entry.preview != nullptr);
        return loaded;
    }
};

// Each call reads at most two maps, and a failed read uses up one of the two: a and b, then bad
// and d, then e alone, which makes five. The indexes -1 and 99 are out of range and skipped, and f
// at index 5 is not among the visible ones, so it stays unloaded.
TEST(ClientMenuCatalogPreviews, VisibleEntriesLoadTwoAFrameAndFailuresAreNotRetried) {
    PreviewContext w({"a", "b", "bad", "d", "e", "f"});
    const std::vector<int> visible{-1, 0, 1, 2, 3, 4, 99};
    for (size_t expected : {2u, 4u, 5u}) {
        PrepareMenuCatalogPreviews(w.ctx, visible);
        EXPECT_EQ(w.maps.loads.size(), expected);
    }
    EXPECT_EQ(w.Loaded(), (std::vector<bool>{true, true, false, true, true, false}));
    EXPECT_TRUE((*w.ctx.setup.catalog)[2].previewFailed);
    // Everything shown is loaded or failed: the catalog is left as it is.
    const auto published = w.ctx.setup.catalog;
    PrepareMenuCatalogPreviews(w.ctx, visible);
    EXPECT_EQ(w.maps.loads.size(), 5u);
    EXPECT_EQ(w.ctx.setup.catalog, published);
}

TEST(ClientMenuCatalogPreviews, OnlyTheShownAndTheSelectedMapKeepTheirPreviews) {
    PreviewContext w({"a", "b", "c", "d"});
    w.ctx.setup.selectedMapIndex = 0;
    PrepareMenuCatalogPreviews(w.ctx, {0, 1});
    const auto earlier = w.ctx.setup.catalog;
    // Showing c and d drops the preview of b, while a keeps its own because it is the selected
    // map.
    PrepareMenuCatalogPreviews(w.ctx, {2, 3});
    EXPECT_EQ(w.Loaded(), (std::vector<bool>{true, false, true, true}));
    // The catalog handed out before is never changed in place.
    EXPECT_NE((*earlier)[1].preview, nullptr);
    // Nothing to load: nothing is pruned either.
    PrepareMenuCatalogPreviews(w.ctx, {3});
    EXPECT_EQ(w.Loaded(), (std::vector<bool>{true, false, true, true}));
}

// A context in play, just paused by the Escape press still held.
struct PausedContext : MenuContext {
    // The pause is not armed yet: a frame with Escape let go has to come first, or the press that
    // opened the pause would close it at once.
    PausedContext() {
        ctx.session.joined = true;
        ctx.session.localPlayerSlot = 0;
        ctx.screen = 3;
        input.down.insert(UiKey::Escape);
    }
    // Changes only the held keys and runs no frame, so the pause is armed by the next Frame and
    // not by this call.
    void Release() { input.down.erase(UiKey::Escape); }
    // One whole press: Escape is both held and newly pressed for the frame, then let go with no
    // frame after it. A test must run a Frame before the next Back can count.
    void Back() {
        input.down.insert(UiKey::Escape);
        Frame({UiKey::Escape});
        Release();
    }
};

// Back closes the open panel, then the leave question, then the pause itself, one layer for each
// press that counts.
TEST(ClientMenuPause, TheOpeningPressDoesNotCloseThePauseAndBackUnwindsOneLayer) {
    PausedContext w;
    w.Frame({UiKey::Escape});
    EXPECT_EQ(w.ctx.screen, 3);
    w.Release();
    w.Frame();
    EXPECT_TRUE(w.ctx.pauseArmed);

    w.ctx.pausePanel = 1;
    w.Back();
    EXPECT_EQ(w.ctx.pausePanel, 0);
    EXPECT_EQ(w.ctx.screen, 3);
    w.Back();  // still disarmed: the key must be released once more
    EXPECT_EQ(w.ctx.screen, 3);
    // This frame without the key arms the pause again; without it the next Back would be ignored
    // like the one above.
    w.Frame();
    w.ctx.pauseConfirmLeave = true;
    w.Back();
    EXPECT_FALSE(w.ctx.pauseConfirmLeave);
    EXPECT_EQ(w.ctx.screen, 3);
    w.Frame();
    // No layer is left, so this press closes the pause, moves on to screen 4 and sets
    // playEntryPending.
    w.Back();
    EXPECT_EQ(w.ctx.screen, 4);
    EXPECT_TRUE(w.ctx.playEntryPending);
}

// The first frame passes the normal 0.016 seconds to the overlay. Once simulationPaused is set it
// gets 0, so whatever advances by that time stands still.
TEST(ClientMenuPause, APausedServerFreezesTheOverlaysFrameTime) {
    PausedContext w;
    w.Release();
    w.Frame();
    w.ctx.setup.simulationPaused = true;
    w.Frame();
    EXPECT_EQ(w.render.pauseFrameTimes, (std::vector<float>{0.016f, 0.0f}));
}

// The first request to leave only raises the question. The second, made while it is pending, ends
// the session and goes to screen 0, and it clears the question so that a later pause does not
// start with it already open.
TEST(ClientMenuPause, LeavingNeedsAConfirmationAndReturnsToTheMenu) {
    PausedContext w;
    w.Release();
    w.render.onPause = [](MenuViewState&, int, PauseOverlayActions& actions) { actions.leave = true; };
    w.Frame();
    EXPECT_TRUE(w.ctx.pauseConfirmLeave);
    EXPECT_EQ(w.ctx.screen, 3);
    w.render.onPause = [](MenuViewState& view, int, PauseOverlayActions& actions) {
        EXPECT_TRUE(view.leaveConfirmationPending);
        actions.leave = true;
    };
    w.Frame();
    EXPECT_EQ(w.ctx.screen, 0);
    EXPECT_FALSE(w.ctx.session.joined);
    EXPECT_FALSE(w.ctx.pauseConfirmLeave);
}

TEST(ClientMenuPause, PauseIsAskedByItsBindingOrEscapeAndSensitivityHasTwoDecimals) {
    MenuContext w;
    EXPECT_FALSE(IsPauseRequested(w.ctx));
    w.input.bindingsPressed.insert(GameplayBinding::Pause);
    EXPECT_TRUE(IsPauseRequested(w.ctx));
    // A new frame starts between the two checks, so the second answer rests on Escape and not on
    // the binding pressed before.
    w.input.NextFrame();
    w.input.Press(UiKey::Escape);
    EXPECT_TRUE(IsPauseRequested(w.ctx));
    SettingsUiState settings;
    settings.mouseSensitivity = 1.5f;
    SyncSensitivityText(settings);
    EXPECT_EQ(settings.mouseSensitivityText, "1.50");
}

struct ConnectingContext : MenuContext {
    RecordingNetwork* net = nullptr;
    ConnectingContext() {
        auto owned = std::make_unique<RecordingNetwork>();
        // The pointer is taken before the move, since owned is empty afterwards. ctx owns the
        // network from then on, so net is usable only while ctx keeps it; the cancelling test
        // still reads it after the return to the menu.
        net = owned.get();
        ctx.network = std::move(owned);
        ctx.screen = 2;
        ctx.statusMessage = "Connexion à 127.0.0.1…";
    }
    // Hides MenuContext::Frame, so tests on this context run the connecting handler instead of the
    // menu screens.
    void Frame(std::initializer_list<UiKey> keys = {}) {
        input.NextFrame();
        for (UiKey key : keys) input.Press(key);
        HandleConnectingScreen(ctx);
    }
};

// Received and cached bytes are added and capped at the total: 2 + 1.5 would be 3.5, but the line
// shows 3.00 of 3.00, in units of 1048576 bytes.
TEST(ClientMenuConnecting, TheTransferLineCapsTheAvailableBytesAtTheTotal) {
    ConnectingContext w;
    w.net->progress.active = true;
    w.net->progress.total_bytes = 3 * 1048576;
    w.net->progress.received_bytes = 2 * 1048576;
    w.net->progress.cached_bytes = 1048576 + 524288;
    w.net->progress.cached_files = 4;
    w.Frame();
    EXPECT_EQ(w.ctx.statusMessage, "Chargement de la carte : 3.00 / 3.00 Mo (4 fichiers en cache)");
    EXPECT_EQ(w.render.connectingTexts.back(), w.ctx.statusMessage);

    // An active transfer whose total is still 0 must give a readable line with zeros.
    w.net->progress = {};
    w.net->progress.active = true;
    w.Frame();
    EXPECT_EQ(w.ctx.statusMessage, "Chargement de la carte : 0.00 / 0.00 Mo (0 fichiers en cache)");

    // The transfer is still marked active here, but while the arena is being prepared that status
    // line must not be overwritten by the transfer's.
    w.ctx.statusMessage = "Preparing arena: 1 / 2...";
    w.ctx.session.arenaPreparationRunning = true;
    w.ctx.session.primingInputSent = true;
    w.Frame();
    EXPECT_EQ(w.ctx.statusMessage, "Preparing arena: 1 / 2...");
}

// The error text becomes the status message word for word. Nothing is drawn in that frame, as the
// context has already left the connecting screen.
TEST(ClientMenuConnecting, ATransferErrorReturnsToTheMenuWithItsOwnWords) {
    ConnectingContext w;
    w.net->progress.error = "Carte refusée : trop grande";
    w.Frame();
    EXPECT_EQ(w.ctx.screen, 0);
    EXPECT_EQ(w.ctx.statusMessage, "Carte refusée : trop grande");
    EXPECT_TRUE(w.render.draws.empty());
}

// Runs once with an Escape press and once with the attempt view answering true. The plain frame
// before either shows that the attempt goes on when nobody cancels it.
TEST(ClientMenuConnecting, BackOrTheConnectionViewCancelsTheAttempt) {
    for (bool byView : {false, true}) {
        ConnectingContext w;
        w.ctx.matchmakingState.admissionInProgress = true;
        w.Frame();
        EXPECT_EQ(w.ctx.screen, 2);
        if (byView) {
            w.render.onAttempt = [](const MenuViewState&) { return true; };
            w.Frame();
        } else {
            w.Frame({UiKey::Escape});
        }
        EXPECT_EQ(w.ctx.screen, 0);
        EXPECT_EQ(w.ctx.statusMessage, "Connexion interrompue.");
        EXPECT_FALSE(w.ctx.matchmakingState.admissionInProgress);
        // One shutdown is required, but more are allowed, so the way out may shut the network down
        // again.
        EXPECT_GE(w.net->shutdowns, 1);
    }
}

// An error text takes the place of the counts: the second case also stands at 3 of 12, but its
// line gives only the failure.
TEST(ClientMenuConnecting, ArenaPreparationStatus) {
    EXPECT_EQ(Preparation(3, 12).StatusText(), "Preparing arena: 3 / 12...");
    EXPECT_EQ(Preparation(3, 12, "no memory").StatusText(), "Arena preparation failed: no memory");
}

}  // namespace
