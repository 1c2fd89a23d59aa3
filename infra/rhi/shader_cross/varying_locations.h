#pragma once
// GLSL links varyings by name, SPIR-V and HLSL by location: every vertex output
// and fragment input gets an explicit location, the same for the same name in
// both stages.

#include <cstddef>
#include <string>

namespace infra::rhi::shader_cross {

// Rewrites both prepared stage texts in place: the vertex outputs, then the
// fragment inputs, against one location map and one counter.
void AssignVaryingLocations(std::string& vertexText, std::string& fragmentText);
// Locations one declarator of `type` occupies (matrix columns times array length).
unsigned VaryingSlots(const std::string& type, const std::string& declarator);

// Array lengths larger than this are read as this: no stage comes near it, and
// it keeps counts and allocations bounded.
inline constexpr std::size_t kMaxArrayCount = 65536;
// The element count of an array declarator "name[...]": the leading decimal
// number inside the brackets, 16 when the length is not a number, 1 for 0.
std::size_t ArrayCount(const std::string& declarator);

}  // namespace infra::rhi::shader_cross
