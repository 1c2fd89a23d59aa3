#pragma once

// The living-world rules: the tuning of everything in the world that moves or
// glows by itself (wind, botanical wind, dust and spores, plant lighting, robot
// contact shadows, sakura petals) and one wind model per decor asset. Read once
// per process; a file that breaks any rule is rejected whole for the bounded
// defaults.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "application/wind.h"
#include "core/vec2.h"

namespace infra::render_internal {

// One wind region of an asset, in the sprite's unit square (texture space).
struct AssetWindRegion {
    core::Vec2 anchor{0.5f, 0.0f};
    core::Vec2 axis{0.0f, 1.0f};  // unit length
    core::Vec2 regionOrigin{0.0f, 0.0f};
    core::Vec2 regionSize{1.0f, 1.0f};
    float amplitude = 2.4f;  // world units
    float stiffness = 0.18f;
    bool enabled = true;
};

struct GroundCluster {
    float minU = 0.0f;
    float maxU = 1.0f;
    float topV = 0.0f;
    core::Vec2 root{0.5f, 1.0f};
    bool foliage = true;
};

struct LeafRigPiece {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;  // source rectangle in atlas pixels
    core::Vec2 origin{0.0f, 0.0f};
    core::Vec2 size{1.0f, 1.0f};
    core::Vec2 pivot{0.5f, 1.0f};
    float phase = 0.0f;
    bool leaf = false;
};

struct LeafRig {
    std::string texture;
    int atlasWidth = 0;
    int atlasHeight = 0;
    uint32_t sourceChecksum = 0;
    float angleDegrees = 2.2f;
    float flutterDegrees = 0.8f;
    std::vector<LeafRigPiece> pieces;
};

struct SourceMeshBone {
    core::Vec2 pivot{0.0f, 0.0f};
    float phase = 0.0f;
};

struct SourceMeshNode {
    float weight = 0.0f;
    uint32_t bone = 0;
};

struct SourceFoliageMesh {
    int columns = 0;
    int rows = 0;
    int sourceWidth = 0;
    int sourceHeight = 0;
    uint32_t sourceChecksum = 0;
    float angleDegrees = 1.8f;
    float flutterDegrees = 0.7f;
    std::vector<SourceMeshBone> bones;
    std::vector<SourceMeshNode> nodes;  // (rows + 1) x (columns + 1), row by row
    std::vector<uint8_t> cells;         // rows x columns, 0 or 1
};

// The wind model of one decor asset. Cloth is the kind with none of the three
// motion flags and neither a rig nor a source mesh.
struct AssetWindRule {
    AssetWindRegion region;  // the rule's own region
    std::string asset;
    bool pendulum = false;
    bool foliage = true;
    bool canopy = false;
    float canopyFullUntil = 0.6f;
    float canopyFixedFrom = 0.75f;
    float canopyFlutter = 0.55f;
    bool localInteraction = false;
    std::vector<GroundCluster> groundClusters;
    float pointLightResponse = 1.0f;
    float outlineOpacity = 0.0f;
    std::vector<AssetWindRegion> regions;
    bool hasLeafRig = false;
    LeafRig leafRig;
    bool hasSourceMesh = false;
    SourceFoliageMesh sourceMesh;
};

struct LivingWorldRules {
    application::WindSettings wind;

    bool botanicalWind = true;
    bool botanicalSpecies[8] = {true, true, true, true, true, true, true, true};
    float botanicalAmplitudeWorld = 8.0f;

    bool dustEnabled = true;
    float dustOpacity = 0.6f;
    float dustDriftWorld = 9.0f;
    bool sporesEnabled = true;
    int sporesMaxVisible = 20;
    int dustMaxVisible = 384;
    int dustPerLight = 80;

    bool plantLighting = true;
    float plantEmission = 0.055f;
    float plantRadiusWorld = 92.0f;
    float plantIntensity = 0.085f;
    float plantClusterWorld = 112.0f;
    int plantMaxVisibleSources = 6;

    bool contactShadow = true;
    float contactShadowOpacity = 0.34f;
    float contactShadowReachWorld = 68.0f;
    float contactShadowRadiusWorld = 14.0f;

    bool sakuraEnabled = true;
    std::string sakuraAsset = "ziv5-sakura-tree-v1";
    int sakuraMaxPetals = 96;
    float sakuraEmissionPerSecond = 4.5f;
    float sakuraFallSpeedWorld = 70.0f;
    float sakuraWindDriftWorld = 24.0f;
    float sakuraSettledSeconds = 7.0f;
    float sakuraMaxLifetimeSeconds = 32.0f;
    float sakuraSizeWorld = 2.7f;
    bool sakuraCarpetEnabled = true;
    float sakuraCarpetDensity = 2.2f;
    float sakuraCarpetDepthWorld = 12.0f;
    float sakuraCarpetDropWorld = 1800.0f;
    int sakuraCarpetMax = 3072;
    int sakuraScatterMax = 80;
    float sakuraScatterRadiusWorld = 34.0f;
    int sakuraScatterPerStep = 12;

    std::vector<AssetWindRule> assetWind;  // file order, names unique, at most 128
};

struct LivingRulesReading {
    LivingWorldRules rules;
    std::string failure;  // empty when the text was accepted
};

// Validates a whole rules text; on any failure the reading holds all the
// defaults, no asset rules, and the failure's key or check name.
LivingRulesReading ParseLivingRules(const std::string& text);

// ZELMORAN_LIVING_WORLD_RULES when set, else "assets/config/living-world.json".
std::filesystem::path LivingRulesPath();

// Reads a rules file: a missing or unreadable one gives the defaults silently,
// an invalid one the defaults and one warning.
LivingRulesReading LoadLivingRules(const std::filesystem::path& path);

// The process-wide record, read from LivingRulesPath() on the first call.
const LivingWorldRules& LivingRules();

}  // namespace infra::render_internal
