/*
 * Scatters blossom petals from the map's trees: some fall with the wind, some lie on the ground as
 * a baked carpet, and some of those are kicked up by players and blasts. PrepareSakuraPetals
 * compares a content key, and on a change samples pink pixels of the tree picture into anchors,
 * which both feed the falling petals and decide where the carpet is cast down. It then advances
 * the two moving pools in fixed steps and redraws dirty carpet pages into textures.
 * DrawSakuraPetals shows the pages and the moving petals, so it relies on an earlier prepare. The
 * shared state hangs off the map's render state and is created on first need.
 */
#include "infra/render/world/sakura_petals.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "core/game_map.h"
#include "core/game_state.h"
#include "infra/render/cpu_profiler.h"
#include "infra/maps/image_size.h"
#include "infra/render/living/living_rules.h"
#include "infra/render/living/wind_bindings.h"
#include "infra/render/living/wind_sampling.h"
#include "infra/render/terrain/vector_map_state.h"
#include "infra/render/terrain/vegetation_reaction_effects.h"
#include "infra/render/vegetation/vegetation_report.h"
#include "infra/render/world/world_target.h"
#include "raylib_core/rlgl.h"

namespace infra::render_internal {

namespace {

// Falling and kicked petals advance in steps of this length whatever the frame rate. With eight
// steps at most, one frame simulates no more than 8/60, about 0.133 s.
constexpr double kStep = 1.0 / 60.0;
constexpr int kMaxStepsPerFrame = 8;
constexpr float kPetalTwoPi = 6.28318530718f;
// Byte limit for the tree picture, applied before decoding both to the map's embedded image and to
// a leaf rig's atlas file.
constexpr size_t kMaxTreeBytes = 2097152;
constexpr uint32_t kMaxTreeSide = 2048;
// Starting value for the anchors' x range. With no anchor accepted, minX stays above maxX, which
// GenerateSakuraCarpet treats as nothing to cover.
constexpr float kFarPositive = 3.4028235e38f;

// Process-wide switch behind SetSakuraPetalsForTesting. Both preparing and drawing consult it.
bool sakuraForTesting = true;

// ---- hashing ----

struct Fnv {
    uint64_t h = 0x14650fb0739d0383ull;
    void Bytes(const void* data, size_t size) {
        const auto* p = static_cast<const uint8_t*>(data);
        // The running value feeds into the next byte's step, so the same fields hashed in another
        // order give another key.
        for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
    }
    template <typename T>
    void Value(T v) {
        // Hashes the raw bytes of the value, so 0.0f and -0.0f count as different. Callers name
        // the type where a size or a bool must enter at a fixed width.
        Bytes(&v, sizeof(v));
    }
};

// Takes the low 24 bits of the mixed hash and divides by 2^24, which gives a float in [0, 1):
// 0x800000 becomes 0.5. Different k values draw separate numbers from one h, so a petal's size,
// angle and speed all come from a single hash.
float Unit(uint32_t h, uint32_t k) { return (float)(SakuraLowBias32(h + k) & 0xffffffu) * (1.0f / 16777216.0f); }

// Hashes the geometry, but returns the stored result while the revision, the array addresses and
// the counts are unchanged. An edit made in place must therefore raise map.revision to be noticed.
uint64_t MapSignature(SakuraMapSignature& cache, const core::GameMap& map) {
    const void* shapes = map.shapes.data();
    const void* tiles = map.tiles.data();
    if (cache.valid && cache.revision == (int)map.revision && cache.shapes == shapes &&
        cache.shapeCount == map.shapes.size() && cache.tiles == tiles && cache.tileCount == map.tiles.size()) {
        return cache.signature;
    }
    Fnv f;
    f.Value<uint8_t>(map.vectorMode ? 1 : 0);
    f.Value(map.width);
    f.Value(map.height);
    for (const core::MapShape& shape : map.shapes) {
        f.Value(shape.type);
        f.Value(shape.flags);
        // The counts go in ahead of the data so that points moving from one shape to its neighbour
        // change the hash even when the joined bytes are equal.
        f.Value<uint64_t>(shape.points.size());
        f.Bytes(shape.points.data(), shape.points.size() * sizeof(core::Vec2));
        f.Value<uint64_t>(shape.ringEnds.size());
        f.Bytes(shape.ringEnds.data(), shape.ringEnds.size() * sizeof(uint16_t));
    }
    if (!map.vectorMode) {
        // The first two bytes of a tile enter the signature; a change in the rest of it does not
        // lead to a rebuild by this route.
        for (const core::MapTile& tile : map.tiles) f.Bytes(&tile, 2);
    }
    cache = SakuraMapSignature{shapes, tiles, map.shapes.size(), map.tiles.size(), (int)map.revision, f.h, true};
    return f.h;
}

// Returns a pointer into visual.assets, or null when no id matches; the first match wins.
const application::MapAsset* FindAsset(const application::MapVisual& visual, const std::string& name) {
    for (const application::MapAsset& asset : visual.assets) {
        if (asset.id == name) return &asset;
    }
    return nullptr;
}

const application::DecorLayer* FindPetalLayer(const application::MapVisual& visual, uint32_t id) {
    for (const application::DecorLayer& layer : visual.layers) {
        if (layer.id == id) return &layer;
    }
    return nullptr;
}

// Identifies what the blossom sampling depends on: the map, the picture, and each placed decor of
// this asset with its layer. PrepareSakuraPetals rebuilds anchors and carpet when the value
// changes, so a new input that alters the sampled points or colours belongs in here too.
uint64_t PetalContentKey(const core::GameMap& map, const application::MapVisual& visual, const std::string& asset,
                    uint64_t base) {
    Fnv f;
    f.Value(map.revision);
    f.Value(base);
    if (const application::MapAsset* found = FindAsset(visual, asset)) {
        // The buffer's address takes part, so replacing the image data at a new address changes
        // the key even if size and checksum agree.
        f.Value<uint64_t>((uint64_t)(uintptr_t)found->data.get());
        f.Value(found->width);
        f.Value(found->height);
        f.Value(found->crc);
    }
    for (const application::MapDecor& decor : visual.decor) {
        // Decor of other assets is skipped, so moving unrelated scenery does not change this part
        // of the key.
        if (decor.surface.asset != asset) continue;
        f.Value(decor.layer);
        f.Value(decor.position);
        f.Value(decor.size);
        f.Value(decor.rotation);
        f.Value<uint8_t>(decor.flipX);
        f.Value<uint8_t>(decor.flipY);
        f.Value(decor.surface.tint);
        f.Value(decor.surface.opacity);
        if (const application::DecorLayer* layer = FindPetalLayer(visual, decor.layer)) {
            f.Value<uint8_t>(layer->visible);
            f.Value<uint8_t>(layer->hiddenInGame);
            f.Value(layer->parallax);
            f.Value<uint8_t>((uint8_t)layer->plane);
            f.Value(layer->lightOpacity);
        }
    }
    return f.h;
}

// A tree counts when its layer exists, is shown in game and scrolls with the world, and when it is
// not fully transparent. Parallax must be 1 because anchors are world positions; a layer scrolling
// at another rate would slide away from its own petals. Callers rely on a true result meaning that
// the layer lookup succeeds.
bool Eligible(const application::MapVisual& visual, const application::MapDecor& decor, const std::string& asset) {
    if (decor.surface.asset != asset) return false;
    const application::DecorLayer* layer = FindPetalLayer(visual, decor.layer);
    if (layer == nullptr || !layer->visible || layer->hiddenInGame || std::fabs(layer->parallax - 1.0f) > 0.0001f) {
        return false;
    }
    return decor.surface.opacity > 0.0f && (decor.surface.tint & 0xFFu) != 0;
}

bool Finite(core::Vec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

float WindSample(const LivingWorldRules& rules, core::Vec2 p, float time) {
    const application::WindSettings& wind = rules.wind;
    if (!wind.enabled || !(wind.strength > 0.0f)) return 0.0f;
    const double t = (double)wind.speed * time;
    const double phi = (double)(wind.seed % 65521u) * 0.003 + p.x / wind.wavelengthWorld -
                       p.y / (3.0 * wind.wavelengthWorld);
    const double wave = 0.58 * std::sin(0.73 * t - phi) + 0.28 * std::sin(1.37 * t - 1.6 * phi) +
                        0.14 * std::sin(2.19 * t + 0.7 * phi);
    return (float)((wave * wind.gust + 0.42) * wind.direction * wind.strength);
}

// Reports the first obstacle between two points; false means the way is free and hit is left
// alone. The reported point is the `before` output rather than the blocked one, and callers move
// half a unit further out along the normal before they use it as a position.
bool TraceSakuraGround(const core::GameMap& map, core::Vec2 from, core::Vec2 to, SakuraPetalHit& hit) {
    core::Vec2 blocked{}, before{};
    if (map.vectorMode) {
        core::Vec2 normal{};
        if (map.VectorIntersectLine(from, to, &blocked, &before, &normal) == 0) return false;
        hit.point = before;
        hit.normal = normal;
        return true;
    }
    if (map.IntersectLine(from, to, &blocked, &before) == 0) return false;
    hit.point = before;
    // Tile maps supply no normal, so one is derived. A downward move with solid ground two units
    // below the stop counts as floor, (0, -1) with y growing downwards. Anything else is taken as
    // a wall facing back against the horizontal travel, and a vertical move falls in with the
    // rightward ones.
    if (to.y > from.y && map.CheckPoint(core::Vec2{before.x, before.y + 2.0f})) {
        hit.normal = core::Vec2{0.0f, -1.0f};
    } else {
        hit.normal = to.x >= from.x ? core::Vec2{-1.0f, 0.0f} : core::Vec2{1.0f, 0.0f};
    }
    return true;
}

// The fixed texture coordinate works because the batches here bind raylib's default white texture,
// leaving the vertex colour unchanged. Must be called between rlBegin and rlEnd.
void Vertex(core::Vec2 p, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    rlColor4ub(r, g, b, a);
    rlTexCoord2f(0.5f, 0.5f);
    rlVertex2f(p.x, p.y);
}

// Colours are packed as 0xRRGGBBAA, matching the decor tint and the anchor colours assembled in
// SampleBlossoms.
uint8_t Red(uint32_t c) { return (uint8_t)(c >> 24); }
uint8_t Green(uint32_t c) { return (uint8_t)(c >> 16); }
uint8_t Blue(uint32_t c) { return (uint8_t)(c >> 8); }
uint8_t Alpha(uint32_t c) { return (uint8_t)c; }

// Draws one petal as a fan of seven triangles from a hub set slightly off centre. d points along
// the petal and e across it, so the caller sets turn, size and flattening through these two
// vectors. The rim is darkened unevenly, from 0.62 at the -d end to 0.99, which gives a shaded
// look without a texture. Needs an open RL_TRIANGLES batch.
void SubmitSakuraGlyph(core::Vec2 c, core::Vec2 d, core::Vec2 e, unsigned colour, float alpha) {
    const core::Vec2 rim[7] = {c - d,
                               c - d * 0.37f + e * 0.62f,
                               c + d * 0.34f + e * 0.65f,
                               c + d * 0.82f + e * 0.17f,
                               c + d * 0.86f - e * 0.13f,
                               c + d * 0.31f - e * 0.68f,
                               c - d * 0.32f - e * 0.57f};
    static constexpr float kShade[7] = {0.62f, 0.80f, 0.99f, 0.86f, 0.78f, 0.74f, 0.63f};
    const core::Vec2 hub = c + e * 0.18f;
    const uint8_t a = (uint8_t)((float)Alpha(colour) * std::clamp(alpha, 0.0f, 1.0f));
    auto shaded = [&](int k) {
        Vertex(rim[k], (uint8_t)(Red(colour) * kShade[k]), (uint8_t)(Green(colour) * kShade[k]),
               (uint8_t)(Blue(colour) * kShade[k]), a);
    };
    // Makes room for the 7 x 3 vertices first, so a full batch is flushed between petals and not
    // in the middle of a triangle.
    rlCheckRenderBatchLimit(21);
    for (int k = 0; k < 7; ++k) {
        Vertex(hub, Red(colour), Green(colour), Blue(colour), a);
        shaded(k);
        // The modulo closes the fan: triangle 6 joins rim point 6 back to point 0.
        shaded((k + 1) % 7);
    }
}

// ---- blossom sampling ----

bool Blossom(const uint8_t* px, uint32_t tint, int& r, int& g, int& b) {
    // Accepts nearly opaque pink after tinting. Red must lead green by at least 16 and blue must
    // lead it by at least 8, while the last test bounds the red lead at about 3.57 times the blue
    // lead. (240, 170, 200) passes with 70 * 28 = 1960 against 30 * 100 = 3000; the more orange
    // (240, 150, 160) fails with 2520 against 1000.
    if (px[3] <= 223) return false;
    r = px[0] * Red(tint) / 255;
    g = px[1] * Green(tint) / 255;
    b = px[2] * Blue(tint) / 255;
    return r > 139 && r - g > 15 && b - g > 7 && b <= r + 12 && (r - g) * 28 <= (b - g) * 100;
}

// Empties the falling pool and its clock together. As the spawn sequence also returns to zero, a
// restart repeats the same series of spawn hashes.
void ResetPetals(SakuraPetalRenderState& s) {
    s.petals.fill(SakuraPetal{});
    s.petalClock = SakuraPetalClock{};
}

// Rebuilds the anchors, the list of trees and the anchors' x range from the tree picture. The
// early returns leave anchors.count at 0, which keeps both falling petals and carpet off for this
// content. The old petals go as well, since anchors refer to trees by index and those indices are
// handed out anew.
void SampleBlossoms(SakuraPetalRenderState& s, const core::GameMap& map, const application::MapVisual& visual,
                    const LivingWorldRules& rules) {
    s.anchors = SakuraPetalAnchors{};
    ResetPetals(s);
    s.treeCount = 0;
    ++s.rebuilds;
    s.minX = kFarPositive;
    s.maxX = -kFarPositive;

    const application::MapAsset* asset = FindAsset(visual, rules.sakuraAsset);
    // The size limits come before decoding, so an oversized picture costs no decode time or
    // memory.
    if (asset == nullptr || !asset->data || asset->data->empty() || asset->data->size() > kMaxTreeBytes) return;
    if (asset->width < 1 || asset->width > kMaxTreeSide || asset->height < 1 || asset->height > kMaxTreeSide) return;
    const application::MapDecor* first = nullptr;
    for (const application::MapDecor& decor : visual.decor) {
        if (Eligible(visual, decor, rules.sakuraAsset)) {
            first = &decor;
            break;
        }
    }
    if (first == nullptr) return;
    // A bare decor carrying just the asset name is enough to look up the wind rule. If that rule
    // has a leaf rig with a texture and pieces, the atlas is sampled in place of the map's
    // picture.
    application::MapDecor probe;
    probe.surface.asset = rules.sakuraAsset;
    const AssetWindRule* rule = WindRule(rules, probe);
    const bool rig = rule != nullptr && !rule->leafRig.texture.empty() && !rule->leafRig.pieces.empty();

    Image picture{};
    ++s.pictureLoads;
    if (rig) {
        const LeafRig& leaf = rule->leafRig;
        // A file that does not exist counts as length 0 and ends the sampling, as does one over
        // the byte limit.
        const int bytes = FileExists(leaf.texture.c_str()) ? GetFileLength(leaf.texture.c_str()) : 0;
        if (bytes < 1 || (size_t)bytes > kMaxTreeBytes) return;
        picture = LoadImage(leaf.texture.c_str());
        // The atlas must have the size its pieces are laid out for and must name the checksum of
        // this very tree picture; otherwise its leaves would not match the tree that is drawn. A
        // picture that did load is released before leaving.
        if (picture.data == nullptr || picture.width != leaf.atlasWidth || picture.height != leaf.atlasHeight ||
            leaf.sourceChecksum != asset->crc) {
            if (picture.data != nullptr) UnloadImage(picture);
            return;
        }
    } else {
        // The declared size is map data: the header must agree before anything is decoded.
        uint32_t w = 0, h = 0;
        if (!ImageSize(*asset->data, w, h) || w != asset->width || h != asset->height) return;
        picture = LoadImageFromMemory(".png", asset->data->data(), (int)asset->data->size());
        if (picture.data == nullptr || (uint32_t)picture.width != asset->width ||
            (uint32_t)picture.height != asset->height) {
            if (picture.data != nullptr) UnloadImage(picture);
            return;
        }
    }
    // Forces four bytes a pixel, which the index arithmetic and Blossom's px[3] depend on.
    ImageFormat(&picture, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
    const auto* pixels = static_cast<const uint8_t*>(picture.data);
    const int width = picture.width, height = picture.height;
    // Thins the sampling grid for large pictures: 256 wide steps by 2 for 128 columns, 1000 steps
    // by 7 for 143. Below 256 each pixel is visited, so a side has at most 255 samples.
    const int colStep = width >= 256 ? width >> 7 : 1;
    const int rowStep = height >= 256 ? height >> 7 : 1;
    // Without a rig, the rows below the upper 68 percent are ignored, so a 512-high picture is
    // read down to row 348. A rig atlas can hold leaf pieces at any height and is scanned in full.
    const float rowLimit = (float)height * (rig ? 1.0f : 0.68f);

    uint32_t accepted = 0;
    for (const application::MapDecor& decor : visual.decor) {
        if (s.treeCount >= kSakuraTreeCapacity) break;
        if (!Eligible(visual, decor, rules.sakuraAsset)) continue;
        const uint32_t tree = s.treeCount++;
        // The decor is copied so that SpawnPetal can later place the anchor's uv on this tree
        // under the current wind. An anchor's tree number is an index into this array.
        s.trees[tree] = decor;
        // The layer pointer needs no check here because Eligible has just found it for the same
        // decor.
        const float light = std::clamp(FindPetalLayer(visual, decor.layer)->lightOpacity, 0.0f, 2.0f);
        const uint32_t tint = decor.surface.tint;
        const float radians = decor.rotation * 0.017453292f;
        const float cs = std::cos(radians), sn = std::sin(radians);
        for (int row = rowStep / 2; (float)row < rowLimit; row += rowStep) {
            for (int col = colStep / 2; col < width; col += colStep) {
                const uint8_t* px = pixels + ((size_t)row * width + col) * 4;
                int r = 0, g = 0, b = 0;
                if (!Blossom(px, tint, r, g, b)) continue;
                const core::Vec2 uv{((float)col + 0.5f) / (float)width, ((float)row + 0.5f) / (float)height};
                core::Vec2 position{};
                if (rig) {
                    const float ax = uv.x * (float)rule->leafRig.atlasWidth, ay = uv.y * (float)rule->leafRig.atlasHeight;
                    const LeafRigPiece* piece = nullptr;
                    for (const LeafRigPiece& p : rule->leafRig.pieces) {
                        if (ax >= (float)p.x && ax < (float)(p.x + p.width) && ay >= (float)p.y &&
                            ay < (float)(p.y + p.height)) {
                            piece = &p;
                            break;
                        }
                    }
                    // Samples that fall between pieces, or on a piece not marked as leaf, give no
                    // petals. Piece bounds are half-open, so neighbouring pieces do not share an
                    // edge pixel.
                    if (piece == nullptr || !piece->leaf) continue;
                    // Anchors of a rig are placed in the pose at time 0, so the sampled positions
                    // do not depend on when the rebuild happens.
                    position = SampleWindDecorPoint(rules, decor, uv, 0.0f);
                } else {
                    // Placement without a rig: mirror the uv, scale it about the decor's centre,
                    // then rotate and translate. The stored uv stays unmirrored.
                    const float u = decor.flipX ? 1.0f - uv.x : uv.x;
                    const float v = decor.flipY ? 1.0f - uv.y : uv.y;
                    const core::Vec2 local{(u - 0.5f) * decor.size.x, (v - 0.5f) * decor.size.y};
                    position = core::Vec2{local.x * cs - local.y * sn + decor.position.x,
                                          local.x * sn + local.y * cs + decor.position.y};
                }
                // Blossoms that hang inside solid ground are dropped, since a petal could not fall
                // from there.
                if (map.CheckPoint(position)) continue;
                s.minX = std::min(s.minX, position.x);
                s.maxX = std::max(s.maxX, position.x);
                const float opacity = std::clamp(decor.surface.opacity, 0.0f, 1.0f);
                // Tint alpha, pixel alpha and surface opacity multiply: 200 and 240 at opacity 0.5
                // give 94. Samples that round to zero are not stored.
                const long alpha = std::lround((float)Alpha(tint) * (float)px[3] / 255.0f * opacity);
                if (alpha <= 0) continue;
                auto lit = [&](int c) { return (uint32_t)std::clamp(std::lround((float)c * light), 0L, 255L); };
                SakuraPetalAnchor anchor;
                anchor.position = position;
                anchor.uv = uv;
                anchor.tree = tree;
                anchor.colour = lit(r) << 24 | lit(g) << 16 | lit(b) << 8 | (uint32_t)std::min(alpha, 255L);
                // Reservoir sampling keeps an even choice when there are more blossoms than slots.
                // The n-th accepted sample takes a slot with a chance of about capacity / n, so
                // twice the capacity means one half. Hashing the counter in place of a random
                // generator gives the same anchors for the same content. The increment has to come
                // first, as accepted is the divisor below.
                ++accepted;
                if (s.anchors.count < kSakuraAnchorCapacity) {
                    s.anchors.entries[s.anchors.count++] = anchor;
                } else {
                    const uint32_t slot = SakuraLowBias32(accepted ^ 0x543ac821u) % accepted;
                    if (slot < kSakuraAnchorCapacity) s.anchors.entries[slot] = anchor;
                }
            }
        }
    }
    UnloadImage(picture);
}

// ---- carpet ----

void ReleaseTarget(RenderTexture& target) {
    // GPU objects can be freed only while the window and its context exist; afterwards the handle
    // is just forgotten. Clearing it makes a second call harmless.
    if (target.id != 0 && IsWindowReady()) UnloadRenderTexture(target);
    target = RenderTexture{};
}

// Each texture is released before its page record is overwritten, as the record holds the handle.
// Resetting firstBakeDone lets the next bake draw the whole new carpet in one frame.
void ClearCarpet(SakuraPetalRenderState& s) {
    for (SakuraCarpetPage& page : s.pages) {
        ReleaseTarget(page.target);
        page = SakuraCarpetPage{};
    }
    s.firstBakeDone = false;
    s.pageCount = 0;
    s.carpet = SakuraCarpet{};
    s.contacts.fill(SakuraCarpetContact{});
}

// Floors where a cast would truncate: -5 with a cell of 32 gives -1, not 0, so the cells on either
// side of the origin stay apart.
int32_t FloorCell(float v, float cell) { return (int32_t)std::floor(v / cell); }

// Generates the carpet petals, sorts them into texture pages by position and indexes them for the
// kick search. Expects anchors and x range from SampleBlossoms and an empty page list from
// ClearCarpet.
void BuildCarpet(SakuraPetalRenderState& s, const core::GameMap& map, const LivingWorldRules& rules) {
    const SakuraPetalAnchors& anchors = s.anchors;
    // Finds the ground for one x by dropping a ray from just under the anchor nearest in x, so
    // petals land below the crown they would have come from. A start inside solid ground, or no
    // hit within the drop distance, leaves this x without a petal.
    auto ground = [&](float x, uint32_t, SakuraPetalHit& hit) {
        uint32_t nearest = 0;
        float best = std::numeric_limits<float>::infinity();
        for (uint32_t i = 0; i < anchors.count; ++i) {
            const float d = std::fabs(anchors.entries[i].position.x - x);
            if (d < best) {
                best = d;
                nearest = i;
            }
        }
        const core::Vec2 start{x, anchors.entries[nearest].position.y + 1.0f};
        if (map.CheckPoint(start)) return false;
        return TraceSakuraGround(map, start, core::Vec2{start.x, start.y + rules.sakuraCarpetDropWorld}, hit);
    };
    GenerateSakuraCarpet(s.carpet, rules, anchors, rules.wind.seed, s.minX, s.maxX, ground);

    SakuraCarpet& carpet = s.carpet;
    for (uint32_t i = 0; i < carpet.petalCount; ++i) {
        SakuraCarpetPetal& petal = carpet.petals[i];
        const int32_t cx = FloorCell(petal.position.x, kSakuraPageWidth);
        const int32_t cy = FloorCell(petal.position.y, kSakuraPageHeight);
        uint32_t page = s.pageCount;
        for (uint32_t p = 0; p < s.pageCount; ++p) {
            if (s.pages[p].cellX == cx && s.pages[p].cellY == cy) {
                page = p;
                break;
            }
        }
        if (page == s.pageCount) {
            if (s.pageCount >= kSakuraPageCapacity) {
                // With all pages in use, petals of further cells are given up. Clearing kept
                // leaves them out of the index, so they cannot be kicked either.
                petal.kept = false;
                continue;
            }
            SakuraCarpetPage& opened = s.pages[s.pageCount++];
            opened.cellX = cx;
            opened.cellY = cy;
            // The page covers its cell plus a margin on the four sides, so that petals reaching
            // over the cell's edge are not cut off in the texture.
            opened.rect = Rectangle{(float)cx * kSakuraPageWidth - kSakuraPageMargin,
                                    (float)cy * kSakuraPageHeight - kSakuraPageMargin,
                                    kSakuraPageWidth + 2.0f * kSakuraPageMargin,
                                    kSakuraPageHeight + 2.0f * kSakuraPageMargin};
            opened.dirty = true;
        }
        petal.page = page;
        s.pages[page].petals.push_back(i);
    }
    // Piled petals are baked over the flat ones.
    for (uint32_t p = 0; p < s.pageCount; ++p) {
        // A stable sort keeps the generation order among petals of equal pile, which makes the
        // overlap the same after each bake.
        std::stable_sort(s.pages[p].petals.begin(), s.pages[p].petals.end(),
                         [&](uint32_t a, uint32_t b) { return carpet.petals[a].pile < carpet.petals[b].pile; });
    }
    // The index is built again here because the page assignment may have cleared kept on some
    // petals since GenerateSakuraCarpet built it.
    BuildSakuraCarpetIndex(carpet);
}

void MarkPageDirty(SakuraPetalRenderState& s, uint32_t page) {
    if (page < s.pageCount) s.pages[page].dirty = true;
}

// Redraws dirty pages. The first bake after a rebuild may do them all; later ones do two a frame,
// and the rest stay dirty for the following frames. This bounds the cost when a blast touches many
// pages at once.
void BakeCarpet(SakuraPetalRenderState& s) {
    s.bakesThisFrame = 0;
    if (!s.carpetEnabled || !IsWindowReady()) return;
    const uint32_t budget = s.firstBakeDone ? 2u : (uint32_t)kSakuraPageCapacity;
    for (uint32_t p = 0; p < s.pageCount && s.bakesThisFrame < budget; ++p) {
        SakuraCarpetPage& page = s.pages[p];
        if (!page.dirty) continue;
        if (page.target.id == 0) {
            page.target = LoadColorTarget(kSakuraPageTexelsWide, kSakuraPageTexelsHigh);
            // A page whose target could not be created stays dirty, so a later frame tries again.
            if (page.target.id == 0) continue;
            SetTextureFilter(page.target.texture, TEXTURE_FILTER_BILINEAR);
            SetTextureWrap(page.target.texture, TEXTURE_WRAP_CLAMP);
        }
        BeginTextureMode(page.target);
        // Starting from transparent black, normal alpha blending leaves colours in the page
        // already multiplied by alpha. DrawSakuraPetals uses premultiplied blending for that
        // reason.
        ClearBackground(Color{0, 0, 0, 0});
        rlSetTexture(rlGetTextureIdDefault());
        rlBegin(RL_TRIANGLES);
        rlNormal3f(0.0f, 0.0f, 1.0f);
        const core::Vec2 origin{page.rect.x, page.rect.y};
        for (const uint32_t i : page.petals) {
            const SakuraCarpetPetal& petal = s.carpet.petals[i];
            // A kicked petal is in the air and drawn by the moving pool; baking it too would show
            // it twice.
            if (!petal.kept || petal.kicked) continue;
            // Pages are baked at two texels to a world unit, measured from the page's corner: a
            // petal 10 units in from the left lands at texel 20.
            SubmitSakuraGlyph((petal.position - origin) * 2.0f, petal.axis * 2.0f, petal.side * 2.0f, petal.colour,
                              1.0f);
        }
        rlEnd();
        rlSetTexture(0);
        EndTextureMode();
        page.dirty = false;
        ++s.bakesTotal;
        ++s.bakesThisFrame;
    }
    s.firstBakeDone = true;
}

bool Overlaps(const Rectangle& a, const Rectangle& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// Treats the petal as a square reaching `size` to each side of p, which allows for its turn
// without computing it.
bool Misses(const Rectangle& view, core::Vec2 p, float size) {
    return view.x > p.x + size || view.y > p.y + size || p.x - size > view.x + view.width ||
           p.y - size > view.y + view.height;
}

// ---- kicked-up petals ----

void ReleaseScatter(SakuraPetalRenderState& s, SakuraScatterPetal& record) {
    // Puts the petal back into the carpet at its original place, not where it came down, and has
    // its page redrawn. The record is cleared last because it names the petal to restore.
    SakuraCarpet& carpet = s.carpet;
    if (record.petal < carpet.petalCount && carpet.petals[record.petal].kicked) {
        carpet.petals[record.petal].kicked = false;
        MarkPageDirty(s, carpet.petals[record.petal].page);
    }
    record = SakuraScatterPetal{};
}

void ReleaseAllScatter(SakuraPetalRenderState& s) {
    for (SakuraScatterPetal& record : s.carpet.scatter.records) {
        if (record.active) ReleaseScatter(s, record);
    }
}

// One fixed step of a kicked petal. It ends after 3 s at the latest, or 0.65 s after landing,
// while it fades out in DrawSakuraPetals. Those limits are repeated in the fade there and have to
// change together.
void StepScatter(SakuraPetalRenderState& s, const core::GameMap& map, const LivingWorldRules& rules,
                 SakuraScatterPetal& r, float dt, float clock) {
    r.age += dt;
    if (r.age >= 3.0f) {
        ReleaseScatter(s, r);
        return;
    }
    if (r.landed) {
        r.landedTime += dt;
        if (r.landedTime >= 0.65f) ReleaseScatter(s, r);
        return;
    }
    const float w = WindSample(rules, r.position, clock);
    const float sway = std::sin(9.0f * r.age + r.phase);
    // Gravity pulls at 105 units per second squared up to a fall speed of 82. The 0.983 damping
    // applies per step and not per second, so it is tied to the 1/60 step: without sway, about 36
    // percent of the sideways speed is left after 60 steps.
    r.velocity.y = std::min(r.velocity.y + 105.0f * dt, 82.0f);
    r.velocity.x = r.velocity.x * 0.983f + 125.0f * sway * dt;
    const core::Vec2 target =
        r.position + core::Vec2{(rules.sakuraWindDriftWorld * w * 0.55f + r.velocity.x) * dt, r.velocity.y * dt};
    ++s.carpet.scatter.traces;
    SakuraPetalHit hit;
    if (!TraceSakuraGround(map, r.position, target, hit)) {
        r.position = target;
    } else {
        // Rests half a unit off the surface so that the next trace does not begin in contact with
        // it. A surface facing up far enough (normal.y below -0.25) stops a falling petal; other
        // surfaces just take away the speed directed into them.
        r.position = hit.point + hit.normal * 0.5f;
        if (hit.normal.y < -0.25f && r.velocity.y > 0.0f) {
            r.landed = true;
            r.landedTime = 0.0f;
        } else {
            r.velocity = r.velocity - hit.normal * core::Dot(r.velocity, hit.normal);
        }
    }
    r.angle += (3.4f * sway + r.spin) * dt;
}

// Advances the kicked petals and renews the per-frame search budget. It has to run before
// PrepareCarpetContacts, because ScatterSakuraCarpet counts its tests in candidateTests and stops
// once they are used up.
void UpdateScatterPool(SakuraPetalRenderState& s, const core::GameMap& map, const LivingWorldRules& rules,
                       float sceneTime) {
    SakuraScatterPool& pool = s.carpet.scatter;
    pool.traces = 0;
    pool.candidateTests = 0;
    if (!std::isfinite(sceneTime)) return;
    // When petals or carpet are switched off, airborne petals go back to the carpet at once, so
    // none stays missing from its page.
    if (!s.petalsActive || !rules.sakuraCarpetEnabled) {
        ReleaseAllScatter(s);
        s.carpet.scatter.started = false;
        return;
    }
    // On the first call, or when scene time runs backwards, the pool takes over the new time
    // without simulating the difference.
    if (!pool.started || sceneTime < pool.lastUpdate) {
        ReleaseAllScatter(s);
        pool.accumulator = 0.0;
        pool.started = true;
        pool.lastUpdate = pool.clock = sceneTime;
        return;
    }
    double elapsed = std::max(0.0, (double)sceneTime - (double)pool.lastUpdate);
    // After a long frame the excess is added to the clock alone: 0.5 s simulates about 0.133 s and
    // skips the remaining 0.367 s. The wind phase stays in time while the work stays bounded.
    if (elapsed > kMaxStepsPerFrame * kStep) {
        pool.clock += (float)(elapsed - kMaxStepsPerFrame * kStep);
        elapsed = kMaxStepsPerFrame * kStep;
    }
    pool.lastUpdate = sceneTime;
    pool.accumulator += elapsed;
    // The small tolerance lets a remainder that rounding has left just under 1/60 still count as a
    // full step.
    for (int step = 0; step < kMaxStepsPerFrame && pool.accumulator + 1e-7 >= kStep; ++step) {
        pool.accumulator -= kStep;
        pool.clock += (float)kStep;
        for (SakuraScatterPetal& record : pool.records) {
            if (record.active) StepScatter(s, map, rules, record, (float)kStep, pool.clock);
        }
    }
}

// A petal within reach of a kick. q is the squared distance scaled to the ellipse, 0 on the path
// and 1 at the rim; ox and oy are the offset from the nearest point of the path.
struct PetalCandidate {
    uint32_t petal = 0;
    float q = 0.0f;
    float ox = 0.0f;
    float oy = 0.0f;
};

}  // namespace

// The petals in the ellipse around the segment leave the carpet, nearest
// first; a burst lifts only those its obstruction test lets through.
template <typename Kick, typename Obstructed>
uint32_t ScatterSakuraCarpet(SakuraCarpet& carpet, const SakuraPetalSettings& rules, core::Vec2 from, core::Vec2 to,
                             core::Vec2 velocity, Kick&& kick, float burstRadius, Obstructed&& obstructed) {
    // A positive burst radius selects the blast behaviour; zero means a running player.
    const bool burst = burstRadius > 0.0f;
    SakuraScatterPool& pool = carpet.scatter;
    uint32_t active = 0;
    for (const SakuraScatterPetal& r : pool.records) active += r.active ? 1u : 0u;
    if (!rules.sakuraCarpetEnabled || carpet.indexCount == 0) return 0;
    // The cap combines the setting with the pool's real size, so the slot search below stays
    // within the array.
    const uint32_t cap = (uint32_t)std::min(rules.sakuraScatterMax, kSakuraScatterCapacity);
    // Searches in a frame share 512 tests. Once they are spent, further kicks in that frame lift
    // nothing.
    if (pool.candidateTests > 511 || active >= cap) return 0;
    // A burst reaches equally far in all directions, while a runner's reach is flattened
    // vertically: a radius of 40 gives 40 sideways and 22 up and down.
    const float rx = burst ? std::clamp(burstRadius, 8.0f, 144.0f) : std::clamp(rules.sakuraScatterRadiusWorld, 8.0f, 64.0f);
    const float ry = burst ? rx : 0.55f * rx;
    const uint32_t limit =
        burst ? std::min(cap - active, 56u) : std::min(cap - active, (uint32_t)std::min(rules.sakuraScatterPerStep, 24));
    if (limit == 0) return 0;
    // Takes the smaller of this kick's own allowance and what the frame has left. After 400 tests
    // a runner gets 112 rather than 192.
    const uint32_t budget = std::min(burst ? 320u : 192u, 512u - std::min(512u, pool.candidateTests));
    const core::Vec2 d = to - from;
    const float t = core::Dot(d, d);
    // t is the squared path length, so moves of more than 96 units are ignored, as is a path with
    // NaN or infinite coordinates.
    if (!std::isfinite(t) || t > 9216.0f) return 0;

    const int32_t c0 = FloorCell(std::min(from.x, to.x) - rx, 32.0f), c1 = FloorCell(std::max(from.x, to.x) + rx, 32.0f);
    const int32_t r0 = FloorCell(std::min(from.y, to.y) - ry, 32.0f), r1 = FloorCell(std::max(from.y, to.y) + ry, 32.0f);
    const int32_t cc = FloorCell((from.x + to.x) * 0.5f, 32.0f), cr = FloorCell((from.y + to.y) * 0.5f, 32.0f);
    // Cells are visited in square rings outwards from the path's middle, so if the budget runs
    // out, the cells left unsearched are the farthest ones.
    const int32_t rings = std::max({cc - c0, c1 - cc, cr - r0, r1 - cr, 0});
    std::array<PetalCandidate, 320> candidates{};
    uint32_t found = 0, tests = 0;
    const auto begin = carpet.index.begin(), end = carpet.index.begin() + carpet.indexCount;
    for (int32_t m = 0; m <= rings && tests < budget; ++m) {
        for (int32_t row = std::max(cr - m, r0); row <= std::min(cr + m, r1) && tests < budget; ++row) {
            for (int32_t col = std::max(cc - m, c0); col <= std::min(cc + m, c1) && tests < budget; ++col) {
                // Skips the inner cells, which earlier rings have covered, so that no petal is
                // tested or collected twice.
                if (std::max(std::abs(row - cr), std::abs(col - cc)) != m) continue;
                // Petal number 0 sorts before any other in a cell, so the search lands on the
                // cell's first entry. This depends on the index being ordered by
                // SakuraCarpetEntryBefore.
                auto it = std::lower_bound(begin, end, SakuraCarpetEntry{col, row, 0}, SakuraCarpetEntryBefore);
                for (; it != end && it->cellX == col && it->cellY == row && tests < budget; ++it) {
                    ++tests;
                    const SakuraCarpetPetal& petal = carpet.petals[it->petal];
                    if (petal.kicked) continue;
                    core::Vec2 o = petal.position - to;
                    // A burst has equal end points, which would divide by zero in the projection;
                    // distance is then measured from `to` alone.
                    if (t > 1e-6f) {
                        const float u = std::clamp(core::Dot(petal.position - from, d) / t, 0.0f, 1.0f);
                        o = petal.position - (from + d * u);
                    }
                    const float q = o.x * o.x / (rx * rx) + o.y * o.y / (ry * ry);
                    if (q <= 1.0f && found < candidates.size()) candidates[found++] = PetalCandidate{it->petal, q, o.x, o.y};
                }
            }
        }
    }
    pool.candidateTests += tests;
    // With more candidates than the limit allows, the ones closest to the path go first.
    std::sort(candidates.begin(), candidates.begin() + found,
              [](const PetalCandidate& a, const PetalCandidate& b) { return a.q < b.q; });
    uint32_t launched = 0, next = 0;
    for (uint32_t c = 0; c < found && launched < limit; ++c) {
        if (burst) {
            // Only the 80 nearest are considered in a burst, which bounds the number of ground
            // traces made by the obstruction test.
            if (c >= 80) break;
            if (obstructed(to, carpet.petals[candidates[c].petal].position)) continue;
        }
        // Slots before `next` are already known to be taken, so the search goes on from there and
        // one pass over the pool serves the whole kick.
        uint32_t slot = next;
        while (slot < cap && pool.records[slot].active) ++slot;
        if (slot >= cap) return launched;
        next = slot + 1;
        SakuraCarpetPetal& petal = carpet.petals[candidates[c].petal];
        // The launch counter goes into the hash, so a petal kicked again later flies differently.
        const uint32_t I = SakuraLowBias32(candidates[c].petal ^ ++pool.launchSequence ^ 0x50455453u);
        const float sx = candidates[c].ox >= 0.0f ? 1.0f : -1.0f;
        SakuraScatterPetal& r = pool.records[slot];
        r = SakuraScatterPetal{};
        r.active = true;
        r.position = petal.position;
        r.size = petal.size;
        r.angle = petal.angle;
        r.phase = petal.phase;
        r.colour = petal.colour;
        r.petal = candidates[c].petal;
        r.spin = (4.8f + 6.0f * Unit(I, 3)) * ((I & 1u) != 0 ? 1.0f : -1.0f);
        if (burst) {
            // Petals near the blast's centre fly fastest: the factor is 1 in the middle, 0.725 at
            // half the radius and 0.45 at the rim.
            const float f = 1.0f - 0.55f * std::sqrt(candidates[c].q);
            r.velocity = core::Vec2{(81.0f + 65.0f * Unit(I, 1)) * sx * f, -(88.0f + 53.0f * Unit(I, 2)) * f};
        } else {
            // A runner passes on about a quarter of their sideways speed, capped at 48: 100 adds
            // 26, and 200 would add 52 but is held at 48. Negative y is upwards.
            r.velocity = core::Vec2{(18.0f + 30.0f * Unit(I, 1)) * sx + std::clamp(0.26f * velocity.x, -48.0f, 48.0f),
                                    -(58.0f + 38.0f * Unit(I, 2))};
        }
        // The flag keeps the petal out of page bakes and later searches until ReleaseScatter
        // clears it; the callback marks its page for redrawing.
        petal.kicked = true;
        kick(petal.page);
        ++pool.launched;
        ++launched;
    }
    return launched;
}

namespace {

// A burst does not lift a petal it cannot see: the line from just off its
// centre towards the petal (the petal itself when closer) must be clear.
auto BurstObstructed(const core::GameMap& map) {
    return [&map](core::Vec2 centre, core::Vec2 petal) {
        const core::Vec2 toward = petal - centre;
        const float distance = std::sqrt(core::LengthSquared(toward));
        // Starts half a unit from the centre towards the petal, so a blast touching a surface is
        // not blocked by that surface. The lambda holds the map by reference and must not outlive
        // it.
        const core::Vec2 test = distance > 0.5f ? centre + toward * (0.5f / distance) : petal;
        SakuraPetalHit hit;
        return map.CheckPoint(test) || TraceSakuraGround(map, test, petal, hit);
    };
}

// Turns this frame's fresh blasts and the players' footsteps into kicks. It remembers a tracker
// for each player slot to tell continuous running from jumps in position.
void PrepareCarpetContacts(SakuraPetalRenderState& s, const core::GameMap& map, const core::GameState* game,
                           const VegetationInteractionFrame* contacts, const LivingWorldRules& rules, float sceneTime) {
    float dt = sceneTime - s.lastContactUpdate;
    // When time goes back or leaps by more than a second, the old feet positions say nothing about
    // the path, so the trackers are dropped. A gap between 0.25 and 1 s keeps them and only
    // shortens dt.
    if (dt < 0.0f) {
        dt = 0.0f;
        s.contacts.fill(SakuraCarpetContact{});
    } else if (dt > 1.0f) {
        dt = 0.25f;
        s.contacts.fill(SakuraCarpetContact{});
    } else if (dt > 0.25f) {
        dt = 0.25f;
    }
    s.lastContactUpdate = sceneTime;
    const auto kick = [&s](uint32_t page) { MarkPageDirty(s, page); };
    if (!s.petalsActive) {
        s.contacts.fill(SakuraCarpetContact{});
        return;
    }
    // With the scene time standing still, the same new wave would be seen in frame after frame;
    // requiring dt above 0 keeps it from launching repeatedly.
    if (contacts != nullptr && dt > 0.0f) {
        constexpr uint32_t kWave = 2;
        for (uint32_t i = 0; i < std::min<uint32_t>(contacts->count, (uint32_t)contacts->influences.size()); ++i) {
            const VegetationInfluence& wave = contacts->influences[i];
            // Just waves of this kind at age zero count, so a blast lifts petals on its first
            // frame and not while it spreads.
            if (wave.kind != kWave || wave.age != 0.0f) continue;
            ScatterSakuraCarpet(s.carpet, rules, wave.start, wave.start, core::Vec2{0.0f, 0.0f}, kick, wave.reach,
                                BurstObstructed(map));
        }
    }
    if (game == nullptr || !game->world) return;
    const core::GameWorld& world = *game->world;
    for (int slot = 0; slot < kSakuraContactCapacity; ++slot) {
        SakuraCarpetContact& tracker = s.contacts[(size_t)slot];
        const core::Position* position = world.TryGetPlayerPosition(slot);
        const core::Velocity* velocity = world.TryGetPlayerVelocity(slot);
        const core::PlayerStateComponent* player = world.TryGetPlayerState(slot);
        const core::Health* health = world.TryGetPlayerHealth(slot);
        const core::CaptureState* capture = world.TryGetPlayerCapture(slot);
        const core::Vec2 feet = position ? position->value + core::Vec2{0.0f, 14.0f} : core::Vec2{};
        if (!position || !velocity || !player || !health || !health->alive || (capture && capture->isCaptured) ||
            !Finite(feet)) {
            tracker = SakuraCarpetContact{};
            continue;
        }
        const core::Vec2 v = velocity->value;
        // The farthest the feet can plausibly have moved. At speed 400 and 1/60 s the formula
        // gives about 41, so the minimum of 88 applies. A larger jump or a new spawn count
        // restarts the tracker, so a teleport sweeps no petals along its path.
        const float reach = std::max(std::sqrt(core::LengthSquared(v)) * dt * 2.5f + 24.0f, 88.0f);
        if (!tracker.valid || tracker.spawnCount != player->spawnCount || std::sqrt(core::LengthSquared(feet - tracker.lastFeet)) > reach) {
            tracker = SakuraCarpetContact{feet, feet, 0.12f, player->spawnCount, true};
            continue;
        }
        const core::Vec2 previous = tracker.lastFeet;
        tracker.lastFeet = feet;
        tracker.cooldown -= dt;
        if (!player->grounded || std::fabs(v.x) <= 18.0f) {
            // In the air or nearly still, the starting point follows the feet, so the distance to
            // the next kick counts from where running resumes.
            tracker.lastKick = feet;
            if (tracker.cooldown <= 0.0f) tracker.cooldown = 0.0f;
            continue;
        }
        if (tracker.cooldown > 0.0f) continue;
        tracker.cooldown = 0.0f;
        const core::Vec2 moved = feet - tracker.lastKick;
        // A kick needs 11 units of ground since the last one (121 is the square) and at least 0.14
        // s between them. The swept path is this frame's movement, not the whole stretch since the
        // last kick.
        if (core::Dot(moved, moved) >= 121.0f) {
            tracker.cooldown = 0.14f;
            tracker.lastKick = feet;
            ScatterSakuraCarpet(s.carpet, rules, previous, feet, v, kick, 0.0f, SakuraUnobstructed);
        }
    }
}

// ---- falling petals ----

void SpawnPetal(SakuraPetalRenderState& s, const core::GameMap& map, const LivingWorldRules& rules) {
    // Tries to release one petal into the first free slot. The caller makes sure there is at least
    // one anchor, as the count is used as a divisor below.
    uint32_t active = 0;
    SakuraPetal* free = nullptr;
    for (SakuraPetal& p : s.petals) {
        if (p.active) {
            ++active;
        } else if (free == nullptr) {
            free = &p;
        }
    }
    if (active >= (uint32_t)std::min(rules.sakuraMaxPetals, kSakuraPetalCapacity) || free == nullptr) return;
    // The sequence advances even if the spawn is then refused, so the next attempt picks a new
    // hash and is not stuck on a blocked anchor.
    const uint32_t h = SakuraLowBias32(++s.petalClock.spawnSequence ^ rules.wind.seed ^ 0x53414b55u);
    const SakuraPetalAnchor& anchor = s.anchors.entries[h % s.anchors.count];
    // Evaluates the anchor at the current clock, so the petal leaves the blossom where the swaying
    // tree holds it now.
    const core::Vec2 position = SampleWindDecorPoint(rules, s.trees[anchor.tree], anchor.uv, s.petalClock.clock);
    if (!Finite(position) || map.CheckPoint(position)) return;
    *free = SakuraPetal{};
    free->active = true;
    free->position = position;
    free->colour = anchor.colour;
    free->size = (0.75f + 0.5f * Unit(h, 1)) * rules.sakuraSizeWorld;
    free->phase = free->angle = Unit(h, 2) * kPetalTwoPi;
    // Starts at 0.32 to 0.52 of the full fall speed; StepPetal then brings it up to that speed.
    free->fallSpeed = (0.32f + 0.2f * Unit(h, 3)) * rules.sakuraFallSpeedWorld;
    ++s.petalClock.spawned;
}

// Moves a petal with at most two traces: the move itself, then a slide with the remainder. A petal
// lands when it hits an upward-facing surface while moving down.
void MovePetal(SakuraPetalRenderState& s, const core::GameMap& map, SakuraPetal& p, core::Vec2 target,
               core::Vec2 velocity) {
    ++s.petalClock.traces;
    SakuraPetalHit hit;
    if (!TraceSakuraGround(map, p.position, target, hit)) {
        p.position = target;
        return;
    }
    p.position = hit.point + hit.normal * 0.5f;
    if (hit.normal.y < -0.25f && velocity.y > 0.0f) {
        p.landed = true;
        p.settledTime = 0.0f;
        return;
    }
    // Walls and ceilings: slide along the surface with what is left of the move.
    core::Vec2 rest = target - hit.point;
    // Removes the part of the remainder that points into the surface: (3, 4) against a wall with
    // normal (-1, 0) leaves (0, 4), so the petal slides down the wall.
    rest = rest - hit.normal * core::Dot(rest, hit.normal);
    if (core::Dot(rest, rest) <= 1e-6f) return;
    ++s.petalClock.traces;
    const core::Vec2 slid = p.position + rest;
    if (!TraceSakuraGround(map, p.position, slid, hit)) {
        p.position = slid;
        return;
    }
    // The slide can itself meet the floor, as in a corner, so it goes through the same landing
    // test.
    p.position = hit.point + hit.normal * 0.5f;
    if (hit.normal.y < -0.25f && velocity.y > 0.0f) {
        p.landed = true;
        p.settledTime = 0.0f;
    }
}

// One fixed step: ages the petal, retires it, or moves it with wind and sway. Landed petals skip
// the movement and just wait out their settled time.
void StepPetal(SakuraPetalRenderState& s, const core::GameMap& map, const LivingWorldRules& rules, SakuraPetal& p,
               float dt, float clock) {
    p.age += dt;
    if (p.age >= rules.sakuraMaxLifetimeSeconds) {
        p.active = false;
        return;
    }
    if (p.landed) {
        p.settledTime += dt;
        if (p.settledTime >= rules.sakuraSettledSeconds) p.active = false;
        return;
    }
    // The gain of 0.3 is per step, about 18 units per second each second at 60 steps.
    p.fallSpeed = std::min(p.fallSpeed + 0.3f, rules.sakuraFallSpeedWorld);
    const application::WindSettings& wind = rules.wind;
    // Scales the sway by the wind's strength regardless of its direction; without wind the petal
    // falls straight down.
    const float amplitude = wind.enabled ? std::fabs(wind.direction) * wind.strength : 0.0f;
    const float w = WindSample(rules, p.position, clock);
    const float s1 = std::sin(3.1f * clock + p.phase), s2 = std::sin(2.3f * clock + p.phase);
    const core::Vec2 velocity{rules.sakuraWindDriftWorld * w + 5.0f * amplitude * s1, p.fallSpeed + 2.0f * amplitude * s2};
    MovePetal(s, map, p, p.position + velocity * dt, velocity);
    p.angle += (0.9f * std::sin(2.1f * clock + p.phase) + 1.3f) * dt;
}

void UpdateFallingPetals(SakuraPetalRenderState& s, const core::GameMap& map, const LivingWorldRules& rules,
                         float sceneTime) {
    SakuraPetalClock& clock = s.petalClock;
    if (!std::isfinite(sceneTime)) return;
    clock.traces = 0;
    clock.steps = 0;
    // Switching off, a limit of zero or having no anchors clears the pool. The reset also clears
    // started, so the next active frame only takes over the time.
    if (!s.petalsActive || !rules.sakuraEnabled || rules.sakuraMaxPetals == 0 || s.anchors.count == 0) {
        ResetPetals(s);
        return;
    }
    if (!clock.started || sceneTime < clock.lastUpdate) {
        ResetPetals(s);
        s.petalClock.started = true;
        s.petalClock.lastUpdate = s.petalClock.clock = sceneTime;
        return;
    }
    double elapsed = std::max(0.0, (double)sceneTime - (double)clock.lastUpdate);
    clock.lastUpdate = sceneTime;
    // Handles long frames like the kicked pool: the clock jumps by the excess and at most eight
    // steps are simulated.
    if (elapsed > kMaxStepsPerFrame * kStep) {
        clock.clock += (float)(elapsed - kMaxStepsPerFrame * kStep);
        elapsed = kMaxStepsPerFrame * kStep;
    }
    clock.accumulator += elapsed;
    while (clock.accumulator + 1e-7 >= kStep && clock.steps < (uint32_t)kMaxStepsPerFrame) {
        ++clock.steps;
        clock.accumulator -= kStep;
        clock.clock += (float)kStep;
        for (SakuraPetal& p : s.petals) {
            if (p.active) StepPetal(s, map, rules, p, (float)kStep, clock.clock);
        }
        // Emission builds up in fractions: 30 petals a second add 0.5 per step, so one spawns at
        // every second step. The cap of 2 limits a step to two spawns even at very high rates, and
        // a refused spawn still uses up its share.
        clock.emission = std::min(clock.emission + rules.sakuraEmissionPerSecond * (float)kStep, 2.0f);
        while (clock.emission >= 1.0f) {
            clock.emission -= 1.0f;
            SpawnPetal(s, map, rules);
        }
    }
}

void DrawFallingPetal(const SakuraPetal& p, const LivingWorldRules& rules, float clock) {
    // A landed petal fades over its last 1.5 s. A falling one fades in over 0.3 s and out over the
    // last 2 s of its lifetime.
    const float l = p.landed ? std::clamp((rules.sakuraSettledSeconds - p.settledTime) / 1.5f, 0.0f, 1.0f)
                             : std::min(std::clamp(p.age / 0.3f, 0.0f, 1.0f),
                                        std::clamp((rules.sakuraMaxLifetimeSeconds - p.age) * 0.5f, 0.0f, 1.0f));
    // Narrows the petal between 0.3 and 1 of its width as it falls, which looks like tumbling; on
    // the ground the width is fixed at 0.65.
    const float wf = p.landed ? 0.65f : std::fabs(std::cos(3.3f * clock + p.phase)) * 0.7f + 0.3f;
    const core::Vec2 a = core::Vec2{std::cos(p.angle), std::sin(p.angle)} * p.size;
    const core::Vec2 b = core::Vec2{-std::sin(p.angle), std::cos(p.angle)} * (0.62f * wf * p.size);
    const uint8_t alpha = (uint8_t)((float)Alpha(p.colour) * l);
    const uint8_t r = Red(p.colour), g = Green(p.colour), bl = Blue(p.colour);
    const uint8_t dr = (uint8_t)(r * 0.77f), dg = (uint8_t)(g * 0.77f), db = (uint8_t)(bl * 0.77f);
    const core::Vec2 p0 = p.position - a, p1 = p.position + b, p2 = p.position + a, p3 = p.position - b;
    rlCheckRenderBatchLimit(6);
    // Two triangles share the diagonal p0 to p2. The darker corners p0 and p3 shade one side of
    // the petal.
    Vertex(p0, dr, dg, db, alpha);
    Vertex(p1, r, g, bl, alpha);
    Vertex(p2, r, g, bl, alpha);
    Vertex(p0, dr, dg, db, alpha);
    Vertex(p2, r, g, bl, alpha);
    Vertex(p3, dr, dg, db, alpha);
}

// Repeats the fade of DrawFallingPetal so that invisible petals can be skipped and left out of the
// count; the two have to be changed together.
float FallingOpacity(const SakuraPetal& p, const LivingWorldRules& rules) {
    return p.landed ? std::clamp((rules.sakuraSettledSeconds - p.settledTime) / 1.5f, 0.0f, 1.0f)
                    : std::min(std::clamp(p.age / 0.3f, 0.0f, 1.0f),
                               std::clamp((rules.sakuraMaxLifetimeSeconds - p.age) * 0.5f, 0.0f, 1.0f));
}

}  // namespace

// Mixes the bits of a number so that consecutive inputs give unrelated outputs. The steps are
// reversible, so distinct inputs stay distinct, and 0 maps to 0.
uint32_t SakuraLowBias32(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}

SakuraPetalRenderState::SakuraPetalRenderState() = default;

// Pages own their textures, so the state must be destroyed while the window is open for them to be
// freed on the GPU.
SakuraPetalRenderState::~SakuraPetalRenderState() {
    for (SakuraCarpetPage& page : pages) ReleaseTarget(page.target);
}

// Orders by row, column and then petal number. Building the index and the cell lookup in
// ScatterSakuraCarpet must share this order.
bool SakuraCarpetEntryBefore(const SakuraCarpetEntry& a, const SakuraCarpetEntry& b) {
    if (a.cellY != b.cellY) return a.cellY < b.cellY;
    if (a.cellX != b.cellX) return a.cellX < b.cellX;
    return a.petal < b.petal;
}

// Lists the kept petals by 32-unit cell. Kicked petals remain listed and are skipped during the
// search, so a kick does not need a rebuild.
void BuildSakuraCarpetIndex(SakuraCarpet& carpet) {
    carpet.indexCount = 0;
    for (uint32_t i = 0; i < carpet.petalCount; ++i) {
        const SakuraCarpetPetal& petal = carpet.petals[i];
        if (!petal.kept) continue;
        carpet.index[carpet.indexCount++] =
            SakuraCarpetEntry{FloorCell(petal.position.x, 32.0f), FloorCell(petal.position.y, 32.0f), i};
    }
    std::sort(carpet.index.begin(), carpet.index.begin() + carpet.indexCount, SakuraCarpetEntryBefore);
}

// Spreads petals over the x range and lays each on the ground reported by the callback. The same
// seed, settings and anchors give the same carpet. Petals without usable ground are left out, so
// petalCount may be below the number tried.
void GenerateSakuraCarpet(SakuraCarpet& carpet, const SakuraPetalSettings& settings, const SakuraPetalAnchors& anchors,
                          unsigned seed, float minX, float maxX, const SakuraGround& ground) {
    carpet = SakuraCarpet{};
    if (!settings.sakuraCarpetEnabled || settings.sakuraCarpetMax == 0 || anchors.count == 0 || !std::isfinite(minX) ||
        !std::isfinite(maxX) || minX >= maxX) {
        return;
    }
    const float width = maxX - minX;
    const double wanted = std::ceil((double)settings.sakuraCarpetDensity * width);
    const uint32_t cap = (uint32_t)std::min(settings.sakuraCarpetMax, kSakuraCarpetCapacity);
    // Written as a negation so that a NaN density also ends here with an empty index.
    if (!(wanted > 0.0)) {
        BuildSakuraCarpetIndex(carpet);
        return;
    }
    const uint32_t n = (uint32_t)std::min(wanted, (double)cap);
    const float depth = std::min(settings.sakuraCarpetDepthWorld, 12.0f);
    for (uint32_t i = 0; i < n; ++i) {
        ++carpet.scatter.generationAttempts;
        const uint32_t h = SakuraLowBias32(seed ^ i ^ 0x50455441u);
        // Gives each petal its own strip of the range and a random place within its middle 90
        // percent. With width 100 and 10 petals, number 3 lies between 30.5 and 39.5 from minX, so
        // the cover is irregular without large gaps.
        const float x = (Unit(h, 0) * 0.9f + (float)i + 0.05f) * width / (float)n + minX;
        SakuraPetalHit hit;
        if (!ground(x, i, hit)) continue;
        const core::Vec2 nrm = hit.normal;
        if (!(nrm.y < -0.25f) || !Finite(hit.point)) continue;
        SakuraCarpetPetal& petal = carpet.petals[carpet.petalCount++];
        petal = SakuraCarpetPetal{};
        const uint32_t source = anchors.entries[SakuraLowBias32(h + 1) % anchors.count].colour;
        // Varies the brightness of a random anchor's colour between 0.87 and 1.18; channels that
        // would overflow stop at 255 and alpha is kept.
        const float shade = 0.87f + 0.31f * Unit(h, 9);
        auto channel = [&](uint8_t c) { return (uint32_t)std::min(255.0f, std::trunc((float)c * shade)); };
        petal.colour = channel(Red(source)) << 24 | channel(Green(source)) << 16 | channel(Blue(source)) << 8 |
                       Alpha(source);
        petal.size = (0.63f + 0.58f * Unit(h, 2)) * settings.sakuraSizeWorld;
        petal.angle = Unit(h, 3) * kPetalTwoPi;
        petal.phase = Unit(h, 4) * kPetalTwoPi;
        const float flatten = 0.4f + 0.44f * Unit(h, 6);
        // For level ground with normal (0, -1) the tangent is (1, 0). The parts of axis and side
        // along the normal are shrunk by flatten, so the petal appears to lie on the slope.
        const core::Vec2 tangent{-nrm.y, nrm.x};
        const float c = std::cos(petal.angle), sn = std::sin(petal.angle);
        petal.axis = tangent * (petal.size * c) - nrm * (0.55f * flatten * petal.size * sn);
        petal.side = tangent * (-0.65f * petal.size * sn) - nrm * (0.65f * flatten * petal.size * c);
        // Every fourth petal lies flat; the others are raised, mostly by little. With a depth of
        // 12 and z = 0.5 the pile is 12 * 0.5 * 0.65 = 3.9.
        if (i % 4 != 0) {
            const float z = Unit(h, 7);
            petal.pile = depth * z * (0.7f * z + 0.3f);
        }
        // Raises the centre by the larger normal extent of axis and side. The glyph's rim points
        // combine the two with weights that add up to at most 1, so its outline stays clear of
        // level ground.
        const float lift = std::max(std::fabs(core::Dot(petal.side, nrm)), std::fabs(core::Dot(petal.axis, nrm))) + 0.1f + petal.pile;
        petal.position = hit.point + nrm * lift;
    }
    BuildSakuraCarpetIndex(carpet);
}

// Returns the former setting so that a caller can restore it afterwards.
bool SetSakuraPetalsForTesting(bool on) {
    const bool previous = sakuraForTesting;
    sakuraForTesting = on;
    return previous;
}

void PrepareSakuraPetals(MapVisualRenderState& state, const core::GameMap& map, const application::MapVisual& visual,
                         float sceneTime, bool live, const core::GameState* game,
                         const VegetationInteractionFrame* contacts) {
    PrepareSakuraPetals(state, map, visual, LivingRules(), sceneTime, live, game, contacts);
}

// The per-frame entry. Its last step opens and closes a render target, and raylib does not nest
// those, so call it while no other target is active.
void PrepareSakuraPetals(MapVisualRenderState& state, const core::GameMap& map, const application::MapVisual& visual,
                         const SakuraPetalSettings& rules, float sceneTime, bool live, const core::GameState* game,
                         const VegetationInteractionFrame* contacts) {
    // The state is created when the map first has the sakura asset and the effect is on. Once it
    // exists, the steps below still run with the effect off, which is how petals already in flight
    // get cleared.
    if (!state.sakuraPetals) {
        if (!sakuraForTesting || !rules.sakuraEnabled || FindAsset(visual, rules.sakuraAsset) == nullptr) return;
        state.sakuraPetals = std::make_shared<SakuraPetalRenderState>();
    }
    SakuraPetalRenderState& s = *state.sakuraPetals;
    // When not live, the falling and kicked petals stop while the carpet stays visible.
    s.petalsActive = live && sakuraForTesting && rules.sakuraEnabled;
    s.carpetEnabled = sakuraForTesting && rules.sakuraEnabled && rules.sakuraCarpetEnabled;
    s.petalsDrawn = 0;
    s.pagesDrawn = 0;
    s.scatterDrawn = 0;

    // A new vegetation generation re-samples the blossoms; before the cache has
    // one (or with no cache at all) the map's own signature stands in for it.
    uint64_t key = 0;
    {
        static CpuScopeSite site{"sakura.content_key"};
        CpuScope scope(site);
        const uint64_t generation = VegetationGenerationSignature(state);
        key = PetalContentKey(map, visual, rules.sakuraAsset,
                         generation != 0 ? generation : MapSignature(s.mapSignature, map));
    }
    if (!s.keyValid || key != s.contentKey) {
        // The order matters: the carpet is cast from the new anchors, and ClearCarpet must empty
        // the old pages before BuildCarpet adds to them.
        SampleBlossoms(s, map, visual, rules);
        ClearCarpet(s);
        if (rules.sakuraCarpetEnabled && s.anchors.count > 0) BuildCarpet(s, map, rules);
        s.contentKey = key;
        s.keyValid = true;
        s.lastContactUpdate = sceneTime;
    }
    {
        static CpuScopeSite site{"sakura.carpet"};
        CpuScope scope(site);
        // The pool update comes before the contacts because it renews their search budget and
        // frees finished slots. Baking follows both, so pages touched this frame can already be
        // redrawn without the petals that have lifted off.
        UpdateScatterPool(s, map, rules, sceneTime);
        if (std::isfinite(sceneTime)) PrepareCarpetContacts(s, map, game, contacts, rules, sceneTime);
    }
    {
        static CpuScopeSite site{"sakura.petals"};
        CpuScope scope(site);
        UpdateFallingPetals(s, map, rules, sceneTime);
    }
    static CpuScopeSite bakeSite{"sakura.carpet_bake"};
    CpuScope bake(bakeSite);
    BakeCarpet(s);
}

void DrawSakuraPetals(MapVisualRenderState& state, Camera2D camera, Rectangle view) {
    DrawSakuraPetals(state, LivingRules(), camera, view);
}

// Draws carpet pages first and moving petals over them. It changes just the draw counters, so it
// can be repeated for another camera without advancing the simulation.
void DrawSakuraPetals(MapVisualRenderState& state, const SakuraPetalSettings& rules, Camera2D camera, Rectangle view) {
    if (!sakuraForTesting || !state.sakuraPetals || !IsWindowReady()) return;
    SakuraPetalRenderState& s = *state.sakuraPetals;
    s.petalsDrawn = 0;
    s.pagesDrawn = 0;
    s.scatterDrawn = 0;
    BeginMode2D(camera);
    {
        static CpuScopeSite site{"sakura_petals.carpet"};
        CpuScope scope(site);
        if (s.carpetEnabled) {
            BeginBlendMode(BLEND_ALPHA_PREMULTIPLY);
            for (uint32_t p = 0; p < s.pageCount; ++p) {
                const SakuraCarpetPage& page = s.pages[p];
                if (page.target.id == 0 || !Overlaps(page.rect, view)) continue;
                DrawTexturePro(page.target.texture,
                               Rectangle{0, 0, (float)kSakuraPageTexelsWide, -(float)kSakuraPageTexelsHigh}, page.rect,
                               Vector2{0.0f, 0.0f}, 0.0f, WHITE);
                ++s.pagesDrawn;
            }
            EndBlendMode();
        }
    }
    if (s.petalsActive) {
        static CpuScopeSite site{"sakura_petals.petals"};
        CpuScope scope(site);
        rlSetTexture(rlGetTextureIdDefault());
        rlBegin(RL_TRIANGLES);
        rlNormal3f(0.0f, 0.0f, 1.0f);
        for (const SakuraPetal& p : s.petals) {
            if (!p.active || FallingOpacity(p, rules) <= 0.0f || Misses(view, p.position, p.size)) continue;
            DrawFallingPetal(p, rules, s.petalClock.clock);
            ++s.petalsDrawn;
        }
        for (const SakuraScatterPetal& r : s.carpet.scatter.records) {
            if (!r.active) continue;
            // A kicked petal appears within 0.04 s and fades over its last half second. After
            // landing it fades over the 0.65 s that StepScatter lets it lie.
            const float l = r.landed ? std::clamp(1.0f - r.landedTime / 0.65f, 0.0f, 1.0f)
                                     : std::min(std::clamp(r.age / 0.04f, 0.0f, 1.0f),
                                                std::clamp((3.0f - r.age) * 2.0f, 0.0f, 1.0f));
            if (l <= 0.0f || Misses(view, r.position, r.size)) continue;
            const float wf = r.landed ? 0.38f : std::fabs(std::cos(9.5f * r.age + r.phase)) * 0.82f + 0.18f;
            const core::Vec2 axis = core::Vec2{std::cos(r.angle), std::sin(r.angle)} * r.size;
            const core::Vec2 side = core::Vec2{-std::sin(r.angle), std::cos(r.angle)} * (0.82f * wf * r.size);
            SubmitSakuraGlyph(r.position, axis, side, r.colour, l);
            ++s.scatterDrawn;
        }
        rlEnd();
        rlSetTexture(0);
    }
    EndMode2D();
}

// Copies counters and positions for inspection without changing the state; before the effect was
// ever created, the defaults are returned.
SakuraPetalDiagnostics ReadSakuraPetalDiagnostics(const MapVisualRenderState& state) {
    SakuraPetalDiagnostics d;
    if (!state.sakuraPetals) return d;
    const SakuraPetalRenderState& s = *state.sakuraPetals;
    d.anchors = s.anchors.count;
    for (const SakuraPetal& p : s.petals) {
        if (!p.active) continue;
        ++d.activePetals;
        if (p.landed) ++d.landedPetals;
        // Positions stop at the array's size, while activePetals goes on counting.
        if (d.positionCount < d.positions.size()) d.positions[d.positionCount++] = p.position;
    }
    d.petalsDrawn = s.petalsDrawn;
    // Two triangles for each falling petal drawn; the seven-triangle glyphs of kicked petals are
    // reported through scatterDrawn instead.
    d.petalTriangles = 2 * s.petalsDrawn;
    d.pictureLoads = s.pictureLoads;
    d.rebuilds = s.rebuilds;
    d.petalTraces = s.petalClock.traces;
    d.petalSteps = s.petalClock.steps;
    d.petalsSpawned = s.petalClock.spawned;
    for (uint32_t i = 0; i < s.carpet.petalCount; ++i) d.carpetPetals += s.carpet.petals[i].kept ? 1u : 0u;
    d.carpetIndexEntries = s.carpet.indexCount;
    d.carpetPages = s.pageCount;
    d.carpetPagesDrawn = s.pagesDrawn;
    d.carpetTriangles = 2 * s.pagesDrawn;
    for (uint32_t p = 0; p < s.pageCount; ++p) {
        const RenderTexture& target = s.pages[p].target;
        if (target.id == 0) continue;
        d.carpetColourBytes += kSakuraPageTexelsWide * kSakuraPageTexelsHigh * 4;
        // Depth memory is added just for targets that carry a depth attachment, at the same four
        // bytes a texel as colour.
        if (target.depth.id != 0) d.carpetDepthBytes += kSakuraPageTexelsWide * kSakuraPageTexelsHigh * 4;
    }
    d.bakesTotal = s.bakesTotal;
    d.bakesThisFrame = s.bakesThisFrame;
    d.generationAttempts = s.carpet.scatter.generationAttempts;
    for (const SakuraScatterPetal& r : s.carpet.scatter.records) d.activeScatter += r.active ? 1u : 0u;
    d.scatterDrawn = s.scatterDrawn;
    d.scatterTests = s.carpet.scatter.candidateTests;
    return d;
}

}  // namespace infra::render_internal
