#pragma once

// Everything the client knows about one connection to a server. A new
// connection starts from a default-constructed record.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "application/chat_rate_limiter.h"
#include "application/client/prediction/explosion_feed.h"
#include "application/client/prediction/interpolation_state.h"
#include "application/client/prediction/prediction_state.h"
#include "application/client/session/identities.h"
#include "application/client/session/map_loading_metrics.h"
#include "application/game_messages.h"
#include "application/map_editor_data.h"
#include "application/map_visual.h"
#include "application/snapshot_messages.h"
#include "core/game_state.h"

namespace application::client::internal {

inline constexpr size_t kHistorySamples = 128;
inline constexpr size_t kInputSendTimes = 256;
inline constexpr size_t kInputBatchRing = application::kMaxBatchInputs;

// A ring of the newest float samples with its running figures.
struct SampleHistory {
    std::array<float, kHistorySamples> samples{};
    uint64_t count = 0;  // at most kHistorySamples
    uint64_t next = 0;
    uint64_t total = 0;
    float maximum = 0.0f;
};

void AddHistorySample(SampleHistory& history, float sample);

struct NetworkStatistics {
    uint64_t packetsSent = 0;
    uint64_t packetsReceived = 0;
    uint64_t bytesSent = 0;
    uint64_t bytesReceived = 0;
    uint64_t windowPacketsSent = 0;
    uint64_t windowPacketsReceived = 0;
    uint64_t windowBytesSent = 0;
    uint64_t windowBytesReceived = 0;
    float packetsSentPerSecond = 0.0f;
    float packetsReceivedPerSecond = 0.0f;
    float kibSentPerSecond = 0.0f;
    float kibReceivedPerSecond = 0.0f;
    float lastSnapshotIntervalMs = 0.0f;
    float smoothedSnapshotIntervalMs = 0.0f;
    float smoothedJitterMs = 0.0f;
    uint32_t snapshotsReceived = 0;
    uint32_t staleSnapshots = 0;
    uint32_t invalidPackets = 0;
    uint32_t lastAckedInputTick = 0;
    bool windowStarted = false;
    bool hasLastSnapshotTime = false;
    double windowStart = 0.0;
    double lastSnapshotTime = 0.0;
};

// The last server figures and the rate at which its counter advances.
struct ServerTelemetryState {
    MsgServerTelemetry latest;
    bool received = false;
    bool rateStarted = false;
    uint32_t baseCounter = 0;
    uint32_t lastCounter = 0;
    double windowStart = 0.0;
    double lastTime = 0.0;
    float serverRate = 0.0f;
    bool serverRateValid = false;
};

struct ClientSessionState {
    uint8_t cosmeticCapability = 0;

    bool expressionsEnabled = false;
    bool typingSent = false;
    uint16_t expressionCapability = 0;
    double lastTypingSendTime = -100.0;
    double emoteCooldownEnd = 0.0;
    uint8_t pendingOwnEmote = 0;

    bool mapLoadingPending = false;
    double connectionStart = 0.0;
    double arenaPreparationStart = 0.0;
    double arenaReadyTime = 0.0;
    MapLoadingMetrics mapLoading;

    IdentityState identities;
    std::string localAccountId;

    std::string pendingChat;
    ChatRateLimiter chatLimiter;

    core::GameState authoritative = core::CreateGameState();
    MapVisual mapVisual;
    MapEditorData mapEditor;
    core::GameState rendered = core::CreateGameState();
    ExplosionFeed explosionFeed;  // the blasts of every snapshot since the last drawn frame
    PredictionContext prediction;  // holds the predicted and scratch states and the weapon prediction
    bool renderRefresh = true;

    // The way from the welcome into play.
    bool awaitingArena = false;
    bool primingInputSent = false;
    bool arenaPreparationRunning = false;
    bool mapReady = false;
    int completeSnapshots = 0;  // 0 to 3
    uint32_t primingInputTick = 0;

    int localPlayerSlot = -1;
    bool joined = false;
    bool presencePrimed = false;

    bool previouslyCaptured = false;
    bool previouslyRoundOver = false;
    // The banner the last round's end raised, taken down when the next round begins.
    std::string roundBannerText;

    uint32_t nextInputTick = 1;
    uint32_t lastAppliedSnapshotTick = 0;

    InterpolationState interpolation;

    NetworkStatistics stats;

    uint16_t inputBatchLevel = 0;  // 2 once the server asked for input batches
    uint16_t batchNetcodeVersion = 0;
    std::array<uint8_t, 7> latchedPresses{};
    std::array<uint8_t, 7> previousFrameButtons{};  // what the prediction frame saw held last frame
    std::array<MsgInput, kInputBatchRing> inputRing{};
    uint8_t inputRingCount = 0;
    // Presses of input fields fire, hook, jump, portal A and portal B, in that order.
    std::array<uint32_t, 5> pressCounters{};
    std::array<bool, 7> previousButtons{};

    SampleHistory positionCorrections;
    SampleHistory hookCorrections;
    SampleHistory inputRoundTrips;  // milliseconds

    std::array<double, kInputSendTimes> inputSendTimes{};  // 0: never sent

    std::optional<core::Vec2> lastRenderedLocalPosition;
    std::optional<core::Vec2> lastAuthoritativeLocalPosition;

    ServerTelemetryState telemetry;
};

}  // namespace application::client::internal
