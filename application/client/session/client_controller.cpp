#include "application/client/session/client_controller.h"

#include <cmath>
#include <utility>

#include "application/client/i18n/format.h"
#include "application/client/menus/menu_screens.h"
#include "application/client/prediction/prediction_frame.h"
#include "application/client/session/client_dispatch.h"
#include "application/client/session/client_flows.h"
#include "application/client/session/client_session.h"
#include "application/client/session/network_stats.h"
#include "application/client/settings/client_settings_mapper.h"
#include "application/client/tutorial/local_sessions.h"
#include "application/client/view/expressions.h"
#include "application/client/view/hud_updates.h"
#include "application/client/view/ui_queries.h"
#include "application/clock_port.h"
#include "application/i18n.h"

namespace application::client {

int localCollectionPlayer = -1;

}  // namespace application::client

namespace application::client::internal {
namespace {

constexpr int kMinStoredWindowWidth = 640;
constexpr int kMinStoredWindowHeight = 360;
constexpr int kBorderlessWindowMode = 1;
constexpr float kWheelScrollStep = 0.075f;
constexpr float kPageScrollStep = 0.4f;
constexpr const char* kCommandSynchronisationText = "Synchronisation des commandes…";

void CopyPorts(ClientContext& ctx, const ClientPorts& ports) {
    ctx.runtime = ports.runtime;
    ctx.input = ports.input;
    ctx.audio = ports.audio;
    ctx.display = ports.display;
    ctx.render = ports.render;
    ctx.settings = ports.settings;
    ctx.clock = ports.clock;
    ctx.mapRepository = ports.mapRepository;
    ctx.mapImport = ports.mapImport;
    ctx.localSession = ports.localSession;
    ctx.tutorialStore = ports.tutorialStore;
    ctx.mapPublication = ports.mapPublication;
    ctx.update = ports.update;
    ctx.releaseInfo = ports.releaseInfo;
    ctx.account = ports.account;
    ctx.matchmaking = ports.matchmaking;
    ctx.playerProfile = ports.playerProfile;
    ctx.accountPreferences = ports.accountPreferences;
    ctx.preferencesState = ports.preferencesState;
    ctx.serverProbe = ports.serverProbe;
    ctx.shop = ports.shop;
}

bool FramePortsPresent(const ClientPorts& ports) {
    return ports.runtime != nullptr && ports.input != nullptr && ports.audio != nullptr && ports.display != nullptr &&
           ports.render != nullptr && ports.settings != nullptr && ports.clock != nullptr;
}

// Set after the settings are applied, which clears the notice with the language.
void NoticeUnreadableSettings(ClientContext& ctx) {
    if (ctx.settings->HoldsUnopenedFile()) {
        ctx.settingsUi.settingsNotice = i18n::Translate(
            "settings.json ne peut pas être ouvert (ses droits ou son propriétaire l’interdisent) : le jeu utilise les "
            "réglages par défaut et laisse le fichier tel quel ; changer un réglage le met de côté.");
        return;
    }
    const std::string copy = ctx.settings->TakeUnreadableCopy();
    if (copy.empty()) return;
    ctx.settingsUi.settingsNotice = i18n::FormatTranslatedString(
        "Des réglages illisibles ont repris leur valeur par défaut ; l’ancien fichier est gardé sous le nom %s.",
        copy.c_str());
}

void LoadSettings(ClientContext& ctx) {
    // A file that reads only in part keeps, for what it lacks, what a first
    // start has: the input's own bindings and the 1280x720 window, so the
    // player can still move, jump and pause.
    ClientSettings settings = FreshStartSettings(ctx);
    if (!ctx.settings->Load(settings)) {
        ApplyClientPresentationSettings(ctx);
        ctx.settingsUi.graphicsApi = ctx.settingsUi.savedGraphicsApi = ctx.runtime->ActiveGraphicsBackend();
        ctx.display->SetWindowMode(kBorderlessWindowMode);
        // A missing file says nothing; one that is there but could not be
        // read or opened tells the player, in the settings, that his own
        // settings were not used and where the old file is kept.
        NoticeUnreadableSettings(ctx);
        return;
    }
    ApplyLoadedSettings(ctx, settings);
    // A limit this display does not offer falls back to the default; the log names it.
    if (!FrameRateLimitOffered(ctx, settings.fps_limit)) ctx.settings->ReportSettingNotAllowed("fps_limit");
    NoticeUnreadableSettings(ctx);
    ctx.input->SetGameplayKeyBindings(ctx.settingsUi.keyBindings);
    ctx.input->SetGamepadSettings(ctx.settingsUi.gamepad);
    ApplyClientPresentationSettings(ctx);
    ApplyAudioSettings(ctx);
    if (settings.window_width >= kMinStoredWindowWidth && settings.window_height >= kMinStoredWindowHeight) {
        ctx.display->SetWindowedSize(settings.window_width, settings.window_height);
    }
    ctx.display->SetWindowMode(static_cast<int>(settings.window_mode));
    ctx.display->SetTextSharpness(ctx.settingsUi.textSharpness);
}

// Captures or releases the cursor when the wanted state differs from `current`.
void ApplyCursorCapture(ClientContext& ctx, bool current, bool wanted) {
    if (wanted == current) return;
    ctx.runtime->SetCursorCaptured(wanted);
    if (wanted) ctx.runtime->ResetRelativeMouse();
}

float Clamp01(float value) {
    if (!std::isfinite(value) || value < 0.0f) return 0.0f;
    return value > 1.0f ? 1.0f : value;
}

}  // namespace

ClientController::ClientController(ReplayPort* replay, void (*matchFound)()) {
    InitializeClientContext(ctx_);
    ctx_.replay = replay;
    ctx_.matchFound = matchFound;
}

ClientController::~ClientController() {
    callbacks_.invalidPacket = nullptr;
    callbacks_.message = nullptr;
    callbacks_.disconnected = nullptr;
    callbacks_.connected = nullptr;
}

int ClientController::Run(const ClientPorts& ports, std::unique_ptr<ClientNetworkPort> network) {
    // Without a frame port nothing can run: the run fails rather than end as if the player had quit.
    if (!FramePortsPresent(ports)) return 1;
    ClientContext& ctx = ctx_;
    CopyPorts(ctx, ports);
    LoadTutorial(ctx);
    if (ctx.localSession != nullptr) ctx.localSession->LoadPreset(ctx.setup.config);
    RefreshLocalMaps(ctx);
    ctx.network = std::move(network);
    SetupCallbacks(ctx, callbacks_);
    LoadSettings(ctx);
    if (ctx.replay != nullptr) ctx.replay->SetRetention(static_cast<unsigned>(ctx.settingsUi.replayKeep), {});
    ctx.runtime->SetCursorCaptured(false);
    bool cursorCaptured = false;
    double updateCheckTimer = 0.0;

    while (!ctx.runtime->ShouldQuit()) {
        ctx.runtime->BeginFrame();
        PollWindowResolutionPreview(ctx);
        const bool focused = ctx.runtime->IsWindowFocused();
        ctx.display->SetFrameActivity(focused, ctx.screen == 4);
        if (ctx.runtime->IsToggleFullscreenPressed()) {
            RevertWindowResolutionPreview(ctx);
            ctx.runtime->ToggleBorderlessFullscreen();
            if (ctx.screen == 4) ctx.runtime->ResetRelativeMouse();
        }
        const float dt = ClampFrameTime(ctx.runtime->GetDeltaTime());

        PollClientAccounts(ctx);
        PollClientShop(ctx);
        PollClientDevelopmentServers(ctx);
        PollPreferencesSync(ctx);
        PollClientProfile(ctx);
        PollClientMatchmaking(ctx);
        PollClientManagedMatch(ctx);
        PollLocalSession(ctx);
        PollClientUpdates(ctx, updateCheckTimer);

        if (ctx.network) ctx.network->Poll(0, callbacks_);

        // The network may have moved the screen; the capture follows in the same frame.
        const bool wanted = ctx.screen == 4 && ctx.runtime->IsWindowFocused();
        ApplyCursorCapture(ctx, cursorCaptured, wanted);
        ctx.input->BeginFrame();

        if (ctx.replay != nullptr) {
            ctx.replay->Poll(ctx.clock->NowSeconds());
            if (ctx.screen != 0) {
                ctx.replay->StopPlayback();
            } else {
                const auto& profile = ctx.accountState.profile;
                const std::string owner = profile ? profile->id : "local";
                if (ctx.replay->PlayFrame(owner, *ctx.input, dt)) {
                    ctx.audio->UpdateMenuMusic(false, dt);
                    cursorCaptured = wanted;
                    continue;
                }
            }
        }

        UpdateTutorialPresentation(ctx, dt);
        if (ctx.screen != 4) RefreshClientExpressions(ctx);
        ctx.frameStartScreen = ctx.screen;

        if (ctx.playEntryPending && ctx.screen == 4) {
            // The first frame of play waits for the server to have taken the
            // priming input before showing a world the player can steer.
            ctx.runtime->ResetRelativeMouse();
            ctx.playEntryPending = false;
            // Escape pressed on this frame is not lost: the pause opens on the first frame of play.
            if (IsPauseRequested(ctx)) ctx.pausePending = true;
            ctx.render->RenderConnecting(i18n::Translate(kCommandSynchronisationText));
        } else if (!HandleMenuScreens(ctx)) {
            if (ctx.screen == 2) {
                HandleConnectingScreen(ctx);
            } else if (ctx.screen == 4) {
                UpdateIngame(ctx, dt);
            }
        }

        if (ctx.screen == 3 && ctx.frameStartScreen != 3) SendSessionCommand(ctx, SessionCommand::Pause, false);

        const bool menuMusic = focused && (ctx.screen == 0 || (ctx.screen == 1 && ctx.settingsReturnScreen == 0));
        ctx.audio->UpdateMenuMusic(menuMusic, dt);

        const bool wantedNow = ctx.screen == 4 && focused;
        ApplyCursorCapture(ctx, wanted, wantedNow);
        cursorCaptured = wantedNow;
    }

    ctx.runtime->SetCursorCaptured(false);
    if (ctx.replay != nullptr) {
        ctx.replay->StopPlayback();
        ctx.replay->AbandonMatch();
    }
    CloseClientDevelopmentServers(ctx);
    CloseClientMatchmaking(ctx);
    if (ctx.account != nullptr) CloseAccountSession(ctx.accountState, *ctx.account);
    const ClientSettings last = ExtractSettings(ctx);
    // A file the game could not open stays as it is unless the player changed a setting.
    const bool unchanged = !ctx.storedSettings || SameSettings(*ctx.storedSettings, last);
    if (!ctx.settings->HoldsUnopenedFile() || !unchanged) (void)ctx.settings->Save(last);
    if (ctx.network) ctx.network->Shutdown();
    StopLocalSession(ctx);
    return 0;
}

void UpdateIngame(ClientContext& ctx, float dt) {
    const bool chatOwnsKeyboard = UpdateChat(ctx);
    if (ctx.screen != 4) return;
    if (!chatOwnsKeyboard) {
        if (IsDebugOverlayTogglePressed(ctx)) ctx.settingsUi.showDebugUi = !ctx.settingsUi.showDebugUi;
        if (!ctx.hud.expressions.wheelOpen && (IsPauseRequested(ctx) || std::exchange(ctx.pausePending, false))) {
            ctx.screen = 3;
            ctx.pauseConfirmLeave = false;
            // The pause opens on its own page, not on a settings panel left open the last time.
            ctx.pausePanel = 0;
            ctx.pauseArmed = false;
            CancelClientExpressions(ctx);
            return;
        }
    }
    AdvanceInterpolation(ctx.session.interpolation, dt);
    UpdateClientNetworkDiagnostics(ctx.session, ctx.clock->NowSeconds());
    GameplayInput input = FilterTutorialGameplayInput(ctx, ctx.input->PollGameplayInput());
    UpdateExpressionInput(ctx, input, chatOwnsKeyboard);

    const bool pageDown = ctx.input->IsKeyPressed(UiKey::PageDown);
    const bool pageUp = ctx.input->IsKeyPressed(UiKey::PageUp);
    const float wheel = ctx.input->GetMouseWheelMove();
    float& scroll = ctx.hud.diagnosticsScroll;
    if (!chatOwnsKeyboard && !ctx.hud.expressions.wheelOpen && ctx.settingsUi.showDebugUi && input.emoteWheel == 0) {
        float value = std::isfinite(scroll) ? scroll : 0.0f;
        if (std::isfinite(wheel)) value -= kWheelScrollStep * wheel;
        value += kPageScrollStep * static_cast<float>(static_cast<int>(pageDown) - static_cast<int>(pageUp));
        scroll = Clamp01(value);
    } else {
        scroll = Clamp01(scroll);
    }

    if (chatOwnsKeyboard) input = GameplayInput{};
    UpdateLocalPredictionFrame(ctx, input, dt);
    (void)RefreshRenderedWorld(ctx);
    UpdateSpectatorView(ctx, chatOwnsKeyboard ? 0 : PollSpectatorCycleDirection(ctx));
    UpdateHudForIngameFrame(ctx, input, dt);
    RefreshTutorialHud(ctx);
    core::Vec2 cameraScratch;
    const core::Vec2* cameraTarget = ResolveLocalCameraTargetOverride(ctx, cameraScratch);

    // Restored on every way out, a throwing draw included.
    struct CollectionPlayerScope {
        int previous = localCollectionPlayer;
        ~CollectionPlayerScope() { localCollectionPlayer = previous; }
    } scope;
    localCollectionPlayer = ctx.localSessionRunning ? ctx.session.localPlayerSlot : -1;
    ctx.render->RenderGame(ctx.session.rendered, ctx.session.mapVisual, ctx.session.localPlayerSlot, ctx.hud, dt,
                           cameraTarget);
}

}  // namespace application::client::internal
