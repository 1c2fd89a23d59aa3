/*
 * Applies what the player does on the settings screen to the client state and its ports, and saves
 * the result. HandleSettingsScreen draws a frame and collects its actions; an open dialog takes
 * them first through HandleSettingsDialog, otherwise ApplySettingsActions changes the values and
 * passes on to HandleSettingsCommands for tabs, section resets, window sizes and restarts. Two
 * dialogs exist, the window-size preview and the section-reset question, and both live in
 * settingsUi, as does the key capture, so each can span several frames.
 * PollWindowResolutionPreview ends a preview whose time has run out.
 */
#include "application/client/settings/client_settings_flow.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "application/client/i18n/format.h"
#include "application/client/i18n/translate.h"
#include "application/client/menus/menu_screens.h"
#include "application/client/session/client_flows.h"
#include "application/client/settings/client_settings_mapper.h"
#include "application/client/settings/gameplay_bindings.h"
#include "application/client/view/ui_queries.h"
#include "application/clock_port.h"
#include "application/i18n.h"

namespace application::client::internal {
namespace {

// These numbers are also the tab indices: settingsTab, the tab clicks and the reset requests are
// compared with them directly.
constexpr int kGeneralSection = 0;
constexpr int kVideoSection = 1;
constexpr int kAudioSection = 2;
constexpr int kControlsSection = 3;
constexpr int kNetworkSection = 4;
constexpr int kInterfaceSection = 5;
constexpr int kMaxShadowQuality = 3;
constexpr const char* kCapturePrompt = "Appuie sur une touche. Retour arrière efface le raccourci. Échap annule.";

bool IsSection(int section) { return section >= 0 && section < kSettingsSectionCount; }
// The remembered width doubles as the flag of a running preview, so EndPreview has to set it back
// to 0.
bool PreviewRunning(const ClientContext& ctx) { return ctx.settingsUi.previewPreviousWidth > 0; }

void EndPreview(SettingsUiState& ui) {
    ui.previewPreviousWidth = 0;
    ui.previewPreviousHeight = 0;
    ui.previewDeadline = 0.0;
}

// Without an input port the key has no name and the text is empty.
std::string Describe(const ClientContext& ctx, int code) {
    return ctx.input != nullptr ? ctx.input->DescribeInputBinding(code) : std::string();
}

void HandBindingsToInput(ClientContext& ctx) {
    if (ctx.input != nullptr) ctx.input->SetGameplayKeyBindings(ctx.settingsUi.keyBindings);
}

// Without an input port the current bindings stay, yet they count as known. A capture in progress
// ends, as its target is about to show a default key. The caller still has to hand the bindings to
// the input port.
void TakeDefaultBindings(ClientContext& ctx) {
    SettingsUiState& ui = ctx.settingsUi;
    if (ctx.input != nullptr) ui.keyBindings = ctx.input->DefaultGameplayKeyBindings();
    ui.bindingsKnown = true;
    ui.captureIndex = -1;
}

// Puts one section's values back to the defaults and tells the ports that hold a copy. Saving and
// applying the presentation settings are left to HandleSettingsCommands.
void ResetSection(ClientContext& ctx, int section, const ClientSettings& defaults) {
    SettingsUiState& ui = ctx.settingsUi;
    // Sensitivity and aim distance are reset with either of these two sections. Their text fields
    // are rewritten too, so they keep matching the numbers.
    if (section == kGeneralSection || section == kControlsSection) {
        ui.mouseSensitivity = defaults.mouse_sensitivity;
        SyncSensitivityText(ui);
        ui.maxAimDistance = defaults.max_aim_distance;
        ui.maxAimDistanceText = std::to_string(static_cast<int>(defaults.max_aim_distance));
    }
    switch (section) {
        case kGeneralSection:
            ApplyClientLanguage(ui, defaults.language);
            FollowLanguageInDefaultRoomName(ctx);
            ui.showFps = defaults.show_fps;
            ui.replayKeep = defaults.replay_keep;
            // Camera shake is reset by the general section as well as by the video section.
            ctx.cameraShake = defaults.camera_shake_enabled;
            if (ctx.replay != nullptr) ctx.replay->SetRetention(static_cast<unsigned>(ui.replayKeep), {});
            break;
        case kVideoSection:
            ui.lightShadowQuality = defaults.light_shadow_quality;
            ui.renderScalePercent = defaults.render_scale_percent;
            ui.particlesEnabled = defaults.particles_enabled;
            ui.bloomEnabled = defaults.bloom_enabled;
            ui.crtEnabled = defaults.crt_enabled;
            ui.adaptiveSync = defaults.adaptive_sync;
            // The setting is a frame rate, while the UI state holds an index into the display
            // port's choices, so the default has to be converted.
            if (ctx.display != nullptr) ui.frameRateLimitIndex = ctx.display->FpsValueToIndex(defaults.fps_limit);
            ctx.cameraShake = defaults.camera_shake_enabled;
            break;
        case kAudioSection:
            ui.volumes = AudioVolumes{};
            ApplyAudioSettings(ctx);
            break;
        case kControlsSection: {
            ui.bindingNotice.clear();
            TakeDefaultBindings(ctx);
            // Resetting the controls must not switch the pad on or off.
            const bool enabled = ui.gamepad.enabled;
            ui.gamepad = defaults.gamepad;
            ui.gamepad.enabled = enabled;
            if (ctx.input != nullptr) ctx.input->SetGamepadSettings(ui.gamepad);
            HandBindingsToInput(ctx);
            break;
        }
        case kNetworkSection:
            ctx.menu.serverAddress = defaults.server_address;
            break;
        case kInterfaceSection:
            ui.showFps = defaults.show_fps;
            ui.showDebugUi = defaults.show_debug_ui;
            ui.reduceMenuMotion = defaults.reduce_menu_motion;
            ui.textSharpness = defaults.text_sharpness;
            if (ctx.display != nullptr) ctx.display->SetTextSharpness(ui.textSharpness);
            break;
        default:
            break;
    }
}

// Answer 1 keeps the new size; answer 2 or leaving the screen brings the old one back. With
// neither, the preview goes on and its deadline keeps running.
void AnswerPreview(ClientContext& ctx, const SettingsActions& actions) {
    SettingsUiState& ui = ctx.settingsUi;
    if (actions.previewAnswer == 2 || actions.requestReturn) {
        RevertWindowResolutionPreview(ctx);
        return;
    }
    if (actions.previewAnswer != 1) return;
    EndPreview(ui);
    if (ctx.display != nullptr) {
        // Records the size the window really has now, not the one that was asked for, as the two
        // may differ.
        ui.windowWidth = ctx.display->ScreenWidth();
        ui.windowHeight = ctx.display->ScreenHeight();
    }
    // Only a save that was tried and did not succeed counts as failed; with no settings port there
    // is nothing to write.
    const bool failed = ctx.settings != nullptr && !SaveClientSettings(ctx);
    ui.settingsNotice =
        i18n::Translate(failed ? "Impossible d’enregistrer la résolution." : "Résolution confirmée.");
}

// Tries a new window size that lasts only if the player confirms it in time. The clock is required
// because without it the preview could not be given a deadline.
void StartSizePreview(ClientContext& ctx, const SettingsActions& actions) {
    if (ctx.clock == nullptr || ctx.display == nullptr) return;
    // A size below the minimum is dropped, whereas one above the maximum is cut down to it. Only a
    // window in windowed mode is resized.
    if (actions.requestedWindowWidth < kMinWindowWidth || actions.requestedWindowHeight < kMinWindowHeight) return;
    if (ctx.display->GetWindowMode() != static_cast<int>(WindowMode::Windowed)) return;
    const int width = std::min(actions.requestedWindowWidth, kMaxWindowWidth);
    const int height = std::min(actions.requestedWindowHeight, kMaxWindowHeight);
    const int currentWidth = ctx.display->ScreenWidth();
    const int currentHeight = ctx.display->ScreenHeight();
    // Compared after the clamping, so a request that ends up at the present size opens no dialog.
    if (width == currentWidth && height == currentHeight) return;
    SettingsUiState& ui = ctx.settingsUi;
    // The old size is noted before the window changes, since it is what a revert returns to;
    // setting the width also marks the preview as running.
    ui.previewPreviousWidth = currentWidth;
    ui.previewPreviousHeight = currentHeight;
    ui.previewDeadline = ctx.clock->NowSeconds() + kWindowPreviewSeconds;
    ui.settingsNotice.clear();
    ctx.display->SetWindowedSize(width, height);
}

// Saves the chosen graphics API and restarts on it. Nothing happens unless the restart is allowed
// from this screen and a runtime is present.
void Restart(ClientContext& ctx) {
    if (!GraphicsRestartAllowed(ctx) || ctx.runtime == nullptr) return;
    SettingsUiState& ui = ctx.settingsUi;
    // An API this computer cannot start is not saved for the next start.
    if (!ctx.runtime->IsGraphicsBackendAvailable(ui.graphicsApi)) {
        ui.settingsNotice = i18n::Translate("Cette API graphique ne peut pas démarrer sur cet ordinateur.");
        return;
    }
    // The new choice must be in the saved field before the save, so that it is what gets written;
    // the previous one is kept to undo this when the save fails.
    const int previous = ui.savedGraphicsApi;
    ui.savedGraphicsApi = ui.graphicsApi;
    // Restarting on settings that were not written would lose them.
    if (!SaveClientSettings(ctx)) {
        ui.savedGraphicsApi = previous;
        ui.settingsNotice = i18n::Translate("Impossible d’enregistrer les réglages : le jeu ne redémarre pas.");
        return;
    }
    ui.settingsNotice = ctx.runtime->RestartWithGraphicsBackend(ui.graphicsApi)
                            ? i18n::Translate("Redémarrage…")
                            : i18n::Translate("Cette API graphique ne peut pas démarrer sur cet ordinateur.");
}

}  // namespace

// True on screen 0, or on screen 1 when leaving it would lead back to screen 0. Settings opened
// from elsewhere cannot restart the client.
bool GraphicsRestartAllowed(const ClientContext& ctx) {
    return ctx.screen == 0 || (ctx.screen == 1 && ctx.settingsReturnScreen == 0);
}

int WindowResolutionConfirmSeconds(const ClientContext& ctx) {
    if (!PreviewRunning(ctx)) return 0;
    const double now = ctx.clock != nullptr ? ctx.clock->NowSeconds() : 0.0;
    // Rounded up and held at 1 or more while the preview runs: 9.2 s left shows 10, and a deadline
    // just passed still shows 1 until the preview is ended. 0 therefore means that no preview
    // runs.
    const double left = std::ceil(ctx.settingsUi.previewDeadline - now);
    return left < 1.0 ? 1 : static_cast<int>(left);
}

void RevertWindowResolutionPreview(ClientContext& ctx) {
    if (!PreviewRunning(ctx)) return;
    SettingsUiState& ui = ctx.settingsUi;
    // Both values are copied first because EndPreview clears them.
    const int width = ui.previewPreviousWidth;
    const int height = ui.previewPreviousHeight;
    EndPreview(ui);
    ui.windowWidth = width;
    ui.windowHeight = height;
    if (ctx.display != nullptr) ctx.display->SetWindowedSize(width, height);
    ui.settingsNotice = i18n::Translate("Résolution précédente rétablie.");
}

// Ends an unanswered preview, so that a size the player cannot use goes away by itself. Without a
// clock nothing expires here.
void PollWindowResolutionPreview(ClientContext& ctx) {
    if (!PreviewRunning(ctx) || ctx.clock == nullptr) return;
    if (ctx.clock->NowSeconds() >= ctx.settingsUi.previewDeadline) RevertWindowResolutionPreview(ctx);
}

// Takes one frame's key for the action being rebound. The order matters: cancel is tested first,
// then clear, and only then is any other key read as the new binding. The input port gets the
// bindings again only when they changed.
void ResolveBindingCapture(ClientContext& ctx) {
    SettingsUiState& ui = ctx.settingsUi;
    const int target = ui.captureIndex;
    if (target < 0) return;
    // Escape and the pad's back cancel, so neither can ever become a binding.
    if (IsBindingCaptureCancelPressed(ctx)) {
        ui.captureIndex = -1;
        ui.bindingNotice = i18n::Translate("Attribution annulée.");
        return;
    }
    if (IsBindingCaptureClearPressed(ctx)) {
        ClearGameplayBindingKey(ui.keyBindings, target);
        ui.captureIndex = -1;
        ui.bindingNotice = std::string(GameplayBindingLabel(target)) + i18n::Translate(" · raccourci effacé.");
        HandBindingsToInput(ctx);
        return;
    }
    const int code = PollPressedBindingKey(ctx);
    // No key was pressed, so the capture waits for the next frame.
    if (code == 0) return;
    const int taken = FindGameplayBindingIndex(ui.keyBindings, code, target);
    if (taken >= 0) {
        // One translated sentence, so each language puts its own quotes and spaces around the label.
        ui.bindingNotice = i18n::FormatTranslatedString("%s sert déjà à « %s ». Choisis une autre touche.",
                                                        Describe(ctx, code).c_str(), GameplayBindingLabel(taken));
        // captureIndex stays set, so the player can press another key at once, and the bindings
        // are untouched.
        return;
    }
    SetGameplayBindingKey(ui.keyBindings, target, code);
    ui.captureIndex = -1;
    ui.bindingNotice = std::string(GameplayBindingLabel(target)) + " · " + Describe(ctx, code);
    HandBindingsToInput(ctx);
}

// Carries out the requests that go beyond a single value: preview answers, tab changes, section
// resets, window sizes and restarts. While a preview runs, only its answer is looked at and
// everything else in the frame is dropped.
void HandleSettingsCommands(ClientContext& ctx, const SettingsActions& actions) {
    SettingsUiState& ui = ctx.settingsUi;
    if (PreviewRunning(ctx)) {
        AnswerPreview(ctx, actions);
        return;
    }
    if (IsSection(actions.tab)) {
        // A new tab starts at the top, without the notices of the last one, and ends a capture
        // whose row is no longer on show.
        ui.settingsTab = actions.tab;
        ctx.settingsScroll = 0.0f;
        ui.settingsNotice.clear();
        ui.bindingNotice.clear();
        ui.captureIndex = -1;
    }
    // A reset is first only asked for, and only for the tab on show. Returning here leaves the
    // frame's window size and restart requests undone while the question opens.
    if (IsSection(actions.sectionResetRequest) && actions.sectionResetRequest == ui.settingsTab) {
        ui.tabAwaitingReset = actions.sectionResetRequest;
        ui.captureIndex = -1;
        return;
    }
    StartSizePreview(ctx, actions);
    if (IsSection(actions.confirmedSectionReset)) {
        ResetSection(ctx, actions.confirmedSectionReset, Defaults(ctx));
        // Runs after the reset so that it applies the new values, and before the save whose
        // outcome the notice reports.
        ApplyClientPresentationSettings(ctx);
        const bool failed = ctx.settings != nullptr && !SaveClientSettings(ctx);
        ui.settingsNotice = i18n::Translate(failed ? "Impossible d’enregistrer les réglages."
                                                   : "Réglages de cette rubrique réinitialisés.");
    }
    if (actions.restartRequest) Restart(ctx);
}

// Lets an open dialog take the frame. True means that the frame is used up and the caller must not
// apply its actions; false means that no dialog was open. `shown` tells whether the settings are
// on screen in this frame.
bool HandleSettingsDialog(ClientContext& ctx, const SettingsActions& actions, bool shown, bool back) {
    SettingsUiState& ui = ctx.settingsUi;
    if (PreviewRunning(ctx)) {
        // Hiding the settings or going back counts as a refusal, so an unconfirmed size never
        // outlives its dialog.
        if (shown && !back) {
            HandleSettingsCommands(ctx, actions);
        } else {
            RevertWindowResolutionPreview(ctx);
        }
        return true;
    }
    if (ui.tabAwaitingReset < 0) return false;
    // The dialog takes the frame before the tab bar's click is applied, so a click on another tab is read here.
    const bool otherTab = actions.tab >= 0 && actions.tab != ui.tabAwaitingReset;
    // Each of these withdraws the question without resetting anything. The click that closes it is
    // used up by that, so a click on another tab does not also switch to it.
    if (!shown || back || actions.requestReturn || otherTab || ui.tabAwaitingReset != ui.settingsTab) {
        ui.tabAwaitingReset = -1;
        return true;
    }
    // No answer yet, or one for a different section: the dialog stays and holds back the rest of
    // the frame.
    if (actions.confirmedSectionReset != ui.tabAwaitingReset) return true;
    // Cleared before the reset runs, so the question is closed whether or not the save succeeds.
    ui.tabAwaitingReset = -1;
    HandleSettingsCommands(ctx, actions);
    return true;
}

// Applies one frame of actions in a fixed order: values first, then key bindings, then the
// commands. A save made by a reset or a restart thus already sees the values changed in this
// frame.
void ApplySettingsActions(ClientContext& ctx, const SettingsActions& actions) {
    SettingsUiState& ui = ctx.settingsUi;
    if (PreviewRunning(ctx)) {
        HandleSettingsCommands(ctx, actions);
        return;
    }
    bool languageChanged = false;
    if (!actions.language.empty() && actions.language != ui.language) {
        const bool known = std::find(kClientLanguageCodes.begin(), kClientLanguageCodes.end(), actions.language) !=
                           kClientLanguageCodes.end();
        // A code outside the client's list is ignored and the current language stays.
        if (known) {
            ApplyClientLanguage(ui, actions.language);
            FollowLanguageInDefaultRoomName(ctx);
            languageChanged = true;
        }
    }
    if (actions.windowModeRequest >= 0 && ctx.display != nullptr) ctx.display->SetWindowMode(actions.windowModeRequest);
    // The range matches the three values of GraphicsApi. Choosing another API than the running one
    // changes only graphicsApi; savedGraphicsApi follows in Restart.
    if (actions.graphicsApiChoice >= 0 && actions.graphicsApiChoice <= 2) {
        ui.graphicsApi = actions.graphicsApiChoice;
        // The API that runs needs no APPLY: choosing it is saved at once.
        if (ctx.runtime != nullptr && ui.graphicsApi == ctx.runtime->ActiveGraphicsBackend()) {
            ui.savedGraphicsApi = ui.graphicsApi;
        }
    }

    if (actions.toggleShowFps) ui.showFps = !ui.showFps;
    if (actions.toggleDebugUi) ui.showDebugUi = !ui.showDebugUi;
    if (actions.toggleReduceMenuMotion) ui.reduceMenuMotion = !ui.reduceMenuMotion;
    if (actions.toggleParticles) ui.particlesEnabled = !ui.particlesEnabled;
    if (actions.toggleBloom) ui.bloomEnabled = !ui.bloomEnabled;
    if (actions.toggleCrt) ui.crtEnabled = !ui.crtEnabled;
    // A negative number means no request, and larger ones are capped: 5 becomes 3.
    if (actions.shadowQuality >= 0) ui.lightShadowQuality = std::min(actions.shadowQuality, kMaxShadowQuality);
    if (actions.renderScale >= 0) ui.renderScalePercent = SnapRenderScalePercent(actions.renderScale);

    if (actions.presentationChanged) ApplyClientPresentationSettings(ctx);
    if (actions.adaptiveSyncToggle) {
        ui.adaptiveSync = !ui.adaptiveSync;
        ApplyClientPresentationSettings(ctx);
    }
    if (actions.volumesChanged) ApplyAudioSettings(ctx);
    if (actions.cameraShakeToggle) ctx.cameraShake = !ctx.cameraShake;
    if (actions.preferenceSyncToggle) SetPreferencesSyncEnabled(ctx, !ctx.accountSync);
    // Checked once after all the toggles, so several changes in one frame are applied together and
    // with their final values.
    if (actions.toggleParticles || actions.toggleBloom || actions.cameraShakeToggle || actions.toggleCrt ||
        actions.shadowQuality >= 0 || actions.renderScale >= 0) {
        ApplyClientPresentationSettings(ctx);
    }
    if (ctx.display != nullptr) ctx.display->SetTextSharpness(ui.textSharpness);

    if (actions.resetBindings) {
        TakeDefaultBindings(ctx);
        ui.bindingNotice = i18n::Translate("Raccourcis clavier réinitialisés.");
        HandBindingsToInput(ctx);
    }
    if (actions.captureBinding >= 0 && actions.captureBinding < kGameplayBindingCount) {
        // The press that started the capture is never taken as the new key.
        ui.captureIndex = actions.captureBinding;
        ui.bindingNotice = i18n::Translate(kCapturePrompt);
    } else if (ui.captureIndex >= 0) {
        ResolveBindingCapture(ctx);
    }
    HandleSettingsCommands(ctx, actions);
    KeepSettingsSaved(ctx, actions.requestReturn || languageChanged);
}

// Runs one frame of the settings screen. The bindings are set up before drawing, and the back
// press is read once so that the text fields, the dialogs and the exit below all judge the same
// press.
bool HandleSettingsScreen(ClientContext& ctx) {
    EnsureGameplayBindingsInitialized(ctx);
    const bool back = IsBackNavigationPressed(ctx);
    const bool fieldTookBack = BeginComfortFieldFrame(ctx.settingsUi, true, back);
    const SettingsActions actions = DrawSettingsScreenUi(ctx, IsUiPrimaryPointerDown(ctx));
    // Read before the actions are applied, because ResolveBindingCapture clears captureIndex.
    // Without it, the Escape that cancels a capture would also close the screen.
    const bool wasCapturing = ctx.settingsUi.captureIndex >= 0;
    if (HandleSettingsDialog(ctx, actions, true, back)) return true;
    ApplySettingsActions(ctx, actions);
    // A back press that ended a capture or an edit does not also leave.
    const bool leave = actions.requestReturn || (back && !fieldTookBack);
    // The second test covers a capture that began in this very frame, which keeps the screen open
    // as well.
    if (!wasCapturing && ctx.settingsUi.captureIndex < 0 && leave) ctx.screen = ctx.settingsReturnScreen;
    return true;
}

}  // namespace application::client::internal
