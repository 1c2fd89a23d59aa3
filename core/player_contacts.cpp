/*
 * Pushes overlapping living players apart and gives each touching pair one velocity impulse per
 * step. The component pointers are gathered once, then up to three passes visit every pair and
 * write straight through them, so later pairs see the positions and velocities left by earlier
 * ones and the list order matters. Position pushes repeat in each pass, while PairMarks limits the
 * impulse to the first contact. Pushes go through the map's box movement, so terrain can stop
 * them.
 */
#include <cmath>
#include <cstring>
#include <vector>

#include "core/alive_players.h"
#include "core/player_movement.h"

namespace core::ecs_internal {

namespace {

constexpr float kContactDistance = 28.0f;
constexpr float kContactDistanceSquared = 784.0f;
constexpr float kCoincidentSquared = 1e-6f;
// Each pass closes only this share of the overlap: on open ground 8 units shrink to 5.2, then
// 3.38, then about 2.2.
constexpr float kPushShare = 0.35f;
constexpr float kSmallestPushSquared = 1e-8f;
constexpr float kImpulsePerOverlap = 17.0f;
// Equals -0.15; multiplied by a negative closing speed it adds 15 percent of that speed to the
// impulse.
constexpr float kApproachFactor = 0.85f - 1.0f;
constexpr int kPasses = 3;

// One mark per pair (i < j): the pair already had its impulse this step.
class PairMarks {
public:
    // Small lists use a byte per pair in the object itself, larger ones a bit per pair on the
    // heap, rounded up to whole words: 20 players need 400 bits, so 7 words.
    explicit PairMarks(size_t n) : n_(n) {
        if (n_ <= AlivePlayerList::kInline) {
            std::memset(small_, 0, sizeof(small_));
        } else {
            large_.assign((n_ * n_ + 63) / 64, 0);
        }
    }
    // Returns the old mark and sets it. The order of i and j matters, so callers must keep i below
    // j for a pair to have a single mark.
    bool TestAndSet(size_t i, size_t j) {
        const size_t bit = i * n_ + j;
        if (n_ <= AlivePlayerList::kInline) {
            const bool was = small_[bit] != 0;
            small_[bit] = 1;
            return was;
        }
        const uint64_t mask = uint64_t{1} << (bit % 64);
        const bool was = (large_[bit / 64] & mask) != 0;
        large_[bit / 64] |= mask;
        return was;
    }

private:
    size_t n_;
    uint8_t small_[AlivePlayerList::kInline * AlivePlayerList::kInline];
    std::vector<uint64_t> large_;
};

// Borrowed pointers into the registry. The passes use them directly, so each listed player needs
// all five components, and none may be added or removed meanwhile.
struct ContactBody {
    Position* position = nullptr;
    Velocity* velocity = nullptr;
    Health* health = nullptr;
    CaptureState* capture = nullptr;
    PlayerStateComponent* state = nullptr;
};

// Treats the push as the velocity of a single move without bounce. MoveBox may alter the push, but
// that is a local copy, so the player's own velocity is unaffected.
void MoveBy(GameMap const& map, Position& position, Vec2 push) {
    Vec2 p = position.value;
    map.MoveBox(&p, &push, kPlayerBoxSize, Vec2{0.0f, 0.0f}, nullptr);
    position.value = p;
}

}  // namespace

void ApplyPlayerContacts(GameWorld& world, GameState& state) {
    ApplyPlayerContacts(world, state, AlivePlayerEntities(world));
}

void ApplyPlayerContacts(GameWorld& world, GameState& state, AlivePlayerList const& list) {
    const size_t n = list.size();
    if (n < 2) {
        return;
    }
    WorldRegistry& registry = world.Registry();
    std::vector<ContactBody> heapBodies;
    ContactBody inlineBodies[AlivePlayerList::kInline];
    ContactBody* bodies = inlineBodies;
    if (n > AlivePlayerList::kInline) {
        heapBodies.resize(n);
        bodies = heapBodies.data();
    }
    for (size_t i = 0; i < n; ++i) {
        const Entity entity = list[i];
        bodies[i] = {registry.TryGet<Position>(entity), registry.TryGet<Velocity>(entity),
                     registry.TryGet<Health>(entity), registry.TryGet<CaptureState>(entity),
                     registry.TryGet<PlayerStateComponent>(entity)};
    }

    GameMap const& map = state.map;
    PairMarks marks(n);
    for (int passes = kPasses; passes > 0; --passes) {
        bool contact = false;
        for (size_t i = 0; i + 1 < n; ++i) {
            for (size_t j = i + 1; j < n; ++j) {
                ContactBody& a = bodies[i];
                ContactBody& b = bodies[j];
                // Life and capture are checked again here, so a list that holds such players is
                // harmless. Two anchored players are skipped because neither could give way, and
                // they are not marked as touching.
                if (a.state->id == b.state->id || !a.health->alive || a.capture->isCaptured || !b.health->alive ||
                    b.capture->isCaptured || (a.state->contactAnchored && b.state->contactAnchored)) {
                    continue;
                }
                const Vec2 d = b.position->value - a.position->value;
                const float q = d.x * d.x + d.y * d.y;
                if (q >= kContactDistanceSquared) {
                    continue;
                }
                Vec2 u{};
                if (q > kCoincidentSquared) {
                    u = d * (1.0f / std::sqrt(q));
                } else {
                    // Coincident centres have no direction and would divide by zero. Choosing by
                    // id always sends the lower id towards negative x, whatever the list order.
                    u = a.state->id < b.state->id ? Vec2{1.0f, 0.0f} : Vec2{-1.0f, 0.0f};
                }
                const float overlap = kContactDistance - std::sqrt(q);
                if (overlap <= 0.0f) {
                    continue;
                }
                // The w values are signed shares of the push and the v values unsigned shares of
                // the impulse. An anchored player takes none and the other takes all.
                float wa = -0.5f;
                float wb = 0.5f;
                float va = 0.5f;
                float vb = 0.5f;
                if (b.state->contactAnchored) {
                    wa = -1.0f;
                    wb = 0.0f;
                    va = 1.0f;
                    vb = 0.0f;
                } else if (a.state->contactAnchored) {
                    wa = 0.0f;
                    wb = 1.0f;
                    va = 0.0f;
                    vb = 1.0f;
                }
                // At distance 20 the overlap is 8 and the push 2.8, so two free players move 1.4
                // each.
                const Vec2 push = u * (kPushShare * overlap);
                const Vec2 pushA = push * wa;
                if (LengthSquared(pushA) > kSmallestPushSquared) {
                    MoveBy(map, *a.position, pushA);
                }
                const Vec2 pushB = push * wb;
                if (LengthSquared(pushB) > kSmallestPushSquared) {
                    MoveBy(map, *b.position, pushB);
                }
                if (!marks.TestAndSet(i, j)) {
                    float k = kImpulsePerOverlap * overlap;
                    const Vec2 dv = b.velocity->value - a.velocity->value;
                    // Relative speed along the line between the centres; negative means the
                    // players are closing in. With overlap 8 and closing speed 100, k is 136 + 15
                    // = 151, and each free player changes by 75.5.
                    const float r = dv.x * u.x + dv.y * u.y;
                    if (r < 0.0f) {
                        k = k + r * kApproachFactor;
                    }
                    if (k > 0.0f) {
                        a.velocity->value = a.velocity->value - u * (va * k);
                        b.velocity->value = b.velocity->value + u * (vb * k);
                    }
                }
                // Only ever set here, never cleared.
                a.state->touching = true;
                b.state->touching = true;
                contact = true;
            }
        }
        // A pass without contact moved nobody, so further passes would find the same.
        if (!contact) {
            break;
        }
    }
}

}  // namespace core::ecs_internal
