#pragma once
// Textual rewriting of one raylib GLSL stage into GLSL the front end takes under
// Vulkan rules, carrying the driver vector, fixed vertex input locations, the
// y flip and depth remap, and the per-target rewrites.

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "infra/rhi/cross_compiled_program.h"

namespace infra::rhi::shader_cross {

// Texture name -> the sampler-state name of each element, filled only when a
// Direct3D 11 stage had its textures split from their samplers.
using SamplerStateMap = std::map<std::string, std::vector<std::string>>;

// `diagnostic`, when given, receives the lines of the sampler sharing pass.
std::string PrepareStage(const std::string& source, bool vertexStage, ShaderTarget target,
                         const CrossCompileOptions& options, SamplerStateMap& samplerMap,
                         std::string* diagnostic = nullptr);

// The position just after the version line and the extension lines after it.
std::size_t PreambleEnd(const std::string& text);
std::string Trim(const std::string& text);
const std::map<std::string, unsigned>& RaylibAttributes();

// Comments removed; their line breaks stay so that line numbers do not move.
std::string StripComments(const std::string& text);
// Palette functions "vec3 cosmetic...(float id)" whose if-chain tests 0.5, 1.5,
// 2.5, ... in order become a constant table lookup.
std::string TablePalettes(const std::string& text);

}  // namespace infra::rhi::shader_cross
