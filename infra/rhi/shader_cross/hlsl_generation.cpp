/*
 * Translates one stage's SPIR-V to HLSL through SPIRV-Cross and decides each register beforehand.
 * Two counters run through the stage, `t` for textures and `s` for samplers: separate sampler
 * states are numbered first, combined textures then draw on both counters, and separate textures
 * take only `t` and look up states already numbered. Entries are found by name through
 * SamplerNamed, so the vertex and fragment runs fill different fields of one entry. The bindings
 * have to be registered before compile(), which writes them into the text.
 */
#include "infra/rhi/shader_cross/hlsl_generation.h"

#include <map>
#include <spirv_hlsl.hpp>

#include "infra/rhi/shader_cross/program_reflection.h"
#include "infra/rhi/shader_cross/sampler_sharing.h"

namespace infra::rhi::shader_cross {
namespace {

constexpr std::uint32_t kUniformBlockRegister = 0;
// Differs from the uniform block's register because the vertex stage can have both buffers at
// once.
constexpr std::uint32_t kBaseVertexRegister = 1;
// Cut from a state's name to form its lookup key, so "zm_sampler_abc" is stored as "abc".
const std::string kSamplerStatePrefix = "zm_sampler_";

// The number of registers a resource takes: one when it is not an array.
std::uint32_t ArrayLength(const spirv_cross::Compiler& compiler, const spirv_cross::Resource& resource) {
    const spirv_cross::SPIRType& type = compiler.get_type(resource.type_id);
    return type.array.empty() ? 1u : type.array.front();
}

// Stage, set and binding are the key by which SPIRV-Cross finds the resource; the caller adds the
// register.
spirv_cross::HLSLResourceBinding BindingOf(const spirv_cross::Compiler& compiler, const spirv_cross::Resource& resource,
                                           spv::ExecutionModel stage) {
    spirv_cross::HLSLResourceBinding binding;
    binding.stage = stage;
    binding.desc_set = compiler.get_decoration(resource.id, spv::DecorationDescriptorSet);
    binding.binding = compiler.get_decoration(resource.id, spv::DecorationBinding);
    return binding;
}

}  // namespace

// When SPIRV-Cross throws, the result is false, but registers already recorded in `program` stay
// there.
bool ToHlsl(const std::vector<std::uint32_t>& spirv, bool vertexStage, CrossCompiledProgram& program,
            std::string& hlsl, const SamplerStateMap& samplerMap) {
    // Lives outside the try block because the final result depends on it.
    std::uint32_t s = 0;
    try {
        spirv_cross::CompilerHLSL compiler(spirv);
        spirv_cross::CompilerHLSL::Options options;
        options.shader_model = 50;
        // In Direct3D the vertex index does not include the draw's base vertex, so the vertex
        // shader has to add it from a constant buffer.
        options.support_nonzero_base_vertex_base_instance = vertexStage;
        compiler.set_hlsl_options(options);
        // Starts from the current options so that only the two clip-space settings change; turning
        // them on would apply the flip and remap twice.
        spirv_cross::CompilerGLSL::Options common = compiler.get_common_options();
        // The prepared GLSL flips y and remaps depth itself.
        common.vertex.fixup_clipspace = false;
        common.vertex.flip_vert_y = false;
        compiler.set_common_options(common);
        const spv::ExecutionModel stage = vertexStage ? spv::ExecutionModelVertex : spv::ExecutionModelFragment;
        if (vertexStage) {
            compiler.set_hlsl_aux_buffer_binding(spirv_cross::HLSL_AUX_BINDING_BASE_VERTEX_INSTANCE,
                                                 kBaseVertexRegister, 0);
        }

        const spirv_cross::ShaderResources resources = compiler.get_shader_resources();
        for (const spirv_cross::Resource& block : resources.uniform_buffers) {
            spirv_cross::HLSLResourceBinding binding = BindingOf(compiler, block, stage);
            binding.cbv.register_binding = kUniformBlockRegister;
            compiler.add_hlsl_resource_binding(binding);
        }

        // State key to its first register, filled before the separate textures below look their
        // states up.
        std::map<std::string, std::int32_t> stateRegisters;
        for (const spirv_cross::Resource& state : resources.separate_samplers) {
            const bool prefixed = state.name.compare(0, kSamplerStatePrefix.size(), kSamplerStatePrefix) == 0;
            const std::string key = prefixed ? state.name.substr(kSamplerStatePrefix.size()) : state.name;
            stateRegisters[key] = static_cast<std::int32_t>(s);
            spirv_cross::HLSLResourceBinding binding = BindingOf(compiler, state, stage);
            binding.sampler.register_binding = s;
            compiler.add_hlsl_resource_binding(binding);
            // A state array takes one register per element, so the next state starts behind all of
            // them.
            s += ArrayLength(compiler, state);
        }

        std::uint32_t t = 0;
        // A combined texture becomes a texture and a sampler in HLSL, so it uses up both counters.
        for (const spirv_cross::Resource& texture : resources.sampled_images) {
            ShaderSampler& sampler = SamplerNamed(program, texture.name);
            (vertexStage ? sampler.vertexTexture : sampler.fragmentTexture) = static_cast<std::int32_t>(t);
            (vertexStage ? sampler.vertexSampler : sampler.fragmentSampler) = static_cast<std::int32_t>(s);
            spirv_cross::HLSLResourceBinding binding = BindingOf(compiler, texture, stage);
            binding.srv.register_binding = t;
            binding.sampler.register_binding = s;
            compiler.add_hlsl_resource_binding(binding);
            const std::uint32_t n = ArrayLength(compiler, texture);
            // An array of 3 at t2 and s1 leaves the next resource at t5 and s4.
            t += n;
            s += n;
        }

        for (const spirv_cross::Resource& texture : resources.separate_images) {
            const std::uint32_t n = ArrayLength(compiler, texture);
            const bool isArray = !compiler.get_type(texture.type_id).array.empty();
            const auto mapped = samplerMap.find(texture.name);
            ShaderSampler& sampler = SamplerNamed(program, texture.name);
            (vertexStage ? sampler.vertexTexture : sampler.fragmentTexture) = static_cast<std::int32_t>(t);
            std::vector<std::int32_t>& perElement = vertexStage ? sampler.vertexSamplers : sampler.fragmentSamplers;
            // -1 marks an element whose state was not found. For a length of 0 the list stays
            // empty, and the single register below becomes -1 without reading a first element.
            perElement.assign(n, -1);
            for (std::uint32_t e = 0; e < n; ++e) {
                const bool named = mapped != samplerMap.end() && mapped->second.size() > e;
                // Elements the map does not name fall back to the family derived from the
                // texture's own name.
                const std::string state = named ? mapped->second[e] : FamilyOf(texture.name, isArray);
                const auto reg = stateRegisters.find(state);
                if (reg != stateRegisters.end()) perElement[e] = reg->second;
            }
            (vertexStage ? sampler.vertexSampler : sampler.fragmentSampler) = n == 0 ? -1 : perElement.front();
            // The family becomes the first element's state name, replacing whatever reflection
            // stored.
            if (mapped != samplerMap.end() && !mapped->second.empty()) sampler.family = mapped->second.front();
            spirv_cross::HLSLResourceBinding binding = BindingOf(compiler, texture, stage);
            binding.srv.register_binding = t;
            compiler.add_hlsl_resource_binding(binding);
            t += n;
        }

        // Only logs here, so the HLSL is still produced below; the last line turns the excess into
        // a false result.
        if (s > kMaxSamplerRegisters) {
            program.log += std::string(vertexStage ? "vertex" : "fragment") + ": " + std::to_string(s) +
                           " sampler states for Direct3D 11 (16 at most)\n";
        }
        hlsl = compiler.compile();
        // The option only permits the base-vertex buffer; finding its name in the text tells
        // whether this shader got it. The flag is set but not cleared here.
        if (vertexStage && hlsl.find("SPIRV_Cross_BaseVertex") != std::string::npos) program.usesBaseVertex = true;
    } catch (const std::exception& error) {
        // SPIRV-Cross reports its errors as exceptions; they end here as a log line and do not
        // reach the caller.
        program.log += std::string("SPIRV-Cross: ") + error.what() + "\n";
        return false;
    }
    return s <= kMaxSamplerRegisters;
}

}  // namespace infra::rhi::shader_cross
