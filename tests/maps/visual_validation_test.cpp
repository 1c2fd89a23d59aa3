/*
 * Checks infra::ValidateMapVisual by handing it map documents with one small change each and
 * comparing both the verdict and the exact message. Two tests are tables of named edits: one
 * starts from a default document and covers counts and image assets, the other starts from
 * RecordDocument, which already holds shapes, decor, a drawing, a template and a light. Each row
 * edits a newly made document, so rows can't influence one another. The last test keeps one
 * document and replaces only its lights, to find where their budget ends with and without a halo.
 */
#include "infra/maps/visual_validation.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/maps/image_fixtures.h"
#include "tests/maps/map_fixtures.h"
#include "tests/maps/visual_fixtures.h"

namespace {

using Bytes = std::vector<uint8_t>;

// These texts are compared in full with what ValidateMapVisual stores, so a change of wording
// there has to be repeated here. When a document breaks two rules, the expected text also fixes
// which check speaks first.
constexpr const char* kLimits = "Limite d'elements visuels depassee.";
constexpr const char* kBadId = "Identifiant de ressource invalide.";
constexpr const char* kMissing = "Ressource manquante incoherente.";
constexpr const char* kBadImage = "Image invalide ou budget d'images depasse (12 Mio / 20 M pixels).";

// A PNG of the given size, padded with an ancillary chunk to `padTo` bytes.
Bytes Png(uint32_t width, uint32_t height, size_t padTo = 0) {
    Bytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    test_images::PutChunk(out, "IHDR", test_images::IhdrBody(width, height));
    // At this point the signature and IHDR take 8 + 25 = 33 bytes. The padding chunk's own
    // overhead, IEND and the 9 + 12 bytes of IDAT bring the file to 78 before any padding.
    const size_t rest = out.size() + 12 + 12 + 21;  // the padding chunk, IDAT and IEND
    // A padTo of 100 gives a body of 22 bytes and a file of exactly 100. With padTo at 78 or less,
    // the default 0 included, the chunk is empty and the file stays at 78 bytes.
    if (padTo > rest) test_images::PutChunk(out, "tEXt", Bytes(padTo - rest, 'p'));
    else test_images::PutChunk(out, "tEXt", {});
    // The image data is the same nine bytes whatever the width and height, so even a 2000 by 2000
    // image stays tiny. The validator accepts such files, so the sizes it compares are those in
    // the header.
    test_images::PutChunk(out, "IDAT", {0x78, 0x9C, 0x63, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01});
    test_images::PutChunk(out, "IEND", {});
    return out;
}

// Builds an asset whose checksum matches its bytes, while the width and height are taken as given.
// That lets a case declare a size that differs from the one in the PNG.
application::MapAsset Asset(const std::string& id, Bytes bytes, uint32_t width, uint32_t height) {
    application::MapAsset asset;
    asset.id = id;
    asset.width = width;
    asset.height = height;
    // The checksum has to be taken before the next statement moves the bytes into the shared
    // buffer; after the move there would be nothing left to read.
    asset.crc = static_cast<uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
    asset.data = std::make_shared<const Bytes>(std::move(bytes));
    return asset;
}

TEST(VisualValidation, CountsAndImageAssets) {
    using Edit = std::function<void(application::MapDocument&)>;
    // Makes an edit that appends `count` images of one size, named img0, img1 and so on, so that
    // the duplicate id rule stays out of the way.
    auto images = [](int count, uint32_t width, uint32_t height, size_t padTo = 0) {
        // Captures by value because the returned edit is stored in the table and runs after the
        // arguments of images() are gone.
        return [=](application::MapDocument& d) {
            for (int i = 0; i < count; ++i) {
                d.visual.assets.push_back(
                    Asset("img" + std::to_string(i), Png(width, height, padTo), width, height));
            }
        };
    };
    struct Case {
        const char* what;
        Edit edit;
        const char* message;  // null: passes
    };
    // The count rows resize with default entries whose ids are empty, yet they expect kLimits, so
    // counts are checked before ids. The id with a NUL is built with an explicit length of 3; a
    // plain literal would stop at the NUL and leave "a", which is a valid id.
    const Case cases[] = {
        {"default document", [](auto&) {}, nullptr},
        {"no decor layer", [](auto& d) { d.visual.layers.clear(); }, kLimits},
        {"33 layers", [](auto& d) { d.visual.layers.resize(33); }, kLimits},
        {"67 assets", [](auto& d) { d.visual.assets.resize(67); }, kLimits},
        {"65 templates", [](auto& d) { d.editor.templates.resize(65); }, kLimits},
        {"empty id", [](auto& d) { d.visual.assets.resize(1); }, kBadId},
        {"id with NUL", [](auto& d) { d.visual.assets.resize(1); d.visual.assets[0].id = std::string("a\0b", 3); }, kBadId},
        {"name of 257 bytes",
         [](auto& d) {
             d.visual.assets.resize(1);
             // The id is filled in because an empty one gives the same message, and the row would
             // then pass without the name being looked at.
             d.visual.assets[0].id = "a";
             d.visual.assets[0].name.assign(257, 'n');
         },
         kBadId},
        {"same id twice",
         [](auto& d) {
             d.visual.assets.resize(2);
             // A single asset with the id "a" is accepted further down, so here it is the
             // repetition that is refused.
             d.visual.assets[0].id = d.visual.assets[1].id = "a";
         },
         kBadId},
        {"missing image with zeros", [](auto& d) { d.visual.assets.resize(1); d.visual.assets[0].id = "a"; }, nullptr},
        {"missing image with a width",
         [](auto& d) {
             d.visual.assets.resize(1);
             d.visual.assets[0].id = "a";
             // An entry without image data is allowed as long as its figures stay zero; a width
             // alone is enough to make it inconsistent.
             d.visual.assets[0].width = 1;
         },
         kMissing},
        {"good image", images(1, 16, 8), nullptr},
        {"declared width differs", [](auto& d) { d.visual.assets.push_back(Asset("a", Png(16, 8), 17, 8)); }, kBadImage},
        {"wrong crc",
         [](auto& d) {
             d.visual.assets.push_back(Asset("a", Png(16, 8), 16, 8));
             // Flipping one bit leaves the image itself valid, so only the comparison with the
             // stored checksum can refuse it.
             d.visual.assets[0].crc ^= 1;
         },
         kBadImage},
        {"2049 wide", images(1, 2049, 1), kBadImage},
        {"not an image", [](auto& d) { d.visual.assets.push_back(Asset("a", Bytes(40, 7), 1, 1)); }, kBadImage},
        {"20,000,000 pixels", images(5, 2000, 2000), nullptr},
        {"20,004,000 pixels",
         [](auto& d) {
             // Four images of 4,000,000 pixels make 16,000,000; a fifth of the same size would
             // land exactly on the accepted 20,000,000.
             for (int i = 0; i < 4; ++i) d.visual.assets.push_back(Asset("i" + std::to_string(i), Png(2000, 2000), 2000, 2000));
             // Two more rows of 2000 pixels make this one 4,004,000 and the total 20,004,000, just
             // over the budget.
             d.visual.assets.push_back(Asset("last", Png(2000, 2002), 2000, 2002));
         },
         kBadImage},
        {"image of 2 MiB + 1", images(1, 4, 4, application::kMaxMapAssetBytes + 1), kBadImage},
        {"six images of 2 MiB", images(6, 4, 4, application::kMaxMapAssetBytes), nullptr},
        {"seven images of 2 MiB", images(7, 4, 4, application::kMaxMapAssetBytes), kBadImage},
    };
    for (const Case& c : cases) {
        application::MapDocument document;
        c.edit(document);
        // The preset text shows whether the validator wrote anything: on success the message must
        // be left as it was.
        std::string message = "untouched";
        const bool ok = infra::ValidateMapVisual(document, &message);
        EXPECT_EQ(ok, c.message == nullptr) << c.what;
        EXPECT_EQ(message, c.message ? c.message : "untouched") << c.what;
        // The message pointer is optional, and leaving it out must not change the verdict.
        EXPECT_EQ(infra::ValidateMapVisual(document, nullptr), ok) << c.what;
    }
}

}  // namespace

namespace {

// One passing document to break one check at a time: a solid box with a
// stone material, an image asset, decor, a drawing, a template and a light.
application::MapDocument RecordDocument() {
    application::MapDocument doc = map_fixtures::VectorDocument();
    application::ShapeAppearance look;
    look.surface.asset = "rock";
    // EXPECT is used because gtest's ASSERT macros return without a value and can't stand in a
    // function that returns a document. Two boxes are added so that the linked stone cases have a
    // pair to compare.
    EXPECT_TRUE(doc.AddShape(map_fixtures::Box(0, 0, 64, 32), look));
    EXPECT_TRUE(doc.AddShape(map_fixtures::Box(64, 0, 64, 32), look));
    doc.visual.assets.push_back(visual_fixtures::PngAsset("rock"));
    application::MapDecor decor;
    decor.layer = 2;
    decor.surface.asset = "rock";
    doc.visual.decor.push_back(decor);
    application::MapDrawing drawing;
    drawing.layer = 3;
    // Both coordinates of the second point sit right on the accepted limit of 100,000; the case
    // that moves x to 100,000.5 is refused.
    drawing.points = {{0, 0}, {100000, -100000}};
    doc.visual.drawings.push_back(drawing);
    application::DecorTemplate t;
    t.name = "Arbre";
    t.decor.push_back(decor);
    // This shape counts towards the template's elements together with the decor: 8191 decor and 1
    // shape make the accepted 8192, and 8192 decor with it make 8193, which is refused.
    t.shapes.resize(1);
    // Three points are enough for a template shape; the case that removes one of them is refused.
    t.shapes[0].points = {{0, 0}, {16, 0}, {16, 16}};
    doc.editor.templates.push_back(t);
    doc.visual.lights.push_back(visual_fixtures::Light(5, 5));
    return doc;
}

// Puts the appearances present at the time of the call into link 1 with the same kind of material.
// Cases call it first and then make one member differ, so the difference is what gets judged.
void LinkStones(application::MapDocument& d) {
    for (application::ShapeAppearance& look : d.visual.appearances) {
        look.stoneLink = 1;
        look.material.enabled = true;
        look.material.kind = 1;
    }
}

// The first row passes the unedited document, which is what ties each later refusal to its own
// edit. Boundary pairs, such as 8192 and 8193 template elements, keep both sides of a limit in
// view.
TEST(VisualValidation, EveryRecordCheckHasItsMessage) {
    using Edit = std::function<void(application::MapDocument&)>;
    struct Case {
        const char* what;
        Edit edit;
        const char* message;  // null: passes
    };
    const char* kLayer = "Calque invalide.";
    const char* kShape = "Materiau de forme invalide.";
    const char* kDecor = "Decor invalide.";
    const char* kDrawing = "Dessin trop complexe ou invalide.";
    const char* kPoint = "Point de dessin hors limites.";
    // Also the answer to a template name holding a NUL byte, not just to too many elements.
    const char* kTemplateSize = "Modele trop complexe.";
    const char* kTemplate = "Modele invalide.";
    const char* kGeometry = "Geometrie de modele invalide.";
    const char* kBackground = "Image de fond manquante.";
    const char* kAmbience = "Ambiance invalide.";
    const char* kRim = "Reglages de rebords invalides.";
    const char* kLight = "Lumiere invalide.";
    const char* kStones = "Generation de pierres liees invalide.";
    // The return type is spelled out because a lambda with a deduced type would return a copy, and
    // edits made through it would never reach the document.
    auto look0 = [](application::MapDocument& d) -> application::ShapeAppearance& { return d.visual.appearances[0]; };
    const Case cases[] = {
        {"record document", [](auto&) {}, nullptr},
        {"layer id 0", [](auto& d) { d.visual.layers[0].id = 0; }, kLayer},
        {"two layers with one id", [](auto& d) { d.visual.layers[2].id = 1; }, kLayer},
        {"layer light colour alpha 254", [](auto& d) { d.visual.layers[1].lightColor = 0x0A1227FEu; }, kLayer},
        {"layer parallax 2.5", [](auto& d) { d.visual.layers[1].parallax = 2.5f; }, kLayer},
        {"layer name of 257 bytes", [](auto& d) { d.visual.layers[1].name.assign(257, 'x'); }, kLayer},
        {"surface scale 0", [&](auto& d) { look0(d).surface.scale.x = 0; }, kShape},
        {"surface asset unknown", [&](auto& d) { look0(d).surface.asset = "nope"; }, kShape},
        {"shape surface without an image", [&](auto& d) { look0(d).surface.asset.clear(); }, nullptr},
        {"material kind 3", [&](auto& d) { look0(d).material.kind = 3; }, kShape},
        {"material seed 1,000,001", [&](auto& d) { look0(d).material.seed = 1000001; }, kShape},
        {"material asset unknown", [&](auto& d) { look0(d).material.secondaryAsset = "nope"; }, kShape},
        {"more shapes than appearances",
         [](auto& d) { EXPECT_TRUE(d.AddShape(map_fixtures::Box(500, 0, 32, 32), {})); d.visual.appearances.pop_back(); },
         nullptr},
        {"decor without an image", [](auto& d) { d.visual.decor[0].surface.asset.clear(); }, kDecor},
        {"decor on a missing layer", [](auto& d) { d.visual.decor[0].layer = 9; }, kDecor},
        {"decor sway 16", [](auto& d) { d.visual.decor[0].sway = 16; }, kDecor},
        {"decor size 0.5", [](auto& d) { d.visual.decor[0].size.y = 0.5f; }, kDecor},
        {"drawing of one point", [](auto& d) { d.visual.drawings[0].points.resize(1); }, kDrawing},
        {"drawing width 0.4", [](auto& d) { d.visual.drawings[0].width = 0.4f; }, kDrawing},
        {"drawing on a missing layer", [](auto& d) { d.visual.drawings[0].layer = 4; }, kDrawing},
        {"drawing point at 100,000.5", [](auto& d) { d.visual.drawings[0].points[1].x = 100000.5f; }, kPoint},
        {"template name with NUL", [](auto& d) { d.editor.templates[0].name = std::string("a\0b", 3); }, kTemplateSize},
        {"template elements 8193",
         [](auto& d) { d.editor.templates[0].decor.resize(8192, d.editor.templates[0].decor[0]); }, kTemplateSize},
        {"template elements 8192",
         [](auto& d) { d.editor.templates[0].decor.resize(8191, d.editor.templates[0].decor[0]); }, nullptr},
        {"template decor without an image", [](auto& d) { d.editor.templates[0].decor[0].surface.asset.clear(); }, kTemplate},
        {"template shape of 2 points", [](auto& d) { d.editor.templates[0].shapes[0].points.pop_back(); }, kGeometry},
        {"template shape type 7", [](auto& d) { d.editor.templates[0].shapes[0].type = 7; }, kGeometry},
        {"template shape material", [](auto& d) { d.editor.templates[0].shapes[0].material.toneA = 2; }, kGeometry},
        {"background image unknown", [](auto& d) { d.visual.backgroundImage = "nope"; }, kBackground},
        {"background image known", [](auto& d) { d.visual.backgroundImage = "rock"; }, nullptr},
        {"ambience 5", [](auto& d) { d.visual.ambience = 5; }, kAmbience},
        {"ambience speed 4.5", [](auto& d) { d.visual.ambienceSpeed = 4.5f; }, kAmbience},
        {"rim width 0.4", [](auto& d) { d.visual.rimStyle.width = 0.4f; }, kRim},
        {"rim colour alpha 0", [](auto& d) { d.visual.rimStyle.noHookColor = 0x9B87B000u; }, kRim},
        {"light radius 15", [](auto& d) { d.visual.lights[0].radius = 15; }, kLight},
        {"light on a missing layer", [](auto& d) { d.visual.lights[0].layer = 9; }, kLight},
        {"light type 2", [](auto& d) { d.visual.lights[0].type = static_cast<application::MapLightType>(2); }, kLight},
        {"linked stones differing in colour",
         [](auto& d) { LinkStones(d); d.visual.appearances[1].material.color = 0x102030FFu; }, nullptr},
        {"linked stones differing in cell size",
         [](auto& d) { LinkStones(d); d.visual.appearances[1].material.cellSize = 16; }, kStones},
        {"linked stones with other images",
         [](auto& d) { LinkStones(d); d.visual.appearances[1].surface.asset.clear(); }, kStones},
        {"two links of one shape each",
         [](auto& d) {
             LinkStones(d);
             // A cell size of 16 on one member is refused inside a single link, so this row passes
             // only because members are compared within their own link number.
             d.visual.appearances[1].stoneLink = 2;
             d.visual.appearances[1].material.cellSize = 16;
         },
         nullptr},
        {"a filled member joins no group",
         [](auto& d) {
             LinkStones(d);
             // Kind 2 takes the shape out of the comparison even though it keeps link 1, so its
             // different cell size does no harm.
             d.visual.appearances[1].material.kind = 2;
             d.visual.appearances[1].material.cellSize = 16;
         },
         nullptr},
        {"linked stones too far apart for one grid",
         [](auto& d) {
             EXPECT_TRUE(d.AddShape(map_fixtures::Box(90000, 0, 32, 32), d.visual.appearances[0]));
             // Linking follows the new box so that the far one belongs to link 1 too.
             LinkStones(d);
             // The members agree on the cell size, which leaves the distance as the reason for the
             // refusal: 90,000 units at 8 per cell is 11,250 cells across.
             for (auto& look : d.visual.appearances) look.material.cellSize = 8;
         },
         kStones},
    };
    for (const Case& c : cases) {
        application::MapDocument document = RecordDocument();
        c.edit(document);
        std::string message = "untouched";
        EXPECT_EQ(infra::ValidateMapVisual(document, &message), c.message == nullptr) << c.what;
        EXPECT_EQ(message, c.message ? c.message : "untouched") << c.what;
    }
}

TEST(VisualValidation, LightBudgetDependsOnHalos) {
    const char* kBudget = "Budget du paquet de lumieres depasse.";
    // One halo lowers the largest accepted count from 699,050 to 599,185, about a seventh less, so
    // its cost falls on the whole list and not on that light alone.
    const struct {
        size_t count;
        bool halo;
        const char* message;
    } cases[] = {
        {599185, true, nullptr},
        {599186, true, kBudget},
        {599186, false, nullptr},
        {699050, false, nullptr},
        {699051, false, kBudget},
    };
    application::MapDocument document = map_fixtures::VectorDocument();
    for (const auto& c : cases) {
        // assign replaces the whole list, so a halo from the previous row is gone and the document
        // can be reused.
        document.visual.lights.assign(c.count, visual_fixtures::Light(1, 1));
        // The halo sits in the middle of the list, so looking at the first or last light would not
        // find it.
        if (c.halo) document.visual.lights[c.count / 2].type = application::MapLightType::Halo;
        std::string message = "untouched";
        EXPECT_EQ(infra::ValidateMapVisual(document, &message), c.message == nullptr) << c.count;
        EXPECT_EQ(message, c.message ? c.message : "untouched") << c.count;
    }
}

}  // namespace
