/*
 * Builds vector map documents whose shapes carry a look, so the terrain builders can run on known
 * geometry. Hand-made cases pair boxes with looks from two small helpers, and a shape's place in
 * the list becomes the index the tests use for it. Larger maps come from a seeded generator that
 * gives the same document for the same count on every run. A measuring helper sums the triangles a
 * builder puts out.
 */
#pragma once

// Small vector maps with appearances for the terrain geometry tests.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "application/map_document.h"
#include "tests/maps/map_fixtures.h"

namespace terrain_fixtures {

using map_fixtures::Box;

struct Placed {
    core::MapShape shape;
    application::ShapeAppearance look;
};

inline application::MapDocument DocumentOf(std::vector<Placed> shapes) {
    application::MapDocument doc = map_fixtures::VectorDocument();
    // A shape the document refuses is reported here, since its absence would shift the index of
    // each shape after it.
    for (Placed& p : shapes) EXPECT_TRUE(doc.AddShape(p.shape, p.look));
    return doc;
}

// A band material of the shared kind, optionally with its own image.
inline application::ShapeAppearance Banded(float depth = 12.0f, std::string bandImage = "",
                                           std::string surface = "") {
    application::ShapeAppearance look;
    look.material.enabled = true;
    look.material.kind = 0;
    look.material.edgeDepth = depth;
    look.material.primaryAsset = std::move(bandImage);
    look.surface.asset = std::move(surface);
    return look;
}

inline application::ShapeAppearance Surfaced(std::string name, float opacity = 1.0f) {
    application::ShapeAppearance look;
    look.surface.asset = std::move(name);
    look.surface.opacity = opacity;
    return look;
}

// Sums each triangle without its sign, so winding does not matter, but overlapping triangles count
// twice. Corners (0,0), (4,0), (0,3) give a cross product of 12 and an area of 6. One or two
// vertices left over at the end are ignored.
template <typename Vertex>
float TriangleArea(const std::vector<Vertex>& v) {
    float area = 0.0f;
    for (size_t i = 0; i + 2 < v.size(); i += 3) {
        area += std::fabs(core::Cross(v[i + 1].position - v[i].position, v[i + 2].position - v[i].position)) * 0.5f;
    }
    return area;
}

}  // namespace terrain_fixtures

namespace terrain_fixtures {

// Overlapping boxes, ledges and rocks with a few surfaces, band materials,
// spikes and death areas: every path of the builders, from a fixed seed.
inline application::MapDocument GeneratedDocument(size_t shapeCount) {
    application::MapDocument doc = map_fixtures::VectorDocument();
    uint32_t state = 0x2545F491u;
    // A xorshift step, which needs a nonzero state because zero would stay zero. Looks and shapes
    // share this one stream, so an added or removed draw changes everything generated after it.
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    // The result stays below hi: the largest draw is 9999 / 10000 of the way, so a width from
    // range(16, 200) is floored to 199 at most.
    auto range = [&](float lo, float hi) { return lo + (hi - lo) * static_cast<float>(next() % 10000) / 10000.0f; };
    const char* const names[] = {"", "moss", "rock", "sand"};
    // Counts the shapes the document holds, not the attempts, so a refused shape is followed by
    // another try.
    while (doc.map.shapes.size() < shapeCount) {
        const float x = std::floor(range(0, 1500));
        const float y = std::floor(range(0, 1500));
        const float w = std::floor(range(16, 200));
        const float h = std::floor(range(16, 120));
        core::MapShape s = Box(x, y, w, h, next() % 6 == 0 ? 2 : 1);
        if (next() % 3 == 0) {
            // An L whose quarter at greater x and y is cut out, which gives the builders a concave
            // corner.
            s.points = {{x, y}, {x + w, y}, {x + w, y + h * 0.5f}, {x + w * 0.5f, y + h * 0.5f},
                        {x + w * 0.5f, y + h}, {x, y + h}};
        } else if (next() % 4 == 0) {
            s.points = {{x, y + h * 0.5f}, {x + w * 0.4f, y}, {x + w, y + h * 0.2f}, {x + w * 0.8f, y + h}};
        }
        if (next() % 10 == 0) s.type = static_cast<uint8_t>(3 + next() % 3);
        application::ShapeAppearance look;
        look.surface.asset = names[next() % 4];
        look.surface.rotation = static_cast<float>(next() % 4) * 45.0f;
        look.surface.enabled = next() % 5 != 0;
        if (next() % 2 == 0) {
            look.material.enabled = true;
            look.material.kind = next() % 8 == 0 ? 2 : 0;
            look.material.edgeDepth = range(4, 20);
            if (next() % 3 == 0) look.material.primaryAsset = "band";
        }
        doc.AddShape(s, look);
    }
    application::MapAsset rock;
    rock.id = "rock";
    rock.width = 64;
    rock.height = 64;
    doc.visual.assets.push_back(rock);
    return doc;
}

}  // namespace terrain_fixtures
