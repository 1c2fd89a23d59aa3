#pragma once

// The primitive forms of the visual package over the project's byte reader
// and writer: u32, f32 (finite only), bool32 (0 or 1), small32 (a byte field
// in four bytes), strings of at most 256 bytes without NUL, counts checked
// against their cap and the bytes left, and the surface, decor and material
// blocks shared by several sections. Internal to the map I/O code.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "application/byte_io.h"
#include "application/map_visual.h"

namespace infra::map_io {

inline constexpr size_t kMaxPackageText = 256;

// Section tags: four ASCII bytes read as one little-endian u32.
constexpr uint32_t Tag(const char (&name)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(name[0])) |
           static_cast<uint32_t>(static_cast<uint8_t>(name[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(name[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(name[3])) << 24;
}
inline constexpr uint32_t kTagRim = Tag("RIM1");
inline constexpr uint32_t kTagMaterials1 = Tag("MTR1");
inline constexpr uint32_t kTagMaterials2 = Tag("MTR2");
inline constexpr uint32_t kTagMaterials3 = Tag("MTR3");
inline constexpr uint32_t kTagStoneLinks = Tag("LNK1");
inline constexpr uint32_t kTagLights = Tag("LGT1");
inline constexpr uint32_t kTagLightTypes = Tag("LTY1");
inline constexpr uint32_t kTagLayerLighting = Tag("LYL1");
inline constexpr uint32_t kTagLightLayers = Tag("LLY1");

// A failed read clears `ok` for good; every later read then fails too, so a
// section may read a whole block and test `ok` once.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : bytes(data, size) {}

    bool Ok() const { return bytes.Ok(); }
    void Fail() { bytes.Fail(); }
    bool AtEnd() const { return bytes.AtEnd(); }
    size_t Remaining() const { return bytes.Remaining(); }

    uint32_t U() { return bytes.U32(); }
    float F();
    bool B();
    // A byte-sized field in four bytes; fails when the whole u32 is above `max`.
    uint8_t Small(uint32_t max);
    std::string S();
    uint32_t Count(uint32_t cap) { return bytes.Count(cap, 1); }
    const uint8_t* Take(size_t n) { return bytes.Take(n); }

    application::MapSurface Surface();
    application::MapDecor Decor();
    application::TerrainMaterial Material(uint32_t tag);

private:
    application::ByteReader bytes;
};

// Writes without checks: the document was validated first.
class Writer {
public:
    explicit Writer(std::vector<uint8_t>& out) : bytes(out) {}

    void U(uint32_t v) { bytes.U32(v); }
    void F(float v) { bytes.F32(v); }
    void B(bool v) { bytes.U32(v ? 1u : 0u); }
    void Small(uint8_t v) { bytes.U32(v); }
    void S(const std::string& text) {
        bytes.U32(static_cast<uint32_t>(text.size()));
        bytes.Text(text);
    }
    void Raw(const std::vector<uint8_t>& data) { bytes.Bytes(data); }

    void Surface(const application::MapSurface& surface);
    void Decor(const application::MapDecor& decor);
    void Material(const application::TerrainMaterial& material, uint32_t tag);

private:
    application::ByteWriter bytes;
};

}  // namespace infra::map_io
