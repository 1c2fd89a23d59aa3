/*
 * Runs the pause screen one frame at a time while the match can go on behind it.
 * HandlePausedScreen reads the back key, advances the match with an idle input, draws the overlay,
 * and only then turns the reported actions into state changes and commands. Drawing works on a
 * copy: a view is built from the context, the renderer edits it, and the edits are stored back
 * afterwards. The host panel edits ctx.setup.config, which is reset to activeLocalSession when
 * that panel is toggled or closed with back.
 */
#include "application/client/menus/menu_pages.h"
#include "application/client/menus/menu_screens.h"
#include "application/client/menus/menu_view_state.h"
#include "application/client/prediction/prediction_frame.h"
#include "application/client/session/arena_sync.h"
#include "application/client/session/client_flows.h"
#include "application/client/session/client_session.h"
#include "application/client/session/network_stats.h"
#include "application/client/settings/client_settings_flow.h"
#include "application/client/settings/client_settings_mapper.h"
#include "application/client/tutorial/local_sessions.h"
#include "application/client/view/hud_updates.h"
#include "application/client/view/ui_queries.h"

namespace application::client::internal {
namespace {


// The setup shown in the host panel goes back to what the server runs.
void RestoreRunningSetup(ClientContext& ctx) { ctx.setup.config = ctx.activeLocalSession; }

// The match goes on behind the overlay with an idle input, unless the
// server paused it.
void KeepMatchRunning(ClientContext& ctx, float dt, bool paused) {
    // Only interpolation and prediction stop with the server. Diagnostics, the rendered world, the
    // spectator view and the HUD are refreshed in both cases.
    if (!paused) AdvanceInterpolation(ctx.session.interpolation, dt);
    UpdateClientNetworkDiagnostics(ctx.session, ClockNow(ctx));
    const GameplayInput idle{};
    if (!paused) UpdateLocalPredictionFrame(ctx, idle, dt);
    (void)RefreshRenderedWorld(ctx);
    UpdateSpectatorView(ctx, 0);
    UpdateHudForIngameFrame(ctx, idle, dt);
    RefreshTutorialHud(ctx);
}

// Closes every panel and clears the leave confirmation, so the next pause opens on its main page.
// Host panel edits that were not applied are dropped here when a local session runs.
void Resume(ClientContext& ctx) {
    ctx.pauseConfirmLeave = false;
    KeepSettingsSaved(ctx, false);
    ctx.setup.hostPanelOpen = false;
    ctx.pausePanel = 0;
    if (ctx.localSessionRunning) RestoreRunningSetup(ctx);
    SendSessionCommand(ctx, SessionCommand::Resume, false);
    PrimeGameplaySession(ctx);
    ctx.screen = kInGameScreen;
    ctx.playEntryPending = true;
}

// Works in two steps: the first call only sets pauseConfirmLeave and returns, the second one
// really ends the session and goes to the menu.
void Leave(ClientContext& ctx) {
    if (!ctx.pauseConfirmLeave) {
        ctx.pauseConfirmLeave = true;
        return;
    }
    ctx.pauseConfirmLeave = false;
    KeepSettingsSaved(ctx, false);
    ctx.pausePanel = 0;
    ResetClientSession(ctx);
    StopLocalSession(ctx);
    ctx.statusMessage.clear();
    ctx.screen = kMenuScreen;
}

}  // namespace

bool HandlePausedScreen(ClientContext& ctx) {
    if (IsDebugOverlayTogglePressed(ctx)) ctx.settingsUi.showDebugUi = !ctx.settingsUi.showDebugUi;
    EnsureGameplayBindingsInitialized(ctx);
    // Kept from before drawing and back handling, since both the dialog and the panel toggle below
    // need the panel the player saw.
    const int panelAtEntry = ctx.pausePanel;
    const float dt = GetClampedUiFrameTime(ctx);
    const bool held = IsBackNavigationHeld(ctx);
    const bool back = IsBackNavigationPressed(ctx);
    const bool comfort = BeginComfortFieldFrame(ctx.settingsUi, panelAtEntry != 0, back);
    const bool pointerDown = IsUiPrimaryPointerDown(ctx);
    // Back counts only after the key has been seen released once, so the press that opened this
    // screen cannot also close it. Each back step that closes something disarms it again.
    if (!ctx.pauseArmed && !held) ctx.pauseArmed = true;

    // Read before drawing because DrawPauseOverlayUi replaces ctx.setup; the match step and the
    // overlay thus use the same value.
    const bool paused = ctx.setup.simulationPaused;
    KeepMatchRunning(ctx, dt, paused);
    PauseOverlayActions actions = DrawPauseOverlayUi(ctx, pointerDown, paused ? 0.0f : dt);
    if (HandleSettingsDialog(ctx, actions.settings, panelAtEntry != 0, back)) return true;

    // One back press undoes one level: first the leave confirmation, then the host panel, then the
    // settings panel, and with nothing open it resumes.
    if (back && !comfort && ctx.pauseArmed && ctx.settingsUi.captureIndex < 0) {
        if (ctx.pauseConfirmLeave) {
            ctx.pauseConfirmLeave = false;
            ctx.pauseArmed = false;
            // Returns at once, so an overlay action reported in the same frame is dropped together
            // with the confirmation.
            return true;
        }
        if (ctx.setup.hostPanelOpen) {
            ctx.setup.hostPanelOpen = false;
            RestoreRunningSetup(ctx);
            ctx.pauseArmed = false;
        } else if (ctx.pausePanel != 0) {
            ctx.pausePanel = 0;
            ctx.pauseArmed = false;
        } else {
            actions.resume = true;
        }
    }
    if (actions.settingsPanel >= 0) {
        ctx.setup.hostPanelOpen = false;
        // Panel 0 is a toggle: from panel 0 it opens 1, from panel 2 it goes back to 0. A positive
        // value selects that panel directly, and a negative one never gets here.
        ctx.pausePanel = actions.settingsPanel == 0 ? (panelAtEntry == 0 ? 1 : 0) : actions.settingsPanel;
    }
    ApplySettingsActions(ctx, actions.settings);
    if (actions.settings.requestReturn) ctx.pausePanel = 0;
    if (actions.manageGame && ctx.setup.isHost) {
        ctx.setup.hostPanelOpen = !ctx.setup.hostPanelOpen;
        RestoreRunningSetup(ctx);
        ctx.pausePanel = 0;
        RefreshLocalMaps(ctx);
    }
    if (actions.refreshLocalMaps) RefreshLocalMaps(ctx);
    if (actions.selectLocalMap >= 0) SelectLocalMap(ctx, actions.selectLocalMap);
    if (actions.applyAndRestart) SendSessionCommand(ctx, SessionCommand::Apply, true);
    if (actions.restart) SendSessionCommand(ctx, SessionCommand::Restart, true);
    if (actions.restartExercise) SendTutorialCommand(ctx, tutorial::Command::Restart, 0);
    if (actions.skipExercise) SendTutorialCommand(ctx, tutorial::Command::Skip, 0);
    if (actions.tutorialChapter >= 0) SendTutorialCommand(ctx, tutorial::Command::SelectChapter, actions.tutorialChapter);
    if (actions.resume) {
        Resume(ctx);
        // Resume wins when leave is reported in the same frame.
        return true;
    }
    if (actions.leave) Leave(ctx);
    return true;
}

PauseOverlayActions DrawPauseOverlayUi(ClientContext& ctx, bool pointerDown, float dt) {
    MenuViewState view = BuildMenuViewState(ctx, pointerDown);
    view.leaveConfirmationPending = ctx.pauseConfirmLeave;
    PauseOverlayActions actions;
    if (ctx.render == nullptr) return actions;
    ctx.render->RenderPausedGame(ctx.session.rendered, ctx.session.mapVisual, ctx.session.localPlayerSlot, ctx.hud, dt,
                                 view, ctx.pausePanel, actions);
    // The setup is taken over whole, so any change made to ctx.setup between building the view and
    // this line would be lost.
    ctx.setup = view.sessionSetup;
    StoreMenuViewSettings(ctx, view);
    return actions;
}

// Unlike the pause overlay, this stores only the settings; view.sessionSetup is not copied back.
SettingsActions DrawSettingsScreenUi(ClientContext& ctx, bool pointerDown) {
    MenuViewState view = BuildMenuViewState(ctx, pointerDown);
    SettingsActions actions;
    if (ctx.render == nullptr) return actions;
    ctx.render->RenderSettings(view, actions);
    StoreMenuViewSettings(ctx, view);
    return actions;
}

bool IsPauseRequested(const ClientContext& ctx) {
    // Escape is tested beside the binding, so it asks for a pause whatever key the Pause binding
    // holds.
    return ctx.input != nullptr &&
           (ctx.input->IsGameplayBindingPressed(GameplayBinding::Pause) || ctx.input->IsKeyPressed(UiKey::Escape));
}

}  // namespace application::client::internal
