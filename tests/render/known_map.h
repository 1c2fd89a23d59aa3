#pragma once

// A small vector map built in code whose pixels can be worked out by hand: a
// floor with an image, a platform with a textured material band, an
// unhookable block and a death area, under a rim style with a brightness
// below 1. Images are one-colour PNGs, so any texel has the image colour.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "application/map_document.h"
#include "core/map_bounds.h"
#include "raylib_core/raylib.h"
#include "tests/maps/map_fixtures.h"

namespace render_fixtures {

// Encoded PNG of one colour; needs no window.
inline std::shared_ptr<const std::vector<uint8_t>> OneColourPng(int width, int height, Color colour) {
    Image image = GenImageColor(width, height, colour);
    int size = 0;
    unsigned char* bytes = ExportImageToMemory(image, ".png", &size);
    UnloadImage(image);
    auto out = std::make_shared<std::vector<uint8_t>>(bytes, bytes + size);
    MemFree(bytes);
    return out;
}

inline application::MapAsset ImageAsset(const std::string& id, int width, int height, Color colour) {
    application::MapAsset asset;
    asset.id = id;
    asset.name = id;
    asset.width = static_cast<uint32_t>(width);
    asset.height = static_cast<uint32_t>(height);
    asset.data = OneColourPng(width, height, colour);
    return asset;
}

struct KnownMap {
    static constexpr core::MapBounds kFloor{0.0f, 160.0f, 320.0f, 240.0f};
    static constexpr core::MapBounds kPlatform{40.0f, 60.0f, 160.0f, 100.0f};
    static constexpr core::MapBounds kBlock{200.0f, 40.0f, 280.0f, 100.0f};
    static constexpr core::MapBounds kDeath{170.0f, 120.0f, 190.0f, 140.0f};
    static constexpr Color kStoneColour{200, 150, 100, 255};
    static constexpr Color kBandColour{60, 200, 90, 255};
    static constexpr uint32_t kFloorTint = 0xC0E0FFFFu;
    static constexpr float kBrightness = 0.9f;
    static constexpr float kBandDepth = 12.0f;
    size_t floor = 0;
    size_t platform = 1;
    size_t block = 2;
    size_t death = 3;
    // BuildKnownMap's starting point; a default document would first build a
    // 500 x 500 grid for nothing.
    application::MapDocument doc = map_fixtures::VectorDocument();
};

inline core::MapShape BoxOf(const core::MapBounds& b, uint8_t kind) {
    return map_fixtures::Box(b.minX, b.minY, b.maxX - b.minX, b.maxY - b.minY, kind);
}

inline KnownMap BuildKnownMap() {
    KnownMap known;
    application::MapDocument& doc = known.doc;
    doc.visual.rimStyle.brightness = KnownMap::kBrightness;

    application::ShapeAppearance floor;
    floor.surface.asset = "stone";
    floor.surface.tint = KnownMap::kFloorTint;
    doc.AddShape(BoxOf(KnownMap::kFloor, 1), floor);

    // A band of its own image, with every effect off so its pixels are the
    // material colour times the texel.
    application::ShapeAppearance platform;
    platform.material.enabled = true;
    platform.material.kind = 0;
    platform.material.edgeDepth = KnownMap::kBandDepth;
    platform.material.primaryAsset = "band";
    platform.material.toneA = 0.0f;
    platform.material.toneB = 0.0f;
    platform.material.toneC = 0.0f;
    platform.material.spikeJitter = 0.0f;
    doc.AddShape(BoxOf(KnownMap::kPlatform, 1), platform);

    doc.AddShape(BoxOf(KnownMap::kBlock, 2), application::ShapeAppearance{});
    doc.AddShape(BoxOf(KnownMap::kDeath, 3), application::ShapeAppearance{});

    doc.visual.assets.push_back(ImageAsset("stone", 64, 64, KnownMap::kStoneColour));
    doc.visual.assets.push_back(ImageAsset("band", 32, 32, KnownMap::kBandColour));
    return known;
}

}  // namespace render_fixtures
