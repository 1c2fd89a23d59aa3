// Programs from cross-compiled SPIR-V: shader modules, one descriptor set
// layout (binding 0 the uniform block, i + 1 the sampler i), the pipeline
// layout and the descriptor update template over pre-filled descriptor data.
#include "infra/rhi/vulkan/vulkan_device.h"

#include <algorithm>
#include <cstring>

namespace infra::rhi {

// Builds a program in steps that can each reject it: reflecting the vertex inputs, remapping the
// bindings, describing the set, then creating the Vulkan objects. A record enters the table only
// once complete, under an id that is its index plus one, so 0 is free to mean failure. Layout
// bindings, template entries and descriptor bytes are planned in one pass, which is what makes the
// template offsets point at the right descriptors. Destruction hands the objects to the current
// frame's garbage and drops the cached pipelines and binding state that name the program.
uint32_t VulkanDevice::CreateProgram(const CrossCompiledProgram &program, std::string &error) {
    if (deviceLost_) {
        error = "the Vulkan device was lost";
        return 0;
    }
    if (program.vertexSpirv.empty() || program.fragmentSpirv.empty()) {
        error = "no SPIR-V (the program was not cross-compiled for Vulkan)";
        return 0;
    }
    VulkanProgram record;
    if (!ReflectVertexInputs(program.vertexSpirv, record.inputs)) {
        error = "invalid vertex shader SPIR-V";
        return 0;
    }
    record.hasUniforms = program.uniformBlockSize != 0;
    record.uniformBlockSize = program.uniformBlockSize;
    record.driverOffset = program.driverOffset;

    // Copied because the program passed in is const, and the remapped words are what the shader
    // modules are made from. Both calls get the same list, in which the sampler loop below looks
    // up its names.
    std::vector<uint32_t> vertexWords = program.vertexSpirv, fragmentWords = program.fragmentSpirv;
    std::vector<std::string> used;
    if (!RemapBindings(vertexWords, program.samplers, used) || !RemapBindings(fragmentWords, program.samplers, used)) {
        error = "invalid SPIR-V";
        return 0;
    }

    constexpr VkShaderStageFlags kStages = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
    std::vector<VkDescriptorUpdateTemplateEntry> entries;
    if (record.hasUniforms) {
        record.bindings.push_back({0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, kStages, nullptr});
        // The uniform block owns the first entry of the descriptor data. Image offsets start one
        // entry later even when a program has no uniforms.
        entries.push_back({0, 0, 1, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 0, kDescriptorEntryBytes});
        record.templateOffsets.push_back(0);
    }
    // The two counters differ on purpose: imageSlots covers all declared samplers and sizes the
    // data, while descriptorTotal covers just what the set holds and is tested against the push
    // limit.
    uint32_t imageSlots = 0, descriptorTotal = record.hasUniforms ? 1 : 0;
    for (size_t i = 0; i < program.samplers.size(); ++i) {
        const uint32_t count = std::max<uint32_t>(1, program.samplers[i].arraySize);
        const bool bound = std::find(used.begin(), used.end(), program.samplers[i].name) != used.end();
        if (bound) {
            const auto binding = static_cast<uint32_t>(i + 1);
            // With samplers a (size 0), b (size 4, not used) and c, a takes entry 1, b reserves
            // entries 2 to 5 and c gets binding 3 at entry 6. The data then has seven entries, the
            // uniform one included.
            const uint32_t offset = kDescriptorEntryBytes * (1 + imageSlots);
            record.bindings.push_back({binding, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, count, kStages, nullptr});
            entries.push_back({binding, 0, count, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, offset,
                               kDescriptorEntryBytes});
            record.templateOffsets.push_back(offset);
            descriptorTotal += count;
        }
        // Advances for skipped samplers too, so a sampler's place in the data depends on the
        // declared list and not on which samplers the shaders kept.
        imageSlots += count;
    }
    record.imageDescriptorCount = imageSlots;
    // The set layout flag and the template type below both follow this choice and must agree with
    // it.
    record.pushDescriptors = pushDescriptors_ && descriptorTotal <= maxPushDescriptors_;

    record.descriptorData.assign(size_t{kDescriptorEntryBytes} * (imageSlots + 1), 0);
    const VulkanTexture *defaultTexture = textures_.Get(defaultTexture_);
    // Image slots start out with the default texture and sampler, so a sampler that nothing was
    // bound to still has a descriptor to read.
    for (uint32_t slot = 1; slot <= imageSlots; ++slot) {
        VkDescriptorImageInfo image{};
        image.sampler = defaultSampler_;
        image.imageView = defaultTexture != nullptr ? defaultTexture->view : VK_NULL_HANDLE;
        image.imageLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
        std::memcpy(record.descriptorData.data() + size_t{kDescriptorEntryBytes} * slot, &image, sizeof image);
    }
    static_assert(sizeof(VkDescriptorImageInfo) == kDescriptorEntryBytes);
    static_assert(sizeof(VkDescriptorBufferInfo) == kDescriptorEntryBytes);

    // Undoes a partly built program in reverse order of creation and returns 0. It relies on null
    // meaning "not created", which is why the failing steps below reset their own handle first:
    // Vulkan does not promise its value after an error.
    const auto fail = [&](VkResult result) {
        if (record.updateTemplate != VK_NULL_HANDLE)
            fn_.vkDestroyDescriptorUpdateTemplate(device_, record.updateTemplate, nullptr);
        if (record.pipelineLayout != VK_NULL_HANDLE)
            fn_.vkDestroyPipelineLayout(device_, record.pipelineLayout, nullptr);
        if (record.setLayout != VK_NULL_HANDLE) fn_.vkDestroyDescriptorSetLayout(device_, record.setLayout, nullptr);
        if (record.fragmentModule != VK_NULL_HANDLE)
            fn_.vkDestroyShaderModule(device_, record.fragmentModule, nullptr);
        if (record.vertexModule != VK_NULL_HANDLE) fn_.vkDestroyShaderModule(device_, record.vertexModule, nullptr);
        error = std::string("Vulkan rejected the program (") + vulkan::ResultName(result) + ")";
        return 0u;
    };
    auto module = vulkan::Tagged<VkShaderModuleCreateInfo>(VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO);
    module.codeSize = vertexWords.size() * sizeof(uint32_t);
    module.pCode = vertexWords.data();
    VkResult result = fn_.vkCreateShaderModule(device_, &module, nullptr, &record.vertexModule);
    if (result != VK_SUCCESS) {
        record.vertexModule = VK_NULL_HANDLE;
        return fail(result);
    }
    module.codeSize = fragmentWords.size() * sizeof(uint32_t);
    module.pCode = fragmentWords.data();
    result = fn_.vkCreateShaderModule(device_, &module, nullptr, &record.fragmentModule);
    if (result != VK_SUCCESS) {
        record.fragmentModule = VK_NULL_HANDLE;
        return fail(result);
    }
    auto setLayout = vulkan::Tagged<VkDescriptorSetLayoutCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO);
    setLayout.flags = record.pushDescriptors ? VK_DESCRIPTOR_SET_LAYOUT_CREATE_PUSH_DESCRIPTOR_BIT_KHR : 0;
    // May be zero. An empty set layout is still created, so the pipeline layout has its one set in
    // any case.
    setLayout.bindingCount = static_cast<uint32_t>(record.bindings.size());
    setLayout.pBindings = record.bindings.data();
    result = fn_.vkCreateDescriptorSetLayout(device_, &setLayout, nullptr, &record.setLayout);
    if (result != VK_SUCCESS) {
        record.setLayout = VK_NULL_HANDLE;
        return fail(result);
    }
    auto pipelineLayout = vulkan::Tagged<VkPipelineLayoutCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO);
    pipelineLayout.setLayoutCount = 1;
    pipelineLayout.pSetLayouts = &record.setLayout;
    result = fn_.vkCreatePipelineLayout(device_, &pipelineLayout, nullptr, &record.pipelineLayout);
    if (result != VK_SUCCESS) {
        record.pipelineLayout = VK_NULL_HANDLE;
        return fail(result);
    }
    // Vulkan does not accept a template without entries, so a program with neither uniforms nor
    // used samplers keeps a null one, which DestroyProgram checks for.
    if (!entries.empty()) {
        auto info = vulkan::Tagged<VkDescriptorUpdateTemplateCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_UPDATE_TEMPLATE_CREATE_INFO);
        info.descriptorUpdateEntryCount = static_cast<uint32_t>(entries.size());
        info.pDescriptorUpdateEntries = entries.data();
        info.templateType = record.pushDescriptors ? VK_DESCRIPTOR_UPDATE_TEMPLATE_TYPE_PUSH_DESCRIPTORS_KHR
                                                   : VK_DESCRIPTOR_UPDATE_TEMPLATE_TYPE_DESCRIPTOR_SET;
        // Vulkan reads the set layout for a descriptor set template, and the bind point, pipeline
        // layout and set number for a push template; filling in both groups serves either type.
        info.descriptorSetLayout = record.setLayout;
        info.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
        info.pipelineLayout = record.pipelineLayout;
        info.set = 0;
        result = fn_.vkCreateDescriptorUpdateTemplate(device_, &info, nullptr, &record.updateTemplate);
        if (result != VK_SUCCESS) {
            record.updateTemplate = VK_NULL_HANDLE;
            return fail(result);
        }
    }

    const uint32_t id = programs_.Allocate();
    record.alive = true;
    programs_.records[id - 1] = std::move(record);
    return id;
}

// Unknown ids and the device's internal program are ignored.
void VulkanDevice::DestroyProgram(uint32_t id) {
    VulkanProgram *program = GetProgram(id);
    if (program == nullptr || id == internalProgram_) return;
    BeginFrameIfNeeded();
    Garbage &garbage = frames_[frameIndex_].garbage;
    garbage.shaderModules.push_back(program->vertexModule);
    garbage.shaderModules.push_back(program->fragmentModule);
    if (program->updateTemplate != VK_NULL_HANDLE) garbage.templates.push_back(program->updateTemplate);
    garbage.setLayouts.push_back(program->setLayout);
    garbage.pipelineLayouts.push_back(program->pipelineLayout);
    for (auto it = pipelines_.begin(); it != pipelines_.end();) {
        // Pipelines are cached per program and state, so one program can own several entries. The
        // iterator comes from erase because the erased one is no longer valid.
        if (it->first.program != id) {
            ++it;
            continue;
        }
        if (it->second != VK_NULL_HANDLE) garbage.pipelines.push_back(it->second);
        it = pipelines_.erase(it);
    }
    // Without this, a later program given the same id could pass for the one already bound.
    if (memo_.pipelineBound && memo_.pipeline.program == id) memo_.pipelineBound = false;
    // boundProgram_ points into the record that is reset below, so it has to be cleared first.
    if (boundProgram_ == program) {
        boundProgram_ = nullptr;
        boundDescriptors_.clear();
    }
    *program = VulkanProgram{};
    programs_.Release(id);
}

}  // namespace infra::rhi
