#pragma once
// Direct3D 11 has 16 sampler registers a stage. A stage declaring more sampler
// elements has its sampler uniforms split into textures and named sampler
// states "zm_sampler_...", shared by fixed rules until at most 16 remain.

#include <map>
#include <string>
#include <vector>

#include "infra/rhi/shader_cross/glsl_preparation.h"

namespace infra::rhi::shader_cross {

struct SplitSampler {
    std::string combinedType;               // the sampler type as declared
    std::vector<std::string> samplerNames;  // per element, without "zm_sampler_"
    bool isArray = false;
};

inline constexpr const char* kForcedSharingLine =
    "Direct3D 11: more than 16 sampler states needed, scalar samplers share one\n";

// Returns the text unchanged (and `map` empty) for at most 16 sampler elements.
// `diagnostic` receives the forced-sharing line when scalar samplers had to
// share one state.
std::string ShareSamplerFamilies(const std::string& text, std::string& diagnostic, SamplerStateMap& map);
// Every use of a split texture wrapped into its combined-sampler constructor.
std::string CombineSamplerUses(const std::string& text, const std::map<std::string, SplitSampler>& splits);
// texture12 -> texture; an array keeps its name; a name of digits only stays.
std::string FamilyOf(const std::string& name, bool isArray);
bool AllDigits(const std::string& text);

}  // namespace infra::rhi::shader_cross
