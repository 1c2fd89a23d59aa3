#include "application/terrain_material_signature.h"

#include <cstring>
#include <string>

namespace application {
namespace {

// The FNV-1a step over the material's fields in a fixed order. Stored bake
// keys depend on these exact values, so neither the start value nor the field
// order may change.
constexpr uint64_t kSignatureStart = 0x14650FB0739D0383ull;
constexpr uint64_t kFnvPrime = 0x100000001B3ull;

struct Hasher {
    uint64_t state = kSignatureStart;

    void Byte(uint8_t b) { state = (state ^ b) * kFnvPrime; }
    void U32(uint32_t v) {
        for (int shift = 0; shift < 32; shift += 8) Byte(static_cast<uint8_t>(v >> shift));
    }
    // By bits, so 0.0 and -0.0 differ.
    void F32(float v) {
        uint32_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        U32(bits);
    }
    void Text(const std::string& text) {
        U32(static_cast<uint32_t>(text.size()));
        for (char c : text) Byte(static_cast<uint8_t>(c));
    }
};

}  // namespace

uint64_t TerrainMaterialSignature(const TerrainMaterial& m) {
    Hasher h;
    h.U32(m.enabled ? 1u : 0u);
    h.U32(m.kind);
    h.F32(m.cellSize);
    h.U32(m.detailEnabled ? 1u : 0u);
    h.F32(m.detailSize);
    h.F32(m.detailStrength);
    h.Text(m.primaryAsset);
    h.Text(m.secondaryAsset);
    h.F32(m.edgeDepth);
    h.F32(m.spikeSpacing);
    h.F32(m.toneA);
    h.F32(m.toneB);
    h.F32(m.toneC);
    h.F32(m.spikeJitter);
    h.U32(m.seed);
    h.U32(m.color);
    return h.state;
}

TerrainMaterial NormaliseStoneMaterial(TerrainMaterial m) {
    m.primaryAsset.clear();
    m.secondaryAsset.clear();
    m.edgeDepth = 12.0f;
    m.spikeSpacing = 96.0f;
    m.toneC = 1.0f;
    m.color = 0xFFFFFFFFu;
    return m;
}

}  // namespace application
