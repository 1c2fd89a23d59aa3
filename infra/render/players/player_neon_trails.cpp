/*
 * Runs the neon trails of up to 16 players on the GPU, from creating the programs and textures to
 * updating and drawing them. Once per frame the prepare step gathers each visible player's pose
 * into an input slot, and the update renders the next history from the current one and swaps the
 * two. Drawing then reads only the current history, so it must come after the update. A failed
 * creation marks the state unavailable, which turns later calls into no-ops until the state is
 * unloaded.
 */
#include "infra/render/players/player_neon_trails.h"

#include <cmath>
#include <string>

#include "application/client/view/hud_state.h"
#include "infra/render/assets/colorway_palette.h"
#include "infra/render/players/player_neon_shaders.h"
#include "infra/render/players/player_view.h"
#include "infra/render/robot/player_animation.h"
#include "infra/render/state/render_state.h"
#include "infra/render/terrain/gpu_state.h"
#include "raylib_core/raymath.h"
#include "raylib_core/rlgl.h"

namespace infra::render_internal {
namespace {

// Four 32-bit floats make 16 bytes per texel, so a 32 × 64 history takes 32768 bytes.
constexpr uint64_t kHistoryBytes = static_cast<uint64_t>(kNeonHistoryWidth) * kNeonHistoryHeight * 16;
constexpr int kHistoryFormat = PIXELFORMAT_UNCOMPRESSED_R32G32B32A32;
constexpr int kNeonColorwayCount = 16;

// The order must match the location indices: entries before kNeonDrawHistory are looked up in the
// update program, the rest in the draw program. That is why trailHistory stands here twice.
constexpr const char* kUniformNames[kNeonUniformCount] = {
    "trailHistory", "frameSeconds", "bodies[0]", "heads[0]", "torsos[0]",
    "gestures[0]",  "revisions[0]", "trailHistory", "mvp",   "zmTrailAccents[0]"};

// Saves the GPU state raw trail work touches and puts all of it back when it
// goes out of scope, also on an early exit; in between scissor, depth test
// and face culling are off.
class NeonGpuGuard {
public:
    NeonGpuGuard() : saved_(GpuState::Capture()) {
        rlDisableScissorTest();
        rlDisableDepthTest();
        rlDisableBackfaceCulling();
    }
    ~NeonGpuGuard() { saved_.Restore(); }
    // A copy would restore the same saved state a second time, at the wrong moment.
    NeonGpuGuard(const NeonGpuGuard&) = delete;
    NeonGpuGuard& operator=(const NeonGpuGuard&) = delete;

private:
    GpuState saved_;
};

// raylib hands back its default shader when a program fails to build, so a nonzero id alone does
// not prove success. The same test keeps Release from unloading that shared default.
bool ProgramUsable(const Shader& shader) { return shader.id != 0 && shader.id != rlGetShaderIdDefault(); }

// Returns a target with id 0 on failure, after freeing whatever had been made up to that point.
// The float format is needed because the texels hold world positions and ages, not colours; not
// every driver can render to it, hence the completeness check.
RenderTexture LoadHistory() {
    const unsigned texture = rlLoadTexture(nullptr, kNeonHistoryWidth, kNeonHistoryHeight, kHistoryFormat, 1);
    if (texture == 0) return RenderTexture{};
    const unsigned framebuffer = rlLoadFramebuffer();
    if (framebuffer == 0) {
        rlUnloadTexture(texture);
        return RenderTexture{};
    }
    rlFramebufferAttach(framebuffer, texture, RL_ATTACHMENT_COLOR_CHANNEL0, RL_ATTACHMENT_TEXTURE2D, 0);
    if (!rlFramebufferComplete(framebuffer)) {
        rlUnloadFramebuffer(framebuffer);
        rlUnloadTexture(texture);
        return RenderTexture{};
    }
    rlTextureParameters(texture, RL_TEXTURE_MIN_FILTER, RL_TEXTURE_FILTER_NEAREST);
    rlTextureParameters(texture, RL_TEXTURE_MAG_FILTER, RL_TEXTURE_FILTER_NEAREST);
    rlTextureParameters(texture, RL_TEXTURE_WRAP_S, RL_TEXTURE_WRAP_CLAMP);
    rlTextureParameters(texture, RL_TEXTURE_WRAP_T, RL_TEXTURE_WRAP_CLAMP);
    RenderTexture target{};
    target.id = framebuffer;
    target.texture = Texture{texture, kNeonHistoryWidth, kNeonHistoryHeight, 1, kHistoryFormat};
    return target;
}

// Works on a half-made state too, as each handle is tested before it is freed. The final
// assignment also clears the unavailable flag and the player count.
void Release(PlayerNeonTrailState& state) {
    for (RenderTexture& target : state.history) {
        if (target.id != 0 || target.texture.id != 0) UnloadRenderTexture(target);
    }
    if (ProgramUsable(state.updateShader)) UnloadShader(state.updateShader);
    if (ProgramUsable(state.drawShader)) UnloadShader(state.drawShader);
    if (state.vertexArray != 0) rlUnloadVertexArray(state.vertexArray);
    state = PlayerNeonTrailState{};
}

bool ObjectsExist(const PlayerNeonTrailState& state) {
    return state.history[0].id != 0 && state.history[1].id != 0 && state.vertexArray != 0 &&
           state.updateShader.id != 0 && state.drawShader.id != 0;
}

// Blending off and the 32 × 64 viewport, for work on the history targets.
void ClearHistories(PlayerNeonTrailState& state) {
    rlDisableColorBlend();
    // Zero in the clock texel's third channel tells the update shader that there is no earlier
    // frame, so its next pass cuts each trail instead of joining it to old positions.
    rlClearColor(0, 0, 0, 0);
    for (const RenderTexture& target : state.history) {
        rlEnableFramebuffer(target.id);
        rlViewport(0, 0, kNeonHistoryWidth, kNeonHistoryHeight);
        rlClearScreenBuffers();
    }
    state.current = 0;
    // With no players counted, drawing returns early until an update sees an active one.
    state.playerCount = 0;
}

void Fail(PlayerNeonTrailState& state, const char* message) {
    Release(state);
    // Must follow Release, which resets the whole state; set earlier, the flag would be lost and
    // creation tried again each frame.
    state.unavailable = true;
    TraceLog(LOG_WARNING, "%s", message);
}

}  // namespace

// Creates the GPU objects on first use and returns true once they exist. A missing window is not
// recorded as a failure, so a later call can still succeed.
bool EnsurePlayerNeonTrails(PlayerNeonTrailState& state) {
    if (state.unavailable) return false;
    if (ObjectsExist(state)) return true;
    if (!IsWindowReady()) return false;
    NeonGpuGuard guard;
    // A half-made state from an earlier attempt goes first.
    Release(state);
    state.updateShader = LoadShaderFromMemory(kNeonFullScreenVertex, kNeonUpdateFragment);
    state.drawShader = LoadShaderFromMemory(kNeonRibbonVertex, kNeonRibbonFragment);
    state.vertexArray = rlLoadVertexArray();
    if (!ProgramUsable(state.updateShader) || !ProgramUsable(state.drawShader) || state.vertexArray == 0) {
        Fail(state, "NEON: GPU trail shaders unavailable");
        return false;
    }
    state.history[0] = LoadHistory();
    state.history[1] = LoadHistory();
    if (state.history[0].id == 0 || state.history[1].id == 0) {
        Fail(state, "NEON: floating-point GPU trail history unavailable");
        return false;
    }
    for (int i = 0; i < kNeonUniformCount; ++i) {
        const Shader& program = i < kNeonDrawHistory ? state.updateShader : state.drawShader;
        state.locations[static_cast<size_t>(i)] = GetShaderLocation(program, kUniformNames[i]);
    }
    ClearHistories(state);
    return true;
}

// Forgets the trails but keeps the programs and textures for the next use.
void ResetPlayerNeonTrails(PlayerNeonTrailState& state) {
    if (state.unavailable || !ObjectsExist(state) || !IsWindowReady()) return;
    NeonGpuGuard guard;
    ClearHistories(state);
}

void UnloadPlayerNeonTrails(PlayerNeonTrailState& state) {
    // Without a window there is no GL context to free objects in, so the handles are merely
    // dropped.
    if (!IsWindowReady()) {
        state = PlayerNeonTrailState{};
        return;
    }
    NeonGpuGuard guard;
    Release(state);
}

void UpdatePlayerNeonTrails(PlayerNeonTrailState& state, const NeonTrailInputs& inputs, float frameSeconds) {
    if (!EnsurePlayerNeonTrails(state)) return;
    std::array<std::array<float, 4>, 16> bodies{};
    std::array<std::array<float, 4>, 16> heads{};
    std::array<std::array<float, 4>, 16> torsos{};
    std::array<std::array<float, 4>, 16> gestures{};
    std::array<std::array<float, 2>, 16> revisions{};
    // Inactive slots are sent as well: their torso w of 0 makes the shader cut the trail at once.
    for (size_t p = 0; p < inputs.size(); ++p) {
        const NeonTrailInput& in = inputs[p];
        if (in.active) {
            // The count only grows until the histories are cleared. Active slots 0 and 5 give 6,
            // and the idle slots between them draw nothing.
            state.playerCount = std::max(state.playerCount, static_cast<int32_t>(p) + 1);
            // A colourway this version does not know is the default one,
            // drawn untinted, not the first family's tint.
            const int colorway = in.colorway < kNeonColorwayCount ? in.colorway : 0;
            const Color accent = GetColorwayPalette(colorway).accent;
            // The fourth component is a flag, not opacity: 0 selects the ribbon shader's fixed
            // cyan.
            state.accents[p] = {accent.r / 255.0f, accent.g / 255.0f, accent.b / 255.0f, colorway != 0 ? 1.0f : 0.0f};
        }
        bodies[p] = {in.bodyCentre.x, in.bodyCentre.y, in.bodyVelocity.x, in.bodyVelocity.y};
        heads[p] = {in.headPosition.x, in.headPosition.y, in.headAngle, in.facing};
        torsos[p] = {in.torsoPosition.x, in.torsoPosition.y, in.torsoAngle, in.active ? 1.0f : 0.0f};
        gestures[p] = {in.gestureOffset.x, in.gestureOffset.y, in.gestureRotation, 0.0f};
        // A float holds whole numbers exactly only up to 24 bits, so the 32-bit revision travels
        // as two 16-bit halves; 65537 becomes (1, 1). The shader compares them for equality, and
        // rounding could hide a change.
        revisions[p] = {static_cast<float>(in.motionRevision & 0xFFFFu), static_cast<float>(in.motionRevision >> 16)};
    }

    NeonGpuGuard guard;
    // The pass reads one texture while writing the other, since sampling a texture that is being
    // rendered to is undefined in OpenGL.
    const RenderTexture& target = state.history[static_cast<size_t>(1 - state.current)];
    const RenderTexture& source = state.history[static_cast<size_t>(state.current)];
    rlEnableFramebuffer(target.id);
    rlViewport(0, 0, kNeonHistoryWidth, kNeonHistoryHeight);
    rlDisableColorBlend();
    // Uniform calls act on the bound program, so this comes before them.
    rlEnableShader(state.updateShader.id);
    const auto& loc = state.locations;
    const int unit = 0;
    rlSetUniform(loc[kNeonUpdateHistory], &unit, RL_SHADER_UNIFORM_INT, 1);
    // Sent unchecked, because the shader itself treats a negative, infinite or NaN step as a cut
    // with no time passed.
    rlSetUniform(loc[kNeonFrameSeconds], &frameSeconds, RL_SHADER_UNIFORM_FLOAT, 1);
    rlSetUniform(loc[kNeonBodies], bodies.data(), RL_SHADER_UNIFORM_VEC4, 16);
    rlSetUniform(loc[kNeonHeads], heads.data(), RL_SHADER_UNIFORM_VEC4, 16);
    rlSetUniform(loc[kNeonTorsos], torsos.data(), RL_SHADER_UNIFORM_VEC4, 16);
    rlSetUniform(loc[kNeonGestures], gestures.data(), RL_SHADER_UNIFORM_VEC4, 16);
    rlSetUniform(loc[kNeonRevisions], revisions.data(), RL_SHADER_UNIFORM_VEC2, 16);
    rlActiveTextureSlot(0);
    rlEnableTexture(source.texture.id);
    rlEnableVertexArray(state.vertexArray);
    rlDrawVertexArray(0, 3);
    // Swapped only after the draw, so current names the history just written.
    state.current = 1 - state.current;
}

void DrawPlayerNeonTrails(const PlayerNeonTrailState& state) {
    if (state.unavailable || state.history[0].id == 0 || state.history[1].id == 0 || state.vertexArray == 0 ||
        state.updateShader.id == 0 || state.drawShader.id == 0 || state.playerCount == 0) {
        return;
    }
    NeonGpuGuard guard;
    // Adds the source colour times its alpha to the picture and leaves the target's alpha
    // unchanged. The factors must be set before the custom mode that applies them.
    rlSetBlendFactorsSeparate(RL_SRC_ALPHA, RL_ONE, RL_ZERO, RL_ONE, RL_FUNC_ADD, RL_FUNC_ADD);
    rlSetBlendMode(RL_BLEND_CUSTOM_SEPARATE);
    rlEnableColorBlend();
    rlEnableShader(state.drawShader.id);
    const auto& loc = state.locations;
    const int unit = 0;
    rlSetUniform(loc[kNeonDrawHistory], &unit, RL_SHADER_UNIFORM_INT, 1);
    rlSetUniform(loc[kNeonAccents], state.accents.data(), RL_SHADER_UNIFORM_VEC4, 16);
    // Trail points are in world coordinates, so the camera's transform must be active when this is
    // called.
    rlSetUniformMatrix(loc[kNeonMvp], MatrixMultiply(rlGetMatrixModelview(), rlGetMatrixProjection()));
    rlActiveTextureSlot(0);
    rlEnableTexture(state.history[static_cast<size_t>(state.current)].texture.id);
    // No attributes are read, yet a core-profile context still needs a vertex array bound to draw.
    rlEnableVertexArray(state.vertexArray);
    rlDrawVertexArray(0, kNeonVerticesPerPlayer * state.playerCount);
    rlDrawRenderBatchActive();
}

uint64_t NeonTrailGpuBytes(const PlayerNeonTrailState& state) {
    uint64_t bytes = 0;
    for (const RenderTexture& target : state.history) {
        if (target.id != 0) bytes += kHistoryBytes;
    }
    return bytes;
}

// Must run before the players are drawn, because it clears the flags of last frame's poses and
// prepares those that the player drawing then reuses.
void PreparePlayerNeonTrailFrame(const core::GameWorld* world, int localPlayer, RenderState& state,
                                 const Rectangle& /*visible*/, float frameStep,
                                 const application::client::HudState& hud, int winner) {
    for (vedav::Animation& animation : state.playerAnimations) animation.posePrepared = false;
    if (!state.quality.particlesEnabled) {
        // The histories are cleared once, on the frame the effect is switched off, so old trails
        // do not reappear when it returns.
        if (state.neonTrailsActive) ResetPlayerNeonTrails(state.neonTrails);
        state.neonTrailsActive = false;
        return;
    }
    state.neonTrailsActive = true;
    NeonTrailInputs inputs{};
    if (world != nullptr) {
        world->VisitPlayers([&](const core::GameWorld::PlayerView& view) {
            std::string name;
            const std::optional<RenderPlayer> player = BuildRenderPlayer(view, hud, localPlayer, winner, name);
            // A dead or hidden player leaves its slot inactive, which cuts its trail.
            if (!player || !player->alive || player->hidden) return;
            PreparePlayerPose(*player, state);
            const size_t slot = static_cast<size_t>(player->playerId);
            const vedav::Animation& animation = state.playerAnimations[slot];
            const auto& g = animation.gesturePose.c;
            NeonTrailInput& in = inputs[slot];
            in.active = true;
            in.colorway = player->cosmetics.characterSkin;
            // Each new spawn changes this value, so no ribbon is stretched from the old place to
            // the new one.
            in.motionRevision = static_cast<uint32_t>(view.state->spawnCount);
            in.bodyCentre = player->position;
            in.bodyVelocity = player->velocity;
            // Where the robot drawing puts the head and the torso.
            in.headPosition = animation.pose.chest;
            in.headAngle = animation.pose.headTilt;
            in.torsoPosition = animation.pose.pelvis;
            in.torsoAngle = animation.pose.lean;
            // The lights follow the drawn body: the player drawing spins the
            // whole robot about its position by the gesture's body spin and
            // shifts it by the gesture's two body channels, while the pose's
            // own gesture offset and angle move only the launcher.
            in.gestureOffset = {g[3], g[2]};
            in.gestureRotation = g[1];
            // Only the sign matters: the shader mirrors the emitters' sideways offsets with it.
            in.facing = ResolveLookDirection(*player).x < 0.0f ? -1.0f : 1.0f;
        });
    }
    // Also runs without a world; every slot is then inactive and all trails end.
    if (EnsurePlayerNeonTrails(state.neonTrails)) UpdatePlayerNeonTrails(state.neonTrails, inputs, frameStep);
}

}  // namespace infra::render_internal
