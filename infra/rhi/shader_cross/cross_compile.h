#pragma once
// The shader cross-compiler's entry points: raylib GLSL programs to SPIR-V for
// Vulkan, and to SPIR-V plus shader model 5.0 HLSL for Direct3D 11.
//
// Binding conventions every producer and consumer shares:
// - every loose uniform of both stages, the driver vector included, lives in one
//   block "zm_Uniforms" at descriptor set 0, binding 0, with one layout for both
//   stages; in HLSL it is constant buffer b0, space 0, in both stages;
// - the vertex HLSL's base-vertex constant buffer is b1, space 0;
// - textures sit in set 0 with bindings the GLSL front end assigns; in HLSL,
//   texture registers t0 upward and sampler registers s0 upward per stage, at
//   most 16 sampler registers a stage;
// - vertex inputs have explicit locations (raylib's numbering); vertex outputs
//   and fragment inputs share explicit locations; HLSL vertex inputs use the
//   semantic TEXCOORD followed by the location;
// - the driver vector `zm_driver` (four floats at `driverOffset`) is written by
//   the device for every draw: x multiplies clip-space y (1 or -1); when y is
//   above 0.5, `zm_FragCoord()` gives z minus the window y in place of the
//   window y; w is not read.

#include <string>

#include "infra/rhi/cross_compiled_program.h"

namespace infra::rhi {

// Resets `out`, then fills it for `target`. True: the record is complete and its
// `log` empty. False: the record must not be used and `log` says why. Nothing is
// cached; every call compiles afresh.
bool CrossCompileProgram(const std::string& vertexSource, const std::string& fragmentSource, ShaderTarget target,
                         CrossCompiledProgram& out, const CrossCompileOptions& options = {});

// raylib's default vertex stage (its attribute names and the `mvp` matrix).
const std::string& DefaultVertexShaderSource();

// One stage as the cross-compiler rewrites it before compiling, without
// compiling it.
std::string PrepareGlslForCrossCompile(const std::string& source, bool vertexStage, ShaderTarget target,
                                       const CrossCompileOptions& options);

// Where the cross-compiler's warnings go (one line each, no line break): a
// successful program can still carry one, such as forced sampler sharing. By
// default the lines go to standard output as "WARNING: " lines, the form the
// client's own log writes there; tests point it elsewhere. Null restores the
// default.
using CrossCompileWarningSink = void (*)(const char* line);
void SetCrossCompileWarningSink(CrossCompileWarningSink sink);

}  // namespace infra::rhi
