/*
 * Compiles a GLSL vertex and fragment pair to SPIR-V, reflects its interface and, for Direct3D 11,
 * generates HLSL from the same binaries. Both texts are prepared and given their varying locations
 * before glslang parses and links them; reflection then reads the linked result. Each step relies
 * on the one before, and the first failure ends the run with false. The glslang start-up and the
 * warning sink are shared by the whole process.
 */
#include "infra/rhi/shader_cross/cross_compile.h"

#include <atomic>
#include <cstdio>
#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <memory>
#include <mutex>
#include <spirv_cross.hpp>

#include "infra/rhi/shader_cross/glsl_preparation.h"
#include "infra/rhi/shader_cross/hlsl_generation.h"
#include "infra/rhi/shader_cross/program_reflection.h"
#include "infra/rhi/shader_cross/varying_locations.h"

namespace infra::rhi {
namespace {

constexpr int kVulkanDialectVersion = 100;
// Applies only to text without a #version line, because ParseStage does not force it.
constexpr int kDefaultGlslVersion = 330;
const char* const kUniformBlockName = "zm_Uniforms";

std::once_flag glslangReady;

void WriteWarning(const char* line) {
    std::printf("WARNING: %s\n", line);
    std::fflush(stdout);
}

// Atomic, so the sink can be changed while another thread compiles. It never holds null, which is
// why ReportWarnings calls it unchecked.
std::atomic<CrossCompileWarningSink> warningSink{&WriteWarning};

const EShMessages kMessages = static_cast<EShMessages>(EShMsgSpvRules | EShMsgVulkanRules);

std::unique_ptr<glslang::TShader> ParseStage(EShLanguage stage, const std::string& text, const char* stageWord,
                                             std::string& log) {
    auto shader = std::make_unique<glslang::TShader>(stage);
    const char* source = text.c_str();
    // glslang keeps the pointers instead of copying the text, so both source and text must stay
    // valid until parse returns.
    shader->setStrings(&source, 1);
    shader->setEnvInput(glslang::EShSourceGlsl, stage, glslang::EShClientVulkan, kVulkanDialectVersion);
    // Loose uniforms are allowed and gathered into the one global block.
    shader->setEnvInputVulkanRulesRelaxed();
    shader->setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_1);
    shader->setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_3);
    // Both stages use the same block name, set and binding, so their loose uniforms meet in one
    // block at link time.
    shader->setGlobalUniformBlockName(kUniformBlockName);
    shader->setGlobalUniformSet(0);
    shader->setGlobalUniformBinding(0);
    // Only permits automatic numbering; the bindings and locations the text leaves open are
    // assigned by mapIO after the link.
    shader->setAutoMapBindings(true);
    shader->setAutoMapLocations(true);
    // An #include directive makes the parse fail.
    glslang::TShader::ForbidIncluder includer;
    if (!shader->parse(GetDefaultResources(), kDefaultGlslVersion, ECoreProfile, false, false, kMessages,
                       includer)) {
        log += std::string(stageWord) + ": " + shader->getInfoLog();
        return nullptr;
    }
    return shader;
}

// The warning lines of both stages, each given once.
void ReportWarnings(const std::string& lines) {
    std::size_t start = 0;
    std::string seen;
    while (start < lines.size()) {
        std::size_t end = lines.find('\n', start);
        // The last line may lack its newline; it then runs to the end of the text.
        if (end == std::string::npos) end = lines.size();
        const std::string line = lines.substr(start, end - start);
        start = end + 1;
        // For the text "a", "b", "a" on three lines the sink is called twice, with "a" and then
        // "b".
        if (line.empty() || seen.find(line + "\n") != std::string::npos) continue;
        seen += line + "\n";
        warningSink.load()(line.c_str());
    }
}

}  // namespace

void SetCrossCompileWarningSink(CrossCompileWarningSink sink) {
    // Null brings back the stdout writer; it does not silence warnings.
    warningSink.store(sink != nullptr ? sink : &WriteWarning);
}

const std::string& DefaultVertexShaderSource() {
    // Built on the first call and kept, so callers may hold on to the reference.
    static const std::string source =
        "#version 330\nin vec3 vertexPosition;\nin vec2 vertexTexCoord;\nin vec4 vertexColor;\n"
        "out vec2 fragTexCoord;\nout vec4 fragColor;\nuniform mat4 mvp;\nvoid main()\n{\n"
        "    fragTexCoord = vertexTexCoord;\n    fragColor = vertexColor;\n"
        "    gl_Position = mvp*vec4(vertexPosition, 1.0);\n}\n";
    return source;
}

std::string PrepareGlslForCrossCompile(const std::string& source, bool vertexStage, ShaderTarget target,
                                       const CrossCompileOptions& options) {
    // The sampler map is dropped and no warnings are collected. Varying locations are not assigned
    // either, as that needs both stages, so the text can differ from what CrossCompileProgram
    // parses.
    shader_cross::SamplerStateMap samplerMap;
    return shader_cross::PrepareStage(source, vertexStage, target, options, samplerMap);
}

bool CrossCompileProgram(const std::string& vertexSource, const std::string& fragmentSource, ShaderTarget target,
                         CrossCompiledProgram& out, const CrossCompileOptions& options) {
    // Threads that arrive during the first call wait here until glslang is ready.
    std::call_once(glslangReady, [] { glslang::InitializeProcess(); });
    // Clears what an earlier compile left in a reused result. After a failure, out can still hold
    // partial output, such as SPIR-V without HLSL.
    out = CrossCompiledProgram();

    shader_cross::SamplerStateMap vertexSamplers;
    shader_cross::SamplerStateMap fragmentSamplers;
    // Filled by both stages but reported only at the end, so a program that fails to compile
    // returns without passing them to the sink.
    std::string warnings;
    std::string vertexText =
        shader_cross::PrepareStage(vertexSource, true, target, options, vertexSamplers, &warnings);
    std::string fragmentText =
        shader_cross::PrepareStage(fragmentSource, false, target, options, fragmentSamplers, &warnings);
    // SPIR-V matches varyings between stages by location, not by name, so both texts are handled
    // together, and before parsing.
    shader_cross::AssignVaryingLocations(vertexText, fragmentText);

    const auto vertex = ParseStage(EShLangVertex, vertexText, "vertex", out.log);
    if (!vertex) return false;
    const auto fragment = ParseStage(EShLangFragment, fragmentText, "fragment", out.log);
    if (!fragment) return false;

    glslang::TProgram program;
    // The program stores plain pointers to the shaders. They are declared before it and so outlive
    // it.
    program.addShader(vertex.get());
    program.addShader(fragment.get());
    // mapIO runs only after a successful link; either failure leaves its message in the program's
    // info log.
    if (!program.link(kMessages) || !program.mapIO()) {
        out.log += std::string("link: ") + program.getInfoLog();
        return false;
    }
    glslang::SpvOptions spvOptions;
    // Taken from the linked program after mapIO, so the binary carries the assigned bindings and
    // locations.
    glslang::GlslangToSpv(*program.getIntermediate(EShLangVertex), out.vertexSpirv, &spvOptions);
    glslang::GlslangToSpv(*program.getIntermediate(EShLangFragment), out.fragmentSpirv, &spvOptions);

    // SPIRV-Cross reports bad input by throwing; the catch turns that into a log line and false.
    try {
        const spirv_cross::Compiler vertexReflection(out.vertexSpirv);
        const spirv_cross::Compiler fragmentReflection(out.fragmentSpirv);
        if (!shader_cross::ReflectBlock(vertexReflection, out)) return false;
        // Adds to the same result as the vertex stage, so this call meets what the first one
        // stored.
        if (!shader_cross::ReflectBlock(fragmentReflection, out)) return false;
        shader_cross::ReflectVertexInputs(vertexReflection, out);
        if (!shader_cross::CheckVaryings(vertexReflection, fragmentReflection, out)) return false;
    } catch (const std::exception& error) {
        out.log += std::string("reflection: ") + error.what() + "\n";
        return false;
    }

    // Other targets end with SPIR-V, and their HLSL strings stay empty. Each stage is generated
    // with the sampler map its own preparation was given.
    if (target == ShaderTarget::Direct3D11) {
        if (!shader_cross::ToHlsl(out.vertexSpirv, true, out, out.vertexHlsl, vertexSamplers)) return false;
        if (!shader_cross::ToHlsl(out.fragmentSpirv, false, out, out.fragmentHlsl, fragmentSamplers)) return false;
    }
    // Forced sharing changes how a program samples but is no failure: it goes
    // to the client's log, once for the program, and never into `log`.
    ReportWarnings(warnings);
    return true;
}

}  // namespace infra::rhi
