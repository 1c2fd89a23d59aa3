#pragma once

// The server side of the tutorial: steers the single tutorial player through
// the five chapters of a scenario, grants equipment, scripts the walk in and
// out of each chapter, places the practice target and watches the player's
// moves for the chapter's objectives. Pure over the game state.

#include <array>
#include <cstdint>
#include <string>

#include "application/tutorial/definition.h"
#include "application/tutorial/progress.h"
#include "application/tutorial/state.h"
#include "core/game_state.h"
#include "core/input.h"

namespace application::tutorial {

// Objective bits of a chapter.
inline constexpr uint16_t kObjectiveMoved = 0x001;
inline constexpr uint16_t kObjectiveAimed = 0x002;
inline constexpr uint16_t kObjectiveJumped = 0x004;
inline constexpr uint16_t kObjectiveDoubleJumped = 0x008;
inline constexpr uint16_t kObjectiveHooked = 0x010;
inline constexpr uint16_t kObjectiveReleased = 0x020;
inline constexpr uint16_t kObjectiveTargetHit = 0x040;
inline constexpr uint16_t kObjectiveTargetPushed = 0x080;
inline constexpr uint16_t kObjectiveExit = 0x100;
inline constexpr uint16_t kObjectiveRocketJumpRecord = 0x200;
inline constexpr uint16_t kObjectiveGrenadeBoostRecord = 0x400;

inline constexpr uint8_t kKindRocketJump = 3;
inline constexpr uint8_t kKindGrenadeBoost = 4;

// The practice target is a robot of its own in this player slot.
inline constexpr int kTargetPlayerId = 7;
inline constexpr const char* kTargetName = "Cible";

// What the runner remembers between steps; the client never sees it.
struct Tracking {
    uint8_t jumpLatch = 0;  // the player's jump-state bits of the previous step
    int32_t boosts = 0;     // the player's counters as last seen
    int32_t skyShots = 0;
    int32_t downShots = 0;
    uint32_t recordStep = 0;  // steps counted in a record exercise
    uint32_t skyShotStep = 0;
    uint32_t downShotStep = 0;
    int32_t skyShotId = 0;
    int32_t downShotId = 0;
    core::Vec2 lastAttachment{};
    bool hasAttachment = false;
    bool releasedSince = true;
    bool attachedLastStep = false;
    bool boosted = false;
    bool jumpedInRecordArea = false;
    bool armed = false;
    bool combined = false;
    float noProgressSeconds = 0.0f;
};

class Runner {
public:
    // `chapter` above 4 starts the last chapter; the progress masks are cut
    // to the five chapters, and a chapter in both counts as completed.
    Runner(Definition definition, uint8_t chapter, const Progress& progress);

    // The tutorial player joined: start the current exercise.
    void Begin(core::GameState& game, int playerId);
    // False when the command does not apply now.
    bool Apply(Command command, uint8_t argument, core::GameState& game, int playerId);
    // Before every simulation step: equipment, the scripted walk and the
    // player's input for the step.
    void PreparePhysics(core::GameState& game, int playerId, core::InputTable& input);
    // After every simulation step. True when the exercise restarted or the
    // course ended, so the world must be resynchronised with the client.
    bool Tick(core::GameState& game, int playerId, float dt);

    void PlaceTarget(core::GameState& game);
    void ResetExercise(core::GameState& game, int playerId, bool keepRecord);

    const State& CurrentState() const { return state_; }
    const Tracking& CurrentTracking() const { return tracking_; }
    const std::string& MapPath() const { return mapPath_; }
    const Chapter& CurrentChapter() const { return chapters_[state_.chapter]; }

private:
    void LeaveChapter(core::GameState& game, int playerId);
    void EvaluateRecord(core::GameState& game, const core::GameWorld::PlayerKinematicSnapshot& player,
                        bool jumpRose, uint16_t& achieved);

    std::string mapPath_;
    std::array<Chapter, kChapterCount> chapters_{};
    State state_;
    Tracking tracking_;
};

// The equipment and scripted-walk values of the state's phase, written into
// the player's state.
void ApplyCapabilities(const State& state, core::PlayerStateComponent& player, const Chapter& chapter);

// Where the robot aims while the tutorial leads it.
inline constexpr core::Vec2 kRestingAim{160.0f, 0.0f};

// The input the runner lets through in the state: outside play only the
// scripted walk, in play no tool the state lacks, and never a portal.
core::InputState ShapeTutorialInput(const State& state, core::InputState input);

}  // namespace application::tutorial
