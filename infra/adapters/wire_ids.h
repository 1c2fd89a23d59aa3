#pragma once

#include <cstdint>

namespace infra::adapters {

// Byte 0 of every game packet. Ids 0, 31 and 39 and above are never used.
enum class WireId : uint8_t {
    Join = 1,
    Welcome = 2,
    Input = 3,
    LegacySnapshot = 4,
    KillEvent = 5,
    MapData = 6,
    JoinDenied = 7,
    ServerTelemetry = 8,
    SessionCommand = 9,
    SessionInfo = 10,
    TutorialState = 11,
    TutorialCommand = 12,
    ChatSend = 13,
    ChatMessage = 14,
    ChatNotice = 15,
    AccountHello = 16,
    AccountChallenge = 17,
    AccountProof = 18,
    PlayerIdentity = 19,
    NetworkCapabilities = 20,
    InputBatch = 21,
    CompactSnapshot = 22,
    ContentCapability = 23,  // ids 23 to 26, 34 and 35 belong to the content transfer
    ContentOffer = 24,
    ContentRequest = 25,
    ContentChunk = 26,
    ExpressionCapabilities = 27,
    ExpressionRequest = 28,
    PlayerExpression = 29,
    SnapshotFragment = 30,  // reassembled by the transports, never decoded as a message
    ManagedMatchState = 32,
    ManagedClientReady = 33,
    ContentVerified = 34,
    ContentAccepted = 35,
    CosmeticCapabilities = 36,
    CosmeticRequest = 37,
    PlayerCosmetics = 38,
};

inline constexpr uint8_t Id(WireId id) { return static_cast<uint8_t>(id); }

}  // namespace infra::adapters
