#pragma once

// The fitting room's world and its frame without the drawing: the clock, the
// input edges and latches, the re-centring, zoom and camera, the aim, the
// fixed steps of the match simulation with their sounds, and the visual
// records of projectiles, explosions and the robot's pose.

#include <array>
#include <cstdint>
#include <deque>

#include "application/client/menus/menu_view.h"
#include "application/cosmetic_messages.h"
#include "core/game_state.h"
#include "infra/render/robot/fitting_room.h"
#include "infra/render/robot/render_player.h"
#include "infra/render/state/player_animation.h"
#include "infra/render/state/projectile_effects.h"
#include "infra/ui/pages/fitting_room.h"
#include "raylib_core/raylib.h"

namespace infra::ui::equipment {

inline constexpr float kRoomStep = 0.02f;
inline constexpr float kRoomCentreX = 24576.0f;  // the middle column of the 1536-tile arena
inline constexpr float kRoomSpawnY = 690.0f;
inline constexpr float kRoomFloorY = 704.0f;  // the top of the floor row
inline constexpr float kRoomRecentreSpan = 2912.0f;
inline constexpr core::Vec2 kRoomRestAim{160.0f, -12.0f};

// What a projectile looked like when it was fired, and how it is drawn
// leaving the launcher.
struct RoomProjectileVisual {
    int32_t id = -1;
    int32_t owner = -1;
    core::Vec2 launchOrigin{};
    core::Vec2 lastPosition{};
    core::Vec2 muzzle{};
    core::Vec2 launchOffset{};
    float launchAngle = 0.0f;
    float heading = 0.0f;
    float spin = 1.0f;
    bool launched = false;  // the muzzle and the launch offset are stored
    uint8_t colour = 0;
    render_internal::FittingRoomParts parts{};
};

// The preview's robot pose and its clock.
struct RoomPose {
    vedav::Animation animation{};
    bool used = false;
    bool wasAlive = false;
    core::Vec2 lastPosition{};
};

struct WorkshopWorld {
    RenderTexture2D surface{};
    Shader shader{};
    int stageSizeLocation = -1;
    bool shaderLoaded = false;
    core::GameState state;
    core::Vec2 previousPosition{};
    core::Vec2 aim = kRoomRestAim;
    float focus = 0.0f;
    float cameraX = kRoomCentreX;
    double backdropScroll = 0.0;
    std::array<core::ProjectileSnapshot, core::kMaxProjectileSnapshots> projectiles{};
    std::array<RoomProjectileVisual, core::kMaxProjectileSnapshots> projectileVisuals{};
    std::array<render_internal::ExplosionRenderState, render_internal::kExplosionInstances> explosions{};
    std::array<float, core::kMaxExplosionMarkers> markerTimes{};
    RoomPose pose{};
    std::deque<bool> jumpEdges;
    bool lastJump = false;
    bool fireLatch = false;
    bool hookLatch = false;
    bool padAim = false;
    Vector2 lastPointer{};
    double stepAccumulator = 0.0;
    double lastTime = 0.0;
    unsigned explosionCount = 0;
    float lastCameraX = kRoomCentreX;  // the camera's x when the background last scrolled
    bool surfaceFailed = false;        // the render texture could not be made at this size
};

// The gameplay sounds of the room's steps; the game's sound functions in
// play, a recorder in tests.
struct RoomSoundSink {
    enum class Kind { Shoot, Jump, Land, HookGrab, Explosion };
    virtual ~RoomSoundSink() = default;
    virtual void Listener(core::Vec2 position) = 0;
    virtual void Play(Kind kind, core::Vec2 position) = 0;
};
RoomSoundSink& GameSounds();

// The room's view after a frame's steps.
struct RoomCamera {
    Camera2D camera{};
    float zoom = 1.0f;
    float alpha = 0.0f;  // the part of a step not yet simulated, for interpolation
    bool hovered = false;
    render_internal::RenderPlayer player{};
};

// The arena with its robot at the spawn point.
void BuildWorkshopWorld(WorkshopWorld& world);

// Zoom of the room at a focus of 0 (close) to 1 (played in).
float RoomZoom(Rectangle room, float focus);
// The camera's y for a robot at y: it rises softly once the robot climbs
// out of the lower part of the room.
float RoomCameraY(Rectangle room, float zoom, float robotY);

// Where a projectile is drawn this frame: leaving the launcher's mouth it
// blends from there to its true flight, never through terrain, turning from
// the launcher's direction to its heading.
struct RoomProjectilePose {
    core::Vec2 position{};
    float angle = 0.0f;
    float emerged = 0.0f;  // how far it is out of the muzzle along its direction
};
// The muzzle a projectile is drawn leaving, stored on its first drawn frame.
void StoreLaunch(RoomProjectileVisual& record, core::Vec2 muzzle, core::Vec2 direction);
RoomProjectilePose ProjectilePose(const RoomProjectileVisual& record, const core::ProjectileSnapshot& projectile,
                                  float alpha, const core::GameMap& map);

// One frame of the room without its drawing: the clock, the input, the
// re-centring, focus, camera and aim, the simulation steps with their sounds
// and visual records, then the robot to draw and its pose. The pointer is the
// UI frame's; `parts` is the look grenades fired now keep.
RoomCamera AdvanceFittingRoom(WorkshopWorld& world, Rectangle room, const application::CosmeticLoadout& loadout,
                              const application::client::MenuViewState& view, const FittingRoomFrame& frame,
                              const render_internal::FittingRoomParts& parts, RoomSoundSink& sounds);

}  // namespace infra::ui::equipment
