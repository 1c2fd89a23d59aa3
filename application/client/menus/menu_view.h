#pragma once

// The menu's view model and the intents the render port fills for the menu,
// settings and pause screens.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "application/client/menus/menu_view_records.h"
#include "application/client/session/release_info.h"
#include "application/client/session/session_setup.h"
#include "application/client/settings/client_settings.h"
#include "application/client/tutorial/tutorial_view.h"
#include "application/cosmetic_messages.h"
#include "core/vec2.h"

namespace application::client {

// Pages 0 to 15; a larger value is no page and shows the home page.
using MenuPage = int;
inline constexpr int kMenuPageCount = 16;
// The pages the flows open by number.
inline constexpr MenuPage kHomePage = 0;
inline constexpr MenuPage kLocalSetupPage = 1;
inline constexpr MenuPage kMatchmakingPage = 2;
inline constexpr MenuPage kSettingsPage = 3;
inline constexpr MenuPage kTutorialPage = 4;
inline constexpr MenuPage kNewsPage = 5;
inline constexpr MenuPage kAccountPage = 6;
inline constexpr MenuPage kPlayHubPage = 7;
inline constexpr MenuPage kEquipmentPage = 8;
inline constexpr MenuPage kMapsPage = 9;
inline constexpr MenuPage kProfilePage = 10;
inline constexpr MenuPage kTrainingSetupPage = 12;
inline constexpr MenuPage kMatchResultPage = 13;
inline constexpr MenuPage kDevelopmentServersPage = 14;
inline constexpr MenuPage kShopPage = 15;

// 0 training, 1 duel, 2 zCatch, 3 tutorial.
using PlayMode = int;

struct KeyBindingViewEntry {
    std::string label;
    std::string keyText;
    bool capturing = false;
};

// The frame's menu input, as the screens read it.
struct MenuInput {
    bool pointerDown = false;
    bool primaryPressed = false;
    bool primaryReleased = false;
    // Where this frame's press and release were made; unset, at the pointer. A
    // slow frame that also sees the pointer move on still clicks the control
    // under the press.
    std::optional<core::Vec2> pressPoint;
    std::optional<core::Vec2> releasePoint;
    bool next = false;
    bool previous = false;
    bool accept = false;
    bool back = false;
    bool right = false;
    bool left = false;
    bool gamepadNavigated = false;
    bool directionalMove = false;
    int pageStep = 0;
};

// Built fresh for every menu-like frame and lent to the render port, which
// may change the edit buffers and the return-page mark; the client copies
// those back after drawing.
struct MenuViewState {
    MenuViewState();

    CosmeticLoadout equipped;
    std::string equipmentNotice;
    MenuPage mapsReturnPage = 0;
    MenuPage signInReturnPage = 0;
    MenuPage returnPage = 0;
    bool returnPageKnown = false;
    std::vector<std::string> favouriteMaps;
    std::string settingsNotice;
    std::string language = "en";
    int settingsTab = 0;
    int screenWidth = 1280;
    int screenHeight = 720;
    int resolutionConfirmSeconds = 0;
    int tabAwaitingReset = -1;
    AccountView account;
    MatchmakingView matchmaking;
    ManagedMatchView managedMatch;
    PlayerProfileView profile;
    DevelopmentServersView developmentServers;
    ShopView shop;
    std::shared_ptr<const ReleaseInfo> releaseInfo;
    float pageScroll = 0.0f;
    int updateState = 0;
    std::string updateVersion;
    std::string updateMessage;
    int updatePercent = 0;
    TutorialView tutorial;
    MenuPage currentPage = 0;
    PlayMode playMode = 0;
    int tutorialChapter = 0;
    SessionSetupView sessionSetup;
    bool leaveConfirmationPending = false;
    std::string nickname;
    std::string serverAddress;
    int focusedTextField = 0;  // 0 none, 1 nickname, 2 server address, 3 sensitivity, 4 aim distance
    std::string statusMessage;
    float mouseSensitivity = 8.0f;
    std::string mouseSensitivityText;
    float maxAimDistance = 600.0f;
    std::string maxAimDistanceText = "600";
    int windowMode = 1;
    int graphicsApi = 0;
    int activeGraphicsApi = 0;
    bool openGlSelectable = true;
    bool direct3D11Selectable = false;
    bool vulkanSelectable = false;
    bool apiChangePending = false;
    bool graphicsRestartAllowed = false;
    int replayKeep = 5;
    bool accountSyncEnabled = true;
    std::string preferencesSyncStatus;
    bool showFps = true;
    bool showDebugUi = false;
    core::Vec2 pointer;
    MenuInput input;
    GamepadSettings gamepad;
    std::string gamepadName;
    bool gamepadConnected = false;
    bool particles = true;
    bool bloom = true;
    bool crt = false;
    int lightShadowQuality = 2;
    int renderScalePercent = 100;
    int frameRateLimitIndex = 0;
    bool adaptiveSync = true;
    AudioVolumes volumes;
    float settingsScroll = 0.0f;
    bool cameraShake = true;
    std::vector<KeyBindingViewEntry> keyBindingRows;
    std::string bindingNotice;
    float textSharpness = 0.6f;
    bool reduceMenuMotion = false;
};

// What the settings form asked for this frame; -1, 0 and empty mean none.
struct SettingsActions {
    std::string language;
    int tab = -1;
    int confirmedSectionReset = -1;
    int requestedWindowWidth = 0;
    int requestedWindowHeight = 0;
    int sectionResetRequest = -1;  // asks for a confirmation first
    int previewAnswer = 0;         // 1 keep the previewed size, 2 go back
    int windowModeRequest = -1;
    int graphicsApiChoice = -1;  // for the next start
    bool restartRequest = false;
    bool toggleShowFps = false;
    bool toggleDebugUi = false;
    bool toggleReduceMenuMotion = false;
    bool toggleParticles = false;
    bool toggleBloom = false;
    bool toggleCrt = false;
    int shadowQuality = -1;
    int renderScale = -1;  // percent
    bool presentationChanged = false;
    bool adaptiveSyncToggle = false;
    bool volumesChanged = false;
    bool cameraShakeToggle = false;
    bool preferenceSyncToggle = false;
    int captureBinding = -1;
    bool resetBindings = false;
    bool requestReturn = false;  // the player leaves the settings
    bool operator==(const SettingsActions&) const = default;
};

// The intents of one menu frame; only the page that is drawn fills them.
struct MenuActions {
    std::string matchmakingQueue;  // the queue id picked on the matchmaking page
    std::string shopOfferId;  // the offer to buy
    std::string shopItemId;   // the item or owned bundle to equip
    int shopAmount = -1;      // the price the player confirmed for shopOfferId
    bool shopRefresh = false;  // read the shop again
    bool joinMatchmaking = false;   // "LANCER LA RECHERCHE"
    bool leaveMatchmaking = false;  // the matchmaking panel's cancel button
    bool retryMatchmaking = false;  // "RÉESSAYER" or "REJOINDRE MA PARTIE"
    std::array<bool, 2> profileRequests{};
    std::array<bool, 3> developmentServerRequests{};
    int developmentServerIndex = -1;
    bool screenHandledInput = false;  // while false the menu's own keyboard start applies
    bool backConsumed = false;        // the page used the back press itself
    bool backNavigation = false;      // the requested page is a move back
    bool openCommunityLink = false;
    std::vector<int> catalogPreviews;
    int favouriteToggle = -1;
    bool openLocalSetup = false;
    int playModeChoice = -1;
    int playerCountChoice = -1;
    int tutorialChapterChoice = -1;
    bool signIn = false;
    bool openAccountPage = false;
    bool signOut = false;
    bool downloadUpdate = false;
    int startTutorialChapter = -1;
    MenuPage requestedPage = -1;
    int selectLocalMap = -1;
    bool refreshLocalMaps = false;
    bool startLocalGame = false;
    bool joinServer = false;
    bool quit = false;
    int settingsPanel = -1;  // -1 nothing, 0 toggle, else the value to set
    SettingsActions settings;
    bool queueAgain = false;
};

struct PauseOverlayActions {
    bool restartExercise = false;
    bool skipExercise = false;
    int tutorialChapter = -1;
    bool manageGame = false;
    bool applyAndRestart = false;
    bool restart = false;
    bool refreshLocalMaps = false;
    int selectLocalMap = -1;
    bool resume = false;
    bool leave = false;  // the first press only asks for confirmation
    int settingsPanel = -1;
    SettingsActions settings;
};

}  // namespace application::client
