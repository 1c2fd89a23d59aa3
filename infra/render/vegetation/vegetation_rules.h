#pragma once

// The tuning of the baked vegetation cache: its switches and seed, the texel
// density of baked tiles, the moss cushions, the botanical accents and the
// contact shadows and outlines of baked plants. Read once per process; a file
// that breaks any rule is rejected whole for the cushion defaults.

#include <cstdint>
#include <filesystem>
#include <string>

namespace infra::render_internal {

struct AccentRules {
    bool enabled = true;
    float density = 0.62f;
    float spacing = 64.0f;          // world units
    float minimumSeparation = 34.0f;  // world units
    float scale = 0.9f;
    float mossCover = 0.55f;
    float rootBurial = 6.0f;  // world units
};

struct VegetationContactRules {
    bool outlineEnabled = true;
    bool contactShadows = true;
    float outlineOpacity = 0.9f;
    float contactShadowOpacity = 0.44f;
    float contactShadowOffsetX = 1.2f;  // world units
    float contactShadowOffsetY = 4.0f;
    float hangingTipOffsetX = 3.2f;
    float hangingTipOffsetY = 9.0f;
};

inline constexpr uint64_t kVegetationByteBudget = 64ull * 1024ull * 1024ull;

struct VegetationRules {
    bool enabled = true;
    bool natural = true;
    bool replaceLegacyPlants = false;
    uint32_t seed = 20261101u;
    float texelsPerWorldUnit = 1.25f;
    float mossSpread = 28.0f;     // world units
    float mossPatch = 92.0f;      // world units
    float mossBrightness = 1.03f;
    float mossMaterial = 300.0f;  // world units
    AccentRules accents;
    VegetationContactRules contact;
    uint64_t byteBudget = kVegetationByteBudget;  // never read from the file

    // The process-wide rules, read from VegetationRulesPath() on the first call.
    static const VegetationRules& Defaults();
};

struct VegetationRulesReading {
    VegetationRules rules;
    std::string failure;  // empty when the text was accepted; else the failing check
};

// Validates a whole rules text; on any failure the reading holds all the defaults.
VegetationRulesReading ParseVegetationRules(const std::string& text);

// ZELMORAN_VEGETATION_RULES when set, else "assets/config/vegetation.json".
std::filesystem::path VegetationRulesPath();

// A missing or unreadable file gives the defaults silently, an invalid one the
// defaults and one warning.
VegetationRulesReading LoadVegetationRules(const std::filesystem::path& path);

}  // namespace infra::render_internal
