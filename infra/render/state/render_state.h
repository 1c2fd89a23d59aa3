#pragma once
// The one process-wide state of world rendering and the renderer-side UI.
// The renderer reaches it through GetRenderState (or a RenderState& handed
// down by the frame driver) on the main thread only; work handed to the render
// workers gets explicit pointers instead.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "application/client/view/render_quality.h"
#include "application/cosmetic_messages.h"
#include "infra/render/state/debris_particle.h"
#include "infra/render/state/frame_profile.h"
#include "infra/render/state/menu_interaction.h"
#include "infra/render/state/neon_trail_state.h"
#include "infra/render/state/player_animation.h"
#include "infra/render/state/player_effects.h"
#include "infra/render/state/projectile_effects.h"
#include "infra/render/state/render_assets.h"
#include "infra/render/state/render_debug_state.h"
#include "infra/render/state/special_tile_markers.h"
#include "raylib_core/raylib.h"

namespace infra {
// The tile map's vector conversion the world is drawn from (infra/render/world/).
class VectorTerrainCache;
}

namespace infra::render_internal {

constexpr size_t kRenderHudSlots = 16;
constexpr size_t kDebrisReserve = 1024;

// A per-frame copy of one of the HUD model's sixteen per-slot records.
struct RenderHudSlot {
    int32_t first = 0;
    int32_t second = -1;
    int32_t third = 0;
};

// Render capture: measurement slots and GPU pass markers act only while the
// switch is on; nothing in the game turns it on.
struct RenderCaptureSlot {
    double milliseconds = 0.0;
    uint8_t flags = 0;
    std::array<uint64_t, 5> counters{};  // draws, triangles, vertices, binds, uploads
};
inline constexpr size_t kRenderCaptureSlots = 10;
struct RenderCaptureState {
    bool enabled = false;
    uint64_t frame = 0;
    std::array<RenderCaptureSlot, kRenderCaptureSlots> slots{};
};

// A post-process program with its uniform locations (unused ones stay -1).
struct PostProcessShader {
    Shader shader{};
    bool ready = false;
    std::array<int32_t, 3> locations{-1, -1, -1};
};

inline constexpr size_t kMaxShockwaves = 4;

// One screen-space ripple of an explosion: centre in texture coordinates,
// radius, width and strength in pixels; lives for one frame.
struct Shockwave {
    float x = 0.0f;
    float y = 0.0f;
    float radius = 0.0f;
    float width = 0.0f;
    float strength = 0.0f;
    float age = 0.0f;  // of its explosion, for the youngest-first order
    bool active = false;
};

// The composite's inputs beside its program, and the blur of the frosted panels.
struct PostProcessState {
    // u_texelSize, u_bloomThreshold, u_bloomIntensity, u_shockCount, u_shockwaves[0], u_shockStrength[0]
    std::array<int32_t, 6> compositeLocations{-1, -1, -1, -1, -1, -1};
    float bloomThreshold = 0.45f;
    float bloomIntensity = 1.5f;
    int32_t shockwaveCount = 0;
    std::array<Shockwave, kMaxShockwaves> shockwaves{};
    PostProcessShader blurShader{};  // "u_texelSize", "u_direction"
    RenderTexture blurFirst{};       // the blurred picture
    RenderTexture blurSecond{};      // the pass across
    bool blurTargetsReady = false;
    int32_t blurWidth = 0;
    int32_t blurHeight = 0;
    bool blurredFrame = false;  // the framebuffer blur of this frame succeeded
};

// The world camera's target this frame and the last.
struct CameraHistory {
    Vector2 current{};
    Vector2 previous{};
    bool valid = false;
    // Where the followed robot's centre last stood on the ground: the floor
    // the tutorial's camera keeps in view during a jump.
    float standingY = 0.0f;
    bool standingKnown = false;
};

// The 192-pixel display atlases of the menu faces, and the hook that gives the
// framebuffer's scale over the screen (null counts as 1).
struct MenuDisplayFonts {
    Font regular{};
    Font bold{};
    float (*framebufferScale)() = nullptr;
};
extern MenuDisplayFonts menuDisplayFonts;

// The frame pacing: the focus and in-game flags the client last reported, the
// frame-rate limit (-1 the monitor's rate, 0 none), the frame rate last handed
// to SetTargetFPS (-2 before the first, so that it is always applied), the
// monitor's refresh rate and when it was read (negative: read it again), and
// the vsync wish with what was last applied.
struct FramePacingState {
    bool focused = true;
    bool inGame = true;
    int32_t fpsLimit = -1;
    int32_t appliedTargetFps = -2;
    int32_t monitorRefreshRate = 60;
    double refreshSampleTime = -1.0;
    bool vsyncRequested = true;
    bool vsyncApplied = true;
    bool windowSyncDirty = true;
};

// The quality switches as the renderer starts: shadows per pixel, no motion blur or CRT.
inline application::client::RenderQualityOptions InitialRenderQuality() {
    application::client::RenderQualityOptions options;
    options.motionBlurEnabled = false;
    options.crtEnabled = false;
    options.shadowMapSize = 0;
    options.renderScale = 1.0f;
    return options;
}

// The loaded map's terrain on the GPU (infra/render/terrain/), made by the
// world scene's preparation and released by the renderer's shutdown.
struct VectorMapRenderState;
struct VegetationReactionState;

struct RenderState {
    RenderAssets assets{};
    std::array<RenderHudSlot, kRenderHudSlots> hudSlots{};
    Camera2D camera{};  // a zoom that is not positive counts as 1
    bool staticMenuBackground = false;
    RenderTexture worldTarget{};
    bool worldTargetValid = false;
    int32_t worldTargetWidth = 0;
    int32_t worldTargetHeight = 0;
    bool offscreenScene = false;
    uint64_t renderDebugFrame = 0;
    RenderCaptureState renderCapture{};
    double sceneTimeOverride = -1.0;  // finite and not negative: replaces the clock
    float sceneTime = 0.0f;
    std::vector<DebrisParticle> debris;
    float debrisStepTime = 0.0f;  // seconds not yet taken by the 60 Hz debris step
    bool quitRequested = false;
    float frameStep = 0.02f;
    float userZoom = 1.0f;
    ui::MenuInteraction menuInteraction{};
    // -1 follows the monitor, 0 is no limit; built when the renderer starts.
    std::vector<int32_t> fpsLimitOptions;
    std::array<char, 16> fpsLimitLabel{};  // the text of the last numeric limit label
    FramePacingState pacing{};
    application::client::RenderQualityOptions quality = InitialRenderQuality();
    RenderDebugState debug{};
    bool crtCompositeLoaded = false;  // the post-process holds its CRT composite shader
    float menuCpuMs = 0.0f;          // the last home frame's CPU time
    float menuCpuMsSmoothed = 0.0f;  // 0.9 old + 0.1 new
    std::shared_ptr<VectorMapRenderState> vectorMap;
    std::shared_ptr<VegetationReactionState> vegetationReactions;  // empty until the first preparation
    std::array<vedav::Animation, kRenderHudSlots> playerAnimations{};  // by player slot
    std::array<PlayerEffectMemory, kRenderHudSlots> playerEffects{};    // by player slot
    PlayerNeonTrailState neonTrails{};
    bool neonTrailsActive = false;  // the last neon-trail frame ran with particles on
    ProjectileEffectState projectileEffects{};
    SurfaceImpactGpu surfaceImpactGpu{};
    EffectShaderBlock effectShaders{};

    // The world frame (infra/render/world/). `offscreenScene` above is whether
    // the frame wants the world target.
    bool compositeActive = false;
    PostProcessShader compositeShader{};  // ready: the composite resources are loaded
    PostProcessState post{};
    PostProcessShader chromaticShader{};  // "u_texelSize", "u_intensity", "u_crt"
    PostProcessShader radialShader{};     // "u_center", "u_intensity"
    RenderTexture ping{};
    RenderTexture pong{};
    bool pingPongValid = false;
    int32_t pingPongWidth = 0;
    int32_t pingPongHeight = 0;
    float explosionAberration = 0.0f;  // the explosions' chromatic boost, 0..3
    float speedBlurStrength = 0.0f;
    float shakeAmplitude = 0.0f;
    float shakeHold = 0.0f;  // seconds the amplitude is held before it decays
    CameraHistory cameraHistory{};
    FrameProfile profile{};
    float mapPreparationMs = 0.0f;
    std::shared_ptr<VectorTerrainCache> terrainCache;
    // Written only by the special-tile scan.
    std::vector<PortalMarker> portalMarkers;
    std::vector<DeathSurfaceMarker> deathSurfaceMarkers;
    SpecialTileCacheKey specialTileKey{};
    std::array<application::CosmeticLoadout, kRenderHudSlots> loadouts{};  // copied from the HUD each frame
    // The ranked waiting lobby's scroll offset in pixels, kept for the match
    // the key names ("match:second:mode").
    std::string rankedLobbyKey;
    float rankedLobbyScroll = 0.0f;
};

RenderState& GetRenderState();

}  // namespace infra::render_internal
