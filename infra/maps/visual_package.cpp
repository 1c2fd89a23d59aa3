/*
 * Turns the visual layer and editor data of a map document into a byte package and back. Both
 * directions follow one fixed order: shape surfaces, assets, layers, decor, drawings, templates
 * and background, then optional tagged sections up to the last byte. The readers share one Reader
 * whose failure state carries over from step to step, so loops stop on it and functions return it
 * at the end. Reading needs the inner map's shapes in the document beforehand. Validation runs
 * first when writing and last when reading, and any layout change has to be made on both sides.
 */
#include "infra/maps/visual_package.h"

#include <cstring>
#include <memory>

#include "infra/maps/package_io.h"
#include "infra/maps/rims/legacy_drawings.h"
#include "infra/maps/visual_extras.h"
#include "infra/maps/visual_validation.h"

namespace infra {
namespace {

using map_io::Reader;
using map_io::Writer;

constexpr uint32_t kMaxPackageShapes = 8192;
constexpr uint32_t kMaxAssetsRead = 66;
constexpr uint32_t kMaxLayersRead = 32;
constexpr uint32_t kMaxDecorRead = 8192;
constexpr uint32_t kMaxDrawingsRead = 4096;
constexpr uint32_t kMaxDrawingPoints = 4096;
// Totals are 64-bit so that adding up 32-bit counts from the package cannot wrap around before the
// comparison.
constexpr uint64_t kMaxDrawingPointsTotal = 65536;
constexpr uint32_t kMaxTemplatesRead = 64;
constexpr uint32_t kMaxTemplateItems = 8192;
constexpr uint64_t kMaxTemplateElementsTotal = 8192;
constexpr uint32_t kMaxTemplateShapePointsRead = 512;
constexpr uint32_t kMaxTemplateRingEnds = 170;
constexpr uint64_t kMaxTemplatePointsTotal = 65536;
// One asset may take 2 MiB and all of them 12 MiB, so six assets of full size use up the whole
// budget.
constexpr uint64_t kMaxAssetBytes = 2097152;
constexpr uint64_t kMaxAssetBytesTotal = 12582912;
constexpr uint32_t kMaxAmbience = 4;
constexpr uint32_t kMaxPlane = 2;
constexpr uint32_t kMaxTileKind = 6;
constexpr uint32_t kMaxFlags = 255;
// The smallest encodings, used to refuse counts the bytes left cannot hold.
constexpr size_t kMinDecorBytes = 76;
constexpr size_t kMinDrawingBytes = 24;
constexpr size_t kPackagePointBytes = 8;

// --- Reading ----------------------------------------------------------------

bool ReadShapeSurfaces(Reader& r, application::MapDocument& doc) {
    // The package holds no shapes of its own, only one surface per shape of the inner map, matched
    // by position. A differing count would pair surfaces with the wrong shapes, so it refuses the
    // load.
    if (r.Count(kMaxPackageShapes) != doc.map.shapes.size() || !r.Ok()) return false;
    // The loop below runs over the appearances, not the shapes, so they must be brought in line
    // with the shapes first.
    doc.SyncShapeAppearances();
    for (application::ShapeAppearance& look : doc.visual.appearances) {
        if (!r.Ok()) break;
        look.surface = r.Surface();
        look.surfaceValue = r.U();
    }
    return r.Ok();
}

bool ReadAssets(Reader& r, application::MapDocument& doc) {
    std::vector<application::MapAsset>& assets = doc.visual.assets;
    // Whatever list the document came with is dropped, so the package's assets become the whole
    // list.
    assets.clear();
    const uint32_t count = r.Count(kMaxAssetsRead);
    uint64_t total = 0;
    for (uint32_t i = 0; i < count && r.Ok(); ++i) {
        application::MapAsset asset;
        asset.id = r.S();
        asset.name = r.S();
        asset.category = r.S();
        asset.attribution = r.S();
        asset.assetFlag = r.B();
        asset.width = r.U();
        asset.height = r.U();
        asset.crc = r.U();
        const uint32_t size = r.U();
        if (!r.Ok()) return false;
        total += size;
        // The size is tested against the bytes left before Take and the copy, so a false size can
        // neither read past the end nor cause a large allocation.
        if (size > kMaxAssetBytes || size > r.Remaining() || total > kMaxAssetBytesTotal) return false;
        // With size 0 the data pointer stays null: the asset is known by id but has no image.
        // Validation accepts that only when width, height and crc are zero too.
        if (size > 0) {
            const uint8_t* at = r.Take(size);
            asset.data = std::make_shared<const std::vector<uint8_t>>(at, at + size);
        }
        assets.push_back(std::move(asset));
    }
    return r.Ok();
}

bool ReadLayers(Reader& r, application::MapDocument& doc) {
    std::vector<application::DecorLayer>& layers = doc.visual.layers;
    layers.clear();
    const uint32_t count = r.Count(kMaxLayersRead);
    for (uint32_t i = 0; i < count && r.Ok(); ++i) {
        application::DecorLayer layer;
        layer.name = "Background";
        layer.id = r.U();
        layer.name = r.S();
        const uint32_t plane = r.U();
        // Tested before the cast, so the enum never holds a value outside 0 to 2.
        if (plane > kMaxPlane) return false;
        layer.plane = static_cast<application::LayerPlane>(plane);
        layer.visible = r.B();
        layer.auxiliaryFlag = r.B();
        layer.hiddenInGame = r.B();
        layer.parallax = r.F();
        // The lighting fields of the layer keep their defaults here; they travel in a tagged
        // section of their own.
        layers.push_back(std::move(layer));
    }
    return r.Ok();
}

bool ReadDecor(Reader& r, application::MapDocument& doc) {
    const uint32_t count = r.Count(kMaxDecorRead);
    // Dividing the bytes left avoids an overflowing multiplication and bounds the reserve below.
    // With 760 bytes left at most 10 items of 76 bytes fit, so a count of 11 is refused before any
    // memory is taken.
    if (!r.Ok() || r.Remaining() / kMinDecorBytes < count) return false;
    doc.visual.decor.reserve(count);
    for (uint32_t i = 0; i < count && r.Ok(); ++i) doc.visual.decor.push_back(r.Decor());
    return r.Ok();
}

bool ReadDrawings(Reader& r, application::MapDocument& doc) {
    const uint32_t count = r.Count(kMaxDrawingsRead);
    if (!r.Ok() || r.Remaining() / kMinDrawingBytes < count) return false;
    uint64_t points = 0;
    for (uint32_t i = 0; i < count && r.Ok(); ++i) {
        application::MapDrawing drawing;
        drawing.layer = r.U();
        drawing.color = r.U();
        drawing.width = r.F();
        drawing.closed = r.B();
        drawing.filled = r.B();
        const uint32_t n = r.Count(kMaxDrawingPoints);
        // The sum runs over all drawings: 16 drawings of 4096 points reach 65536 exactly, and one
        // more point in a 17th refuses the package.
        points += n;
        // Must come before the resize, which would otherwise allocate for points the package does
        // not contain.
        if (!r.Ok() || points > kMaxDrawingPointsTotal || r.Remaining() / kPackagePointBytes < n) return false;
        drawing.points.resize(n);
        for (core::Vec2& p : drawing.points) {
            p.x = r.F();
            p.y = r.F();
        }
        doc.visual.drawings.push_back(std::move(drawing));
    }
    return r.Ok();
}

// Returns a shape rather than a success flag, so every refusal is recorded in the reader. The
// caller's loop stops on that state and the partly filled shape goes no further than a load that
// fails. `pointsTotal` is carried across all shapes of all templates.
application::DecorTemplate::Shape ReadTemplateShape(Reader& r, uint64_t& pointsTotal) {
    application::DecorTemplate::Shape shape;
    shape.type = r.Small(kMaxTileKind);
    shape.flags = r.Small(kMaxFlags);
    shape.value = r.U();
    shape.surface = r.Surface();
    const uint32_t n = r.Count(kMaxTemplateShapePointsRead);
    pointsTotal += n;
    if (pointsTotal > kMaxTemplatePointsTotal) r.Fail();
    // Leaves before the resize when the count was refused or the total went over.
    if (!r.Ok()) return shape;
    shape.points.resize(n);
    for (core::Vec2& p : shape.points) {
        p.x = r.F();
        p.y = r.F();
    }
    const uint32_t rings = r.Count(kMaxTemplateRingEnds);
    for (uint32_t i = 0; i < rings && r.Ok(); ++i) {
        const uint32_t end = r.U();
        // A ring end may equal the point count but not exceed it. As n is at most 512, every
        // accepted end also fits the 16-bit field it is stored in.
        if (end > n) r.Fail();
        shape.ringEnds.push_back(static_cast<uint16_t>(end));
    }
    return shape;
}

// Decor items and shapes draw on one element budget shared by all templates: 5000 decor items
// followed by 3000 shapes leave 192 elements for everything after them.
bool ReadTemplates(Reader& r, application::MapDocument& doc) {
    const uint32_t count = r.Count(kMaxTemplatesRead);
    uint64_t elements = 0;
    uint64_t points = 0;
    for (uint32_t i = 0; i < count && r.Ok(); ++i) {
        application::DecorTemplate t;
        t.name = r.S();
        const uint32_t decor = r.Count(kMaxTemplateItems);
        elements += decor;
        // Tested before the reserve, so the memory asked for stays within the budget.
        if (elements > kMaxTemplateElementsTotal) return false;
        t.decor.reserve(decor);
        for (uint32_t k = 0; k < decor && r.Ok(); ++k) t.decor.push_back(r.Decor());
        const uint32_t shapes = r.Count(kMaxTemplateItems);
        elements += shapes;
        if (elements > kMaxTemplateElementsTotal) return false;
        for (uint32_t k = 0; k < shapes && r.Ok(); ++k) t.shapes.push_back(ReadTemplateShape(r, points));
        doc.editor.templates.push_back(std::move(t));
    }
    return r.Ok();
}

bool ReadBackground(Reader& r, application::MapDocument& doc) {
    application::MapVisual& v = doc.visual;
    v.customBackground = r.B();
    v.backgroundTop = r.U();
    v.backgroundBottom = r.U();
    v.backgroundImage = r.S();
    const uint32_t ambience = r.U();
    // Compared as 32 bits before narrowing: 260 cast to a byte would become 4 and pass for a valid
    // ambience.
    if (ambience > kMaxAmbience) return false;
    v.ambience = static_cast<uint8_t>(ambience);
    v.ambienceDensity = r.F();
    v.ambienceSpeed = r.F();
    doc.editor.optionA = r.B();
    doc.editor.optionB = r.B();
    return r.Ok();
}

bool ReadRimStyle(Reader& r, application::TerrainRimStyle& rim) {
    rim.enabled = r.B();
    rim.width = r.F();
    rim.brightness = r.F();
    rim.minimumShade = r.F();
    rim.solidColor = r.U();
    rim.noHookColor = r.U();
    return r.Ok();
}

// Fills in materials for shapes and templates that earlier steps created, matched by position
// alone. That is why each stored count has to equal the count already in the document. `tag`
// selects the layout in which the reader decodes each material.
bool ReadMaterials(Reader& r, uint32_t tag, application::MapDocument& doc) {
    // The appearances were lined up with the shapes by ReadShapeSurfaces, so this compares with
    // the shape count indirectly.
    if (r.Count(kMaxPackageShapes) != doc.visual.appearances.size() || !r.Ok()) return false;
    for (application::ShapeAppearance& look : doc.visual.appearances) {
        if (!r.Ok()) break;
        look.material = r.Material(tag);
    }
    if (r.Count(kMaxTemplatesRead) != doc.editor.templates.size() || !r.Ok()) return false;
    for (application::DecorTemplate& t : doc.editor.templates) {
        // Each template repeats its shape count, so a mismatch is caught at that template instead
        // of shifting the materials of the following ones.
        if (r.Count(kMaxTemplateItems) != t.shapes.size() || !r.Ok()) return false;
        for (application::DecorTemplate::Shape& s : t.shapes) {
            if (!r.Ok()) break;
            s.material = r.Material(tag);
        }
    }
    return r.Ok();
}

// The three tags are layouts of one and the same section, which is why a single flag in
// ReadTaggedSections covers them all.
bool IsMaterialTag(uint32_t tag) {
    return tag == map_io::kTagMaterials1 || tag == map_io::kTagMaterials2 ||
           tag == map_io::kTagMaterials3;
}

// Reads sections until the bytes run out exactly at a section boundary. A package that ends right
// after the background is complete, and its optional settings stay at their defaults.
bool ReadTaggedSections(Reader& r, application::MapDocument& doc) {
    bool rimRead = false;
    bool materialsRead = false;
    visual_extras::ReadState extras;
    for (;;) {
        // Checked ahead of AtEnd so that a reader that has failed is never taken for one that has
        // finished.
        if (!r.Ok()) return false;
        if (r.AtEnd()) return true;
        // One to three stray bytes cannot start a tag.
        const uint32_t tag = r.U();
        if (!r.Ok()) return false;
        // A second rim or material section fails its flag test and falls through to
        // visual_extras::Read, which refuses tags it does not own. Duplicates therefore end the
        // load instead of overwriting what was read.
        if (tag == map_io::kTagRim && !rimRead) {
            rimRead = true;
            if (!ReadRimStyle(r, doc.visual.rimStyle)) return false;
        } else if (IsMaterialTag(tag) && !materialsRead) {
            materialsRead = true;
            if (!ReadMaterials(r, tag, doc)) return false;
        } else if (!visual_extras::Read(r, tag, doc, extras)) {
            return false;
        }
    }
}

// --- Writing ----------------------------------------------------------------

bool SamePackageRimStyle(const application::TerrainRimStyle& a, const application::TerrainRimStyle& b) {
    // Compares exactly the six fields the rim section stores. A field added to that section must
    // be added here too, or a document differing only in it would be written without the section.
    // Exact float comparison is intended: the smallest change is worth storing.
    return a.enabled == b.enabled && a.width == b.width && a.brightness == b.brightness &&
           a.minimumShade == b.minimumShade && a.solidColor == b.solidColor &&
           a.noHookColor == b.noHookColor;
}

// Every stored material: those of the shapes, then those of the template shapes.
// Appearances past the shape count are never stored, so they never call for the section.
template <typename Visit>
void ForEachMaterial(const application::MapDocument& doc, Visit visit) {
    // Goes by shape index instead of walking the appearances, as WritePackage does when it stores
    // them.
    for (size_t i = 0; i < doc.map.shapes.size(); ++i) visit(doc.visual.Shape(i).material);
    for (const application::DecorTemplate& t : doc.editor.templates) {
        for (const application::DecorTemplate::Shape& s : t.shapes) visit(s.material);
    }
}

// The oldest material layout that holds every material, or 0 when all are defaults.
uint32_t MaterialTag(const application::MapDocument& doc) {
    const application::TerrainMaterial defaults;
    bool differs = false;
    bool detail = false;
    bool kindOrCell = false;
    // One tag serves the whole section, so the flags gather over all materials. If one material
    // changes only its kind and another enables detail, the result is kTagMaterials3 for both.
    ForEachMaterial(doc, [&](const application::TerrainMaterial& m) {
        differs = differs || !(m == defaults);
        detail = detail || m.detailEnabled || m.detailSize != defaults.detailSize ||
                 m.detailStrength != defaults.detailStrength;
        kindOrCell = kindOrCell || m.kind != defaults.kind || m.cellSize != defaults.cellSize;
    });
    if (!differs) return 0;
    // The richest layout is tested first. kTagMaterials1 remains when something differs but none
    // of the detail, kind or cell size fields do.
    if (detail) return map_io::kTagMaterials3;
    if (kindOrCell) return map_io::kTagMaterials2;
    return map_io::kTagMaterials1;
}

// Mirrors ReadTemplateShape field by field. The material is left out here because it belongs to
// the tagged material section.
void WriteTemplateShape(Writer& w, const application::DecorTemplate::Shape& s) {
    w.Small(s.type);
    w.Small(s.flags);
    w.U(s.value);
    w.Surface(s.surface);
    w.U(static_cast<uint32_t>(s.points.size()));
    for (const core::Vec2& p : s.points) {
        w.F(p.x);
        w.F(p.y);
    }
    w.U(static_cast<uint32_t>(s.ringEnds.size()));
    for (uint16_t end : s.ringEnds) w.U(end);
}

// Expects a validated document, since it checks no limits itself. The part up to the background is
// always written in full, with a zero count for each empty list, because the reader finds its way
// by order alone.
void WritePackage(Writer& w, const application::MapDocument& doc) {
    const application::MapVisual& v = doc.visual;
    const size_t shapeCount = doc.map.shapes.size();
    w.U(static_cast<uint32_t>(shapeCount));
    for (size_t i = 0; i < shapeCount; ++i) {
        w.Surface(v.Shape(i).surface);
        w.U(v.Shape(i).surfaceValue);
    }

    w.U(static_cast<uint32_t>(v.assets.size()));
    for (const application::MapAsset& a : v.assets) {
        w.S(a.id);
        w.S(a.name);
        w.S(a.category);
        w.S(a.attribution);
        w.B(a.assetFlag);
        w.U(a.width);
        w.U(a.height);
        w.U(a.crc);
        const bool hasData = a.data != nullptr;
        // A null pointer and an empty vector are both stored as size 0, and both come back as a
        // null pointer.
        w.U(hasData ? static_cast<uint32_t>(a.data->size()) : 0u);
        if (hasData) w.Raw(*a.data);
    }

    w.U(static_cast<uint32_t>(v.layers.size()));
    for (const application::DecorLayer& l : v.layers) {
        w.U(l.id);
        w.S(l.name);
        w.Small(static_cast<uint8_t>(l.plane));
        w.B(l.visible);
        w.B(l.auxiliaryFlag);
        w.B(l.hiddenInGame);
        w.F(l.parallax);
    }

    w.U(static_cast<uint32_t>(v.decor.size()));
    for (const application::MapDecor& d : v.decor) w.Decor(d);

    w.U(static_cast<uint32_t>(v.drawings.size()));
    for (const application::MapDrawing& d : v.drawings) {
        w.U(d.layer);
        w.U(d.color);
        w.F(d.width);
        w.B(d.closed);
        w.B(d.filled);
        w.U(static_cast<uint32_t>(d.points.size()));
        for (const core::Vec2& p : d.points) {
            w.F(p.x);
            w.F(p.y);
        }
    }

    w.U(static_cast<uint32_t>(doc.editor.templates.size()));
    for (const application::DecorTemplate& t : doc.editor.templates) {
        w.S(t.name);
        w.U(static_cast<uint32_t>(t.decor.size()));
        for (const application::MapDecor& d : t.decor) w.Decor(d);
        w.U(static_cast<uint32_t>(t.shapes.size()));
        for (const application::DecorTemplate::Shape& s : t.shapes) WriteTemplateShape(w, s);
    }

    w.B(v.customBackground);
    w.U(v.backgroundTop);
    w.U(v.backgroundBottom);
    w.S(v.backgroundImage);
    w.Small(v.ambience);
    w.F(v.ambienceDensity);
    w.F(v.ambienceSpeed);
    w.B(doc.editor.optionA);
    w.B(doc.editor.optionB);

    // Tagged sections, each only when it differs from the defaults, so a
    // document without these features stays readable by older readers.
    const application::TerrainRimStyle& rim = v.rimStyle;
    if (!SamePackageRimStyle(rim, application::TerrainRimStyle{})) {
        w.U(map_io::kTagRim);
        w.B(rim.enabled);
        w.F(rim.width);
        w.F(rim.brightness);
        w.F(rim.minimumShade);
        w.U(rim.solidColor);
        w.U(rim.noHookColor);
    }
    // Skipped when every material is a default one. Otherwise all are written, defaults included,
    // because the reader matches them by position.
    if (const uint32_t tag = MaterialTag(doc); tag != 0) {
        w.U(tag);
        w.U(static_cast<uint32_t>(shapeCount));
        for (size_t i = 0; i < shapeCount; ++i) w.Material(v.Shape(i).material, tag);
        w.U(static_cast<uint32_t>(doc.editor.templates.size()));
        for (const application::DecorTemplate& t : doc.editor.templates) {
            w.U(static_cast<uint32_t>(t.shapes.size()));
            for (const application::DecorTemplate::Shape& s : t.shapes) w.Material(s.material, tag);
        }
    }
    visual_extras::Write(w, doc);
    if (visual_extras::LayerLightingNeeded(v)) {
        w.U(map_io::kTagLayerLighting);
        w.U(static_cast<uint32_t>(v.layers.size()));
        for (const application::DecorLayer& l : v.layers) {
            w.U(l.id);
            w.B(l.receivesLight);
            w.B(l.lightingDetail);
            w.F(l.lightOpacity);
            w.F(l.lightGain);
            w.F(l.lightMix);
            w.U(l.lightColor);
        }
    }
    // Has to follow visual_extras::Write, which emits the lights: the reader refuses light layers
    // that arrive before them. Entries carry no id and pair with the lights by position, unlike
    // the layer lighting above, which stores each layer's id.
    if (visual_extras::LightLayersNeeded(v)) {
        w.U(map_io::kTagLightLayers);
        w.U(static_cast<uint32_t>(v.lights.size()));
        for (const application::MapLight& light : v.lights) {
            w.U(light.layer);
            w.B(light.layerOption);
        }
    }
}

}  // namespace

bool AppendVisualPackage(const application::MapDocument& document, std::vector<uint8_t>& out) {
    if (!ValidateMapVisual(document, nullptr)) return false;
    // The package is built in a buffer of its own and appended in one step once complete.
    std::vector<uint8_t> package;
    Writer w(package);
    WritePackage(w, document);
    out.insert(out.end(), package.begin(), package.end());
    return true;
}

bool ReadVisualPackage(application::MapDocument& document, const uint8_t* data, size_t size) {
    Reader r(data, size);
    // The chain stops at the first failure and its order is the package's order. On failure the
    // document stays partly filled.
    if (!ReadShapeSurfaces(r, document) || !ReadAssets(r, document) || !ReadLayers(r, document) ||
        !ReadDecor(r, document) || !ReadDrawings(r, document) || !ReadTemplates(r, document) ||
        !ReadBackground(r, document) || !ReadTaggedSections(r, document)) {
        return false;
    }
    // The readers only guard sizes and enum ranges; references between items, number ranges and
    // image contents are judged here, once everything is loaded.
    if (!ValidateMapVisual(document, nullptr)) return false;
    // Runs after validation, so it works on a document whose values have been checked.
    map_rims::RemoveLegacyDrawings(document);
    return true;
}

}  // namespace infra
