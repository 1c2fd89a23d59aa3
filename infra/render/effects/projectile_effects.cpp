/*
 * Turns the game state's projectile and explosion snapshots into the effect state that drawing
 * reads, one frame at a time. UpdateProjectileEffects drives it: impacts age, newly raised
 * explosion markers become sounds, shake, impacts and burst instances, and then shake, debris and
 * the projectile slots advance. Each slot is compared with what it held the frame before, which
 * tells a new shot or a jump from ordinary flight. A slot's heading is settled before its trail
 * samples are laid, because samples are placed along that heading. Debris moves before the slots
 * run, so a spark thrown this frame first moves in the next.
 */
#include "infra/render/effects/projectile_effects.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/game_state.h"
#include "infra/audio/sound/sound_packs.h"
#include "infra/render/assets/colorway_palette.h"
#include "infra/render/effects/projectile_rockets.h"
#include "infra/render/effects/surface_impacts.h"
#include "infra/render/particles/debris_pool.h"
#include "infra/render/players/player_pass.h"
#include "infra/render/state/render_state.h"

namespace infra::render_internal {
namespace {

constexpr float kEffectTwoPi = 6.28318530718f;
constexpr float kEffectPi = 3.14159265359f;
constexpr float kMaxTaken = 0.05f;
constexpr float kTrailRate = 60.0f;
constexpr float kTrailStep = 1.0f / kTrailRate;
// Forgives rounding in the summed emission time: a 1/60 s frame that lands a hair short of
// kTrailStep still lays its sample.
constexpr float kStepSlack = 0.000001f;
// Bound on either coordinate of an explosion probe. It keeps tile indices within 3125 of zero, so
// the float to int casts in SolidUnder cannot overflow.
constexpr float kFarOut = 100000.0f;
constexpr float kProbeReach = 12.0f;
constexpr float kTileSize = 32.0f;
constexpr float kImpactLife = 60.0f;
constexpr float kTeleportFloor = 3600.0f;  // 60 units, squared
// Turning: none up to 55 units/s, full from 220; at most 2.2 rad/s.
constexpr float kTurnSlowest = 55.0f;
constexpr float kTurnRange = 165.0f;
constexpr float kTurnRate = 2.2f;
constexpr float kReversalBand = 0.02f;
constexpr float kShakePerExplosion = 3.0f;
constexpr float kMaxShake = 5.0f;
constexpr float kBoostPerExplosion = 2.0f;
constexpr float kMaxBoost = 3.0f;
constexpr float kExplosionShakeHold = 0.4f;
constexpr float kShakeDecay = 0.88f;
constexpr float kBoostDecay = 0.92f;
constexpr float kBoostFloor = 0.05f;
// The remainder converts to float exactly, so neighbouring explosions keep distinct seeds however
// high the counter climbs.
constexpr uint32_t kSeedModulus = 65521;
constexpr float kSeedScale = 0.618034f;
// GetRandomValue includes both ends, so 30 to 44 is 15 values in 100: about 9 sparks a second per
// projectile at 60 samples.
constexpr int kSparkChanceLow = 30;
constexpr int kSparkChanceHigh = 44;

constexpr std::array<core::Vec2, 8> kProbeDirections{{{1.0f, 0.0f},
                                                      {-1.0f, 0.0f},
                                                      {0.0f, 1.0f},
                                                      {0.0f, -1.0f},
                                                      {0.7071f, 0.7071f},
                                                      {-0.7071f, 0.7071f},
                                                      {0.7071f, -0.7071f},
                                                      {-0.7071f, -0.7071f}}};

bool Near(core::Vec2 p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::fabs(p.x) <= kFarOut && std::fabs(p.y) <= kFarOut;
}

bool SolidUnder(const core::GameMap& map, core::Vec2 p) {
    if (map.vectorMode) return map.VectorTestBox(p, {0.0f, 0.0f});
    // Floor, not truncation, so that x = -5 falls in tile -1 and not in tile 0.
    const uint8_t kind = map.TileTypeAt(static_cast<int>(std::floor(p.x / kTileSize)),
                                        static_cast<int>(std::floor(p.y / kTileSize)));
    return kind == 1 || kind == 2;
}

float ContactTolerance(const core::GameMap& map, core::Vec2 p) {
    if (!map.vectorMode) return 1.0f;
    const float reach = std::max(std::fabs(p.x), std::fabs(p.y)) * 0x1p-21f;
    return std::max(reach * reach, 0.0001f);
}

// The address of the geometry serves only as an identity, so that another map with an equal
// revision number is still noticed when its storage differs.
const void* MapStorage(const core::GameMap& map) {
    return map.vectorMode ? static_cast<const void*>(map.shapes.data()) : static_cast<const void*>(map.tiles.data());
}

void CheckImpactMap(SurfaceImpactHistory& history, const core::GameMap& map) {
    const void* storage = MapStorage(map);
    if (history.mapRevision == map.revision && history.mapStorage == storage) return;
    // The reset also wipes the counter that seeds explosions and the two map fields, which is why
    // those are written after it.
    history = SurfaceImpactHistory{};
    history.mapRevision = map.revision;
    history.mapStorage = storage;
}

void AgeImpacts(SurfaceImpactHistory& history, float step) {
    // Written as a negation so that NaN is turned away along with zero and negative steps.
    if (!(step > 0.0f)) return;
    for (SurfaceImpact& impact : history.slots) {
        if (!impact.active) continue;
        impact.age += step;
        if (impact.age >= kImpactLife) impact.active = false;
    }
}

float Distance(core::Vec2 a, Vector2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

void ShakeForExplosion(RenderState& state, core::Vec2 position) {
    const CameraHistory& camera = state.cameraHistory;
    // The falloff is taken from both the previous and the current camera position and the greater
    // one counts, so a camera that has just moved away still feels the blast. Without a valid
    // history both are the current position.
    const Vector2 previous = camera.valid ? camera.previous : camera.current;
    const float f =
        std::max(ShakeFalloff(Distance(position, previous)), ShakeFalloff(Distance(position, camera.current)));
    if (!(f > 0.0f)) return;
    // Bursts add up to a cap: at a falloff of 1 the first gives 3 and a second stops at 5, not 6.
    state.shakeAmplitude = std::min(kMaxShake, state.shakeAmplitude + kShakePerExplosion * f);
    state.explosionAberration = std::min(kMaxBoost, state.explosionAberration + kBoostPerExplosion * f);
    state.shakeHold = std::max(kExplosionShakeHold, state.shakeHold);
}

void Play(void (*sound)(core::Vec2, bool), core::Vec2 position, bool enemy) {
    if (sound != nullptr) sound(position, enemy);
}

void TurnExplosionIntoEffects(RenderState& state, const core::GameMap& map, const core::ExplosionMarker& event,
                              bool shake, int localPlayer, const ProjectileSounds& sounds) {
    ProjectileEffectState& effects = state.projectileEffects;
    const core::Vec2 open = FindExplosionOpenPoint(map, event.position);
    // Advances even when no instance slot is free below, and comes first so that the seed uses the
    // new number.
    ++effects.impacts.counter;
    const bool enemy = event.ownerId != localPlayer;
    // The impact sound needs map geometry at the burst, so one in open air makes the explosion
    // sound alone.
    if (map.TestBox(event.position, {2.0f, 2.0f})) Play(sounds.impact, event.position, enemy);
    if (shake) ShakeForExplosion(state, event.position);
    Play(sounds.explosion, event.position, enemy);
    // The open point tells from which side the grenade came.
    QueueSurfaceImpact(effects.impacts, map, event.position, open);
    // Takes the first free slot. With none free the burst is not drawn, though its sounds, shake
    // and surface impact have already been handed on.
    for (ExplosionRenderState& instance : effects.explosions) {
        if (instance.active) continue;
        instance.position = event.position;
        // An offset from the burst, not a point; it is zero when no open side was found.
        instance.openSide = open - event.position;
        instance.age = 0.0f;
        instance.seed = static_cast<float>(effects.impacts.counter % kSeedModulus) * kSeedScale;
        instance.colorway = OwnerColorway(state, event.ownerId);
        instance.active = true;
        break;
    }
}

void DecayShake(RenderState& state, bool shake, float step) {
    // The flag is also false on a frame whose step is 0, so a paused frame stops the shake at once
    // and forgets the camera history.
    if (!shake) {
        state.explosionAberration = 0.0f;
        state.shakeAmplitude = 0.0f;
        state.shakeHold = 0.0f;
        state.cameraHistory = CameraHistory{};
        return;
    }
    // Counts the step in sixtieths of a second, which makes the decay independent of frame rate: a
    // step of 1/30 s gives k = 2 and 0.88 squared, the same as two steps of 1/60 s.
    const float k = kTrailRate * step;
    // The amplitude fades while the hold runs and is cut to zero at its end. Over 0.4 s, 24
    // sixtieths, an amplitude of 3 falls to about 0.14 before the cut.
    if (state.shakeHold > 0.0f) {
        state.shakeHold -= step;
        if (state.shakeHold <= 0.0f) {
            state.shakeAmplitude = 0.0f;
            state.shakeHold = 0.0f;
        } else {
            state.shakeAmplitude *= std::pow(kShakeDecay, k);
        }
    }
    state.explosionAberration *= std::pow(kBoostDecay, k);
    // Repeated multiplication would leave a tiny boost lingering, so it is cut: a boost of 2 gets
    // there after 45 sixtieths, 0.75 s.
    if (state.explosionAberration < kBoostFloor) state.explosionAberration = 0.0f;
}

void AgeTrail(ProjectileTrail& trail, float step) {
    for (int k = 0; k < trail.count; ++k) {
        // The head is the next slot to write and the live samples lie just before it. Adding the
        // ring size keeps the index from going negative: in a ring of 16 with head 2 and count 5
        // the oldest is 13.
        trail.samples[static_cast<size_t>((trail.head + static_cast<int>(kTrailSamples) - trail.count + k) %
                                          static_cast<int>(kTrailSamples))]
            .life -= step;
    }
    // Drops samples from the old end and stops at the first live one, so the count always covers
    // one unbroken run.
    while (trail.count > 0) {
        const int oldest = (trail.head + static_cast<int>(kTrailSamples) - trail.count) % static_cast<int>(kTrailSamples);
        if (trail.samples[static_cast<size_t>(oldest)].life > 0.0f) break;
        --trail.count;
    }
}

void WriteSample(ProjectileTrail& trail, core::Vec2 position, float life) {
    trail.samples[static_cast<size_t>(trail.head)] = TrailSample{position, life};
    trail.head = (trail.head + 1) % static_cast<int>(kTrailSamples);
    // When the ring is full the write above has replaced the oldest sample and the count stays
    // put.
    trail.count = std::min(trail.count + 1, static_cast<int>(kTrailSamples));
}

float Random(int low, int high) { return static_cast<float>(GetRandomValue(low, high)); }

void TrySpark(RenderState& state, core::Vec2 at, uint8_t colorway) {
    // Checked before the dice are rolled, so a full pool uses up no random numbers.
    if (DebrisRoom(state) == 0) return;
    const int chance = GetRandomValue(0, 99);
    if (chance < kSparkChanceLow || chance > kSparkChanceHigh) return;
    DebrisParticle p;
    p.position = at;
    p.velocity.x = Random(-80, 80);
    p.velocity.y = Random(-80, 40);
    p.life = 0.10f + 0.01f * Random(0, 5);
    p.maxLife = p.life;
    p.size = 1.0f + 0.1f * Random(0, 10);
    p.rotation = Random(0, 359);
    p.spin = Random(-1080, 1080);
    p.gravityScale = 0.45f;
    p.elasticity = 0.15f;
    p.rounded = false;
    p.spark = true;
    Color accent = ColorwayAccent(colorway);
    // The accent comes back opaque, so it takes the white's alpha here and the blend lightens it
    // without changing its opacity.
    accent.a = 220;
    p.color = ColorLerp(accent, Color{255, 255, 255, 220}, 0.28f);
    AppendDebris(state, p);
}

// Turns the drawn heading towards the flight, at most m radians this frame.
void TurnHeading(RocketVisualState& visual, core::Vec2 velocity, float speed, float step) {
    // Saved before the early return: on a slow or paused frame both angles are then equal and the
    // trail samples see no turn.
    visual.previousAngle = visual.angle;
    float t = (speed - kTurnSlowest) / kTurnRange;
    if (!(t > 0.0f) || !(step > 0.0f)) return;
    t = std::min(t, 1.0f);
    const float target = std::atan2(velocity.y, velocity.x);
    // The remainder picks the shorter way round: from -3.0 to 3.0 rad the difference of 6.0
    // becomes about -0.28.
    float delta = std::remainder(target - visual.angle, kEffectTwoPi);
    if (std::fabs(std::fabs(delta) - kEffectPi) < kReversalBand) {
        // Almost straight behind: keep turning the way it last turned.
        delta = visual.turnSign * std::fabs(delta);
    } else if (std::fabs(delta) > 0.0001f) {
        visual.turnSign = delta < 0.0f ? -1.0f : 1.0f;
    }
    // The smoothstep eases the turning in: at 137.5 units/s t is 0.5 and the rate 1.1 rad/s, about
    // 0.018 rad in 1/60 s. The capped step limits a long frame to 0.11 rad.
    const float m = t * t * (3.0f - 2.0f * t) * kTurnRate * std::min(step, kMaxTaken);
    visual.angle = std::remainder(visual.angle + std::clamp(delta, -m, m), kEffectTwoPi);
}

void StartHeading(RocketVisualState& visual, const core::ProjectileSnapshot& p, float speed) {
    // Below 0.01 units/s the division would give no usable direction, so the heading starts along
    // +x.
    if (speed * speed < 0.0001f) {
        visual.angle = visual.previousAngle = 0.0f;
        visual.turnSign = 1.0f;
    } else {
        const core::Vec2 n{p.velocity.x / speed, p.velocity.y / speed};
        visual.angle = visual.previousAngle = std::atan2(n.y, n.x);
        visual.turnSign = n.x < 0.0f ? -1.0f : 1.0f;
    }
    visual.serial = p.serial;
    visual.owner = p.ownerId;
    visual.valid = true;
}

core::Vec2 Behind(core::Vec2 position, float angle) {
    return {position.x - kTrailBehind * std::cos(angle), position.y - kTrailBehind * std::sin(angle)};
}

void UpdateProjectileSlot(RenderState& state, size_t i, const core::ProjectileSnapshot& p, float step,
                          int localPlayer, const ProjectileSounds& sounds) {
    ProjectileEffectState& effects = state.projectileEffects;
    ProjectileTrail& trail = effects.trails[i];
    RocketVisualState& visual = effects.rockets[i];
    ProjectileSlotMemory& memory = effects.slots[i];
    // Runs before the active test so that the trail of a finished projectile still fades, and
    // before new samples are laid so that those are not aged twice.
    AgeTrail(trail, step);
    if (!p.active) {
        visual.valid = false;
        memory = ProjectileSlotMemory{false, p.serial, p.ownerId, p.position};
        return;
    }
    const float speed = std::sqrt(core::LengthSquared(p.velocity));
    // Serial and owner catch a slot that was emptied and refilled between two frames, when it
    // never looked inactive.
    const bool fresh = !memory.wasActive || memory.serial != p.serial || memory.owner != p.ownerId;
    const core::Vec2 moved = p.position - memory.position;
    const float travel = 2.0f * step * speed;
    // A jump is more than 60 units or twice the distance the speed explains, whichever is greater.
    // At 1000 units/s a 1/60 s step explains 33 units doubled, so 60 decides; at 1/20 s the limit
    // is 100.
    const bool jumped = !fresh && core::LengthSquared(moved) > std::max(kTeleportFloor, travel * travel);
    if (fresh) Play(sounds.shot, p.position, p.ownerId != localPlayer);
    const bool reset = fresh || jumped;
    core::Vec2 previous = memory.position;
    // Starting the trail over keeps it from being stretched across the gap. The previous position
    // is moved too, or the samples below would be spread between the two places.
    if (reset) {
        trail.head = 0;
        trail.count = 0;
        trail.colorway = OwnerColorway(state, p.ownerId);
        effects.emissionTime[i] = 0.0f;
        previous = p.position;
    }
    if (!reset && visual.valid && visual.serial == p.serial && visual.owner == p.ownerId) {
        TurnHeading(visual, p.velocity, speed, step);
    } else {
        StartHeading(visual, p, speed);
    }
    const bool particles = state.quality.particlesEnabled;
    if (reset && particles) WriteSample(trail, Behind(p.position, visual.angle), kTrailSampleLife);
    if (particles && step > 0.0f) {
        float& emission = effects.emissionTime[i];
        // A long stall adds 0.05 s at most, about three samples, instead of flooding the ring.
        emission += std::min(step, kMaxTaken);
        while (emission + kStepSlack >= kTrailStep) {
            emission -= kTrailStep;
            // The sample belongs where the projectile was r seconds before the frame's end.
            float r = emission;
            // With nothing left over and a step of 1/30 s, the first pass leaves r = 1/60 and a
            // fraction of 0.5, halfway along; the second leaves r = 0 and the end position.
            float fraction = 1.0f;
            if (r > 0.0f) {
                fraction = std::max(0.0f, 1.0f - r / step);
            } else {
                r = 0.0f;
            }
            const core::Vec2 at = previous + (p.position - previous) * fraction;
            const float angle =
                visual.previousAngle + std::remainder(visual.angle - visual.previousAngle, kEffectTwoPi) * fraction;
            const core::Vec2 sample = Behind(at, angle);
            // The sample has in effect already lived r seconds, so it starts with that much less
            // life.
            WriteSample(trail, sample, kTrailSampleLife - r);
            TrySpark(state, sample, trail.colorway);
        }
    }
    memory = ProjectileSlotMemory{true, p.serial, p.ownerId, p.position};
}

void PlayShot(core::Vec2 position, bool enemy) { PlayShootSound(position, enemy); }
void PlayImpact(core::Vec2 position, bool enemy) { PlayImpactSound(position, enemy); }
void PlayExplosion(core::Vec2 position, bool enemy) { PlayExplosionSound(position, enemy); }

}  // namespace

namespace {
bool projectileSoundsHeld = false;
}  // namespace

// The flag is read on each call, and as a default argument this runs anew for each update, so a
// hold takes effect from the next one.
const ProjectileSounds& GameProjectileSounds() {
    static const ProjectileSounds sounds{&PlayShot, &PlayImpact, &PlayExplosion};
    static const ProjectileSounds silent{};
    return projectileSoundsHeld ? silent : sounds;
}

void HoldProjectileSounds(bool held) { projectileSoundsHeld = held; }

// Each probe looks back at the burst from 12 units away. A line that first hits the map almost at
// the burst means that the surface there faces the probe; the closest hit wins, and on a tie the
// earlier direction, with the straight ones listed before the diagonals.
core::Vec2 FindExplosionOpenPoint(const core::GameMap& map, core::Vec2 position) {
    if (!Near(position)) return position;
    const float tolerance = ContactTolerance(map, position);
    core::Vec2 open = position;
    float best = INFINITY;
    for (const core::Vec2 direction : kProbeDirections) {
        const core::Vec2 probe = position + direction * kProbeReach;
        if (!Near(probe) || SolidUnder(map, probe)) continue;
        // The probe's own point being free is not enough; it also needs clear room around it.
        if (map.TestBox(probe, {kProbeReach, kProbeReach})) continue;
        core::Vec2 hit{};
        if (map.IntersectLine(probe, position, &hit, nullptr) == 0) continue;
        const float d = core::LengthSquared(hit - position);
        if (d <= tolerance && d < best) {
            best = d;
            open = probe;
        }
    }
    return open;
}

uint8_t OwnerColorway(const RenderState& state, int32_t owner) {
    if (owner < 0 || owner >= static_cast<int32_t>(state.loadouts.size())) return 0;
    const uint8_t colorway = state.loadouts[static_cast<size_t>(owner)].grenadeSkin;
    // The effect programs know sixteen families: one past them draws the default look.
    return colorway > 15 ? 0 : colorway;
}

Color ColorwayAccent(int colorway) {
    Color c = GetColorwayPalette(colorway).accent;
    c.a = 255;
    return c;
}

core::Vec2 ProjectileDirection(const core::ProjectileSnapshot& projectile, const RocketVisualState& visual) {
    // The match refuses a heading left over from an earlier projectile in the same slot.
    if (visual.valid && visual.serial == projectile.serial && visual.owner == projectile.ownerId) {
        return {std::cos(visual.angle), std::sin(visual.angle)};
    }
    const float lengthSquared = core::LengthSquared(projectile.velocity);
    if (lengthSquared < 0.0001f) return {1.0f, 0.0f};
    const float length = std::sqrt(lengthSquared);
    return {projectile.velocity.x / length, projectile.velocity.y / length};
}

void ResetProjectileEffects(RenderState& state) { state.projectileEffects = ProjectileEffectState{}; }

// Headings and slot memories stay, so flying projectiles are not taken for new shots and make no
// second shot sound.
void ClearProjectileTrails(RenderState& state) {
    ProjectileEffectState& effects = state.projectileEffects;
    effects.emissionTime.fill(0.0f);
    for (ProjectileTrail& trail : effects.trails) {
        trail.head = 0;
        trail.count = 0;
    }
}

void UpdateProjectileEffects(const core::GameState& game, float frameStep, int localPlayer,
                             const core::Position* /*positions*/, RenderState& state, const ProjectileSounds& sounds) {
    const float step = frameStep > 0.0f ? frameStep : 0.0f;  // NaN counts as 0 too
    ProjectileEffectState& effects = state.projectileEffects;
    CheckImpactMap(effects.impacts, game.map);
    // An endless step leaves the impacts as they are, while the explosion instances below simply
    // end.
    AgeImpacts(effects.impacts, std::isfinite(step) ? step : 0.0f);
    const bool shake = state.quality.cameraShakeEnabled && step > 0.0f;
    for (size_t i = 0; i < kExplosionEventSlots; ++i) {
        const core::ExplosionMarker& event = game.explosions[i];
        if (!event.active) {
            effects.explosionSeen[i] = false;
            continue;
        }
        // A marker can stay active for many frames; it is spent once and can fire again only after
        // it has been seen inactive.
        if (effects.explosionSeen[i]) continue;
        TurnExplosionIntoEffects(state, game.map, event, shake, localPlayer, sounds);
        effects.explosionSeen[i] = true;
    }
    for (ExplosionRenderState& instance : effects.explosions) {
        if (!instance.active) continue;
        // Instances started just above take this step as well, so their first drawn age is one
        // step and not zero.
        instance.age += step;
        if (instance.age >= kExplosionInstanceLife) instance.active = false;
    }
    DecayShake(state, shake, step);
    StepDebrisPool(state, step, game.map);
    for (size_t i = 0; i < kProjectileSlots; ++i) {
        UpdateProjectileSlot(state, i, game.projectiles[i], step, localPlayer, sounds);
    }
}

void DrawPlasmaProjectiles(RenderState& state, const core::GameState& game, const Rectangle& view, float time) {
    DrawPlasmaInstances(state, game.projectiles, state.projectileEffects.rockets, view, time, nullptr);
}

}  // namespace infra::render_internal
