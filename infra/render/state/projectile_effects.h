#pragma once
// What the renderer keeps of the match's projectiles and explosions between
// frames: one trail ring, one drawn heading and one memory of the previous
// frame per projectile slot, the explosions being drawn, the surface impact
// history, and the effect programs that draw rockets, smoke and bursts.
#include <array>
#include <cstddef>
#include <cstdint>

#include "core/vec2.h"
#include "raylib_core/raylib.h"

namespace infra::render_internal {

inline constexpr size_t kProjectileSlots = 64;
inline constexpr size_t kExplosionEventSlots = 64;
inline constexpr size_t kTrailSamples = 14;
inline constexpr size_t kExplosionInstances = 20;
inline constexpr size_t kSurfaceImpactSlots = 16;

struct TrailSample {
    core::Vec2 position{};
    float life = 0.0f;  // seconds left; a sample starts with 0.22
};

// A ring: the oldest live sample is at (head + 14 - count) mod 14.
struct ProjectileTrail {
    uint8_t colorway = 0;  // the owner's grenade colourway when the trail restarted
    std::array<TrailSample, kTrailSamples> samples{};
    int32_t head = 0;  // the next sample written
    int32_t count = 0;
};

// The drawn heading of a projectile slot, turned smoothly towards its flight.
struct RocketVisualState {
    float angle = 0.0f;          // radians
    float previousAngle = 0.0f;  // before this frame's turn
    float turnSign = 1.0f;       // the side of the last turn
    int32_t serial = 0;
    int32_t owner = -1;
    bool valid = false;
};

struct ExplosionRenderState {
    core::Vec2 position{};
    core::Vec2 openSide{};  // towards open air, length 12; zero when no surface was touched
    float age = 0.0f;       // seconds
    bool active = false;
    float seed = 0.0f;
    uint8_t colorway = 0;
};

// A projectile slot as the previous frame saw it.
struct ProjectileSlotMemory {
    bool wasActive = false;
    int32_t serial = 0;
    int32_t owner = -1;
    core::Vec2 position{};
};

inline constexpr size_t kImpactTriangles = 32;

// The solid triangles around a struck point. `complete` says every solid
// triangle of the area is here; a capture that met too many, or whose input
// was refused, is empty and incomplete.
struct ImpactCollision {
    std::array<std::array<core::Vec2, 3>, kImpactTriangles> triangles{};
    int32_t count = 0;
    bool complete = false;
};

// One struck surface; a live one ages for 60 s.
struct SurfaceImpact {
    bool contacted = false;
    core::Vec2 contact{};
    core::Vec2 normal{};      // unit, out of the solid
    core::Vec2 chipOrigin{};  // in open space in front of the surface
    int32_t shape = -1;       // -1 on a tile map
    uint8_t tileKind = 0;     // the struck tile's or shape's kind: 1 solid, 2 not hookable
    ImpactCollision collision{};
    float age = 0.0f;
    uint32_t number = 0;  // the history's counter after this impact; seeds chips and scorch
    bool active = false;
};

// Kept for one map: a new revision or new terrain storage empties it.
struct SurfaceImpactHistory {
    std::array<SurfaceImpact, kSurfaceImpactSlots> slots{};
    uint32_t counter = 0;  // wraps
    uint32_t mapRevision = 0;
    const void* mapStorage = nullptr;
};

// The chip program and its 12-quad mesh, built once; the ten uniform
// locations in the order u_age, u_seed, u_origin, u_normal, u_triangles[0],
// u_triangleCount, u_sampleOrigin, u_sampleRows, u_tint, u_textureMode.
struct SurfaceImpactGpu {
    Shader program{};
    Mesh mesh{};
    bool tried = false;
    bool ready = false;
    std::array<int32_t, 10> locations{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};

struct ProjectileEffectState {
    std::array<ProjectileTrail, kProjectileSlots> trails{};
    std::array<RocketVisualState, kProjectileSlots> rockets{};
    std::array<ProjectileSlotMemory, kProjectileSlots> slots{};
    std::array<float, kProjectileSlots> emissionTime{};  // seconds not yet laid as trail samples
    std::array<ExplosionRenderState, kExplosionInstances> explosions{};
    std::array<bool, kExplosionEventSlots> explosionSeen{};
    SurfaceImpactHistory impacts{};
};

// The three effect programs over the default vertex stage and the 2 x 2
// white texture their quads are drawn from; a program that did not build
// leaves its ready flag false and its effect draws its plain form.
struct EffectShaderBlock {
    Shader explosionShader{};
    Shader plasmaShader{};
    Shader smokeShader{};
    bool loaded = false;
    bool explosionReady = false;
    bool plasmaReady = false;
    bool smokeReady = false;
    int32_t plasmaTimeLocation = -1;
    int32_t plasmaPassLocation = -1;
    // The rocket program of each pass alone, drawn instead when it built.
    std::array<Shader, 2> plasmaPassShaders{};
    std::array<int32_t, 2> plasmaPassTimeLocations{-1, -1};
    int32_t smokeTimeLocation = -1;
    Texture2D whiteTexture{};
};

}  // namespace infra::render_internal
