/*
 * Reads and patches SPIR-V modules without a full parser. Both passes walk the instruction stream
 * once to collect decorations, types, names and variables by id, and join them afterwards.
 * Reflection fills a mask and base types per location; remapping overwrites binding literals in
 * place, so the module keeps its length. A module without the magic word or with a broken
 * instruction length makes either pass return false.
 */
#include "infra/rhi/vulkan/spirv_bindings.h"

#include <unordered_map>

namespace infra::rhi {

namespace {

constexpr uint32_t kMagic = 0x07230203;
constexpr uint32_t kOpName = 5;
constexpr uint32_t kOpTypeInt = 21;
constexpr uint32_t kOpTypeFloat = 22;
constexpr uint32_t kOpTypeVector = 23;
constexpr uint32_t kOpTypePointer = 32;
constexpr uint32_t kOpVariable = 59;
constexpr uint32_t kOpDecorate = 71;
constexpr uint32_t kDecorationLocation = 30;
constexpr uint32_t kDecorationBinding = 33;
constexpr uint32_t kStorageUniformConstant = 0;
constexpr uint32_t kStorageInput = 1;
constexpr uint32_t kStorageUniform = 2;

// Calls visit(opcode, first word index, word count) for every instruction;
// false when one is malformed.
template <typename Visit>
bool Walk(const std::vector<uint32_t> &words, Visit visit) {
    // The SPIR-V header takes five words, so instructions start at index 5.
    size_t at = 5;
    while (at < words.size()) {
        const uint32_t opcode = words[at] & 0xFFFFu;
        // The high half counts the instruction's words, this one included: 0x00040015 is opcode 21
        // with four words. A count of 0 would never advance, and one past the end would let visit
        // read outside the module.
        const uint32_t count = words[at] >> 16;
        if (count == 0 || at + count > words.size()) return false;
        visit(opcode, at, count);
        at += count;
    }
    return true;
}

// A literal string starting at words[at], bounded by the instruction's end.
std::string LiteralString(const std::vector<uint32_t> &words, size_t at, size_t end) {
    std::string text;
    for (size_t i = at; i < end; ++i) {
        for (int b = 0; b < 4; ++b) {
            // SPIR-V packs characters from the lowest byte up; shifting reads them the same on any
            // host.
            const char c = static_cast<char>((words[i] >> (8 * b)) & 0xFFu);
            if (c == '\0') return text;
            text.push_back(c);
        }
    }
    return text;
}

}  // namespace

// An input variable leads to its pointer type, from there to the pointee, through a vector to its
// component, and last to the integer table. An ivec3 at location 2 sets baseTypes[2] to 1 and adds
// 4 to the mask. On failure out is left empty.
bool ReflectVertexInputs(const std::vector<uint32_t> &words, VertexInputs &out) {
    out = VertexInputs{};
    if (words.size() < 5 || words[0] != kMagic) return false;
    struct IntType {
        uint32_t width = 0, signedness = 0;
    };
    std::unordered_map<uint32_t, uint32_t> locations;
    std::unordered_map<uint32_t, IntType> ints;
    std::unordered_map<uint32_t, uint32_t> vectors;   // id -> component type
    std::unordered_map<uint32_t, uint32_t> pointers;  // id -> pointee
    std::vector<std::pair<uint32_t, uint32_t>> inputs;  // result type, result id
    const bool ok = Walk(words, [&](uint32_t op, size_t at, uint32_t count) {
        if (op == kOpDecorate && count >= 4 && words[at + 2] == kDecorationLocation)
            locations[words[at + 1]] = words[at + 3];
        else if (op == kOpTypeInt && count >= 4)
            ints[words[at + 1]] = {words[at + 2], words[at + 3]};
        else if (op == kOpTypeVector && count >= 4)
            vectors[words[at + 1]] = words[at + 2];
        else if (op == kOpTypePointer && count >= 4)
            pointers[words[at + 1]] = words[at + 3];
        else if (op == kOpVariable && count >= 4 && words[at + 3] == kStorageInput)
            inputs.emplace_back(words[at + 1], words[at + 2]);
    });
    if (!ok) return false;
    for (const auto &[type, id] : inputs) {
        const auto location = locations.find(id);
        // Built-in inputs such as the vertex index carry no location and drop out here. Locations
        // from 64 up fit neither the mask nor baseTypes.
        if (location == locations.end() || location->second >= 64) continue;
        const auto pointer = pointers.find(type);
        if (pointer == pointers.end()) continue;
        uint32_t scalar = pointer->second;
        // A vector is the one composite unwrapped; a matrix or array finds no integer entry and
        // keeps base type 0.
        if (const auto vector = vectors.find(scalar); vector != vectors.end()) scalar = vector->second;
        uint8_t base = 0;
        if (const auto integer = ints.find(scalar); integer != ints.end())
            base = integer->second.signedness == 1 ? 1 : 2;
        out.baseTypes[location->second] = base;
        out.mask |= uint64_t{1} << location->second;
    }
    return true;
}

bool RemapBindings(std::vector<uint32_t> &spirv, const std::vector<ShaderSampler> &samplers,
                   std::vector<std::string> &usedSamplerNames) {
    if (spirv.size() <= 4 || spirv[0] != kMagic) return false;
    std::unordered_map<uint32_t, std::string> names;
    std::unordered_map<uint32_t, uint32_t> storage;
    // Positions of the literals are kept, not the values, so the second loop can patch the words
    // once names and storage classes are known.
    std::vector<std::pair<uint32_t, size_t>> bindings;  // target id, literal position
    const bool ok = Walk(spirv, [&](uint32_t op, size_t at, uint32_t count) {
        if (op == kOpName && count >= 3)
            names[spirv[at + 1]] = LiteralString(spirv, at + 2, at + count);
        else if (op == kOpDecorate && count >= 4 && spirv[at + 2] == kDecorationBinding)
            bindings.emplace_back(spirv[at + 1], at + 3);
        else if (op == kOpVariable && count >= 4)
            storage[spirv[at + 2]] = spirv[at + 3];
    });
    if (!ok) return false;
    for (const auto &[id, literal] : bindings) {
        const auto klass = storage.find(id);
        // A binding on an id that is not a variable keeps its number.
        if (klass == storage.end()) continue;
        if (klass->second == kStorageUniform) {
            spirv[literal] = 0;
            continue;
        }
        if (klass->second != kStorageUniformConstant) continue;
        const auto name = names.find(id);
        if (name == names.end()) continue;
        for (size_t i = 0; i < samplers.size(); ++i) {
            if (samplers[i].name != name->second) continue;
            // Number 0 belongs to the uniform block, so the third sampler in the list gets 3. A
            // name not in the list keeps its old binding. Used names are appended in the order of
            // the module's binding decorations, not of the sampler list.
            spirv[literal] = static_cast<uint32_t>(i + 1);
            usedSamplerNames.push_back(name->second);
            break;
        }
    }
    return true;
}

}  // namespace infra::rhi
