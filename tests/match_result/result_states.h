// The match pages' fixtures: finished results as the client receives them
// through the game codec, and the draw recorder's texts and pixels looked up
// at the rectangles the layouts give.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "infra/draw/ui_draw_recorder.h"
#include "raylib_core/raylib.h"
#include "tests/play_menus/lobby_states.h"

namespace zm_result_test {

struct Figures {
    const char* name;
    uint8_t placement;
    int32_t eliminations;
    uint64_t survivalMs;
};

// A finished "ranked_classic" match of the given participants, slots in
// message order; the first participant plays as `localPlayerId` when one is given.
inline std::shared_ptr<const application::MsgManagedMatchState> FinishedClassic(
    const std::vector<Figures>& players, const std::string& matchId, const std::string& localPlayerId = "") {
    application::MsgManagedMatchState m = zm_play_test::RankedState((int)players.size(), 5, matchId);
    if (!localPlayerId.empty()) m.participants[0].playerId = localPlayerId;
    m.mode = "ranked_classic";
    m.rounds = 1;
    m.matchTimeMs = 125'000;
    m.endReason = "last_survivor";
    for (size_t i = 0; i < players.size(); ++i) {
        auto& p = m.participants[i];
        p.displayName = players[i].name;
        p.placement = players[i].placement;
        p.eliminations = players[i].eliminations;
        p.survivalMs = players[i].survivalMs;
    }
    auto received = zm_play_test::Received(m);
    EXPECT_TRUE(received) << "the codec refused the fixture";
    return received;
}

// The first text record equal to text whose centre lies in r.
inline const infra::ui::UiDrawRecord* TextIn(const infra::ui::UiDrawRecorder& recorder, const std::string& text,
                                             Rectangle r) {
    for (const infra::ui::UiDrawRecord& d : recorder.draws) {
        if (d.kind != infra::ui::UiDrawKind::Text || d.text != text) continue;
        if (CheckCollisionPointRec(Vector2{d.rect.x + 0.5f * d.rect.width, d.rect.y + 0.5f * d.rect.height}, r)) {
            return &d;
        }
    }
    return nullptr;
}

inline bool Near(Color a, Color b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

inline ::testing::AssertionResult PixelNear(const Image& shot, float x, float y, Color expected, int tolerance) {
    const Color got = GetImageColor(shot, (int)x, (int)y);
    if (Near(got, expected, tolerance)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "at (" << (int)x << ", " << (int)y << ") got (" << int(got.r) << ","
                                         << int(got.g) << "," << int(got.b) << ") expected (" << int(expected.r)
                                         << "," << int(expected.g) << "," << int(expected.b) << ")";
}

}  // namespace zm_result_test
