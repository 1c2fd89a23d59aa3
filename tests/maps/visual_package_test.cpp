/*
 * Checks the visual package of a map file from both sides: what the writer emits and what the
 * reader accepts. Write serializes a document and splits the container into its inner map and its
 * package; a test then patches, extends or cuts the package, Frame wraps the pair again, and Load
 * reports whether it is accepted. Because the framing is rebuilt after each edit, a refusal comes
 * from the package contents and not from the container around them. Load also checks that a
 * refused file leaves the target document untouched, so the refusal cases cover that too.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "infra/maps/map_container.h"
#include "infra/maps/map_files.h"
#include "infra/maps/package_io.h"
#include "tests/maps/map_fixtures.h"
#include "tests/maps/visual_fixtures.h"

namespace {

using application::MapDocument;
using Bytes = std::vector<uint8_t>;
using namespace map_fixtures;

// The offset must lie inside the buffer, because the remaining length is an unsigned subtraction
// that would wrap around. Callers that scan test at + 4 against the size first.
uint32_t U32(const Bytes& bytes, size_t at) {
    application::ByteReader r(bytes.data() + at, bytes.size() - at);
    return r.U32();
}

// Owns copies of both halves, so a test can edit the package while the inner map stays as written.
struct Container {
    Bytes inner;
    Bytes package;
};

Container Split(const Bytes& bytes) {
    infra::MapContainerParts parts;
    EXPECT_TRUE(infra::SplitMapContainer(bytes.data(), bytes.size(), parts));
    // The parts are pointers with sizes, so the bytes are copied here; Write can then return them
    // after its own buffer is gone.
    return {Bytes(parts.inner, parts.inner + parts.innerSize),
            Bytes(parts.package, parts.package + parts.packageSize)};
}

Container Write(const MapDocument& doc) {
    Bytes bytes;
    EXPECT_TRUE(infra::SerializeMap(doc, bytes));
    return Split(bytes);
}

// Hides map_fixtures::Frame inside this namespace, so an unqualified Frame here means the
// container and never the shape.
Bytes Frame(const Bytes& inner, const Bytes& package) {
    Bytes out;
    EXPECT_TRUE(infra::AppendMapContainer(inner, package, out));
    return out;
}

// Loads over a sentinel document, which must still be the sentinel when the reader refuses, even
// if the error sits near the end of the file. With out given, the caller receives the document in
// both cases, so the result has to be checked before it is used.
bool Load(const Bytes& bytes, MapDocument* out = nullptr) {
    MapDocument doc = Sentinel();
    const bool ok = infra::DeserializeMap(doc, bytes.data(), bytes.size());
    if (!ok) {
        EXPECT_TRUE(IsSentinel(doc));
    }
    if (out) *out = std::move(doc);
    return ok;
}

// Floats are compared exactly, so any rounding on the way through the format shows up.
void ExpectSameSurface(const application::MapSurface& a, const application::MapSurface& b) {
    EXPECT_EQ(a.asset, b.asset);
    EXPECT_EQ(a.scale.x, b.scale.x);
    EXPECT_EQ(a.scale.y, b.scale.y);
    EXPECT_EQ(a.offset.x, b.offset.x);
    EXPECT_EQ(a.offset.y, b.offset.y);
    EXPECT_EQ(a.rotation, b.rotation);
    EXPECT_EQ(a.opacity, b.opacity);
    EXPECT_EQ(a.tint, b.tint);
    EXPECT_EQ(a.enabled, b.enabled);
}

TEST(VisualPackage, FullDocumentRoundTripsByteForByte) {
    const MapDocument doc = visual_fixtures::FullDocument();
    Bytes first;
    ASSERT_TRUE(infra::SerializeMap(doc, first));
    ASSERT_EQ(std::string(first.begin(), first.begin() + 7), "ZMMAP04");
    MapDocument back;
    ASSERT_TRUE(Load(first, &back));

    EXPECT_EQ(back.map.revision, 31u);
    // One appearance for each of the three AddShape calls. Size checks like this one use ASSERT
    // because the lines after them index into the vector.
    ASSERT_EQ(back.visual.appearances.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const application::ShapeAppearance& want = doc.visual.appearances[i];
        const application::ShapeAppearance& got = back.visual.appearances[i];
        EXPECT_EQ(got.fillColor, want.fillColor) << i;
        ExpectSameSurface(got.surface, want.surface);
        EXPECT_EQ(got.surfaceValue, want.surfaceValue) << i;
        EXPECT_TRUE(got.material == want.material) << i;
        EXPECT_EQ(got.stoneLink, want.stoneLink) << i;
    }
    ASSERT_EQ(back.visual.assets.size(), 2u);
    EXPECT_EQ(*back.visual.assets[0].data, *doc.visual.assets[0].data);
    EXPECT_EQ(back.visual.assets[0].attribution, "Atelier");
    EXPECT_TRUE(back.visual.assets[0].assetFlag);
    EXPECT_EQ(back.visual.assets[1].data, nullptr);
    ASSERT_EQ(back.visual.layers.size(), 3u);
    EXPECT_TRUE(back.visual.layers[0].receivesLight);
    EXPECT_EQ(back.visual.layers[0].lightColor, 0x203040FFu);
    // FullDocument never sets the parallax, so this value shows that what the base document brings
    // along survives as well.
    EXPECT_EQ(back.visual.layers[0].parallax, 0.7f);
    EXPECT_TRUE(back.visual.layers[1].hiddenInGame);
    EXPECT_TRUE(back.visual.layers[2].auxiliaryFlag);
    ASSERT_EQ(back.visual.decor.size(), 1u);
    EXPECT_EQ(back.visual.decor[0].tag, 77u);
    EXPECT_EQ(back.visual.decor[0].sway, 4.0f);
    EXPECT_TRUE(back.visual.decor[0].flipX);
    ASSERT_EQ(back.visual.drawings.size(), 1u);
    EXPECT_EQ(back.visual.drawings[0].points.size(), 3u);
    EXPECT_TRUE(back.visual.drawings[0].filled);
    ASSERT_EQ(back.editor.templates.size(), 1u);
    const application::DecorTemplate& tree = back.editor.templates[0];
    EXPECT_EQ(tree.name, "Arbre");
    ASSERT_EQ(tree.shapes.size(), 2u);
    EXPECT_EQ(tree.shapes[0].flags, 3);
    EXPECT_EQ(tree.shapes[0].value, 12u);
    EXPECT_EQ(tree.shapes[0].material.seed, 44u);
    EXPECT_EQ(tree.shapes[0].stoneLink, 2u);
    EXPECT_EQ(tree.shapes[1].ringEnds, (std::vector<uint16_t>{4, 8}));
    ASSERT_EQ(back.visual.lights.size(), 2u);
    EXPECT_EQ(back.visual.lights[1].type, application::MapLightType::Halo);
    EXPECT_EQ(back.visual.lights[1].layer, 2u);
    EXPECT_FALSE(back.visual.lights[1].layerOption);
    EXPECT_TRUE(back.visual.lights[0].layerOption);
    EXPECT_FALSE(back.visual.rimStyle.enabled);
    EXPECT_EQ(back.visual.rimStyle.width, 3.0f);
    EXPECT_EQ(back.visual.backgroundImage, "rock");
    EXPECT_EQ(back.visual.ambience, 3);
    EXPECT_FALSE(back.editor.optionA);
    EXPECT_TRUE(back.editor.optionB);

    Bytes second;
    // Catches what the field checks above leave out: a value the reader drops would be written
    // back as its default and change the bytes.
    ASSERT_TRUE(infra::SerializeMap(back, second));
    EXPECT_EQ(second, first);
}

TEST(VisualPackage, WriterAppendsAndRefusesAnInvalidDocument) {
    Bytes out = {1, 2, 3};
    ASSERT_TRUE(infra::SerializeVisualMap(visual_fixtures::FullDocument(), out));
    // The three bytes already in the buffer stay in front, and what follows them has to be a
    // complete file by itself.
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 3), (Bytes{1, 2, 3}));
    EXPECT_TRUE(Load(Bytes(out.begin() + 3, out.end())));

    MapDocument bad = visual_fixtures::FullDocument();
    // One below the smallest accepted radius of 16, with the rest of the document still valid.
    bad.visual.lights[0].radius = 15.0f;
    Bytes untouched = {9};
    EXPECT_FALSE(infra::SerializeVisualMap(bad, untouched));
    EXPECT_FALSE(infra::SerializeMap(bad, untouched));
    EXPECT_TRUE(untouched.empty());  // SerializeMap clears first
}

TEST(VisualPackage, ShapeListsOfEveryLength) {
    // No shapes: section 1 is the count alone.
    MapDocument empty = VectorDocument();
    // Without this option the document would hold nothing that asks for a package.
    empty.editor.optionB = true;
    const Container none = Write(empty);
    EXPECT_EQ(U32(none.package, 0), 0u);
    MapDocument back;
    ASSERT_TRUE(Load(Frame(none.inner, none.package), &back));
    EXPECT_TRUE(back.visual.appearances.empty());

    // Fewer appearances than shapes: the missing ones travel as defaults.
    MapDocument shorter = VectorDocument();
    shorter.editor.optionB = true;
    ASSERT_TRUE(shorter.AddShape(Box(0, 0, 32, 32), {}));
    ASSERT_TRUE(shorter.AddShape(Box(64, 0, 32, 32), {}));
    shorter.visual.appearances[0].surfaceValue = 4;
    // Leaves one appearance for two shapes. The value 4 on the remaining one shows below that the
    // default fills the second place and not the first.
    shorter.visual.appearances.pop_back();
    const Container two = Write(shorter);
    ASSERT_TRUE(Load(Frame(two.inner, two.package), &back));
    ASSERT_EQ(back.visual.appearances.size(), 2u);
    EXPECT_EQ(back.visual.appearances[0].surfaceValue, 4u);
    EXPECT_EQ(back.visual.appearances[1].surfaceValue, 0u);

    // A section 1 count one off the inner map's shape count.
    for (uint32_t count : {1u, 3u}) {
        Bytes package = two.package;
        // The inner map still has two shapes, so the stated counts 1 and 3 miss it by one on
        // either side.
        application::ByteWriter(package).PatchU32(0, count);
        EXPECT_FALSE(Load(Frame(two.inner, package))) << count;
    }
}

// Which tags the writer appends after the fixed sections, for one change each.
TEST(VisualPackage, TaggedSectionsAreWrittenOnlyWhenTheyDifferFromTheDefaults) {
    // Returns a fresh document for each case, so that one edit cannot leak into the next.
    auto base = [] {
        MapDocument doc = VectorDocument();
        doc.editor.optionB = true;  // asks for the package without any tagged section
        EXPECT_TRUE(doc.AddShape(Box(0, 0, 32, 32), {}));
        return doc;
    };
    // The package with no tagged section. Its length is where the first tag must appear in the
    // cases that leave the fixed sections alone.
    const Container plain = Write(base());
    using Edit = std::function<void(MapDocument&)>;
    const struct {
        const char* what;
        Edit edit;
        std::vector<const char*> tags;
    } cases[] = {
        {"defaults", [](MapDocument&) {}, {}},
        {"rim disabled", [](MapDocument& d) { d.visual.rimStyle.enabled = false; }, {"RIM1"}},
        {"material seed", [](MapDocument& d) { d.visual.appearances[0].material.seed = 2; }, {"MTR1"}},
        {"material kind", [](MapDocument& d) { d.visual.appearances[0].material.kind = 2; }, {"MTR2"}},
        {"material cell size", [](MapDocument& d) { d.visual.appearances[0].material.cellSize = 40; }, {"MTR2"}},
        {"detail size", [](MapDocument& d) { d.visual.appearances[0].material.detailSize = 64; }, {"MTR3"}},
        {"template material",
         [](MapDocument& d) {
             application::DecorTemplate t;
             t.shapes.resize(1);
             t.shapes[0].points = {{0, 0}, {8, 0}, {8, 8}};
             // The shape in the document keeps its default material here, so the section is
             // written for the template alone.
             t.shapes[0].material.detailEnabled = true;
             d.editor.templates.push_back(t);
         },
         {"MTR3"}},
        {"stone link", [](MapDocument& d) { d.visual.appearances[0].stoneLink = 4; }, {"LNK1"}},
        {"relief light", [](MapDocument& d) { d.visual.lights.push_back(visual_fixtures::Light(0, 0)); }, {"LGT1"}},
        {"halo light",
         [](MapDocument& d) {
             d.visual.lights.push_back(visual_fixtures::Light(0, 0));
             d.visual.lights[0].type = application::MapLightType::Halo;
         },
         {"LGT1", "LTY1"}},
        {"layer lighting", [](MapDocument& d) { d.visual.layers[1].lightGain = 2; }, {"LYL1"}},
        {"light option",
         [](MapDocument& d) {
             d.visual.lights.push_back(visual_fixtures::Light(0, 0));
             d.visual.lights[0].layerOption = false;
         },
         {"LGT1", "LLY1"}},
        {"all in order",
         [](MapDocument& d) {
             d.visual.rimStyle.width = 2;
             d.visual.appearances[0].material.seed = 2;
             d.visual.appearances[0].stoneLink = 1;
             d.visual.lights.push_back(visual_fixtures::Light(0, 0));
             d.visual.lights[0].type = application::MapLightType::Halo;
             d.visual.lights[0].layer = 3;
             d.visual.layers[0].receivesLight = true;
         },
         {"RIM1", "MTR1", "LNK1", "LGT1", "LTY1", "LYL1", "LLY1"}},
    };
    for (const auto& c : cases) {
        MapDocument doc = base();
        c.edit(doc);
        Bytes bytes;
        ASSERT_TRUE(infra::SerializeMap(doc, bytes)) << c.what;
        const Container written = Split(bytes);
        size_t fixedEnd = plain.package.size();
        if (!doc.editor.templates.empty()) {
            fixedEnd = written.package.size();  // the template grows the fixed part
            for (size_t at = 0; at + 4 <= written.package.size(); ++at) {
                // The longer fixed part has no known length, so its end is taken as the first
                // place where the MTR3 bytes occur. If they never occur, fixedEnd stays at the
                // package size and the check on the first tag fails.
                if (U32(written.package, at) == infra::map_io::kTagMaterials3) fixedEnd = std::min(fixedEnd, at);
            }
        } else {
            // The remaining edits touch tagged data alone, so the fixed sections must equal those
            // of the plain package byte for byte.
            ASSERT_TRUE(std::equal(plain.package.begin(), plain.package.end(), written.package.begin()))
                << c.what;
        }
        // The tags must appear in this order right after the fixed sections.
        size_t at = fixedEnd;
        if (c.tags.empty()) {
            EXPECT_EQ(written.package.size(), plain.package.size()) << c.what;
        }
        for (size_t k = 0; k < c.tags.size(); ++k) {
            // Reads the four characters the same way as the package, which makes the two numbers
            // comparable.
            const uint32_t tag = U32(Bytes(c.tags[k], c.tags[k] + 4), 0);
            if (k == 0) {
                ASSERT_GE(written.package.size(), at + 4) << c.what;
                EXPECT_EQ(U32(written.package, at), tag) << c.what << " " << c.tags[k];
                continue;
            }
            bool found = false;
            // Section bodies differ in length, so later tags are searched for, starting just past
            // the previous one. In the halo case LGT1 sits at fixedEnd and the search for LTY1
            // begins four bytes on. A tag that came too early would not be found, which is what
            // enforces the order.
            for (at += 4; at + 4 <= written.package.size(); ++at) {
                if (U32(written.package, at) == tag) {
                    found = true;
                    break;
                }
            }
            EXPECT_TRUE(found) << c.what << " " << c.tags[k];
        }
        MapDocument back;
        ASSERT_TRUE(Load(bytes, &back)) << c.what;
        Bytes again;
        ASSERT_TRUE(infra::SerializeMap(back, again));
        // Writing the loaded document again must choose the same sections, so values that were
        // left out have to load as their defaults.
        EXPECT_EQ(again, bytes) << c.what;
    }
}

// Each case appends hand-written sections to a package that has none, so the outcome depends on
// that tail alone. The base document has one shape, three layers with the ids 1 to 3, and no
// lights, and the counts below are chosen to fit or to miss those numbers.
TEST(VisualPackage, TaggedSectionReaderRefusals) {
    MapDocument base = VectorDocument();
    base.editor.optionB = true;
    ASSERT_TRUE(base.AddShape(Box(0, 0, 32, 32), {}));
    const Container plain = Write(base);
    using infra::map_io::Writer;
    using Tail = std::function<void(Writer&)>;
    // One light record in file order: position, radius, intensity, colour and a flag. The tag and
    // the count come from the caller.
    auto light = [](Writer& w, float radius, float intensity, uint32_t color) {
        w.F(10);
        w.F(20);
        w.F(radius);
        w.F(intensity);
        w.U(color);
        w.B(true);
    };
    auto lights = [&](float radius, float intensity = 1.0f, uint32_t color = 0xFFFFFFFFu) {
        // Captures by value because the tail runs later, when the parameters of the outer lambda
        // no longer exist. The same holds for the other builders here.
        return [=](Writer& w) {
            w.U(infra::map_io::kTagLights);
            w.U(1);
            light(w, radius, intensity, color);
        };
    };
    auto rim = [](Writer& w) {
        w.U(infra::map_io::kTagRim);
        w.B(true);
        w.F(2);
        w.F(1);
        w.F(0.5f);
        w.U(0x7AAA94FFu);
        w.U(0x9B87B0FFu);
    };
    auto materials = [](uint32_t tag, uint8_t kind = 0) {
        return [=](Writer& w) {
            w.U(tag);
            // Matches the single shape of the base document.
            w.U(1);
            application::TerrainMaterial m;
            m.kind = kind;
            // The record is written for the same version as the tag in front of it.
            w.Material(m, tag);
            w.U(0);
        };
    };
    auto lightLayers = [](uint32_t layer) {
        return [=](Writer& w) {
            w.U(infra::map_io::kTagLightLayers);
            w.U(1);
            w.U(layer);
            w.B(true);
        };
    };
    // Writes one record for each id in the order given, so a case can swap or leave out layers.
    auto layerLighting = [](std::vector<uint32_t> ids) {
        return [=](Writer& w) {
            w.U(infra::map_io::kTagLayerLighting);
            w.U(static_cast<uint32_t>(ids.size()));
            for (uint32_t id : ids) {
                w.U(id);
                w.B(true);
                w.B(true);
                w.F(1);
                w.F(1);
                w.F(0);
                w.U(0x0A1227FFu);
            }
        };
    };
    // Joins several tails into one, for cases about repeated, dependent or reordered sections.
    auto then = [](std::vector<Tail> parts) {
        return [=](Writer& w) {
            for (const Tail& part : parts) part(w);
        };
    };
    auto raw = [](Bytes bytes) { return [=](Writer& w) { w.Raw(bytes); }; };
    const struct {
        const char* what;
        Tail tail;
        bool loads;
    } cases[] = {
        {"no tagged section", [](Writer&) {}, true},
        {"lights with count 0", [](Writer& w) { w.U(infra::map_io::kTagLights); w.U(0); }, true},
        {"radius 16", lights(16), true},
        {"radius 2048", lights(2048), true},
        {"radius 15.99", lights(15.99f), false},
        {"intensity 0", lights(100, 0), true},
        {"intensity below 0", lights(100, -0.5f), false},
        {"light alpha 254", lights(100, 1, 0xFFFFFFFEu), false},
        {"light count past the bytes", [](Writer& w) { w.U(infra::map_io::kTagLights); w.U(2); }, false},
        {"lights twice", then({lights(100), lights(100)}), false},
        {"light types without lights", [](Writer& w) { w.U(infra::map_io::kTagLightTypes); w.U(0); }, false},
        {"light layers without lights", lightLayers(0), false},
        {"light type 1", then({lights(100), [](Writer& w) { w.U(infra::map_io::kTagLightTypes); w.U(1); w.U(1); }}), true},
        {"light type 2", then({lights(100), [](Writer& w) { w.U(infra::map_io::kTagLightTypes); w.U(1); w.U(2); }}), false},
        {"light types count off", then({lights(100), [](Writer& w) { w.U(infra::map_io::kTagLightTypes); w.U(2); w.U(0); w.U(0); }}), false},
        {"light on layer 0", then({lights(100), lightLayers(0)}), true},
        {"light on layer 3", then({lights(100), lightLayers(3)}), true},
        {"light on a missing layer", then({lights(100), lightLayers(9)}), false},
        {"rim", rim, true},
        {"rim twice", then({rim, rim}), false},
        {"MTR1", materials(infra::map_io::kTagMaterials1), true},
        {"MTR1 then MTR3", then({materials(infra::map_io::kTagMaterials1), materials(infra::map_io::kTagMaterials3)}), false},
        {"MTR2 kind 2", materials(infra::map_io::kTagMaterials2, 2), true},
        {"MTR2 kind 3", materials(infra::map_io::kTagMaterials2, 3), false},
        {"sections out of the writer's order", then({lights(100), rim, layerLighting({1, 2, 3})}), true},
        {"layer lighting in layer order", layerLighting({1, 2, 3}), true},
        {"layer lighting out of order", layerLighting({2, 1, 3}), false},
        {"layer lighting for two of three", layerLighting({1, 2}), false},
        {"unknown tag", [](Writer& w) { w.U(infra::map_io::Tag("ZZZ1")); }, false},
        {"one stray byte", raw({'R'}), false},
        {"two stray bytes", raw({'R', 'I'}), false},
        {"three stray bytes", raw({'R', 'I', 'M'}), false},
        {"a tag without its body", raw({'R', 'I', 'M', '1'}), false},
    };
    for (const auto& c : cases) {
        Bytes package = plain.package;
        Writer w(package);
        c.tail(w);
        EXPECT_EQ(Load(Frame(plain.inner, package)), c.loads) << c.what;
    }
}

TEST(VisualPackage, FixedSectionReaderRefusals) {
    // No shapes and no assets, so the first layer's fields sit at known offsets:
    // counts at 0 and 4, layer count at 8, id at 12, name length at 16.
    MapDocument doc = VectorDocument();
    doc.editor.optionB = true;
    // The longest accepted name, so that the 257-byte case below is exactly one over.
    doc.visual.layers[0].name.assign(256, 'n');
    const Container plain = Write(doc);
    ASSERT_EQ(U32(plain.package, 16), 256u);
    // The name starts at 20 and fills 256 bytes, so the fields after it begin at 276: the plane
    // there, a bool at 280 and the parallax at 292.
    const size_t plane = 20 + 256;
    const size_t ambience = plain.package.size() - 20;
    // Each layer block is 28 bytes plus its name.
    const size_t decorCount = 12 + (28 + 256) + (28 + 13) + (28 + 10);
    ASSERT_EQ(U32(plain.package, decorCount), 0u);
    ASSERT_EQ(U32(plain.package, ambience), 0u);
    auto patch = [](size_t at, uint32_t v) {
        return [=](Bytes& p) { application::ByteWriter(p).PatchU32(at, v); };
    };
    using Edit = std::function<void(Bytes&)>;
    const struct {
        const char* what;
        Edit edit;
        bool loads;
    } cases[] = {
        {"name of 256 bytes", [](Bytes&) {}, true},
        {"name of 257 bytes",
         [](Bytes& p) {
             // The extra byte goes in together with the new length, so the later fields still line
             // up and the length limit is what refuses the file.
             p.insert(p.begin() + 20, 'n');
             application::ByteWriter(p).PatchU32(16, 257);
         },
         false},
        {"name with a NUL", [](Bytes& p) { p[30] = 0; }, false},
        {"name longer than the package", patch(16, 0x7FFFFFFF), false},
        {"plane 2", patch(plane, 2), true},
        {"plane 3", patch(plane, 3), false},
        {"bool32 of 2", patch(plane + 4, 2), false},
        {"parallax NaN", patch(plane + 16, 0x7FC00000u), false},
        {"ambience 4", patch(ambience, 4), true},
        {"ambience 5", patch(ambience, 5), false},
        {"layer count over its cap", patch(8, 33), false},
        {"no layers left after the count", [](Bytes& p) {
             application::ByteWriter(p).PatchU32(8, 0);
             // Removes bytes 12 to 374, so the decor count directly follows a layer count of 0 and
             // the package stays well formed around an empty list.
             p.erase(p.begin() + 12, p.begin() + static_cast<long>(decorCount));
         }, false},
        {"asset count over the bytes left", patch(4, 60), false},
        {"decor count over its bytes", patch(decorCount, 1), false},
    };
    for (const auto& c : cases) {
        Bytes package = plain.package;
        c.edit(package);
        EXPECT_EQ(Load(Frame(plain.inner, package)), c.loads) << c.what;
    }
}

TEST(VisualPackage, AssetBytesAreCappedBeforeTheyAreCopied) {
    MapDocument doc = VectorDocument();
    doc.visual.assets.push_back(visual_fixtures::PngAsset("rock"));
    const Container plain = Write(doc);
    // The asset's byte count sits right before its bytes, at the end of the asset block.
    const size_t size = doc.visual.assets[0].data->size();
    size_t at = 0;
    for (size_t i = 0; i + 4 <= plain.package.size(); ++i) {
        // PNG data starts with 0x89, so the right number followed by that byte marks the count. An
        // offset of 0 can mean not found, because the package opens with the shape count.
        if (U32(plain.package, i) == size && plain.package[i + 4] == 0x89) at = i;
    }
    ASSERT_NE(at, 0u);
    // The first value is one more than 2 MiB (2097152), the second claims 100000 bytes more than
    // the image has.
    for (uint32_t stated : {2097153u, static_cast<uint32_t>(size + 100000)}) {
        Bytes package = plain.package;
        application::ByteWriter(package).PatchU32(at, stated);
        EXPECT_FALSE(Load(Frame(plain.inner, package))) << stated;
    }
}

TEST(VisualPackage, EveryTruncationIsRefused) {
    const MapDocument doc = visual_fixtures::FullDocument();
    Bytes bytes;
    ASSERT_TRUE(infra::SerializeMap(doc, bytes));
    // Stops before the full size, which would load. Each refused prefix, the empty one included,
    // also goes through the sentinel check in Load.
    for (size_t size = 0; size < bytes.size(); ++size) {
        const Bytes cut(bytes.begin(), bytes.begin() + static_cast<long>(size));
        ASSERT_FALSE(Load(cut)) << size;
    }
    // With the framing repaired, a cut package loads only where it ends
    // exactly before a tagged section: those sections are optional.
    const Container parts = Split(bytes);
    // The sections FullDocument produces, in the order they are written. A new tagged section in
    // that document needs an entry here and a higher count at the end.
    const uint32_t tags[] = {infra::map_io::kTagRim,          infra::map_io::kTagMaterials3,
                             infra::map_io::kTagStoneLinks,   infra::map_io::kTagLights,
                             infra::map_io::kTagLightTypes,   infra::map_io::kTagLayerLighting,
                             infra::map_io::kTagLightLayers};
    size_t loaded = 0;
    for (size_t size = 0; size < parts.package.size(); ++size) {
        const Bytes cut(parts.package.begin(), parts.package.begin() + static_cast<long>(size));
        // Cutting from the end removes light types and light layers before the lights they depend
        // on, so each cut at a section start leaves a valid package.
        if (!Load(Frame(parts.inner, cut))) continue;
        ++loaded;
        // Read from the uncut package, since the cut one ends exactly here.
        const uint32_t next = U32(parts.package, size);
        EXPECT_NE(std::find(std::begin(tags), std::end(tags), next), std::end(tags)) << size;
    }
    // Without this count the loop would also pass if no cut loaded at all.
    EXPECT_EQ(loaded, 7u);  // right before each of the seven tagged sections
}

}  // namespace
