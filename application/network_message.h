#pragma once

// The one message variant that client and server exchange. The order of the
// alternatives is fixed (recorded replays and dispatch tables depend on it);
// the variant index is not the wire id.

#include <variant>

#include "application/account_messages.h"
#include "application/chat_messages.h"
#include "application/cosmetic_messages.h"
#include "application/expression_messages.h"
#include "application/game_messages.h"
#include "application/managed_match_messages.h"
#include "application/map_data_message.h"
#include "application/session_messages.h"
#include "application/snapshot_messages.h"
#include "application/tutorial_messages.h"

namespace application {

using NetworkMessage = std::variant<
    MsgJoin,                    // 0
    MsgWelcome,                 // 1
    MsgJoinDenied,              // 2
    MsgInput,                   // 3
    MsgSnapshot,                // 4
    MsgKillEvent,               // 5
    MsgMapData,                 // 6
    MsgServerTelemetry,         // 7
    MsgSessionCommand,          // 8
    MsgSessionInfo,             // 9
    MsgTutorialState,           // 10
    MsgTutorialCommand,         // 11
    MsgChatSend,                // 12
    MsgChatMessage,             // 13
    MsgChatNotice,              // 14
    MsgAccountHello,            // 15
    MsgAccountChallenge,        // 16
    MsgAccountProof,            // 17
    MsgPlayerIdentity,          // 18
    MsgNetworkCapabilities,     // 19
    MsgInputBatch,              // 20
    MsgExpressionCapabilities,  // 21
    MsgExpressionRequest,       // 22
    MsgPlayerExpression,        // 23
    MsgManagedClientReady,      // 24
    MsgManagedMatchState,       // 25
    MsgCosmeticCapabilities,    // 26
    MsgCosmeticRequest,         // 27
    MsgPlayerCosmetics>;        // 28

static_assert(std::variant_size_v<NetworkMessage> == 29);

}  // namespace application
