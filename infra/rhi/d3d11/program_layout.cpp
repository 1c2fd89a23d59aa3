/*
 * Turns a cross-compiled program's reflection data into plain tables, without calling Direct3D.
 * BuildProgramLayout numbers texture units in sampler order and collects one Use per stage that
 * samples a unit; BuildSlots then groups these by sampler register. Separately, VertexInputs
 * yields the shader's inputs and InputElements pairs them with the streams of a LayoutKey, sending
 * the rest to the generic attribute buffer. The key's equality and hash read the same used prefix,
 * so a key can index a hash table. Nothing is kept between calls.
 */
#include "infra/rhi/d3d11/program_layout.h"

#include <algorithm>
#include <cstring>

namespace infra::rhi::d3d11 {
namespace {

// Assembles little-endian bytes one at a time, so `at` needs no alignment; the caller must have
// checked that four bytes are there.
uint32_t ReadU32(const uint8_t *at) { return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24; }

struct Use {
    uint32_t reg = 0;
    uint32_t unit = 0;
    bool comparison = false;
};

// The register of element e in one stage; -1 for none.
int64_t ElementSamplerRegister(const ShaderSampler &sampler, int32_t base, const std::vector<int32_t> &perElement,
                               uint32_t e) {
    if (base < 0) return -1;
    // An entry here may itself be -1, which makes the caller skip the sampler for this element
    // alone.
    if (perElement.size() > e) return perElement[e];
    // With a family named, all elements share the base register; otherwise they take consecutive
    // ones, so base 4 and element 2 give 6.
    if (!sampler.family.empty()) return base;
    return int64_t(base) + e;
}

// Appends to `members`, so both stages can share one vector. Uses (register 1, unit 0), (0, 1),
// (1, 2) on an empty vector give members 1, 0, 2, with slot s0 at first 0, count 1 and s1 at first
// 1, count 2.
void BuildSlots(std::vector<Use> uses, std::vector<SamplerSlot> &slots, std::vector<uint32_t> &members) {
    // The stable sort keeps units in ascending order within a register, and equal registers must
    // be adjacent for the run scan below.
    std::stable_sort(uses.begin(), uses.end(), [](const Use &a, const Use &b) { return a.reg < b.reg; });
    for (size_t i = 0; i < uses.size();) {
        SamplerSlot slot;
        slot.reg = uses[i].reg;
        slot.first = static_cast<uint32_t>(members.size());
        slot.comparison = uses[i].comparison;
        size_t j = i;
        for (; j < uses.size() && uses[j].reg == slot.reg; ++j) members.push_back(uses[j].unit);
        slot.count = static_cast<uint32_t>(j - i);
        slots.push_back(slot);
        i = j;
    }
}

}  // namespace

// True does not promise inputs: a signature that is cut short or has no TEXCOORD also returns true
// with an empty list.
bool ParseInputSignature(const uint8_t *bytes, size_t size, std::vector<ShaderInput> &inputs) {
    inputs.clear();
    if (bytes == nullptr || size < 32 || std::memcmp(bytes, "DXBC", 4) != 0) return false;
    const uint64_t chunks = ReadU32(bytes + 28);
    // The count is 64-bit so that a huge value cannot wrap around and pass this check.
    if (chunks == 0 || 32 + chunks * 4 > size) return false;
    for (uint64_t c = 0; c < chunks; ++c) {
        const uint64_t at = ReadU32(bytes + 32 + c * 4);
        if (at + 8 > size) continue;
        if (std::memcmp(bytes + at, "ISGN", 4) != 0) continue;
        const uint64_t data = at + 8;
        const uint64_t end = std::min<uint64_t>(size, data + ReadU32(bytes + at + 4));
        if (data + 8 > end) return true;
        const uint64_t count = ReadU32(bytes + data);
        for (uint64_t e = 0; e < count; ++e) {
            const uint64_t element = data + 8 + e * 24;
            // The element count comes from the file, so the loop also stops at the first 24-byte
            // record that would cross the chunk's end.
            if (element + 24 > end) break;
            // Name offsets count from the start of the chunk's data, not from the container.
            const uint64_t name = data + ReadU32(bytes + element);
            const uint32_t semanticIndex = ReadU32(bytes + element + 4);
            const uint32_t systemValue = ReadU32(bytes + element + 8);
            const uint32_t componentType = ReadU32(bytes + element + 12);
            if (systemValue != 0 || name + 9 > end) continue;
            // Nine bytes include the terminating zero, so a longer name starting with TEXCOORD
            // does not match.
            if (std::memcmp(bytes + name, "TEXCOORD", 9) != 0) continue;
            inputs.push_back({static_cast<uint8_t>(semanticIndex), static_cast<uint8_t>(componentType)});
        }
        return true;
    }
    return false;
}

std::vector<ShaderInput> VertexInputs(const std::vector<uint8_t> &bytecode, const std::vector<ShaderAttribute> &attributes) {
    std::vector<ShaderInput> inputs;
    if (ParseInputSignature(bytecode.data(), bytecode.size(), inputs)) return inputs;
    for (const ShaderAttribute &a : attributes) inputs.push_back({static_cast<uint8_t>(a.location), 3});
    return inputs;
}

// On failure `layout` may already hold some units, so callers must not use it after false.
bool BuildProgramLayout(const CrossCompiledProgram &program, ProgramLayout &layout, std::string &error) {
    layout = ProgramLayout{};
    std::vector<Use> vertexUses, pixelUses;
    for (const ShaderSampler &s : program.samplers) {
        const uint32_t elements = std::max<uint32_t>(s.arraySize, 1);
        for (uint32_t e = 0; e < elements; ++e) {
            const uint32_t unit = static_cast<uint32_t>(layout.units.size());
            const bool comparison = s.kind == kTextureKindDepth;
            TextureUnit built;
            built.twoDimensional = s.kind == kTextureKind2D || s.kind == kTextureKindDepth;
            // `reg` refers into `built`, so the loop fills in the unit's registers through it;
            // `built` must be copied into the layout after that loop.
            struct Stage {
                int32_t texture, sampler;
                const std::vector<int32_t> &samplers;
                int32_t &reg;
                std::vector<Use> &uses;
            } stages[2] = {{s.vertexTexture, s.vertexSampler, s.vertexSamplers, built.vertexRegister, vertexUses},
                           {s.fragmentTexture, s.fragmentSampler, s.fragmentSamplers, built.pixelRegister, pixelUses}};
            for (Stage &stage : stages) {
                if (stage.texture >= 0) {
                    const int64_t reg = int64_t(stage.texture) + e;
                    if (reg > 63) {
                        error = "texture register t" + std::to_string(reg) + " beyond t63";
                        return false;
                    }
                    stage.reg = static_cast<int32_t>(reg);
                }
                const int64_t sampler = ElementSamplerRegister(s, stage.sampler, stage.samplers, e);
                // The texture register stays recorded even when the stage has no sampler for this
                // element.
                if (sampler < 0) continue;
                if (sampler > 15) {
                    error = "sampler register s" + std::to_string(sampler) + " beyond s15";
                    return false;
                }
                stage.uses.push_back({static_cast<uint32_t>(sampler), unit, comparison});
            }
            layout.units.push_back(built);
        }
    }
    BuildSlots(std::move(vertexUses), layout.vertexSlots, layout.members);
    BuildSlots(std::move(pixelUses), layout.pixelSlots, layout.members);
    // Rounds up twice: 100 bytes become 112, then a 256-byte buffer. A block of 65536 still
    // passes, while 65537 grows to 65792 and is refused.
    const uint64_t bytes = (uint64_t(program.uniformBlockSize) + 15) / 16 * 16;
    const uint64_t buffer = (bytes + 255) / 256 * 256;
    if (buffer > kMaxUniformBuffer) {
        error = "uniform block larger than 64 KiB";
        return false;
    }
    layout.uniformBytes = static_cast<uint32_t>(bytes);
    layout.constantBufferBytes = static_cast<uint32_t>(buffer);
    const int32_t driver = program.driverOffset;
    // Keeps the offset only if 16 bytes fit there: in a 112-byte block 96 is kept, but 100 becomes
    // -1.
    layout.driverOffset = driver >= 0 && uint64_t(driver) + 16 <= bytes ? driver : -1;
    return true;
}

bool LayoutKey::operator==(const LayoutKey &other) const {
    if (serial != other.serial || count != other.count) return false;
    // Entries past `count` are ignored, so stale values there cannot make equal keys differ; the
    // clamp keeps reads inside the arrays.
    const uint32_t n = std::min<uint32_t>(count, 16);
    return std::memcmp(locations, other.locations, n) == 0 && std::memcmp(formats, other.formats, n) == 0 &&
           std::memcmp(divisors, other.divisors, n * sizeof(uint32_t)) == 0;
}

// Must hash nothing that operator== ignores, or equal keys would land in different buckets.
size_t LayoutKeyHash::operator()(const LayoutKey &key) const {
    const uint32_t n = std::min<uint32_t>(key.count, 16);
    uint64_t h = Fnv1a(kFnvBasis, &key.serial, sizeof key.serial);
    h = Fnv1a(h, &key.count, sizeof key.count);
    h = Fnv1a(h, key.locations, n);
    h = Fnv1a(h, key.formats, n);
    h = Fnv1a(h, key.divisors, n * sizeof(uint32_t));
    return static_cast<size_t>(h);
}

uint32_t ElementFormat(uint8_t code, bool floatInput) {
    using namespace format;
    switch (code) {
    case 0: return kR32Float;
    case 1: return kRg32Float;
    case 2: return kRgb32Float;
    case 3: return kRgba32Float;
    case 4: return kRgba8Unorm;
    // Integer data feeding a float input is read as normalised, since DXGI has no scaled integer
    // formats: byte 255 arrives as 1.0, or as 255 in an integer input. Codes 10 and 11 choose
    // likewise.
    case 5: return floatInput ? kRgba8Unorm : kRgba8Uint;
    case 6: return kRg16Snorm;
    case 7: return kRgba16Snorm;
    case 8: return kRg16Unorm;
    case 9: return kRgba16Unorm;
    case 10: return floatInput ? kRg16Snorm : kRg16Sint;
    case 11: return floatInput ? kRgba16Snorm : kRgba16Sint;
    case 12: return kR32Sint;
    case 13: return kRg32Sint;
    case 14: return kRgb32Sint;
    case 15: return kRgba32Sint;
    case 16: return kR32Uint;
    case 17: return kRg32Uint;
    case 18: return kRgb32Uint;
    case 19: return kRgba32Uint;
    default: return kRgba32Float;
    }
}

std::vector<InputElement> InputElements(const std::vector<ShaderInput> &inputs, const LayoutKey &key,
                                        bool &usesGenerics) {
    usesGenerics = false;
    std::vector<InputElement> elements;
    const uint32_t streams = std::min<uint32_t>(key.count, 16);
    for (const ShaderInput &input : inputs) {
        if (elements.size() == 32) break;
        InputElement element;
        element.semanticIndex = input.semanticIndex;
        const bool floatInput = input.componentType == 3;
        // `streams` itself means no match; the first stream with the location wins.
        uint32_t stream = streams;
        for (uint32_t c = 0; c < streams; ++c)
            if (key.locations[c] == input.semanticIndex) {
                stream = c;
                break;
            }
        if (stream < streams) {
            element.slot = stream;
            element.format = ElementFormat(key.formats[stream], floatInput);
            element.perInstance = key.divisors[stream] != 0;
            element.stepRate = key.divisors[stream];
        } else {
            const uint32_t index = std::min<uint32_t>(input.semanticIndex, 31);
            element.slot = kGenericSlot;
            // Floats fill the first 512 bytes in 16-byte rows and integers the next 512: a signed
            // input with index 2 reads at 544. Indices above 31 share the last row.
            element.offset = (floatInput ? 0 : kGenericIntegerOffset) + index * 16;
            element.format = floatInput ? format::kRgba32Float
                                        : (input.componentType == 2 ? format::kRgba32Sint : format::kRgba32Uint);
            usesGenerics = true;
        }
        elements.push_back(element);
    }
    return elements;
}

}  // namespace infra::rhi::d3d11
