#pragma once

// The living world's dust: glittering motes inside real light on the three
// decor planes and pale spores rising from plants. A frame's dust is computed
// as one job on the render task thread while the main thread draws the scene;
// the main thread waits only right before each plane's motes are drawn.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "application/contact_shadow.h"
#include "application/map_visual.h"
#include "core/game_map.h"
#include "infra/render/living/botanical_accent.h"
#include "infra/render/terrain/decor_lighting.h"
#include "infra/render/terrain/point_lights.h"
#include "raylib_core/raylib.h"

namespace core {
class GameWorld;
}

namespace infra::render_internal {

struct MapVisualRenderState;
struct LivingWorldRules;

inline constexpr uint32_t kDustPoolCapacity = 512;
inline constexpr uint32_t kDustSourceLimit = 80;
inline constexpr uint32_t kDustMapLightLimit = 64;
inline constexpr uint32_t kDustMoteLimit = 512;
inline constexpr uint32_t kSporeRootLimit = 8192;
inline constexpr uint32_t kDustIdentitySlots = 2048;

// The frame's living-world counters.
struct LivingWorldStats {
    uint32_t evaluations = 0;     // lighting evaluations and spawn attempts
    uint32_t dustMotes = 0;
    uint32_t occlusionRays = 0;   // terrain line-of-sight tests
    uint32_t contactProbes = 0;
    uint32_t contactShadows = 0;
    uint32_t sporeMotes = 0;
};

// One particle. The first five fields are its identity; everything else
// follows from them, the scene time and the wind.
struct DustParticle {
    int32_t cellX = 0;  // cells of 64 world units (spores: quarter units of the plant)
    int32_t cellY = 0;
    int32_t slot = 0;   // 0..3
    int32_t parallaxKey = 10000;  // lroundf(parallax * 10000)
    uint32_t layerId = 0;         // 0: a light without a decor layer, or a point light
    uint32_t seed = 0;
    float parallax = 1.0f;
    float fade = 1.0f;
    core::Vec2 position{0.0f, 0.0f};
    core::Vec2 home{0.0f, 0.0f};  // spores: the plant
    // The light that lit it last: map light index + 1, or point light index
    // + 1 with the top bit set; 0 for none.
    uint64_t sourceKey = 0;
};

struct DustEvaluation {
    DustParticle particle;
    uint8_t flags = 0;  // bit 0 inside terrain, bit 1 on screen
    float twinkle = 0.0f;
    uint8_t candidateCount = 0;
    bool candidateOverflow = false;
    std::array<uint8_t, 8> candidateSource{};
    std::array<float, 8> candidateWeight{};
};

struct DustLightingSource {
    core::Vec2 position{0.0f, 0.0f};
    float radius = 1.0f;
    float intensity = 0.0f;
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
    uint64_t key = 0;
    uint32_t layerId = 0;
    int32_t parallaxKey = 10000;
    bool active = true;
    bool eligible = true;
    bool testOcclusion = false;
};

struct DustLightingResult {
    int32_t kind = 0;  // 0 unlit, 1 lit and drawn, 2 kept but not drawn
    float weight = 0.0f;
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
    int32_t primary = -1;
};

// What an occlusion test makes of a source's line to a point: no ray may be
// spent on it this frame, the source sees the point, or terrain is in the way.
enum class DustOcclusion : uint8_t { Untested, Visible, Blocked };
using DustOcclusionTest = std::function<DustOcclusion(const DustLightingSource& source, core::Vec2 point)>;

// The lighting of one particle against the first count sources: its primary
// source (the one that lit it last while that one still reaches it and has
// room, else the strongest with room), tested for occlusion where the source
// asks for it, and the weighted sums of every source that reaches it. kind 1
// is lit (the caller turns it into a mote or keeps it undrawn), 0 unlit; when
// no ray may be spent on the primary the particle is kept undrawn: kind 2
// with no primary and zero sums. An evaluation that did not overflow gives
// the weights of light dust; spores count only the sources without a decor
// layer at parallax 1.
DustLightingResult EvaluateDustLighting(const DustEvaluation* evaluation, const DustParticle& particle,
                                        const DustLightingSource* sources, uint32_t count, bool spores,
                                        const DustOcclusionTest& occluded);

struct DustSourceDraw {
    std::array<float, 4> dustSource{};  // x, y, radius, intensity
    std::array<uint8_t, 4> channel{};   // red, green, blue, 255
    bool useShader = false;
    Camera2D camera{};
    DecorReceiverParameters receiver;
};

struct DustMote {
    Vector2 position{0.0f, 0.0f};
    Color color{};
    float radius = 0.0f;  // world units of the source's camera
    int32_t source = 0;
};

struct DustPlaneDraw {
    std::array<DustSourceDraw, kDustSourceLimit> sources{};
    std::array<uint32_t, kDustSourceLimit> sourceMotes{};
    uint32_t sourceCount = 0;
    std::array<DustMote, kDustMoteLimit> motes{};
    uint32_t moteCount = 0;
};

struct SporeMote {
    Vector2 position{0.0f, 0.0f};
    float radius = 0.0f;
    Color color{};
};

struct SporeDraw {
    bool active = false;
    Camera2D camera{};
    std::array<SporeMote, kDustMoteLimit> motes{};
    uint32_t moteCount = 0;
};

struct DustFrameJob {
    const core::GameMap* map = nullptr;
    const application::MapVisual* visual = nullptr;
    const std::vector<BotanicalAccent>* accents = nullptr;
    MapVisualRenderState* state = nullptr;
    Camera2D camera{};
    float time = 0.0f;
    PointLightData lights;
    uint32_t budget = 0;
    std::array<int32_t, 4> viewport{};
    std::atomic<int32_t> stage{0};  // stages complete, 0..4
    bool launched = false;
    bool decorLights = false;  // a map light belongs to a decor layer
};

struct DustPool {
    std::array<DustParticle, kDustPoolCapacity> particles{};
    uint32_t count = 0;
    uint32_t target = 0;
};

// Allocated once per map visual state; nothing in it is resized except the
// scratch vectors, so the draw records never move while a task runs.
struct DustRenderState {
    // A decor layer's receiver as read on the main thread for this frame's
    // lights: the task never reads the drawing state.
    struct LayerReceiver {
        uint32_t layerId = 0;
        bool usable = false;  // read, with a light texture and the visibility shader
        DecorReceiverParameters parameters;
    };

    struct SporeRoot {
        int32_t cellX = 0;
        int32_t cellY = 0;
        uint64_t accentIndex = 0;
        uint32_t hash = 0;
    };

    DustRenderState() = default;
    DustRenderState(const DustRenderState&) = delete;
    DustRenderState& operator=(const DustRenderState&) = delete;
    ~DustRenderState();

    Shader visibilityShader{};
    Texture2D moteTexture{};
    bool visibilityShaderTried = false;
    std::array<DustPool, 4> pools{};  // background, terrain, foreground dust; spores
    uint64_t cacheSignature = 0;
    uint32_t cacheMapRevision = 0;
    std::array<const void*, 2> cacheMapStorage{};
    bool cacheValid = false;
    uint64_t frameSignature = 0;  // the vegetation signature, read on the main thread before each computation
    std::array<SporeRoot, kSporeRootLimit> sporeRoots{};
    uint32_t sporeRootCount = 0;
    const BotanicalAccent* sporeAccents = nullptr;
    uint64_t sporeAccentCount = 0;
    std::vector<DustEvaluation> evaluations;
    std::vector<DustEvaluation> candidates;
    std::vector<LayerReceiver> layerReceivers;  // cleared every frame, only grows
    std::array<std::array<uint32_t, 5>, kDustIdentitySlots> identityKeys{};
    std::array<uint32_t, kDustIdentitySlots> identityGeneration{};
    uint32_t generation = 1;
    std::array<DustPlaneDraw, 3> planeDraws{};
    SporeDraw sporeDraw{};
    DustFrameJob job;
};

// The scene's frame job. Launch right after the point lights; the stages
// draw the background dust, the spores, the terrain dust and the foreground
// dust in that order; Finish joins the task and must run on every way out of
// the scene, exceptions included.
void LaunchLivingWorldDust(const core::GameMap& map, const application::MapVisual& visual,
                           const std::vector<BotanicalAccent>& accents, Camera2D camera, float time,
                           const PointLightData& lights, uint32_t budget, MapVisualRenderState& state);
void SubmitLightDustStage(MapVisualRenderState& state, application::LayerPlane plane);
void SubmitVegetationSporesStage(MapVisualRenderState& state);
void FinishLivingWorldDust(MapVisualRenderState& state);

// Joins the frame's task when the scope closes, however it closes.
class LivingWorldDustFrame {
public:
    explicit LivingWorldDustFrame(MapVisualRenderState& state) : state_(state) {}
    LivingWorldDustFrame(const LivingWorldDustFrame&) = delete;
    LivingWorldDustFrame& operator=(const LivingWorldDustFrame&) = delete;
    ~LivingWorldDustFrame() { FinishLivingWorldDust(state_); }

private:
    MapVisualRenderState& state_;
};

// Compute and draw at once on the main thread.
void DrawLightDust(const core::GameMap& map, const application::MapVisual& visual, Camera2D camera, float time,
                   application::LayerPlane plane, const PointLightData& lights, uint32_t& budget,
                   LivingWorldStats& stats, MapVisualRenderState* state);
void DrawVegetationSpores(const core::GameMap& map, const application::MapVisual& visual,
                          const std::vector<BotanicalAccent>& accents, Camera2D camera, float time,
                          const PointLightData& lights, uint32_t& budget, LivingWorldStats& stats,
                          MapVisualRenderState* state);

// Every robot's soft shadow on the floor right below it, in the scene's 2D
// mode; robots outside the view, inside terrain or too high cast none.
void DrawRobotContactShadows(const core::GameMap& map, const core::GameWorld* world, Camera2D camera, Rectangle view,
                             LivingWorldStats& stats);
// Draws one shadow in the current 2D mode.
void DrawContactShadow(const application::ContactShadow& shadow, float opacity);
// Probes the floor under a robot centred at centre: false when it casts no
// shadow (no floor within reach, a ceiling or steep wall, or too deep into a slope).
bool ProbeContactShadow(const core::GameMap& map, core::Vec2 centre, float reach, float radius,
                        application::ContactShadow& shadow);

// The dust state of a visual state, made on first use (null: the state of
// the calls made without one).
DustRenderState& LivingWorldDustState(MapVisualRenderState* state);

// Motes as textured discs (true) or plain circles; returns the previous value.
bool SetCompactDustForTesting(bool compact);
// Rules the dust reads in place of the process-wide ones (null: those);
// returns the previous override.
const LivingWorldRules* SetDustRulesForTesting(const LivingWorldRules* rules);

}  // namespace infra::render_internal
