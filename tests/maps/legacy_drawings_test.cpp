/*
 * Tests the rim strokes that Build derives from a map's shapes, and their removal from a
 * document's drawings. LegacyDocument makes the shared starting point: shapes first, then the
 * strokes Build gives for them, placed between two user drawings. The first test looks at the
 * strokes themselves. The second edits one detail at a time and expects RemoveLegacyDrawings to
 * take out the whole set or nothing. The last sends the document through SerializeMap and
 * DeserializeMap.
 */
#include "infra/maps/rims/legacy_drawings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "infra/maps/map_files.h"
#include "tests/maps/map_fixtures.h"

namespace {

using application::MapDocument;
using application::MapDrawing;
using infra::map_rims::Build;
using infra::map_rims::RemoveLegacyDrawings;
using map_fixtures::Box;

// Differs from layer 3, which the user drawings take, so a drawing's layer tells the two kinds
// apart.
constexpr uint32_t kRimLayer = 7;

// A solid box and a no-hook box side by side, a separate solid box, a rim
// layer holding exactly the generated strokes, and a user drawing elsewhere.
MapDocument LegacyDocument() {
    MapDocument doc = map_fixtures::VectorDocument();
    // EXPECT rather than ASSERT, because ASSERT leaves by a plain return and this function returns
    // a value.
    EXPECT_TRUE(doc.AddShape(Box(0, 0, 64, 32), {}));
    EXPECT_TRUE(doc.AddShape(Box(64, 0, 32, 32, 2), {}));
    EXPECT_TRUE(doc.AddShape(Box(300, 0, 32, 32), {}));
    application::DecorLayer rims;
    rims.id = kRimLayer;
    rims.name = "Rebords et joints";
    rims.plane = application::LayerPlane::Terrain;
    rims.parallax = 1.0f;
    doc.visual.layers.push_back(rims);
    MapDrawing user;
    user.layer = 3;
    user.points = {{0, 0}, {5, 5}};
    doc.visual.drawings.push_back(user);
    // Build reads the finished map, so the shapes must be added before this line. The drawings end
    // up as user, 8 strokes, user: ten in all, with the strokes in Build's own order.
    for (MapDrawing& stroke : Build(doc.map, kRimLayer)) doc.visual.drawings.push_back(stroke);
    doc.visual.drawings.push_back(user);
    return doc;
}

TEST(LegacyDrawings, StrokesFollowThePassesAndTheNoHookRuns) {
    const MapDocument doc = LegacyDocument();
    // Strokes come pass by pass: indices 0 and 1 are pass 0, 2 to 4 are pass 1, and 5 to 7 are
    // pass 2. The index checks below rest on that order.
    const std::vector<MapDrawing> strokes = Build(doc.map, kRimLayer);
    // Two closed paths: pass 0 one stroke each; the mixed path splits into a
    // solid and a no-hook run in passes 1 and 2, the plain square does not.
    ASSERT_EQ(strokes.size(), 2u + 3u + 3u);
    for (const MapDrawing& s : strokes) {
        EXPECT_EQ(s.layer, kRimLayer);
        EXPECT_FALSE(s.filled);
    }
    EXPECT_EQ(strokes[0].width, 14.0f);
    EXPECT_TRUE(strokes[0].closed);
    // The touching boxes share one outline from (0, 0) to (96, 32): four corners, plus the two
    // points at x = 64 where one box meets the other.
    EXPECT_EQ(strokes[0].points.size(), 6u);
    EXPECT_EQ(strokes[0].color, 0x18243EFFu);
    int closed = 0;
    int noHook = 0;
    for (size_t i = 2; i < strokes.size(); ++i) {
        closed += strokes[i].closed ? 1 : 0;
        noHook += strokes[i].color == 0x786487FFu || strokes[i].color == 0xB9A0CCFFu ? 1 : 0;
    }
    EXPECT_EQ(closed, 2);  // the plain square in passes 1 and 2
    EXPECT_EQ(noHook, 2);
    EXPECT_EQ(strokes[2].width, 9.0f);
    EXPECT_EQ(strokes[5].width, 3.0f);
    // An open run ends on the point of the edge after it.
    for (size_t i = 2; i < strokes.size(); ++i) {
        if (!strokes[i].closed) {
            EXPECT_GE(strokes[i].points.size(), 3u);
        }
    }
    // Offsets grow toward the inside: pass 0 of the square at (300, 0) runs 9
    // units in from each side, its corners mitred.
    const MapDrawing& square = strokes[1];
    // The square spans 300 to 332 and 0 to 32, so its centre is (316, 16) and half its side is 16.
    // Moved in by 9, each corner lies 16 - 9 = 7 from the centre on both axes.
    ASSERT_EQ(square.points.size(), 4u);
    for (const core::Vec2& p : square.points) {
        EXPECT_NEAR(std::fabs(p.x - 316.0f), 7.0f, 1e-4f);
        EXPECT_NEAR(std::fabs(p.y - 16.0f), 7.0f, 1e-4f);
    }
}

TEST(LegacyDrawings, OnlyAnExactSetIsRemoved) {
    using Edit = std::function<void(MapDocument&)>;
    // Finds the k-th stroke of the rim layer: seen grows only on a layer match, so k = 0 skips the
    // user drawing in front. With k past the last stroke, the first drawing is returned instead.
    auto rimStroke = [](MapDocument& d, size_t k) -> MapDrawing& {
        size_t seen = 0;
        for (MapDrawing& drawing : d.visual.drawings) {
            if (drawing.layer == kRimLayer && seen++ == k) return drawing;
        }
        return d.visual.drawings.front();
    };
    const struct {
        const char* what;
        Edit edit;
        bool removed;
    } cases[] = {
        {"exact strokes", [](MapDocument&) {}, true},
        {"a point moved by 0.0005", [&](MapDocument& d) { rimStroke(d, 3).points[1].x += 0.0005f; }, true},
        {"a point moved by 0.01", [&](MapDocument& d) { rimStroke(d, 3).points[1].x += 0.01f; }, false},
        {"a colour changed", [&](MapDocument& d) { rimStroke(d, 0).color = 0x18243EFEu; }, false},
        {"a stroke filled", [&](MapDocument& d) { rimStroke(d, 7).filled = true; }, false},
        {"two strokes swapped", [&](MapDocument& d) { std::swap(rimStroke(d, 0), rimStroke(d, 1)); }, false},
        {"an extra user stroke", [](MapDocument& d) {
             MapDrawing extra;
             extra.layer = kRimLayer;
             extra.points = {{1, 1}, {2, 2}};
             d.visual.drawings.push_back(extra);
         }, false},
        {"a stroke missing", [&](MapDocument& d) {
             MapDrawing& last = rimStroke(d, 7);
             // The distance from data() turns the reference into an index, from which erase gets
             // its iterator.
             d.visual.drawings.erase(d.visual.drawings.begin() + (&last - d.visual.drawings.data()));
         }, false},
        {"parallax 0.9", [](MapDocument& d) { d.visual.layers.back().parallax = 0.9f; }, false},
        {"foreground plane", [](MapDocument& d) { d.visual.layers.back().plane = application::LayerPlane::Foreground; }, false},
        {"another name", [](MapDocument& d) { d.visual.layers.back().name = "Rebords et joint"; }, false},
        {"terrain changed since", [](MapDocument& d) { EXPECT_TRUE(d.AddShape(Box(500, 0, 32, 32), {})); }, false},
    };
    for (const auto& c : cases) {
        MapDocument doc = LegacyDocument();
        c.edit(doc);
        const std::vector<MapDrawing> before = doc.visual.drawings;
        RemoveLegacyDrawings(doc);
        // The rim layer itself stays in both outcomes; only its strokes may go.
        EXPECT_EQ(doc.visual.layers.size(), 4u) << c.what;
        if (c.removed) {
            ASSERT_EQ(doc.visual.drawings.size(), 2u) << c.what;
            EXPECT_EQ(doc.visual.drawings[0].layer, 3u);
            EXPECT_EQ(doc.visual.drawings[1].layer, 3u);
        } else {
            EXPECT_EQ(doc.visual.drawings.size(), before.size()) << c.what;
        }
    }
    // An empty rim layer and a map without solid shapes are left alone.
    MapDocument empty = map_fixtures::VectorDocument();
    empty.visual.layers.push_back(LegacyDocument().visual.layers.back());
    EXPECT_TRUE(Build(empty.map, kRimLayer).empty());
    RemoveLegacyDrawings(empty);
    EXPECT_TRUE(empty.visual.drawings.empty());
}

TEST(LegacyDrawings, LoadingAContainerRemovesThemAndKeepsTheRevision) {
    MapDocument doc = LegacyDocument();
    doc.map.revision = 77;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(infra::SerializeMap(doc, bytes));
    MapDocument back;
    // Ten drawings go in and two come back, while the revision stays 77: dropping the strokes does
    // not count as an edit.
    ASSERT_TRUE(infra::DeserializeMap(back, bytes.data(), bytes.size()));
    EXPECT_EQ(back.map.revision, 77u);
    EXPECT_EQ(back.visual.drawings.size(), 2u);
    EXPECT_EQ(back.visual.layers.size(), 4u);
}

}  // namespace
