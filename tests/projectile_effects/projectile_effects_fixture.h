#pragma once
// A real match state on the built-in arena (as tiles, or converted to vector
// shapes), a render state of its own, the sounds the effects asked for, and
// helpers that place projectiles and explosions in the state's tables.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/game_state.h"
#include "infra/render/effects/projectile_effects.h"
#include "infra/render/state/render_state.h"

namespace projectile_effects_test {

// The built-in arena's origin on the 500-tile grid and the platform of row
// 45 (columns 30 to 50).
constexpr float kTile = 32.0f;
constexpr float kOriginX = 200.0f * kTile;
constexpr float kOriginY = 225.0f * kTile;
constexpr float kPlatformTop = kOriginY + 45.0f * kTile;
constexpr float kPlatformLeft = kOriginX + 30.0f * kTile;
constexpr float kPlatformMiddle = kOriginX + 40.0f * kTile;
constexpr int kLocal = 2;

enum class SoundKind { Shot, Impact, Explosion };
struct HeardSound {
    SoundKind kind;
    core::Vec2 position;
    bool enemy;
};

inline std::vector<HeardSound>& Heard() {
    static std::vector<HeardSound> heard;
    return heard;
}

inline const infra::render_internal::ProjectileSounds& RecordingSounds() {
    static const infra::render_internal::ProjectileSounds sounds{
        [](core::Vec2 p, bool enemy) { Heard().push_back({SoundKind::Shot, p, enemy}); },
        [](core::Vec2 p, bool enemy) { Heard().push_back({SoundKind::Impact, p, enemy}); },
        [](core::Vec2 p, bool enemy) { Heard().push_back({SoundKind::Explosion, p, enemy}); }};
    return sounds;
}

inline int CountHeard(SoundKind kind) {
    int n = 0;
    for (const HeardSound& s : Heard()) n += s.kind == kind ? 1 : 0;
    return n;
}

// Where a grenade falling straight down at x meets the terrain.
inline core::Vec2 GroundHit(const core::GameMap& map, float x, float fromY, float toY) {
    core::Vec2 hit{};
    EXPECT_NE(map.IntersectLine({x, fromY}, {x, toY}, &hit, nullptr), 0);
    return hit;
}

// The brightest pixel, by its channel sum, of a world box seen through the camera.
inline Color Brightest(const Image& image, const Camera2D& camera, core::Vec2 centre, float half) {
    Color best{0, 0, 0, 0};
    for (float y = centre.y - half; y <= centre.y + half; y += 0.5f) {
        for (float x = centre.x - half; x <= centre.x + half; x += 0.5f) {
            const Vector2 s = GetWorldToScreen2D(Vector2{x, y}, camera);
            if (s.x < 0 || s.y < 0 || s.x >= image.width || s.y >= image.height) continue;
            const Color c = GetImageColor(image, static_cast<int>(s.x), static_cast<int>(s.y));
            if (c.r + c.g + c.b > best.r + best.g + best.b) best = c;
        }
    }
    return best;
}

class ProjectileEffectsState : public ::testing::Test {
protected:
    void SetUp() override {
        Heard().clear();
        game = core::CreateGameState();
        state = std::make_unique<infra::render_internal::RenderState>();
        state->quality.particlesEnabled = true;
        state->quality.cameraShakeEnabled = true;
        SetCamera({kPlatformMiddle, kPlatformTop - 100.0f});
    }

    void SetCamera(core::Vec2 at) { state->cameraHistory = {{at.x, at.y}, {at.x, at.y}, true}; }

    void Frame(float step = 0.02f) {
        infra::render_internal::UpdateProjectileEffects(game, step, kLocal, nullptr, *state, RecordingSounds());
    }

    core::ProjectileSnapshot& Fly(size_t slot, int32_t serial, int32_t owner, core::Vec2 at, core::Vec2 velocity) {
        core::ProjectileSnapshot& p = game.projectiles[slot];
        p = core::ProjectileSnapshot{at, velocity, 1.0f, owner, true, serial};
        return p;
    }

    core::ExplosionMarker& Explode(size_t slot, core::Vec2 at, int32_t owner = 0) {
        core::ExplosionMarker& e = game.explosions[slot];
        e = core::ExplosionMarker{at, 0.3f, owner, true};
        return e;
    }

    infra::render_internal::ProjectileEffectState& Effects() { return state->projectileEffects; }

    // The k-th oldest live sample of a trail.
    const infra::render_internal::TrailSample& Sample(size_t slot, int k) {
        const infra::render_internal::ProjectileTrail& t = Effects().trails[slot];
        return t.samples[static_cast<size_t>((t.head + 14 - t.count + k) % 14)];
    }

    core::GameState game;
    std::unique_ptr<infra::render_internal::RenderState> state;
};

}  // namespace projectile_effects_test
