// Managed-match states for the ranked lobby, passed through the game codec
// the way the client receives them.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "application/client/menus/menu_view_records.h"
#include "application/managed_match_messages.h"
#include "infra/adapters/game_codec.h"

namespace zm_play_test {

// A lower-case UUID text numbered by n.
inline std::string PlayerUuid(int n) {
    char text[40];
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", n);
    return text;
}

inline application::MsgManagedMatchState RankedState(int participants, uint8_t phase, const std::string& matchId) {
    application::MsgManagedMatchState m;
    m.mapGeneration = 1;
    m.revision = 1;
    m.matchId = matchId;
    m.allocationId = PlayerUuid(900);
    m.mode = "ranked_duel";
    m.phase = phase;
    m.currentRound = 1;
    m.rounds = 3;
    m.expectedPlayers = (uint8_t)participants;
    m.participantCount = (uint8_t)participants;
    for (int i = 0; i < participants; ++i) {
        auto& p = m.participants[(size_t)i];
        p.slot = i;
        p.playerId = PlayerUuid(i + 1);
        p.displayName = "Pilote" + std::to_string(i + 1);
        p.connected = true;
        p.ready = true;
    }
    m.readyPlayers = (uint8_t)participants;
    return m;
}

// The state as the client holds it after the wire, or null when it does not pass.
inline std::shared_ptr<const application::MsgManagedMatchState> Received(const application::MsgManagedMatchState& m) {
    const std::vector<uint8_t> bytes = infra::adapters::EncodeNetworkMessage(m);
    application::NetworkMessage out;
    if (bytes.empty() || !infra::adapters::DecodeNetworkMessage(bytes.data(), bytes.size(), out)) return nullptr;
    if (!std::holds_alternative<application::MsgManagedMatchState>(out)) return nullptr;
    return std::make_shared<const application::MsgManagedMatchState>(std::get<application::MsgManagedMatchState>(out));
}

}  // namespace zm_play_test
