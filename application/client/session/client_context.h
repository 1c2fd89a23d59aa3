#pragma once

// The single state record of the client. Every client operation is a free
// function over it, on the main thread.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "application/client/menus/menu_view.h"
#include "application/client/session/client_flow_states.h"
#include "application/client/session/client_port_bundle.h"
#include "application/client/session/client_session_state.h"
#include "application/client/session/session_setup.h"
#include "application/client/settings/client_settings.h"
#include "application/client/view/hud_state.h"
#include "application/client_network_port.h"
#include "application/cosmetic_messages.h"

namespace application::client::internal {

// The values of ClientContext::screen.
inline constexpr int kMenuScreen = 0;
inline constexpr int kSettingsScreen = 1;
inline constexpr int kConnectingScreen = 2;
inline constexpr int kPausedScreen = 3;
inline constexpr int kInGameScreen = 4;

// How long a session may take to synchronise before the connection gives up.
inline constexpr double kConnectionSeconds = 10.0;

// The live, editable settings and the settings screen's own state.
struct SettingsUiState {
    GamepadSettings gamepad;
    int lastEmote = 0;
    int settingsTab = 0;
    int windowWidth = 1280;
    int windowHeight = 720;
    // The size a window-size preview returns to; a width above 0 means one runs.
    int previewPreviousWidth = 0;
    int previewPreviousHeight = 0;
    double previewDeadline = 0.0;  // clock seconds
    int tabAwaitingReset = -1;
    std::string settingsNotice;
    std::string language = "en";
    bool showDebugUi = false;
    bool particlesEnabled = true;
    bool bloomEnabled = true;
    bool crtEnabled = true;
    int lightShadowQuality = 2;
    int renderScalePercent = 100;
    float mouseSensitivity = 8.0f;
    std::string mouseSensitivityText = "8.00";
    float maxAimDistance = 600.0f;
    std::string maxAimDistanceText = "600";
    float savedMouseSensitivity = 8.0f;
    float savedMaxAimDistance = 600.0f;
    bool showFps = true;
    int replayKeep = 5;
    int frameRateLimitIndex = 0;
    bool adaptiveSync = true;
    int graphicsApi = 0;       // the API chosen on the Video tab
    int savedGraphicsApi = 0;  // the one the settings file holds: changed only by APPLY
    AudioVolumes volumes;
    float textSharpness = 0.6f;
    bool reduceMenuMotion = false;
    int focusedTextField = 0;  // 0 none; 3 and 4 the two comfort fields
    GameplayKeyBindings keyBindings;
    bool bindingsKnown = false;  // once set the form's bindings are the truth
    int captureIndex = -1;
    std::string bindingNotice;
};

// The nickname field's value of MenuUiState::focusedTextField.
inline constexpr int kNicknameField = 1;

struct MenuUiState {
    std::vector<MenuPage> backTrail;  // ends with the current page while in use
    MenuPage signInReturnPage = 0;
    CosmeticLoadout cosmetics;  // the chosen equipment
    std::string equipmentNotice;
    std::vector<std::string> favoriteMaps;  // at most 128 paths
    MenuPage mapsReturnPage = 7;
    float pageScroll = 0.0f;
    int updateState = 0;  // 0 idle, 1 checking, 2 none, 3 available, 4 downloading, 5 ready, 6 error
    std::string updateVersion;
    std::string updateMessage;
    int updatePercent = 0;
    MenuPage currentPage = 0;
    PlayMode playMode = 0;
    int tutorialChapter = 0;
    std::string nickname;  // the translation of "Player" once the controller is built
    std::string serverAddress = "127.0.0.1";
    int focusedTextField = kNicknameField;  // 0 none, 1 nickname, 2 server address
};

// The rules a session information announces, put into the new world at a map change.
struct SessionRules {
    uint8_t managed = 0;
    uint8_t mode = 0;
    uint8_t maxPlayers = 0;
    uint16_t scoreLimit = 0;
    uint16_t timeLimitMinutes = 0;
};

struct ClientContext {
    RuntimePort* runtime = nullptr;
    ClientInputPort* input = nullptr;
    ClientAudioPort* audio = nullptr;
    ClientDisplayPort* display = nullptr;
    ClientRenderPort* render = nullptr;
    SettingsPort* settings = nullptr;
    ClockPort* clock = nullptr;
    MapRepositoryPort* mapRepository = nullptr;
    ClientMapImportPort* mapImport = nullptr;
    LocalSessionPort* localSession = nullptr;
    tutorial::StorePort* tutorialStore = nullptr;
    MapPublicationPort* mapPublication = nullptr;
    UpdatePort* update = nullptr;

    std::shared_ptr<const ReleaseInfo> releaseInfo;

    AccountPort* account = nullptr;
    MatchmakingPort* matchmaking = nullptr;
    PlayerProfilePort* playerProfile = nullptr;
    AccountPreferencesPort* accountPreferences = nullptr;
    PreferencesStatePort* preferencesState = nullptr;
    ServerProbePort* serverProbe = nullptr;

    ReplayPort* replay = nullptr;
    void (*matchFound)() = nullptr;

    ShopPort* shop = nullptr;

    HudState hud;

    core::Vec2 uiPointer;
    core::Vec2 uiPointerDelta;
    bool uiPointerValid = false;

    int screen = kMenuScreen;
    int frameStartScreen = 0;
    bool playEntryPending = false;
    // A pause asked for on a frame that shows no game (the way into play, the
    // tutorial's black loading): the pause screen opens on the first frame of play.
    bool pausePending = false;

    bool spectating = false;
    int spectatedPlayer = -1;
    int spectatorCandidates = 0;

    MenuUiState menu;

    std::string statusMessage;

    SettingsUiState settingsUi;
    float settingsScroll = 0.0f;
    bool cameraShake = true;
    bool accountSync = true;
    std::string preferencesOwner;
    // What was last written and what was last seen to change, for the automatic save.
    // Empty until the first save check adopts the settings as they run: held
    // as the defaults, a settings file that differs from them (any player's)
    // would be written again on the first frame, and one the game could not
    // open would be overwritten at quit although nothing was changed.
    std::optional<ClientSettings> storedSettings;
    std::optional<ClientSettings> observedSettings;
    double settingsChangedAt = 0.0;
    double settingsRetryNotBefore = 0.0;
    int settingsReturnScreen = 0;  // the screen that opened the settings
    int pausePanel = 0;       // the pause overlay's settings panel, 0 closed
    bool pauseArmed = false;  // the back key that opened the pause was released
    bool pauseConfirmLeave = false;
    int menuSettingsPanel = 0;  // 1 while the settings form is shown over the menu

    ClientSessionState session;

    std::unique_ptr<ClientNetworkPort> network;

    SessionSetupView setup;

    // The local-session record: the settings the local server runs with, and
    // the way from its start to play.
    LocalSessionConfig activeLocalSession;
    bool localSessionStarting = false;
    bool localStartDeferred = false;  // waits until the previous local server has stopped
    bool localSessionRunning = false;
    bool connectedToOwnSession = false;
    std::string sessionToken;  // the running local server's session id
    // Sequence numbers of confirmed session and tutorial commands, from 1.
    uint32_t commandCounter = 1;
    uint32_t pendingCommand = 0;        // the confirmed command awaiting its answer, 0 for none
    double confirmationDeadline = 0.0;  // clock seconds
    SessionRules sessionRules;
    bool mapChangePending = false;
    uint32_t sessionGeneration = 0;
    uint32_t sessionStartTick = 0;
    // When a connection still on its way into play is given up; 0 for none.
    double synchronisationDeadline = 0.0;  // clock seconds
    // When the local-session poll last ran; the frame's network poll follows it.
    double localSessionPollTime = 0.0;  // clock seconds

    // The revision of each entry of the setup's local map list at its last
    // read, and when the catalogue re-reads the maps folders next.
    std::vector<std::optional<std::string>> localMapRevisions;
    double localMapRefreshTime = 0.0;

    TutorialClientState tutorial;

    ClientAccountState accountState;
    ClientPreferencesSyncState preferencesSync;
    ClientMatchmakingState matchmakingState;
    ClientManagedMatchState managedMatch;
    ClientPlayerProfileState profileState;
    DevelopmentServerList developmentServers;
    ShopState shopState;
};

// A context with the defaults a new controller gives it.
void InitializeClientContext(ClientContext& ctx);
// After a change of language: the local game's default room name, still
// untouched, takes the new language's words.
void FollowLanguageInDefaultRoomName(ClientContext& ctx);

}  // namespace application::client::internal
