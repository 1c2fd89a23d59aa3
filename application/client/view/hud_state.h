#pragma once

// The HUD model drawn with the game: feed lines, banner, chat, expressions,
// the emote wheel, cosmetics, identities and the diagnostics overlay's figures.

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "application/client/menus/menu_view_records.h"
#include "application/client/session/identities.h"
#include "application/client/tutorial/tutorial_view.h"
#include "application/cosmetic_messages.h"
#include "application/expression_messages.h"
#include "core/input.h"
#include "core/vec2.h"

namespace application::client {

inline constexpr int kHudEventCapacity = 5;
inline constexpr float kHudEventSeconds = 5.0f;

enum class HudEventKind : uint32_t {
    Kill = 0,
    Joined = 1,  // "a rejoint la partie"
    Left = 2,    // "a quitté la partie"
};

struct HudEvent {
    int32_t actor = -1;   // the killer, or the player who joined or left
    int32_t target = -1;  // the victim; -1 on presence lines
    float secondsLeft = 0.0f;
    HudEventKind kind = HudEventKind::Kill;
    std::string text;  // presence lines: the name when added; kill lines resolve names when drawn
};

struct CombatCount {
    uint32_t kills = 0;
    uint32_t deaths = 0;
};

struct ExpressionSlot {
    Emote emote = 0;
    double shownAt = 0.0;
    double expiresAt = 0.0;    // 0: nothing shown
    double typingUntil = 0.0;  // 0: not typing
    Emote wheelEmote = 0;      // a second-wheel emote 9 to 12, or 0
    double pulseStart = 0.0;
    double pulseEnd = 0.0;
};

struct ExpressionsView {
    std::array<ExpressionSlot, core::kMaxPlayers> slots{};
    bool wheelOpen = false;
    bool wheelBlocked = false;  // closed until the emote button is released
    core::Vec2 wheelPointer;    // relative to the wheel centre, length at most 92
    Emote wheelSelection = 0;
    float cooldownSeconds = 0.0f;
    int32_t activeWheel = 0;  // 0 emotes 1 to 8, 1 emotes 9 to 12
    uint16_t capability = 2;  // the expression level the server accepted
    double now = 0.0;         // clock seconds of the last expression refresh
};

struct ChatEntry {
    int32_t slot = -1;
    std::string name;  // as resolved when the line arrived
    std::string text;
};

struct ChatViewState {
    bool available = false;
    bool open = false;
    std::string inputText;  // at most 240 bytes of valid chat text
    std::string notice;
    uint64_t scroll = 0;  // lines scrolled back from the newest
    std::deque<ChatEntry> entries;  // oldest first, at most 32
};

// The figures of the diagnostics overlay.
struct HudNetworkDiagnostics {
    float receivedKiBps = 0.0f;
    float sentKiBps = 0.0f;
    float receivedPacketsPerSecond = 0.0f;
    float sentPacketsPerSecond = 0.0f;
    float snapshotIntervalMs = 0.0f;
    float snapshotJitterMs = 0.0f;
    int32_t snapshotSamples = 0;
    int32_t staleSnapshots = 0;
    uint32_t invalidPackets = 0;
    float correction = 0.0f;
    uint32_t pendingInputs = 0;
    bool worldSyncPending = false;
    bool firstAckPending = false;
    float ackP95Ms = 0.0f;
    bool ackP95Known = false;
    float correctionP95 = 0.0f;
    bool correctionP95Known = false;
    float interpolationMs = 0.0f;
    bool serverTelemetryKnown = false;
    uint8_t serverPlayers = 0;
    uint8_t serverAlive = 0;
    uint8_t serverQueueMax = 0;
    uint32_t serverTick = 0;
    float serverTickHz = 0.0f;
    bool serverTickHzKnown = false;
};

struct HudState {
    bool portalModeActive = false;
    std::array<CosmeticLoadout, core::kMaxPlayers> loadouts{};
    ManagedMatchView managedMatch;
    ExpressionsView expressions;
    IdentityTable identities;
    ChatViewState chat;
    TutorialView tutorial;
    std::array<HudEvent, kHudEventCapacity> events{};
    int32_t eventCount = 0;
    std::array<CombatCount, core::kMaxPlayers> combat{};
    bool scoreboardVisible = false;
    int32_t lobbyStep = 0;
    float coveredBottom = 0.0f;  // pixels at the bottom that a replay's bar covers; the lobby stays above them
    bool showFps = true;
    bool diagnosticsVisible = false;
    float diagnosticsScroll = 0.0f;  // 0 top, 1 bottom
    std::optional<uint32_t> roundTripMs;
    std::string matchmakingLabel;
    bool spectating = false;
    int32_t spectatedSlot = -1;
    std::string spectatedName;
    std::string spectatorHint;
    std::string bannerText;
    float bannerSeconds = 0.0f;
    HudNetworkDiagnostics network;
};

}  // namespace application::client
