/*
 * Tests whether the running round has been won and, if so, marks it over, stores the winner's id
 * and starts the countdown that UpdatePhysics later runs down. Duel compares scores with the time
 * and score limits, zCatch compares captures with the number of active players. A round already
 * over is left alone, so the countdown isn't restarted.
 */
#include "core/round_rules.h"

namespace core {

namespace ecs_internal {

namespace {

void DecideRound(GameState& state, int32_t winner) {
    state.roundOver = true;
    state.roundResetTimer = kRoundResetDelay;
    state.winnerId = winner;
}

}  // namespace

void CheckRoundWinCondition(GameWorld& world, GameState& state) {
    const uint8_t mode = EffectiveMatchMode(state);
    if (mode == static_cast<uint8_t>(MatchMode::Training) || state.roundOver) {
        return;
    }
    const int active = CountActivePlayers(&world);

    if (mode == static_cast<uint8_t>(MatchMode::Duel)) {
        // Starting below zero lets a score of 0 take the lead. A tie for the lead sets the winner
        // back to -1 until a higher score comes: 3, 3, 5 gives the third player, 5, 5 gives -1.
        int32_t best = -1;
        int32_t winner = -1;
        world.VisitPlayers([&](GameWorld::PlayerView const& view) {
            if (view.health != nullptr && view.health->inactive) {
                return;
            }
            if (view.state->score > best) {
                best = view.state->score;
                winner = view.id;
            } else if (view.state->score == best) {
                winner = -1;
            }
        });
        // A limit of 0 switches that limit off.
        const bool timeUp = state.timeLimitMinutes > 0 &&
                            state.roundClock >= static_cast<float>(state.timeLimitMinutes) * 60.0f;
        const bool scoreReached = state.scoreLimit > 0 && best >= static_cast<int32_t>(state.scoreLimit);
        if (active >= 2 && (timeUp || scoreReached)) {
            DecideRound(state, winner);
        }
        return;
    }

    if (mode == static_cast<uint8_t>(MatchMode::ZCatch)) {
        // Equality returns below, so a fixed mode needs two active players and any other needs
        // three.
        const int needed = state.matchModeFixed ? 1 : 2;
        if (active <= needed) {
            return;
        }
        bool found = false;
        int32_t winner = -1;
        world.Registry().Each<Position, Velocity, Health, PlayerStateComponent, CaptureState, InputComponent>(
            [&](Entity, Position&, Velocity&, Health& health, PlayerStateComponent& playerState,
                CaptureState& capture, InputComponent&) {
                if (!found && health.alive && !capture.isCaptured && capture.capturedCount >= active - 1) {
                    found = true;
                    winner = playerState.id;
                }
            });
        if (found) {
            DecideRound(state, winner);
        }
    }
}

}  // namespace ecs_internal

}  // namespace core

