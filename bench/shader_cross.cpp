// Milliseconds per cross-compilation of raylib's default program for each
// target. Every program load under a native device pays this, uncached, so
// it should stay within 10 ms.
#include <benchmark/benchmark.h>

#include <string>

#include "infra/rhi/shader_cross/cross_compile.h"

namespace {

const std::string kDefaultFragment =
    "#version 330\nin vec2 fragTexCoord;\nin vec4 fragColor;\nout vec4 finalColor;\nuniform sampler2D texture0;\n"
    "uniform vec4 colDiffuse;\nvoid main()\n{\n    vec4 texelColor = texture(texture0, fragTexCoord);\n"
    "    finalColor = texelColor*colDiffuse*fragColor;\n}\n";

void CrossCompileDefaultPair(benchmark::State& state, infra::rhi::ShaderTarget target) {
    infra::rhi::CrossCompiledProgram program;
    for (auto _ : state) {
        if (!infra::rhi::CrossCompileProgram(infra::rhi::DefaultVertexShaderSource(), kDefaultFragment, target,
                                             program)) {
            state.SkipWithError(program.log.c_str());
            break;
        }
        benchmark::DoNotOptimize(program.fragmentSpirv.data());
    }
}

BENCHMARK_CAPTURE(CrossCompileDefaultPair, Vulkan, infra::rhi::ShaderTarget::Vulkan)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CrossCompileDefaultPair, Direct3D11, infra::rhi::ShaderTarget::Direct3D11)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
