/*
 * Tests how map documents are turned into bytes and files and read back: tile maps (01), vector
 * maps (02, 03 and 05) and the container (04) that wraps an inner map and a package. Round trips
 * show what each version keeps, and tables of small changes to a valid input show what the readers
 * and writers refuse. Failed reads are given a Sentinel document, which must come out unchanged,
 * while failed appends must leave the output bytes as they were. The last group repeats this on
 * disk inside a temporary folder.
 */
#include "infra/maps/map_files.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "application/byte_io.h"
#include "infra/maps/map_container.h"
#include "tests/maps/map_fixtures.h"
#include "tests/maps/temp_folder.h"

namespace {

using application::MapDocument;
using namespace map_fixtures;

// Gives the seven visible characters of the 8-byte magic and leaves out the closing NUL. Input
// under 8 bytes gives an empty string, so a failed comparison prints something readable instead of
// reading past the end.
std::string MagicOf(const std::vector<uint8_t>& bytes) {
    if (bytes.size() < 8) return "";
    return std::string(reinterpret_cast<const char*>(bytes.data()), 7);
}

bool Read(MapDocument& doc, const std::vector<uint8_t>& bytes) {
    return infra::DeserializeMap(doc, bytes.data(), bytes.size());
}

// The reader is given exactly four bytes, and nothing here checks the range, so the caller must
// make sure that at + 4 does not pass the end of bytes.
uint32_t U32At(const std::vector<uint8_t>& bytes, size_t at) {
    application::ByteReader r(bytes.data() + at, 4);
    return r.U32();
}

// Compares the collision shapes and fill colours, which are what the plain vector versions carry.
// The ASSERTs on sizes protect the indexing after them, but in a helper they end only the helper,
// not the test that called it.
void ExpectSameShapes(const MapDocument& a, const MapDocument& b) {
    ASSERT_EQ(a.map.shapes.size(), b.map.shapes.size());
    for (size_t i = 0; i < a.map.shapes.size(); ++i) {
        const core::MapShape& x = a.map.shapes[i];
        const core::MapShape& y = b.map.shapes[i];
        EXPECT_EQ(x.type, y.type) << i;
        EXPECT_EQ(x.flags, y.flags) << i;
        ASSERT_EQ(x.points.size(), y.points.size()) << i;
        for (size_t p = 0; p < x.points.size(); ++p) EXPECT_EQ(x.points[p], y.points[p]) << i;
        EXPECT_EQ(x.ringEnds, y.ringEnds) << i;
        EXPECT_EQ(a.visual.Shape(i).fillColor, b.visual.Shape(i).fillColor) << i;
    }
    // Only b, the document that was read, must have one appearance for each shape. The written one
    // may have fewer or more.
    EXPECT_EQ(b.visual.appearances.size(), b.map.shapes.size());
}

// --- Version 01 -----------------------------------------------------------

TEST(MapFiles, DefaultDocumentIsFourRunsOfEmptyTiles) {
    const MapDocument doc;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(infra::SerializeMap(doc, bytes));
    EXPECT_EQ(MagicOf(bytes), "ZMMAP01");
    // The header is 8 bytes of magic, six 16-bit words and four 32-bit words: 8 + 12 + 16 = 36.
    // Each run takes 4 bytes: a 16-bit length and two single bytes.
    ASSERT_EQ(bytes.size(), 36u + 4 * 4);
    application::ByteReader r(bytes.data() + 8, bytes.size() - 8);
    EXPECT_EQ(r.U16(), 1);    // format word
    EXPECT_EQ(r.U16(), 32);   // second header word
    EXPECT_EQ(r.U16(), 500);  // width
    EXPECT_EQ(r.U16(), 500);  // height
    EXPECT_EQ(r.U16(), 32);   // tile size
    EXPECT_EQ(r.U16(), 1);    // layer word
    EXPECT_EQ(r.U32(), 1u);   // revision
    EXPECT_EQ(r.U32(), 250000u);
    EXPECT_EQ(r.U32(), 4u);  // runs
    EXPECT_EQ(r.U32(), 0u);  // reserved
    // A run length is a 16-bit value, so 250000 equal tiles need several runs: 3 x 65535 = 196605,
    // and the last run holds the remaining 53395.
    for (uint16_t length : {65535, 65535, 65535, 53395}) {
        EXPECT_EQ(r.U16(), length);
        EXPECT_EQ(r.U8(), 0);
        EXPECT_EQ(r.U8(), 0);
    }
    EXPECT_TRUE(r.Ok() && r.AtEnd());

    // Starting from Sentinel rather than a default document matters here: fields the reader failed
    // to replace would otherwise look correct by chance.
    MapDocument back = Sentinel();
    ASSERT_TRUE(Read(back, bytes));
    EXPECT_EQ(back.map.width, 500);
    EXPECT_EQ(back.map.revision, 1u);
    EXPECT_EQ(back.map.tiles.size(), 250000u);
    EXPECT_FALSE(back.map.vectorMode);
    // The whole document was replaced, visual layer and editor data included.
    EXPECT_EQ(back.visual.backgroundTop, 0x152539FFu);
    EXPECT_FALSE(back.editor.optionB);
}

TEST(MapFiles, TileMapRoundTripKeepsTilesAndRevision) {
    MapDocument doc;
    doc.map.width = 40;
    doc.map.height = 30;
    // Width and height are plain fields and do not resize the tiles, so the vector is set by hand
    // to 40 x 30 = 1200. The writer refuses a document where the two disagree.
    doc.map.tiles.assign(1200, core::MapTile{});
    ASSERT_TRUE(doc.map.SetTile(0, 0, core::TileType::Solid, 0));
    ASSERT_TRUE(doc.map.SetTile(39, 29, core::TileType::TeleIn, 3));
    ASSERT_TRUE(doc.map.SetTile(5, 5, core::TileType::TeleOut, 3));
    ASSERT_TRUE(doc.map.SetTile(6, 5, core::TileType::Spawn, 0));
    // A full row of one type gives a long run, next to the single tiles above that break runs up.
    // Together they cover both kinds of run in one map.
    for (int x = 0; x < 40; ++x) doc.map.SetTile(x, 20, core::TileType::NoHook, 0);
    doc.map.revision = 77;
    std::vector<uint8_t> bytes = {9, 9};  // appending keeps what is there
    ASSERT_TRUE(infra::AppendSerializedMap(doc, bytes));
    EXPECT_EQ(bytes[0], 9);
    MapDocument back;
    // Skips the two bytes that were there before the append. The reader must be pointed at the
    // magic itself and given the size without them.
    ASSERT_TRUE(infra::DeserializeMap(back, bytes.data() + 2, bytes.size() - 2));
    EXPECT_EQ(back.map.width, 40);
    EXPECT_EQ(back.map.height, 30);
    EXPECT_EQ(back.map.revision, 77u);
    EXPECT_TRUE(back.map.tiles == doc.map.tiles);
}

TEST(MapFiles, TileMapReaderRefusals) {
    struct Case {
        const char* what;
        TileFile file;
        bool ok;
    };
    // Applies one change to a fresh valid file. Since the rest stays valid, a refusal can be put
    // down to that change.
    auto with = [](auto change) {
        TileFile f;
        change(f);
        return f;
    };
    // The default file describes 6 tiles, and the first number of a run is its length. So {5}
    // falls one short, {4, 3} adds up to 7, and {0, 6} has the right sum but is refused for its
    // empty run.
    const Case cases[] = {
        {"valid", TileFile{}, true},
        {"revision 0 reads as 1", with([](TileFile& f) { f.revision = 0; }), true},
        {"larger header word", with([](TileFile& f) { f.headerWord = 40; }), true},
        {"format word 2", with([](TileFile& f) { f.format = 2; }), false},
        {"header word 31", with([](TileFile& f) { f.headerWord = 31; }), false},
        {"width 0", with([](TileFile& f) { f.width = 0; f.statedTiles = 6; }), false},
        {"width 501", with([](TileFile& f) { f.width = 501; f.height = 1; }), false},
        {"tile size 16", with([](TileFile& f) { f.tileSize = 16; }), false},
        {"layer word 2", with([](TileFile& f) { f.layer = 2; }), false},
        {"tile count not width x height", with([](TileFile& f) { f.statedTiles = 7; }), false},
        {"run of length 0", with([](TileFile& f) { f.runs = {{0, 1, 0}, {6, 1, 0}}; }), false},
        {"runs one tile short", with([](TileFile& f) { f.runs = {{5, 1, 0}}; }), false},
        {"runs one tile over", with([](TileFile& f) { f.runs = {{4, 1, 0}, {3, 0, 0}}; }), false},
        {"type 7", with([](TileFile& f) { f.runs = {{6, 7, 0}}; }), false},
        {"no runs", with([](TileFile& f) { f.runs = {}; }), false},
        {"run count says more", with([](TileFile& f) { f.statedRuns = 4; }), false},
        {"run count says fewer", with([](TileFile& f) { f.statedRuns = 2; }), false},
        // Four times this count wraps to 4 in 32 bits: exactly the one run present.
        {"run count wrapping 32 bits",
         with([](TileFile& f) { f.runs = {{6, 1, 0}}; f.statedRuns = 0x40000001; }), false},
    };
    for (const Case& c : cases) {
        MapDocument doc = Sentinel();
        EXPECT_EQ(Read(doc, c.file.Bytes()), c.ok) << c.what;
        // The two checks belong together: a read that succeeds must have replaced the sentinel,
        // and a read that fails must not have touched it, even if the error comes late, in the
        // runs.
        EXPECT_EQ(IsSentinel(doc), !c.ok) << c.what;
        if (c.ok) {
            // A stated revision of 0 is read as 1; other revisions come back as written.
            EXPECT_EQ(doc.map.revision, c.file.revision ? c.file.revision : 1u) << c.what;
        }
    }
    // The reader must end exactly at the last run. One spare byte after a valid file is enough for
    // a refusal.
    std::vector<uint8_t> trailing = TileFile{}.Bytes();
    trailing.push_back(0);
    MapDocument doc = Sentinel();
    EXPECT_FALSE(Read(doc, trailing));
    EXPECT_TRUE(IsSentinel(doc));
}

TEST(MapFiles, TileWriterRefusesWhatNoReaderWouldTake) {
    MapDocument wrongSize;
    wrongSize.map.tiles.pop_back();
    MapDocument wide;
    wide.map.width = 501;
    // The tiles are resized to match the new width, 501 x 500, so the tile count is consistent and
    // only the width over 500 is left to refuse.
    wide.map.tiles.resize(501 * 500);
    MapDocument badType;
    badType.map.tiles[10].type = 9;
    for (const MapDocument* doc : {&wrongSize, &wide, &badType}) {
        std::vector<uint8_t> bytes = {1, 2, 3};
        EXPECT_FALSE(infra::AppendSerializedMap(*doc, bytes));
        // On failure the output keeps its three earlier bytes and gains none, so a caller can
        // append to a buffer without having to cut it back after an error.
        EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2, 3}));
    }
}

// --- Vector versions ------------------------------------------------------

TEST(MapFiles, WriterPicksTheOldestVectorVersion) {
    // The three shapes cover a fill colour, a teleporter with its flags value and a round outline
    // of 40 points. The other documents start as copies of this one, so each differs only in what
    // decides the version.
    MapDocument plain = VectorDocument();
    ASSERT_TRUE(plain.map.vectorMode);
    application::ShapeAppearance look;
    look.fillColor = 0x11223344u;
    ASSERT_TRUE(plain.AddShape(Box(0, 0, 64, 32), look));
    core::MapShape teleport = Box(100, 0, 32, 32, 4);
    teleport.flags = 9;
    ASSERT_TRUE(plain.AddShape(teleport, {}));
    ASSERT_TRUE(plain.AddShape(Circle(40, 3000, 3000, 200), {}));
    plain.map.revision = 31;

    MapDocument rings = plain;
    ASSERT_TRUE(rings.AddShape(Frame(500, 500), {}));
    MapDocument world = plain;
    world.map.world = true;
    MapDocument worldRings = rings;
    worldRings.map.world = true;

    // Ring ends lift the version from 02 to 03. The world flag takes precedence over that choice:
    // 05 is written with or without ring ends.
    const struct {
        const char* what;
        const MapDocument* doc;
        const char* magic;
    } cases[] = {{"no ring ends", &plain, "ZMMAP02"},
                 {"ring ends", &rings, "ZMMAP03"},
                 {"world", &world, "ZMMAP05"},
                 {"world with ring ends", &worldRings, "ZMMAP05"}};
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(infra::SerializeMap(*c.doc, bytes)) << c.what;
        EXPECT_EQ(MagicOf(bytes), c.magic) << c.what;
        MapDocument back = Sentinel();
        ASSERT_TRUE(Read(back, bytes)) << c.what;
        EXPECT_TRUE(back.map.vectorMode) << c.what;
        EXPECT_EQ(back.map.world, c.doc->map.world) << c.what;
        EXPECT_EQ(back.map.width, 500) << c.what;
        EXPECT_EQ(back.map.revision, c.doc->map.revision) << c.what;
        ExpectSameShapes(*c.doc, back);
        // Written again, the bytes are the same: nothing drifts through a round trip.
        std::vector<uint8_t> again;
        ASSERT_TRUE(infra::SerializeMap(back, again)) << c.what;
        EXPECT_EQ(again, bytes) << c.what;
    }
    // The loaded map answers queries from its shapes.
    MapDocument back;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(infra::SerializeMap(plain, bytes));
    ASSERT_TRUE(Read(back, bytes));
    // The first box covers x from 0 to 64 and the next shape starts at x = 100, so x = 10 is
    // inside a solid and x = 80 falls in the gap. This shows that reading also prepares the shapes
    // for queries, beyond storing them.
    EXPECT_TRUE(back.map.IsSolid(10, 10));
    EXPECT_FALSE(back.map.IsSolid(80, 10));
}

TEST(MapFiles, BackgroundColoursAloneDoNotAskForTheVisualPackage) {
    MapDocument doc = VectorDocument();
    ASSERT_TRUE(doc.AddShape(Box(0, 0, 32, 32), {}));
    doc.visual.backgroundTop = 0x010203FFu;
    doc.visual.ambienceDensity = 0.9f;
    // The colour and the density are changed, yet they do not count as a reason for a package. The
    // file is a plain 02, which has no place for them, so reading gives the defaults again:
    // 0x152539FF and 0.2.
    EXPECT_FALSE(infra::NeedsVisualPackage(doc));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(infra::SerializeMap(doc, bytes));
    EXPECT_EQ(MagicOf(bytes), "ZMMAP02");
    MapDocument back;
    ASSERT_TRUE(Read(back, bytes));
    EXPECT_EQ(back.visual.backgroundTop, 0x152539FFu);
    EXPECT_EQ(back.visual.ambienceDensity, 0.2f);
}

TEST(MapFiles, WhatAsksForTheVisualPackage) {
    using Change = void (*)(MapDocument&);
    // The fill colour does not ask for a package, because the vector versions store it with the
    // shape. The true cases are things those versions cannot hold. For layers, any of the listed
    // differences from the standard set counts, a removed layer included.
    const struct {
        const char* what;
        Change change;
        bool needs;
    } cases[] = {
        {"nothing", [](MapDocument&) {}, false},
        {"fill colour", [](MapDocument& d) { d.visual.appearances[0].fillColor = 7; }, false},
        {"background bottom", [](MapDocument& d) { d.visual.backgroundBottom = 1; }, false},
        {"ambience speed", [](MapDocument& d) { d.visual.ambienceSpeed = 3; }, false},
        {"optionA", [](MapDocument& d) { d.editor.optionA = false; }, true},
        {"optionB", [](MapDocument& d) { d.editor.optionB = true; }, true},
        {"template", [](MapDocument& d) { d.editor.templates.emplace_back(); }, true},
        {"asset", [](MapDocument& d) { d.visual.assets.emplace_back(); }, true},
        {"decor", [](MapDocument& d) { d.visual.decor.emplace_back(); }, true},
        {"drawing", [](MapDocument& d) { d.visual.drawings.emplace_back(); }, true},
        {"light", [](MapDocument& d) { d.visual.lights.emplace_back(); }, true},
        {"custom background", [](MapDocument& d) { d.visual.customBackground = true; }, true},
        {"ambience", [](MapDocument& d) { d.visual.ambience = 1; }, true},
        {"background image", [](MapDocument& d) { d.visual.backgroundImage = "a"; }, true},
        {"surface asset", [](MapDocument& d) { d.visual.appearances[0].surface.asset = "a"; }, true},
        {"surface scale", [](MapDocument& d) { d.visual.appearances[0].surface.scale.y = 2; }, true},
        {"surface offset", [](MapDocument& d) { d.visual.appearances[0].surface.offset.x = 1; }, true},
        {"surface rotation", [](MapDocument& d) { d.visual.appearances[0].surface.rotation = 1; }, true},
        {"surface opacity", [](MapDocument& d) { d.visual.appearances[0].surface.opacity = 0.5f; }, true},
        {"surface tint", [](MapDocument& d) { d.visual.appearances[0].surface.tint = 0; }, true},
        {"surface disabled", [](MapDocument& d) { d.visual.appearances[0].surface.enabled = false; }, true},
        {"surface value", [](MapDocument& d) { d.visual.appearances[0].surfaceValue = 1; }, true},
        {"stone link", [](MapDocument& d) { d.visual.appearances[0].stoneLink = 1; }, true},
        {"material", [](MapDocument& d) { d.visual.appearances[0].material.kind = 1; }, true},
        {"rim width", [](MapDocument& d) { d.visual.rimStyle.width = 2; }, true},
        {"rim colour", [](MapDocument& d) { d.visual.rimStyle.noHookColor = 0x000000FFu; }, true},
        {"layer removed", [](MapDocument& d) { d.visual.layers.pop_back(); }, true},
        {"layer renamed", [](MapDocument& d) { d.visual.layers[1].name = "x"; }, true},
        {"layer parallax", [](MapDocument& d) { d.visual.layers[0].parallax = 1; }, true},
        {"layer hidden", [](MapDocument& d) { d.visual.layers[2].hiddenInGame = true; }, true},
        {"layer lighting", [](MapDocument& d) { d.visual.layers[2].lightMix = 0.5f; }, true},
        {"layer light colour", [](MapDocument& d) { d.visual.layers[0].lightColor = 0xFFu; }, true},
    };
    for (const auto& c : cases) {
        MapDocument doc = VectorDocument();
        // The shape must be added before the change runs, because several changes write to
        // appearances[0], which exists only once there is a shape.
        ASSERT_TRUE(doc.AddShape(Box(0, 0, 32, 32), {}));
        c.change(doc);
        EXPECT_EQ(infra::NeedsVisualPackage(doc), c.needs) << c.what;
    }
    // An appearance beyond the shapes does not count; a missing one reads as the default.
    MapDocument doc = VectorDocument();
    ASSERT_TRUE(doc.AddShape(Box(0, 0, 32, 32), {}));
    doc.visual.appearances.resize(2);
    doc.visual.appearances[1].stoneLink = 3;
    EXPECT_FALSE(infra::NeedsVisualPackage(doc));
    doc.visual.appearances.clear();
    EXPECT_FALSE(infra::NeedsVisualPackage(doc));
}

TEST(MapFiles, VectorReaderRefusals) {
    const core::MapShape box = Box(0, 0, 32, 32);
    // Builds a file from raw shapes without going through the writer, since SerializeMap could not
    // be used to produce most of the broken inputs below.
    auto file = [&](const char* magic, std::vector<RawShape> shapes) {
        VectorFile f;
        f.magic = magic;
        f.shapes = std::move(shapes);
        return f;
    };
    auto nine = [] {
        RawShape s;
        s.type = 1;
        s.points = {{0, 0}, {32, 0}, {32, 32}, {0, 32}, {8, 8}, {8, 16}, {16, 16}, {16, 8}, {4, 4}};
        // Taken as end positions, these split the 9 points into rings of 4, 4, 1 and 0 points.
        s.rings = {4, 8, 9, 9};
        return s;
    };
    RawShape two = Raw(box);
    two.points.resize(2);
    // The largest accepted outline has fewer points than this: 513 is refused for a single shape,
    // long before the total for the whole map comes into play.
    RawShape many = Raw(Circle(513));
    // One bad coordinate in one point is enough for a refusal. NaN needs a check of its own kind,
    // because every ordered comparison with it is false and a simple range test can let it
    // through.
    RawShape nan = Raw(box);
    nan.points[2].y = std::numeric_limits<float>::quiet_NaN();
    RawShape inf = Raw(box);
    inf.points[1].x = std::numeric_limits<float>::infinity();
    RawShape seven = Raw(box);
    seven.type = 7;
    RawShape lying = Raw(box);
    lying.statedPoints = 5;  // claims a point more than the file holds

    struct Case {
        const char* what;
        VectorFile file;
        bool ok;
    };
    VectorFile zeroRevision = file(infra::kVectorMagic, {Raw(box)});
    zeroRevision.revision = 0;
    VectorFile badWorld = file(infra::kWorldMagic, {Raw(box)});
    badWorld.worldWord = 2;
    VectorFile tooManyShapes = file(infra::kVectorMagic, {});
    // Only the stated count is raised; no shape data follows the header.
    tooManyShapes.statedShapes = 8193;
    VectorFile fewerShapes = file(infra::kVectorMagic, {Raw(box)});
    fewerShapes.statedShapes = 2;
    VectorFile wide = file(infra::kVectorMagic, {});
    wide.width = 501;
    VectorFile flat = file(infra::kVectorMagic, {});
    flat.height = 0;
    // The last case differs from the others: a box of size 0 has a normal type, four points and
    // finite coordinates, so its fields can be read, and it fails only when the shape is prepared
    // for use.
    const Case cases[] = {
        {"valid 02", file(infra::kVectorMagic, {Raw(box)}), true},
        {"valid 03 with a hole", file(infra::kRegionMagic, {Raw(Frame(0, 0))}), true},
        {"valid 05", file(infra::kWorldMagic, {Raw(box)}), true},
        {"no shapes", file(infra::kVectorMagic, {}), true},
        {"revision 0", zeroRevision, true},
        {"world word 2", badWorld, false},
        {"8193 shapes", tooManyShapes, false},
        {"shape count says more", fewerShapes, false},
        {"width 501", wide, false},
        {"height 0", flat, false},
        {"2 points", file(infra::kVectorMagic, {two}), false},
        {"513 points", file(infra::kVectorMagic, {many}), false},
        {"NaN", file(infra::kVectorMagic, {nan}), false},
        {"infinity", file(infra::kVectorMagic, {inf}), false},
        {"type 7", file(infra::kVectorMagic, {seven}), false},
        {"point count past the end", file(infra::kVectorMagic, {lying}), false},
        {"9 points with 4 ring ends", file(infra::kRegionMagic, {nine()}), false},
        {"shape refused by preparation", file(infra::kVectorMagic, {Raw(Box(0, 0, 0, 0))}), false},
    };
    for (const Case& c : cases) {
        MapDocument doc = Sentinel();
        EXPECT_EQ(Read(doc, c.file.Bytes()), c.ok) << c.what;
        EXPECT_EQ(IsSentinel(doc), !c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(doc.map.revision, c.file.revision ? c.file.revision : 1u) << c.what;
            // The file says 20 x 10, while a default document is 500 wide, so these checks show
            // that the size comes from the header.
            EXPECT_EQ(doc.map.width, 20) << c.what;
            EXPECT_EQ(doc.map.height, 10) << c.what;
        }
    }
    std::vector<uint8_t> trailing = file(infra::kVectorMagic, {Raw(box)}).Bytes();
    trailing.push_back(0);
    MapDocument doc = Sentinel();
    EXPECT_FALSE(Read(doc, trailing));
    EXPECT_TRUE(IsSentinel(doc));
}

TEST(MapFiles, PointTotalIsCappedAt65536) {
    // 4096 shapes of 16 points are exactly the cap; one more triangle passes
    // it, well under the shape count's own cap. Small shapes reach the total
    // as well as the largest ones do, and each is prepared (triangulated)
    // many times faster.
    VectorFile full;
    full.width = 500;
    full.height = 500;
    for (int i = 0; i < 4096; ++i) {
        // The remainder gives the column and the whole division gives the row of a 64 x 64 grid:
        // shape 130 goes to column 2, row 2, at (500, 500). With steps of 250 and a radius of 100,
        // neighbours do not touch.
        full.shapes.push_back(Raw(Circle(16, 250.0f * (i % 64), 250.0f * (i / 64), 100.0f)));
    }
    // Ties the numbers in this test to the real limits. If either constant changes, the build
    // stops here instead of the test passing for another reason, such as the shape limit being
    // reached first.
    static_assert(4096 * 16 == core::kMaxMapPoints && 4097 < core::kMaxMapShapes);
    MapDocument doc;
    ASSERT_TRUE(Read(doc, full.Bytes()));
    ASSERT_EQ(doc.map.shapes.size(), 4096u);

    VectorFile over = full;
    // The box has 4 points, which takes the total from 65536 to 65540 with 4097 shapes.
    over.shapes.push_back(Raw(Box(-100, -100, 32, 32)));
    doc = Sentinel();
    EXPECT_FALSE(Read(doc, over.Bytes()));
    EXPECT_TRUE(IsSentinel(doc));
}

TEST(MapFiles, UnknownMagicAndShortInputAreRefused) {
    // One document goes through all the refusals in this test, so the single check at the end
    // covers each of them.
    MapDocument doc = Sentinel();
    const std::vector<uint8_t> bytes = TileFile{}.Bytes();
    EXPECT_FALSE(infra::DeserializeMap(doc, nullptr, 100));
    EXPECT_FALSE(infra::DeserializeMap(doc, bytes.data(), 0));
    // Seven bytes is one short of the magic, so the magic cannot even be compared.
    EXPECT_FALSE(infra::DeserializeMap(doc, bytes.data(), 7));
    std::vector<uint8_t> other = bytes;
    // Index 6 is the last digit of the version, which makes the magic ZMMAP06. It is set back to 1
    // before the next change, so that the last refusal depends on index 7 alone.
    other[6] = '6';
    EXPECT_FALSE(Read(doc, other));
    other[6] = '1';
    other[7] = ' ';  // the NUL is part of the magic
    EXPECT_FALSE(Read(doc, other));
    EXPECT_TRUE(IsSentinel(doc));
}

// --- Container framing ----------------------------------------------------

std::vector<uint8_t> SmallInnerMap() {
    MapDocument doc = VectorDocument();
    application::ShapeAppearance look;
    look.fillColor = 0xCAFE00FFu;
    EXPECT_TRUE(doc.AddShape(Box(0, 0, 32, 32), look));
    std::vector<uint8_t> inner;
    EXPECT_TRUE(infra::SerializeMap(doc, inner));
    return inner;
}

// Overwrites four bytes in place and leaves the checksum alone. A change to the body needs FixCrc
// afterwards if the test is meant to get past the CRC check.
void SetU32(std::vector<uint8_t>& bytes, size_t at, uint32_t v) {
    application::ByteWriter(bytes).PatchU32(at, v);
}

// The container header is 20 bytes: magic at 0, inner length at 8, package length at 12 and CRC at
// 16. The CRC covers only what follows, from byte 20, so changed lengths alone do not make it
// wrong. The vector must hold at least 20 bytes, or the size passed here wraps around.
void FixCrc(std::vector<uint8_t>& bytes) {
    SetU32(bytes, 16, static_cast<uint32_t>(crc32_z(0, bytes.data() + 20, bytes.size() - 20)));
}

TEST(MapContainer, FramingChecks) {
    const std::vector<uint8_t> inner = SmallInnerMap();
    const std::vector<uint8_t> package = {1, 2, 3, 4, 5};
    std::vector<uint8_t> good;
    ASSERT_TRUE(infra::AppendMapContainer(inner, package, good));
    EXPECT_EQ(MagicOf(good), "ZMMAP04");
    EXPECT_EQ(U32At(good, 8), inner.size());
    EXPECT_EQ(U32At(good, 12), package.size());

    using Change = void (*)(std::vector<uint8_t>&);
    // Byte 17 lies inside the CRC field, and the last byte belongs to the package. Byte 26 is the
    // version digit of the inner magic (20 + 6), so setting it to 4 nests a container in a
    // container, which is refused even with a correct CRC.
    const struct {
        const char* what;
        Change change;
        bool ok;
    } cases[] = {
        {"valid", [](std::vector<uint8_t>&) {}, true},
        {"crc off by one bit", [](std::vector<uint8_t>& b) { b[17] ^= 0x10; }, false},
        {"body bit flipped", [](std::vector<uint8_t>& b) { b[b.size() - 1] ^= 1; }, false},
        {"inner length 2 MiB + 1", [](std::vector<uint8_t>& b) { SetU32(b, 8, 2 * 1024 * 1024 + 1); }, false},
        {"lengths short of the size", [](std::vector<uint8_t>& b) { SetU32(b, 12, U32At(b, 12) - 1); }, false},
        {"lengths past the size", [](std::vector<uint8_t>& b) { SetU32(b, 12, U32At(b, 12) + 1); }, false},
        {"inner length 7", [](std::vector<uint8_t>& b) {
             // The package length grows by what the inner length loses, so the two still add up to
             // the body size. That leaves an inner map shorter than its own 8-byte magic as the
             // reason for the refusal.
             SetU32(b, 12, static_cast<uint32_t>(b.size() - 20 - 7));
             SetU32(b, 8, 7);
             FixCrc(b);
         }, false},
        {"inner is a container", [](std::vector<uint8_t>& b) { b[26] = '4'; FixCrc(b); }, false},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes = good;
        c.change(bytes);
        infra::MapContainerParts parts;
        EXPECT_EQ(infra::SplitMapContainer(bytes.data(), bytes.size(), parts), c.ok) << c.what;
        if (c.ok) {
            // The parts are given as a pointer and a size. Comparing both halves shows that the
            // split falls exactly between the inner map and the package.
            EXPECT_EQ(std::vector<uint8_t>(parts.inner, parts.inner + parts.innerSize), inner);
            EXPECT_EQ(std::vector<uint8_t>(parts.package, parts.package + parts.packageSize), package);
        }
    }
    infra::MapContainerParts parts;
    // One byte less than the 20-byte header, so the fields cannot all be read.
    EXPECT_FALSE(infra::SplitMapContainer(good.data(), 19, parts));
}

TEST(MapContainer, LengthsThatWrapIn32BitsAreRefused) {
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(infra::AppendMapContainer(SmallInnerMap(), {}, bytes));
    // Inner and package lengths whose 32-bit sum wraps around to exactly the
    // body size: a 32-bit check would accept them and read far past the end.
    const uint64_t body = bytes.size() - 20;
    // Stays at 2 MiB because one byte more is refused by itself in the test above, which would
    // hide the wrap.
    const uint64_t inner = 2 * 1024 * 1024;
    SetU32(bytes, 8, static_cast<uint32_t>(inner));
    // For a body of 100 bytes this gives 100 + 4294967296 - 2097152 = 4292870244. Adding the inner
    // length gives 4294967396, whose low 32 bits are 100 again. The CRC needs no renewal, because
    // the body has not changed.
    SetU32(bytes, 12, static_cast<uint32_t>(body + 0x100000000ull - inner));
    infra::MapContainerParts parts;
    EXPECT_FALSE(infra::SplitMapContainer(bytes.data(), bytes.size(), parts));
    MapDocument doc = Sentinel();
    EXPECT_FALSE(Read(doc, bytes));
    EXPECT_TRUE(IsSentinel(doc));
}

TEST(MapContainer, WholeSizeLimitIs16MiB) {
    const std::vector<uint8_t> inner = SmallInnerMap();
    const size_t limit = 16u * 1024u * 1024u;
    // The header and the inner map count toward the limit, so the package gets what is left of
    // 16777216 bytes. The result is exactly the limit, which both the writer and the reader must
    // accept.
    std::vector<uint8_t> package(limit - 20 - inner.size(), 0x33);
    std::vector<uint8_t> exact;
    ASSERT_TRUE(infra::AppendMapContainer(inner, package, exact));
    ASSERT_EQ(exact.size(), limit);
    infra::MapContainerParts parts;
    EXPECT_TRUE(infra::SplitMapContainer(exact.data(), exact.size(), parts));

    package.push_back(0x33);
    std::vector<uint8_t> over = {7};
    EXPECT_FALSE(infra::AppendMapContainer(inner, package, over));
    EXPECT_EQ(over, std::vector<uint8_t>{7});
    // The same oversized container written by hand is refused by the reader.
    std::vector<uint8_t> handmade = exact;
    handmade.push_back(0x33);
    // The package length grows along with the extra byte and the CRC is computed again, so the
    // container agrees with itself and only its total size is too large.
    SetU32(handmade, 12, U32At(handmade, 12) + 1);
    FixCrc(handmade);
    EXPECT_FALSE(infra::SplitMapContainer(handmade.data(), handmade.size(), parts));
}

TEST(MapContainer, InnerMapCarriesTheCollisionMapAndFillColoursOnly) {
    MapDocument doc = VectorDocument();
    application::ShapeAppearance look;
    look.fillColor = 0x445566FFu;
    look.stoneLink = 4;
    look.surface.asset = "rock";
    ASSERT_TRUE(doc.AddShape(Box(0, 0, 32, 32), look));
    ASSERT_TRUE(doc.AddShape(Box(64, 0, 32, 32), {}));
    doc.visual.appearances.pop_back();  // the missing one reads as fill colour 0
    doc.visual.customBackground = true;
    doc.map.revision = 90;
    std::vector<uint8_t> inner;
    // This document has a custom background, a stone link and a surface asset, which would
    // normally ask for a visual package. The inner map leaves them out and is a plain 02, so they
    // read back as defaults while the shapes, fill colours and revision survive.
    ASSERT_TRUE(infra::AppendInnerMap(doc, inner));
    EXPECT_EQ(MagicOf(inner), "ZMMAP02");
    MapDocument back;
    ASSERT_TRUE(Read(back, inner));
    EXPECT_EQ(back.map.revision, 90u);
    ASSERT_EQ(back.visual.appearances.size(), 2u);
    EXPECT_EQ(back.visual.appearances[0].fillColor, 0x445566FFu);
    EXPECT_EQ(back.visual.appearances[0].stoneLink, 0u);
    EXPECT_EQ(back.visual.appearances[0].surface.asset, "");
    EXPECT_EQ(back.visual.appearances[1].fillColor, 0u);
    EXPECT_FALSE(back.visual.customBackground);
}

// --- Hostile input: every truncation, every flipped CRC bit ---------------

TEST(MapFiles, EveryTruncationIsRefusedAndLeavesTheDocument) {
    MapDocument tiles;
    tiles.map.width = 9;
    tiles.map.height = 4;
    tiles.map.tiles.assign(36, core::MapTile{});
    tiles.map.SetTile(2, 2, core::TileType::Death, 0);
    MapDocument vectors = VectorDocument();
    ASSERT_TRUE(vectors.AddShape(Box(0, 0, 32, 32), {}));
    ASSERT_TRUE(vectors.AddShape(Circle(7, 500, 500, 50), {}));
    MapDocument regions = vectors;
    ASSERT_TRUE(regions.AddShape(Frame(900, 900), {}));
    MapDocument world = vectors;
    world.map.world = true;

    // Collects one file of each version, 01, 02, 03, 05 and 04, so the loop below cuts each format
    // at each possible length, from 0 to one byte short of complete.
    std::vector<std::vector<uint8_t>> files;
    for (const MapDocument* doc : {&tiles, &vectors, &regions, &world}) {
        files.emplace_back();
        ASSERT_TRUE(infra::SerializeMap(*doc, files.back()));
    }
    // The slot is added before files[2] and files.back() are used, because growing the vector may
    // move its elements and would leave earlier references invalid.
    files.emplace_back();
    ASSERT_TRUE(infra::AppendMapContainer(files[2], {0, 0, 0, 0}, files.back()));

    for (const std::vector<uint8_t>& bytes : files) {
        for (size_t size = 0; size < bytes.size(); ++size) {
            MapDocument doc = Sentinel();
            // A copy of exactly `size` bytes, so the sanitizer sees any read past it.
            const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + size);
            EXPECT_FALSE(infra::DeserializeMap(doc, cut.data(), cut.size()))
                << MagicOf(bytes) << " cut at " << size;
            // ASSERT stops at the first damaged document, so one fault does not fill the log with
            // a message for each remaining length.
            ASSERT_TRUE(IsSentinel(doc)) << MagicOf(bytes) << " cut at " << size;
        }
    }
    // Any flipped bit of a container's CRC field is refused too.
    const std::vector<uint8_t>& container = files.back();
    for (int bit = 0; bit < 32; ++bit) {
        std::vector<uint8_t> flipped = container;
        // Bit 13, for example, is byte 16 + 1 = 17 with mask 1 << 5 = 0x20. The 32 steps visit
        // each bit of bytes 16 to 19 once.
        flipped[16 + bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        MapDocument doc = Sentinel();
        EXPECT_FALSE(Read(doc, flipped)) << bit;
        EXPECT_TRUE(IsSentinel(doc));
        infra::MapContainerParts parts;
        EXPECT_FALSE(infra::SplitMapContainer(flipped.data(), flipped.size(), parts)) << bit;
    }
}

// --- Files ----------------------------------------------------------------

class MapFilesOnDisk : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so each one works with its own
    // TempFolder object.
    TempFolder folder;
};

TEST_F(MapFilesOnDisk, SaveAndLoadRoundTrip) {
    MapDocument doc = VectorDocument();
    ASSERT_TRUE(doc.AddShape(Frame(64, 64), {}));
    doc.map.revision = 12;
    const auto path = folder / "arena.zmmap";
    ASSERT_TRUE(infra::SaveMapToFile(doc, path));
    // The full list of names is compared, not just the target, so a temporary file left behind by
    // the save would fail the test.
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"arena.zmmap"});
    MapDocument back = Sentinel();
    ASSERT_TRUE(infra::LoadMapFromFile(back, path));
    EXPECT_EQ(back.map.revision, 12u);
    ExpectSameShapes(doc, back);

    // Overwriting replaces the file whole.
    MapDocument tiles;
    // A tile map replaces a vector map under the same name. The format is chosen by the content of
    // the file, so the next load turns vector mode off.
    ASSERT_TRUE(infra::SaveMapToFile(tiles, path));
    ASSERT_TRUE(infra::LoadMapFromFile(back, path));
    EXPECT_FALSE(back.map.vectorMode);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"arena.zmmap"});
}

TEST_F(MapFilesOnDisk, SavePathsAreNormalised) {
    const MapDocument doc;
    // Saving does not keep the svg ending: the file is written as drawn.zmmap and nothing appears
    // under the requested name. The next line also needs the missing parent folders to be created.
    ASSERT_TRUE(infra::SaveMapToFile(doc, folder / "drawn.svg"));
    ASSERT_TRUE(infra::SaveMapToFile(doc, folder / "deep" / "er" / "noext"));
    ASSERT_TRUE(infra::SaveMapToFile(doc, folder / "named.map"));
    EXPECT_TRUE(std::filesystem::exists(folder / "drawn.zmmap"));
    EXPECT_FALSE(std::filesystem::exists(folder / "drawn.svg"));
    EXPECT_TRUE(std::filesystem::exists(folder / "deep" / "er" / "noext.zmmap"));
    EXPECT_TRUE(std::filesystem::exists(folder / "named.zmmap"));

    // A bare name goes to the current folder.
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    // The current folder belongs to the whole process. The result is kept in a variable and
    // checked only after the old folder is set again, so a failed check cannot leave later tests
    // in the wrong place.
    const bool saved = infra::SaveMapToFile(doc, "bare");
    std::filesystem::current_path(previous);
    EXPECT_TRUE(saved);
    EXPECT_TRUE(std::filesystem::exists(folder / "bare.zmmap"));
}

TEST_F(MapFilesOnDisk, NormalizeMapPath) {
    // Only the exact endings .zmmap and .svg stay as they are. Others are replaced, and .SVG in
    // capitals counts as one of those. With several dots only the last part changes, so x.y.txt
    // becomes x.y.zmmap.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"a/b.zmmap", "a/b.zmmap"}, {"a/b.svg", "a/b.svg"}, {"a/b", "a/b.zmmap"},
                 {"a/b.SVG", "a/b.zmmap"},   {"b.map", "b.zmmap"},    {"x.y.txt", "x.y.zmmap"}};
    for (const auto& c : cases) EXPECT_EQ(infra::NormalizeMapPath(c.in).string(), c.out) << c.in;
}

TEST_F(MapFilesOnDisk, LoadFindsTheNormalisedPathAndReadsCapitalSvgAsBinary) {
    const MapDocument doc;
    ASSERT_TRUE(infra::SaveMapToFile(doc, folder / "level.zmmap"));
    MapDocument back = Sentinel();
    EXPECT_TRUE(infra::LoadMapFromFile(back, folder / "level"));
    EXPECT_FALSE(IsSentinel(back));

    // Nine bytes, one more than the magic, so the file is long enough to be read as a binary map
    // and is refused for its content rather than its length.
    TempFolder::Write(folder / "shape.SVG", {'<', 's', 'v', 'g', '/', '>', ' ', ' ', ' '});
    // The load above replaced the sentinel, so it has to be set again for the next check to mean
    // anything.
    back = Sentinel();
    EXPECT_FALSE(infra::LoadMapFromFile(back, folder / "shape.SVG"));
    EXPECT_TRUE(IsSentinel(back));
}

TEST_F(MapFilesOnDisk, BadFilesLeaveTheDocument) {
    TempFolder::Write(folder / "empty.zmmap", {});
    std::vector<uint8_t> huge;
    // The container fills the 16 MiB limit exactly, and the byte added after it takes the file
    // just past the limit.
    ASSERT_TRUE(infra::AppendMapContainer(SmallInnerMap(),
                                          std::vector<uint8_t>(16 * 1024 * 1024 - 20 - SmallInnerMap().size()),
                                          huge));
    huge.push_back(0);
    TempFolder::Write(folder / "huge.zmmap", huge);
    std::vector<uint8_t> cut = TileFile{}.Bytes();
    cut.pop_back();
    TempFolder::Write(folder / "cut.zmmap", cut);
    // A folder with a map's name exists on disk but cannot be read as a file, so a check for
    // existence alone would not be enough.
    std::filesystem::create_directory(folder / "dir.zmmap");
    for (const char* name : {"missing.zmmap", "empty.zmmap", "huge.zmmap", "cut.zmmap", "dir.zmmap"}) {
        MapDocument doc = Sentinel();
        EXPECT_FALSE(infra::LoadMapFromFile(doc, folder / name)) << name;
        EXPECT_TRUE(IsSentinel(doc)) << name;
    }
}

TEST_F(MapFilesOnDisk, FailedSaveKeepsTheOldFile) {
    const auto path = folder / "keep.zmmap";
    ASSERT_TRUE(infra::SaveMapToFile(MapDocument{}, path));
    const std::vector<uint8_t> before = TempFolder::Read(path);

    MapDocument broken;
    // One tile fewer than width x height makes the document impossible to serialize. The save must
    // fail before the file already at this path is replaced, which the byte comparison below
    // confirms.
    broken.map.tiles.pop_back();  // cannot be written
    EXPECT_FALSE(infra::SaveMapToFile(broken, path));
    EXPECT_EQ(TempFolder::Read(path), before);

    // A parent that is a file cannot be created.
    TempFolder::Write(folder / "plain", {1});
    EXPECT_FALSE(infra::SaveMapToFile(MapDocument{}, folder / "plain" / "x.zmmap"));

    // A target that cannot be replaced (a non-empty folder) fails at the rename.
    std::filesystem::create_directories(folder / "taken.zmmap" / "inside");
    EXPECT_FALSE(infra::SaveMapToFile(MapDocument{}, folder / "taken.zmmap"));
    // Lists the folder after both failed saves: the three names are those the test made itself, so
    // neither attempt left a partial or temporary file.
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"keep.zmmap", "plain", "taken.zmmap"}));
}

}  // namespace
