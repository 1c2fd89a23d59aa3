#pragma once

// The visual layer of a map: how it looks, as opposed to what collides
// (core::GameMap). Colours are 0xRRGGBBAA, angles degrees, sizes world units.
// Nothing here clamps or checks values; the visual validation does that
// before a loaded layer is accepted.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/vec2.h"

namespace application {

// Look of the rim drawn along exposed terrain edges.
struct TerrainRimStyle {
    bool enabled = true;
    float width = 1.5f;
    float brightness = 1.0f;
    // Edges facing negative x are darkened toward this factor.
    float minimumShade = 0.75f;
    uint32_t solidColor = 0x7AAA94FFu;
    uint32_t noHookColor = 0x9B87B0FFu;
};

// An image laid on a shape, a decor item or a template shape.
struct MapSurface {
    std::string asset;  // asset id; empty = no image
    core::Vec2 scale{1.0f, 1.0f};
    core::Vec2 offset{0.0f, 0.0f};
    float rotation = 0.0f;
    float opacity = 1.0f;
    uint32_t tint = 0xFFFFFFFFu;
    bool enabled = true;
};

// Generated stone look of a shape; the stone generator gives it meaning.
struct TerrainMaterial {
    uint8_t kind = 0;  // 1 generated stone pages, 2 filled with `color`
    float cellSize = 32.0f;
    bool detailEnabled = false;
    float detailSize = 128.0f;
    float detailStrength = 1.0f;
    bool enabled = false;
    std::string primaryAsset;
    std::string secondaryAsset;
    float edgeDepth = 12.0f;
    float spikeSpacing = 96.0f;
    float toneA = 0.55f;
    float toneB = 0.25f;
    float toneC = 0.4f;
    float spikeJitter = 0.16f;
    uint32_t seed = 1;
    uint32_t color = 0x9DB7D0FFu;

    // Field by field; floats by value, so a NaN never compares equal.
    bool operator==(const TerrainMaterial& other) const;
};

// Look of one collision shape; entry i of MapVisual::appearances belongs to shape i.
struct ShapeAppearance {
    uint32_t fillColor = 0;  // 0 lets the renderer pick the colour of the shape's kind
    MapSurface surface;
    uint32_t surfaceValue = 0;  // kept and written with the surface
    TerrainMaterial material;
    uint32_t stoneLink = 0;  // shapes with one link share their stones; 0 = none
};

// One embedded PNG or JPEG image. Its bytes are immutable and shared by copies.
struct MapAsset {
    std::string id;
    std::string name;
    std::string category = "Imported";
    std::string attribution = "User supplied";
    bool assetFlag = false;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t crc = 0;  // zlib CRC-32 of the bytes
    std::shared_ptr<const std::vector<uint8_t>> data;
};

enum class LayerPlane : uint8_t {
    Background = 0,
    Terrain = 1,
    Foreground = 2,
};

struct DecorLayer {
    uint32_t id = 1;
    std::string name;
    LayerPlane plane = LayerPlane::Background;
    bool visible = true;
    bool auxiliaryFlag = false;  // kept and written
    bool hiddenInGame = false;
    float parallax = 1.0f;
    bool receivesLight = false;
    bool lightingDetail = true;
    float lightOpacity = 1.0f;
    float lightGain = 1.0f;
    float lightMix = 0.0f;
    uint32_t lightColor = 0x0A1227FFu;
};

// One placed sprite.
struct MapDecor {
    uint32_t layer = 1;
    MapSurface surface;
    core::Vec2 position{0.0f, 0.0f};  // centre
    core::Vec2 size{128.0f, 128.0f};
    float rotation = 0.0f;
    bool flipX = false;
    bool flipY = false;
    uint32_t tag = 0;  // kept and written
    float sway = 0.0f;  // wind sway amplitude in degrees
};

// One vector stroke, or an area when closed and filled.
struct MapDrawing {
    uint32_t layer = 1;
    uint32_t color = 0xFFFFFFFFu;
    float width = 8.0f;
    bool closed = false;
    bool filled = false;
    std::vector<core::Vec2> points;
};

enum class MapLightType : uint8_t {
    Relief = 0,
    Halo = 1,
};

// Position, radius, intensity and colour start at zero, which no valid map
// holds: whoever creates a light must set them.
struct MapLight {
    core::Vec2 position{0.0f, 0.0f};
    float radius = 0.0f;
    float intensity = 0.0f;
    uint32_t color = 0;
    bool enabled = true;
    MapLightType type = MapLightType::Relief;
    uint32_t layer = 0;  // 0 = a static map light, else the decor layer it belongs to
    bool layerOption = true;  // kept and written with `layer`
};

// The three decor layers of a new visual layer.
std::vector<DecorLayer> DefaultDecorLayers();

struct MapVisual {
    TerrainRimStyle rimStyle;
    std::vector<ShapeAppearance> appearances;
    std::vector<MapAsset> assets;
    std::vector<DecorLayer> layers = DefaultDecorLayers();
    std::vector<MapDecor> decor;
    std::vector<MapDrawing> drawings;
    std::vector<MapLight> lights;
    bool customBackground = false;
    uint32_t backgroundTop = 0x152539FFu;
    uint32_t backgroundBottom = 0x080E19FFu;
    std::string backgroundImage;  // asset id; empty = none
    uint8_t ambience = 0;  // particle kind 0..4, 0 = none
    float ambienceDensity = 0.2f;
    float ambienceSpeed = 1.0f;

    // The appearance of shape i, or one process-wide default appearance when
    // the list is shorter: readers that cannot rely on the list matching the
    // shapes go through here.
    const ShapeAppearance& Shape(size_t index) const;
};

// Caps of the visual layer that the model and the map files share.
inline constexpr size_t kMaxMapAssets = 66;
inline constexpr size_t kMaxDecorLayers = 32;
inline constexpr size_t kMaxMapDecor = 8192;
inline constexpr size_t kMaxMapDrawings = 4096;
inline constexpr size_t kMaxMapAssetBytes = 2u * 1024u * 1024u;
inline constexpr uint32_t kMaxMapImageSide = 2048;

}  // namespace application
