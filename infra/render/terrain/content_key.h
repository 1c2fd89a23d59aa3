#pragma once

// The content keys of the per-map products: 64-bit FNV-1a from 0x14650fb0739d0383,
// multi-byte values least significant byte first, floats as their bits.

#include <cstdint>
#include <cstring>
#include <string>

#include "application/map_visual.h"

namespace infra::render_internal {

struct ContentKey {
    static constexpr uint64_t kBasis = 0x14650fb0739d0383ull;
    static constexpr uint64_t kPrime = 0x100000001b3ull;
    uint64_t value = kBasis;

    void Byte(uint8_t b) { value = (value ^ b) * kPrime; }
    void U16(uint16_t v) {
        Byte(static_cast<uint8_t>(v));
        Byte(static_cast<uint8_t>(v >> 8));
    }
    void U32(uint32_t v) {
        for (int shift = 0; shift < 32; shift += 8) Byte(static_cast<uint8_t>(v >> shift));
    }
    void U64(uint64_t v) {
        for (int shift = 0; shift < 64; shift += 8) Byte(static_cast<uint8_t>(v >> shift));
    }
    void F32(float v) {
        uint32_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        U32(bits);
    }
    void Bytes(const std::string& text) {
        for (char c : text) Byte(static_cast<uint8_t>(c));
    }
};

// Field by field; floats as floats, so a NaN never matches.
inline bool SameRimStyle(const application::TerrainRimStyle& a, const application::TerrainRimStyle& b) {
    return static_cast<uint8_t>(a.enabled) == static_cast<uint8_t>(b.enabled) && a.width == b.width &&
           a.brightness == b.brightness && a.minimumShade == b.minimumShade && a.solidColor == b.solidColor &&
           a.noHookColor == b.noHookColor;
}

// Bit for bit: a NaN equals itself. A style whose NaN defeats the quick
// tests every frame must not also rebuild its rims every frame.
inline bool SameRimStyleBits(const application::TerrainRimStyle& a, const application::TerrainRimStyle& b) {
    auto bits = [](float v) {
        uint32_t out = 0;
        std::memcpy(&out, &v, sizeof out);
        return out;
    };
    return a.enabled == b.enabled && bits(a.width) == bits(b.width) && bits(a.brightness) == bits(b.brightness) &&
           bits(a.minimumShade) == bits(b.minimumShade) && a.solidColor == b.solidColor &&
           a.noHookColor == b.noHookColor;
}

// The first asset of exactly that name, or null.
inline const application::MapAsset* FindMapAsset(const application::MapVisual& visual, const std::string& name) {
    for (const application::MapAsset& asset : visual.assets) {
        if (asset.id == name) return &asset;
    }
    return nullptr;
}

// How a shape's surface image is placed, and the size of the image it names
// (its own, else the material's second one).
inline void KeySurfacePlacement(ContentKey& key, const application::ShapeAppearance& look,
                                const application::MapVisual& visual) {
    const application::MapSurface& surface = look.surface;
    key.F32(surface.scale.x);
    key.F32(surface.scale.y);
    key.F32(surface.offset.x);
    key.F32(surface.offset.y);
    key.F32(surface.rotation);
    key.F32(surface.opacity);
    key.U32(surface.tint);
    key.Byte(surface.enabled ? 1 : 0);
    const std::string& image = surface.asset.empty() ? look.material.secondaryAsset : surface.asset;
    if (const application::MapAsset* asset = FindMapAsset(visual, image)) {
        key.U32(asset->width);
        key.U32(asset->height);
    }
}

}  // namespace infra::render_internal
