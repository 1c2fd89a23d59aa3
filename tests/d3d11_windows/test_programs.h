// The test's programs, cross-compiled for Direct3D 11 on the build machine.
#pragma once

#include "infra/rhi/cross_compiled_program.h"

namespace zm_test::d3d11 {

// raylib's default vertex stage with a fragment stage of the vertex colour.
infra::rhi::CrossCompiledProgram FlatProgram();
// The same with `texture0` times the vertex colour and `colDiffuse`.
infra::rhi::CrossCompiledProgram TexturedProgram();

}  // namespace zm_test::d3d11
