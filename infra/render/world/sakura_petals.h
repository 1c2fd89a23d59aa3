#pragma once
// Cherry petals under the cherry trees: petals that detach from the blossoms
// of the tree picture, flutter down with the wind and fade on the ground, a
// carpet of fallen petals baked into small world-space pages, and carpet
// petals that running robots kick up. Pure decoration, main thread only.
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "application/map_visual.h"
#include "core/vec2.h"
#include "raylib_core/raylib.h"

namespace core {
struct GameMap;
struct GameState;
}  // namespace core

namespace infra::render_internal {

struct LivingWorldRules;
struct VegetationInteractionFrame;
struct MapVisualRenderState;
using SakuraPetalSettings = LivingWorldRules;

inline constexpr int kSakuraAnchorCapacity = 256;
inline constexpr int kSakuraPetalCapacity = 128;
inline constexpr int kSakuraTreeCapacity = 8;
inline constexpr int kSakuraCarpetCapacity = 4096;
inline constexpr int kSakuraScatterCapacity = 96;
inline constexpr int kSakuraPageCapacity = 24;
inline constexpr int kSakuraContactCapacity = 16;
inline constexpr float kSakuraPageWidth = 128.0f;
inline constexpr float kSakuraPageHeight = 64.0f;
inline constexpr float kSakuraPageMargin = 8.0f;
inline constexpr int kSakuraPageTexelsWide = 288;
inline constexpr int kSakuraPageTexelsHigh = 160;
inline constexpr uint32_t kSakuraDefaultColour = 0xE86BA8FFu;

struct SakuraPetalAnchor {
    core::Vec2 position{0.0f, 0.0f};
    core::Vec2 uv{0.0f, 0.0f};  // in the tree picture
    uint32_t tree = 0;
    uint32_t colour = kSakuraDefaultColour;  // 0xRRGGBBAA
};

struct SakuraPetalAnchors {
    std::array<SakuraPetalAnchor, kSakuraAnchorCapacity> entries{};
    uint32_t count = 0;
};

struct SakuraPetal {
    core::Vec2 position{0.0f, 0.0f};
    float age = 0.0f;
    float fallSpeed = 0.0f;  // units a second, down
    float settledTime = 0.0f;
    float size = 2.7f;  // half length
    float phase = 0.0f;
    float angle = 0.0f;
    uint32_t colour = 0;
    bool active = false;
    bool landed = false;
};

struct SakuraPetalClock {
    double accumulator = 0.0;
    float lastUpdate = 0.0f;
    float clock = 0.0f;
    float emission = 0.0f;
    uint32_t spawnSequence = 0;
    uint32_t spawned = 0;
    bool started = false;
    uint32_t traces = 0;  // this frame
    uint32_t steps = 0;   // this frame
};

struct SakuraCarpetPetal {
    core::Vec2 position{0.0f, 0.0f};
    core::Vec2 axis{0.0f, 0.0f};
    core::Vec2 side{0.0f, 0.0f};
    uint32_t colour = 0;
    float angle = 0.0f;
    float size = 2.0f;
    float phase = 0.0f;
    float pile = 0.0f;  // above the ground contact
    uint32_t page = 0;
    bool kept = true;
    bool kicked = false;
};

struct SakuraCarpetEntry {
    int32_t cellX = 0;
    int32_t cellY = 0;
    uint32_t petal = 0;
};

struct SakuraScatterPetal {
    core::Vec2 position{0.0f, 0.0f};
    core::Vec2 velocity{0.0f, 0.0f};
    float age = 0.0f;
    float phase = 0.0f;
    float angle = 0.0f;
    float size = 2.0f;
    float landedTime = 0.0f;
    float spin = 0.0f;
    uint32_t colour = 0;
    uint32_t petal = 0;
    bool active = false;
    bool landed = false;
};

struct SakuraScatterPool {
    std::array<SakuraScatterPetal, kSakuraScatterCapacity> records{};
    uint32_t launchSequence = 0;
    uint32_t generationAttempts = 0;
    uint32_t candidateTests = 0;  // this frame
    uint32_t launched = 0;
    uint32_t traces = 0;  // this frame
    float lastUpdate = 0.0f;
    float clock = 0.0f;
    double accumulator = 0.0;
    bool started = false;
};

struct SakuraCarpet {
    std::array<SakuraCarpetPetal, kSakuraCarpetCapacity> petals{};
    uint32_t petalCount = 0;
    std::array<SakuraCarpetEntry, kSakuraCarpetCapacity> index{};
    uint32_t indexCount = 0;
    SakuraScatterPool scatter{};
};

struct SakuraCarpetPage {
    int32_t cellX = 0;
    int32_t cellY = 0;
    Rectangle rect{};
    RenderTexture target{};
    std::vector<uint32_t> petals;
    bool dirty = true;
};

struct SakuraCarpetContact {
    core::Vec2 lastFeet{0.0f, 0.0f};
    core::Vec2 lastKick{0.0f, 0.0f};
    float cooldown = 0.0f;
    int32_t spawnCount = 0;
    bool valid = false;
};

struct SakuraMapSignature {
    const void* shapes = nullptr;
    const void* tiles = nullptr;
    size_t shapeCount = 0;
    size_t tileCount = 0;
    int revision = 0;
    uint64_t signature = 0;
    bool valid = false;
};

struct SakuraPetalHit {
    core::Vec2 point{0.0f, 0.0f};  // the last free point before the terrain
    core::Vec2 normal{0.0f, 0.0f};
};

struct SakuraPetalRenderState {
    SakuraPetalRenderState();
    ~SakuraPetalRenderState();
    SakuraPetalRenderState(const SakuraPetalRenderState&) = delete;
    SakuraPetalRenderState& operator=(const SakuraPetalRenderState&) = delete;

    SakuraPetalAnchors anchors{};
    std::array<SakuraPetal, kSakuraPetalCapacity> petals{};
    SakuraPetalClock petalClock{};
    SakuraCarpet carpet{};
    std::array<SakuraCarpetPage, kSakuraPageCapacity> pages{};
    uint32_t pageCount = 0;
    uint32_t pagesDrawn = 0;
    uint32_t scatterDrawn = 0;
    uint32_t bakesTotal = 0;
    uint32_t bakesThisFrame = 0;
    std::array<SakuraCarpetContact, kSakuraContactCapacity> contacts{};
    float lastContactUpdate = 0.0f;
    float minX = 3.4028235e38f;
    float maxX = -3.4028235e38f;
    bool carpetEnabled = false;
    bool firstBakeDone = false;
    std::array<application::MapDecor, kSakuraTreeCapacity> trees{};
    uint32_t treeCount = 0;
    uint64_t contentKey = 0;
    bool keyValid = false;
    bool petalsActive = false;
    SakuraMapSignature mapSignature{};
    uint32_t pictureLoads = 0;
    uint32_t rebuilds = 0;
    uint32_t petalsDrawn = 0;
};

struct SakuraPetalDiagnostics {
    uint32_t anchors = 0;
    uint32_t activePetals = 0;
    uint32_t landedPetals = 0;
    uint32_t petalsDrawn = 0;
    uint32_t petalTriangles = 0;
    uint32_t pictureLoads = 0;
    uint32_t rebuilds = 0;
    uint32_t petalTraces = 0;
    uint32_t petalSteps = 0;
    uint32_t petalsSpawned = 0;
    uint32_t carpetPetals = 0;
    uint32_t carpetIndexEntries = 0;
    uint32_t carpetPages = 0;
    uint32_t carpetPagesDrawn = 0;
    uint32_t carpetTriangles = 0;
    uint32_t carpetColourBytes = 0;
    uint32_t carpetDepthBytes = 0;
    uint32_t bakesTotal = 0;
    uint32_t bakesThisFrame = 0;
    uint32_t generationAttempts = 0;
    uint32_t activeScatter = 0;
    uint32_t scatterDrawn = 0;
    uint32_t scatterTests = 0;
    std::array<core::Vec2, 8> positions{};
    uint32_t positionCount = 0;
};

// The per-frame update: creates the state for a map with the cherry tree,
// rebuilds it when its content changes, and steps the kicked-up and falling
// petals and the carpet's baking. While `live` is false the petals stop.
// The waves of `contacts` (may be null) burst the carpet in their first frame.
void PrepareSakuraPetals(MapVisualRenderState& state, const core::GameMap& map, const application::MapVisual& visual,
                         float sceneTime, bool live, const core::GameState* game,
                         const VegetationInteractionFrame* contacts = nullptr);
// The same under other rules than the process-wide living-world rules.
void PrepareSakuraPetals(MapVisualRenderState& state, const core::GameMap& map, const application::MapVisual& visual,
                         const SakuraPetalSettings& rules, float sceneTime, bool live, const core::GameState* game,
                         const VegetationInteractionFrame* contacts);
// Draws the carpet pages, the falling and the kicked-up petals inside the
// world camera; `view` is the visible world rectangle.
void DrawSakuraPetals(MapVisualRenderState& state, Camera2D camera, Rectangle view);
void DrawSakuraPetals(MapVisualRenderState& state, const SakuraPetalSettings& rules, Camera2D camera, Rectangle view);

SakuraPetalDiagnostics ReadSakuraPetalDiagnostics(const MapVisualRenderState& state);
// Returns the previous value; while off no state is made and nothing draws.
bool SetSakuraPetalsForTesting(bool on);

// The carpet's petals for the anchors between minX and maxX; `ground` finds
// the floor under x for petal number i.
using SakuraGround = std::function<bool(float x, uint32_t petal, SakuraPetalHit& hit)>;
void GenerateSakuraCarpet(SakuraCarpet& carpet, const SakuraPetalSettings& settings, const SakuraPetalAnchors& anchors,
                          unsigned seed, float minX, float maxX, const SakuraGround& ground);
void BuildSakuraCarpetIndex(SakuraCarpet& carpet);
bool SakuraCarpetEntryBefore(const SakuraCarpetEntry& a, const SakuraCarpetEntry& b);

uint32_t SakuraLowBias32(uint32_t x);

// Lifts the carpet's petals near a robot's sweep from `from` to `to`, or
// around a burst of burstRadius at `to`, into the kicked-up pool, nearest
// first; kick(page) is told each page that loses a petal, and
// obstructed(centre, petal) turns down a burst's petal it cannot see.
// Returns the petals launched. Instantiated where the petals are prepared.
template <typename Kick, typename Obstructed>
uint32_t ScatterSakuraCarpet(SakuraCarpet& carpet, const SakuraPetalSettings& settings, core::Vec2 from,
                             core::Vec2 to, core::Vec2 velocity, Kick&& kick, float burstRadius,
                             Obstructed&& obstructed);
// The obstruction test of a robot's sweep: nothing is in the way.
inline bool SakuraUnobstructed(core::Vec2, core::Vec2) { return false; }

}  // namespace infra::render_internal
