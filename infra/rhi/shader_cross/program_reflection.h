#pragma once
// Reflection of the two compiled stages into the program record, with the
// checks that the stages agree on uniform offsets and varying locations.

#include <string>

#include "infra/rhi/cross_compiled_program.h"

namespace spirv_cross {
class Compiler;
}

namespace infra::rhi::shader_cross {

// Adds one stage's uniform block members and textures; false (with the reason
// in `log`) when a member's offset differs from the other stage's.
bool ReflectBlock(const spirv_cross::Compiler& compiler, CrossCompiledProgram& program);
// The entry of that name, appended with the defaults when absent; valid until
// the next append.
ShaderSampler& SamplerNamed(CrossCompiledProgram& program, const std::string& name);
void ReflectVertexInputs(const spirv_cross::Compiler& vertex, CrossCompiledProgram& program);
// False, with the first failing fragment input's line in `log`, when a
// fragment input meets no vertex output at its location.
bool CheckVaryings(const spirv_cross::Compiler& vertex, const spirv_cross::Compiler& fragment,
                   CrossCompiledProgram& program);

}  // namespace infra::rhi::shader_cross
