#pragma once

// The records of the level liquid scene. Only the liquids' own files and
// their tests include this: the rest of the renderer sees level_liquids.h.

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

namespace infra::render_internal {

inline constexpr float kLiquidStep = 0.008333334f;
inline constexpr int kBasinColumns = 96;
inline constexpr int kBasinPairs = kBasinColumns - 1;
inline constexpr int kMaxDripSources = 48;
inline constexpr int kMaxBasins = 12;
inline constexpr int kMaxMarkerBasins = 3;
inline constexpr int kMaxLiquidDrops = 160;
inline constexpr int kMaxFallingPackets = 72;
inline constexpr int kMaxInlets = 8;
inline constexpr int kMaxLiquidObstacles = 16;
inline constexpr int kLiquidPlayerSlots = 16;
inline constexpr int kLiquidTimedMarkers = 64;

enum LiquidColor : uint32_t {
    kLiquidWater = 0,
    kLiquidBlood = 1,
};

struct LiquidDripSource {
    float x = 0.0f;
    float y = 0.0f;
    LiquidColor fluid = kLiquidWater;
    float timer = 0.0f;  // seconds until the next drop
    float interval = 0.0f;
    float size = 0.0f;
    uint32_t released = 0;
};

// A free slot has no life left; splash droplets carry no volume.
struct LiquidDrop {
    float x = 0.0f;
    float y = 0.0f;
    float vx = 0.0f;
    float vy = 0.0f;
    LiquidColor fluid = kLiquidWater;
    float life = 0.0f;
    float volume = 0.0f;
    float radius = 0.0f;
};

struct FallingLiquid {
    enum Channel : uint64_t { kStream = 0, kLeftHalf = 1, kRightHalf = 2 };
    struct Parcel {
        float x = 0.0f;
        float y = 0.0f;
        float vx = 0.0f;
        float vy = 0.0f;
        float amount = 0.0f;  // not above 0: spent
        Channel channel = kStream;
    };
    std::array<Parcel, 3> parcels{};
    float splitX = 0.0f;
    float splitY = 0.0f;
    float age = 0.0f;
    float splitAge = -1.0f;  // below 0 while the packet has not split
};

struct LandingMark {
    float x = 0.0f;
    float y = 0.0f;
    float timer = 0.0f;
};

// One lip of a basin and the stream that leaves it.
struct Runoff {
    float lipX = 0.0f;
    float lipY = 0.0f;
    uint64_t sourceColumn = 0;
    float direction = 1.0f;  // +1 when the liquid leaves to the right
    std::array<FallingLiquid, kMaxFallingPackets> packets{};
    uint64_t packetCount = 0;
    uint32_t emissionCounter = 0;
    float pendingSpill = 0.0f;
    float splashCooldown = 0.0f;
    std::array<LandingMark, 3> landings{};
    float stainPool = 0.0f;
    float stainDripTimer = 0.0f;
    float slope = 0.0f;
    float outflowSpeed = 0.0f;
};

struct BasinColumn {
    float floorY = 0.0f;
    float depth = 0.0f;
    uint8_t grounded = 0;
    float cap = std::numeric_limits<float>::infinity();
};

struct Basin {
    struct Inlet {
        uint64_t column = 0;
        float rate = 0.0f;  // depth added per step
    };
    float left = 0.0f;
    float columnWidth = 1.0f;
    std::array<BasinColumn, kBasinColumns> columns{};
    std::array<float, kBasinPairs> flows{};
    std::array<float, kBasinPairs> spills{};
    LiquidColor fluid = kLiquidWater;
    float top = 0.0f;
    float bottom = 0.0f;
    uint8_t stain = 0;
    std::vector<Inlet> inlets;
    std::vector<Runoff> runoffs;
    std::array<int32_t, kBasinPairs> lips{};

    float ColumnCentre(int i) const { return left + (static_cast<float>(i) + 0.5f) * columnWidth; }
    float Right() const { return left + static_cast<float>(kBasinColumns) * columnWidth; }
};

struct LiquidWader {
    float lastX = 0.0f;
    float lastY = 0.0f;
    float wakeX = 0.0f;
    float wakeY = 0.0f;
    float wakeTimer = 0.0f;
    int32_t spawnCounter = 0;
    uint8_t valid = 0;
};

struct LiquidTimedMarker {
    float x = 0.0f;
    float y = 0.0f;
    float time = 0.0f;
    int32_t ownerId = -1;
    uint8_t active = 0;
};

// A player's body over the frame.
struct LiquidObstacle {
    float startX = 0.0f;
    float startY = 0.0f;
    float endX = 0.0f;
    float endY = 0.0f;
    float radiusX = 14.0f;
    float radiusY = 14.0f;
};

struct LevelLiquidRenderState {
    const void* decorList = nullptr;
    const void* layerList = nullptr;
    const void* shapeList = nullptr;
    const void* tileStorage = nullptr;
    uint64_t decorCount = 0;
    uint64_t shapeCount = 0;
    uint32_t mapRevision = 0;
    uint64_t contentKey = 0;
    std::array<LiquidDripSource, kMaxDripSources> drips{};
    std::array<Basin, kMaxBasins> basins{};
    std::array<LiquidDrop, kMaxLiquidDrops> drops{};
    std::array<LiquidWader, kLiquidPlayerSlots> waders{};
    std::array<uint8_t, kLiquidPlayerSlots> inLiquid{};
    std::array<LiquidTimedMarker, kLiquidTimedMarkers> timedMarkers{};
    std::array<LiquidObstacle, kMaxLiquidObstacles> obstacles{};
    uint64_t dripCount = 0;
    uint64_t basinCount = 0;
    uint64_t obstacleCount = 0;
    double accumulator = 0.0;
    float lastTime = 0.0f;
    // Steps of the current frame: a body's speed is its frame displacement
    // spread over them.
    uint32_t frameSteps = 1;
};

// The scene as the last preparation left it, for drawing and for tests.
const LevelLiquidRenderState& LevelLiquidScene();

}  // namespace infra::render_internal
