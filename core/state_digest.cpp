/*
 * Folds a whole game state into one 64-bit number. A single running hash is passed by reference
 * through the helpers: first the map, then the match fields and tables, and last the component
 * storages of the world. Nothing in the state is changed or refreshed on the way. The order of the
 * calls is part of the result, so moving, adding or dropping a line changes the digests, and two
 * programs can compare them only if they hash the same fields in the same order.
 */
#include "core/state_digest.h"

#include <cstring>
#include <type_traits>

namespace core {

namespace {

// Running FNV-1a state. It records no boundaries between calls: feeding four bytes at once or in
// two halves gives the same hash, so callers must add sizes where a list can vary in length.
class Hasher {
public:
    void Bytes(void const* data, size_t size) {
        auto const* bytes = static_cast<unsigned char const*>(data);
        for (size_t i = 0; i < size; ++i) {
            // The byte goes in before the multiplication, as FNV-1a requires; the unsigned product
            // wraps modulo 2^64.
            hash_ ^= bytes[i];
            hash_ *= 0x100000001b3ull;
        }
    }
    template <typename T>
    void Value(T value) {
        // Keeps structs out of the raw-byte path, where padding with unspecified content could
        // make equal values hash differently. A struct needs its own overload.
        static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T>);
        if constexpr (std::is_same_v<T, bool>) {
            const uint8_t byte = value ? 1 : 0;
            Bytes(&byte, 1);
        } else {
            // The type's width and bits both count: a uint8_t adds one byte and an int32_t four,
            // and 0.0f and -0.0f hash differently although they compare equal.
            Bytes(&value, sizeof(value));
        }
    }
    void Value(Vec2 v) {
        Value(v.x);
        Value(v.y);
    }
    // Takes the memory of the struct whole, so any padding in it would count too.
    void Value(InputState const& input) { Bytes(&input, sizeof(input)); }
    uint64_t Result() const { return hash_; }

private:
    uint64_t hash_ = 0xcbf29ce484222325ull;
};

// Covers both map forms, tiles and shapes. Neither a shape's bounds nor indexDirty enters the
// hash.
void HashMap(Hasher& h, GameMap const& map) {
    h.Value(map.width);
    h.Value(map.height);
    h.Value(map.revision);
    h.Value(map.world);
    h.Value(map.vectorMode);
    // Sizes are widened to 64 bits so that the platform's size_t does not alter the byte stream.
    h.Value(static_cast<uint64_t>(map.tiles.size()));
    if (!map.tiles.empty()) {
        // One block is enough because a MapTile is exactly two bytes without padding: three tiles
        // add six bytes.
        h.Bytes(map.tiles.data(), map.tiles.size() * sizeof(MapTile));
    }
    h.Value(static_cast<uint64_t>(map.shapes.size()));
    for (MapShape const& shape : map.shapes) {
        h.Value(shape.type);
        h.Value(shape.flags);
        h.Value(static_cast<uint64_t>(shape.points.size()));
        for (Vec2 p : shape.points) {
            h.Value(p);
        }
        h.Value(static_cast<uint64_t>(shape.ringEnds.size()));
        for (uint16_t end : shape.ringEnds) {
            h.Value(end);
        }
    }
}

void HashComponent(Hasher& h, Position const& c) { h.Value(c.value); }
void HashComponent(Hasher& h, Velocity const& c) { h.Value(c.value); }
void HashComponent(Hasher& h, InputComponent const& c) { h.Value(c.input); }
void HashComponent(Hasher& h, Health const& c) {
    h.Value(c.hp);
    h.Value(c.maxHp);
    h.Value(c.alive);
    h.Value(c.respawnTimer);
    h.Value(c.lastAttackerId);
    h.Value(c.inactive);
}
void HashComponent(Hasher& h, CaptureState const& c) {
    h.Value(static_cast<uint64_t>(c.captured.size()));
    // The full list goes in, not just the first capturedCount entries, so leftover ids would
    // change the digest.
    for (int32_t id : c.captured) {
        h.Value(id);
    }
    h.Value(c.capturedCount);
    h.Value(c.capturedBy);
    h.Value(c.isCaptured);
}
void HashComponent(Hasher& h, HookComponent const& c) {
    // Likewise not limited by path.count: stale passages count as well.
    for (HookPortalPassage const& passage : c.path.passages) {
        h.Value(passage.owner);
        h.Value(passage.portalIndex);
        h.Value(passage.serial);
        h.Value(passage.entry);
        h.Value(passage.exit);
    }
    h.Value(c.path.count);
    h.Value(c.held);
    h.Value(c.state);
    h.Value(c.tip);
    h.Value(c.direction);
    h.Value(c.hookedPlayer);
    h.Value(c.holdTicks);
}
void HashComponent(Hasher& h, ProjectileTag const& c) {
    h.Value(c.ownerId);
    h.Value(c.shooterVelocity);
    h.Value(c.serial);
    h.Value(c.launchVelocity);
    h.Value(c.age);
}
void HashComponent(Hasher& h, CircleCollider const& c) { h.Value(c.radius); }
void HashComponent(Hasher& h, LifeTime const& c) { h.Value(c.remaining); }
void HashComponent(Hasher& h, PlayerStateComponent const& c) {
    h.Value(c.id);
    h.Bytes(c.name.data(), c.name.size());
    h.Value(c.grounded);
    h.Value(c.jumpsLeft);
    h.Value(c.jumpHeld);
    h.Value(c.touching);
    h.Value(c.touchingLeft);
    h.Value(c.jumpFlags);
    h.Value(c.aimOffset);
    h.Value(c.aimPoint);
    h.Value(c.score);
    h.Value(c.fireCooldown);
    h.Value(c.ammo);
    h.Value(c.reloadTimer);
    h.Value(c.magazineEnabled);
    h.Value(c.shotHistory);
    h.Value(c.boostRefund);
    for (Portal const& portal : c.portals) {
        h.Value(portal.center);
        h.Value(portal.normal);
        h.Value(portal.active);
    }
    h.Value(c.portalSerial);
    h.Value(c.portalButtons);
    h.Value(c.exitGuard.owner);
    h.Value(c.exitGuard.portalIndex);
    h.Value(c.exitGuard.serial);
    h.Value(c.portalsAllowed);
    h.Value(c.inputSequence);
    h.Value(c.inputStep);
    h.Value(c.shotSerial);
    h.Value(c.selfBoosts);
    h.Value(c.skyShotBoosts);
    h.Value(c.downShotBoosts);
    h.Value(c.skyShotSerial);
    h.Value(c.downShotSerial);
    h.Value(c.shotsFired);
    h.Value(c.boostsWithoutKill);
    h.Value(c.spawnCount);
    h.Value(c.lastInput);
    h.Value(c.lastInputPresent);
    h.Value(c.previousPosition);
    h.Value(c.previousPositionValid);
    h.Value(c.contactAnchored);
    h.Value(c.airJumps);
    h.Value(c.hookEnabled);
    h.Value(c.weaponEnabled);
    h.Value(c.moveSpeedScale);
    h.Value(c.autoWalk);
    h.Value(c.autoWalkRight);
    h.Value(c.inputLatch);
    h.Value(c.autoWalkStopX);
}

// The overload of HashComponent is chosen by T. A new component type needs an overload above and a
// line in HashWorld; forgetting the overload stops the build, but forgetting the line goes
// unnoticed.
template <typename T>
void HashStorage(Hasher& h, WorldRegistry const& registry) {
    ComponentStorage<T> const& storage = registry.Storage<T>();
    // The leading size keeps an entry at the end of one storage from being mistaken for the start
    // of the next.
    h.Value(static_cast<uint64_t>(storage.Size()));
    for (size_t i = 0; i < storage.Size(); ++i) {
        h.Value(storage.EntityAt(i));
        HashComponent(h, storage.At(i));
    }
}

void HashWorld(Hasher& h, GameWorld const& world) {
    WorldRegistry const& registry = world.Registry();
    HashStorage<Position>(h, registry);
    HashStorage<Velocity>(h, registry);
    HashStorage<InputComponent>(h, registry);
    HashStorage<Health>(h, registry);
    HashStorage<PlayerStateComponent>(h, registry);
    HashStorage<HookComponent>(h, registry);
    HashStorage<CaptureState>(h, registry);
    HashStorage<ProjectileTag>(h, registry);
    HashStorage<CircleCollider>(h, registry);
    HashStorage<LifeTime>(h, registry);
    // These pairs carry no count. They are the last input of the digest, so nothing after them
    // could be confused with them; their iteration order matters.
    for (auto const& [id, serial] : world.RetainedShotSerials()) {
        h.Value(id);
        h.Value(serial);
    }
}

}  // namespace

uint64_t DigestGameState(GameState const& state) {
    Hasher h;
    HashMap(h, state.map);
    h.Value(state.spawnCursor);
    h.Value(state.roundOver);
    h.Value(state.portalsEnabled);
    h.Value(state.winnerId);
    h.Value(state.roundResetTimer);
    h.Value(state.matchMode);
    h.Value(state.scoreLimit);
    h.Value(state.timeLimitMinutes);
    h.Value(state.matchModeFixed);
    h.Value(state.roundClock);
    // Inactive slots are hashed too, with whatever values they still hold.
    for (ProjectileSnapshot const& p : state.projectiles) {
        h.Value(p.position);
        h.Value(p.velocity);
        h.Value(p.lifeTime);
        h.Value(p.ownerId);
        h.Value(p.active);
        h.Value(p.serial);
    }
    for (ExplosionMarker const& e : state.explosions) {
        h.Value(e.position);
        h.Value(e.timeLeft);
        h.Value(e.ownerId);
        h.Value(e.active);
    }
    for (KillRecord const& k : state.kills) {
        h.Value(k.killerId);
        h.Value(k.victimId);
    }
    h.Value(state.killCount);
    for (HitRecord const& hit : state.hits) {
        h.Value(hit.attackerId);
        h.Value(hit.victimId);
        h.Value(hit.position);
        h.Value(hit.shooterVelocity);
    }
    h.Value(state.hitCount);
    h.Value(static_cast<uint64_t>(state.spawnPoints.size()));
    for (Vec2 p : state.spawnPoints) {
        h.Value(p);
    }
    h.Value(state.spawnPointsRevision);
    h.Value(state.rngState);
    // Tells a state without a world, which ends here, from one whose world is merely empty and
    // still adds its zero sizes.
    h.Value(state.world != nullptr);
    if (state.world) {
        HashWorld(h, *state.world);
    }
    return h.Result();
}

}  // namespace core
