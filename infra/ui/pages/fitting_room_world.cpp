/*
 * Runs the room's simulation and turns it into what a frame needs: a camera, a posed robot and
 * smoothed projectile poses. BuildWorkshopWorld must fill the world before AdvanceFittingRoom runs
 * on it. Each advance takes the clock and input, recentres the robot, eases zoom and aim, runs as
 * many fixed steps as the elapsed time holds, then blends the last two positions for drawing. The
 * steps also feed the projectile and explosion records and play sounds through the sink they are
 * given. StoreLaunch and ProjectilePose work on those projectile records, drawing a shot out of
 * the muzzle and back onto its simulated path.
 */
#include "infra/ui/pages/fitting_room_world.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "core/projectiles.h"
#include "core/simulation_step.h"
#include "infra/audio/sound/sound_packs.h"
#include "infra/render/robot/player_animation.h"
#include "infra/ui/toolkit/ui_frame.h"

namespace infra::ui::equipment {

namespace {

namespace ri = infra::render_internal;

constexpr int kArenaWidth = 1536;
constexpr int kArenaHeight = 25;
constexpr int kFloorRow = 22;
constexpr int kSpawnColumn = 768;
constexpr int kSpawnRow = 21;
constexpr double kLongestGap = 0.25;  // a longer frame gap is not caught up
constexpr float kFocusTime = 0.18f;
constexpr float kMinimumZoom = 0.08f;
// Compared squared, both for one simulation step and for the pose from frame to frame; a longer
// move is treated as a jump in place, not as motion to smooth.
constexpr float kTeleport = 256.0f;
constexpr float kExplosionLife = 1.3f;
constexpr float kWorldPi = std::numbers::pi_v<float>;
constexpr float kLaunchReach = 8.45f;  // the mouth lies this far past the muzzle point

// Expects f from 0 to 1, which callers ensure by clamping; it maps 0, 0.5 and 1 to themselves and
// is flat at both ends.
float Smoothstep(float f) { return f * f * (3.0f - 2.0f * f); }

// Brings an angle into the range above -pi up to and including pi, so a difference of 1.5 pi
// becomes -0.5 pi, the shorter way round.
float Wrap(float angle) {
    while (angle > kWorldPi) angle -= 2.0f * kWorldPi;
    while (angle <= -kWorldPi) angle += 2.0f * kWorldPi;
    return angle;
}

// The second modulo keeps negative ids in range: -1 gives 63. Ids 64 apart share a slot, and
// TrackProjectile starts the record over when the serial differs.
size_t WorldVisualSlot(int32_t id) { return static_cast<size_t>(((id % 64) + 64) % 64); }

class GameSoundSink final : public RoomSoundSink {
public:
    void Listener(core::Vec2 position) override { SetListenerPosition(position); }
    void Play(Kind kind, core::Vec2 position) override {
        switch (kind) {
            case Kind::Shoot: PlayShootSound(position, false); break;
            case Kind::Jump: PlayJumpSound(position, false); break;
            case Kind::Land: PlayLandSound(position, false); break;
            case Kind::HookGrab: PlayHookGrabSound(position, false); break;
            case Kind::Explosion: PlayExplosionSound(position, false); break;
        }
    }
};

// The camera of the room for a robot's x and y, at a zoom.
Camera2D RoomView(Rectangle room, float zoom, float cameraX, float robotY) {
    // Scaled by the zoom, so the camera's target sits the same 14 world units above the 82% line
    // at every zoom.
    const float lift = 14.0f * zoom;
    Camera2D camera{};
    camera.offset = Vector2{room.x + 0.46f * room.width, room.y + 0.82f * room.height - lift};
    camera.target = Vector2{cameraX, RoomCameraY(room, zoom, robotY)};
    camera.rotation = 0.0f;
    camera.zoom = zoom;
    return camera;
}

// Undoes the camera's offset, zoom and target only; it holds because RoomView leaves the rotation
// at zero, and RoomZoom keeps the divisor above zero.
core::Vec2 ScreenToWorld(Vector2 point, const Camera2D& camera) {
    return core::Vec2{(point.x - camera.offset.x) / camera.zoom + camera.target.x,
                      (point.y - camera.offset.y) / camera.zoom + camera.target.y};
}

core::Vec2 Lerp(core::Vec2 a, core::Vec2 b, float t) { return a + (b - a) * t; }

// The record keeps the look the projectile was fired with, and its heading
// turns smoothly toward its flight once it flies fast enough.
void TrackProjectile(RoomProjectileVisual& record, const core::ProjectileSnapshot& p, uint8_t colour,
                     const ri::FittingRoomParts& parts) {
    // Must be taken before the reset below, which makes the ids equal; a new record then takes its
    // heading directly instead of turning from an old one.
    const bool tracking = record.id == p.serial && record.owner == p.ownerId;
    if (record.id != p.serial) {
        record = RoomProjectileVisual{};
        record.id = p.serial;
        // One step back along the velocity, because the projectile is first seen after a step has
        // already run.
        record.launchOrigin = p.position - p.velocity * kRoomStep;
        record.colour = colour;
        record.parts = parts;
    }
    record.lastPosition = p.position - p.velocity * kRoomStep;
    const float speedSquared = core::LengthSquared(p.velocity);
    // Zero at speed 55 and one at 220. At 137.5 it is 0.5, which allows a turn of 1.1 radians a
    // second, half the full 2.2.
    const float t = (std::sqrt(speedSquared) - 55.0f) / 165.0f;
    if (tracking && t >= 0.0f) {
        const float target = std::atan2(p.velocity.y, p.velocity.x);
        float difference = Wrap(target - record.heading);
        const float reach = Smoothstep(std::min(t, 1.0f)) * 2.2f * kRoomStep;
        // Near an exact reversal the sign of the difference can flip from step to step; the stored
        // spin picks one side so the turn keeps its direction.
        if (kWorldPi - std::fabs(difference) <= 0.02f) difference = std::fabs(difference) * record.spin;
        record.heading = Wrap(record.heading + std::clamp(difference, -reach, reach));
    } else {
        // New or slow projectiles take their flight direction at once, and a nearly still one gets
        // zero, as its direction would mean nothing.
        record.heading = speedSquared < 0.0001f ? 0.0f : std::atan2(p.velocity.y, p.velocity.x);
        record.spin = p.velocity.x < 0.0f ? -1.0f : 1.0f;
    }
    record.owner = p.ownerId;
}

void AgeExplosions(WorkshopWorld& world) {
    for (ri::ExplosionRenderState& e : world.explosions) {
        if (!e.active) continue;
        e.age += kRoomStep;
        if (e.age >= kExplosionLife) e.active = false;
    }
}

// A marker whose time grew since the last step is a new explosion.
void StartExplosions(WorkshopWorld& world, uint8_t colour, RoomSoundSink& sounds) {
    for (size_t i = 0; i < world.state.explosions.size(); ++i) {
        const core::ExplosionMarker& marker = world.state.explosions[i];
        if (marker.active && marker.timeLeft > world.markerTimes[i]) {
            // The count runs round the array, so when all entries have been used the oldest start
            // is overwritten.
            ri::ExplosionRenderState& e = world.explosions[world.explosionCount % world.explosions.size()];
            e = ri::ExplosionRenderState{};
            e.position = marker.position;
            e.active = true;
            e.seed = static_cast<float>((world.explosionCount + 1) & 1023u) * 0.714f;
            e.colorway = colour;
            ++world.explosionCount;
            sounds.Play(RoomSoundSink::Kind::Explosion, marker.position);
        }
        // An inactive marker is stored as zero, so its next use counts as growth and starts an
        // explosion again.
        world.markerTimes[i] = marker.active ? marker.timeLeft : 0.0f;
    }
}

// Runs one fixed step. The values that reveal a shot, jump, landing or hook grab are read before
// the physics and compared afterwards, since the sounds come from those differences. Projectile
// and explosion records are brought up to date last, from the stepped state.
void StepWorkshop(WorkshopWorld& world, const application::client::GameplayInput& input,
          const application::CosmeticLoadout& loadout, const ri::FittingRoomParts& parts, RoomSoundSink& sounds) {
    core::GameWorld& entities = *world.state.world;
    int32_t shots = 0, jumps = 0, hookState = 0;
    bool grounded = false;
    if (core::PlayerStateComponent* player = entities.TryGetMutablePlayerState(0)) {
        if (const core::Position* position = entities.TryGetPlayerPosition(0)) {
            player->aimOffset = world.aim;
            // The aim is kept as an offset from the robot, so the world point is rebuilt from its
            // position before each step.
            player->aimPoint = position->value + world.aim;
            world.previousPosition = position->value;
        }
        shots = player->shotSerial;
        jumps = player->jumpsLeft;
        grounded = player->grounded;
    }
    if (const core::HookComponent* hook = entities.TryGetPlayerHook(0)) hookState = hook->state;

    bool jump = input.jump != 0;
    // One change is taken per step. A press and release queued in the same frame thus reach two
    // successive steps, instead of cancelling out before the simulation sees them; without a
    // queued change the current button state counts.
    if (!world.jumpEdges.empty()) {
        jump = world.jumpEdges.front();
        world.jumpEdges.pop_front();
    }
    core::InputTable table;
    table.present[0] = 1;
    core::InputState& in = table.slots[0];
    in.left = input.moveLeft != 0 ? 1 : 0;
    in.right = input.moveRight != 0 ? 1 : 0;
    in.jump = jump ? 1 : 0;
    in.hook = input.hook != 0 || world.hookLatch ? 1 : 0;
    in.fire = input.fire != 0 || world.fireLatch ? 1 : 0;
    in.portalA = input.portalA != 0 ? 1 : 0;
    in.portalB = input.portalB != 0 ? 1 : 0;
    // A latch carries a short press across frames that ran no step. It is dropped after one step,
    // so later steps see only the held button.
    world.fireLatch = world.hookLatch = false;
    core::UpdatePhysics(world.state, kRoomStep, table);

    const core::Position* position = entities.TryGetPlayerPosition(0);
    if (position != nullptr) {
        const core::Vec2 now = position->value;
        // Without this the drawing would slide the robot across the gap and the camera would chase
        // it.
        if (core::LengthSquared(now - world.previousPosition) > kTeleport * kTeleport) {
            world.previousPosition = now;
            world.cameraX = now.x;
        }
        sounds.Listener(now);
        if (const core::PlayerStateComponent* player = entities.TryGetPlayerState(0)) {
            if (player->shotSerial != shots) sounds.Play(RoomSoundSink::Kind::Shoot, now);
            // From the air, a spent jump and a landing are tested separately and may both sound in
            // one step. From the ground, leaving it with jump down is enough, even if the jump
            // count has not fallen.
            if (!grounded) {
                if (player->jumpsLeft < jumps) sounds.Play(RoomSoundSink::Kind::Jump, now);
                if (player->grounded) sounds.Play(RoomSoundSink::Kind::Land, now);
            } else if ((!player->grounded && jump) || player->jumpsLeft < jumps) {
                sounds.Play(RoomSoundSink::Kind::Jump, now);
            }
        }
        if (const core::HookComponent* hook = entities.TryGetPlayerHook(0)) {
            // Only the change into the attached state sounds; a hook that stays attached is
            // silent.
            if (hook->state == static_cast<int32_t>(core::HookState::Attached) && hookState != hook->state) {
                sounds.Play(RoomSoundSink::Kind::HookGrab, hook->tip);
            }
        }
    }

    world.projectiles = core::CollectProjectiles(world.state.world.get());
    for (const core::ProjectileSnapshot& p : world.projectiles) {
        if (!p.active) continue;
        TrackProjectile(world.projectileVisuals[WorldVisualSlot(p.serial)], p, loadout.grenadeSkin, parts);
    }
    // Ageing comes first, so an explosion started by this step is not aged until the next one.
    AgeExplosions(world);
    StartExplosions(world, loadout.grenadeSkin, sounds);
}

// Everything the room keeps in world units moves with the re-centred state.
void ShiftRoom(WorkshopWorld& world, float shift) {
    // A value left out here would differ from the state by whole spans and show as a sudden leap.
    // Launch offsets stay as they are, being differences between two points that move together.
    world.previousPosition.x += shift;
    world.cameraX += shift;
    world.lastCameraX += shift;
    world.pose.lastPosition.x += shift;
    for (core::ProjectileSnapshot& p : world.projectiles) {
        if (p.active) p.position.x += shift;
    }
    for (RoomProjectileVisual& v : world.projectileVisuals) {
        // A negative id marks a record that holds no projectile.
        if (v.id < 0) continue;
        v.launchOrigin.x += shift;
        v.lastPosition.x += shift;
        v.muzzle.x += shift;
    }
    for (ri::ExplosionRenderState& e : world.explosions) {
        if (e.active) e.position.x += shift;
    }
}

ri::RenderPlayer RoomPlayer(const WorkshopWorld& world, const application::CosmeticLoadout& loadout, float alpha) {
    const core::GameWorld& entities = *world.state.world;
    ri::RenderPlayer p;
    p.cosmetics = loadout;
    p.playerId = 0;
    p.name = "";
    p.aim = world.aim;
    p.preview = true;
    p.showWings = true;
    if (const core::Position* position = entities.TryGetPlayerPosition(0)) {
        // Alpha 0 gives the position before the last step and 1 the newest, so the drawn robot
        // trails the simulation by up to one step.
        p.position = Lerp(world.previousPosition, position->value, alpha);
    }
    if (const core::Velocity* velocity = entities.TryGetPlayerVelocity(0)) p.velocity = velocity->value;
    if (const core::PlayerStateComponent* s = entities.TryGetPlayerState(0)) {
        p.grounded = s->grounded;
        p.onWall = s->touching;
        p.wallOnLeft = s->touchingLeft;
        p.airJumps = s->jumpsLeft;
        p.actionFlags = static_cast<uint8_t>((s->jumpHeld ? 1u : 0u) | (s->jumpFlags & 2u));
        p.fireTimer = s->fireCooldown;
    }
    if (const core::HookComponent* hook = entities.TryGetPlayerHook(0)) {
        p.hookState = hook->state;
        p.hookPoint = hook->tip;
    }
    if (const core::Health* health = entities.TryGetPlayerHealth(0)) p.alive = health->alive;
    return p;
}

}  // namespace

// The sink is made on the first call and shared by all callers, so the reference stays valid
// afterwards and must not be deleted.
RoomSoundSink& GameSounds() {
    static GameSoundSink sink;
    return sink;
}

// Lays a single floor row across the whole width and one tile above it at the middle column, then
// spawns player 0, the id that the rest of the room's code looks up. The drawing records are
// cleared along with it so nothing from an earlier run shows.
void BuildWorkshopWorld(WorkshopWorld& world) {
    core::GameMap map;
    map.width = kArenaWidth;
    map.height = kArenaHeight;
    map.tiles = std::vector<core::MapTile>(static_cast<size_t>(kArenaWidth) * kArenaHeight);
    for (int x = 0; x < kArenaWidth; ++x) {
        map.tiles[static_cast<size_t>(x + kFloorRow * kArenaWidth)] = core::MapTile{1, 0};
    }
    map.tiles[static_cast<size_t>(kSpawnColumn + kSpawnRow * kArenaWidth)] = core::MapTile{6, 0};
    // A failed conversion is only logged; the map is installed either way.
    if (!map.ConvertToVector()) TraceLog(LOG_WARNING, "FITTING ROOM: the arena stays a tile map");
    core::InstallMap(world.state, std::move(map));
    world.state.portalsEnabled = true;
    const core::Vec2 spawn{kRoomCentreX, kRoomSpawnY};
    world.state.world->SpawnPlayerEntity(0, "", spawn);
    // A robot on its feet holds one jump; the component's initial two would
    // read as a spent jump, and sound one, on the room's first step.
    if (core::PlayerStateComponent* player = world.state.world->TryGetMutablePlayerState(0)) player->jumpsLeft = 1;
    world.focus = 0.0f;
    world.aim = kRoomRestAim;
    // Both camera values and the previous position start at the spawn, so the first frame has no
    // distance to ease over or blend.
    world.cameraX = world.lastCameraX = spawn.x;
    world.previousPosition = spawn;
    world.projectiles = core::CollectProjectiles(nullptr);
    world.projectileVisuals.fill(RoomProjectileVisual{});
    world.explosions.fill(ri::ExplosionRenderState{});
    world.markerTimes.fill(0.0f);
}

// Needs an existing entity world, and does nothing without a robot. The caller has to move its own
// world-unit values by the returned shift, as ShiftRoom does.
float RebaseFittingRoom(core::GameState& state) {
    core::GameWorld& entities = *state.world;
    core::Position* robot = entities.TryGetMutablePlayerPosition(0);
    if (robot == nullptr) return 0.0f;
    // Truncation goes toward zero, so either side needs a full span. At 6000 units right of the
    // middle, 6000 / 2912 gives 2 spans: the shift is -5824 and the robot ends 176 units right.
    const float spans = std::trunc((robot->value.x - kRoomCentreX) / kRoomRecentreSpan);
    if (spans == 0.0f) return 0.0f;
    const float shift = -spans * kRoomRecentreSpan;
    robot->value.x += shift;
    if (core::PlayerStateComponent* player = entities.TryGetMutablePlayerState(0)) {
        player->aimPoint.x += shift;
        // The stored previous position moves too, so the shift does not look like a huge move
        // inside one step.
        player->previousPosition.x += shift;
    }
    if (core::HookComponent* hook = entities.TryGetMutablePlayerHook(0)) hook->tip.x += shift;
    entities.VisitProjectiles([shift](const core::GameWorld::ProjectileView& p) {
        if (p.position != nullptr) p.position->value.x += shift;
    });
    for (core::ProjectileSnapshot& p : state.projectiles) {
        if (p.active) p.position.x += shift;
    }
    for (core::ExplosionMarker& marker : state.explosions) {
        if (marker.active) marker.position.x += shift;
    }
    return shift;
}

// Each zoom is the smaller of two ratios, so 145 by 93 units fit when near and 400 by 480 when
// far. A room 600 wide and 480 high gives about 4.14 near and 1 far; focus 0.5 lies halfway, at
// about 2.57.
float RoomZoom(Rectangle room, float focus) {
    const float nearZoom = std::min(room.height / 93.0f, room.width / 145.0f);
    const float farZoom = std::min(room.height / 480.0f, room.width / 400.0f);
    const float zoom = nearZoom + (farZoom - nearZoom) * Smoothstep(std::clamp(focus, 0.0f, 1.0f));
    return zoom <= kMinimumZoom ? kMinimumZoom : zoom;
}

// The camera rests until the robot has climbed 20% of the room's height on screen, then follows
// smoothly. The exponential starts with no jolt and holds the robot below a rise of 34%: in a room
// 500 high it moves freely for 100 pixels and never passes 170.
float RoomCameraY(Rectangle room, float zoom, float robotY) {
    const float d = (kRoomSpawnY - robotY) * zoom - 0.2f * room.height;
    if (!(d > 0.0f)) return kRoomSpawnY;
    const float k = 0.14f * room.height;
    return kRoomSpawnY - (k * std::expm1(-d / k) + d) / zoom;
}

// TrackProjectile must have set the launch origin already. The direction has to be of unit length,
// or the reach past the muzzle is scaled with it.
void StoreLaunch(RoomProjectileVisual& record, core::Vec2 muzzle, core::Vec2 direction) {
    record.muzzle = muzzle;
    record.launchOffset = (muzzle - record.launchOrigin) + direction * kLaunchReach;
    record.launchAngle = std::atan2(direction.y, direction.x);
    record.launched = true;
}

RoomProjectilePose ProjectilePose(const RoomProjectileVisual& record, const core::ProjectileSnapshot& projectile,
                                  float alpha, const core::GameMap& map) {
    RoomProjectilePose pose;
    pose.position = Lerp(record.lastPosition, projectile.position, alpha);
    pose.angle = record.heading;
    // Time since firing, worked out from the life left and carried on between steps by alpha, so
    // the launch blend advances every frame.
    const float age = core::kGrenadeLifeTime - projectile.lifeTime + alpha * kRoomStep;
    // Two seconds per 1000 units of offset, but at least 0.12: an offset of 80 takes 0.16 seconds,
    // while anything under 60 takes the minimum.
    const float duration = std::max(2.0f * std::sqrt(core::LengthSquared(record.launchOffset)) / 1000.0f, 0.12f);
    if (age < duration) {
        const float blend = Smoothstep(std::clamp(1.0f - age / duration, 0.0f, 1.0f));
        const core::Vec2 target = pose.position + record.launchOffset * blend;
        core::Vec2 hit = target;
        // The offset can push the drawn projectile through a tile, so the line from its true
        // position is cut at the first hit.
        pose.position = map.IntersectLine(pose.position, target, &hit, nullptr) != 0 ? hit : target;
        pose.angle = record.heading + Wrap(record.launchAngle - record.heading) * blend;
    }
    // Signed distance beyond the muzzle along the drawn heading; negative while the projectile is
    // still behind it.
    pose.emerged = core::Dot(pose.position - record.muzzle, core::Vec2{std::cos(pose.angle), std::sin(pose.angle)});
    return pose;
}

RoomCamera AdvanceFittingRoom(WorkshopWorld& world, Rectangle room, const application::CosmeticLoadout& loadout,
                              const application::client::MenuViewState& view, const FittingRoomFrame& frame,
                              const ri::FittingRoomParts& parts, RoomSoundSink& sounds) {
    // Clock: a long gap (the page was hidden, the window stalled) is not caught up.
    double dt = frame.now - world.lastTime;
    // A negative last time, a clock that stood still or ran back, and a long gap all give a frame
    // of no time. Queued presses and the leftover time go as well, so they do not act late.
    if (world.lastTime < 0.0 || !(dt > 0.0) || dt > kLongestGap) {
        dt = 0.0;
        world.jumpEdges.clear();
        world.fireLatch = world.hookLatch = false;
        world.stepAccumulator = 0.0;
    }
    world.lastTime = frame.now;
    const float step = static_cast<float>(dt);

    // Input: leaving the room releases everything at once.
    const Vector2 pointer = GetFrameContext().position;
    const bool hovered = frame.hovered && IsWidgetHovered(room);
    application::client::GameplayInput input{};
    if (!hovered) {
        world.jumpEdges.clear();
        world.fireLatch = world.hookLatch = false;
        world.padAim = false;
    } else {
        input = frame.input;
        const bool jump = input.jump != 0;
        // Only changes are queued, so holding the button adds nothing while frames pass without a
        // step.
        if (jump != world.lastJump) {
            world.lastJump = jump;
            world.jumpEdges.push_back(jump);
        }
        world.fireLatch = world.fireLatch || input.fire != 0;
        world.hookLatch = world.hookLatch || input.hook != 0;
    }

    // Done before any position is read this frame; state, camera and pose memory move together, so
    // the picture stays put and the pose check below sees no teleport.
    const float shift = RebaseFittingRoom(world.state);
    if (shift != 0.0f) ShiftRoom(world, shift);

    const float target = hovered ? 1.0f : 0.0f;
    if (view.reduceMenuMotion) {
        world.focus = target;
    } else {
        // A full change takes 0.18 seconds, so a 0.03 second frame moves the focus by a sixth; the
        // clamp stops it exactly on the target.
        const float reach = step / kFocusTime;
        world.focus = std::clamp(target, world.focus - reach, world.focus + reach);
    }
    const float zoom = RoomZoom(room, world.focus);

    core::Vec2 robot{kRoomCentreX, kRoomSpawnY};
    if (const core::Position* position = world.state.world->TryGetPlayerPosition(0)) robot = position->value;
    // The exponential makes the easing independent of frame rate: 0.1 seconds closes about 63% of
    // the gap, in one frame or in several, for a robot that stands still.
    world.cameraX += (robot.x - world.cameraX) * (1.0f - std::exp(-10.0f * step));
    const float alphaBefore = static_cast<float>(world.stepAccumulator / kRoomStep);
    // The aim is needed before the steps run, so the pointer is read through a camera built from
    // the positions before them.
    const Camera2D before = RoomView(room, zoom, world.cameraX, Lerp(world.previousPosition, robot, alphaBefore).y);

    if (!hovered) {
        if (view.reduceMenuMotion) {
            world.aim = kRoomRestAim;
        } else {
            world.aim = world.aim + (kRoomRestAim - world.aim) * (1.0f - std::exp(-14.0f * step));
        }
    } else {
        // Moving the pointer takes the aim back from the stick. Until then a released stick leaves
        // the last aim standing, rather than letting a resting pointer pull it away.
        if (pointer.x != world.lastPointer.x || pointer.y != world.lastPointer.y) world.padAim = false;
        const core::Vec2 stick{input.aimStickX, input.aimStickY};
        if (core::LengthSquared(stick) > 0.001f) {
            world.aim = core::Normalize(stick) * view.maxAimDistance;
            world.padAim = true;
        } else if (!world.padAim) {
            world.aim = ScreenToWorld(pointer, before) - robot;
        }
        world.lastPointer = pointer;
    }

    const double pending = world.stepAccumulator + dt;
    const int steps = static_cast<int>(std::floor(pending / kRoomStep));
    // The remainder waits for the next frame: 2.5 steps of pending time run two and leave half a
    // step, giving an alpha of 0.5. The lower bound absorbs a tiny negative result from rounding.
    world.stepAccumulator = std::max(0.0, pending - steps * static_cast<double>(kRoomStep));
    for (int i = 0; i < steps; ++i) StepWorkshop(world, input, loadout, parts, sounds);

    RoomCamera out;
    out.zoom = zoom;
    out.hovered = hovered;
    out.alpha = static_cast<float>(world.stepAccumulator / kRoomStep);
    out.player = RoomPlayer(world, loadout, out.alpha);
    // Built again after the steps, from the same blended height the robot is drawn at, so the two
    // do not jitter against each other.
    out.camera = RoomView(room, zoom, world.cameraX, out.player.position.y);

    // The pose memory starts over after a respawn or a teleport, as a match player's does.
    RoomPose& pose = world.pose;
    if (!pose.used || (!pose.wasAlive && out.player.alive) ||
        core::LengthSquared(out.player.position - pose.lastPosition) > kTeleport * kTeleport) {
        pose.animation = vedav::Animation{};
    }
    pose.used = true;
    pose.wasAlive = out.player.alive;
    pose.lastPosition = out.player.position;
    // The animation advances by at most 0.1 seconds, though the simulation may catch up as much as
    // 0.25 in one frame.
    ri::PreparePlayerPose(out.player, pose.animation, std::clamp(step, 0.0f, 0.1f));
    return out;
}

}  // namespace infra::ui::equipment
