/*
 * Drives one player through the tutorial's chapters on top of the simulation. PreparePhysics runs
 * before each simulation step and turns the current phase into abilities, walk settings and input;
 * Tick runs after it and compares the resulting player snapshot with what the previous step left
 * behind. A chapter goes from waiting to entering on Continue, then to playing and completed, and
 * LeaveChapter either resets into the next one or finishes the course. state_ is the reported side
 * and its revision must grow when it changes, while tracking_ holds private step-to-step memory
 * that ResetExercise wipes. Begin has to come first, since it places the player and puts the
 * exercise in the waiting phase.
 */
#include "application/tutorial/runner.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "application/tutorial/checks.h"
#include "core/hook_rest.h"

namespace application::tutorial {
namespace {

constexpr uint8_t kLastChapter = kChapterCount - 1;
// With 55 ticks this is 54: counts 1 to 54 stay in the transition, and the step that reaches 55
// ends it and puts the count back to 0.
constexpr uint16_t kTransitionEnd = kTransitionTicks - 1;  // the last step that is still in transition
constexpr uint16_t kMaxFailures = std::numeric_limits<uint16_t>::max();
// Compared with a strict greater-than, so the hint comes with the third failure.
constexpr uint16_t kHintFailures = 2;
constexpr float kHintSeconds = 20.0f;
constexpr uint8_t kMaxHookCount = 64;
// A record keeps its jump as well as its record bits across a failed attempt.
constexpr uint16_t kKeptRecordObjectives = kObjectiveGrenadeBoostRecord | kObjectiveRocketJumpRecord | kObjectiveJumped;

constexpr float kMoveDistance = 80.0f;
constexpr float kMinAimLength = 10.0f;
// A cosine, so the aim must lie within about 8 degrees of the direction to the target.
constexpr float kAimAlignment = 0.99f;
constexpr float kTargetHitRange = 40.0f;
constexpr float kTargetPushX = 100.0f;
constexpr float kPickupRadiusSquared = 48.0f * 48.0f;
constexpr float kAttachmentSpacing = 60.0f;
constexpr uint32_t kComboWindowSteps = 8;
constexpr float kScriptedWalkScale = 0.32f;
constexpr float kMaxBestHeight = kMaxRecordedHeight;

constexpr uint8_t kJumpMade = 1;        // the player state's first-jump bit
constexpr uint8_t kAirJumpMade = 2;     // its double-jump bit
constexpr int32_t kHookIdle = static_cast<int32_t>(core::HookState::Idle);
constexpr int32_t kHookAttached = static_cast<int32_t>(core::HookState::Attached);
constexpr uint8_t kNoHookKind = static_cast<uint8_t>(core::TileType::NoHook);

bool RecordKind(const Chapter& c) { return c.kind == kKindRocketJump || c.kind == kKindGrenadeBoost; }
uint16_t ChapterBit(uint8_t chapter) { return static_cast<uint16_t>(1u << chapter); }

bool InsideBounds(core::Vec2 p, const core::MapBounds& b) {
    return p.x >= b.minX && p.x <= b.maxX && p.y >= b.minY && p.y <= b.maxY;
}

float Length(core::Vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

void ClearStoredExplosions(Tracking& t) {
    t.skyShotStep = 0;
    t.downShotStep = 0;
    t.skyShotId = 0;
    t.downShotId = 0;
}

// Disarming and arming clear the same things.
void SetArmed(Tracking& t, bool armed) {
    t.boosted = false;
    t.jumpedInRecordArea = false;
    t.combined = false;
    ClearStoredExplosions(t);
    t.armed = armed;
}

}  // namespace

// Rewrites the player's abilities from the state on each call, so equipment changes take effect by
// changing state_.equipment alone.
void ApplyCapabilities(const State& state, core::PlayerStateComponent& player, const Chapter& chapter) {
    const bool hook = (state.equipment & kEquipmentHook) != 0;
    const bool weapon = (state.equipment & kEquipmentWeapon) != 0;
    // Must be worked out before hookEnabled and weaponEnabled are overwritten below, as it
    // compares the old flags with the new equipment.
    const bool newlyArmed = (hook && !player.hookEnabled) || (weapon && !player.weaponEnabled);
    player.portalsAllowed = false;
    player.airJumps = (state.equipment & kEquipmentAirJump) != 0 ? 1 : 0;
    player.hookEnabled = hook;
    player.weaponEnabled = weapon;
    // Without the air jump, an airborne player is left with no jump at all; with it, jumpsLeft is
    // not touched here.
    if (player.airJumps == 0) player.jumpsLeft = player.grounded ? 1 : 0;

    player.autoWalk = state.phase != kPhasePlaying;
    player.autoWalkRight = state.phase == kPhaseCompleted || state.phase == kPhaseEntering;
    if (state.phase == kPhasePlaying) {
        player.moveSpeedScale = 1.0f;
        player.autoWalkStopX = chapter.entrance.x;
        // A button held when the tool arrives must be let go before it acts.
        if (newlyArmed) player.inputLatch = true;
    } else {
        player.moveSpeedScale = kScriptedWalkScale;
        // The playing branch sets the latch but does not clear it, so a latch set during the
        // scripted walk carries over into play.
        player.inputLatch = true;
        player.autoWalkStopX = state.phase == kPhaseCompleted ? chapter.exit.x : chapter.entrance.x;
    }
}

// Works on its own copy of the input. The equipment checks apply in every phase, on top of the
// blanking outside play.
core::InputState ShapeTutorialInput(const State& state, core::InputState input) {
    if (state.phase != kPhasePlaying) {
        input.left = 0;
        input.jump = 0;
        input.hook = 0;
        input.fire = 0;
        input.right = (state.phase == kPhaseCompleted || state.phase == kPhaseEntering) ? 1 : 0;
    }
    if ((state.equipment & kEquipmentHook) == 0) input.hook = 0;
    if ((state.equipment & kEquipmentWeapon) == 0) input.fire = 0;
    // Portals have no place in the course.
    input.portalA = 0;
    input.portalB = 0;
    return input;
}

Runner::Runner(Definition definition, uint8_t chapter, const Progress& progress)
    : mapPath_(std::move(definition.mapPath)), chapters_(std::move(definition.chapters)) {
    state_.chapter = std::min(chapter, kLastChapter);
    state_.completedChapters = progress.completed & kChapterMask;
    // Completed wins over skipped, which keeps the masks disjoint: completed 5 and skipped 6 share
    // bit 4, so skipped becomes 2.
    state_.skippedChapters = progress.skipped & kChapterMask & ~state_.completedChapters;
    state_.phase = kPhasePlaying;
}

void Runner::Begin(core::GameState& game, int playerId) { ResetExercise(game, playerId, false); }

// Puts the player at the chapter's checkpoint and the exercise back in the waiting phase. With no
// world or no valid player snapshot it returns before changing anything. deaths and fallHint are
// left alone, because a failed attempt also comes through here and its count must survive; callers
// that start afresh clear them first.
void Runner::ResetExercise(core::GameState& game, int playerId, bool keepRecord) {
    if (!game.world) return;
    core::GameWorld& world = *game.world;
    core::GameWorld::PlayerKinematicSnapshot snap = world.CapturePlayerKinematics(playerId);
    if (!snap.valid) return;
    const Chapter& chapter = CurrentChapter();

    snap.position = chapter.checkpoint;
    snap.velocity = {};
    snap.health.hp = snap.health.maxHp;
    snap.health.alive = true;
    snap.health.respawnTimer = 0.0f;
    snap.health.lastAttackerId = -1;
    snap.capture.captured.clear();
    snap.capture.capturedCount = 0;
    snap.capture.capturedBy = -1;
    snap.capture.isCaptured = false;
    core::ecs_internal::ResetHook(snap.hook, snap.position);
    snap.hook.path = {};
    snap.hook.hookedPlayer = -1;

    // A reference into the snapshot, so these edits reach the world only through
    // RestorePlayerKinematics below. The walk, latch and equipment values match what
    // ApplyCapabilities writes for the waiting phase and should change together with it.
    core::PlayerStateComponent& ps = snap.state;
    ps.grounded = true;
    ps.jumpsLeft = (chapter.startEquipment & kEquipmentAirJump) != 0 ? 2 : 1;
    ps.aimOffset = kRestingAim;
    ps.aimPoint = chapter.checkpoint + kRestingAim;
    ps.fireCooldown = 0.0f;
    ps.lastInput = {};
    ps.spawnCount += 1;
    ps.moveSpeedScale = kScriptedWalkScale;
    ps.autoWalk = true;
    ps.autoWalkRight = false;
    ps.inputLatch = true;
    ps.autoWalkStopX = chapter.entrance.x;
    ps.airJumps = (chapter.startEquipment & kEquipmentAirJump) != 0 ? 1 : 0;
    ps.hookEnabled = (chapter.startEquipment & kEquipmentHook) != 0;
    ps.weaponEnabled = (chapter.startEquipment & kEquipmentWeapon) != 0;

    if (keepRecord && RecordKind(chapter)) {
        // After a failure in a record chapter, an open gate stays open and its record and jump
        // bits are kept: objectives 0x304 leave 0x204, so only the exit 0x100 is still to be
        // reached. With the gate closed all bits go, but bestHeight stays.
        state_.objectivesReached = state_.gateOpen ? (chapter.objectives & kKeptRecordObjectives) : 0;
    } else {
        state_.bestHeight = 0.0f;
        state_.gateOpen = false;
        state_.objectivesReached = 0;
    }
    state_.phase = kPhaseWaiting;
    state_.transitionTicks = 0;
    state_.repetitionsDone = 0;
    // A tool picked up during the attempt is lost again and must be collected anew.
    state_.equipment = chapter.startEquipment;
    world.RestorePlayerKinematics(playerId, snap);

    world.ClearProjectiles();
    game.projectiles = {};
    game.explosions = {};
    game.killCount = 0;
    game.hitCount = 0;

    tracking_ = Tracking{};
    // The player's counters are not reset, so their present values become the baseline. Starting
    // from 0 with selfBoosts at 3 would look like a new boost on the first step of play.
    tracking_.boosts = ps.selfBoosts;
    tracking_.skyShots = ps.skyShotBoosts;
    tracking_.downShots = ps.downShotBoosts;

    // Both calls depend on state_ and so come after it is settled; PlaceTarget reads
    // objectivesReached to decide whether the target is still needed.
    ApplyChapterGeometry(game.map, chapter, state_);
    PlaceTarget(game);
    state_.revision += 1;
}

// Keeps the target present while a hit or push objective is open, and removes it otherwise. Tick
// calls this on each step of play, so the target returns to its spot at full health and a push
// does not carry over into the next step.
void Runner::PlaceTarget(core::GameState& game) {
    if (!game.world) return;
    core::GameWorld& world = *game.world;
    const Chapter& chapter = CurrentChapter();
    const uint16_t wanted = chapter.objectives & (kObjectiveTargetHit | kObjectiveTargetPushed);
    if (wanted == 0 || (state_.objectivesReached & wanted) == wanted) {
        if (world.HasPlayer(kTargetPlayerId)) world.RemovePlayerEntity(kTargetPlayerId);
        return;
    }
    if (!world.HasPlayer(kTargetPlayerId)) world.SpawnPlayerEntity(kTargetPlayerId, kTargetName, chapter.target);
    core::GameWorld::PlayerKinematicSnapshot snap = world.CapturePlayerKinematics(kTargetPlayerId);
    if (!snap.valid) return;
    snap.position = chapter.target;
    snap.velocity = {};
    snap.health.hp = snap.health.maxHp;
    snap.health.alive = true;
    snap.health.respawnTimer = 0.0f;
    core::ecs_internal::ResetHook(snap.hook, chapter.target);
    snap.hook.path = {};
    snap.hook.hookedPlayer = -1;
    snap.capture.captured.clear();
    snap.capture.capturedCount = 0;
    snap.capture.capturedBy = -1;
    snap.capture.isCaptured = false;
    world.RestorePlayerKinematics(kTargetPlayerId, snap);
}

void Runner::PreparePhysics(core::GameState& game, int playerId, core::InputTable& input) {
    if (!game.world) return;
    core::GameWorld& world = *game.world;
    core::PlayerStateComponent* ps = world.TryGetMutablePlayerState(playerId);
    if (ps == nullptr) return;
    const Chapter& chapter = CurrentChapter();
    const core::Position* position = world.TryGetPlayerPosition(playerId);
    const core::Vec2 at = position != nullptr ? position->value : core::Vec2{};

    if (state_.phase == kPhasePlaying && RecordKind(chapter)) {
        if (InsideBounds(at, chapter.arena)) {
            // Arming needs ground contact inside the arena. Flying in from outside does not arm,
            // while a player who takes off inside stays armed until leaving. Each grounded step
            // also clears the boost and combo marks.
            if (ps->grounded) SetArmed(tracking_, true);
        } else {
            SetArmed(tracking_, false);
        }
    }

    ApplyCapabilities(state_, *ps, chapter);

    if (playerId >= 0 && playerId < core::kMaxPlayers) {
        const size_t slot = static_cast<size_t>(playerId);
        // A missing input becomes a blank one and is then marked present, so the scripted walk
        // goes on even when nothing arrived for this step.
        const core::InputState given = input.present[slot] != 0 ? input.slots[slot] : core::InputState{};
        input.slots[slot] = ShapeTutorialInput(state_, given);
        input.present[slot] = 1;
    }

    if (state_.phase != kPhasePlaying) {
        ps->aimOffset = kRestingAim;
        ps->aimPoint = at + kRestingAim;
        if (state_.phase == kPhaseFinished || state_.phase == kPhaseWaiting) {
            // Stops sideways motion only; vertical speed is kept, so a player in the air is not
            // frozen there.
            if (core::Velocity* velocity = world.TryGetMutablePlayerVelocity(playerId)) velocity->value.x = 0.0f;
        }
    }
}

// On the last chapter the index stays where it is and only the phase changes, so a later Restart
// replays that chapter.
void Runner::LeaveChapter(core::GameState& game, int playerId) {
    if (state_.chapter >= kLastChapter) {
        state_.phase = kPhaseFinished;
        state_.transitionTicks = 0;
        if (game.world && game.world->HasPlayer(kTargetPlayerId)) game.world->RemovePlayerEntity(kTargetPlayerId);
        state_.revision += 1;
        return;
    }
    state_.chapter += 1;
    state_.deaths = 0;
    state_.fallHint = false;
    ResetExercise(game, playerId, false);
}

bool Runner::Apply(Command command, uint8_t argument, core::GameState& game, int playerId) {
    switch (command) {
        case Command::Continue:
            if (state_.phase != kPhaseWaiting) return false;
            state_.revision += 1;
            state_.phase = kPhaseEntering;
            state_.transitionTicks = 0;
            return true;
        case Command::SelectChapter:
            // Unlike the constructor, which lowers a chapter that is too high to the last one,
            // this refuses it. A valid choice is accepted in any phase, even after the course has
            // finished.
            if (argument > kLastChapter) return false;
            state_.chapter = argument;
            state_.deaths = 0;
            state_.fallHint = false;
            ResetExercise(game, playerId, false);
            return true;
        case Command::Skip: {
            if (state_.phase == kPhaseFinished) return false;
            const uint16_t bit = ChapterBit(state_.chapter);
            // A chapter already completed is not marked as skipped. Since the completed bit is set
            // when the walk out begins, Skip can cut that walk short without losing the
            // completion.
            if ((state_.completedChapters & bit) == 0) state_.skippedChapters |= bit;
            LeaveChapter(game, playerId);
            return true;
        }
        case Command::Restart:
            state_.deaths = 0;
            state_.fallHint = false;
            ResetExercise(game, playerId, false);
            return true;
    }
    return false;
}

// Judges one step of a record chapter. It must run before Tick stores the new boost counters,
// because a difference from the stored values is what marks a new boost.
void Runner::EvaluateRecord(core::GameState& game, const core::GameWorld::PlayerKinematicSnapshot& player,
                            bool jumpRose, uint16_t& achieved) {
    const Chapter& chapter = CurrentChapter();
    const core::PlayerStateComponent& ps = player.state;
    tracking_.recordStep += 1;
    const bool inArea = InsideBounds(player.position, chapter.arena);
    // Smaller y is higher: with the checkpoint at y 900 and the player at 650, the height is 250.
    const float height = chapter.checkpoint.y - player.position.y;
    if (inArea && tracking_.armed) {
        if (std::isfinite(height) && height > state_.bestHeight) {
            // Kept within what the state message can carry.
            state_.bestHeight = std::min(height, kMaxBestHeight);
            state_.revision += 1;
        }
        if (ps.weaponEnabled) {
            if (jumpRose) tracking_.jumpedInRecordArea = true;
            // A self boost counts only once a jump has been made in the armed arena, in this step
            // or earlier in the same flight.
            if (ps.selfBoosts != tracking_.boosts && tracking_.jumpedInRecordArea) tracking_.boosted = true;
            if (ps.skyShotBoosts != tracking_.skyShots) {
                tracking_.skyShotStep = tracking_.recordStep;
                tracking_.skyShotId = ps.skyShotSerial;
            }
            if (ps.downShotBoosts != tracking_.downShots) {
                tracking_.downShotStep = tracking_.recordStep;
                tracking_.downShotId = ps.downShotSerial;
            }
            // The larger step comes first because unsigned subtraction would wrap. Shots at steps
            // 120 and 127 are 7 apart and combine; 120 and 129 are 9 apart and do not.
            const uint32_t apart = tracking_.skyShotStep > tracking_.downShotStep
                                       ? tracking_.skyShotStep - tracking_.downShotStep
                                       : tracking_.downShotStep - tracking_.skyShotStep;
            // An id of 0 means nothing is stored. Equal ids are refused, so one shot registering
            // both ways is not a combination.
            if (tracking_.skyShotId != 0 && tracking_.downShotId != 0 && tracking_.skyShotId != tracking_.downShotId &&
                apart <= kComboWindowSteps) {
                tracking_.combined = true;
            }
        }
        const bool rocket = chapter.kind == kKindRocketJump;
        const bool earned = rocket ? tracking_.boosted : tracking_.combined;
        // For record chapters, duration is the height to reach. The boost may come well before it,
        // since the earned mark lasts until landing or leaving the arena.
        if (!state_.gateOpen && earned && height >= chapter.duration) {
            state_.gateOpen = true;
            // Tick has already masked achieved by the chapter's objectives, so a bit added here
            // needs its own mask or the final equality test could fail.
            achieved |= (rocket ? kObjectiveRocketJumpRecord : kObjectiveGrenadeBoostRecord) & chapter.objectives;
            ApplyChapterGeometry(game.map, chapter, state_);
            state_.revision += 1;
        }
    }
    if (!inArea) {
        tracking_.armed = false;
        ClearStoredExplosions(tracking_);
    }
    // Landing ends the attempt, but only after this step has been judged.
    if (ps.grounded) {
        tracking_.boosted = false;
        tracking_.jumpedInRecordArea = false;
        tracking_.combined = false;
        ClearStoredExplosions(tracking_);
    }
}

bool Runner::Tick(core::GameState& game, int playerId, float dt) {
    if (state_.phase == kPhaseFinished || !game.world) return false;
    core::GameWorld& world = *game.world;
    const core::GameWorld::PlayerKinematicSnapshot player = world.CapturePlayerKinematics(playerId);
    if (!player.valid || state_.phase == kPhaseWaiting) return false;
    const Chapter& chapter = CurrentChapter();

    // Checked before the phases, so a death during either scripted walk also restarts the
    // exercise. Dying on the way out keeps the chapter marked as completed.
    if (!player.health.alive || game.map.IsDeath(player.position)) {
        if (state_.deaths < kMaxFailures) state_.deaths += 1;
        // Assigned rather than only set, so a hint raised by the timer goes away on a first or
        // second failure.
        state_.fallHint = state_.deaths > kHintFailures;
        ResetExercise(game, playerId, true);
        return true;
    }

    if (state_.phase == kPhaseEntering) {
        state_.revision += 1;
        state_.transitionTicks += 1;
        if (state_.transitionTicks > kTransitionEnd) {
            state_.phase = kPhasePlaying;
            state_.transitionTicks = 0;
            if (core::Velocity* velocity = world.TryGetMutablePlayerVelocity(playerId)) velocity->value.x = 0.0f;
            if (core::PlayerStateComponent* ps = world.TryGetMutablePlayerState(playerId)) {
                ApplyCapabilities(state_, *ps, chapter);
            }
        }
        return false;
    }

    if (state_.phase == kPhaseCompleted) {
        state_.revision += 1;
        state_.transitionTicks += 1;
        PlaceTarget(game);
        if (state_.transitionTicks <= kTransitionEnd) return false;
        const uint16_t bit = ChapterBit(state_.chapter);
        state_.completedChapters |= bit;
        state_.skippedChapters &= static_cast<uint16_t>(~bit);
        LeaveChapter(game, playerId);
        return true;
    }

    // Running.
    const core::PlayerStateComponent& ps = player.state;
    if ((chapter.equipmentPickup & ~state_.equipment) != 0) {
        const core::Vec2 d = player.position - chapter.equipmentPosition;
        // Compares squares to avoid a root: an offset of 30 and 36 gives 2196, within 2304.
        if (d.x * d.x + d.y * d.y <= kPickupRadiusSquared) {
            state_.equipment |= chapter.equipmentPickup;
            if (core::PlayerStateComponent* mutableState = world.TryGetMutablePlayerState(playerId)) {
                ApplyCapabilities(state_, *mutableState, chapter);
            }
            state_.revision += 1;
        }
    }

    const uint16_t before = state_.objectivesReached;
    uint16_t achieved = before;
    const uint8_t flags = ps.jumpFlags;
    const uint8_t latch = tracking_.jumpLatch;
    const bool rising = player.velocity.y < 0.0f;
    // The jump bits may stay set over several steps, so a jump is taken from the change against
    // the previous step's bits.
    const bool jumpRose = (flags & kJumpMade) != 0 && (latch & kJumpMade) == 0;
    if (std::fabs(player.position.x - chapter.entrance.x) >= kMoveDistance) achieved |= kObjectiveMoved;
    const float aimLength = Length(ps.aimOffset);
    const core::Vec2 toTarget = chapter.target - player.position;
    const float targetDistance = Length(toTarget);
    // These limits also keep a zero length out of the division below.
    if (aimLength > kMinAimLength && targetDistance > 0.0f) {
        const float dot = (ps.aimOffset.x * toTarget.x + ps.aimOffset.y * toTarget.y) / (aimLength * targetDistance);
        if (dot > kAimAlignment) achieved |= kObjectiveAimed;
    }
    if (jumpRose && (flags & kAirJumpMade) == 0 && rising) achieved |= kObjectiveJumped;
    if ((flags & kAirJumpMade) != 0 && (latch & kAirJumpMade) == 0 && rising) achieved |= kObjectiveDoubleJumped;
    tracking_.jumpLatch = flags;
    // Uses the grips counted up to the previous step, so the last grip is credited one step later.
    // With repetitions at 0 this holds at once, and the mask below drops it if the chapter does
    // not ask for it.
    const bool countReached = state_.repetitionsDone >= chapter.repetitions;
    if (countReached) achieved |= kObjectiveHooked;
    if ((achieved & kObjectiveHooked) != 0 && countReached && player.hook.state == kHookIdle && !player.hook.held) {
        achieved |= kObjectiveReleased;
    }
    const int hits = std::clamp<int>(game.hitCount, 0, core::kMaxHitRecords);
    for (int i = 0; i < hits; ++i) {
        const core::HitRecord& hit = game.hits[static_cast<size_t>(i)];
        if (hit.attackerId != playerId || hit.victimId != kTargetPlayerId) continue;
        // The event's second vector is the offset of the hit.
        const core::Vec2 offset = hit.shooterVelocity;
        if (Length(offset) < kTargetHitRange) achieved |= kObjectiveTargetHit;
        // When both objectives are asked for, the push waits for the hit. One record cannot give
        // both: a hit needs an offset shorter than 40, a push more than 100 sideways.
        const bool hitFirst = (chapter.objectives & kObjectiveTargetHit) == 0 || (achieved & kObjectiveTargetHit) != 0;
        if (std::fabs(offset.x) > kTargetPushX && hitFirst) achieved |= kObjectiveTargetPushed;
    }
    if (player.position.x >= chapter.zoneA.minX && (!RecordKind(chapter) || state_.gateOpen)) {
        achieved |= kObjectiveExit;
    }
    achieved &= chapter.objectives;

    // Hook attachments: each must be a new grip, after letting go, further right.
    const bool attached = player.hook.state == kHookAttached && player.hook.hookedPlayer < 0;
    // After a counted grip at x 500, the next needs x 560 or more. attachedLastStep is updated for
    // uncounted grips too, so a grip that failed this test cannot count later without letting go.
    if (attached && InsideBounds(player.hook.tip, chapter.zoneB) && game.map.TypeAtPoint(player.hook.tip) != kNoHookKind &&
        !tracking_.attachedLastStep && tracking_.releasedSince &&
        (!tracking_.hasAttachment || player.hook.tip.x >= tracking_.lastAttachment.x + kAttachmentSpacing)) {
        if (state_.repetitionsDone < kMaxHookCount) state_.repetitionsDone += 1;
        tracking_.lastAttachment = player.hook.tip;
        tracking_.hasAttachment = true;
        tracking_.releasedSince = false;
        state_.revision += 1;
    }
    tracking_.attachedLastStep = attached;
    if (player.hook.state == kHookIdle && !player.hook.held) tracking_.releasedSince = true;

    if (RecordKind(chapter)) EvaluateRecord(game, player, jumpRose, achieved);

    // The exit counts only as the last step of the exercise.
    if ((chapter.objectives & ~kObjectiveExit & ~achieved) != 0) achieved &= static_cast<uint16_t>(~kObjectiveExit);

    // Stored on each step of play, armed or not, so a boost made while disarmed is not credited
    // later.
    tracking_.boosts = ps.selfBoosts;
    tracking_.skyShots = ps.skyShotBoosts;
    tracking_.downShots = ps.downShotBoosts;
    tracking_.noProgressSeconds += dt;
    if (achieved != before) {
        state_.objectivesReached = achieved;
        state_.revision += 1;
        tracking_.noProgressSeconds = 0.0f;
    } else if (!state_.fallHint && tracking_.noProgressSeconds >= kHintSeconds) {
        state_.fallHint = true;
        state_.revision += 1;
    }

    // Equality is enough because achieved holds only bits the chapter asks for. A chapter without
    // objectives would complete on its first step of play.
    if (state_.objectivesReached == chapter.objectives) {
        state_.revision += 1;
        state_.phase = kPhaseCompleted;
        const uint16_t bit = ChapterBit(state_.chapter);
        state_.completedChapters |= bit;
        state_.skippedChapters &= static_cast<uint16_t>(~bit);
        state_.transitionTicks = 0;
    }
    // Comes after objectivesReached is updated, so the target disappears in the same step that
    // meets its last objective.
    PlaceTarget(game);
    return false;
}

}  // namespace application::tutorial
