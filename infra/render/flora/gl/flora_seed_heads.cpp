/*
 * Moves the seed heads with their plants and sheds their seeds when a player passes or a strong
 * influence reaches them. UpdateFloraSeeds drives it: springs first, then head positions, then
 * releases tested against those positions, and last the bend of each head released in this call.
 * All of it works on the shared FloraRenderState, where a head has the same index in the anchors,
 * states, live heads and release bends. A release sheds the whole plant and puts its seeds into a
 * fixed set of slots.
 */
#include "infra/render/flora/gl/flora_seed_heads.h"

#include <algorithm>
#include <cmath>

#include "core/components.h"
#include "core/game_world.h"
#include "infra/render/flora/gl/flora_drawing.h"
#include "infra/render/terrain/vector_map_state.h"
#include "infra/render/terrain/vegetation_reaction_effects.h"

namespace infra::render_internal {
namespace {

// Rate of the springs per second. An offset 10 from its target and at rest is still about 4.6 away
// after 0.1 seconds.
constexpr float kSpringRate = 18.0f;
constexpr float kReleaseReach = 22.0f;
constexpr float kLongestStep = 120.0f;  // a longer move is a teleport or a respawn

// Uses 24 bits, which a float holds exactly, so the result runs from 0 to 1 with both ends
// possible. Different salts draw separate values from the same g.
float Rnd(uint32_t g, uint32_t salt) {
    return static_cast<float>(flora::Mix(g ^ salt) & 0xFFFFFFu) / 16777215.0f;
}

bool TiltedSeedHead(const FloraInstance& p) { return p.attached && !p.mossRooted; }

struct SeedAxes {
    core::Vec2 up{0.0f, -1.0f};
    core::Vec2 lateral{1.0f, 0.0f};
};

// Both axes turn by a quarter with the plant: upright is up -y and lateral +x, a positive angle
// gives up +x and lateral +y, a negative one the opposites.
SeedAxes SeedAxesOf(const FloraInstance& p) {
    if (!TiltedSeedHead(p)) return {};
    const float s = p.angle > 0.0f ? 1.0f : -1.0f;
    return {{s, 0.0f}, {0.0f, s}};
}

bool Finite(core::Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// 1 / (((h - 56) / 36)^3 + 1): tall plants lean less.
float TallDamping(float height) {
    // Callers ask only above a height of 56, which keeps the divisor above 1; at height 20 it
    // would be zero. A height of 92 gives 0.5 and 128 gives one ninth.
    const float t = (height - 56.0f) / 36.0f;
    return 1.0f / (t * t * t + 1.0f);
}

// Limits the sideways lean by size. A plant of size 30 leans at most 13.8; one of size 100 first
// has its total damped to about 0.35, so 40 becomes about 14.2, under the cap of 20. Giants move
// at most 0.7.
float Displacement(const FloraInstance& p, float total) {
    const float h = p.size;
    if (p.giant) {
        float k = 0.035f;
        if (h > 56.0f) k = std::min(k, TallDamping(h));
        return std::clamp(total * k, -0.7f, 0.7f);
    }
    const float cap = std::min(0.46f * h, 20.0f);
    if (0.46f * h >= 20.0f && h > 56.0f) total *= TallDamping(h);
    return std::clamp(total, -cap, cap);
}

core::Vec2 ClosestOnSegment(core::Vec2 p, core::Vec2 a, core::Vec2 b) {
    const core::Vec2 d = b - a;
    const float len = core::LengthSquared(d);
    // A segment of almost no length returns its start, which avoids dividing by zero.
    if (len <= 0.000001f) return a;
    const float u = core::Dot(p - a, d) / len;
    if (u < 0.0f) return a;
    if (u > 1.0f) return b;
    return a + d * u;
}

// The anchors of one plant are contiguous: they were made plant by plant.
void ReleasePlant(FloraRenderState& f, uint32_t anchor, float now, core::Vec2 push, bool particles) {
    const uint32_t plant = f.heads.anchors[anchor].plant;
    // The anchor given may be any head of the plant, so it first steps back to the start of the
    // run.
    uint32_t first = anchor;
    while (first > 0 && f.heads.anchors[first - 1].plant == plant) --first;
    for (uint32_t a = first; a < f.heads.anchors.size() && f.heads.anchors[a].plant == plant; ++a) {
        f.heads.Release(a, now, push, particles);
    }
}

// Keeps the list lengths and clears only the values, because the indices must still match the
// plants and anchors.
void ResetMotion(FloraRenderState& f) {
    f.heads.states.assign(f.heads.states.size(), FloraHeadSystem::State{});
    f.heads.ResetSeeds();
    f.springs.assign(f.springs.size(), FloraLateralSpring{});
    f.tracks = {};
}

void StepSprings(FloraRenderState& f, float now, const VegetationInteractionFrame* frame) {
    const auto& sample = CurrentFloraVegetationLink().sampleInfluence;
    const uint32_t records = frame != nullptr ? std::min<uint32_t>(frame->count, kMaxVegetationInfluences) : 0;
    for (uint32_t i = 0; i < f.plants.size() && i < f.springs.size(); ++i) {
        const FloraInstance& plant = f.plants[i];
        const SeedAxes axes = SeedAxesOf(plant);
        const core::Vec2 root = FloraFootRoot(plant);
        const core::Vec2 middle = root + axes.up * (0.65f * plant.size);
        float sum = 0.0f;
        if (sample) {
            for (uint32_t r = 0; r < records; ++r) {
                VegetationInfluence influence = frame->influences[r];
                // Changes only the local copy. Kind 0 is sampled like kind 3, at the root; other
                // kinds are sampled at 65 percent of the plant's size.
                if (influence.kind == 0) influence.kind = 3;
                const core::Vec2 at = influence.kind == 3 ? root : middle;
                sum += core::Dot(sample(influence, at), axes.lateral);
            }
        }
        const core::Vec2 target = axes.lateral * Displacement(plant, sum * 1.15f);
        // A NaN would stay in the spring for good, so this plant skips the step. Testing x is
        // enough for sideways plants too, since zero times NaN is still NaN.
        if (!std::isfinite(target.x)) continue;
        FloraLateralSpring& s = f.springs[i];
        // A new spring, or one whose time lies ahead of now, starts at rest without offset and
        // moves towards the target from the next update on.
        if (!s.initialised || now < s.time) {
            s = FloraLateralSpring{{0.0f, 0.0f}, {0.0f, 0.0f}, target, now, true};
            continue;
        }
        // Exact solution of a critically damped spring, so it stays stable for long frames and
        // does not depend on how time is divided. This step still heads for the previous target;
        // the new one is stored after it.
        const float dt = now - s.time;
        const float e = std::exp(-kSpringRate * dt);
        const core::Vec2 w = s.offset - s.target;
        const core::Vec2 c = s.velocity + w * kSpringRate;
        s.offset = (w + c * dt) * e + s.target;
        s.velocity = (s.velocity - c * (kSpringRate * dt)) * e;
        s.target = target;
        s.time = now;
    }
}

void MoveAnchors(FloraRenderState& f, float now) {
    for (uint32_t j = 0; j < f.liveHeads.size() && j < f.heads.anchors.size(); ++j) {
        const FloraLiveHead head = f.liveHeads[j];
        if (head.plant >= f.plants.size()) continue;
        const FloraInstance& plant = f.plants[head.plant];
        core::Vec2 p;
        // A head without a record stays at its fixed height and does not follow the bend.
        if (head.record < 0) {
            p = FloraFootRoot(plant) + SeedAxesOf(plant).up * (0.8f * plant.size);
        } else {
            const FloraSpriteCell* cell = FloraCellOf(f, plant);
            if (cell == nullptr || static_cast<size_t>(head.record) >= cell->heads.size()) continue;
            const Vector2 c = cell->heads[head.record].centre;
            p = FloraStripPoint(plant, {plant.flipped ? 1.0f - c.x : c.x, c.y}, FloraBend(f, plant, now, head.plant));
        }
        // A position that is not finite is dropped and the anchor keeps its last one.
        if (Finite(p)) f.heads.anchors[j].position = p;
    }
}

bool TakesPart(const core::GameWorld& world, int player, core::Vec2& position, uint32_t& continuity) {
    const core::Position* pos = world.TryGetPlayerPosition(player);
    const core::PlayerStateComponent* state = world.TryGetPlayerState(player);
    const core::Health* health = world.TryGetPlayerHealth(player);
    if (pos == nullptr || state == nullptr || health == nullptr || !health->alive) return false;
    const core::CaptureState* capture = world.TryGetPlayerCapture(player);
    if (capture != nullptr && capture->isCaptured) return false;
    position = pos->value;
    // The spawn count changes on a respawn, which keeps the old and new positions from being
    // joined into one path.
    continuity = static_cast<uint32_t>(state->spawnCount);
    return true;
}

void ReleaseByPlayers(FloraRenderState& f, const core::GameWorld& world, float now, bool particles) {
    for (uint32_t p = 0; p < kFloraPlayerTracks; ++p) {
        FloraPlayerTrack& track = f.tracks[p];
        core::Vec2 position;
        uint32_t continuity = 0;
        // Forgetting the track means a player who returns starts a new path, instead of one drawn
        // across the time away.
        if (!particles || !TakesPart(world, static_cast<int>(p), position, continuity)) {
            track = FloraPlayerTrack{};
            continue;
        }
        if (track.valid && track.continuity == continuity) {
            const core::Vec2 d = position - track.last;
            const float moved = core::LengthSquared(d);
            // The lower bound is the square of 0.001 units; it skips a player standing still,
            // whose direction would mean nothing.
            if (moved > 1e-6f && moved < kLongestStep * kLongestStep) {
                for (uint32_t a = 0; a < f.heads.anchors.size(); ++a) {
                    // Tests the whole path of the frame, not just its end. In a move of 60 units,
                    // a head beside the middle and 10 off the line is hit, though both ends are
                    // over 31 away.
                    const core::Vec2 q = ClosestOnSegment(f.heads.anchors[a].position, track.last, position);
                    if (core::LengthSquared(q - f.heads.anchors[a].position) < kReleaseReach * kReleaseReach) {
                        ReleasePlant(f, a, now, core::Normalize(d), true);
                    }
                }
            }
        }
        track = FloraPlayerTrack{position, continuity, true};
    }
}

void ReleaseByReactions(FloraRenderState& f, const VegetationInteractionFrame& frame, float now, bool particles) {
    const auto& sample = CurrentFloraVegetationLink().sampleInfluence;
    if (!sample) return;
    const uint32_t records = std::min<uint32_t>(frame.count, kMaxVegetationInfluences);
    for (uint32_t a = 0; a < f.heads.anchors.size(); ++a) {
        for (uint32_t r = 0; r < records; ++r) {
            const VegetationInfluence& influence = frame.influences[r];
            // Only these two kinds shed seeds. Kind 0 is not mapped to 3 here, so it bends plants
            // without releasing heads.
            if (influence.kind != 2 && influence.kind != 3) continue;
            const core::Vec2 push = sample(influence, f.heads.anchors[a].position);
            // The push must be longer than 1, and the first influence that passes is enough for
            // this head. Unlike a player's push it keeps its full strength, which also speeds up
            // the seeds.
            if (core::LengthSquared(push) > 1.0f) {
                ReleasePlant(f, a, now, push, particles);
                break;
            }
        }
    }
}

}  // namespace

void FloraHeadSystem::ResetSeeds() {
    seeds.fill(FloraSeed{});
    cursor = 0;
}

void FloraHeadSystem::Release(uint32_t anchor, float now, core::Vec2 push, bool particles) {
    if (anchor >= anchors.size() || anchor >= states.size() || !std::isfinite(now) || !particles) return;
    State& state = states[anchor];
    // A head cannot shed again until the rearm time is over, so repeated hits on one plant in the
    // same update add no seeds.
    if (state.released && now - state.releaseTime < kFloraHeadRearm) return;
    // Set before slots are sought, so the head counts as released even when no seed finds room.
    state = State{now, push, true};
    const FloraHeadAnchor& head = anchors[anchor];
    // Hundredths of a second, 12.5 becoming 1250, vary the scatter between releases while the same
    // time and head repeat it.
    const auto t = static_cast<uint32_t>(static_cast<int64_t>(std::fabs(now) * 100.0f));
    for (uint32_t i = 0; i < kFloraSeedsPerRelease; ++i) {
        const uint32_t n = i * 0x9E3779B9u;
        uint32_t slot = kFloraSeedSlots;
        // Searches all slots from the cursor onwards and takes only unused or expired ones, so a
        // seed in flight is not overwritten. If all are taken, the remaining seeds of this release
        // are dropped.
        for (uint32_t k = 0; k < kFloraSeedSlots; ++k) {
            const uint32_t s = (cursor + k) % kFloraSeedSlots;
            if (seeds[s].lifetime <= 0.0f || seeds[s].birth + seeds[s].lifetime <= now) {
                slot = s;
                break;
            }
        }
        if (slot == kFloraSeedSlots) return;
        cursor = (slot + 1) % kFloraSeedSlots;
        const uint32_t g = flora::Mix(t + head.seed + n);
        // The square root spreads the seeds evenly over the ellipse; without it they would crowd
        // at the centre.
        const float r = std::sqrt(Rnd(g, 0x31B5u));
        const float a = Rnd(g, 0x9D13u) * 6.2831855f;
        FloraSeed& seed = seeds[slot];
        // Shifts the start by the drift at 7 times the push over 0.32 seconds, the length of the
        // head's flight: a push of {1, 0} moves it 2.24 to the right.
        seed.position = {head.position.x + push.x * 0.32f * 7.0f + std::fabs(head.size.x) * r * std::cos(a),
                         head.position.y - 4.48f + std::fabs(head.size.y) * r * std::sin(a)};
        seed.velocity = {7.0f * push.x + (Rnd(g, 0u) - 0.5f) * 31.0f, -5.0f - Rnd(g, 0x73u) * 14.0f};
        // The birth lies in the future, after the head's flight, yet the slot counts as taken from
        // now on.
        seed.birth = now + kFloraHeadFlight;
        seed.lifetime = 2.3f + Rnd(g, 0x41u) * 1.1f;
        seed.rotation = Rnd(g, 0x91u) * 6.283f;
        seed.scale = 0.4f + Rnd(g, 0xA1u) * 0.5f;
        const uint32_t red = (head.color >> 24) & 0xFFu;
        const uint32_t green = (head.color >> 16) & 0xFFu;
        const uint32_t blue = (head.color >> 8) & 0xFFu;
        // Mixes one part of the family colour with four parts of a pale tone. Red 100 gives 1092 /
        // 5 = 218, and 255 gives 249, so no channel overflows its byte.
        seed.color = ((red + 992) / 5) << 24 | ((green + 996) / 5) << 16 | ((blue + 956) / 5) << 8 | 0xFFu;
    }
}

void UpdateFloraSeeds(MapVisualRenderState& state, const core::GameWorld* world, float now, bool particles,
                      const VegetationInteractionFrame* frame) {
    if (!state.flora || !std::isfinite(now)) return;
    FloraRenderState& f = *state.flora;
    // Time running backwards would leave releases and seeds dated in the future, so all motion
    // starts over.
    if (now < f.lastUpdate) ResetMotion(f);
    f.lastUpdate = now;
    // Without particles every head returns to unreleased and the seeds vanish, while springs and
    // anchors go on moving.
    if (!particles) {
        f.heads.states.assign(f.heads.states.size(), FloraHeadSystem::State{});
        f.heads.ResetSeeds();
    }
    StepSprings(f, now, frame);
    MoveAnchors(f, now);
    if (world != nullptr) ReleaseByPlayers(f, *world, now, particles);
    if (frame != nullptr) ReleaseByReactions(f, *frame, now, particles);
    for (uint32_t j = 0; j < f.liveHeads.size() && j < f.heads.states.size() && j < f.releaseBends.size(); ++j) {
        const FloraHeadSystem::State& s = f.heads.states[j];
        const uint32_t plant = f.liveHeads[j].plant;
        // The exact comparison works because Release stored this same now; heads released earlier
        // keep the bend they were shed with.
        if (s.released && s.releaseTime == now && plant < f.plants.size()) {
            f.releaseBends[j] = FloraBend(f, f.plants[plant], now, plant);
        }
    }
    uint32_t flying = 0;
    for (const FloraSeed& seed : f.heads.seeds) {
        if (seed.lifetime > 0.0f && seed.birth <= now && now < seed.birth + seed.lifetime) ++flying;
    }
    f.counters.seedsInFlight = flying;
}

}  // namespace infra::render_internal
