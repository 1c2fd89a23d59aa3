#pragma once

#include <array>
#include <functional>
#include <memory>

#include "core/components.h"
#include "core/match_records.h"
#include "core/registry.h"

namespace core {

using WorldRegistry = BasicRegistry<Position, Velocity, InputComponent, Health, PlayerStateComponent,
                                    HookComponent, CaptureState, ProjectileTag, CircleCollider, LifeTime>;

// The entities of one match: one per player (ids 0 to 15) and one per live
// projectile. Players are addressed by id; handles never leave the world.
class GameWorld {
public:
    struct PlayerView {
        int id = -1;
        Position* position = nullptr;
        Velocity* velocity = nullptr;
        Health* health = nullptr;
        PlayerStateComponent* state = nullptr;  // never null
        HookComponent* hook = nullptr;
        CaptureState* capture = nullptr;
    };

    struct ProjectileView {
        Position* position = nullptr;
        Velocity* velocity = nullptr;
        ProjectileTag* tag = nullptr;
        LifeTime* lifeTime = nullptr;
        CircleCollider* collider = nullptr;  // null when absent
    };

    struct PlayerKinematicSnapshot {
        Vec2 position{};
        Vec2 velocity{};
        PlayerStateComponent state{};
        HookComponent hook{};
        CaptureState capture{};
        Health health{};
        bool valid = false;
    };

    struct Impl;

    GameWorld();
    ~GameWorld();
    GameWorld(GameWorld const& other);
    GameWorld& operator=(GameWorld const& other);

    void SpawnPlayerEntity(int id, char const* name, Vec2 position);
    void RemovePlayerEntity(int id);
    bool HasPlayer(int id) const;

    // Players in the order of the player-state storage, last element first.
    // fn may change the components it is shown but must not add or remove any.
    void VisitPlayers(std::function<void(PlayerView const&)> const& fn) const;
    // Projectiles led by the smallest of their four storages, last element first.
    void VisitProjectiles(std::function<void(ProjectileView const&)> const& fn) const;
    void ClearProjectiles();

    Position const* TryGetPlayerPosition(int id) const;
    Velocity const* TryGetPlayerVelocity(int id) const;
    Health const* TryGetPlayerHealth(int id) const;
    PlayerStateComponent const* TryGetPlayerState(int id) const;
    HookComponent const* TryGetPlayerHook(int id) const;
    CaptureState const* TryGetPlayerCapture(int id) const;
    Position* TryGetMutablePlayerPosition(int id);
    Velocity* TryGetMutablePlayerVelocity(int id);
    Health* TryGetMutablePlayerHealth(int id);
    PlayerStateComponent* TryGetMutablePlayerState(int id);
    HookComponent* TryGetMutablePlayerHook(int id);
    CaptureState* TryGetMutablePlayerCapture(int id);

    PlayerKinematicSnapshot CapturePlayerKinematics(int id) const;
    void RestorePlayerKinematics(int id, PlayerKinematicSnapshot const& snapshot);

    // The systems of the step work on entities directly.
    WorldRegistry& Registry();
    WorldRegistry const& Registry() const;
    // The entity of a player id, or kNullEntity.
    Entity PlayerEntity(int id) const;
    // The shot serial retained for an id whose player was removed, if any.
    bool RetainedShotSerial(int id, int32_t* serial) const;
    // Every retained serial, ordered by id (for digests).
    std::vector<std::pair<int, int32_t>> RetainedShotSerials() const;

private:
    std::unique_ptr<Impl> impl_;
};

// The 64-slot drawing table of the world's projectiles; empty for a null world.
std::array<ProjectileSnapshot, kMaxProjectileSnapshots> CollectProjectiles(GameWorld const* world);

}  // namespace core
