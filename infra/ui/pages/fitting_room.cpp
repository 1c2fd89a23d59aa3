/*
 * Advances a small playable scene by one frame and draws it into a rectangle of the page. The
 * scene is painted into a render texture and copied to the page through a rounded mask; if the
 * texture cannot be made, it is drawn straight into the page under a scissor. The order inside a
 * frame matters: the simulation step yields the camera, and the robot must be drawn before the
 * projectiles because it fixes the muzzle they start from. World, texture and shader live in the
 * session holder and are reused from frame to frame.
 */
#include "infra/ui/pages/fitting_room.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "infra/draw/hud_batch.h"
#include "infra/input/gameplay_bindings.h"
#include "infra/input/pointer_input.h"
#include "infra/render/assets/hub_collection.h"
#include "infra/render/effects/effect_shaders.h"
#include "infra/render/effects/explosion_instances.h"
#include "infra/render/effects/projectile_rockets.h"
#include "infra/render/robot/player_hook.h"
#include "infra/render/robot/player_renderer.h"
#include "infra/render/state/render_state.h"
#include "infra/ui/pages/fitting_room_world.h"
#include "infra/ui/toolkit/modern_menu.h"
#include "infra/ui/toolkit/ui_frame.h"
#include "raylib_core/rlgl.h"

namespace infra::ui::equipment {

namespace {

namespace ri = infra::render_internal;

constexpr Color kRoomFill{0x19, 0x29, 0x40, 255};
constexpr Color kGroundFill{0x1E, 0x2C, 0x3F, 255};
constexpr float kArtWidth = 1672.0f;  // the home backdrop's reference size
constexpr float kArtHeight = 941.0f;
constexpr float kPi = std::numbers::pi_v<float>;

// The surface's mask: the room inside a rounded rectangle with a 1-pixel
// border, transparent outside; the room itself is opaque.
constexpr const char* kMaskSource = R"(#version 330
in vec2 fragTexCoord;
in vec4 fragColor;
uniform sampler2D texture0;
uniform vec4 colDiffuse;
uniform vec2 stageSize;
out vec4 finalColor;
const float radius = 7.0;
const vec3 border = vec3(97.0, 115.0, 123.0) / 255.0;
void main() {
    vec2 p = fragTexCoord * stageSize;
    vec2 centre = stageSize * 0.5;
    vec2 q = abs(p - centre) - (centre - vec2(radius));
    float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - radius;
    vec3 room = texture(texture0, fragTexCoord).rgb * colDiffuse.rgb * fragColor.rgb;
    float edge = step(-1.0, d);
    float inside = clamp(0.5 - d, 0.0, 1.0);
    finalColor = vec4(mix(room, border, edge), inside);
}
)";

// Folds an id into 0 to 63 before the cast, since % keeps the sign in C++: 70 gives 6, and -1
// gives 63 where a direct cast would give a huge index.
size_t VisualSlot(int32_t id) { return static_cast<size_t>(((id % 64) + 64) % 64); }

// Deleter of the shared world. Texture and shader need the graphics context, which goes away with
// the window, so they are unloaded only while it is open; the memory is freed either way.
void ReleaseWorld(WorkshopWorld* world) {
    if (IsWindowReady()) {
        if (world->surface.id != 0) UnloadRenderTexture(world->surface);
        if (world->shaderLoaded) UnloadShader(world->shader);
    }
    delete world;
}

// The render texture at the room's size times the resolution factor, made
// again when that size changes; false when it cannot be made.
bool PrepareSurface(WorkshopWorld& world, Rectangle room, float& factor) {
    // Renders at up to twice the room's size, with the longer side capped at 2048. A room of 800
    // by 500 gets factor 2 and a 1600 by 1000 texture; one of 1600 by 900 gets 1.28 and 2048 by
    // 1152.
    factor = std::min(2048.0f / std::max({room.width, room.height, 1.0f}), 2.0f);
    const int width = std::max(1, static_cast<int>(std::lround(factor * room.width)));
    const int height = std::max(1, static_cast<int>(std::lround(factor * room.height)));
    const bool sized = world.surface.texture.width == width && world.surface.texture.height == height;
    // A failure is remembered together with its size, so a texture that could not be made is not
    // requested again every frame, until the room's size changes.
    if (sized && (world.surface.id != 0 || world.surfaceFailed)) return world.surface.id != 0;
    if (world.surface.id != 0) UnloadRenderTexture(world.surface);
    world.surface = LoadRenderTexture(width, height);
    world.surfaceFailed = world.surface.id == 0 || world.surface.texture.id == 0;
    if (world.surfaceFailed) {
        // The empty texture still carries the requested size, because the size test above reads it
        // on the next frame.
        world.surface = RenderTexture2D{};
        world.surface.texture.width = width;
        world.surface.texture.height = height;
        TraceLog(LOG_WARNING, "FITTING ROOM: no render texture; the room draws straight into the page");
        return false;
    }
    SetTextureFilter(world.surface.texture, TEXTURE_FILTER_BILINEAR);
    return true;
}

constexpr int kMaskFailed = -2;  // the mask did not build: the room shows unmasked, and it is not tried again

void PrepareMask(WorkshopWorld& world) {
    // The location doubles as the marker of a failed build. It is -2 because raylib already uses
    // -1 for a uniform it did not find.
    if (world.shaderLoaded || world.stageSizeLocation == kMaskFailed) return;
    world.shader = LoadShaderFromMemory(nullptr, kMaskSource);
    // raylib can hand back its default shader when compilation fails, so that id counts as a
    // failure too. Leaving shaderLoaded false also keeps ReleaseWorld from unloading the default
    // shader.
    world.shaderLoaded = world.shader.id != 0 && world.shader.id != rlGetShaderIdDefault();
    if (!world.shaderLoaded) TraceLog(LOG_WARNING, "FITTING ROOM: no mask shader; the room shows square");
    world.stageSizeLocation = world.shaderLoaded ? GetShaderLocation(world.shader, "stageSize") : kMaskFailed;
}

// Converts a rectangle measured on the 1672 by 941 reference into the loaded picture's pixels: at
// 3344 by 1882, x 528 becomes 1056 and width 818 becomes 1636.
Rectangle ArtSource(const Texture2D& art, float x, float y, float w, float h) {
    const float sx = static_cast<float>(art.width) / kArtWidth;
    const float sy = static_cast<float>(art.height) / kArtHeight;
    return Rectangle{x * sx, y * sy, w * sx, h * sy};
}

// DrawTexturePro flips the picture when the source width is negative. Flipping every other copy
// lets neighbours meet at the same picture edge, which hides the seam.
Rectangle Mirrored(Rectangle source, bool mirrored) {
    if (mirrored) source.width = -source.width;
    return source;
}

// The scrolling band of the home backdrop and the two shades over it, in
// the room's own pixels.
void DrawBackground(WorkshopWorld& world, Rectangle room, const RoomCamera& view) {
    const Texture2D& art = ri::GetRenderState().assets.mainMenu.homeArtwork;
    const float w = room.width, h = room.height;
    const float cameraDelta = view.camera.target.x - world.lastCameraX;
    // Updated even when the artwork is missing, so the backdrop does not jump by the whole
    // distance travelled once it is there.
    world.lastCameraX = view.camera.target.x;
    if (art.id != 0 && art.width > 0 && art.height > 0) {
        const Rectangle band = ArtSource(art, 528, 0, 818, 702);
        // The band is at least 1.38 times the room's height, which leaves room for vertical
        // movement. For 800 by 500 this is the larger of 544 and 690, so H is 690 and W about 804
        // when the picture keeps the reference proportions.
        const float H = std::max(0.68f * w, 1.38f * h);
        const float W = band.width * H / band.height;
        // The backdrop moves at a fifth of the camera's speed, counted in band widths. The wrap is
        // 2 because a plain copy and a mirrored one make up one period; wrapping at 1 would swap
        // the two and flip the view.
        world.backdropScroll = std::remainder(world.backdropScroll + 0.2 * cameraDelta * view.zoom / W, 2.0);
        const float x0 = 0.46f * w - (static_cast<float>(world.backdropScroll) + 0.62f) * W;
        const float cameraY = view.camera.target.y;
        // Equals 1 at or below spawn height and fades as the camera climbs, to about 0.37 at 480
        // units up. The band's top thus slides from 76% towards 12% of the spare height, so it
        // covers the room from top to bottom throughout.
        const float e = cameraY < kRoomSpawnY ? std::exp(-(kRoomSpawnY - cameraY) / 480.0f) : 1.0f;
        const float top = -(H - h) * (0.12f + 0.64f * e);
        // Starts at the copy that covers the left edge, whose index may be negative. Parity picks
        // the mirrored copies, and the extra 0.6 of width overlaps the next copy to close hairline
        // gaps.
        for (int k = static_cast<int>(std::floor(-x0 / W)); x0 + static_cast<float>(k) * W < w; ++k) {
            DrawTexturePro(art, Mirrored(band, (k & 1) != 0),
                           Rectangle{x0 + static_cast<float>(k) * W, top, W + 0.6f, H}, Vector2{0, 0}, 0.0f, WHITE);
        }
    }
    // The two shades share the same colour and alpha 25 where they meet, so no line shows at 65%
    // of the height.
    const float split = 0.65f * h;
    DrawRectangleGradientV(0, 0, static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(split)),
                           Color{0x0C, 0x18, 0x27, 51}, Color{0x10, 0x21, 0x37, 25});
    DrawRectangleGradientV(0, static_cast<int>(std::ceil(split)), static_cast<int>(std::ceil(w)),
                           static_cast<int>(std::ceil(h - split)), Color{0x10, 0x21, 0x37, 25},
                           Color{0x0C, 0x15, 0x2A, 192});
}

struct Visible {
    float left = 0, right = 0, top = 0, bottom = 0;
};

// Undoes the camera's mapping for the view's corners; it does not account for camera rotation.
// With target 100, offset 400, zoom 2 and width 800, the view runs from -100 to 300.
Visible VisibleWorld(const Camera2D& camera, float width, float height) {
    Visible v;
    v.left = camera.target.x - camera.offset.x / camera.zoom;
    v.top = camera.target.y - camera.offset.y / camera.zoom;
    v.right = v.left + width / camera.zoom;
    v.bottom = v.top + height / camera.zoom;
    return v;
}

void DrawGround(const Visible& v) {
    if (!(v.bottom > 702.0f)) return;
    DrawRectangleRec(Rectangle{v.left, kRoomFloorY, v.right - v.left, std::max(v.bottom - kRoomFloorY, 0.0f)},
                     kGroundFill);
    const Texture2D& art = ri::GetRenderState().assets.mainMenu.homeArtwork;
    if (art.id == 0 || art.width <= 0 || art.height <= 0) return;
    constexpr float kPitch = 182.0f;
    if (v.bottom > 738.0f) {
        const Rectangle source = ArtSource(art, 1000, 747, 305, 47);
        for (int row = 0; 738.0f + 25.0f * static_cast<float>(row) < v.bottom; ++row) {
            const float y = 738.0f + 25.0f * static_cast<float>(row);
            // Rows darken by 10 as they go down, 196, 186 and so on to 126, then stay at 122 from
            // row 8. The blue channel adds 9 and peaks at 205, so it cannot overflow.
            const unsigned char s = static_cast<unsigned char>(std::max(196 - 10 * row, 122));
            const Color tint{s, s, static_cast<unsigned char>(s + 9), 255};
            // The two starting points differ by 91, half of the 182 pitch, so joints in
            // neighbouring rows are staggered like brickwork.
            const float a = (row % 2 == 0) ? 24699.76f : 24608.76f;
            for (int k = static_cast<int>(std::floor((v.left - a) / kPitch)); a + kPitch * k < v.right; ++k) {
                DrawTexturePro(art, Mirrored(source, (k & 1) != 0),
                               Rectangle{a + kPitch * static_cast<float>(k), y, 182.12f, 25.15f}, Vector2{0, 0}, 0.0f,
                               tint);
            }
        }
    }
    // Drawn after the rows: the edge strip reaches down to about 744.5 and covers the top of the
    // first row, which starts at 738.
    const Rectangle edge = ArtSource(art, 1012, 728, 360, 87);
    for (int k = static_cast<int>(std::floor((v.left - kRoomCentreX) / kPitch)); kRoomCentreX + kPitch * k < v.right;
         ++k) {
        DrawTexturePro(art, Mirrored(edge, (k & 1) != 0),
                       Rectangle{kRoomCentreX + kPitch * static_cast<float>(k), 702.4f, 182.12f, 42.15f},
                       Vector2{0, 0}, 0.0f, WHITE);
    }
}

// Places the muzzle 40 units from a pivot 4 below the player's position, along the aim corrected
// for that pivot. With the player at (0, 0) and aim (100, 4), the direction is (1, 0) and the
// muzzle (40, 4). An aim of zero length keeps the default direction.
ri::PreviewMuzzle MuzzleOf(const ri::RenderPlayer& player) {
    ri::PreviewMuzzle muzzle;
    const core::Vec2 pivot = player.position + core::Vec2{0.0f, 4.0f};
    const core::Vec2 toward = player.aim - core::Vec2{0.0f, 4.0f};
    if (core::LengthSquared(player.aim) > 1e-6f && core::LengthSquared(toward) > 0.0f) {
        muzzle.direction = core::Normalize(toward);
    }
    muzzle.position = pivot + muzzle.direction * 40.0f;
    return muzzle;
}

void DrawRobot(WorkshopWorld& world, const RoomCamera& view, ri::PreviewMuzzle& muzzle) {
    const ri::RenderPlayer& player = view.player;
    // Set before the early return, so DrawProjectiles has a muzzle even when the robot is not
    // alive.
    muzzle = MuzzleOf(player);
    if (!player.alive) return;
    // The ground shadow fades with height: full at spawn height, half at 70 units above, gone from
    // 140.
    const float lift = std::clamp(1.0f - (kRoomSpawnY - player.position.y) / 140.0f, 0.0f, 1.0f);
    rlPushMatrix();
    rlTranslatef(player.position.x, 705.0f, 0.0f);
    rlScalef(11.0f, 1.4f, 1.0f);
    DrawCircleV(Vector2{0, 0}, 1.0f, Fade(BLACK, 0.38f * lift));
    rlPopMatrix();

    const ri::RenderAssets& assets = ri::GetRenderState().assets;
    ri::PreviewMuzzle* previous = ri::previewMuzzle;
    // The render code gets at the caller's muzzle through this global while the robot is drawn.
    // The earlier value goes back afterwards, since the pointer must not outlive this frame's
    // muzzle.
    ri::previewMuzzle = &muzzle;
    const bool batch = BeginCharacterPreviewBatch();
    if (player.hookState != 0) ri::DrawHookChain(player, assets);
    ri::DrawVedavRobot(player, world.pose.animation.pose, assets, world.pose.animation.clock, &world.pose.animation,
                       false);
    if (batch) EndHudBatch();
    ri::previewMuzzle = previous;
}

// A comet or prism grenade as its collection sprite, cut where it is still
// inside the launcher; false when it has no such art or the atlas is missing.
bool DrawFlightSprite(const RoomProjectileVisual& record, core::Vec2 position, core::Vec2 direction, float emerged,
                      core::Vec2 velocity) {
    if (record.parts.ammoFlightArt == nullptr) return false;
    // A moving grenade points along its velocity and a nearly still one along the pose's
    // direction. The angle is in degrees for the sprite call: velocity (0, 5) gives 90.
    const float speedSquared = core::LengthSquared(velocity);
    const float degrees =
        (speedSquared > 0.0001f ? std::atan2(velocity.y, velocity.x) : std::atan2(direction.y, direction.x)) * 180.0f /
        kPi;
    return DrawFlightArt(record.parts.ammoFlightArt, Vector2{position.x, position.y}, degrees, Vector2{16.0f, 8.0f},
                         emerged);
}

void DrawProjectiles(WorkshopWorld& world, const RoomCamera& view, const ri::PreviewMuzzle& muzzle,
                     const Rectangle& visible) {
    // Works on a copy, because the loop moves projectiles to their drawn positions and switches
    // some off, neither of which may reach the simulation.
    ri::ProjectileTable table = world.projectiles;
    std::array<ri::RocketVisualState, ri::kProjectileSlots> rockets{};
    std::array<ri::PlasmaInstanceStyle, ri::kProjectileSlots> styles{};
    const ri::FittingRoomParts* before = ri::fittingRoomParts;
    for (size_t i = 0; i < table.size(); ++i) {
        core::ProjectileSnapshot& p = table[i];
        // Relies on the active projectiles being packed at the front of the table.
        if (!p.active) break;
        RoomProjectileVisual& record = world.projectileVisuals[VisualSlot(p.serial)];
        // The launch point is recorded the first time a grenade is drawn, from this frame's
        // muzzle, and kept from then on even if the robot turns.
        if (!record.launched) StoreLaunch(record, muzzle.position, muzzle.direction);
        const RoomProjectilePose pose = ProjectilePose(record, p, view.alpha, world.state.map);
        const core::Vec2 drawn = pose.position;
        const float angle = pose.angle;
        const core::Vec2 direction{std::cos(angle), std::sin(angle)};
        // The sprite is drawn with the parts kept in this grenade's own record, not with those
        // currently set for the room; the shared pointer goes back straight after.
        ri::fittingRoomParts = &record.parts;
        const bool sprite = DrawFlightSprite(record, drawn, direction, pose.emerged, p.velocity);
        ri::fittingRoomParts = before;
        p.position = drawn;
        // A grenade already drawn as a sprite goes inactive in the copy before the table reaches
        // the plasma pass.
        if (sprite) p.active = false;
        ri::RocketVisualState& rocket = rockets[i];
        rocket.angle = rocket.previousAngle = angle;
        rocket.turnSign = record.spin;
        rocket.serial = p.serial;
        rocket.owner = p.ownerId;
        rocket.valid = true;
        styles[i].skin = record.colour;
        styles[i].emergence = pose.emerged;
    }
    ri::RenderState& state = ri::GetRenderState();
    ri::LoadExplosionShader(state);
    ri::DrawPlasmaInstances(state, table, rockets, visible, static_cast<float>(GetTime()), styles.data());
    ri::DrawExplosionInstances(state, visible, world.explosions);
}

// Copies the parts currently set, or gives a default set when there are none, so the simulation
// step need not deal with a null pointer.
render_internal::FittingRoomParts CurrentParts() {
    return ri::fittingRoomParts != nullptr ? *ri::fittingRoomParts : ri::FittingRoomParts{};
}

// The room's scissor, kept inside the visible part of a scroll layer: a
// scrolled page must not draw the room over the bar above it. Empty when the
// room is scrolled out of sight.
Rectangle RoomScissor(Rectangle room) {
    const FrameContext& frame = GetFrameContext();
    return frame.visibleActive ? GetCollisionRec(room, frame.visible) : room;
}

// Puts back the clip of the scroll layer when one is active, so the rest of the page is cut as
// before; otherwise clipping is turned off.
void RestoreFrameScissor() {
    const FrameContext& frame = GetFrameContext();
    if (frame.visibleActive) ApplyMenuScissor(frame.visible);
    else EndScissorMode();
}

}  // namespace

void DrawPlayableFittingRoom(Rectangle room, const application::CosmeticLoadout& loadout,
                             const application::client::MenuViewState& view, FittingRoomSession& holder) {
    FittingRoomFrame frame;
    frame.now = GetTime();
    // Input is polled only with the window focused and the pointer over the room. In other frames
    // the default input goes through and the scene still advances.
    frame.hovered = IsWindowFocused() && IsPointerInsideWindow() && IsWidgetHovered(room);
    if (frame.hovered) frame.input = PollFittingRoomInput();
    DrawPlayableFittingRoom(room, loadout, view, holder, frame);
}

void DrawPlayableFittingRoom(Rectangle room, const application::CosmeticLoadout& loadout,
                             const application::client::MenuViewState& view, FittingRoomSession& holder,
                             const FittingRoomFrame& frame) {
    // Written as a negated comparison so that a NaN size is turned away as well as zero or a
    // negative one, before a world is built.
    if (!(room.width > 0.0f) || !(room.height > 0.0f)) return;
    if (!holder.world) {
        holder.world = std::shared_ptr<WorkshopWorld>(new WorkshopWorld, ReleaseWorld);
        BuildWorkshopWorld(*holder.world);
    }
    WorkshopWorld& world = *holder.world;
    const RoomCamera camera = AdvanceFittingRoom(world, room, loadout, view, frame, CurrentParts(), GameSounds());

    // Pending HUD drawing has to be finished before the render target changes, or it could end up
    // in the room's texture.
    if (IsHudBatchActive()) EndHudBatch();
    float factor = 1.0f;
    const bool surface = PrepareSurface(world, room, factor);
    // PrepareSurface sets the factor even when it fails, and drawing straight into the page needs
    // 1.
    if (!surface) factor = 1.0f;
    // In the room's own pixels (times the surface's factor).
    Camera2D local = camera.camera;
    // With the room at x 100, a camera offset of 500 and factor 2, the offset becomes 800. Offset,
    // zoom and size all scale alike, so the visible part of the world does not depend on the
    // factor.
    local.offset = Vector2{(local.offset.x - room.x) * factor, (local.offset.y - room.y) * factor};
    local.zoom *= factor;
    const Visible visible = VisibleWorld(local, room.width * factor, room.height * factor);
    if (surface) {
        PrepareMask(world);
        // The page's scissor is in screen coordinates and would cut the wrong area of the texture.
        EndScissorMode();
        BeginTextureMode(world.surface);
        ClearBackground(kRoomFill);
        rlPushMatrix();
        rlScalef(factor, factor, 1.0f);
    } else {
        ApplyMenuScissor(RoomScissor(room));
        DrawRectangleRec(room, kRoomFill);
        rlPushMatrix();
        rlTranslatef(room.x, room.y, 0.0f);
    }
    DrawBackground(world, room, camera);
    // Popped before the camera starts, since the local camera already contains the factor and
    // would otherwise apply it twice.
    rlPopMatrix();

    // The page's own camera serves the direct path, as its offset still includes the room's
    // position.
    BeginMode2D(surface ? local : camera.camera);
    DrawGround(visible);
    ri::PreviewMuzzle muzzle;
    DrawRobot(world, camera, muzzle);
    DrawProjectiles(world, camera, muzzle,
                    Rectangle{visible.left, visible.top, visible.right - visible.left, visible.bottom - visible.top});
    EndMode2D();

    if (surface) {
        EndTextureMode();
        // On whole pixels, so the border is one crisp pixel on every side.
        const float x0 = std::round(room.x), y0 = std::round(room.y);
        // Rounds both edges instead of the width: x 10.4 with width 100.3 runs from 10 to 111, so
        // the target is 101 wide and neither side falls between pixels.
        const Rectangle target{x0, y0, std::max(std::round(room.x + room.width) - x0, 1.0f),
                               std::max(std::round(room.y + room.height) - y0, 1.0f)};
        ApplyMenuScissor(RoomScissor(target));
        if (world.shaderLoaded) {
            // The mask gets the size on the page, not that of the texture, so its radius and
            // border are measured in page pixels.
            const float stage[2] = {target.width, target.height};
            SetShaderValue(world.shader, world.stageSizeLocation, stage, SHADER_UNIFORM_VEC2);
            BeginShaderMode(world.shader);
        }
        const Texture2D& texture = world.surface.texture;
        // The negative source height turns the picture upright, because OpenGL stores a render
        // texture bottom row first.
        DrawTexturePro(texture,
                       Rectangle{0, 0, static_cast<float>(texture.width), -static_cast<float>(texture.height)}, target,
                       Vector2{0, 0}, 0.0f, WHITE);
        if (world.shaderLoaded) EndShaderMode();
    }
    RestoreFrameScissor();
}

}  // namespace infra::ui::equipment
