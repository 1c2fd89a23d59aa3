#pragma once

// The fragment shader texts of the terrain and of the lit layers, assembled
// once before main from a few shared GLSL pieces and never changed after.

#include <string>
#include <string_view>
#include <vector>

namespace infra::render_internal {

// The vertex stage of the terrain program; the batch programs derive theirs
// from it by substitution, so its text is fixed to the byte.
extern const char* const terrainVertexShader;

extern const std::string vegetationLightFragment;
extern const std::string fragmentShaderSource;
// The NUL-terminated text of fragmentShaderSource, for raylib's loader.
extern const char* const fragmentShader;

// The decor batch programs: one vertex stage, the raw fragment (plain
// textured records), the lit one and the unified one that mixes both with
// dual-source blending. Each fragment text comes in several sizes of its
// image sampler array; the globals are the 16-sampler texts.
enum class DecorBatchProgram { Raw, Lit, Unified };
inline constexpr int kDecorBatchSlotVariants[] = {1, 2, 4, 8, 16};
// Throws std::invalid_argument for a size not in kDecorBatchSlotVariants.
std::string DecorBatchFragmentText(DecorBatchProgram kind, int slots);
extern const std::string decorBatchVertexShader;
extern const std::string decorBatchRawFragment;
extern const std::string decorBatchFragment;
extern const std::string decorBatchUnifiedFragment;
// The per-layer decor receiver: the layer's light, atmosphere and fog.
extern const std::string decorReceiverFragment;

// The dither every slow gradient shares: smoothGradientColor(vec4, pixel).
std::string_view SmoothGradientPiece();
// The point-light grid walk, shared by the terrain and the shadow map program.
std::string_view PointOcclusionPiece();

// Inputs of the terrain program a frame can go without. The rasteriser here
// runs both sides of every branch and at least one turn of every loop, so a
// program that knows an input is absent skips its code instead of running it
// under a mask: the condition that switches the code off becomes the constant
// false, which the compiler removes. With the input absent the runtime test
// is false too, so the pixels are the same.
enum TerrainFold : unsigned {
    kFoldPointLights = 1u,   // no point light
    kFoldScorches = 2u,      // no scorch
    kFoldDaylight = 4u,      // no daylight map
    kFoldExactHalo = 8u,     // no exact halo surface
    kFoldStaticRelief = 16u,  // no static relief targets
    // Of the materials a draw holds:
    kFoldSpikes = 32u,         // none is procedural spikes
    kFoldNormalMaps = 64u,     // none bends its normal by a normal map
    kFoldStoneInterior = 128u  // none darkens by a stone page's interior
};
inline constexpr unsigned kMaterialFolds = kFoldSpikes | kFoldNormalMaps | kFoldStoneInterior;

// Folds the absent inputs into a terrain fragment text (the terrain
// program's or one derived from it); false when a switch is missing from it.
bool FoldTerrainInputs(std::string& text, unsigned folds);

// The pieces of fragmentShaderSource in assembly order.
std::vector<std::string_view> TerrainFragmentPieces();

}  // namespace infra::render_internal
