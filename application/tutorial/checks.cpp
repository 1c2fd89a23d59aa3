/*
 * Checks a tutorial scenario in two stages and sets the exit gates in a map. ValidateDefinition
 * looks at the chapter records alone; ValidateMap runs it first, then tests the chapters' points
 * against the map, so the map is probed only with finite, bounded coordinates. Both stop at the
 * first failure and report it through Fail. ApplyChapterGeometry is separate: it validates nothing
 * and changes gate pieces according to the chapter and the running state.
 */
#include "application/tutorial/checks.h"

#include <cmath>

#include "application/i18n.h"

namespace application::tutorial {

namespace {

constexpr size_t kMaxMapPathBytes = 511;
constexpr size_t kMaxTitleBytes = 80;
constexpr size_t kMaxTextBytes = 400;
// Bits 0 to 10 set, the highest being kGrenadeBoostRecordObjective at 1024. A new objective bit
// needs a higher limit here.
constexpr uint16_t kMaxObjectives = 2047;
constexpr float kMaxCoordinate = 100000.0f;
// The three equipment bits together: 1 + 2 + 4.
constexpr uint8_t kMaxEquipment = 7;
constexpr uint8_t kMaxKind = 4;
constexpr uint8_t kMaxRepetitions = 64;
constexpr float kMaxDuration = 10000.0f;
constexpr uint8_t kKindSwing = 2;
constexpr uint8_t kRocketJumpKind = 3;
constexpr uint8_t kGrenadeBoostKind = 4;
constexpr uint16_t kObjectiveDoubleJump = 1u << 3;
constexpr uint16_t kObjectivesWithTarget = (1u << 6) | (1u << 7);
constexpr uint16_t kRocketJumpRecordObjective = 1u << 9;
constexpr uint16_t kGrenadeBoostRecordObjective = 1u << 10;
constexpr uint8_t kOpenGateType = 0;
constexpr uint8_t kClosedGateType = 2;
// A player-sized box: the robot's collision box.
constexpr core::Vec2 kPlayerBox{28.0f, 28.0f};

bool InRange(float v) { return std::isfinite(v) && std::fabs(v) <= kMaxCoordinate; }
bool InRange(core::Vec2 p) { return InRange(p.x) && InRange(p.y); }
bool InRange(const core::MapBounds& b) {
    return InRange(b.minX) && InRange(b.minY) && InRange(b.maxX) && InRange(b.maxY);
}
// Accepts a box without width or height, which is enough for the zones; StrictlyOrdered demands a
// real area for region and arena.
bool Ordered(const core::MapBounds& b) { return b.minX <= b.maxX && b.minY <= b.maxY; }
bool StrictlyOrdered(const core::MapBounds& b) { return b.minX < b.maxX && b.minY < b.maxY; }
bool Inside(core::Vec2 p, const core::MapBounds& b) {
    return p.x >= b.minX && p.x <= b.maxX && p.y >= b.minY && p.y <= b.maxY;
}
bool Inside(const core::MapBounds& inner, const core::MapBounds& outer) {
    return inner.minX >= outer.minX && inner.maxX <= outer.maxX && inner.minY >= outer.minY &&
           inner.maxY <= outer.maxY;
}

// Returns false so that a caller can set the error and leave in one statement.
bool Fail(std::string& error, const char* message) {
    error = client::i18n::Translate(message);
    return false;
}

// Lengths are counted in bytes, so a multi-byte character uses up more than one.
bool ValidChapterData(const Chapter& c) {
    if (c.title.empty() || c.title.size() > kMaxTitleBytes) return false;
    if (c.text.empty() || c.text.size() > kMaxTextBytes) return false;
    if (c.secondaryText.size() > kMaxTextBytes) return false;
    if (c.objectives < 1 || c.objectives > kMaxObjectives) return false;
    if (!InRange(c.checkpoint) || !InRange(c.target)) return false;
    if (!InRange(c.zoneA) || !InRange(c.zoneB)) return false;
    return Ordered(c.zoneA) && Ordered(c.zoneB);
}

// Relies on ValidChapterData having passed, since it compares checkpoint and zoneA without
// checking their range again.
bool ValidChapterPath(const Chapter& c) {
    if (!InRange(c.entrance) || !InRange(c.exit) || !InRange(c.equipmentPosition) ||
        !InRange(c.auxPoint)) {
        return false;
    }
    // Chapters run from left to right: the entrance lies right of the checkpoint, and the exit
    // lies beyond the right edge of zoneA.
    if (!(c.checkpoint.x < c.entrance.x) || !(c.zoneA.maxX < c.exit.x)) return false;

    // What the player can hold in this chapter, from the start or by pick-up: start 2 and pick-up
    // 4 give 6. The requirements below accept either source.
    const unsigned equipment = static_cast<unsigned>(c.equipmentPickup) | c.startEquipment;
    if (c.equipmentPickup > kMaxEquipment || equipment > kMaxEquipment) return false;
    if ((c.objectives & kObjectiveDoubleJump) != 0 && (equipment & kEquipmentAirJump) == 0) {
        return false;
    }
    if (c.kind > kMaxKind || c.repetitions > kMaxRepetitions) return false;

    if (!InRange(c.region) || !StrictlyOrdered(c.region)) return false;
    if (!Inside(c.checkpoint, c.region) || !Inside(c.exit, c.region)) return false;
    // No test against the left side is needed, as the entrance lies right of a checkpoint that is
    // already inside the region.
    if (!(c.entrance.x <= c.region.maxX) || !(c.entrance.y >= c.region.minY) ||
        !(c.entrance.y <= c.region.maxY)) {
        return false;
    }
    if (!std::isfinite(c.rangeLow) || !std::isfinite(c.rangeHigh) || !(c.rangeLow < c.rangeHigh)) {
        return false;
    }
    if (!std::isfinite(c.duration) || c.duration < 0.0f || c.duration > kMaxDuration) return false;

    if (c.kind == kKindSwing) {
        return c.repetitions >= 1 && (equipment & kEquipmentHook) != 0;
    }
    // These two kinds need a gate, a height above zero, their own record objective, the weapon and
    // an arena with real area inside the region. The arena is checked only here, so other kinds
    // may leave it unset.
    if (c.kind == kRocketJumpKind || c.kind == kGrenadeBoostKind) {
        const uint16_t record =
            c.kind == kRocketJumpKind ? kRocketJumpRecordObjective : kGrenadeBoostRecordObjective;
        return c.gateFlags != 0 && c.duration > 0.0f && (c.objectives & record) != 0 &&
               (equipment & kEquipmentWeapon) != 0 && InRange(c.arena) &&
               StrictlyOrdered(c.arena) && Inside(c.arena, c.region);
    }
    return true;
}

// A point fails if it is deadly or if a player-sized box there hits the map, so a gap too narrow
// for the player is refused.
bool Unsafe(const core::GameMap& map, core::Vec2 p) {
    return map.IsDeath(p) || map.TestBox(p, kPlayerBox);
}

// A shape with a gate flag but a type other than open or closed is not a gate piece, and
// ApplyChapterGeometry leaves it alone.
bool IsGatePiece(const core::MapShape& shape) {
    return (shape.flags == kGateFlagsA || shape.flags == kGateFlagsB) &&
           (shape.type == kOpenGateType || shape.type == kClosedGateType);
}

// Either state counts, so a map whose gate is currently open still passes.
bool HasGate(const core::GameMap& map, uint8_t gateFlags) {
    for (const core::MapShape& shape : map.shapes) {
        if (shape.flags == gateFlags &&
            (shape.type == kOpenGateType || shape.type == kClosedGateType)) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool ValidateDefinition(const Definition& definition, std::string& error) {
    if (definition.mapPath.empty() || definition.mapPath.size() > kMaxMapPathBytes) {
        return Fail(error, "The tutorial map path is invalid.");
    }
    for (const Chapter& chapter : definition.chapters) {
        if (!ValidChapterData(chapter)) return Fail(error, "Invalid tutorial chapter data.");
        if (!ValidChapterPath(chapter)) {
            return Fail(error, "Invalid tutorial chapter entrance, exit or equipment.");
        }
    }
    return true;
}

bool ValidateMap(const Definition& definition, const core::GameMap& map, std::string& error) {
    if (!ValidateDefinition(definition, error)) return false;
    for (const Chapter& c : definition.chapters) {
        if (Unsafe(map, c.checkpoint)) {
            return Fail(error, "A tutorial checkpoint is blocked or unsafe.");
        }
        // The target matters only with objective bit 6 or 7; otherwise its place in the map is not
        // tested.
        if ((c.objectives & kObjectivesWithTarget) != 0 && Unsafe(map, c.target)) {
            return Fail(error, "A tutorial target is blocked or unsafe.");
        }
        if (Unsafe(map, c.entrance) || Unsafe(map, c.exit)) {
            return Fail(error, "The path into or out of a tutorial chapter is blocked.");
        }
        // Tested as a point and not as a player-sized box, so a pick-up may sit closer to a wall
        // than a player could stand.
        if (c.equipmentPickup != 0 &&
            (map.IsDeath(c.equipmentPosition) ||
             map.IsSolid(c.equipmentPosition.x, c.equipmentPosition.y))) {
            return Fail(error, "The tutorial equipment is blocked or unsafe.");
        }
        if (c.gateFlags != 0 && !HasGate(map, c.gateFlags)) {
            return Fail(error, "The tutorial exit gate is missing.");
        }
    }
    return true;
}

bool ApplyChapterGeometry(core::GameMap& map, const Chapter& chapter, const State& state) {
    if (!map.vectorMode || map.shapes.empty()) return false;
    const bool gateExercise = chapter.kind == kRocketJumpKind || chapter.kind == kGrenadeBoostKind;
    bool changed = false;
    for (size_t i = 0; i < map.shapes.size(); ++i) {
        const core::MapShape& shape = map.shapes[i];
        if (!IsGatePiece(shape)) continue;
        // Closed is the default, which also shuts gates left open by an earlier chapter. With kind
        // 3, gate flags 0xF0 and gateOpen set, the 0xF0 pieces become type 0 and the 0xF2 pieces
        // type 2.
        uint8_t wanted = kClosedGateType;
        if (gateExercise && shape.flags == chapter.gateFlags) {
            wanted = state.gateOpen ? kOpenGateType : kClosedGateType;
        }
        // Makes repeated calls with the same state cheap: nothing is replaced and the result is
        // false.
        if (shape.type == wanted) continue;
        // The shape is a const reference into the map, so the edit is made on a copy and goes in
        // through ReplaceShape.
        core::MapShape copy = shape;
        copy.type = wanted;
        if (map.ReplaceShape(i, std::move(copy))) changed = true;
    }
    return changed;
}

}  // namespace application::tutorial
