/*
 * Encodes and decodes the value blocks that package sections share. Each Writer block and its
 * Reader twin must list the same fields in the same order, since nothing in the bytes names a
 * field. Readers do not stop at a bad value: they mark the failure and return something, so
 * callers must test Ok before using a result.
 */
#include "infra/maps/package_io.h"

#include <cmath>

namespace infra::map_io {

float Reader::F() {
    const float v = bytes.F32();
    if (!std::isfinite(v)) Fail();
    return v;
}

bool Reader::B() {
    const uint32_t v = U();
    if (v > 1) Fail();
    return v == 1;
}

// The whole u32 is compared before the cut to a byte: 256 with a `max` of 2 fails and does not
// pass as 0.
uint8_t Reader::Small(uint32_t max) {
    const uint32_t v = U();
    if (v > max) Fail();
    return static_cast<uint8_t>(v);
}

// The length is checked against the cap and the bytes left before Take, so the copy stays inside
// the input.
std::string Reader::S() {
    const uint32_t n = U();
    if (!Ok()) return {};
    if (n > kMaxPackageText || n > Remaining()) {
        Fail();
        return {};
    }
    if (n == 0) return {};
    const uint8_t* at = Take(n);
    std::string text(reinterpret_cast<const char*>(at), n);
    if (text.find('\0') != std::string::npos) Fail();
    return text;
}

application::MapSurface Reader::Surface() {
    application::MapSurface s;
    s.asset = S();
    s.scale.x = F();
    s.scale.y = F();
    s.offset.x = F();
    s.offset.y = F();
    s.rotation = F();
    s.opacity = F();
    s.tint = U();
    s.enabled = B();
    return s;
}

application::MapDecor Reader::Decor() {
    application::MapDecor d;
    d.layer = U();
    d.surface = Surface();
    d.position.x = F();
    d.position.y = F();
    d.size.x = F();
    d.size.y = F();
    d.rotation = F();
    d.flipX = B();
    d.flipY = B();
    d.tag = U();
    d.sway = F();
    return d;
}

// `tag` decides where the block ends, and fields beyond that keep their defaults. With empty asset
// names a block takes 44 bytes for MTR1, 52 for MTR2 and 64 for MTR3.
application::TerrainMaterial Reader::Material(uint32_t tag) {
    application::TerrainMaterial m;
    m.enabled = B();
    m.primaryAsset = S();
    m.secondaryAsset = S();
    m.edgeDepth = F();
    m.spikeSpacing = F();
    m.toneA = F();
    m.toneB = F();
    m.toneC = F();
    m.spikeJitter = F();
    m.seed = U();
    m.color = U();
    if (tag == kTagMaterials1) return m;
    m.kind = Small(2);
    m.cellSize = F();
    if (tag != kTagMaterials3) return m;
    m.detailEnabled = B();
    m.detailSize = F();
    m.detailStrength = F();
    return m;
}

void Writer::Surface(const application::MapSurface& s) {
    S(s.asset);
    F(s.scale.x);
    F(s.scale.y);
    F(s.offset.x);
    F(s.offset.y);
    F(s.rotation);
    F(s.opacity);
    U(s.tint);
    B(s.enabled);
}

void Writer::Decor(const application::MapDecor& d) {
    U(d.layer);
    Surface(d.surface);
    F(d.position.x);
    F(d.position.y);
    F(d.size.x);
    F(d.size.y);
    F(d.rotation);
    B(d.flipX);
    B(d.flipY);
    U(d.tag);
    F(d.sway);
}

// `tag` must be the one the section is written under, because Material in Reader finds the block's
// end from it alone.
void Writer::Material(const application::TerrainMaterial& m, uint32_t tag) {
    B(m.enabled);
    S(m.primaryAsset);
    S(m.secondaryAsset);
    F(m.edgeDepth);
    F(m.spikeSpacing);
    F(m.toneA);
    F(m.toneB);
    F(m.toneC);
    F(m.spikeJitter);
    U(m.seed);
    U(m.color);
    if (tag == kTagMaterials1) return;
    Small(m.kind);
    F(m.cellSize);
    if (tag != kTagMaterials3) return;
    B(m.detailEnabled);
    F(m.detailSize);
    F(m.detailStrength);
}

}  // namespace infra::map_io
