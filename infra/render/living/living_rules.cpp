/*
 * Turns a JSON text into a LivingWorldRules record, all or nothing. The block readers start from a
 * record full of defaults and overwrite it key by key through small helpers that take the present
 * value as fallback and test the permitted range. The first breach throws, which abandons the
 * whole record; ParseLivingRules catches it and hands back fresh defaults with the reason.
 * LoadLivingRules adds the file read and the warning, and LivingRules keeps the first result for
 * the rest of the process.
 */
#include "infra/render/living/living_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "infra/files/bounded_file_read.h"
#include "infra/files/data_folders.h"

namespace infra::render_internal {
namespace {

using nlohmann::json;

constexpr uint64_t kRulesFileCap = 4u * 1024u * 1024u;
constexpr size_t kMaxAssetRules = 128;
constexpr size_t kMaxNameLength = 256;
// Passed as the fallback of a key that must be present: NaN fails the finiteness test in Bounded,
// so a missing key is reported under its own name.
constexpr float kRequired = std::numeric_limits<float>::quiet_NaN();

// A rejected value or structure; the message is the key or the check's name.
struct RulesFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void Fail(const char* what) { throw RulesFailure(what); }

// Returns null only for an absent key. A key that is present with a JSON null gives a pointer to
// that null, and the typed read after it throws instead of taking the default. The pointer refers
// into the parsed document and lives no longer than it.
const json* Find(const json& object, const char* key) {
    // A non-object fails with the JSON library's own message, as any read from it would.
    if (!object.is_object()) (void)object.at(key);
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// The bounds are single-precision values, as is what is kept: a value is
// tested as it will be kept, so that a file may write a bound such as 0.65 or
// 0.05 as it stands (its double lies just past the float bound).
float Bounded(double read, const char* key, float minimum, float maximum) {
    const auto kept = static_cast<float>(read);
    // Finiteness needs its own test, since NaN makes both range comparisons false and would pass
    // them. For the upper bound 0.65, the float is about 0.64999998 and the double just above
    // 0.65, so comparing the double would refuse the bound itself; the kept float equals it.
    if (!std::isfinite(read) || !std::isfinite(kept) || kept < minimum || kept > maximum) Fail(key);
    return kept;
}

// The default passes the same test, so a key without a usable default is required.
float Number(const json& object, const char* key, float fallback, float minimum, float maximum) {
    const json* value = Find(object, key);
    const double read = value == nullptr ? static_cast<double>(fallback) : value->get<double>();
    return Bounded(read, key, minimum, maximum);
}

// The range is tested before the fraction is cut off. With a range of 0 to 8, 7.9 becomes 7, but
// 8.5 is refused rather than cut to 8; with a minimum of 1, 0.5 is refused rather than becoming 0.
int Integer(const json& object, const char* key, float fallback, float minimum, float maximum) {
    return static_cast<int>(std::trunc(Number(object, key, fallback, minimum, maximum)));
}

// Differs from Number in two ways: a non-object gives the fallback instead of failing, and the
// fallback itself is not tested, so a caller may pass one outside the range, such as {0, 0} with a
// minimum of 1. Both components share one range.
core::Vec2 Pair(const json& object, const char* key, core::Vec2 fallback, float minimum, float maximum) {
    if (!object.is_object()) return fallback;
    const auto it = object.find(key);
    if (it == object.end()) return fallback;
    if (!it->is_array() || it->size() != 2) Fail(key);
    float out[2] = {0.0f, 0.0f};
    for (size_t i = 0; i < 2; ++i) {
        const json& item = (*it)[i];
        if (!item.is_number()) Fail(key);
        out[i] = Bounded(item.get<double>(), key, minimum, maximum);
    }
    return {out[0], out[1]};
}

// Only JSON true and false are accepted; a 0 or 1 makes the typed read throw.
bool Bool(const json& object, const char* key, bool fallback) {
    const json* value = Find(object, key);
    return value == nullptr ? fallback : value->get<bool>();
}

std::string Text(const json& object, const char* key, const std::string& fallback) {
    const json* value = Find(object, key);
    return value == nullptr ? fallback : value->get<std::string>();
}

// There is no default: a missing checksum throws and so rejects the whole file.
uint32_t Checksum(const json& object) { return object.at("sourceChecksum").get<uint32_t>(); }

// A missing block reads as an empty object, so each of its keys falls back to the default. The
// empty object is static because a reference to it is returned. A block that is present but not an
// object fails at its first Find.
const json& Block(const json& doc, const char* key) {
    static const json empty = json::object();
    const auto it = doc.find(key);
    return it == doc.end() ? empty : *it;
}

AssetWindRegion Region(const json& object) {
    AssetWindRegion region;
    region.enabled = Bool(object, "enabled", region.enabled);
    region.anchor = Pair(object, "anchor", region.anchor, 0.0f, 1.0f);
    core::Vec2 axis = Pair(object, "axis", region.axis, -1.0f, 1.0f);
    const float length = std::sqrt(core::LengthSquared(axis));
    // The axis is divided by its length below, so a zero or very short one is refused. An axis of
    // (0, -0.5) has length 0.5 and is stored as (0, -1).
    if (!(length >= 0.1f)) Fail("axis");
    region.axis = axis * (1.0f / length);
    region.amplitude = Number(object, "amplitudeWorld", region.amplitude, 0.0f, 12.0f);
    region.stiffness = Number(object, "stiffness", region.stiffness, 0.0f, 0.8f);
    region.regionOrigin = Pair(object, "regionOrigin", region.regionOrigin, 0.0f, 1.0f);
    region.regionSize = Pair(object, "regionSize", region.regionSize, 0.01f, 1.0f);
    // The small excess allows for float rounding in sums meant to be exactly 1. The default size
    // is the full square, so a file that moves the origin must also give a smaller size: an origin
    // x of 0.25 alone makes 1.25 and fails.
    if (region.regionOrigin.x + region.regionSize.x > 1.00001f ||
        region.regionOrigin.y + region.regionSize.y > 1.00001f) {
        Fail("region");
    }
    return region;
}

bool Overlap(const AssetWindRegion& a, const AssetWindRegion& b) {
    const auto along = [](float o1, float s1, float o2, float s2) {
        return std::min(o1 + s1, o2 + s2) - std::max(o1, o2);
    };
    return along(a.regionOrigin.x, a.regionSize.x, b.regionOrigin.x, b.regionSize.x) > 0.000001f &&
           along(a.regionOrigin.y, a.regionSize.y, b.regionOrigin.y, b.regionSize.y) > 0.000001f;
}

void ReadWind(const json& block, LivingWorldRules& rules) {
    application::WindSettings& wind = rules.wind;
    wind.enabled = Bool(block, "enabled", wind.enabled);
    if (const json* seed = Find(block, "seed")) {
        // The width is checked at 64 bits before the narrower read, which would otherwise wrap:
        // 4294967296 would silently become seed 0.
        if (!seed->is_number_unsigned() || seed->get<uint64_t>() > 0xFFFFFFFFull) Fail("seed");
        wind.seed = seed->get<uint32_t>();
    }
    wind.direction = Number(block, "direction", wind.direction, -1.0f, 1.0f);
    wind.strength = Number(block, "strength", wind.strength, 0.0f, 1.0f);
    wind.gust = Number(block, "gust", wind.gust, 0.0f, 1.0f);
    wind.speed = Number(block, "speed", wind.speed, 0.05f, 3.0f);
    wind.wavelengthWorld = Number(block, "wavelengthWorld", wind.wavelengthWorld, 256.0f, 16000.0f);
    rules.botanicalWind = Bool(block, "botanicalWind", rules.botanicalWind);
    if (const json* species = Find(block, "botanicalSpecies")) {
        if (!species->is_array() || species->size() > 8) Fail("botanicalSpecies");
        // A given list replaces the defaults instead of adding to them. [2, 5] leaves just those
        // two on and an empty list turns all eight off, while an absent key keeps them all on.
        std::fill(std::begin(rules.botanicalSpecies), std::end(rules.botanicalSpecies), false);
        for (const json& entry : *species) {
            if (!entry.is_number_integer()) Fail("species");
            const int64_t index = entry.get<int64_t>();
            // The range tests must stand before the array read, as the index is used there
            // unchecked. The flag already set also reveals an index listed twice.
            if (index < 0 || index > 7 || rules.botanicalSpecies[index]) Fail("species");
            rules.botanicalSpecies[index] = true;
        }
    }
    rules.botanicalAmplitudeWorld = Number(block, "botanicalAmplitudeWorld", rules.botanicalAmplitudeWorld, 0.0f, 12.0f);
}

void ReadDust(const json& block, LivingWorldRules& rules) {
    rules.dustEnabled = Bool(block, "enabled", rules.dustEnabled);
    rules.dustOpacity = Number(block, "opacity", rules.dustOpacity, 0.0f, 0.65f);
    rules.dustDriftWorld = Number(block, "driftWorld", rules.dustDriftWorld, 0.0f, 24.0f);
    rules.sporesEnabled = Bool(block, "sporesEnabled", rules.sporesEnabled);
    // Integer fallbacks are written as literals here and in the other blocks, not taken from the
    // record. They equal the initialisers in LivingWorldRules and must change together with them,
    // or an absent key would give another value than a rejected file.
    rules.sporesMaxVisible = Integer(block, "sporesMaxVisible", 20.0f, 0.0f, 24.0f);
    rules.dustMaxVisible = Integer(block, "maxVisible", 384.0f, 0.0f, 512.0f);
    rules.dustPerLight = Integer(block, "perLight", 80.0f, 2.0f, 128.0f);
}

void ReadPlantLighting(const json& block, LivingWorldRules& rules) {
    rules.plantLighting = Bool(block, "enabled", rules.plantLighting);
    rules.plantEmission = Number(block, "emission", rules.plantEmission, 0.0f, 0.2f);
    rules.plantRadiusWorld = Number(block, "radiusWorld", rules.plantRadiusWorld, 24.0f, 160.0f);
    rules.plantIntensity = Number(block, "intensity", rules.plantIntensity, 0.0f, 0.2f);
    rules.plantClusterWorld = Number(block, "clusterWorld", rules.plantClusterWorld, 64.0f, 256.0f);
    rules.plantMaxVisibleSources = Integer(block, "maxVisibleSources", 6.0f, 0.0f, 8.0f);
}

void ReadContactShadow(const json& block, LivingWorldRules& rules) {
    rules.contactShadow = Bool(block, "enabled", rules.contactShadow);
    rules.contactShadowOpacity = Number(block, "opacity", rules.contactShadowOpacity, 0.0f, 0.6f);
    rules.contactShadowReachWorld = Number(block, "reachWorld", rules.contactShadowReachWorld, 16.0f, 112.0f);
    rules.contactShadowRadiusWorld = Number(block, "radiusWorld", rules.contactShadowRadiusWorld, 6.0f, 22.0f);
}

void ReadSakura(const json& block, LivingWorldRules& rules) {
    rules.sakuraEnabled = Bool(block, "enabled", rules.sakuraEnabled);
    rules.sakuraAsset = Text(block, "asset", rules.sakuraAsset);
    // Only the length is judged. The name cannot be looked up among the asset rules here, because
    // ReadRules fills those after this block.
    if (rules.sakuraAsset.empty() || rules.sakuraAsset.size() > kMaxNameLength) Fail("sakura asset");
    rules.sakuraMaxPetals = Integer(block, "maxPetals", 96.0f, 0.0f, 128.0f);
    rules.sakuraEmissionPerSecond = Number(block, "emissionPerSecond", rules.sakuraEmissionPerSecond, 0.0f, 16.0f);
    rules.sakuraFallSpeedWorld = Number(block, "fallSpeedWorld", rules.sakuraFallSpeedWorld, 16.0f, 140.0f);
    rules.sakuraWindDriftWorld = Number(block, "windDriftWorld", rules.sakuraWindDriftWorld, 0.0f, 64.0f);
    rules.sakuraSettledSeconds = Number(block, "settledSeconds", rules.sakuraSettledSeconds, 1.0f, 15.0f);
    rules.sakuraMaxLifetimeSeconds = Number(block, "maxLifetimeSeconds", rules.sakuraMaxLifetimeSeconds, 4.0f, 60.0f);
    rules.sakuraSizeWorld = Number(block, "sizeWorld", rules.sakuraSizeWorld, 1.0f, 6.0f);
    rules.sakuraCarpetEnabled = Bool(block, "carpetEnabled", rules.sakuraCarpetEnabled);
    rules.sakuraCarpetDensity = Number(block, "carpetDensity", rules.sakuraCarpetDensity, 0.0f, 4.0f);
    rules.sakuraCarpetDepthWorld = Number(block, "carpetDepthWorld", rules.sakuraCarpetDepthWorld, 1.0f, 24.0f);
    rules.sakuraCarpetDropWorld = Number(block, "carpetDropWorld", rules.sakuraCarpetDropWorld, 64.0f, 2048.0f);
    rules.sakuraCarpetMax = Integer(block, "carpetMax", 3072.0f, 0.0f, 4096.0f);
    rules.sakuraScatterMax = Integer(block, "scatterMax", 80.0f, 0.0f, 96.0f);
    rules.sakuraScatterRadiusWorld = Number(block, "scatterRadiusWorld", rules.sakuraScatterRadiusWorld, 8.0f, 64.0f);
    rules.sakuraScatterPerStep = Integer(block, "scatterPerStep", 12.0f, 0.0f, 24.0f);
}

std::vector<GroundCluster> ReadGroundClusters(const json& list) {
    // An empty list is refused; an asset without clusters leaves the key out.
    if (!list.is_array() || list.empty() || list.size() > 32) Fail("ground clusters");
    std::vector<GroundCluster> clusters;
    float previousMax = 0.0f;
    for (const json& entry : list) {
        GroundCluster cluster;
        cluster.minU = Number(entry, "minX", 0.0f, 0.0f, 1.0f);
        cluster.maxU = Number(entry, "maxX", 1.0f, 0.0f, 1.0f);
        cluster.topV = Number(entry, "topUV", 0.0f, 0.0f, 1.0f);
        // The default root is (0.5, 1), which suits only a cluster whose span includes 0.5. One
        // running from 0 to 0.4 must name its own root or the check below refuses it.
        cluster.root = Pair(entry, "rootUV", cluster.root, 0.0f, 1.0f);
        cluster.foliage = Bool(entry, "foliage", true);
        // Clusters run left to right without overlap, each rooted inside its own span.
        if (cluster.maxU - cluster.minU < 0.001f || cluster.minU < previousMax || cluster.root.x < cluster.minU ||
            cluster.root.x > cluster.maxU || !(cluster.topV < cluster.root.y)) {
            Fail("ground cluster bounds");
        }
        // The next cluster may start exactly here: 0 to 0.4 followed by 0.4 to 1 passes, while a
        // second start at 0.39 fails. The entries must therefore be listed in order.
        previousMax = cluster.maxU;
        clusters.push_back(cluster);
    }
    return clusters;
}

LeafRig ReadLeafRig(const json& rig) {
    LeafRig out;
    if (!rig.is_object()) (void)rig.at("texture");
    out.texture = rig.at("texture").get<std::string>();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // Refusing any ".." keeps the path from naming a parent folder.
    if (out.texture.rfind("assets/environment/", 0) != 0 || out.texture.find("..") != std::string::npos ||
        out.texture.size() > kMaxNameLength) {
        Fail("rig texture");
    }
    const core::Vec2 atlas = Pair(rig, "atlasSize", {0.0f, 0.0f}, 1.0f, 2048.0f);
    // The fraction is dropped before the pieces are measured, so an atlas width of 512.7 lets a
    // rectangle reach 512 at most.
    out.atlasWidth = static_cast<int>(std::trunc(atlas.x));
    out.atlasHeight = static_cast<int>(std::trunc(atlas.y));
    out.sourceChecksum = Checksum(rig);
    out.angleDegrees = Number(rig, "angleDegrees", out.angleDegrees, 0.0f, 4.0f);
    out.flutterDegrees = Number(rig, "flutterDegrees", out.flutterDegrees, 0.0f, 2.0f);
    const json& pieces = rig.at("pieces");
    if (!pieces.is_array() || pieces.empty() || pieces.size() > 64) Fail("rig pieces");
    for (const json& entry : pieces) {
        LeafRigPiece piece;
        const json& rect = entry.at("sourceRect");
        if (!rect.is_array() || rect.size() != 4) Fail("rig rectangle");
        int64_t r[4] = {0, 0, 0, 0};
        for (size_t i = 0; i < 4; ++i) {
            if (!rect[i].is_number_integer()) Fail("rig rectangle integer");
            r[i] = rect[i].get<int64_t>();
        }
        // Without an atlas size no rectangle fits, so every piece is refused.
        if (r[0] < 0 || r[1] < 0 || r[2] <= 0 || r[3] <= 0 || r[0] + r[2] > out.atlasWidth ||
            r[1] + r[3] > out.atlasHeight) {
            Fail("rig rectangle bounds");
        }
        piece.x = static_cast<int>(r[0]);
        piece.y = static_cast<int>(r[1]);
        piece.width = static_cast<int>(r[2]);
        piece.height = static_cast<int>(r[3]);
        // A piece may start outside the unit range and be up to twice its size, whereas its pivot
        // must stay between 0 and 1.
        piece.origin = Pair(entry, "origin", piece.origin, -0.5f, 1.5f);
        piece.size = Pair(entry, "size", piece.size, 0.001f, 2.0f);
        piece.pivot = Pair(entry, "pivot", piece.pivot, 0.0f, 1.0f);
        piece.phase = Number(entry, "phase", 0.0f, -1000.0f, 1000.0f);
        piece.leaf = Bool(entry, "leaf", false);
        out.pieces.push_back(piece);
    }
    return out;
}

SourceFoliageMesh ReadSourceMesh(const json& object) {
    SourceFoliageMesh mesh;
    // Columns and rows have no default because the lengths of the node and cell lists below are
    // checked against them.
    mesh.columns = Integer(object, "columns", kRequired, 1.0f, 48.0f);
    mesh.rows = Integer(object, "rows", kRequired, 1.0f, 48.0f);
    const core::Vec2 pixels = Pair(object, "sourcePixels", {0.0f, 0.0f}, 1.0f, 2048.0f);
    mesh.sourceWidth = static_cast<int>(std::trunc(pixels.x));
    mesh.sourceHeight = static_cast<int>(std::trunc(pixels.y));
    mesh.sourceChecksum = Checksum(object);
    mesh.angleDegrees = Number(object, "angleDegrees", mesh.angleDegrees, 0.0f, 3.0f);
    mesh.flutterDegrees = Number(object, "flutterDegrees", mesh.flutterDegrees, 0.0f, 1.5f);
    const json& bones = object.at("bones");
    if (!bones.is_array() || bones.empty() || bones.size() > 32) Fail("source bones");
    for (const json& entry : bones) {
        SourceMeshBone bone;
        bone.pivot = Pair(entry, "pivot", bone.pivot, 0.0f, 1.0f);
        bone.phase = Number(entry, "phase", 0.0f, -1000.0f, 1000.0f);
        mesh.bones.push_back(bone);
    }
    // Nodes sit on the grid's corners, so there is one more than the cells in each direction: 4
    // columns and 3 rows need 5 x 4 = 20 nodes but 12 cells. With the limit of 48 each way, the
    // most is 49 x 49 = 2401.
    const size_t nodeCount = static_cast<size_t>(mesh.rows + 1) * static_cast<size_t>(mesh.columns + 1);
    const json& nodes = object.at("nodes");
    if (!nodes.is_array() || nodes.size() != nodeCount) Fail("source nodes");
    for (const json& entry : nodes) {
        if (!entry.is_array() || entry.size() != 2 || !entry[0].is_number() || !entry[1].is_number_unsigned()) {
            Fail("source node");
        }
        const double weight = entry[0].get<double>();
        const uint64_t bone = entry[1].get<uint64_t>();
        // Each node is a [weight, bone index] pair. The bones have to be read before the nodes,
        // since the index is checked against their final number.
        if (!std::isfinite(weight) || weight < 0.0 || weight > 1.0 || bone >= mesh.bones.size()) Fail("source weight");
        mesh.nodes.push_back({static_cast<float>(weight), static_cast<uint32_t>(bone)});
    }
    const json& cells = object.at("cells");
    // Exactly one entry per cell is required, so a reader can index row by row without a length
    // check of its own.
    if (!cells.is_array() || cells.size() != static_cast<size_t>(mesh.rows) * static_cast<size_t>(mesh.columns)) {
        Fail("source cells");
    }
    for (const json& entry : cells) {
        if (!entry.is_number_integer()) Fail("source cell");
        const int64_t cell = entry.get<int64_t>();
        if (cell != 0 && cell != 1) Fail("source cell");
        mesh.cells.push_back(static_cast<uint8_t>(cell));
    }
    return mesh;
}

// The earlier rules are passed in only to find a repeated name. Any fault in one entry throws, and
// with it the rules already read are lost too.
AssetWindRule ReadAssetRule(const json& entry, const std::vector<AssetWindRule>& earlier) {
    AssetWindRule rule;
    const json* asset = Find(entry, "asset");
    if (asset == nullptr || !asset->is_string()) Fail("asset");
    rule.asset = asset->get<std::string>();
    if (rule.asset.empty() || rule.asset.size() > kMaxNameLength) Fail("asset");
    for (const AssetWindRule& other : earlier) {
        if (other.asset == rule.asset) Fail("duplicate asset");
    }
    const std::string motion = Text(entry, "motion", "foliage");
    // These assignments also clear the header's default of foliage = true for other motions. At
    // most one of the five comparisons holds; "cloth" matches none and so leaves every flag off,
    // and the test below separates it from an unknown word.
    rule.foliage = motion == "foliage";
    rule.pendulum = motion == "pendulum";
    rule.canopy = motion == "canopy";
    const bool leafRig = motion == "leaf-rig";
    const bool sourceMesh = motion == "source-mesh";
    if (!rule.foliage && !rule.pendulum && !rule.canopy && !leafRig && !sourceMesh && motion != "cloth") {
        Fail("motion");
    }
    rule.canopyFullUntil = Number(entry, "canopyFullUntilUV", rule.canopyFullUntil, 0.0f, 1.0f);
    rule.canopyFixedFrom = Number(entry, "canopyFixedFromUV", rule.canopyFixedFrom, 0.0f, 1.0f);
    rule.canopyFlutter = Number(entry, "canopyFlutter", rule.canopyFlutter, 0.0f, 1.0f);
    // Checked for every motion, not just canopy, and with the defaults filled in. A file that sets
    // only canopyFullUntilUV to 0.8 fails, because the fixed start stays at 0.75 and the
    // difference is -0.05.
    if (rule.canopyFixedFrom - rule.canopyFullUntil < 0.01f) Fail("canopy fade");
    rule.localInteraction = Bool(entry, "localInteraction", false);
    if (const json* clusters = Find(entry, "groundClusters")) rule.groundClusters = ReadGroundClusters(*clusters);
    rule.pointLightResponse = Number(entry, "pointLightResponse", rule.pointLightResponse, 0.0f, 1.0f);
    rule.outlineOpacity = Number(entry, "outlineOpacity", rule.outlineOpacity, 0.0f, 1.0f);
    // The rule's own region is read from the entry itself, so its keys stand beside "asset" and
    // "motion" rather than in a nested object.
    rule.region = Region(entry);
    if (const json* regions = Find(entry, "regions")) {
        // Extra regions belong to foliage alone, and the key may not hold an empty list.
        if (!rule.foliage || !regions->is_array() || regions->empty() || regions->size() > 8) Fail("regions");
        for (const json& item : *regions) {
            if (Text(item, "motion", "foliage") != "foliage") Fail("region motion");
            // Keys absent from an item take the AssetWindRegion defaults, not the values of the
            // entry around it.
            AssetWindRegion region = Region(item);
            // Comparing with the regions accepted so far tests each pair once. The rule's own
            // region takes no part, so an extra region may lie inside it.
            for (const AssetWindRegion& other : rule.regions) {
                if (Overlap(region, other)) Fail("overlapping wind regions");
            }
            rule.regions.push_back(region);
        }
    }
    if (leafRig) {
        // The rig is required with this motion and throws when absent. Under any other motion a
        // "rig" key is never read, so its contents are not checked either; "sourceMesh" below
        // works the same way.
        rule.leafRig = ReadLeafRig(entry.at("rig"));
        rule.hasLeafRig = true;
    }
    if (sourceMesh) {
        rule.sourceMesh = ReadSourceMesh(entry.at("sourceMesh"));
        rule.hasSourceMesh = true;
    }
    return rule;
}

LivingWorldRules ReadRules(const std::string& text) {
    const json doc = json::parse(text);
    LivingWorldRules rules;
    // Testing for an object first makes a root of another kind, such as an array, fail as "schema"
    // rather than with the JSON library's message. There is no default version: the key must be
    // there and equal 1, written as 1 or 1.0.
    const json* schema = doc.is_object() ? Find(doc, "schema") : nullptr;
    if (schema == nullptr || !schema->is_number() || schema->get<double>() != 1.0) Fail("schema");
    ReadWind(Block(doc, "wind"), rules);
    ReadDust(Block(doc, "dust"), rules);
    ReadPlantLighting(Block(doc, "plantLighting"), rules);
    ReadContactShadow(Block(doc, "robotContactShadow"), rules);
    ReadSakura(Block(doc, "sakuraPetals"), rules);
    if (const json* assets = Find(doc, "assetWind")) {
        if (!assets->is_array() || assets->size() > kMaxAssetRules) Fail("assetWind");
        // The list being filled is also the one searched for duplicates. That works because
        // ReadAssetRule has finished with its reference before push_back may move the elements.
        for (const json& entry : *assets) rules.assetWind.push_back(ReadAssetRule(entry, rules.assetWind));
    }
    return rules;
}

}  // namespace

LivingRulesReading ParseLivingRules(const std::string& text) {
    LivingRulesReading reading;
    try {
        reading.rules = ReadRules(text);
    } catch (const std::exception& e) {
        // ReadRules fills a record of its own and returns it only when everything has passed, so
        // no partly read values can show through here.
        reading.rules = LivingWorldRules{};
        reading.failure = e.what();
        // Callers take an empty failure text as success, so an exception without a message still
        // needs some text.
        if (reading.failure.empty()) reading.failure = "unknown";
    }
    return reading;
}

std::filesystem::path LivingRulesPath() {
    // The environment is looked up on each call, but LivingRules calls this only once, so a later
    // change of the variable does not affect the shared rules.
    const char* named = std::getenv("ZELMORAN_LIVING_WORLD_RULES");
    return named != nullptr ? std::filesystem::path(named) : std::filesystem::path("assets/config/living-world.json");
}

LivingRulesReading LoadLivingRules(const std::filesystem::path& path) {
    std::vector<uint8_t> bytes;
    const FileReadStatus status = ReadFileBounded(DataPath(path), kRulesFileCap, bytes);
    // The failure text stays empty here, so a caller cannot tell an absent file from an accepted
    // one; both simply hold usable rules.
    if (status == FileReadStatus::Missing || status == FileReadStatus::ReadError) return {};
    // An empty or oversized file is there but holds no usable rules: it is rejected like any invalid one.
    LivingRulesReading reading;
    if (status == FileReadStatus::TooLarge) {
        reading.failure = "file size";
    } else {
        // An empty file reaches the parser as an empty text, which is not valid JSON and throws
        // there.
        reading = ParseLivingRules(std::string(bytes.begin(), bytes.end()));
    }
    if (!reading.failure.empty()) {
        // This layer stands below the drawing library and its log, so the warning goes to standard error.
        std::fprintf(stderr, "LIVING WORLD: invalid rules (%s); using bounded defaults\n", reading.failure.c_str());
    }
    return reading;
}

const LivingWorldRules& LivingRules() {
    // A local static is initialised once even when several threads arrive together, so render
    // workers may make the first call. The reference stays valid until the program exits, and
    // edits to the file after that call are not seen. The failure text is dropped here, its
    // warning having been printed by LoadLivingRules.
    static const LivingWorldRules rules = LoadLivingRules(LivingRulesPath()).rules;
    return rules;
}

}  // namespace infra::render_internal
