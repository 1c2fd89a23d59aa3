#pragma once

// A generated arena of typical size for the terrain benchmarks: 4096 x 2048
// world units, 120 solid shapes (ledges, floors, rocks, a few unhookable),
// six 256 x 256 images, material bands on a third of the shapes. Same map
// for the same seed.

#include <cmath>
#include <cstdint>
#include <string>

#include "application/map_document.h"
#include "tests/render/known_map.h"

namespace render_fixtures {

inline constexpr float kTypicalWidth = 4096.0f;
inline constexpr float kTypicalHeight = 2048.0f;
inline constexpr size_t kTypicalShapes = 120;

inline application::MapDocument BuildTypicalMap(uint32_t seed = 0x9E3779B9u) {
    application::MapDocument doc = map_fixtures::VectorDocument();
    uint32_t state = seed;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    auto range = [&](float lo, float hi) { return lo + (hi - lo) * static_cast<float>(next() % 10000) / 10000.0f; };
    const char* const images[] = {"granite", "moss", "sand", "slate", "clay", "bands"};
    const Color colours[] = {{128, 128, 136, 255}, {80, 140, 70, 255}, {210, 190, 140, 255},
                             {70, 80, 100, 255},   {170, 100, 70, 255}, {150, 160, 190, 255}};
    for (size_t i = 0; i < 6; ++i) doc.visual.assets.push_back(ImageAsset(images[i], 256, 256, colours[i]));

    // A floor along the bottom, then ledges and rocks over the arena.
    size_t attempts = 0;
    while (doc.map.shapes.size() < kTypicalShapes && attempts++ < 10000) {
        const bool floor = doc.map.shapes.empty();
        core::MapShape shape;
        if (floor) {
            shape = map_fixtures::Box(0.0f, kTypicalHeight - 160.0f, kTypicalWidth, 160.0f, 1);
        } else {
            const float x = std::floor(range(0.0f, kTypicalWidth - 320.0f));
            const float y = std::floor(range(0.0f, kTypicalHeight - 260.0f));
            const float w = std::floor(range(80.0f, 400.0f));
            const float h = std::floor(range(40.0f, 170.0f));
            shape = map_fixtures::Box(x, y, w, h, next() % 7 == 0 ? 2 : 1);
            if (next() % 3 == 0) {
                shape.points = {{x, y + h * 0.4f}, {x + w * 0.3f, y}, {x + w, y + h * 0.1f},
                                {x + w * 0.9f, y + h}, {x + w * 0.2f, y + h * 0.9f}};
            }
        }
        application::ShapeAppearance look;
        look.surface.asset = images[next() % 5];
        if (doc.map.shapes.size() % 3 == 0) {
            look.material.enabled = true;
            look.material.kind = 0;
            look.material.edgeDepth = range(8.0f, 16.0f);
            if (next() % 2 == 0) look.material.primaryAsset = images[5];
        }
        doc.AddShape(shape, look);
    }
    return doc;
}

// The camera of the typical view: 1440 world units across a 1280-pixel
// window, looking at the middle of the arena down to its floor.
inline Camera2D TypicalCamera(int screenWidth, int screenHeight) {
    Camera2D camera{};
    camera.zoom = static_cast<float>(screenWidth) / 1440.0f;
    camera.offset = {screenWidth * 0.5f, screenHeight * 0.5f};
    camera.target = {kTypicalWidth * 0.5f, kTypicalHeight - 0.5f * static_cast<float>(screenHeight) / camera.zoom};
    return camera;
}

inline Rectangle ViewOf(const Camera2D& camera, int screenWidth, int screenHeight) {
    const float w = static_cast<float>(screenWidth) / camera.zoom;
    const float h = static_cast<float>(screenHeight) / camera.zoom;
    return Rectangle{camera.target.x - camera.offset.x / camera.zoom, camera.target.y - camera.offset.y / camera.zoom,
                     w, h};
}

}  // namespace render_fixtures
