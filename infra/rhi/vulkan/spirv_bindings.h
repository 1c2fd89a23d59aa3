// Two small passes over a program's SPIR-V: which vertex inputs it reads (and
// as which base type), and the descriptor numbering every program shares:
// binding 0 the uniform block, binding i + 1 the program's sampler i.
#pragma once

#include "infra/rhi/cross_compiled_program.h"

#include <cstdint>
#include <string>
#include <vector>

namespace infra::rhi {

struct VertexInputs {
    uint64_t mask = 0;          // bit n: location n is read
    uint8_t baseTypes[64] = {};  // 0 float (or unknown), 1 signed, 2 unsigned integer
};

bool ReflectVertexInputs(const std::vector<uint32_t> &words, VertexInputs &out);

// Renumbers the stage's bindings in place and appends the names of the
// program samplers the stage binds. False for a malformed module.
bool RemapBindings(std::vector<uint32_t> &spirv, const std::vector<ShaderSampler> &samplers,
                   std::vector<std::string> &usedSamplerNames);

}  // namespace infra::rhi
