#pragma once

// What the account service says about queues and matches: the queues on
// offer and the player's own situation (queued, assigned, penalised, rated).
// Plain values that own their texts and vectors. Time texts are UTC times of
// the form YYYY-MM-DDTHH:MM:SS.mmmZ; an absent time is the empty text.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "application/client/online/profile_records.h"

namespace application::client {

struct MatchmakingMode {
    std::string id;  // "casual_..." or "ranked_..."
    std::string label;
    std::string unavailableReason;
    bool ranked = false;
    bool enabled = false;
    bool available = false;
    int32_t minPlayers = 0;
    int32_t maxPlayers = 0;
    int32_t fillSeconds = 0;
    int32_t queuedPlayers = 0;
    int32_t rounds = 0;
    int32_t roundSeconds = 0;
    int32_t eliminationsToWin = 0;
};

struct MatchmakingQueue {
    std::string mode;
    std::string joinedAt;
    std::string fillEndsAt;
    int32_t position = 0;
    int32_t queuedPlayers = 0;
};

struct MatchmakingParticipant {
    std::string playerId;  // lower-case canonical UUID text
    std::string displayName;
    std::optional<double> rating;
    std::optional<int32_t> played;
};

struct MatchmakingAssignment {
    std::string matchId;
    std::string instanceId;
    std::string allocationId;
    std::string mode;
    std::string state;    // "preparing", "ready", "running" or "reconnecting"
    std::string address;  // empty while preparing
    std::string reconnectUntil;
    int32_t port = 0;  // 0 without an address
    std::vector<MatchmakingParticipant> participants;
};

struct MatchmakingPenalty {
    std::string reason;
    std::string expiresAt;
    bool permanent = false;
    int32_t recoveryCompleted = 0;
    int32_t recoveryRequired = 0;
};

// Never both a queue and an assignment.
struct MatchmakingSnapshot {
    std::optional<MatchmakingQueue> queue;
    std::optional<MatchmakingAssignment> assignment;
    std::optional<MatchmakingPenalty> penalty;
    std::vector<MatchmakingRating> ratings;
    std::string generatedAt;
};

}  // namespace application::client
