/*
 * Checks how a shape and its appearance turn into the keys that identify its stone, and into the
 * request that a bake is made from. Describe returns a descriptor with a layout, a shape key and
 * one key for each level-0 page, and StonePageKey derives the keys of coarser levels from those.
 * The tests change one input or a few and compare keys: equal keys mean the same stone, and 0
 * means there is no key. StoneInput is tested last, for the outline and source picture it puts
 * into a request.
 */
#include <gtest/gtest.h>

#include <stb_image_write.h>

#include <memory>
#include <set>
#include <vector>

#include "application/terrain_material_signature.h"
#include "core/map_shape.h"
#include "infra/render/stone/stone_descriptor.h"

namespace {

using infra::render_internal::Describe;
using infra::render_internal::StoneDescriptor;
using infra::render_internal::StonePageKey;

core::MapShape Rect(float x, float y, float w, float h) {
    core::MapShape shape;
    shape.type = 1;
    shape.points = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    EXPECT_TRUE(core::PrepareShape(shape));
    return shape;
}

application::ShapeAppearance Stone() {
    application::ShapeAppearance look;
    look.material.kind = 1;
    look.material.enabled = true;
    look.material.cellSize = 32.0f;
    return look;
}

// The hash enters the shape key, so it stays at 7 unless a test varies it.
StoneDescriptor Plain(const core::MapShape& shape, const application::ShapeAppearance& look, uint64_t hash = 7) {
    return Describe(shape, look, hash, nullptr, nullptr);
}

TEST(StoneDescriptor, AnUnusableLayoutHasNoKeys) {
    // Two points enclose no area and the bounds have no height. The fields are filled by hand,
    // without PrepareShape, to give Describe a shape it cannot lay out.
    core::MapShape line;
    line.points = {{0, 0}, {100, 0}};
    line.bounds = {0, 0, 100, 0};
    const StoneDescriptor d = Plain(line, Stone());
    EXPECT_EQ(d.shapeKey, 0u);
    EXPECT_TRUE(d.pageKeys.empty());
    EXPECT_EQ(d.layout.columns, 0);
    EXPECT_EQ(d.layout.pixelWidth, 0);
    EXPECT_EQ(d.layout.worldUnitsPerPixel, 1.0f);
    EXPECT_EQ(StonePageKey(d, 0, 0), 0u);
}

TEST(StoneDescriptor, PageKeysAtEveryLevelShareAlignedBlocks) {
    // At one pixel per unit the 1300 by 600 rectangle takes six pages, numbered row by row: page 4
    // is the middle one of the second row.
    const StoneDescriptor d = Plain(Rect(40, 80, 1300, 600), Stone());
    ASSERT_EQ(d.layout.pixelWidth, 1300);
    ASSERT_EQ(d.pageKeys.size(), 6u);
    EXPECT_NE(d.shapeKey, 0u);
    EXPECT_EQ(std::set<uint64_t>(d.pageKeys.begin(), d.pageKeys.end()).size(), 6u);
    for (int page = 0; page < 6; ++page) {
        EXPECT_EQ(StonePageKey(d, page, 0), d.pageKeys[page]);
        EXPECT_NE(d.pageKeys[page], 0u);
    }
    // Pages run from 0 to 5, so 6 and -1 are out of range, as are levels 6 and -1. Each gives 0
    // rather than reading past pageKeys.
    for (const auto& [page, level] : std::vector<std::pair<int, int>>{{6, 0}, {-1, 0}, {0, 6}, {0, -1}}) {
        EXPECT_EQ(StonePageKey(d, page, level), 0u) << page << " " << level;
    }
    // 3 page columns, 2 rows: level 1 blocks are {0, 1, 3, 4} and {2, 5}.
    const uint64_t left = StonePageKey(d, 0, 1);
    const uint64_t right = StonePageKey(d, 2, 1);
    // A level-1 block takes the key of its first page, here page 0, XORs in the level and
    // multiplies by a constant, with unsigned overflow wrapping. The pages of a block thus agree
    // on a key without storing it.
    EXPECT_EQ(left, (d.pageKeys[0] ^ 1u) * 0x100000001B3ull);
    EXPECT_NE(left, right);
    for (int page : {1, 3, 4}) EXPECT_EQ(StonePageKey(d, page, 1), left);
    EXPECT_EQ(StonePageKey(d, 5, 1), right);
    // A level-2 block is four pages wide and high, so it covers the whole 3 by 2 grid.
    const uint64_t whole = StonePageKey(d, 0, 2);
    EXPECT_NE(whole, left);
    for (int page = 0; page < 6; ++page) EXPECT_EQ(StonePageKey(d, page, 2), whole);
}

TEST(StoneDescriptor, OnlyWhatShapesTheStoneChangesTheKeys) {
    const core::MapShape here = Rect(0, 0, 600, 300);
    const application::ShapeAppearance look = Stone();
    const StoneDescriptor base = Plain(here, look);

    // The same outline elsewhere, with names, tint and parameters 1, 2 and 5
    // of its own.
    application::ShapeAppearance other = look;
    other.material.primaryAsset = "rock";
    other.material.secondaryAsset = "moss";
    other.material.color = 0x336699FFu;
    other.material.edgeDepth = 3.0f;
    other.material.spikeSpacing = 40.0f;
    other.material.toneC = 0.1f;
    // Same 600 by 300 size at another place: equal keys show that the position is taken out before
    // the outline is hashed.
    const StoneDescriptor moved = Plain(Rect(-2000, 900, 600, 300), other);
    EXPECT_EQ(moved.shapeKey, base.shapeKey);
    EXPECT_EQ(moved.pageKeys, base.pageKeys);

    // From here each variant differs from the base in one input, so an unequal key can be traced
    // to that input alone.
    application::ShapeAppearance seeded = look;
    seeded.material.seed = 2;
    EXPECT_NE(Plain(here, seeded).shapeKey, base.shapeKey);
    application::ShapeAppearance worn = look;
    worn.material.toneB = 0.5f;
    EXPECT_NE(Plain(here, worn).shapeKey, base.shapeKey);
    EXPECT_NE(Plain(here, look, 8).shapeKey, base.shapeKey);
    // One unit of extra height is enough to change the key.
    EXPECT_NE(Plain(Rect(0, 0, 600, 301), look).shapeKey, base.shapeKey);

    auto field = std::make_shared<application::StoneInteriorField>();
    field->segments = {{0, 0, 600, 0}};
    const StoneDescriptor darkened = Describe(here, look, 7, nullptr, field);
    EXPECT_NE(darkened.shapeKey, base.shapeKey);
    // Compares pointers: the descriptor keeps the very field it was given, not a copy.
    EXPECT_EQ(darkened.interiorField, field);
}

// 0.0f and -0.0f compare equal but differ in their sign bit. Footprint coordinates must give the
// same key for both, while the interior field's range must not.
TEST(StoneDescriptor, ZeroCoordinatesAgreeButInteriorBitsDoNot) {
    const core::MapShape shape = Rect(0, 0, 600, 300);
    const auto footprintWith = [](float x0) {
        auto footprint = std::make_shared<application::StoneFootprint>();
        footprint->bounds = {0.0f, 0.0f, 600.0f, 300.0f};
        // Each entry is a segment from one corner to the next, so x0 appears four times and the
        // ring stays closed.
        footprint->outline = {{x0, 0, 600, 0}, {600, 0, 600, 300}, {600, 300, x0, 300}, {x0, 300, x0, 0}};
        return footprint;
    };
    const StoneDescriptor positive = Describe(shape, Stone(), 7, footprintWith(0.0f), nullptr);
    const StoneDescriptor negative = Describe(shape, Stone(), 7, footprintWith(-0.0f), nullptr);
    EXPECT_NE(positive.shapeKey, 0u);
    EXPECT_EQ(positive.shapeKey, negative.shapeKey);
    EXPECT_EQ(positive.layout.pixelWidth, 600);
    // A footprint lays the stone over its bounds, so its key is not the plain one.
    EXPECT_NE(positive.shapeKey, Plain(shape, Stone()).shapeKey);

    const auto fieldWith = [](float range) {
        auto field = std::make_shared<application::StoneInteriorField>();
        field->segments = {{0, 0, 600, 0}};
        field->range = range;
        return field;
    };
    EXPECT_NE(Describe(shape, Stone(), 7, nullptr, fieldWith(0.0f)).shapeKey,
              Describe(shape, Stone(), 7, nullptr, fieldWith(-0.0f)).shapeKey);
}

std::shared_ptr<const std::vector<uint8_t>> Png(int side) {
    std::vector<uint8_t> pixels(size_t(side) * size_t(side) * 3, 120);
    auto out = std::make_shared<std::vector<uint8_t>>();
    // The library may deliver the file in several pieces, so the callback appends to the vector
    // passed as context instead of assigning it.
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            auto* bytes = static_cast<std::vector<uint8_t>*>(context);
            bytes->insert(bytes->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        },
        out.get(), side, side, 3, pixels.data(), side * 3);
    return out;
}

TEST(StoneDescriptor, InputTakesTheFirstAssetOfTheImageName) {
    core::MapShape shape = Rect(0, 0, 600, 300);
    // The single ring ends after the fourth point, which matches the four corners.
    shape.ringEnds = {4};
    application::ShapeAppearance look = Stone();
    look.surface.asset = "granite";
    application::MapVisual visual;
    application::MapAsset empty;
    empty.id = "granite";
    empty.data = std::make_shared<std::vector<uint8_t>>();
    application::MapAsset picture;
    picture.id = "granite";
    picture.data = Png(16);
    // Both assets are named granite and the one without bytes comes first. The search stops there,
    // so the request has no picture although the second asset holds a valid one.
    visual.assets = {empty, picture};

    application::StoneRequest request = infra::render_internal::StoneInput(shape, look, visual, nullptr, nullptr);
    EXPECT_EQ(request.sharedSourceImage, nullptr);
    EXPECT_EQ(request.outline.size(), 4u);
    EXPECT_EQ(request.ringBreaks, (std::vector<uint16_t>{4}));
    EXPECT_TRUE(request.material == look.material);
    EXPECT_EQ(request.level, 0);
    EXPECT_EQ(request.pageIndex, -1);

    // With the order swapped the first match has data, and the 16 pixel wide picture is decoded.
    visual.assets = {picture, empty};
    // Without a texture cache a temporary set of source pictures decodes it.
    request = infra::render_internal::StoneInput(shape, look, visual, nullptr, nullptr);
    ASSERT_NE(request.sharedSourceImage, nullptr);
    EXPECT_EQ(request.sharedSourceImage->width, 16);

    auto footprint = std::make_shared<application::StoneFootprint>();
    // The bounds hold two corners, not a corner and a size: outline[2].y is 400, not -20 + 400 =
    // 380. They replace the shape's own outline, so its ring breaks no longer apply and must be
    // empty.
    footprint->bounds = {-10.0f, -20.0f, 700.0f, 400.0f};
    request = infra::render_internal::StoneInput(shape, look, visual, footprint, nullptr);
    EXPECT_EQ(request.footprint, footprint);
    EXPECT_TRUE(request.ringBreaks.empty());
    ASSERT_EQ(request.outline.size(), 4u);
    EXPECT_EQ(request.outline[0].x, -10.0f);
    EXPECT_EQ(request.outline[2].y, 400.0f);
}

}  // namespace
