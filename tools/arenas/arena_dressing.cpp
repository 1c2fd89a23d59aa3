#include "tools/arenas/arena_dressing.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/tile_type.h"
#include "tools/arenas/arena_art.h"

namespace zm_tools {
namespace {

using application::LayerPlane;
using application::MapLightType;
namespace art = arena_art;


// Lays the visual layer of one arena. Layers are made in drawing order; every
// piece is given by where it stands in the world.
class Dresser {
public:
    explicit Dresser(application::MapDocument& document) : doc_(document), visual_(document.visual) {
        visual_.layers.clear();
        visual_.decor.clear();
        visual_.lights.clear();
        visual_.assets.clear();
    }

    uint32_t Layer(const std::string& name, LayerPlane plane, float parallax, bool lit = false) {
        application::DecorLayer layer;
        layer.id = static_cast<uint32_t>(visual_.layers.size()) + 1;
        layer.name = name;
        layer.plane = plane;
        layer.parallax = parallax;
        layer.receivesLight = lit;
        visual_.layers.push_back(layer);
        return layer.id;
    }

    // Embeds a painted sprite; false when it does not encode.
    bool Picture(const std::string& id, const std::string& category, const zm_art::Canvas& canvas) {
        std::vector<unsigned char> png = zm_art::PngBytes(canvas);
        if (png.empty()) return false;
        application::MapAsset asset;
        asset.id = id;
        asset.name = id;
        asset.category = category;
        asset.attribution = "Zelmoran";
        asset.width = static_cast<uint32_t>(canvas.width());
        asset.height = static_cast<uint32_t>(canvas.height());
        asset.crc = static_cast<uint32_t>(crc32(0, png.data(), static_cast<uInt>(png.size())));
        asset.data = std::make_shared<const std::vector<uint8_t>>(png.begin(), png.end());
        visual_.assets.push_back(std::move(asset));
        return true;
    }

    // An asset the renderer knows by its id alone: markers, moss and growth.
    void Named(const std::string& id, const std::string& category) {
        application::MapAsset asset;
        asset.id = id;
        asset.name = id;
        asset.category = category;
        asset.attribution = "Zelmoran";
        visual_.assets.push_back(std::move(asset));
    }

    application::MapDecor& Decor(uint32_t layer, const std::string& asset, float x, float y, float w, float h,
                                 uint32_t tint = 0xFFFFFFFFu) {
        application::MapDecor decor;
        decor.layer = layer;
        decor.surface.asset = asset;
        decor.surface.tint = tint;
        decor.position = {x, y};
        decor.size = {w, h};
        visual_.decor.push_back(std::move(decor));
        return visual_.decor.back();
    }

    // A sprite of height `h` standing on the surface whose top is `top`.
    application::MapDecor& Standing(uint32_t layer, const std::string& asset, float x, float top, float w, float h,
                                    uint32_t tint = 0xFFFFFFFFu) {
        return Decor(layer, asset, x, top - h * 0.5f, w, h, tint);
    }

    // A sprite of height `h` hanging from the underside at `bottom`.
    application::MapDecor& Hanging(uint32_t layer, const std::string& asset, float x, float bottom, float w, float h,
                                   float sway) {
        application::MapDecor& decor = Decor(layer, asset, x, bottom + h * 0.5f, w, h);
        decor.sway = sway;
        return decor;
    }

    void Light(float x, float y, float radius, float intensity, uint32_t colour, MapLightType type) {
        application::MapLight light;
        light.position = {x, y};
        light.radius = radius;
        light.intensity = intensity;
        light.color = colour;
        light.type = type;
        visual_.lights.push_back(light);
    }

    // Moss cushions along a surface top from x0 to x1.
    void Moss(uint32_t layer, float x0, float x1, float top) {
        for (float x = x0 + 20.0f; x + 20.0f <= x1; x += 40.0f) Decor(layer, kMossAsset, x, top, 48.0f, 20.0f);
    }

    // Stone pages on every solid and unhookable shape, each with its own seed.
    void Stone(float edgeDepth, uint32_t seed) {
        visual_.appearances.resize(doc_.map.shapes.size());
        for (size_t i = 0; i < doc_.map.shapes.size(); ++i) {
            const uint8_t type = doc_.map.shapes[i].type;
            if (type != static_cast<uint8_t>(core::TileType::Solid) &&
                type != static_cast<uint8_t>(core::TileType::NoHook)) {
                continue;
            }
            application::TerrainMaterial& m = visual_.appearances[i].material;
            m.kind = 1;
            m.enabled = true;
            m.edgeDepth = edgeDepth;
            m.seed = seed + static_cast<uint32_t>(i) * 7u;
        }
    }

    application::MapVisual& Visual() { return visual_; }

    // Where an item of a layer at `parallax` must sit to show at world point
    // `at` while the camera looks at the arena's usual view centre.
    core::Vec2 Far(float parallax, core::Vec2 at) const {
        return {at.x - (1.0f - parallax) * viewCentre.x, at.y - (1.0f - parallax) * viewCentre.y};
    }

    // A far item of a layer at `parallax` that shows at world point `at`.
    application::MapDecor& FarDecor(uint32_t layer, float parallax, const char* asset, core::Vec2 at, float w, float h,
                                    uint32_t tint = 0xFFFFFFFFu) {
        const core::Vec2 p = Far(parallax, at);
        return Decor(layer, asset, p.x, p.y, w, h, tint);
    }

    core::Vec2 viewCentre{0.0f, 0.0f};

private:
    application::MapDocument& doc_;
    application::MapVisual& visual_;
};

// Assets every arena shares: the brazier, the moss and its growth, water.
bool SharedAssets(Dresser& d, const art::Palette& palette, uint32_t seed) {
    d.Named(kGrowthAsset, "ZIV5 - Vegetation");
    return d.Picture(kBrazierAsset, "ZIV5 - Props", art::Brazier(256, 142, seed)) &&
           d.Picture(kMossAsset, "ZIV5 - Vegetation", art::MossCushion(48, 20, palette, seed + 1)) &&
           d.Picture(kWaterBasinAsset, "Liquids", art::Clear(16)) &&
           d.Picture(kWaterLevelAsset, "Liquids", art::Clear(16)) && d.Picture(kWaterDripAsset, "Liquids", art::Clear(16));
}

// The brazier at floor x on the surface whose top is `top`. It brings its
// own warm lights at the hearth: a map light of its own there would double
// the light passes' work for a glow the eye does not tell apart.
void BrazierAt(Dresser& d, uint32_t layer, float x, float top) {
    d.Standing(layer, kBrazierAsset, x, top, 160.0f, 89.0f);
}

}  // namespace

bool DressClassicArena(application::MapDocument& document) {
    const float w = static_cast<float>(document.map.width) * 32.0f;
    const auto mirror = [w](float x) { return w - x; };
    constexpr float kFloorTop = 1792.0f;
    Dresser d(document);
    const art::Palette p = art::MoonlitRuin();
    if (!SharedAssets(d, p, 0x51A7u)) return false;
    if (!d.Picture("ziv5-moon", "ZIV5 - Sky", art::Orb(384, p, 0x3001u)) ||
        !d.Picture("ziv5-far-ruins", "ZIV5 - Sky", art::RuinSkyline(1024, 448, p, 0x3002u)) ||
        !d.Picture("ziv5-column", "ZIV5 - Ruin", art::BrokenColumn(128, 512, p, 0x3003u)) ||
        !d.Picture("ziv5-mist", "ZIV5 - Atmosphere", art::MistBand(512, 128, p, 0x3004u)) ||
        !d.Picture("ziv5-moonbeam", "ZIV5 - Atmosphere", art::LightShaft(256, 512, p)) ||
        !d.Picture(kCherryTreeAsset, "ZIV5 - Trees", art::CherryTree(512, p, 0x3005u)) ||
        !d.Picture("ziv5-ivy", "ZIV5 - Foliage", art::HangingVine(64, 256, p, 0x3006u)) ||
        !d.Picture("ziv5-fern", "ZIV5 - Foliage", art::FernTuft(128, 64, p, 0x3007u))) {
        return false;
    }
    application::MapVisual& v = d.Visual();
    v.customBackground = true;
    v.backgroundTop = 0x070C1CFFu;
    v.backgroundBottom = 0x1C2745FFu;
    v.ambience = 1;  // motes, drawn as the living world's dust
    v.ambienceDensity = 0.22f;
    v.ambienceSpeed = 0.6f;
    v.rimStyle.width = 2.0f;
    v.rimStyle.brightness = 1.1f;
    d.Stone(12.0f, 0x2A0u);

    const uint32_t sky = d.Layer("Sky", LayerPlane::Background, 0.08f);
    const uint32_t farRuins = d.Layer("Far ruins", LayerPlane::Background, 0.3f);
    const uint32_t colonnade = d.Layer("Colonnade", LayerPlane::Background, 0.65f, true);
    const uint32_t mist = d.Layer("ZIV5 - Atmosphere - Mist", LayerPlane::Background, 0.8f);
    const uint32_t beams = d.Layer("ZIV5 - Atmosphere - Moonbeams", LayerPlane::Background, 0.9f);
    const uint32_t ruin = d.Layer("Ruin decor", LayerPlane::Terrain, 1.0f, true);
    const uint32_t fire = d.Layer("Braziers", LayerPlane::Terrain, 1.0f);
    const uint32_t moss = d.Layer("Moss", LayerPlane::Terrain, 1.0f);
    const uint32_t water = d.Layer("Water", LayerPlane::Terrain, 1.0f);
    const uint32_t front = d.Layer("Foreground ferns", LayerPlane::Foreground, 1.0f);

    // Far layers are placed for the usual view, around the middle of the
    // floors' height: the moon up to the right, a far skyline of arcades
    // along the horizon, the old hall's columns between the tiers.
    d.viewCentre = {w * 0.5f, 1300.0f};
    d.FarDecor(sky, 0.08f, "ziv5-moon", {2400.0f, 1020.0f}, 340.0f, 340.0f);
    for (int i = 0; i < 5; ++i) {
        d.FarDecor(farRuins, 0.3f, "ziv5-far-ruins", {static_cast<float>(i) * 960.0f, 1640.0f}, 1000.0f, 640.0f,
                   0x2E3C60FFu)
            .flipX = (i % 2) == 1;
    }
    for (int i = 0; i < 8; ++i) {
        const float x = 260.0f + 470.0f * static_cast<float>(i);
        d.FarDecor(colonnade, 0.65f, "ziv5-column", {x, 1832.0f - 300.0f}, 120.0f, 600.0f, 0x56627EFFu).flipX = i >= 4;
    }
    // Mist low along the floors and over the pit, a thinner band higher up.
    for (int i = 0; i < 4; ++i) {
        const float x = 480.0f + 960.0f * static_cast<float>(i);
        d.FarDecor(mist, 0.8f, "ziv5-mist", {x, 1770.0f}, 1100.0f, 170.0f, 0xB8C8E8FFu).flipX = (i % 2) == 0;
        if (i % 2 == 1) d.FarDecor(mist, 0.8f, "ziv5-mist", {x + 300.0f, 1000.0f}, 800.0f, 120.0f, 0xA8B8DCFFu);
    }
    // Moonlight slanting in from the upper right.
    for (const float x : {2500.0f, 1300.0f}) d.FarDecor(beams, 0.9f, "ziv5-moonbeam", {x, 900.0f}, 400.0f, 1000.0f);

    // Cherry trees: one on the left floor by the pit, its crown under the
    // bridge's height, and one on each corner ledge over the pools.
    d.Standing(ruin, kCherryTreeAsset, 1440.0f, kFloorTop, 460.0f, 460.0f);
    d.Standing(ruin, kCherryTreeAsset, 262.0f, 1664.0f, 340.0f, 340.0f);
    d.Standing(ruin, kCherryTreeAsset, mirror(262.0f), 1664.0f, 340.0f, 340.0f).flipX = true;
    // Ivy hanging from the ceiling pillars, the crossbar and the platform edges.
    for (const float x : {712.0f, 760.0f, 1512.0f, 1560.0f}) {
        d.Hanging(ruin, "ziv5-ivy", x, x < 1000.0f ? 448.0f : 352.0f, 40.0f, 170.0f, 5.0f);
        d.Hanging(ruin, "ziv5-ivy", mirror(x), x < 1000.0f ? 448.0f : 352.0f, 40.0f, 150.0f, 5.0f).flipX = true;
    }
    for (const float x : {1690.0f, 1780.0f, 2060.0f, 2150.0f}) d.Hanging(ruin, "ziv5-ivy", x, 448.0f, 36.0f, 130.0f, 4.0f);
    for (const float x : {470.0f, 930.0f, 90.0f, 1110.0f, 1450.0f}) {
        const float bottom = x < 400.0f ? 1184.0f : x < 1000.0f ? 1504.0f : 1248.0f;
        d.Hanging(ruin, "ziv5-ivy", x, bottom, 32.0f, 110.0f, 4.0f);
        d.Hanging(ruin, "ziv5-ivy", mirror(x), bottom, 32.0f, 110.0f, 4.0f).flipX = true;
    }

    // Braziers: on the corner ledges, the upper platforms and the centre
    // platform under the crossbar.
    for (const auto& [x, top] : {std::pair{112.0f, 1664.0f}, std::pair{1800.0f, 1024.0f}, std::pair{600.0f, 832.0f}}) {
        BrazierAt(d, fire, x, top);
        BrazierAt(d, fire, mirror(x), top);
    }
    // A smaller one on each low cover, over the pool's end.
    for (const float x : {1216.0f, mirror(1216.0f)}) {
        d.Standing(fire, kBrazierAsset, x, 1728.0f, 120.0f, 67.0f);
    }

    // Moss over the upper faces of the floors, ledges and platforms; the
    // plants it grows follow it.
    const struct {
        float x0, x1, top;
    } mossed[] = {{1260, 1650, kFloorTop}, {64, 320, 1664}, {460, 950, 1472}, {64, 440, 1152},
                  {1100, 1460, 1216},      {330, 820, 832}, {520, 1180, kFloorTop}};
    for (const auto& m : mossed) {
        d.Moss(moss, m.x0, m.x1, m.top);
        d.Moss(moss, mirror(m.x1), mirror(m.x0), m.top);
    }
    d.Moss(moss, 1740.0f, 2100.0f, 1024.0f);

    // Pools in the hollows between the ramps and the low cover, filled to
    // 22 units and fed by drips from the platforms above. Each basin reaches
    // over the ramp's foot and the cover's face that hold the water in.
    for (const float side : {1.0f, -1.0f}) {
        const float x = side > 0.0f ? 840.0f : mirror(840.0f);
        d.Decor(water, kWaterBasinAsset, x, 1760.0f, 800.0f, 64.0f);
        d.Decor(water, kWaterLevelAsset, x, 1770.0f, 16.0f, 16.0f);
        d.Decor(water, kWaterDripAsset, x - 150.0f * side, 1510.0f, 8.0f, 8.0f);
        d.Decor(water, kWaterDripAsset, x + 90.0f * side, 1510.0f, 8.0f, 8.0f);
    }

    // Fern tufts along the front edges, low enough to keep the robots in view.
    for (float x = 100.0f; x < 1640.0f; x += 190.0f) {
        if (x > 500.0f && x < 1200.0f) continue;  // the pools
        d.Decor(front, "ziv5-fern", x, kFloorTop + 10.0f, 110.0f, 56.0f).sway = 3.0f;
        d.Decor(front, "ziv5-fern", mirror(x), kFloorTop + 10.0f, 110.0f, 56.0f).sway = 3.0f;
    }

    // Cool moonlight pooled on the water and under the bridge; the moon's
    // own glow is in its picture, wide relief light over the hall would cost
    // the light passes more than the braziers together.
    d.Light(840.0f, 1740.0f, 320.0f, 0.35f, 0x9AB0F0FFu, MapLightType::Halo);
    d.Light(mirror(840.0f), 1740.0f, 320.0f, 0.35f, 0x9AB0F0FFu, MapLightType::Halo);
    d.Light(1920.0f, 1400.0f, 360.0f, 0.3f, 0x9AB0F0FFu, MapLightType::Halo);
    return true;
}

bool DressDuelArena(application::MapDocument& document) {
    const float w = static_cast<float>(document.map.width) * 32.0f;
    const auto mirror = [w](float x) { return w - x; };
    constexpr float kFloorTop = 1152.0f;
    Dresser d(document);
    const art::Palette p = art::EmberDusk();
    if (!SharedAssets(d, p, 0x61B3u)) return false;
    if (!d.Picture("traverse-sun", "Traverse - Sky", art::Orb(384, p, 0x4001u)) ||
        !d.Picture("traverse-far-ruins", "Traverse - Sky", art::RuinSkyline(1024, 448, p, 0x4002u)) ||
        !d.Picture("traverse-column", "Traverse - Ruin", art::BrokenColumn(128, 512, p, 0x4003u)) ||
        !d.Picture("traverse-haze", "Traverse - Atmosphere", art::MistBand(512, 128, p, 0x4004u)) ||
        !d.Picture("traverse-vine", "Traverse - Foliage", art::HangingVine(64, 256, p, 0x4006u)) ||
        !d.Picture("traverse-fern", "Traverse - Foliage", art::FernTuft(128, 64, p, 0x4007u))) {
        return false;
    }
    application::MapVisual& v = d.Visual();
    v.customBackground = true;
    v.backgroundTop = 0x1A0E22FFu;
    v.backgroundBottom = 0x6A3030FFu;
    v.ambience = 4;  // sparks
    v.ambienceDensity = 0.16f;
    v.ambienceSpeed = 0.8f;
    d.Stone(10.0f, 0x3B0u);

    const uint32_t sky = d.Layer("Sky", LayerPlane::Background, 0.06f);
    const uint32_t farRuins = d.Layer("Far ruins", LayerPlane::Background, 0.3f);
    const uint32_t columns = d.Layer("Gateposts", LayerPlane::Background, 0.7f, true);
    const uint32_t haze = d.Layer("ZIV5 - Atmosphere - Haze", LayerPlane::Background, 0.85f);
    const uint32_t ruin = d.Layer("Crossing decor", LayerPlane::Terrain, 1.0f, true);
    const uint32_t fire = d.Layer("Braziers", LayerPlane::Terrain, 1.0f);
    const uint32_t moss = d.Layer("Moss", LayerPlane::Terrain, 1.0f);
    const uint32_t water = d.Layer("Water", LayerPlane::Terrain, 1.0f);
    const uint32_t front = d.Layer("Foreground ferns", LayerPlane::Foreground, 1.0f);

    // A low sun setting behind the crossing, the far ruins black against it,
    // placed for the usual view over the floors.
    d.viewCentre = {w * 0.5f, 1000.0f};
    d.FarDecor(sky, 0.06f, "traverse-sun", {w * 0.5f, 1020.0f}, 560.0f, 560.0f);
    for (int i = 0; i < 4; ++i) {
        d.FarDecor(farRuins, 0.3f, "traverse-far-ruins", {static_cast<float>(i) * 900.0f - 60.0f, 1180.0f}, 1000.0f,
                   640.0f, 0x3A2030FFu)
            .flipX = (i % 2) == 1;
    }
    for (const float x : {300.0f, 760.0f}) {
        d.FarDecor(columns, 0.7f, "traverse-column", {x, kFloorTop + 40.0f - 260.0f}, 130.0f, 520.0f, 0x7A6068FFu);
        d.FarDecor(columns, 0.7f, "traverse-column", {mirror(x), kFloorTop + 40.0f - 260.0f}, 130.0f, 520.0f,
                   0x7A6068FFu)
            .flipX = true;
    }
    // Haze rising out of the pit and drifting over the island.
    d.FarDecor(haze, 0.85f, "traverse-haze", {w * 0.5f, 1180.0f}, 1300.0f, 260.0f, 0xFFC8A0FFu);
    d.FarDecor(haze, 0.85f, "traverse-haze", {w * 0.5f - 500.0f, 820.0f}, 900.0f, 160.0f, 0xE8B090FFu);
    d.FarDecor(haze, 0.85f, "traverse-haze", {w * 0.5f + 500.0f, 700.0f}, 900.0f, 160.0f, 0xE8B090FFu).flipX = true;

    // Vines from the swing beams and the raised platforms.
    for (const float x : {968.0f, 1016.0f}) {
        d.Hanging(ruin, "traverse-vine", x, 576.0f, 36.0f, 150.0f, 5.0f);
        d.Hanging(ruin, "traverse-vine", mirror(x), 576.0f, 36.0f, 150.0f, 5.0f).flipX = true;
    }
    for (const float x : {290.0f, 470.0f, 610.0f}) {
        d.Hanging(ruin, "traverse-vine", x, 864.0f, 30.0f, 100.0f, 4.0f);
        d.Hanging(ruin, "traverse-vine", mirror(x), 864.0f, 30.0f, 100.0f, 4.0f).flipX = true;
    }
    for (const float x : {1110.0f, 1270.0f, 1450.0f}) d.Hanging(ruin, "traverse-vine", x, 928.0f, 30.0f, 110.0f, 4.0f);

    // A brazier on each floor by the pit's edge, one each side of the island.
    BrazierAt(d, fire, 760.0f, kFloorTop);
    BrazierAt(d, fire, mirror(760.0f), kFloorTop);
    BrazierAt(d, fire, 1140.0f, 896.0f);
    BrazierAt(d, fire, mirror(1140.0f), 896.0f);

    for (const auto& [x0, x1, top] : {std::tuple{260.0f, 570.0f, kFloorTop}, std::tuple{270.0f, 630.0f, 832.0f}}) {
        d.Moss(moss, x0, x1, top);
        d.Moss(moss, mirror(x1), mirror(x0), top);
    }
    d.Moss(moss, 1180.0f, 1380.0f, 896.0f);

    // Dark water over the pit's floor, and drips from the island.
    d.Decor(water, kWaterBasinAsset, w * 0.5f, 1190.0f, 960.0f, 96.0f);
    d.Decor(water, kWaterLevelAsset, w * 0.5f, 1190.0f, 16.0f, 16.0f);
    d.Decor(water, kWaterDripAsset, 1200.0f, 934.0f, 8.0f, 8.0f);
    d.Decor(water, kWaterDripAsset, 1360.0f, 934.0f, 8.0f, 8.0f);

    for (const float x : {150.0f, 420.0f, 700.0f}) {
        d.Decor(front, "traverse-fern", x, kFloorTop + 10.0f, 100.0f, 52.0f).sway = 3.0f;
        d.Decor(front, "traverse-fern", mirror(x), kFloorTop + 10.0f, 100.0f, 52.0f).sway = 3.0f;
    }

    // The sunset's last light over the pit; the sun's glow is in its picture.
    d.Light(w * 0.5f, 1150.0f, 420.0f, 0.4f, 0xFF8850FFu, MapLightType::Halo);
    return true;
}

bool DressTutorialCourse(application::MapDocument& document) {
    constexpr float kFloorTop = 1000.0f;
    constexpr float kRoomPitch = 1280.0f;
    Dresser d(document);
    const art::Palette p = art::PaleMorning();
    if (!SharedAssets(d, p, 0x71C5u)) return false;
    if (!d.Picture("course-far-ruins", "Course - Sky", art::RuinSkyline(1024, 448, p, 0x5002u)) ||
        !d.Picture("course-mist", "Course - Atmosphere", art::MistBand(512, 128, p, 0x5004u)) ||
        !d.Picture("course-fern", "Course - Foliage", art::FernTuft(128, 64, p, 0x5007u))) {
        return false;
    }
    application::MapVisual& v = d.Visual();
    v.customBackground = true;
    v.backgroundTop = 0x22344EFFu;
    v.backgroundBottom = 0x4A6684FFu;
    d.Stone(10.0f, 0x4C0u);
    // What kills at the bottom of the gaps is not drawn: a gap stays open
    // onto the dark below the course.
    for (size_t i = 0; i < document.map.shapes.size(); ++i) {
        if (document.map.shapes[i].type == static_cast<uint8_t>(core::TileType::Death)) {
            v.appearances[i].fillColor = 0x0B121C00u;
        }
    }

    const uint32_t far = d.Layer("Far ruins", LayerPlane::Background, 0.4f);
    const uint32_t mist = d.Layer("ZIV5 - Atmosphere - Mist", LayerPlane::Background, 0.8f);
    const uint32_t fire = d.Layer("Braziers", LayerPlane::Terrain, 1.0f);
    const uint32_t moss = d.Layer("Moss", LayerPlane::Terrain, 1.0f);
    const uint32_t front = d.Layer("Foreground ferns", LayerPlane::Foreground, 1.0f);

    // Each room a calm backdrop: far ruins low behind the floor, a little
    // mist, one brazier by the entry wall, moss along the floor's edges; the
    // middle of every room, where the lesson happens, stays plain.
    // The far layers follow the camera along the course at their own pace:
    // their items are laid out in the layer's own coordinates.
    for (int i = -1; i < 5; ++i) {
        const float x = static_cast<float>(i) * 900.0f;
        d.Decor(far, "course-far-ruins", x, 960.0f - 0.6f * 900.0f, 1000.0f, 560.0f, 0x6C82A0FFu).flipX = (i % 2) != 0;
    }
    for (int i = -1; i < 9; ++i) {
        // Thin, so the lesson's robot and markers read through it.
        d.Decor(mist, "course-mist", static_cast<float>(i) * 800.0f, 950.0f - 0.2f * 900.0f, 1100.0f, 160.0f,
                0xE8F0FFFFu)
            .surface.opacity = 0.4f;
    }
    for (int room = 0; room < 5; ++room) {
        const float left = static_cast<float>(room) * kRoomPitch + 40.0f;
        BrazierAt(d, fire, left + 150.0f, kFloorTop);
        // The first room's floor has its first gap where the others have
        // this moss, and the third room's floor its gap just after it.
        const float mossLeft = room == 0 ? left + 440.0f : room == 2 ? left + 200.0f : left + 240.0f;
        d.Moss(moss, mossLeft, mossLeft + 180.0f, kFloorTop);
        // The second room ends on the higher ground of its step; the first
        // room's second gap ends at 1080.
        const float endTop = room == 1 ? kFloorTop - 200.0f : kFloorTop;
        d.Moss(moss, left + (room == 0 ? 1090.0f : 1000.0f), left + 1200.0f, endTop);
        d.Decor(front, "course-fern", left + 1120.0f, endTop + 10.0f, 100.0f, 52.0f).sway = 3.0f;
    }
    return true;
}

}  // namespace zm_tools
