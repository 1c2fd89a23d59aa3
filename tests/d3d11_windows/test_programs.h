// The test's programs, cross-compiled for Direct3D 11 on the build machine.
#pragma once

#include "infra/rhi/cross_compiled_program.h"

#include <string>

namespace zm_test::d3d11 {

// raylib's default vertex stage with a fragment stage of the vertex colour.
infra::rhi::CrossCompiledProgram FlatProgram();
// The same with `texture0` times the vertex colour and `colDiffuse`.
infra::rhi::CrossCompiledProgram TexturedProgram();
// A full-screen triangle from vertex index 3 on in the uniform colour `tint`;
// it reads the base vertex.
infra::rhi::CrossCompiledProgram FromVertexThreeProgram();
// Vertex colour = vertex normal, from a vertex stage reading location 0 and 2.
infra::rhi::CrossCompiledProgram NormalColourProgram();
// The device scenes' program of that fragment stage; false for another.
bool FindSceneProgram(const std::string &fragment, infra::rhi::CrossCompiledProgram &program);

}  // namespace zm_test::d3d11
