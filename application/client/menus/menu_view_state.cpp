/*
 * Copies the client's state into a fresh view for each drawn frame and takes the edited settings
 * back afterwards. Building reads the context without changing it, and a missing port leaves a
 * default or a fallback value in the view. Most fields are plain copies, but the graphics choices
 * are worked out from view fields that must be filled first. Input is reduced to menu intents,
 * with a back press shutting out the rest. The storing step covers the fields edited directly in
 * the view; other changes arrive as settings actions.
 */
#include "application/client/menus/menu_view_state.h"

#include <algorithm>

#include "application/client/menus/menu_pages.h"
#include "application/client/online/managed_match_flow.h"
#include "application/client/online/profile_flow.h"
#include "application/client/session/client_flows.h"
#include "application/client/session/network_stats.h"
#include "application/client/session/service_ports.h"
#include "application/client/settings/client_settings_flow.h"
#include "application/client/settings/gamepad_input.h"
#include "application/client/settings/gameplay_bindings.h"
#include "application/client/tutorial/local_sessions.h"
#include "application/clock_port.h"
#include "application/i18n.h"

namespace application::client {

// These values last until BuildMenuViewState replaces the whole session setup with the one in the
// context.
MenuViewState::MenuViewState() {
    sessionSetup.config.serverName = "My local game";
    sessionSetup.config.maxPlayers = 1;
}

}  // namespace application::client

namespace application::client::internal {
namespace {

constexpr int kVideoTab = 1;
constexpr int kMinReplayKeep = 1;
constexpr int kMaxReplayKeep = 50;

// Uses the input port without a check, so callers must have ruled out null first, as
// ProjectMenuInput does.
bool Pressed(const ClientContext& ctx, UiKey key) { return ctx.input->IsKeyPressed(key); }

void FillAccount(MenuViewState& view, const ClientContext& ctx) {
    AccountView& account = view.account;
    const ClientAccountState& state = ctx.accountState;
    account.canPlayLocal = CanPlayLocal(state);
    account.canPlayPublic = CanPlayPublic(state);
    account.isAdministrator = IsAdministrator(state);
    // Without a clock the time passed is -1. With no fresh response the age in the view is -1 as
    // well, which keeps "unknown" apart from a real age of 0 ms.
    const std::optional<uint32_t> responseMs =
        FreshHubHttpResponseMs(state, ctx.clock != nullptr ? ctx.clock->NowSeconds() : -1.0);
    account.hubResponseAgeMs = responseMs ? static_cast<int64_t>(*responseMs) : -1;
    account.accountState = static_cast<int>(state.phase);
    account.verificationAddress = state.verificationLink;
    account.accountMessage = state.message;
    if (state.storedSignInLost) {
        // Whatever the service answered since, the player still learns why the sign-in is gone.
        const std::string lost = i18n::Translate("The stored sign-in could not be read. Sign in again.");
        // The notice stands alone when there is no other message and goes in front of a different
        // one. If the message already is the notice, it stays as it is, so the text is not shown
        // twice.
        if (state.message.empty()) {
            account.accountMessage = lost;
        } else if (state.message != lost) {
            account.accountMessage = lost + " " + state.message;
        }
    }
    // With no profile the id and the name stay empty in the fresh view.
    if (state.profile) {
        account.playerId = state.profile->id;
        account.displayName = state.profile->displayName;
    }
}

// Reads the settings tab and the chosen and active APIs from the view, so the caller must fill
// those three first.
void SelectGraphicsApis(MenuViewState& view, const ClientContext& ctx) {
    view.graphicsRestartAllowed = GraphicsRestartAllowed(ctx);
    view.openGlSelectable = true;
    // A stored value outside 0 to 2 is compared as the nearest valid one: 7 counts as 2. The view
    // itself keeps the stored value.
    const int chosen = std::clamp(view.graphicsApi, 0, 2);
    view.apiChangePending = ctx.runtime != nullptr && view.graphicsRestartAllowed && view.settingsTab == kVideoTab &&
                            chosen != view.activeGraphicsApi;
    // While the Video tab shows, every API built into the client is probed
    // (once a run) and only those that start are offered: a built API that
    // cannot start here was listed, and its choice led to a fallback.
    const bool probing = ctx.runtime != nullptr && view.graphicsRestartAllowed && view.settingsTab == kVideoTab;
    // The active API is always offered, without asking the runtime. For example, with 0 active and
    // 1 built but unable to start, 1 is offered on the other tabs and withdrawn once the Video tab
    // probes it.
    const auto selectable = [&](int api) {
        if (api == view.activeGraphicsApi) return true;
        if (ctx.runtime == nullptr || !ctx.runtime->IsGraphicsBackendBuilt(api)) return false;
        return !probing || ctx.runtime->IsGraphicsBackendAvailable(api);
    };
    view.direct3D11Selectable = selectable(1);
    view.vulkanSelectable = selectable(2);
}

// Rows follow the binding index, the same number that captureIndex uses. A row being captured
// shows the prompt in place of its key, and without an input port the other key texts stay empty.
void FillKeyBindingRows(MenuViewState& view, const ClientContext& ctx) {
    const SettingsUiState& settings = ctx.settingsUi;
    view.keyBindingRows.reserve(kGameplayBindingCount);
    for (int i = 0; i < kGameplayBindingCount; ++i) {
        KeyBindingViewEntry row;
        row.label = GameplayBindingLabel(i);
        // A negative captureIndex means no capture is running and matches no row.
        row.capturing = i == settings.captureIndex;
        if (row.capturing) {
            row.keyText = i18n::Translate("Appuie sur une touche…");
        } else if (ctx.input != nullptr) {
            row.keyText = ctx.input->DescribeInputBinding(GameplayBindingKeyCode(settings.keyBindings, i));
        }
        view.keyBindingRows.push_back(std::move(row));
    }
}

}  // namespace

MenuViewState BuildMenuViewState(const ClientContext& ctx, bool pointerDown) {
    const MenuUiState& menu = ctx.menu;
    const SettingsUiState& settings = ctx.settingsUi;
    const MenuPage page = menu.currentPage;
    MenuViewState view;
    view.currentPage = page;

    view.favouriteMaps = menu.favoriteMaps;
    view.equipped = EffectiveClientCosmetics(ctx);
    view.equipmentNotice = menu.equipmentNotice;
    view.mapsReturnPage = menu.mapsReturnPage;
    view.signInReturnPage = menu.signInReturnPage;
    // On the other screens the return page stays unknown, so DrawMenuScreenUi cannot ask to keep
    // the back trail there.
    if (ctx.screen == kMenuScreen) {
        view.returnPage = MenuReturnPage(ctx);
        view.returnPageKnown = true;
    }

    view.settingsTab = settings.settingsTab;
    view.settingsNotice = settings.settingsNotice;
    view.language = settings.language;
    if (ctx.display != nullptr) {
        view.screenWidth = ctx.display->ScreenWidth();
        view.screenHeight = ctx.display->ScreenHeight();
    }
    view.resolutionConfirmSeconds = WindowResolutionConfirmSeconds(ctx);
    view.tabAwaitingReset = settings.tabAwaitingReset;

    view.account.hasAccountService = ctx.account != nullptr;
    view.matchmaking = ctx.matchmakingState.view;
    // Without a clock the time of receipt stands in for now, so no time appears to have passed
    // since the match state came in.
    const double now = ctx.clock != nullptr ? ctx.clock->NowSeconds() : ctx.managedMatch.receivedAt;
    view.managedMatch = ProjectManagedMatch(ctx.managedMatch, now);
    // The history can be long, so it is copied just for the pages listed here. The equipment page
    // gets the summary alone, and the remaining pages an empty profile.
    if (page == kEquipmentPage) {
        view.profile.summary = ctx.profileState.summary;
    } else if (page == 6 || page == 10 || page == 11 || page == 13) {
        view.profile = BuildPlayerProfileView(ctx.profileState);
    }
    if (page == kDevelopmentServersPage) view.developmentServers = ctx.developmentServers.view;
    // The full shop view has to be copied before the enabled flag is set further down, because the
    // copy would overwrite that flag.
    if (page == kEquipmentPage || page == kShopPage) {
        view.shop = ctx.shopState.view;
    } else {
        // The header's account box shows the balance on every page: with it go
        // its currency and the two flags that say whether it is known yet.
        view.shop.busy = ctx.shopState.view.busy;
        view.shop.loaded = ctx.shopState.view.loaded;
        view.shop.currency = ctx.shopState.view.currency;
        view.shop.balance = ctx.shopState.view.balance;
    }
    // The shop is offered whenever the client has one, a player signed in or
    // not: the flow's own flag is set only once it polls for a player.
    view.shop.enabled = ctx.shop != nullptr;
    FillAccount(view, ctx);

    view.releaseInfo = ctx.releaseInfo;
    view.pageScroll = menu.pageScroll;
    view.tutorial = BuildTutorialView(ctx);

    view.updateState = menu.updateState;
    view.updateVersion = menu.updateVersion;
    view.updateMessage = menu.updateMessage;
    view.updatePercent = menu.updatePercent;
    view.playMode = menu.playMode;
    view.tutorialChapter = menu.tutorialChapter;
    view.sessionSetup = ctx.setup;
    view.nickname = menu.nickname;
    view.serverAddress = menu.serverAddress;

    // The view has one focus field for two stored ones, the menu's and the settings'. The
    // settings' focus is shown wherever the settings form can be drawn, including over a paused
    // game. After a menu frame the result is written back to both.
    const bool settingsShown = ctx.screen == kSettingsScreen || ctx.screen == kPausedScreen || page == kSettingsPage;
    view.focusedTextField = settingsShown ? settings.focusedTextField : menu.focusedTextField;
    view.statusMessage = ctx.statusMessage;
    view.mouseSensitivity = settings.mouseSensitivity;
    view.mouseSensitivityText = settings.mouseSensitivityText;
    view.maxAimDistance = settings.maxAimDistance;
    view.maxAimDistanceText = settings.maxAimDistanceText;
    // Without a display port the view keeps its own default window mode.
    view.windowMode = ctx.display != nullptr ? ctx.display->GetWindowMode() : view.windowMode;
    view.graphicsApi = settings.graphicsApi;
    view.activeGraphicsApi = ctx.runtime != nullptr ? ctx.runtime->ActiveGraphicsBackend() : 0;

    // Must come after the settings tab, the chosen API and the active API are set above; earlier,
    // it would judge the view's defaults.
    SelectGraphicsApis(view, ctx);
    view.replayKeep = settings.replayKeep;
    view.accountSyncEnabled = ctx.accountSync;
    view.preferencesSyncStatus = PreferencesSyncStatusText(ctx.preferencesSync.status);
    view.showFps = settings.showFps;
    view.showDebugUi = settings.showDebugUi;

    ProjectMenuInput(view, ctx, pointerDown);
    view.gamepad = settings.gamepad;
    if (ctx.input != nullptr) view.gamepadName = ctx.input->GetGamepadName();
    view.particles = settings.particlesEnabled;
    view.bloom = settings.bloomEnabled;
    view.crt = settings.crtEnabled;
    view.lightShadowQuality = settings.lightShadowQuality;
    view.renderScalePercent = settings.renderScalePercent;
    view.frameRateLimitIndex = settings.frameRateLimitIndex;
    view.adaptiveSync = settings.adaptiveSync;
    view.volumes = settings.volumes;
    view.settingsScroll = ctx.settingsScroll;
    view.cameraShake = ctx.cameraShake;
    view.textSharpness = settings.textSharpness;
    view.reduceMenuMotion = settings.reduceMenuMotion;
    view.bindingNotice = settings.bindingNotice;

    FillKeyBindingRows(view, ctx);
    return view;
}

// The pointer position is filled even without an input port; everything else then keeps its idle
// default.
void ProjectMenuInput(MenuViewState& view, const ClientContext& ctx, bool pointerDown) {
    view.pointer = ctx.uiPointer;
    if (ctx.input == nullptr) return;
    const GamepadFrame& pad = ctx.input->GetGamepadFrame();
    view.gamepadConnected = pad.connected;
    MenuInput& input = view.input;
    input.back = Pressed(ctx, UiKey::Escape) || pad.back;
    // Back shuts out all other input of the frame: a click or an Enter made together with Escape
    // is not reported, and the pointer counts as up. The gamepad flag still tells which device was
    // used.
    if (input.back) {
        input.gamepadNavigated = pad.back;
        return;
    }
    input.pointerDown = pointerDown;
    input.primaryPressed = ctx.input->IsMouseButtonPressed(UiMouseButton::Primary);
    input.primaryReleased = ctx.input->IsMouseButtonReleased(UiMouseButton::Primary);
    // Set just on the frame of the press; at other times it stays unset, which stands for the
    // pointer's position.
    if (input.primaryPressed) input.pressPoint = ctx.input->GetMousePressPosition(UiMouseButton::Primary);
    if (input.primaryReleased) input.releasePoint = ctx.input->GetMouseReleasePosition(UiMouseButton::Primary);
    const bool tab = Pressed(ctx, UiKey::Tab);
    const bool shift = ctx.input->IsKeyDown(UiKey::LeftShift) || ctx.input->IsKeyDown(UiKey::RightShift);
    // Tab steps forward and Shift+Tab back, while the arrows and the gamepad ignore Shift.
    input.next = Pressed(ctx, UiKey::Down) || (tab && !shift) || pad.navigate_down;
    input.previous = Pressed(ctx, UiKey::Up) || (tab && shift) || pad.navigate_up;
    input.accept = Pressed(ctx, UiKey::Enter) || pad.accept;
    input.right = pad.navigate_right || Pressed(ctx, UiKey::Right);
    input.left = pad.navigate_left || Pressed(ctx, UiKey::Left);
    // Keyboard moves leave this false, so it tells the gamepad apart when both devices give the
    // same intent.
    input.gamepadNavigated = pad.navigate_down || pad.navigate_up || pad.navigate_right || pad.navigate_left || pad.accept;
    // Tab sets next or previous too but is no directional move. Tab and Down pressed in one frame
    // therefore give next without this flag.
    input.directionalMove = !tab && (input.next || input.previous || input.right || input.left);
    // Pressing both keys in one frame cancels out: 1 - 1 gives 0.
    input.pageStep = (Pressed(ctx, UiKey::PageDown) ? 1 : 0) - (Pressed(ctx, UiKey::PageUp) ? 1 : 0);
}

// Overwrites the stored values with the view's, so a change made to these fields between building
// the view and this call is lost. Switches such as particles, bloom and CRT are not copied here,
// as they come back as toggles in SettingsActions.
void StoreMenuViewSettings(ClientContext& ctx, const MenuViewState& view) {
    SettingsUiState& settings = ctx.settingsUi;
    ctx.menu.serverAddress = view.serverAddress;
    // Cleaned up before it is stored and handed to the input port, so both work with the same
    // values.
    settings.gamepad = SanitizeGamepadSettings(view.gamepad);
    if (ctx.input != nullptr) ctx.input->SetGamepadSettings(settings.gamepad);
    settings.mouseSensitivity = view.mouseSensitivity;
    settings.mouseSensitivityText = view.mouseSensitivityText;
    settings.maxAimDistance = view.maxAimDistance;
    settings.maxAimDistanceText = view.maxAimDistanceText;
    settings.focusedTextField = view.focusedTextField;
    settings.frameRateLimitIndex = view.frameRateLimitIndex;
    const int keep = std::clamp(view.replayKeep, kMinReplayKeep, kMaxReplayKeep);
    // Compares the clamped value, so retention is set again just when it really changes. An edit
    // to 80 is stored as 50, and an edit to 0 while 1 is stored does nothing.
    if (keep != settings.replayKeep) {
        settings.replayKeep = keep;
        if (ctx.replay != nullptr) ctx.replay->SetRetention(static_cast<unsigned>(keep), {});
    }
    settings.volumes = view.volumes;
    // Camera shake and the settings scroll live in the context itself, not in the settings state
    // like their neighbours.
    ctx.cameraShake = view.cameraShake;
    settings.textSharpness = view.textSharpness;
    ctx.settingsScroll = view.settingsScroll;
}

}  // namespace application::client::internal
