/*
 * Decides whether a hook landing at a point sounds as vegetation or as stone. The point is first
 * tested against moss computed on the terrain shapes, from noise and the distance to supports
 * built out of the decor, and then against the alpha of the foliage sprites drawn there. The rules
 * come from a JSON file read once per process. Moss supports and decoded alpha are kept per
 * thread; the supports are rebuilt when a hash of the visual changes, and alpha is dropped when
 * its image goes away or the cache is full.
 */
#include "infra/audio/sound/hook_surfaces.h"

#include <stb_image.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <set>
#include <vector>

#include <nlohmann/json.hpp>

#include "application/map_visual.h"
#include "core/game_map.h"
#include "infra/files/bounded_file_read.h"
#include "infra/render/living/wind_bindings.h"
#include "infra/render/moss_supports.h"
#include "raylib_core/raylib.h"
#include "infra/files/data_folders.h"

namespace infra::audio_detail {
namespace {

constexpr float kHookWorldLimit = 100000.0f;
constexpr size_t kMaxEncodedImage = 2u * 1024u * 1024u;
constexpr int kMaxImageSide = 2048;
// Counted at one byte per pixel: four images of 2048 by 2048 fit, and a fifth empties the cache
// first.
constexpr size_t kAlphaCacheBytes = 20000000u;
// The renderer reads the same file under the same bound, so both take the defaults for a larger one.
constexpr uint64_t kRulesFileCap = 1024u * 1024u;
const char* const kAtmospherePrefix = "ZIV5 - Atmosphere - ";
const char* const kVegetationGroup = "ZIV5 - Vegetation";
const char* const kGrowthPrefix = "ziv5-growth-";

// Searching backwards from position 0 can match at the start alone, so the rest of the text is not
// scanned.
bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

bool HookInWorld(core::Vec2 p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::fabs(p.x) <= kHookWorldLimit && std::fabs(p.y) <= kHookWorldLimit;
}

// Expects x in 0..1, which the callers ensure; outside that range the curve turns back.
float Smoothstep(float x) { return x * x * (3.0f - 2.0f * x); }
float Clamp01(float x) { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x); }

// FNV-1a over raw bytes.
struct KeyHash {
    uint64_t value = 0x14650FB0739D0383ull;
    void Bytes(const void* data, size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i) {
            value ^= p[i];
            value *= 0x100000001B3ull;
        }
    }
    template <typename T>
    void Value(const T& v) {
        // Hashes the raw bytes of v, so pass single fields: padding inside a struct would bring
        // undetermined bytes into the key.
        Bytes(&v, sizeof(v));
    }
    void Text(const std::string& s) {
        // The length goes first, so that "ab" then "c" and "a" then "bc" give different keys.
        Value(static_cast<uint64_t>(s.size()));
        Bytes(s.data(), s.size());
    }
};

// Returns the first asset with the id, or null; the pointer lives as long as the visual's asset
// list stays unchanged.
const application::MapAsset* FindAsset(const application::MapVisual& visual, const std::string& name) {
    for (const application::MapAsset& asset : visual.assets) {
        if (asset.id == name) return &asset;
    }
    return nullptr;
}

// Judged by the id the decor names it by, never by its display name, as the
// renderer judges it: a sprite drawn as plain decor sounds as stone.
bool IsVegetationAsset(const application::MapAsset& asset) {
    return asset.category == kVegetationGroup || StartsWith(asset.id, kGrowthPrefix);
}

bool InsideRegion(const render_internal::AssetWindRegion& region, float u, float v) {
    return u >= region.regionOrigin.x && u <= region.regionOrigin.x + region.regionSize.x &&
           v >= region.regionOrigin.y && v <= region.regionOrigin.y + region.regionSize.y;
}

// (u, v) in sprite coordinates: inside the rule's own region, or inside one of its listed regions.
bool InWindRegion(const render_internal::AssetWindRule& rule, float u, float v) {
    if (rule.regions.empty()) return InsideRegion(rule.region, u, v);
    for (const render_internal::AssetWindRegion& region : rule.regions) {
        if (InsideRegion(region, u, v)) return true;
    }
    return false;
}

const application::DecorLayer* FindLayer(const application::MapVisual& visual, uint32_t id) {
    for (const application::DecorLayer& layer : visual.layers) {
        if (layer.id == id) return &layer;
    }
    return nullptr;
}

// `valid` tells a filled entry from a fresh one, whose key 0 could also be a real hash.
struct PreparedSurface {
    uint64_t key = 0;
    bool valid = false;
    std::set<uint32_t> mossLayers;
    std::vector<render_internal::MossCapsule> supports;
};

// The weak pointer lets the image bytes be freed with the map and shows when the entry is stale.
// An empty `alpha` records an image that could not be decoded.
struct AlphaImage {
    std::weak_ptr<const std::vector<uint8_t>> bytes;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> alpha;
};

// `bytes` must equal the sum of the entries' alpha sizes, so each insertion and removal adjusts
// both.
struct AlphaCache {
    std::vector<AlphaImage> entries;
    size_t bytes = 0;
};

// One copy per thread needs no lock, but work done on one thread does not help another.
thread_local PreparedSurface tPrepared;
thread_local AlphaCache tAlphaCache;

// Collects the terrain layers that hold nothing but still vegetation, drawn without parallax or
// lighting effects. These layers carry the moss, which MossAt then judges in place of their
// sprites.
std::set<uint32_t> MossLayers(const application::MapVisual& visual) {
    std::set<uint32_t> out;
    for (const application::DecorLayer& layer : visual.layers) {
        if (!layer.visible || layer.plane != application::LayerPlane::Terrain) continue;
        if (StartsWith(layer.name, kAtmospherePrefix)) continue;
        if (layer.hiddenInGame || layer.parallax != 1.0f || layer.receivesLight || layer.lightOpacity != 1.0f ||
            layer.lightMix != 0.0f) {
            continue;
        }
        // Both are needed: `any` refuses an empty layer, and a single item that sways or is not
        // vegetation refuses the whole layer.
        bool any = false;
        bool all = true;
        for (const application::MapDecor& item : visual.decor) {
            if (item.layer != layer.id) continue;
            any = true;
            const application::MapAsset* asset = FindAsset(visual, item.surface.asset);
            if (asset == nullptr || !IsVegetationAsset(*asset) || item.sway != 0.0f) {
                all = false;
                break;
            }
        }
        if (any && all) out.insert(layer.id);
    }
    return out;
}

// The key is hashed on each call and the costly build is skipped while it matches. The returned
// reference points at the thread's single entry, so a call with another visual changes what it
// refers to.
const PreparedSurface& Prepared(const application::MapVisual& visual) {
    const uint64_t key = HookSurfaceKey(visual);
    if (tPrepared.valid && tPrepared.key == key) return tPrepared;
    tPrepared = {};
    tPrepared.key = key;
    tPrepared.valid = true;
    const SurfaceRules& rules = HookSurfaceRules();
    if (rules.enabled && rules.natural) tPrepared.mossLayers = MossLayers(visual);
    // The check also guards the dereference of begin(), which is invalid on an empty set. The set
    // is ordered, so the layer passed is the one with the lowest id.
    if (!tPrepared.mossLayers.empty()) {
        tPrepared.supports = render_internal::BuildMossSupports(visual, tPrepared.mossLayers, *tPrepared.mossLayers.begin());
    }
    return tPrepared;
}

// Tells whether moss covers p. Moss grows outward from the nearest support, as far as a noise
// patch, a wind direction and a ragged border let it; p counts as covered when the resulting
// opacity reaches a quarter.
bool MossAt(const PreparedSurface& surface, const SurfaceRules& rules, core::Vec2 p) {
    // The remainder keeps the seed small enough to be exact in a float: 70000 becomes 4479.
    const float s = static_cast<float>(rules.seed % 65521u);
    const float k = rules.mossPatchWorld > 24.0f ? 1.0f / rules.mossPatchWorld : 1.0f / 24.0f;
    const float base = SurfaceNoise(p * k, s);
    const float detail = SurfaceNoise(p * (2.17f * k) + core::Vec2{19.0f, 7.0f}, s);
    // The weights add up to 1, so raw stays in 0..1 like the noise. The patch is 0 up to 0.34, 0.5
    // at 0.57 and full from 0.80.
    const float raw = 0.64f * base + 0.36f * detail;
    const float patch = Smoothstep(Clamp01((raw - 0.34f) / 0.46f));

    // Shifts the point by up to 3 units on each axis before measuring distance, so the moss does
    // not trace the straight outline of its supports.
    const core::Vec2 q = p + core::Vec2{SurfaceNoise(p * (1.0f / 19.0f), s) - 0.5f,
                                        SurfaceNoise(p * (1.0f / 19.0f) + core::Vec2{43.0f, 9.0f}, s) - 0.5f} *
                                 6.0f;
    float dist = 0.0f;
    core::Vec2 direction;
    float weight = 0.0f;
    float nearness = 0.0f;
    bool found = false;
    for (const render_internal::MossCapsule& support : surface.supports) {
        const core::Vec2 ab = support.b - support.a;
        const float ab2 = core::LengthSquared(ab);
        // The nearest point on the segment a-b. The lower bound on the divisor covers a support
        // whose ends coincide, where t becomes 0.
        const float t = Clamp01(core::Dot(q - support.a, ab) / std::fmax(ab2, 0.001f));
        const core::Vec2 d = q - (support.a + ab * t);
        const float len = std::sqrt(core::LengthSquared(d));
        if (!found || len < dist) {
            found = true;
            dist = len;
            // Close to the support a fixed factor near 1/0.001 replaces the division, so a zero
            // distance gives a zero direction and not NaN.
            direction = len > 0.001f ? d * (1.0f / len) : d * 999.99994f;
            weight = support.alpha;
        }
        // A support shorter than 0.1 is treated as a dot that thickens the moss around it, fading
        // out at 22 units. At 11 units nearness is 0.5 and the reach below grows by 10 percent.
        if (ab2 < 0.01f) {
            const float u = len / 22.0f;
            const float near = u > 1.0f ? 0.0f : std::fmax(0.0f, 1.0f - Smoothstep(u));
            nearness = std::fmax(nearness, near);
        }
    }
    // Lies beyond the farthest moss the formulas below allow, so it saves work without changing
    // the answer. For a spread of 30 they end before 43.8 and this stops at 52.6. Raising any
    // factor below means checking this bound again.
    if (!found || dist > 1.32f * rules.mossSpreadWorld + 13.0f) return false;

    core::Vec2 wind{SurfaceNoise(p * (1.0f / 71.0f) + core::Vec2{31.0f, 9.0f}, s) - 0.499f,
                    SurfaceNoise(p * (1.0f / 71.0f) + core::Vec2{2.0f, 47.0f}, s) - 0.499f};
    const float w2 = core::LengthSquared(wind);
    // A vector too short to normalise becomes zero, which leaves the reach without a wind term.
    wind = w2 < 1e-12f ? core::Vec2{} : wind * (1.0f / std::sqrt(w2));
    // Downwind of the support the spread counts in full, upwind at 0.4 of it. Where the patch is
    // 0, a rim of 1.4 units remains.
    const float reach = ((0.3f * core::Dot(wind, direction) + 0.7f) * std::pow(patch, 2.8f) * rules.mossSpreadWorld + 1.4f) *
                        (1.0f + 0.2f * nearness);
    // A border 0.9 units wide: without the noise, edge is 1 at 0.45 inside the reach and 0 at 0.45
    // outside. The three noise terms move it by up to 5.65 units either way, from broad lobes to
    // fine grain.
    const float edge = Clamp01((4.5f * (SurfaceNoise(p * (1.0f / 9.0f), s) - 0.5f) +
                                5.0f * (SurfaceNoise(p * (1.0f / 4.2f) + core::Vec2{5.0f, 5.0f}, s) - 0.5f) +
                                1.8f * (SurfaceNoise(p * (1.0f / 1.3f) + core::Vec2{17.0f, 17.0f}, s) - 0.5f) + reach -
                                dist + 0.45f) /
                               0.9f);
    // Bare ground below a raw value of 0.29, full cover from 0.43.
    float h = (raw - 0.29f) / 0.14f;
    if (h < 0.0f) return false;
    if (h > 1.0f) h = 1.0f;
    // Half an edge on half a cover with an opaque support gives 0.5 * 0.5 * 1 = 0.25, which just
    // counts.
    return Smoothstep(edge) * Smoothstep(h) * weight >= 0.25f;
}

// The alpha of an asset's image, decoded once per thread. Servers send these
// images, so the real size is read from the header before anything is
// decoded: a small file may declare an enormous picture.
const AlphaImage* AlphaOf(const application::MapAsset& asset) {
    if (!asset.data || asset.data->empty() || asset.data->size() > kMaxEncodedImage) return nullptr;
    if (asset.width < 1 || asset.height < 1 || asset.width > kMaxImageSide || asset.height > kMaxImageSide) return nullptr;
    const int width = static_cast<int>(asset.width);
    const int height = static_cast<int>(asset.height);
    AlphaCache& cache = tAlphaCache;
    // Entries whose image is gone leave first, so their bytes do not count against the limit
    // below.
    for (size_t i = 0; i < cache.entries.size();) {
        if (cache.entries[i].bytes.expired()) {
            cache.bytes -= cache.entries[i].alpha.size();
            cache.entries.erase(cache.entries.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
    for (const AlphaImage& entry : cache.entries) {
        // Matches the shared bytes by identity, not content; the same image loaded twice is
        // decoded twice.
        if (entry.bytes.lock() != asset.data) continue;
        if (entry.width != width || entry.height != height) return nullptr;
        return &entry;
    }
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    // Clearing everything keeps the bookkeeping simple, but frees the entries behind pointers
    // returned earlier: use a result before the next call.
    if (cache.bytes + pixels > kAlphaCacheBytes) {
        cache.entries.clear();
        cache.bytes = 0;
    }
    AlphaImage entry;
    entry.bytes = asset.data;
    entry.width = width;
    entry.height = height;
    const std::vector<uint8_t>& bytes = *asset.data;
    int realWidth = 0;
    int realHeight = 0;
    int components = 0;
    const int size = static_cast<int>(bytes.size());
    if (stbi_info_from_memory(bytes.data(), size, &realWidth, &realHeight, &components) != 0 && realWidth == width &&
        realHeight == height) {
        // 0x89 is the first byte of a PNG file; anything else is tried as JPEG.
        Image image = LoadImageFromMemory(bytes[0] == 0x89 ? ".png" : ".jpg", bytes.data(), size);
        if (image.data != nullptr && image.width == width && image.height == height) {
            // One known layout, four bytes per pixel with alpha last, is what the copy below
            // relies on.
            ImageFormat(&image, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
            if (image.format == PIXELFORMAT_UNCOMPRESSED_R8G8B8A8) {
                const auto* rgba = static_cast<const uint8_t*>(image.data);
                entry.alpha.resize(pixels);
                for (size_t i = 0; i < pixels; ++i) entry.alpha[i] = rgba[4 * i + 3];
            }
        }
        UnloadImage(image);
    }
    cache.bytes += entry.alpha.size();
    // A failed decode is stored as well, with no alpha, so a broken image is not tried again on
    // each contact.
    cache.entries.push_back(std::move(entry));
    return &cache.entries.back();
}

float SampleAlpha(const AlphaImage& image, float u, float v) {
    if (image.alpha.empty()) return 0.0f;
    // Blends the four nearest pixels, whose centres lie at half steps. With a width of 4, u = 0
    // gives x = -0.5, an even mix of columns 3 and 0, because the edges wrap.
    const float x = u * static_cast<float>(image.width) - 0.5f;
    const float y = v * static_cast<float>(image.height) - 0.5f;
    const float x0f = std::floor(x);
    const float y0f = std::floor(y);
    const float fx = x - x0f;
    const float fy = y - y0f;
    // The remainder of a negative number is negative in C++, hence the second step: -1 with n = 4
    // gives -1, then 3.
    const auto wrap = [](long i, int n) { return static_cast<size_t>(((i % n) + n) % n); };
    const size_t x0 = wrap(static_cast<long>(x0f), image.width);
    const size_t x1 = wrap(static_cast<long>(x0f) + 1, image.width);
    const size_t y0 = wrap(static_cast<long>(y0f), image.height);
    const size_t y1 = wrap(static_cast<long>(y0f) + 1, image.height);
    const size_t w = static_cast<size_t>(image.width);
    const auto at = [&](size_t px, size_t py) { return static_cast<float>(image.alpha[py * w + px]) / 255.0f; };
    const float top = at(x0, y0) + (at(x1, y0) - at(x0, y0)) * fx;
    const float bottom = at(x0, y1) + (at(x1, y1) - at(x0, y1)) * fx;
    return top + (bottom - top) * fy;
}

// Looks for one sprite that is foliage and opaque enough at p. Cheap tests come first, since
// AlphaOf may have to decode an image.
bool FoliageAt(const application::MapVisual& visual, const PreparedSurface& surface, const SurfaceRules& rules,
               core::Vec2 p) {
    for (const application::MapDecor& item : visual.decor) {
        const application::DecorLayer* layer = FindLayer(visual, item.layer);
        // A layer with parallax is drawn away from its world position, so a hit in world
        // coordinates would mean nothing there.
        if (layer == nullptr || !layer->visible || layer->plane == application::LayerPlane::Background ||
            layer->hiddenInGame || std::fabs(layer->parallax - 1.0f) > 0.0001f ||
            StartsWith(layer->name, kAtmospherePrefix)) {
            continue;
        }
        // Moss on these layers is MossAt's to judge. Other plants on them still count as sprites
        // unless the rules replace those too.
        if (surface.mossLayers.count(item.layer) != 0 && (rules.replaceLegacyPlants || render_internal::IsMoss(item))) {
            continue;
        }
        const float opacity = item.surface.opacity;
        const uint32_t colourAlpha = item.surface.tint & 0xFFu;
        // The negated comparisons also turn NaN away, and a positive size is needed for the
        // divisions below. The low byte of the tint is its alpha.
        if (!HookInWorld(item.position) || !HookInWorld(item.size) || !std::isfinite(opacity) || !(opacity > 0.0f) ||
            colourAlpha == 0 || !std::isfinite(item.rotation) || !(item.size.x > 0.0f) || !(item.size.y > 0.0f)) {
            continue;
        }
        const core::Vec2 d = p - item.position;
        const float radians = item.rotation * 0.017453292f;
        const float c = std::cos(radians);
        const float s = std::sin(radians);
        // Turns p back by the sprite's rotation and scales it so that the centre is (0.5, 0.5).
        // For an unrotated 100 by 50 sprite at (200, 100), the point (225, 100) gives (0.75, 0.5).
        float u = (d.x * c + d.y * s) / item.size.x + 0.5f;
        float v = (d.y * c - d.x * s) / item.size.y + 0.5f;
        if (!(u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f)) continue;
        // Flipping after the bounds test is enough, as 1 - u stays within 0..1.
        if (item.flipX) u = 1.0f - u;
        if (item.flipY) v = 1.0f - v;
        const application::MapAsset* asset = FindAsset(visual, item.surface.asset);
        if (asset == nullptr) continue;
        // An asset with a wind rule is foliage only where its foliage sways; others are judged by their group.
        if (const render_internal::AssetWindRule* rule = render_internal::WindRule(item)) {
            if (!rule->foliage || !InWindRegion(*rule, u, v)) continue;
        } else if (!IsVegetationAsset(*asset)) {
            continue;
        }
        const AlphaImage* alpha = AlphaOf(*asset);
        if (alpha == nullptr) continue;
        const float sample = SampleAlpha(*alpha, u, v);
        // Tint, image and layer opacity multiply: a tint alpha of 128 on a pixel of 0.6 at full
        // opacity gives 0.30 and counts. The threshold is the one MossAt uses.
        if (static_cast<float>(colourAlpha) * sample * std::fmin(opacity, 1.0f) / 255.0f >= 0.25f) return true;
    }
    return false;
}

}  // namespace

// All or nothing: one value of the wrong type or out of range returns the defaults for the whole
// file. A spread of 80, for instance, also discards a valid "enabled": false. Missing keys keep
// their defaults and unknown keys are ignored.
SurfaceRules ParseSurfaceRules(const std::string& text) {
    const SurfaceRules defaults;
    SurfaceRules rules;
    // With exceptions switched off, bad JSON comes back as a discarded value, tested next.
    const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return defaults;
    const auto number = [&](const char* key, double& out) {
        const auto it = doc.find(key);
        if (it == doc.end()) return true;
        if (!it->is_number()) return false;
        out = it->get<double>();
        return std::isfinite(out);
    };
    const auto flag = [&](const char* key, bool& out) {
        const auto it = doc.find(key);
        if (it == doc.end()) return true;
        if (!it->is_boolean()) return false;
        out = it->get<bool>();
        return true;
    };
    double schema = 1.0;
    double spread = rules.mossSpreadWorld;
    double patch = rules.mossPatchWorld;
    bool ok = number("schema", schema) && schema >= 1.0 && schema <= 6.0;
    ok = ok && flag("enabled", rules.enabled) && flag("natural", rules.natural) &&
         flag("replaceLegacyPlants", rules.replaceLegacyPlants);
    if (ok) {
        const auto it = doc.find("seed");
        if (it != doc.end()) {
            // A seed past 32 bits would be cut to another seed than the one written: refused, as any value
            // out of its range.
            ok = it->is_number_unsigned() && it->get<uint64_t>() <= 0xFFFFFFFFull;
            if (ok) rules.seed = static_cast<uint32_t>(it->get<uint64_t>());
        }
    }
    // The range is checked in double and the value narrowed after all checks pass, so rounding
    // cannot carry it across a limit.
    ok = ok && number("mossSpreadWorld", spread) && spread >= 8.0 && spread <= 64.0;
    ok = ok && number("mossPatchWorld", patch) && patch >= 24.0 && patch <= 240.0;
    if (!ok) return defaults;
    rules.mossSpreadWorld = static_cast<float>(spread);
    rules.mossPatchWorld = static_cast<float>(patch);
    return rules;
}

const SurfaceRules& HookSurfaceRules() {
    // Initialised on first use, once even with several threads calling; later changes to the
    // variable or the file have no effect in this run. An unreadable or oversized file gives the
    // defaults.
    static const SurfaceRules rules = [] {
        const char* named = std::getenv("ZELMORAN_VEGETATION_RULES");
        const std::string path = named != nullptr ? named : "assets/config/vegetation.json";
        std::vector<uint8_t> bytes;
        if (ReadFileBounded(DataPath(path), kRulesFileCap, bytes) != FileReadStatus::Ok) return SurfaceRules{};
        return ParseSurfaceRules(std::string(bytes.begin(), bytes.end()));
    }();
    return rules;
}

// Value noise in 0..1: each corner of the unit cell around p gets a pseudo-random number, and
// smooth weights blend the four, so the result has no jumps at cell borders. On a whole-number
// point it is that corner's number.
float SurfaceNoise(core::Vec2 p, float seed) {
    const auto fract = [](float x) { return x - std::floor(x); };
    const auto hash = [&](float i, float j) {
        // The large factor magnifies the last digits of the sine, so using double or regrouping
        // the terms would change the pattern.
        return fract(43758.547f * std::sin((i + 0.017f * seed) * 127.1f + (j + 0.013f * seed) * 311.7f));
    };
    const float i0 = std::floor(p.x);
    const float j0 = std::floor(p.y);
    const float fx = p.x - i0;
    const float fy = p.y - j0;
    const float ux = fx * fx * (3.0f - 2.0f * fx);
    const float uy = fy * fy * (3.0f - 2.0f * fy);
    const auto lerp = [](float a, float b, float t) { return a + (b - a) * t; };
    return lerp(lerp(hash(i0, j0), hash(i0 + 1.0f, j0), ux), lerp(hash(i0, j0 + 1.0f), hash(i0 + 1.0f, j0 + 1.0f), ux),
                uy);
}

// Identifies the visual for Prepared. A field that MossLayers or the support build reads must be
// hashed here, or an edit to it would leave old moss in use. The rules are left out because they
// do not change during a run.
uint64_t HookSurfaceKey(const application::MapVisual& visual) {
    KeyHash h;
    h.Value(static_cast<uint64_t>(visual.layers.size()));
    for (const application::DecorLayer& layer : visual.layers) {
        h.Value(layer.id);
        h.Text(layer.name);
        h.Value(layer.plane);
        h.Value(layer.visible);
        h.Value(layer.auxiliaryFlag);
        h.Value(layer.hiddenInGame);
        h.Value(layer.parallax);
        h.Value(layer.receivesLight);
        h.Value(layer.lightingDetail);
        h.Value(layer.lightOpacity);
        h.Value(layer.lightGain);
        h.Value(layer.lightMix);
        h.Value(layer.lightColor);
    }
    h.Value(static_cast<uint64_t>(visual.assets.size()));
    for (const application::MapAsset& asset : visual.assets) {
        h.Text(asset.id);
        h.Text(asset.name);
        h.Text(asset.category);
        h.Value(asset.width);
        h.Value(asset.height);
        h.Value(asset.crc);
        // The key is taken on every contact: an image stands by its checksum,
        // its bytes' address and size rather than by up to 2 MiB of bytes.
        const void* data = asset.data.get();
        h.Value(data);
        h.Value(static_cast<uint64_t>(asset.data ? asset.data->size() : 0));
    }
    h.Value(static_cast<uint64_t>(visual.decor.size()));
    for (const application::MapDecor& item : visual.decor) {
        h.Value(item.layer);
        h.Text(item.surface.asset);
        h.Value(item.surface.opacity);
        h.Value(item.surface.tint);
        h.Value(item.position.x);
        h.Value(item.position.y);
        h.Value(item.size.x);
        h.Value(item.size.y);
        h.Value(item.rotation);
        h.Value(item.flipX);
        h.Value(item.flipY);
        h.Value(item.sway);
    }
    return h.value;
}

// Builds the data for the calling thread, so it helps contacts classified on that same thread.
void PrepareHookSurfaces(const application::MapVisual& visual) { Prepared(visual); }

bool HookSurfaceHasVegetation(const core::GameMap& map, const application::MapVisual& visual, core::Vec2 p) {
    if (!HookInWorld(p)) return false;
    const PreparedSurface& surface = Prepared(visual);
    const SurfaceRules& rules = HookSurfaceRules();
    // A map without shapes skips the moss test and is judged by its sprites alone.
    if (!surface.mossLayers.empty() && !map.shapes.empty()) {
        for (size_t i = 0; i < map.shapes.size(); ++i) {
            const core::MapShape& shape = map.shapes[i];
            if (shape.type != 1 && shape.type != 2) continue;
            const application::ShapeAppearance& look = visual.Shape(i);
            if (!look.material.enabled || look.material.kind != 1) continue;
            const core::MapBounds& b = shape.bounds;
            // The bounds are compared first because they cost less than the exact shape test.
            if (p.x < b.minX || p.x > b.maxX || p.y < b.minY || p.y > b.maxY || !shape.Contains(p)) continue;
            if (!surface.supports.empty() && MossAt(surface, rules, p)) return true;
            // The first matching shape that contains p settles the moss question; overlapping
            // shapes after it are not asked, and the sprites still are.
            break;
        }
    }
    return FoliageAt(visual, surface, rules, p);
}

int ClassifyHookSurface(const core::GameMap& map, const application::MapVisual& visual, core::Vec2 p) {
    // The results equal kHookContactVegetation and kHookContactStone, to which the tracker casts
    // them directly.
    return HookSurfaceHasVegetation(map, visual, p) ? 2 : 1;
}

}  // namespace infra::audio_detail
