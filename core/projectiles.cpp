/*
 * Fires grenades for players and flies the resulting projectile entities through terrain, players
 * and portals until they explode. Firing decides per player whether a shot may go and what it
 * costs, previewing the first flight step with the same contact tests that the flight uses. Flight
 * cuts each step into segments at portal crossings, and terrain and player contacts compete on
 * each segment by the fraction at which they occur. Both passes walk the registry first and create
 * or destroy entities only afterwards, because component storages must not change during a walk.
 * Gravity joins the velocity before each move, and the previews depend on that order.
 */
#include "core/projectiles.h"

#include <array>
#include <cmath>
#include <vector>

#include "core/explosion.h"
#include "core/explosion_push.h"
#include "core/portals.h"
#include "core/swept_contact.h"

namespace core {

namespace {

constexpr float kPlayerContactRadiusSquared = 19.0f * 19.0f;
// Half extent per axis, so the test is a square: a gap of (14, 14) still counts as point blank
// although it is about 19.8 long.
constexpr float kPointBlankBox = 15.0f;
// Also what ends the flight loop: after this many crossings portals are no longer searched, so the
// next pass has to finish the step.
constexpr int kMaxPortalCrossingsPerStep = 4;
// A wall must be nearer than a portal by this fraction of the segment to stop
// the projectile before the portal.
constexpr float kPortalBeforeWallMargin = 0.001f;
// Summed float steps can end a hair below the reload time; without this slack the reload could
// come one step late.
constexpr float kReloadTolerance = 1e-6f;

// Entities gathered during one walk of a storage and acted on after it, so
// the walk never sees its storages change. A full match needs no allocation.
template <typename T>
class SmallList {
public:
    void push_back(T value) {
        // Elements fill the inline array first and never move to the heap, so index i beyond the
        // array is heap element i minus the array size. Indexing relies on that split.
        if (size_ < inline_.size()) {
            inline_[size_] = value;
        } else {
            heap_.push_back(value);
        }
        ++size_;
    }
    size_t size() const { return size_; }
    T const& operator[](size_t i) const { return i < inline_.size() ? inline_[i] : heap_[i - inline_.size()]; }

private:
    std::array<T, kMaxPlayers> inline_{};
    std::vector<T> heap_;
    size_t size_ = 0;
};

struct Shot {
    int32_t ownerId = -1;
    Vec2 position{};
    Vec2 velocity{};
    Vec2 shooterVelocity{};
    int32_t serial = 0;
};

// Adds in unsigned arithmetic, where wrapping is defined. Zero is skipped: serial -1 is followed
// by 1.
int32_t NextShotSerial(int32_t serial) {
    const uint32_t next = static_cast<uint32_t>(serial) + 1u;
    return static_cast<int32_t>(next == 0 ? 1u : next);
}

// Must move exactly as the first update step does, gravity before motion. A level launch of (1000,
// 0) with dt 0.02 gains 28 downward speed and ends at offset (20, 0.56).
Vec2 FirstStepEnd(Vec2 position, Vec2 launch, float dt) {
    return position + Vec2{launch.x, launch.y + kGrenadeGravity * dt} * dt;
}

// With an empty magazine and refunds on, a shot may still go when its first
// step's explosion would push its shooter faster (a rocket jump).
bool WouldBoostShooter(GameWorld& world, GameMap const& map, PlayerStateComponent const& shooter, Vec2 position,
                       Vec2 shooterVelocity, Vec2 launch, float dt) {
    const Vec2 end = FirstStepEnd(position, launch, dt);
    ecs_internal::ProjectileContact contact = ecs_internal::FindTerrainContact(map, position, end);
    ecs_internal::IncludePlayerContacts(world, position, end, shooter.id, contact);
    if (!contact.hit) {
        return false;
    }
    // The shooter moves during the step too, so the push is measured from where the shooter was at
    // the contact fraction, not from the end position.
    const Vec2 at = shooter.previousPositionValid
                        ? shooter.previousPosition + (position - shooter.previousPosition) * contact.t
                        : position;
    Vec2 pushed = shooterVelocity;
    PushAway(pushed, at - contact.point);
    // Compares squared speeds, so a push that only turns or slows the shooter does not count as a
    // boost. The push was applied to a local copy; the real velocity is untouched here.
    return LengthSquared(pushed) > LengthSquared(shooterVelocity) + kBoostEpsilon;
}

// Without refunds a shot into a wall right next to the shooter costs nothing.
bool IsPointBlankWallShot(GameWorld& world, GameMap const& map, int id, Vec2 position, Vec2 launch, float dt) {
    const Vec2 end = FirstStepEnd(position, launch, dt);
    ecs_internal::ProjectileContact contact = ecs_internal::FindTerrainContact(map, position, end);
    if (!contact.hit) {
        return false;
    }
    const Vec2 gap = contact.point - position;
    // The negated comparison also rejects a NaN gap. A wall within 0.01 units of the start is
    // refused too, not just one outside the box.
    if (!(LengthSquared(gap) > 1e-4f) || std::fabs(gap.x) > kPointBlankBox || std::fabs(gap.y) > kPointBlankBox) {
        return false;
    }
    ecs_internal::IncludePlayerContacts(world, position, end, id, contact);
    // A player met before the wall makes this an ordinary shot that costs ammunition.
    return contact.playerId < 0;
}

}  // namespace

// Closed form of the stepped flight, exact at whole steps apart from rounding. At t = 0.02 the
// drop is 700 * 0.02 * 0.04 = 0.56, the same as one simulated step.
Vec2 GrenadePositionAtTime(Vec2 position, Vec2 velocity, float t) {
    // Half the gravity, with the extra step that adding gravity before each move brings.
    return {position.x + velocity.x * t, position.y + velocity.y * t + 700.0f * t * (t + 0.02f)};
}

namespace ecs_internal {

ProjectileContact FindTerrainContact(GameMap const& map, Vec2 from, Vec2 to) {
    ProjectileContact contact;
    // On a miss the contact keeps the segment end and t = 1, which the player test then uses as
    // its starting limit.
    contact.point = to;
    contact.hit = map.IntersectLine(from, to, &contact.point, nullptr) != 0;
    const Vec2 d = to - from;
    const float lengthSquared = LengthSquared(d);
    // Projects the hit point onto the segment to get its fraction, clamped against rounding. A
    // segment of almost no length skips the division and keeps t = 1.
    if (contact.hit && lengthSquared > 1e-8f) {
        const float t = Dot(contact.point - from, d) / lengthSquared;
        contact.t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    }
    return contact;
}

// `contact` is both input and result and must come from the same segment, since its fraction is
// compared directly with the players' fractions.
void IncludePlayerContacts(GameWorld& world, Vec2 from, Vec2 to, int ownerId, ProjectileContact& contact) {
    WorldRegistry const& registry = world.Registry();
    auto const& states = registry.Storage<PlayerStateComponent>();
    const Vec2 d = to - from;
    for (size_t i = states.Size(); i-- > 0;) {
        PlayerStateComponent const& player = states.At(i);
        const Entity entity = states.EntityAt(i);
        Position const* position = registry.TryGet<Position>(entity);
        Health const* health = registry.TryGet<Health>(entity);
        if (!position || !health || !health->alive || player.id == ownerId) {
            continue;
        }
        const Vec2 c1 = position->value;
        // Without a valid previous position the player is treated as standing still for the step.
        const Vec2 c0 = player.previousPositionValid ? player.previousPosition : c1;
        float t = 0.0f;
        if (!SweptCircleContact(from, to, c0, c1, kPlayerContactRadiusSquared, t)) {
            continue;
        }
        // The second case accepts a player reached exactly at t = 1 when nothing was hit yet. With
        // terrain at 0.4 a player at 0.4 changes nothing, while players 5 and 2 both at 0.4 give
        // player 2 in either visiting order.
        const bool replaces = t < contact.t || (!contact.hit && t <= contact.t) ||
                              (t == contact.t && contact.playerId >= 0 && player.id < contact.playerId);
        if (replaces) {
            contact.t = t;
            contact.point = from + d * t;
            contact.playerId = player.id;
            contact.hit = true;
        }
    }
}

void FireProjectiles(GameWorld& world, GameState& state, float dt) {
    GameMap const& map = state.map;
    SmallList<Shot> shots;
    world.Registry().Each<Position, Velocity, Health, PlayerStateComponent, CaptureState, InputComponent>(
        [&](Entity, Position& position, Velocity& velocity, Health& health, PlayerStateComponent& shooter,
            CaptureState& capture, InputComponent& input) {
            // Leaving here also pauses the reload, so dead, captured or disarmed players do not
            // refill.
            if (!health.alive || capture.isCaptured || !shooter.weaponEnabled) {
                return;
            }
            // Runs before the trigger check, so a magazine refilled in this step can fire in this
            // step. The refill is all at once, and each shot below restarts the timer.
            if (shooter.magazineEnabled && shooter.ammo <= kMagazineSize - 1) {
                shooter.reloadTimer += dt > 0.0f ? dt : 0.0f;
                if (shooter.reloadTimer >= kMagazineReloadTime - kReloadTolerance) {
                    shooter.ammo = kMagazineSize;
                    shooter.reloadTimer = 0.0f;
                    shooter.shotHistory = 0;
                }
            }
            if (!(shooter.fireCooldown <= 0.0f) || input.input.fire == 0) {
                return;
            }
            const Vec2 aim = LengthSquared(shooter.aimOffset) < 1e-6f ? Vec2{1.0f, 0.0f} : Normalize(shooter.aimOffset);
            const Vec2 launch = aim * kGrenadeLaunchSpeed;
            const Vec2 p = position.value;
            const Vec2 w = velocity.value;

            bool fire = false;
            if (!shooter.magazineEnabled) {
                fire = true;
            } else if (shooter.boostRefund) {
                if (shooter.ammo > 0) {
                    shooter.ammo -= 1;
                    shooter.reloadTimer = 0.0f;
                    // The newest shot is bit 0 and older ones shift up, with eight kept. Three
                    // paid shots give binary 111, and a boost shot after them gives 1110.
                    shooter.shotHistory = static_cast<uint8_t>((shooter.shotHistory << 1) | 1);
                    fire = true;
                } else if (WouldBoostShooter(world, map, shooter, p, w, launch, dt)) {
                    // A boost shot takes no ammunition, so its history bit stays clear.
                    shooter.reloadTimer = 0.0f;
                    shooter.shotHistory = static_cast<uint8_t>(shooter.shotHistory << 1);
                    fire = true;
                }
            } else if (IsPointBlankWallShot(world, map, shooter.id, p, launch, dt)) {
                shooter.reloadTimer = 0.0f;
                fire = true;
            } else if (shooter.ammo > 0) {
                shooter.ammo -= 1;
                shooter.reloadTimer = 0.0f;
                fire = true;
            }
            if (!fire) {
                return;
            }
            // Reached only when a shot goes; a refused one leaves cooldown and serial alone, so a
            // held trigger is tried again next step.
            shooter.fireCooldown = kFireCooldown;
            shooter.shotSerial = NextShotSerial(shooter.shotSerial);
            shooter.shotsFired += 1;
            // The launch velocity comes before the shooter's own velocity, as in the struct. Both
            // are Vec2, so swapping them would still compile.
            shots.push_back(Shot{shooter.id, p, launch, w, shooter.shotSerial});
        });

    WorldRegistry& registry = world.Registry();
    for (size_t i = 0; i < shots.size(); ++i) {
        Shot const& shot = shots[i];
        const Entity entity = registry.Create();
        registry.Emplace(entity, Position{shot.position});
        registry.Emplace(entity, Velocity{shot.velocity});
        // The launch velocity is stored a second time because gravity and portals change the
        // Velocity component in flight.
        registry.Emplace(entity, ProjectileTag{shot.ownerId, shot.shooterVelocity, shot.serial, shot.velocity, 0.0f});
        registry.Emplace(entity, CircleCollider{kGrenadeColliderRadius});
        registry.Emplace(entity, LifeTime{kGrenadeLifeTime});
    }
}

void UpdateProjectiles(GameWorld& world, GameState& state, float dt) {
    GameMap const& map = state.map;
    SmallList<Entity> exploded;
    world.Registry().Each<Position, Velocity, ProjectileTag, CircleCollider, LifeTime>(
        [&](Entity entity, Position& position, Velocity& velocity, ProjectileTag& tag, CircleCollider&,
            LifeTime& life) {
            tag.age += dt;
            life.remaining -= dt;
            const unsigned serial = static_cast<unsigned>(tag.serial);
            // An expired projectile explodes where it stands, before gravity or motion, with the
            // step fraction given as 1.
            if (life.remaining <= 0.0f) {
                Explode(world, state, position.value, tag.ownerId, tag.shooterVelocity, 1.0f, serial,
                        tag.launchVelocity, velocity.value, tag.age);
                exploded.push_back(entity);
                return;
            }
            velocity.value.y += kGrenadeGravity * dt;
            Vec2 delta = velocity.value * dt;
            // `done` is the part of the step already flown and `left` the part the current segment
            // covers. A portal at 0.25 followed by a contact halfway along the rest gives 0.25 +
            // 0.75 * 0.5 = 0.625 of the whole step.
            float done = 0.0f;
            float left = 1.0f;
            int crossings = 0;
            for (;;) {
                const Vec2 from = position.value;
                const Vec2 to = from + delta;
                PortalCrossing crossing;
                if (crossings < kMaxPortalCrossingsPerStep) {
                    crossing = FindPortalCrossing(state, from, to, {0.0f, 0.0f}, nullptr);
                }
                ProjectileContact contact = FindTerrainContact(map, from, to);
                IncludePlayerContacts(world, from, to, tag.ownerId, contact);
                // Near ties go to the portal, for players as well as walls. With a portal at 0.5,
                // a contact at 0.4995 still lets the projectile through, while one at 0.498 stops
                // it.
                if (crossing.found && !(contact.hit && contact.t + kPortalBeforeWallMargin < crossing.t)) {
                    crossings += 1;
                    done += left * crossing.t;
                    left = left * (1.0f - crossing.t);
                    delta = delta * (1.0f - crossing.t);
                    const Vec2 n = crossing.entryPortal.normal;
                    const Vec2 exitNormal = crossing.exitPortal.normal;
                    delta = TurnThroughPortal(delta, n, exitNormal);
                    // The velocity turns along with the remaining displacement; otherwise the next
                    // step would fly on in the direction held before the portal.
                    velocity.value = TurnThroughPortal(velocity.value, n, exitNormal);
                    position.value = PortalExitPosition(crossing, {0.0f, 0.0f});
                    continue;
                }
                // Set to the segment end even on a hit; the explosion uses the contact point, and
                // the entity is destroyed after the walk.
                position.value = to;
                if (contact.hit) {
                    Explode(world, state, contact.point, tag.ownerId, tag.shooterVelocity, done + left * contact.t,
                            serial, tag.launchVelocity, velocity.value, tag.age);
                    exploded.push_back(entity);
                }
                return;
            }
        });
    WorldRegistry& registry = world.Registry();
    for (size_t i = 0; i < exploded.size(); ++i) {
        // Destroying moves the last element of each storage into the hole, which would disturb the
        // walk if done inside it.
        registry.Destroy(exploded[i]);
    }
}

}  // namespace ecs_internal

}  // namespace core
