#pragma once

// The moss cushion shader: a fragment program that grows moss around the
// cache's moss supports wherever the terrain mask allows, and its probe
// variant that ignores the mask so the same moss can be measured at any
// point. Also the choice of supports for one drawn area and their uniforms.

#include <cstdint>
#include <string>
#include <vector>

#include "raylib_core/raylib.h"

namespace infra::render_internal {

struct MossCapsule;
struct VegetationRules;

inline constexpr int kMossSupportLimit = 96;

// GLSL 330 source of the moss fragment program (raylib's default vertex program feeds it).
const char* MossFragmentSource();
// The moss program without the terrain mask; false when the mask read is not in the source.
bool MossProbeSource(const std::string& source, std::string& probe);

// The area one support may paint: its segment's box grown by 1.32 x spread + 13.
Rectangle MossPaintedBox(const MossCapsule& support, float mossSpread);

// The supports of `layer` whose painted box meets `window` with positive area,
// packed as uniforms in support order.
struct MossSupportSelection {
    int count = 0;
    float supports[kMossSupportLimit * 4] = {};  // a.x, a.y, b.x, b.y
    float traits[kMossSupportLimit * 4] = {};    // red, green, blue, tint alpha
};
// False when a 97th candidate exists: the area cannot be drawn faithfully.
bool SelectMossSupports(const std::vector<MossCapsule>& supports, uint32_t layer, Rectangle window,
                        float mossSpread, MossSupportSelection& selection);

struct MossLocations {
    int terrainCoverage = -1;
    int tileWorld = -1;
    int maskInfo = -1;
    int growth = -1;
    int pigment = -1;
    int supportCount = -1;
    int supports = -1;
    int traits = -1;
};
MossLocations LocateMoss(Shader shader);

// growth and pigment from the rules; the terrain mask on texture unit 1.
void SetMossLook(Shader shader, const MossLocations& at, const VegetationRules& rules);
// Draws `texture` over `destination` with the shader active, moss computed
// for the world area `tileWorld`. The caller has begun the shader.
void DrawMoss(Shader shader, const MossLocations& at, Texture2D texture, const MossSupportSelection& selection,
              Rectangle tileWorld, Rectangle destination);

}  // namespace infra::render_internal
