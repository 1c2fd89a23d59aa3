/*
 * Exercises the import of SVG drawings into a MapDocument, from strings through ImportSvgMap and
 * from disk through LoadSvgMap and LoadMapFromFile. ImportDrawing wraps a body in an svg root;
 * Import then expects success and returns the document, while ExpectRefused expects a message
 * fragment and a target left as SvgSentinel built it. The tests go from map size, fill and ids
 * over outlines, transforms and limits to files, saving and the fuzz corpus. World units are SVG
 * user units after the viewBox is applied, and one tile is 32 of them.
 */
#include "infra/maps/svg_map_import.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "infra/maps/map_files.h"
#include "tests/build_paths.h"
#include "tests/maps/temp_folder.h"

namespace {

using application::MapDocument;

// The default size gives 20 by 15 tiles and has no viewBox, so coordinates in the body are world
// units as written. Passing another size replaces both root dimensions.
std::string ImportDrawing(const std::string& body, const std::string& size = R"(width="640" height="480")") {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" " + size + ">" + body + "</svg>";
}

// Spans x 32 to 96 and y 32 to 64. A drawing without a visible shape is refused, so tests of other
// rules include this one to get past that. Placed before a bad element, it also shows that one bad
// shape refuses the whole drawing.
const std::string kSolid = R"(<rect id="solid" x="32" y="32" width="64" height="32" fill="#336699"/>)";

// A document that a failed import must leave exactly as it was.
MapDocument SvgSentinel() {
    MapDocument doc;
    // A successful import sets the width from the drawing and the revision to 1, so 7 and 41
    // surviving together show that the target was not written.
    doc.map.width = 7;
    doc.map.revision = 41;
    return doc;
}

// The numbers must stay in step with SvgSentinel. vectorMode is not set there, so the last check
// relies on its default being false, whereas a successful import turns it on.
void ExpectUntouched(const MapDocument& doc) {
    EXPECT_EQ(doc.map.width, 7);
    EXPECT_EQ(doc.map.revision, 41u);
    EXPECT_FALSE(doc.map.vectorMode);
}

// Imports and expects success.
MapDocument Import(const std::string& svg) {
    MapDocument doc;
    std::string error;
    // EXPECT rather than ASSERT, because ASSERT can only be used in functions returning void.
    // After a failure the test goes on with whatever the document holds.
    EXPECT_TRUE(infra::ImportSvgMap(doc, svg, error)) << error << "\n" << svg;
    return doc;
}

// Imports, expects failure with a message containing `part`, and the document untouched.
void ExpectRefused(const std::string& svg, const std::string& part) {
    MapDocument doc = SvgSentinel();
    std::string error;
    EXPECT_FALSE(infra::ImportSvgMap(doc, svg, error)) << svg;
    // Only a fragment has to match, so callers can check the reason without repeating the full
    // message.
    EXPECT_NE(error.find(part), std::string::npos) << "message: " << error << "\n" << svg;
    ExpectUntouched(doc);
}

TEST(SvgMapImport, DrawingSizeGivesTheMapSizeInTiles) {
    // Sizes are converted to pixels, divided by 32 and rounded up: 640 / 32 = 20, but 641 needs a
    // 21st tile. 10in is 960 pixels, so 30 tiles, and 24pt is 32 pixels, exactly one tile. Without
    // width and height the viewBox gives the size.
    const struct {
        std::string size;
        int width, height;
    } cases[] = {
        {R"(width="640" height="480")", 20, 15},
        {R"(width="641" height="480")", 21, 15},
        {R"(width="16000" height="1")", 500, 1},
        {R"(width="10in" height="24pt")", 30, 1},
        {R"(viewBox="0 0 320 64")", 10, 2},
    };
    for (const auto& c : cases) {
        // For the maps one tile high, the rectangle starts at y 32, right at the bottom edge, and
        // the import still succeeds: a shape need not lie inside the map.
        const MapDocument doc = Import(ImportDrawing(kSolid, c.size));
        EXPECT_EQ(doc.map.width, c.width) << c.size;
        EXPECT_EQ(doc.map.height, c.height) << c.size;
        EXPECT_TRUE(doc.map.vectorMode);
        EXPECT_EQ(doc.map.revision, 1u);
    }
    // 500 tiles is the largest side, and 16001 pixels would need 501. A percentage or a lone width
    // has no viewBox here to resolve against, so it ends in the same refusal as a zero or negative
    // side.
    for (const std::string size : {R"(width="16001" height="10")", R"(width="10" height="0")",
                                   R"(width="-640" height="480")", R"(width="100%" height="480")",
                                   R"(width="640")"}) {
        ExpectRefused(ImportDrawing(kSolid, size), "Dimensions du dessin invalides");
    }
}

TEST(SvgMapImport, SolidRectangleKeepsItsGeometryAndFill) {
    const MapDocument doc = Import(ImportDrawing(kSolid));
    ASSERT_EQ(doc.map.shapes.size(), 1u);
    const core::MapShape& shape = doc.map.shapes[0];
    EXPECT_EQ(shape.type, 1);
    EXPECT_EQ(shape.flags, 0);
    EXPECT_TRUE(shape.isRectangle);
    // Bounds hold the two corners, not a corner and a size: 32 + 64 = 96 and 32 + 32 = 64.
    EXPECT_EQ(shape.bounds, (core::MapBounds{32, 32, 96, 64}));
    ASSERT_EQ(doc.visual.appearances.size(), 1u);
    // Colours are packed as red, green, blue, alpha from the high byte down; an opaque fill ends
    // in FF.
    EXPECT_EQ(doc.visual.appearances[0].fillColor, 0x336699FFu);
    // The second point misses only in x, as 20 lies left of 32 while y 50 is within 32 to 64.
    EXPECT_TRUE(doc.map.IsSolid(50, 50));
    EXPECT_FALSE(doc.map.IsSolid(20, 50));
}

TEST(SvgMapImport, FillAlphaCarriesOpacityTruncated) {
    // Opacity and fill-opacity multiply, and the result is cut rather than rounded: 0.5 * 255 =
    // 127.5 gives 127, and 0.25 * 255 = 63.75 gives 63 where rounding would give 64.
    const struct {
        std::string attributes;
        uint32_t alpha;
    } cases[] = {
        {R"(fill="red")", 255},
        {R"(fill="red" opacity="0.5")", 127},
        {R"(fill="red" fill-opacity="0.5")", 127},
        {R"(fill="red" fill-opacity="0.5" opacity="0.5")", 63},
        {R"(style="fill:red;opacity:25%")", 63},
    };
    for (const auto& c : cases) {
        // The rect tag is left open so that each row can add its own attributes before it is
        // closed.
        const MapDocument doc = Import(ImportDrawing(R"(<rect id="solid" width="64" height="64" )" + c.attributes + "/>"));
        ASSERT_EQ(doc.visual.appearances.size(), 1u);
        EXPECT_EQ(doc.visual.appearances[0].fillColor, 0xFF000000u | c.alpha) << c.attributes;
    }
    // The opacity sits on the group and the id on the rect, so this covers opacity passed down
    // from a parent.
    const MapDocument grouped = Import(ImportDrawing(R"(<g opacity="0.5"><rect id="solid" width="64" height="64"/></g>)"));
    EXPECT_EQ(grouped.visual.appearances[0].fillColor, 0x0000007Fu);  // black by default
}

TEST(SvgMapImport, IdNamesTheKindAndTeleportNumber) {
    // An id is a lower-case kind, alone or followed by a dash and free text; "solidwall" fails for
    // want of the dash. Teleporters need a number from 1 to 255 after the dash, and further text
    // only after another dash. A leading space or plus sign is accepted. 256 would not fit the
    // uint8_t flags, and 99999999999 exceeds 32 bits, so both check that large numbers are refused
    // instead of wrapping round. Type and flags are not read in refused rows.
    const struct {
        std::string id;
        bool ok;
        uint8_t type, flags;
    } cases[] = {
        {"solid", true, 1, 0},          {"solid-12", true, 1, 0},      {"solid-wall", true, 1, 0},
        {"nohook", true, 2, 0},         {"death-pit", true, 3, 0},     {"telein-3", true, 4, 3},
        {"telein-3-north", true, 4, 3}, {"telein- 7", true, 4, 7},     {"telein-+7", true, 4, 7},
        {"teleout-255", true, 5, 255},  {"teleout-1", true, 5, 1},     {"spawn", true, 6, 0},
        {"spawn-red", true, 6, 0},      {"decor", true, 0, 0},         {"decor-tree", true, 0, 0},
        {"solidwall", false, 0, 0},     {"Solid", false, 0, 0},        {"wall", false, 0, 0},
        {"telein", false, 0, 0},        {"telein-", false, 0, 0},      {"telein-0", false, 0, 0},
        {"telein-256", false, 0, 0},    {"telein-3a", false, 0, 0},    {"telein--3", false, 0, 0},
        {"teleout-north", false, 0, 0}, {"telein-99999999999", false, 0, 0},
    };
    for (const auto& c : cases) {
        const std::string svg = ImportDrawing(R"(<rect id=")" + c.id + R"(" width="64" height="64"/>)");
        if (!c.ok) {
            // The message quotes the offending id, which lets the person drawing the map find the
            // shape.
            ExpectRefused(svg, "\"" + c.id + "\"");
            continue;
        }
        const MapDocument doc = Import(svg);
        ASSERT_EQ(doc.map.shapes.size(), 1u) << c.id;
        EXPECT_EQ(doc.map.shapes[0].type, c.type) << c.id;
        EXPECT_EQ(doc.map.shapes[0].flags, c.flags) << c.id;
    }
    // An unknown kind and a known teleporter kind with a bad number give different reasons. A
    // shape with no id at all, and none on a parent, counts as unknown.
    ExpectRefused(ImportDrawing(R"(<rect id="wall" width="64" height="64"/>)"), "id inconnu");
    ExpectRefused(ImportDrawing(R"(<rect width="64" height="64"/>)"), "id inconnu");
    ExpectRefused(ImportDrawing(R"(<rect id="telein-0" width="64" height="64"/>)"), "numero de teleporteur");
    // A group's id marks the shapes inside that have none.
    const MapDocument grouped =
        Import(ImportDrawing(R"(<g id="death"><rect width="64" height="64"/><rect id="solid" y="64" width="64" height="64"/></g>)"));
    // Shapes keep document order: the first rect takes 3 from the group, the second keeps 1
    // because its own id wins.
    ASSERT_EQ(grouped.map.shapes.size(), 2u);
    EXPECT_EQ(grouped.map.shapes[0].type, 3);
    EXPECT_EQ(grouped.map.shapes[1].type, 1);
}

TEST(SvgMapImport, HiddenTransparentAndDefinedShapesAreSkippedWhateverTheirId) {
    // Skipping has to come before the id and outline checks. The unknown ids and the open path
    // below would otherwise refuse the drawing, and the valid "death" rects would raise the shape
    // count above one.
    const MapDocument doc = Import(ImportDrawing(kSolid +
                                           R"(<rect id="death" width="10" height="10" display="none"/>)"
                                           R"(<rect id="death" width="10" height="10" style="display:none"/>)"
                                           R"(<rect id="death" width="10" height="10" opacity="0"/>)"
                                           R"(<g style="display:none"><rect id="unknown" width="10" height="10"/></g>)"
                                           R"(<g opacity="0"><path id="open" d="M0 0 L10 10"/></g>)"
                                           R"(<defs><rect id="gradient-holder" width="10" height="10"/></defs>)"));
    ASSERT_EQ(doc.map.shapes.size(), 1u);
    EXPECT_EQ(doc.map.shapes[0].type, 1);
    // Once the hidden shape is skipped nothing remains, so this ends like the empty drawing below.
    ExpectRefused(ImportDrawing(R"(<rect id="solid" width="10" height="10" display="none"/>)"), "aucune forme");
    ExpectRefused(ImportDrawing(""), "aucune forme");
}

TEST(SvgMapImport, ShapesThatAreNotOneClosedFlatOutlineFailTheDrawing) {
    // A path needs an explicit Z even though SVG would fill it without one, and a second subpath
    // is refused even when closed. Neither a paint reference nor a missing fill can become the
    // single colour that an appearance stores.
    const struct {
        std::string element;
        std::string message;
    } cases[] = {
        {R"(<path id="solid" d="M0 0 L64 0 L64 64 Z M100 100 L120 100 L120 120 Z"/>)", "un seul contour ferme"},
        {R"(<path id="solid" d="M0 0 L64 0 L64 64"/>)", "un seul contour ferme"},
        {R"(<line id="solid" x1="0" y1="0" x2="64" y2="64"/>)", "un seul contour ferme"},
        {R"(<polyline id="solid" points="0 0 64 0 64 64"/>)", "un seul contour ferme"},
        {R"~(<rect id="solid" width="64" height="64" fill="url(#g)"/>)~", "remplissage d'une seule couleur"},
        {R"(<rect id="solid" width="64" height="64" style="fill:none"/>)", "remplissage d'une seule couleur"},
    };
    for (const auto& c : cases) ExpectRefused(ImportDrawing(kSolid + c.element), c.message);
}

TEST(SvgMapImport, TransformsAndViewBoxPlaceShapesInWorldUnits) {
    // Left open so that a transform, or just the end of the tag, can follow.
    const std::string unit = R"(<rect id="solid" width="32" height="32")";
    // Turning the square a quarter about (32, 32) sends corner (0, 0) to (64, 0), so the box
    // becomes x 32 to 64 and y 0 to 32. In the group row, scaling comes first and moving second:
    // 32 * 2 + 100 = 164. In the last row the scale is the smaller of 640 / 160 and 320 / 160, so
    // 2; the 320 wide result is centred in 640, which shifts it by 160.
    const struct {
        std::string body;
        std::string size;
        core::MapBounds bounds;
    } cases[] = {
        {unit + R"~( transform="translate(64 32)"/>)~", R"(width="640" height="480")", {64, 32, 96, 64}},
        {unit + R"~( transform="scale(2 3)"/>)~", R"(width="640" height="480")", {0, 0, 64, 96}},
        {unit + R"~( transform="rotate(90 32 32)"/>)~", R"(width="640" height="480")", {32, 0, 64, 32}},
        {unit + R"~( transform="matrix(2 0 0 2 10 20)"/>)~", R"(width="640" height="480")", {10, 20, 74, 84}},
        {R"~(<g transform="translate(100 0)">)~" + unit + R"~( transform="scale(2)"/></g>)~",
         R"(width="640" height="480")", {100, 0, 164, 64}},
        {unit + "/>", R"(width="640" height="320" viewBox="0 0 320 160")", {0, 0, 64, 64}},
        {unit + "/>", R"(width="640" height="320" viewBox="0 0 160 160")", {160, 0, 224, 64}},
    };
    for (const auto& c : cases) {
        const MapDocument doc = Import(ImportDrawing(c.body, c.size));
        ASSERT_EQ(doc.map.shapes.size(), 1u) << c.body;
        const core::MapBounds& b = doc.map.shapes[0].bounds;
        EXPECT_NEAR(b.minX, c.bounds.minX, 1e-3) << c.body;
        EXPECT_NEAR(b.minY, c.bounds.minY, 1e-3) << c.body;
        EXPECT_NEAR(b.maxX, c.bounds.maxX, 1e-3) << c.body;
        EXPECT_NEAR(b.maxY, c.bounds.maxY, 1e-3) << c.body;
    }
    // A skew makes a parallelogram: no longer a rectangle.
    const MapDocument skewed = Import(ImportDrawing(unit + R"~( transform="skewX(45)"/>)~"));
    // Each x grows by its y, so the bottom right corner lands at 32 + 32 = 64.
    EXPECT_FALSE(skewed.map.shapes[0].isRectangle);
    EXPECT_NEAR(skewed.map.shapes[0].bounds.maxX, 64.0f, 1e-3);
}

TEST(SvgMapImport, CurvesFlattenWithinAQuarterUnit) {
    // The second path chains relative curves and an arc whose radius 40 must grow to 100 to span
    // 200 units. It has to come out as one closed outline.
    const MapDocument doc = Import(ImportDrawing(R"(<circle id="solid" cx="200" cy="150" r="100"/>)"
                                           R"(<path id="nohook" d="M300 300 q50 -80 100 0 t100 0 a40 40 0 0 1 -200 0 z"/>)"));
    ASSERT_EQ(doc.map.shapes.size(), 2u);
    const std::vector<core::Vec2>& points = doc.map.shapes[0].points;
    // With 32 even points the chord middles would lie about 0.48 inside a circle of radius 100,
    // beyond the tolerance, so more are needed. 512 is the cap for one outline.
    EXPECT_GT(points.size(), 32u);
    EXPECT_LE(points.size(), 512u);
    for (size_t i = 0; i < points.size(); ++i) {
        const core::Vec2 a = points[i];
        // The modulo pairs the last point with the first, so the closing edge is checked too.
        const core::Vec2 b = points[(i + 1) % points.size()];
        EXPECT_NEAR(std::hypot(a.x - 200, a.y - 150), 100.0f, 0.25f);
        // The chord between outline points stays within tolerance of the circle too.
        EXPECT_NEAR(std::hypot((a.x + b.x) / 2 - 200, (a.y + b.y) / 2 - 150), 100.0f, 0.25f);
    }
    EXPECT_TRUE(doc.map.IsSolid(200, 150));
    // The distance from the centre is 72 * 1.414, about 101.8, against a radius of 100.
    EXPECT_FALSE(doc.map.IsSolid(200 + 72, 150 + 72));  // just outside the circle, inside its box
}

TEST(SvgMapImport, PointLimits) {
    // An outline past 512 points fails that shape.
    std::string zigzag = "M0 0";
    // The start, 600 zigzag points and the two corners added below make 603. Alternating heights
    // keep neighbouring points off a common line, and closing along y 100 keeps the outline from
    // crossing itself.
    for (int i = 1; i <= 600; ++i) zigzag += " L" + std::to_string(i) + " " + std::to_string(i % 2 ? 10 : 0);
    zigzag += " L600 100 L0 100 Z";
    ExpectRefused(ImportDrawing(kSolid + R"(<path id="solid" d=")" + zigzag + R"("/>)"), "plus de 512 points");

    // 3856 outlines of 16 points (17 with the closing one) pass 65536 points
    // in all, 3855 do not; both are under the cap of 8192 shapes. Small
    // outlines reach the total as well as long ones do, and each is
    // triangulated many times faster.
    std::string many;
    // 3856 * 17 = 65552 is over the total, while 3855 * 17 = 65535 is just under it.
    for (int s = 0; s < 3856; ++s) {
        std::string points;
        for (int i = 0; i < 16; ++i) {
            const double angle = 2 * 3.14159265358979 * i / 16;
            points += std::to_string(200 + 100 * std::cos(angle)) + "," + std::to_string(200 + 100 * std::sin(angle)) + " ";
        }
        many += R"(<polygon id="decor" points=")" + points + R"("/>)";
    }
    ExpectRefused(ImportDrawing(many), "65536 points");
}

TEST(SvgMapImport, MalformedDrawingsAreRefusedWithTheReason) {
    // Reasons found while reading the SVG carry the "SVG invalide" prefix. The rect at x 100000 is
    // well-formed SVG and is refused later, as a shape, and the empty text fails the size rule.
    // 1e30 scaled by 1e30 gives 1e60, far beyond the range of a float.
    const struct {
        std::string svg;
        std::string message;
    } cases[] = {
        {"<svg><rect", "SVG invalide : XML mal forme."},
        {"<html/>", "SVG invalide : pas d'element svg."},
        {ImportDrawing(R"(<rect id="solid" width="64" height="6x4"/>)"), "SVG invalide : longueur mal formee."},
        {ImportDrawing(R"(<path id="solid" d="M0 0 L64 0 L64 NaN Z"/>)"), "SVG invalide : nombre mal forme."},
        {ImportDrawing(R"(<rect id="solid" width="64" height="64" fill="#ggg"/>)"), "SVG invalide : couleur invalide."},
        {ImportDrawing(R"~(<rect id="solid" width="1e30" height="64" transform="scale(1e30)"/>)~"),
         "SVG invalide : coordonnee hors limites."},
        {ImportDrawing(R"(<rect id="solid" width="64" height="64" x="100000"/>)"), "refusee"},
        {"", "vide ou superieur a 2 Mio"},
    };
    for (const auto& c : cases) ExpectRefused(c.svg, c.message);
}

class SvgMapFiles : public ::testing::Test {
protected:
    static void WriteText(const std::filesystem::path& file, const std::string& text) {
        // Binary mode keeps the byte count exact, which the size limit test needs. The temporary
        // stream closes at the end of the statement, so the text is on disk before a test loads
        // it.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    }
    TempFolder folder_;
};

TEST_F(SvgMapFiles, LoadsThroughLoadMapFromFileLikeAMapFile) {
    const std::filesystem::path svg = folder_ / "arena.svg";
    WriteText(svg, ImportDrawing(kSolid + R"(<circle id="telein-4" cx="300" cy="200" r="40" fill="#0f0"/>)"));
    MapDocument fromSvg;
    ASSERT_TRUE(infra::LoadMapFromFile(fromSvg, svg));
    ASSERT_EQ(fromSvg.map.shapes.size(), 2u);
    EXPECT_EQ(fromSvg.map.shapes[1].type, 4);
    // The type 4 above comes from the kind "telein", and this 4 from the number in the id.
    EXPECT_EQ(fromSvg.map.shapes[1].flags, 4);

    // The same map saved as a map file reads back as the same document.
    ASSERT_TRUE(infra::SaveMapToFile(fromSvg, folder_ / "arena.zmmap"));
    MapDocument fromMapFile;
    ASSERT_TRUE(infra::LoadMapFromFile(fromMapFile, folder_ / "arena.zmmap"));
    EXPECT_EQ(fromMapFile.map.width, fromSvg.map.width);
    EXPECT_EQ(fromMapFile.map.height, fromSvg.map.height);
    // An ASSERT, since the loop below indexes both documents by the same i.
    ASSERT_EQ(fromMapFile.map.shapes.size(), fromSvg.map.shapes.size());
    for (size_t i = 0; i < fromSvg.map.shapes.size(); ++i) {
        EXPECT_EQ(fromMapFile.map.shapes[i].type, fromSvg.map.shapes[i].type);
        EXPECT_EQ(fromMapFile.map.shapes[i].flags, fromSvg.map.shapes[i].flags);
        EXPECT_EQ(fromMapFile.map.shapes[i].points.size(), fromSvg.map.shapes[i].points.size());
        // Appearances run parallel to shapes, so one index serves both lists.
        EXPECT_EQ(fromMapFile.visual.appearances[i].fillColor, fromSvg.visual.appearances[i].fillColor);
    }
}

TEST_F(SvgMapFiles, FileSizeLimitsAndMissingFiles) {
    const std::string valid = ImportDrawing(kSolid);
    // The limit itself is still accepted and one byte more is not. An empty file shares its
    // message with an oversized one, while an absent file has its own.
    const struct {
        std::string name;
        size_t size;  // 0 for an empty file, SIZE_MAX for no file
        bool ok;
        std::string message;
    } cases[] = {
        {"empty.svg", 0, false, "Fichier SVG vide ou superieur a 2 Mio."},
        {"at-limit.svg", infra::kMaxSvgMapBytes, true, ""},
        {"over-limit.svg", infra::kMaxSvgMapBytes + 1, false, "Fichier SVG vide ou superieur a 2 Mio."},
        {"missing.svg", SIZE_MAX, false, "Fichier SVG introuvable."},
    };
    for (const auto& c : cases) {
        const std::filesystem::path file = folder_ / c.name;
        if (c.size != SIZE_MAX) {
            // Padding in a comment keeps the drawing valid at any size.
            std::string text = c.size == 0 ? "" : valid + "<!--";
            // The 3 is the length of the closing "-->". The limit is far larger than the drawing,
            // so the subtraction cannot wrap below zero.
            if (c.size != 0) text += std::string(c.size - text.size() - 3, ' ') + "-->";
            ASSERT_EQ(text.size(), c.size);
            WriteText(file, text);
        }
        MapDocument doc = SvgSentinel();
        std::string error;
        EXPECT_EQ(infra::LoadSvgMap(doc, file, error), c.ok) << c.name << ": " << error;
        if (c.ok) {
            EXPECT_EQ(doc.map.shapes.size(), 1u);
        } else {
            EXPECT_EQ(error, c.message) << c.name;
            ExpectUntouched(doc);
            // The general entry point has to refuse the same files and must also leave its target
            // alone.
            MapDocument viaMapFiles = SvgSentinel();
            EXPECT_FALSE(infra::LoadMapFromFile(viaMapFiles, file)) << c.name;
            ExpectUntouched(viaMapFiles);
        }
    }
    // A folder with an .svg name is reported as not found, not as an empty file.
    std::filesystem::create_directory(folder_ / "folder.svg");
    MapDocument doc = SvgSentinel();
    std::string error;
    EXPECT_FALSE(infra::LoadSvgMap(doc, folder_ / "folder.svg", error));
    EXPECT_EQ(error, "Fichier SVG introuvable.");
}

}  // namespace

namespace {

// The fuzz seeds should reach deep into the import: all but the open-path one load.
TEST(SvgMapImport, FuzzSeedsImport) {
    // The seeds are read from the source tree, not from a temporary folder, so renaming or moving
    // them breaks this test.
    const std::filesystem::path corpus = std::filesystem::path(ZM_SOURCE_DIR) / "tests/fuzz/corpus/svg_map";
    const struct {
        const char* name;
        bool ok;
        size_t shapes;
    } cases[] = {{"rect.svg", true, 1}, {"kinds.svg", true, 5}, {"paths.svg", true, 4}, {"open.svg", false, 0}};
    for (const auto& c : cases) {
        MapDocument doc;
        std::string error;
        EXPECT_EQ(infra::LoadSvgMap(doc, corpus / c.name, error), c.ok) << c.name << ": " << error;
        // The document starts fresh, so the refused seed leaves it with 0 shapes.
        EXPECT_EQ(doc.map.shapes.size(), c.shapes) << c.name;
    }
}

}  // namespace
