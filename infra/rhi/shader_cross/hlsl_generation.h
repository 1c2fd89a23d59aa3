#pragma once
// One stage's SPIR-V as shader model 5.0 HLSL with every constant buffer,
// texture and sampler state pinned to a register, recorded in the program's
// sampler entries so the Direct3D 11 device binds without reflecting again.

#include <cstdint>
#include <string>
#include <vector>

#include "infra/rhi/cross_compiled_program.h"
#include "infra/rhi/shader_cross/glsl_preparation.h"

namespace infra::rhi::shader_cross {

inline constexpr std::uint32_t kMaxSamplerRegisters = 16;

// `samplerMap` is the one the sampler sharing pass filled for this stage.
// The HLSL is written even when the stage needs more than 16 sampler
// registers; the result is then false, with the line in the program's `log`.
bool ToHlsl(const std::vector<std::uint32_t>& spirv, bool vertexStage, CrossCompiledProgram& program,
            std::string& hlsl, const SamplerStateMap& samplerMap);

}  // namespace infra::rhi::shader_cross
