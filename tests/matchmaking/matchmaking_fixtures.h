/*
 * Gives the flow tests a port with no service behind it, and the values to answer with. Requests
 * pile up in calls, and nothing comes back until a test pushes an event into answers, which a
 * later poll takes from the front. The port does not match answers to requests, so the test must
 * set the request id itself. Queued and Assigned both start from Situation and share its time.
 */
#pragma once

// A matchmaking port that records the flow's calls and hands out the answers
// a test queued, and the queues and situations the tests build on.

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "application/client/session/service_ports.h"

namespace zm_matchmaking_test {

using namespace application::client;

inline constexpr char kAccount[] = "2f9d3c41-7a6b-4e58-9c0d-1e2f3a4b5c6d";
inline constexpr char kAllocation[] = "0b8e7d6c-5a4b-4c3d-9e2f-1a0b9c8d7e6f";
inline constexpr char kInstance[] = "6f1c2a34-9b7d-4e21-8c3a-5d6e7f8091a2";

class RecordingPort final : public MatchmakingPort {
public:
    struct Call {
        char kind;  // 'r' read, 'j' join, 'l' leave
        uint64_t id;
        // Filled for joins only.
        std::string queue;
    };
    std::vector<Call> calls;
    std::deque<MatchmakingEvent> answers;

    void ReadMatchmaking(uint64_t id) override { calls.push_back({'r', id, ""}); }
    // The second argument is not recorded, so no test can check it through calls.
    void JoinMatchmaking(const std::string& mode, const std::string&, uint64_t id) override {
        calls.push_back({'j', id, mode});
    }
    void LeaveMatchmaking(uint64_t id) override { calls.push_back({'l', id, ""}); }
    std::optional<MatchmakingEvent> PollMatchmaking() override {
        if (answers.empty()) return std::nullopt;
        // Moved out before the pop, which destroys the front element.
        MatchmakingEvent event = std::move(answers.front());
        answers.pop_front();
        return event;
    }
};

// An id without the "ranked_" prefix gives an unranked mode, so a test sets the flag itself when
// it needs otherwise.
inline MatchmakingMode Mode(const std::string& id, bool available = true) {
    MatchmakingMode mode;
    mode.id = id;
    mode.label = id;
    mode.ranked = id.rfind("ranked_", 0) == 0;
    mode.enabled = true;
    mode.available = available;
    return mode;
}

inline std::vector<MatchmakingMode> Modes() {
    return {Mode("casual_duel"), Mode("ranked_duel"), Mode("casual_classic"), Mode("ranked_classic")};
}

inline MatchmakingSnapshot Situation() {
    MatchmakingSnapshot snapshot;
    snapshot.generatedAt = "2026-12-17T12:00:00.000Z";
    return snapshot;
}

// Joined 10 seconds before the snapshot's own time, which the waiting time test counts on.
inline MatchmakingSnapshot Queued(const std::string& mode) {
    MatchmakingSnapshot snapshot = Situation();
    snapshot.queue = MatchmakingQueue{mode, "2026-12-17T11:59:50.000Z", "", 1, 1};
    return snapshot;
}

// Port 0 also empties the address, which gives an assignment nobody can connect to. The state is
// independent of both.
inline MatchmakingSnapshot Assigned(const std::string& allocation, int port = 27015, const std::string& state = "ready") {
    MatchmakingSnapshot snapshot = Situation();
    MatchmakingAssignment assignment;
    assignment.matchId = "3a2b1c0d-9e8f-4a7b-b6c5-d4e3f2a1b0c9";
    assignment.instanceId = kInstance;
    assignment.allocationId = allocation;
    assignment.mode = "casual_duel";
    assignment.state = state;
    assignment.address = port == 0 ? "" : "127.0.0.1";
    assignment.port = port;
    snapshot.assignment = assignment;
    return snapshot;
}

}  // namespace zm_matchmaking_test
