/*
 * Reads the interface of compiled stages through SPIRV-Cross and merges it into one program
 * record. ReflectBlock can run for each stage on the same record: it looks uniforms and textures
 * up by name, adds the ones not yet listed, and demands equal uniform offsets. SamplerNamed is the
 * shared find-or-add step for textures. CheckVaryings instead compares two stages directly and
 * stores nothing but a log line when they disagree.
 */
#include "infra/rhi/shader_cross/program_reflection.h"

#include <map>
#include <spirv_cross.hpp>

#include "infra/rhi/shader_cross/sampler_sharing.h"

namespace infra::rhi::shader_cross {
namespace {

// Direct3D 11 takes constant buffer sizes only in multiples of 16 bytes.
constexpr std::uint32_t kBlockAlignment = 16;

// Gives 1 for a plain value, so callers can treat it as an array of one.
std::uint32_t FirstArrayDimension(const spirv_cross::SPIRType& type) {
    return type.array.empty() ? 1u : type.array.front();
}

// Booleans count as integers; floating-point types, structs and the rest do not.
bool IsIntegerType(spirv_cross::SPIRType::BaseType type) {
    using T = spirv_cross::SPIRType;
    switch (type) {
    case T::Boolean: case T::SByte: case T::UByte: case T::Short: case T::UShort:
    case T::Int: case T::UInt: case T::Int64: case T::UInt64:
        return true;
    default:
        return false;
    }
}

// The order of the tests decides: a depth cube is reported as depth, and an integer 2D array as a
// 2D array. The component type matters only for what is left after those tests.
std::uint32_t TextureKind(const spirv_cross::Compiler& compiler, const spirv_cross::SPIRType& type) {
    if (type.image.depth) return kTextureKindDepth;
    if (type.image.dim == spv::Dim3D) return kTextureKind3D;
    if (type.image.dim == spv::DimCube) return kTextureKindCube;
    if (type.image.arrayed) return kTextureKind2DArray;
    // `image.type` is the id of the type a sample returns, for example int for an isampler2D.
    const auto component = compiler.get_type(type.image.type).basetype;
    if (component == spirv_cross::SPIRType::Int) return kTextureKind2DSigned;
    if (component == spirv_cross::SPIRType::UInt) return kTextureKind2DUnsigned;
    return kTextureKind2D;
}

// Overwrites binding, size and kind on each call, so for a texture in both stages the later
// stage's values stay.
ShaderSampler& FillSampler(const spirv_cross::Compiler& compiler, const spirv_cross::Resource& resource,
                           CrossCompiledProgram& program) {
    ShaderSampler& sampler = SamplerNamed(program, resource.name);
    sampler.binding = compiler.get_decoration(resource.id, spv::DecorationBinding);
    // Needs `type_id`, which keeps the array dimensions; the kind below uses `base_type_id`, which
    // has them removed.
    sampler.arraySize = FirstArrayDimension(compiler.get_type(resource.type_id));
    sampler.kind = TextureKind(compiler, compiler.get_type(resource.base_type_id));
    return sampler;
}

}  // namespace

// Adds an entry when the name is new, so a lookup can grow the list. Finish with the returned
// reference before asking for another name: growth can move the entries if the list is a vector.
ShaderSampler& SamplerNamed(CrossCompiledProgram& program, const std::string& name) {
    for (ShaderSampler& sampler : program.samplers) {
        if (sampler.name == name) return sampler;
    }
    ShaderSampler& added = program.samplers.emplace_back();
    added.name = name;
    return added;
}

// Carries on after an offset mismatch, so the log names each differing uniform and not just the
// first.
bool ReflectBlock(const spirv_cross::Compiler& compiler, CrossCompiledProgram& program) {
    bool result = true;
    const spirv_cross::ShaderResources resources = compiler.get_shader_resources();
    // The first list holds what the stage declares, this one only what its code uses.
    const spirv_cross::ShaderResources active = compiler.get_shader_resources(compiler.get_active_interface_variables());

    for (const spirv_cross::Resource& block : resources.uniform_buffers) {
        std::vector<bool> activeMembers;
        for (const spirv_cross::BufferRange& range : compiler.get_active_buffer_ranges(block.id)) {
            // Ranges carry member numbers; a first range with index 4 grows the list to five
            // flags, with the four before it false.
            if (range.index >= activeMembers.size()) activeMembers.resize(range.index + 1, false);
            activeMembers[range.index] = true;
        }
        program.uniformBinding = compiler.get_decoration(block.id, spv::DecorationBinding);
        const spirv_cross::SPIRType& type = compiler.get_type(block.base_type_id);
        const auto declared = static_cast<std::uint32_t>(compiler.get_declared_struct_size(type));
        // Rounds up by whole-number division: 100 bytes give 115 / 16 = 7, times 16 = 112, while
        // 96 stays 96.
        const std::uint32_t rounded = (declared + kBlockAlignment - 1) / kBlockAlignment * kBlockAlignment;
        // Keeps the larger size when a second stage is merged in.
        program.uniformBlockSize = std::max(program.uniformBlockSize, rounded);

        for (std::uint32_t i = 0; i < type.member_types.size(); ++i) {
            const std::string& name = compiler.get_member_name(block.base_type_id, i);
            const spirv_cross::SPIRType& member = compiler.get_type(type.member_types[i]);
            const std::uint32_t offset = compiler.type_struct_member_offset(type, i);
            // Members past the last active range have no flag and count as inactive.
            const bool isActive = i < activeMembers.size() && activeMembers[i];
            ShaderUniform* listed = nullptr;
            for (ShaderUniform& uniform : program.uniforms) {
                if (uniform.name == name) listed = &uniform;
            }
            if (listed != nullptr) {
                // Only ever raised, so a uniform read by either stage ends up active.
                if (isActive) listed->active = true;
                // Both stages read the same buffer, so one uniform at two offsets would make one
                // of them read the wrong bytes.
                if (listed->offset != offset) {
                    program.log += "uniform " + name + ": block offsets differ between the stages\n";
                    result = false;
                }
                continue;
            }
            ShaderUniform uniform;
            uniform.name = name;
            uniform.offset = offset;
            uniform.arraySize = FirstArrayDimension(member);
            // SPIRV-Cross throws when asked for a stride the member does not have, so arrays, and
            // matrices below, are tested first.
            uniform.arrayStride = member.array.empty() ? 0 : compiler.type_struct_member_array_stride(type, i);
            uniform.columns = member.columns;
            uniform.vecSize = member.vecsize;
            uniform.matrixStride = member.columns > 1 ? compiler.type_struct_member_matrix_stride(type, i) : 0;
            // The bytes of one element without padding, at 4 per component: 12 for a vec3, 36 for
            // a mat3, 64 for a mat4. The padding shows only in the strides.
            uniform.size = uniform.vecSize * uniform.columns * 4;
            uniform.isInteger = IsIntegerType(member.basetype);
            uniform.active = isActive;
            if (name == "zm_driver") program.driverOffset = static_cast<std::int32_t>(offset);
            program.uniforms.push_back(std::move(uniform));
        }
    }

    for (const spirv_cross::Resource& texture : resources.sampled_images) FillSampler(compiler, texture, program);
    for (const spirv_cross::Resource& texture : resources.separate_images) {
        ShaderSampler& sampler = FillSampler(compiler, texture, program);
        // ToHlsl writes this field too when its map names a state for the texture, so whichever
        // runs later decides.
        sampler.family = FamilyOf(texture.name, !compiler.get_type(texture.type_id).array.empty());
    }
    // Raised but not cleared, so use in one stage is enough. The entries exist already from the
    // loops above.
    for (const spirv_cross::Resource& texture : active.sampled_images) SamplerNamed(program, texture.name).used = true;
    for (const spirv_cross::Resource& texture : active.separate_images) SamplerNamed(program, texture.name).used = true;
    return result;
}

// Appends without looking for earlier entries, so a second call on the same record would list each
// input twice. Built-in inputs such as the vertex index are not in `stage_inputs`.
void ReflectVertexInputs(const spirv_cross::Compiler& vertex, CrossCompiledProgram& program) {
    for (const spirv_cross::Resource& input : vertex.get_shader_resources().stage_inputs) {
        ShaderAttribute attribute;
        attribute.name = input.name;
        attribute.location = vertex.get_decoration(input.id, spv::DecorationLocation);
        attribute.components = vertex.get_type(input.type_id).vecsize;
        program.attributes.push_back(std::move(attribute));
    }
}

// Checks from the fragment side: each input needs a vertex output of the same name and location,
// while an output that no input reads is accepted. It stops at the first mismatch.
bool CheckVaryings(const spirv_cross::Compiler& vertex, const spirv_cross::Compiler& fragment,
                   CrossCompiledProgram& program) {
    std::map<std::string, std::uint32_t> outputs;
    for (const spirv_cross::Resource& output : vertex.get_shader_resources().stage_outputs) {
        outputs.emplace(output.name, vertex.get_decoration(output.id, spv::DecorationLocation));
    }
    for (const spirv_cross::Resource& input : fragment.get_shader_resources().stage_inputs) {
        const std::uint32_t location = fragment.get_decoration(input.id, spv::DecorationLocation);
        const auto output = outputs.find(input.name);
        const std::string prefix = "varying " + input.name + ": fragment location " + std::to_string(location);
        if (output == outputs.end()) {
            program.log += prefix + ", no vertex output\n";
            return false;
        }
        // The name alone is not enough, because the stages are linked by location: an output at 1
        // would not feed an input of the same name at 2.
        if (output->second != location) {
            program.log += prefix + ", vertex location " + std::to_string(output->second) + "\n";
            return false;
        }
    }
    return true;
}

}  // namespace infra::rhi::shader_cross
