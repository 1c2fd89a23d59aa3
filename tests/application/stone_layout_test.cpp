/*
 * Checks two functions of an outline's terrain material: the layout that spreads a grid of stone
 * cells over the outline's bounding box, and the signature that hashes the material's fields into
 * a 64-bit key. The layout tests compare worked grids and then break one input at a time,
 * expecting a single fixed invalid value. The signature tests change one field at a time and
 * finally rebuild the hash by hand, byte for byte, with the project's writer.
 */
#include "application/stone_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "application/byte_io.h"
#include "application/terrain_material_signature.h"

namespace {

using application::LayoutStone;
using application::StoneLayout;
using application::TerrainMaterial;

// Size comes before position in the arguments, and the corners start at the smallest x and y.
std::vector<core::Vec2> Rect(float w, float h, float x = 0, float y = 0) {
    return {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
}

TerrainMaterial Cells(float size) {
    TerrainMaterial m;
    m.cellSize = size;
    return m;
}

// The invalid layout is all zeros except for a scale of 1, so a partly filled result does not pass
// as invalid.
bool Invalid(const StoneLayout& l) {
    return l.columns == 0 && l.rows == 0 && l.cellPixels == 0 && l.pixelWidth == 0 && l.pixelHeight == 0 &&
           l.originX == 0 && l.originY == 0 && l.width == 0 && l.height == 0 && l.worldUnitsPerPixel == 1;
}

TEST(StoneLayout, GridOverTheOutlineBox) {
    // 100 / 32 is 3.125, which takes 4 cells, yet the picture is 100 pixels wide and not 4 * 32:
    // it covers the box, and the last cells are cut off.
    const StoneLayout square = LayoutStone(Rect(100, 100, -50, 20), Cells(32));
    EXPECT_EQ(square.columns, 4);
    EXPECT_EQ(square.rows, 4);
    EXPECT_EQ(square.cellPixels, 32);
    EXPECT_EQ(square.pixelWidth, 100);
    EXPECT_EQ(square.pixelHeight, 100);
    EXPECT_EQ(square.originX, -50.0f);
    EXPECT_EQ(square.originY, 20.0f);
    EXPECT_EQ(square.worldUnitsPerPixel, 1.0f);

    // 105 / 10.5 gives 10 columns and 21 / 10.5 gives 2 rows. A cell takes a whole 11 pixels, so
    // the width is 10 * 11 = 110 and one pixel covers slightly less than one unit.
    const StoneLayout fractional = LayoutStone(Rect(105, 21), Cells(10.5f));
    EXPECT_EQ(fractional.cellPixels, 11);
    EXPECT_EQ(fractional.columns, 10);
    EXPECT_EQ(fractional.rows, 2);
    EXPECT_EQ(fractional.pixelWidth, 110);
    EXPECT_FLOAT_EQ(fractional.worldUnitsPerPixel, 10.5f / 11.0f);

    // 2048 x 32 cells is the most there may be; one more row is too many.
    EXPECT_FALSE(Invalid(LayoutStone(Rect(2048 * 8, 32 * 8), Cells(8))));
    EXPECT_TRUE(Invalid(LayoutStone(Rect(2048 * 8, 33 * 8), Cells(8))));
}

TEST(StoneLayout, AnythingOutOfRangeGivesTheInvalidLayout) {
    using Edit = std::function<void(std::vector<core::Vec2>&, TerrainMaterial&)>;
    // Each edit spoils one thing in an input that is otherwise accepted. The text with a NUL
    // passes its length explicitly, because a plain literal would end before that byte.
    const struct {
        const char* what;
        Edit edit;
    } cases[] = {
        {"two points", [](auto& o, auto&) { o.resize(2); }},
        {"513 points", [](auto& o, auto&) { o.resize(513, {5, 5}); }},
        {"zero width", [](auto& o, auto&) { o = Rect(0, 50); }},
        {"coordinate beyond 100,000", [](auto& o, auto&) { o[1].x = 100000.5f; }},
        {"infinite coordinate", [](auto& o, auto&) { o[2].y = INFINITY; }},
        {"kind 3", [](auto&, auto& m) { m.kind = 3; }},
        {"tint alpha below 0xFF", [](auto&, auto& m) { m.color = 0x9DB7D0FEu; }},
        {"seed 1,000,001", [](auto&, auto& m) { m.seed = 1000001; }},
        {"cell size 7.9", [](auto&, auto& m) { m.cellSize = 7.9f; }},
        {"detail size NaN", [](auto&, auto& m) { m.detailSize = NAN; }},
        {"edge depth 25", [](auto&, auto& m) { m.edgeDepth = 25; }},
        {"tone above 1", [](auto&, auto& m) { m.toneC = 1.01f; }},
        {"text with NUL", [](auto&, auto& m) { m.primaryAsset = std::string("a\0", 2); }},
        {"text of 257 bytes", [](auto&, auto& m) { m.secondaryAsset.assign(257, 'x'); }},
    };
    for (const auto& c : cases) {
        std::vector<core::Vec2> outline = Rect(100, 100);
        TerrainMaterial material;
        // Without this check, a base input that was already refused would make every case pass.
        ASSERT_FALSE(Invalid(LayoutStone(outline, material)));
        c.edit(outline, material);
        EXPECT_TRUE(Invalid(LayoutStone(outline, material))) << c.what;
    }
}

TEST(TerrainMaterialSignature, EveryFieldTakesPartAndEqualMaterialsAgree) {
    const TerrainMaterial base;
    EXPECT_EQ(application::TerrainMaterialSignature(base), application::TerrainMaterialSignature(TerrainMaterial{}));
    using Edit = std::function<void(TerrainMaterial&)>;
    // One edit per field, each moving it off its default. A field added to the material needs its
    // own entry, since the loop can't notice a missing one.
    const Edit edits[] = {
        [](auto& m) { m.enabled = true; },       [](auto& m) { m.kind = 1; },
        [](auto& m) { m.cellSize = -32.0f; },    [](auto& m) { m.detailEnabled = true; },
        [](auto& m) { m.detailSize = 129; },     [](auto& m) { m.detailStrength = 0.5f; },
        [](auto& m) { m.primaryAsset = "a"; },   [](auto& m) { m.secondaryAsset = "a"; },
        [](auto& m) { m.edgeDepth = 11; },       [](auto& m) { m.spikeSpacing = 95; },
        [](auto& m) { m.toneA = 0.5f; },         [](auto& m) { m.toneB = 0.5f; },
        [](auto& m) { m.toneC = 0.5f; },         [](auto& m) { m.spikeJitter = 0.5f; },
        [](auto& m) { m.seed = 0; },             [](auto& m) { m.color ^= 0x100u; },
    };
    for (size_t i = 0; i < std::size(edits); ++i) {
        TerrainMaterial m;
        edits[i](m);
        EXPECT_NE(application::TerrainMaterialSignature(m), application::TerrainMaterialSignature(base)) << i;
    }
    // The texts are length-prefixed, so moving a byte between them matters.
    TerrainMaterial ab;
    // Without the lengths both materials would feed the same two bytes, a and b. With them, one
    // gives 2, a, b, 0 and the other 1, a, 1, b.
    ab.primaryAsset = "ab";
    TerrainMaterial a_b;
    a_b.primaryAsset = "a";
    a_b.secondaryAsset = "b";
    EXPECT_NE(application::TerrainMaterialSignature(ab), application::TerrainMaterialSignature(a_b));
    // Stored keys depend on the exact value: the fields go in, in this order
    // and form, through FNV-1a from a fixed start.
    std::vector<uint8_t> bytes;
    application::ByteWriter w(bytes);
    // Flags and the kind take four bytes each, like the numbers, and an empty text adds just its
    // zero length, which makes 64 bytes in all.
    w.U32(0);  // enabled
    w.U32(0);  // kind
    w.F32(32.0f);
    w.U32(0);  // detail enabled
    w.F32(128.0f);
    w.F32(1.0f);
    w.U32(0);  // two empty texts
    w.U32(0);
    for (float v : {12.0f, 96.0f, 0.55f, 0.25f, 0.4f, 0.16f}) w.F32(v);
    w.U32(1);
    w.U32(0x9DB7D0FFu);
    // This is not the usual FNV-1a offset basis, so a stock routine would produce different keys.
    uint64_t state = 0x14650FB0739D0383ull;
    // The byte goes in before the multiplication, and the unsigned product wraps at 64 bits by
    // design.
    for (uint8_t b : bytes) state = (state ^ b) * 0x100000001B3ull;
    EXPECT_EQ(application::TerrainMaterialSignature(base), state);
}

}  // namespace
