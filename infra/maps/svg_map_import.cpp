/*
 * Builds a map document from an SVG drawing: the parsed shapes are filtered, classed by the start
 * of their id, flattened from curves to polygons and added one by one. The file loader reads a
 * bounded number of bytes and hands them to the text import, which does the rest. Everything goes
 * into a local document that replaces the caller's at the very end, so a failure can return at
 * once with its message and nothing to undo.
 */
#include "infra/maps/svg_map_import.h"

#include <cmath>
#include <utility>
#include <vector>

#include "core/map_shape.h"
#include "core/tile_type.h"
#include "infra/files/bounded_file_read.h"
#include "infra/maps/svg_image.h"
#include "infra/maps/svg_parser.h"

namespace infra {
namespace {

// Curves become outlines by halving until the control points lie within this
// distance of the chord, or the depth runs out.
constexpr float kFlattenTolerance = 0.25f;
// At most 2^14 = 16384 pieces from one cubic; this also ends the recursion when halving does not
// bring the distance under the tolerance.
constexpr int kMaxFlattenDepth = 14;

enum class KindMatch { Ok, Unknown, BadTeleport };

// One id prefix and the tile type it selects; a teleport kind must also carry a number after the
// prefix.
struct ShapeKind {
    const char* id = "";
    uint8_t type = 0;
    bool teleport = false;
};

// Matched in this order; the first match wins.
constexpr ShapeKind kShapeKinds[] = {
    {"solid", static_cast<uint8_t>(core::TileType::Solid), false},
    {"nohook", static_cast<uint8_t>(core::TileType::NoHook), false},
    {"death", static_cast<uint8_t>(core::TileType::Death), false},
    {"telein", static_cast<uint8_t>(core::TileType::TeleIn), true},
    {"teleout", static_cast<uint8_t>(core::TileType::TeleOut), true},
    {"spawn", static_cast<uint8_t>(core::TileType::Spawn), false},
    {"decor", 0, false},
};

// The teleport number after "telein-" or "teleout-": an integer 1..255 with
// optional leading white space and sign, then nothing or "-" and anything.
bool ParseTeleportNumber(std::string_view text, uint8_t& number) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    // A minus sign is consumed and then refused below, whatever digits follow it.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const size_t digitsStart = i;
    uint32_t value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        // Digits stop counting once the value passes 255, so a long run cannot wrap round into
        // range: "2560" goes 2, 25, 256 and stays at 256, which is refused.
        if (value <= 255) value = value * 10 + static_cast<uint32_t>(text[i] - '0');
        ++i;
    }
    if (i == digitsStart || negative || value < 1 || value > 255) return false;
    // "12-left" gives 12, while "12b" is refused.
    if (i < text.size() && text[i] != '-') return false;
    number = static_cast<uint8_t>(value);
    return true;
}

// The id must equal a kind's name or continue it with "-": "solid-3" is solid, "solidrock" is
// Unknown. `flags` receives the teleport number, or 0 for the other kinds. `type` is already
// written when BadTeleport is returned, so use the outputs on Ok alone.
KindMatch MatchShapeKind(const std::string& id, uint8_t& type, uint8_t& flags) {
    for (const ShapeKind& kind : kShapeKinds) {
        const std::string_view name = kind.id;
        const bool exact = id == name;
        const bool prefixed = id.size() > name.size() && id.compare(0, name.size(), name) == 0 &&
                              id[name.size()] == '-';
        if (!exact && !prefixed) continue;
        type = kind.type;
        flags = 0;
        if (!kind.teleport) return KindMatch::Ok;
        // A bare "telein" matches exactly but has no number, so it ends here too.
        if (!prefixed || !ParseTeleportNumber(std::string_view(id).substr(name.size() + 1), flags)) {
            return KindMatch::BadTeleport;
        }
        return KindMatch::Ok;
    }
    return KindMatch::Unknown;
}

float Length(core::Vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }
core::Vec2 Mid(core::Vec2 a, core::Vec2 b) { return (a + b) * 0.5f; }

// Appends the flattened cubic from p0 to p3, without p0. False once the
// outline would pass the point limit of a shape.
bool Flatten(std::vector<core::Vec2>& points, core::Vec2 p0, core::Vec2 p1, core::Vec2 p2, core::Vec2 p3,
             int depth) {
    // Tested before each piece, so an outline may hold exactly the limit, its start point
    // included. On false the points appended so far remain in the vector.
    if (points.size() >= core::kMaxShapePoints) return false;
    if (depth < kMaxFlattenDepth) {
        const core::Vec2 d = p3 - p0;
        const float length = Length(d);
        float a = 0.0f;
        float b = 0.0f;
        // With both ends in the same place there is no chord to measure from, and dividing by its
        // length would blow up. The distance from the start is used instead, so a loop is still
        // split.
        if (length < 0.0001f) {
            a = Length(p1 - p0);
            b = Length(p2 - p0);
        } else {
            const auto distance = [&](core::Vec2 p) {
                const core::Vec2 r = p - p0;
                // The cross product is the area spanned by chord and control point; divided by the
                // chord's length it is the height above the chord.
                return std::fabs(d.x * r.y - d.y * r.x) / length;
            };
            a = distance(p1);
            b = distance(p2);
        }
        if (std::max(a, b) > kFlattenTolerance) {
            // De Casteljau halving: the midpoints of the midpoints give two cubics that trace the
            // same curve and meet at m. For (0,0) (0,4) (4,4) (4,0), r0 is (1,3), r1 is (3,3) and
            // m is (2,3).
            const core::Vec2 q01 = Mid(p0, p1);
            const core::Vec2 q12 = Mid(p1, p2);
            const core::Vec2 q23 = Mid(p2, p3);
            const core::Vec2 r0 = Mid(q01, q12);
            const core::Vec2 r1 = Mid(q12, q23);
            const core::Vec2 m = Mid(r0, r1);
            // The half nearer the start goes first, which keeps the points in drawing order.
            return Flatten(points, p0, q01, r0, m, depth + 1) && Flatten(points, m, r1, q23, p3, depth + 1);
        }
    }
    points.push_back(p3);
    return true;
}

// Ids come from the file: keep the message readable whatever they hold.
std::string Quoted(const std::string& id) {
    // Control bytes become '?'; bytes from 0x80 up pass through, so accented UTF-8 letters
    // survive.
    std::string text = "\"";
    for (char c : id) text += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
    return text + "\"";
}

// Returns false so that a caller can set the message and leave in one statement.
bool Fail(std::string& error, std::string message) {
    error = std::move(message);
    return false;
}

}  // namespace

bool ImportSvgMap(application::MapDocument& document, std::string_view text, std::string& error) {
    if (text.empty() || text.size() > kMaxSvgMapBytes) return Fail(error, "Fichier SVG vide ou superieur a 2 Mio.");
    svg::SvgImage image;
    std::string reason;
    if (!svg::ParseSvg(text, image, reason)) return Fail(error, "SVG invalide : " + reason + ".");
    const auto usableSide = [](float side) { return std::isfinite(side) && side > 0.0f && side <= kMaxSvgMapSide; };
    if (!usableSide(image.width) || !usableSide(image.height)) {
        return Fail(error, "Dimensions du dessin invalides (1 a 16000 pixels de cote).");
    }
    application::MapDocument fresh;
    fresh.map.tiles.clear();
    // Rounded up, so a drawing that ends partway through a tile still gets that whole tile.
    fresh.map.width = static_cast<int32_t>(std::ceil(image.width / core::kTileSize));
    fresh.map.height = static_cast<int32_t>(std::ceil(image.height / core::kTileSize));
    if (!fresh.map.ConvertToVector()) return Fail(error, "Conversion de la carte impossible.");
    size_t totalPoints = 0;
    for (const svg::SvgShape& shape : image.shapes) {
        // Skipped before the id is looked at, so hidden shapes may have any id. The negated test
        // also skips a NaN opacity. A zero fill-opacity does not count here: such a shape is
        // imported with alpha 0.
        if (!shape.visible || !(shape.opacity > 0.0f)) continue;
        core::MapShape mapShape;
        switch (MatchShapeKind(shape.id, mapShape.type, mapShape.flags)) {
            case KindMatch::Ok:
                break;
            case KindMatch::Unknown:
                return Fail(error, "Forme " + Quoted(shape.id) +
                                       " : id inconnu (solid, nohook, death, telein-N, teleout-N, spawn, decor).");
            case KindMatch::BadTeleport:
                return Fail(error, "Forme " + Quoted(shape.id) + " : numero de teleporteur invalide (1 a 255).");
        }
        if (shape.paths.size() != 1 || !shape.paths[0].closed) {
            return Fail(error, "Forme " + Quoted(shape.id) + " : un seul contour ferme attendu.");
        }
        if (shape.fill != svg::FillKind::Flat) {
            return Fail(error, "Forme " + Quoted(shape.id) + " : remplissage d'une seule couleur attendu.");
        }
        const std::vector<core::Vec2>& curve = shape.paths[0].points;
        std::vector<core::Vec2>& outline = mapShape.points;
        outline.push_back(curve[0]);
        // The points run start, then two controls and an end per segment, so i lands on each end
        // and i - 3 is the end of the segment before.
        for (size_t i = 3; i < curve.size(); i += 3) {
            if (!Flatten(outline, curve[i - 3], curve[i - 2], curve[i - 1], curve[i], 0)) {
                return Fail(error, "Forme " + Quoted(shape.id) + " : contour de plus de 512 points.");
            }
        }
        // Counted after flattening, since that is what the map stores.
        totalPoints += outline.size();
        if (totalPoints > core::kMaxMapPoints) return Fail(error, "Le dessin depasse 65536 points.");
        const uint32_t fillAlpha = shape.fillColor & 0xFFu;
        // Fill alpha and opacity are multiplied and the fraction dropped: 255 at opacity 0.5 gives
        // 127.
        const auto alpha = static_cast<uint32_t>(static_cast<float>(fillAlpha) * std::min(shape.opacity, 1.0f));
        application::ShapeAppearance appearance;
        appearance.fillColor = (shape.fillColor & 0xFFFFFF00u) | (alpha & 0xFFu);
        if (!fresh.AddShape(std::move(mapShape), std::move(appearance))) {
            return Fail(error, "Forme " + Quoted(shape.id) +
                                   " refusee : contour invalide, hors limites, ou plus de 8192 formes.");
        }
    }
    if (fresh.map.shapes.empty()) return Fail(error, "Le dessin ne contient aucune forme visible.");
    // Set after the last AddShape, so an imported map starts at 1 however many shapes it has.
    fresh.map.revision = 1;
    document = std::move(fresh);
    return true;
}

bool LoadSvgMap(application::MapDocument& document, const std::filesystem::path& path, std::string& error) {
    std::vector<uint8_t> bytes;
    switch (ReadFileBounded(path, kMaxSvgMapBytes, bytes)) {
        case FileReadStatus::Ok:
            break;
        case FileReadStatus::Missing:
            return Fail(error, "Fichier SVG introuvable.");
        case FileReadStatus::Empty:
        case FileReadStatus::TooLarge:
            return Fail(error, "Fichier SVG vide ou superieur a 2 Mio.");
        case FileReadStatus::ReadError:
            return Fail(error, "Lecture du fichier SVG impossible.");
    }
    // Only a view of `bytes`, which must outlive the import call.
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return ImportSvgMap(document, text, error);
}

bool LoadSvgMap(application::MapDocument& document, const std::filesystem::path& path) {
    std::string error;
    return LoadSvgMap(document, path, error);
}

}  // namespace infra
