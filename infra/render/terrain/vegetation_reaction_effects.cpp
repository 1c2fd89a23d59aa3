/*
 * Turns robots, projectiles and explosions into influences for vegetation, and into small leaves
 * and moss fragments that fly off it. PrepareVegetationReactions runs once per frame: it rebuilds
 * the anchors when the content differs, lists the free leaf slots, then runs the robot,
 * projectile, explosion and event passes, in that order. The passes write influences into the
 * state's frame, which VegetationReactionFrame hands out, and shed leaves from anchors found
 * through a cell index. A leaf stores just its starting values; ShedLeafMotionAt computes its
 * motion from the scene time, so drawing and statistics change nothing in the state.
 */
#include "infra/render/terrain/vegetation_reaction_effects.h"

#include <cmath>
#include <cstring>
#include <string>

#include "core/game_state.h"
#include "infra/maps/image_size.h"
#include "infra/render/living/living_rules.h"
#include "infra/render/living/wind_bindings.h"
#include "infra/render/vegetation/botanical_accents.h"
#include "raylib_core/rlgl.h"
#include "infra/files/data_folders.h"

namespace infra::render_internal {

namespace {

constexpr float kDegrees = 3.14159265358979f / 180.0f;
constexpr float kCellScale = 0.015625f;  // 64-unit cells
// Target width and height of one sampling cell. Since a side has at most 6 cells, a region wider
// than 288 units gets larger cells instead of more anchors.
constexpr float kCellWorldUnits = 48.0f;
constexpr int kMaxCellsPerSide = 6;

// Fixed bit mixing without hidden state: the same input gives the same leaf variation in every
// run.
uint32_t Hash32(uint32_t v) {
    v ^= v >> 16;
    v *= 0x7feb352dU;
    v ^= v >> 15;
    v *= 0x846ca68bU;
    v ^= v >> 16;
    return v;
}

// Maps a number to [0, 1). The shift keeps 24 bits, which a float holds exactly, so the result
// cannot round up to 1.
float Unit(uint32_t v) { return static_cast<float>(Hash32(v) >> 8) / 16777216.0f; }

// Shared by all states. It affects drawing alone: statistics and inspection still count moss
// fragments while it is off.
bool drawMossFragments = true;

// Every pass but the anchors, their indexes, the key and the counters.
void ResetReactions(VegetationReactionState& s) {
    // The stored brush and trail influences may stay, because they are read only while their
    // active flag is set, and that flag is raised right after they are written. Clearing
    // explosionsSeen makes a marker that is still active start a new wave.
    s.brushTrackers.fill(BrushTracker{});
    s.brushActive.fill(false);
    s.trails.fill(VegetationProjectileTrail{});
    s.trailActive.fill(false);
    s.explosionsSeen.fill(ExplosionSeen{});
    s.events.fill(ReactionEvent{});
    s.leaves.fill(ShedLeaf{});
    s.nextTrailShed.fill(0.0f);
    for (FoliageAnchor& a : s.foliageAnchors) a.cooldownUntil = 0.0f;
    for (FoliageAnchor& a : s.mossAnchors) a.cooldownUntil = 0.0f;
}

// The address serves as an identity of the map's storage and is compared, not read through.
const void* MapStorage(const core::GameMap& map) {
    return map.vectorMode ? static_cast<const void*>(map.shapes.data()) : static_cast<const void*>(map.tiles.data());
}

bool SameContent(const VegetationReactionState& s, const core::GameMap& map, const application::MapVisual& visual,
                 const std::vector<BotanicalAccent>& accents, unsigned long long signature,
                 const std::vector<VegetationMossAnchor>* moss) {
    // Without a moss list, address and count are null and 0, so gaining or losing the list also
    // counts as a change.
    const void* mossData = moss != nullptr ? static_cast<const void*>(moss->data()) : nullptr;
    const size_t mossCount = moss != nullptr ? moss->size() : 0;
    if (s.mapRevision != map.revision || s.generationSignature != signature ||
        s.decorCount != visual.decor.size() || s.assetCount != visual.assets.size() || s.accentsData != accents.data() ||
        s.accentCount != accents.size() || s.mossData != mossData ||
        s.mossCount != mossCount) {
        return false;
    }
    // A nonzero signature vouches for map, decor and assets, so equal content may move to new
    // containers without a rebuild. With signature 0 their addresses must match too. Accents and
    // moss are compared by address in both cases.
    if (signature != 0) return true;
    return s.mapStorage == MapStorage(map) && s.decorStorage == visual.decor.data() &&
           s.assetStorage == visual.assets.data();
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Layers that draw with the world and are not atmosphere bands.
bool SheddingLayer(const application::MapVisual& visual, uint32_t id) {
    // The first layer with this id decides, and an unknown id sheds nothing. Parallax has to be 1
    // because anchors are compared with robot and projectile positions in world units; a layer
    // scrolling at another rate would shed away from where it shows.
    for (const application::DecorLayer& layer : visual.layers) {
        if (layer.id != id) continue;
        return layer.visible && !layer.hiddenInGame && std::fabs(layer.parallax - 1.0f) <= 0.0001f &&
               !StartsWith(layer.name, "ZIV5 - Atmosphere - ");
    }
    return false;
}

bool IsVegetationAsset(const application::MapAsset& asset) {
    return asset.category == "ZIV5 - Vegetation" || StartsWith(asset.id, "ziv5-growth-");
}

bool Qualifies(const application::MapVisual& visual, const application::MapAsset& asset,
               const application::MapDecor& decor) {
    // Written as a negated comparison so that a NaN opacity is rejected as well.
    if (decor.surface.asset != asset.id || !(decor.surface.opacity > 0.0f)) return false;
    if (!SheddingLayer(visual, decor.layer)) return false;
    // A wind rule decides alone, in favour or against. The asset's category and the decor's sway
    // count only where no rule exists.
    const AssetWindRule* rule = WindRule(decor);
    if (rule != nullptr) return rule->region.enabled && rule->foliage && !rule->pendulum;
    return IsVegetationAsset(asset) && decor.sway > 0.0f;
}

// Positive angles turn x towards y: (1, 0) by 90 degrees becomes (0, 1), clockwise on a screen
// whose y points down.
core::Vec2 Rotated(core::Vec2 v, float degrees) {
    const float c = std::cos(degrees * kDegrees);
    const float s = std::sin(degrees * kDegrees);
    return {c * v.x - s * v.y, s * v.x + c * v.y};
}

// A borrowed wind region plus a number that keeps the seeds of several regions on one decor apart.
struct Region {
    const AssetWindRegion* region;
    uint32_t hash;
};

void AddDecorAnchors(const application::MapDecor& decor, uint32_t decorHash, const Image& image,
                     std::vector<FoliageAnchor>& out) {
    static const AssetWindRegion kWholeImage{};
    std::vector<Region> regions;
    // A rule with a region list contributes each enabled, moving region; otherwise its single
    // region counts if it moves. A rule whose amplitudes are all zero therefore yields no anchors,
    // while decor without a rule uses the default region.
    if (const AssetWindRule* rule = WindRule(decor)) {
        if (!rule->regions.empty()) {
            for (size_t r = 0; r < rule->regions.size(); ++r) {
                const AssetWindRegion& region = rule->regions[r];
                if (region.enabled && region.amplitude > 0.0f) {
                    regions.push_back({&region, static_cast<uint32_t>(r + 1) * 0x85ebca6bu});
                }
            }
        } else if (rule->region.amplitude > 0.0f) {
            regions.push_back({&rule->region, 0u});
        }
    } else {
        regions.push_back({&kWholeImage, 0u});
    }
    // The tint is packed with red in the top byte and alpha in the lowest. Opacity is folded into
    // alpha: alpha 200 at opacity 0.5 becomes 100. If that reaches 0, the samples below carry
    // alpha 0 and no anchor is made.
    const uint32_t tint = decor.surface.tint;
    const FoliageColor key{static_cast<uint8_t>(tint >> 24), static_cast<uint8_t>(tint >> 16),
                           static_cast<uint8_t>(tint >> 8),
                           static_cast<uint8_t>(static_cast<float>(tint & 0xFFu) *
                                                std::clamp(decor.surface.opacity, 0.0f, 1.0f))};
    const float iw = static_cast<float>(image.width);
    const float ih = static_cast<float>(image.height);
    for (const Region& entry : regions) {
        const AssetWindRegion& region = *entry.region;
        const application::WindBinding binding = DecorWindBinding(decor, &region);
        // Cells follow the drawn size, not the picture's. A full-width region on decor 100 units
        // wide gives ceil(100 / 48) = 3 columns; at 600 units the 13 columns are limited to 6. The
        // absolute value allows for negative sizes, and a tiny region still gets one cell.
        const int cols = std::clamp(
            static_cast<int>(std::ceil(std::fabs(decor.size.x) * region.regionSize.x / kCellWorldUnits)), 1,
            kMaxCellsPerSide);
        const int rows = std::clamp(
            static_cast<int>(std::ceil(std::fabs(decor.size.y) * region.regionSize.y / kCellWorldUnits)), 1,
            kMaxCellsPerSide);
        for (int row = 0; row < rows; ++row) {
            for (int col = 0; col < cols; ++col) {
                // The limit covers the whole list that accents and other decor also fill, so it is
                // tested before each push.
                if (out.size() >= kMaxFoliageAnchors) return;
                // The cell in image pixels, as SampleFoliagePixels expects.
                const Rectangle rect{(region.regionOrigin.x + col * region.regionSize.x / cols) * iw,
                                     (region.regionOrigin.y + row * region.regionSize.y / rows) * ih,
                                     region.regionSize.x * iw / cols, region.regionSize.y * ih / rows};
                const FoliageSample sample = SampleFoliagePixels(image, rect, key);
                if (sample.color.a == 0) continue;
                // The sample is a fraction of the whole image, so a flip mirrors it around the
                // centre: 0.2 becomes 0.8, which on decor 100 units wide moves the anchor from -30
                // to +30. Flipping has to come before the rotation.
                const float u = decor.flipX ? 1.0f - sample.u : sample.u;
                const float v = decor.flipY ? 1.0f - sample.v : sample.v;
                const core::Vec2 local =
                    Rotated({(u - 0.5f) * decor.size.x, (v - 0.5f) * decor.size.y}, decor.rotation);
                FoliageAnchor anchor;
                anchor.position = {decor.position.x + local.x, decor.position.y + local.y};
                anchor.color = sample.color;
                // Cell, decor and region all enter the seed, so copies of one picture do not shed
                // identical leaves.
                anchor.seed = Hash32(static_cast<uint32_t>(row * cols + col) ^ decorHash ^ entry.hash ^ 0xa331u);
                // Decides how many leaves one hit may loosen, see ShedAnchor.
                anchor.hanging = binding.axis.y > 0.25f;
                out.push_back(anchor);
            }
        }
    }
}

// One anchor per accent on a shedding layer, where its atlas cell shows.
void AddAccentAnchors(const application::MapVisual& visual, const std::vector<BotanicalAccent>& accents,
                      std::vector<FoliageAnchor>& out) {
    // If the atlas cannot be loaded, accents get no anchors, but BuildFoliageAnchors still goes on
    // to the decor.
    Image atlas = LoadImage(DataFile(kAccentAtlasPath).c_str());
    if (atlas.data == nullptr) return;
    // SampleFoliagePixels steps through four bytes per pixel and does not check the format, so the
    // conversion must come first.
    ImageFormat(&atlas, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
    const std::array<AccentSprite, kAccentKinds>& palette = AccentPalette();
    std::array<FoliageSample, kAccentKinds> samples{};
    // Accents of one kind share an atlas cell, so each kind is sampled once, untinted; the
    // accent's own tint is applied below.
    for (uint32_t k = 0; k < kAccentKinds; ++k) {
        samples[k] = SampleFoliagePixels(atlas, palette[k].rectangle, FoliageColor{255, 255, 255, 255});
    }
    const float aw = static_cast<float>(atlas.width);
    const float ah = static_cast<float>(atlas.height);
    for (size_t j = 0; j < accents.size(); ++j) {
        if (out.size() >= kMaxFoliageAnchors) break;
        const BotanicalAccent& accent = accents[j];
        // The kind indexes both samples and palette, so an out-of-range one is dropped before
        // either is read.
        if (accent.kind >= kAccentKinds || !SheddingLayer(visual, accent.layer)) continue;
        const FoliageSample& sample = samples[accent.kind];
        if (sample.color.a == 0) continue;
        const Rectangle& cell = palette[accent.kind].rectangle;
        // Converts from a fraction of the atlas to a fraction of the cell. With an atlas 1000
        // pixels wide and a cell at x 200 of width 100, a sample at 0.25 is pixel 250, hence 0.5
        // of the cell. The flip below mirrors within the cell, so it needs this form.
        float fu = (aw * sample.u - cell.x) / cell.width;
        const float fv = (ah * sample.v - cell.y) / cell.height;
        if (accent.flipped) fu = 1.0f - fu;
        const core::Vec2 pivot = AccentPivot(accent);
        // The offset is taken from the pivot before rotating, because the accent's position is
        // where its pivot lies.
        const core::Vec2 local = Rotated({fu * accent.width - pivot.x, fv * accent.height - pivot.y}, accent.angle);
        const uint32_t tint = accent.tint;
        // Multiplies two 8-bit channels: tint 128 with sample 200 gives 100.
        auto channel = [](uint32_t t, uint8_t s) { return static_cast<uint8_t>((t & 0xFFu) * s / 255u); };
        FoliageAnchor anchor;
        anchor.position = {accent.position.x + local.x, accent.position.y + local.y};
        anchor.color = {channel(tint >> 24, sample.color.r), channel(tint >> 16, sample.color.g),
                        channel(tint >> 8, sample.color.b), static_cast<uint8_t>(tint & 0xFFu)};
        anchor.seed = Hash32((accent.layer * 0x9e3779b9u) ^ static_cast<uint32_t>(j));
        // Relies on the order of the kinds: those after the last standing one hang.
        anchor.hanging = accent.kind > kLastStandingAccentKind;
        out.push_back(anchor);
    }
    UnloadImage(atlas);
}

}  // namespace

// Finds the mean colour and the centre of the visible pixels in rect, both weighted by alpha. The
// image must be 8-bit RGBA. The colour is multiplied by tint and its alpha is the tint's, not the
// pixels'; the centre is a fraction of the whole image, not of rect. If no pixel counts, a default
// sample comes back.
FoliageSample SampleFoliagePixels(const Image& image, Rectangle rect, FoliageColor tint) {
    const int w = image.width;
    const int h = image.height;
    if (image.data == nullptr || w <= 0 || h <= 0) return {};
    // Rounds outward to whole pixels, then clamps, so a rect partly outside the image samples the
    // part inside and one fully outside samples nothing.
    const int x0 = std::clamp(static_cast<int>(std::floor(rect.x)), 0, w);
    const int y0 = std::clamp(static_cast<int>(std::floor(rect.y)), 0, h);
    const int x1 = std::clamp(static_cast<int>(std::ceil(rect.x + rect.width)), 0, w);
    const int y1 = std::clamp(static_cast<int>(std::ceil(rect.y + rect.height)), 0, h);
    const double area = static_cast<double>(std::max(0, x1 - x0)) * static_cast<double>(std::max(0, y1 - y0));
    // Keeps the work near 2048 pixels for large rects. For 256 by 256, the root of 65536 / 2048 is
    // 5.66, so the step is 6 and 43 by 43 = 1849 pixels are visited.
    const int step = std::max(1, static_cast<int>(std::ceil(std::sqrt(area / 2048.0))));
    const auto* pixels = static_cast<const uint8_t*>(image.data);
    double weight = 0.0, red = 0.0, green = 0.0, blue = 0.0, cx = 0.0, cy = 0.0;
    for (int py = y0; py < y1; py += step) {
        for (int px = x0; px < x1; px += step) {
            const uint8_t* p = pixels + (static_cast<size_t>(py) * static_cast<size_t>(w) + static_cast<size_t>(px)) * 4;
            // Nearly transparent and very dark pixels are left out, so they neither darken the
            // mean nor pull the centre towards them.
            if (p[3] < 24 || std::max({p[0], p[1], p[2]}) < 45) continue;
            const double a = p[3] / 255.0;
            weight += a;
            red += p[0] * a;
            green += p[1] * a;
            blue += p[2] * a;
            // Half a pixel is added because the centre of pixel 0 lies at 0.5.
            cx += (px + 0.5) * a;
            cy += (py + 0.5) * a;
        }
    }
    if (!(weight > 0.0)) return {};
    auto channel = [weight](double sum, uint8_t t) {
        // A mean of 120 under a tint of 128 gives 60; the product is computed as int, so it does
        // not overflow a byte.
        const int mean = static_cast<int>(std::round(sum / weight));
        return static_cast<uint8_t>(mean * t / 255);
    };
    FoliageSample sample;
    sample.color = {channel(red, tint.r), channel(green, tint.g), channel(blue, tint.b), tint.a};
    sample.u = static_cast<float>(cx / weight / w);
    sample.v = static_cast<float>(cy / weight / h);
    return sample;
}

// Collects anchors from accents first and then from decor, up to kMaxFoliageAnchors. Accents
// therefore keep their anchors when the limit cuts the list short.
std::vector<FoliageAnchor> BuildFoliageAnchors(const application::MapVisual& visual,
                                               const std::vector<BotanicalAccent>& accents) {
    std::vector<FoliageAnchor> anchors;
    anchors.reserve(std::min(accents.size() + 4 * visual.decor.size(), kMaxFoliageAnchors));
    if (!accents.empty()) AddAccentAnchors(visual, accents, anchors);
    for (const application::MapAsset& asset : visual.assets) {
        if (anchors.size() >= kMaxFoliageAnchors) break;
        // Checked before decoding, so a picture that no shedding decor uses costs no decode.
        const bool used = std::any_of(visual.decor.begin(), visual.decor.end(),
                                      [&](const application::MapDecor& d) { return Qualifies(visual, asset, d); });
        if (!used || !asset.data || asset.data->empty()) continue;
        // Map images come from servers: a picture larger than any map may
        // carry is not decoded at all.
        uint32_t width = 0, height = 0;
        if (!infra::ImageSize(*asset.data, width, height) || width > application::kMaxMapImageSide ||
            height > application::kMaxMapImageSide) {
            continue;
        }
        Image image = LoadImageFromMemory(".png", asset.data->data(), static_cast<int>(asset.data->size()));
        if (image.data == nullptr) continue;
        ImageFormat(&image, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
        // One decoded picture serves all decor that uses it. Anchors thus come grouped by asset,
        // while the seed comes from the decor's index in the visual.
        for (size_t i = 0; i < visual.decor.size(); ++i) {
            if (anchors.size() >= kMaxFoliageAnchors) break;
            const application::MapDecor& decor = visual.decor[i];
            if (!Qualifies(visual, asset, decor)) continue;
            AddDecorAnchors(decor, static_cast<uint32_t>(i) * 0x9e3779b9u, image, anchors);
        }
        UnloadImage(image);
    }
    return anchors;
}

// Makes one anchor per moss entry, in the same order. The moss flag later selects the smaller,
// shorter-lived and faster-falling fragments in ShedAnchor.
std::vector<FoliageAnchor> MossFoliageAnchors(const std::vector<VegetationMossAnchor>& moss) {
    std::vector<FoliageAnchor> anchors;
    anchors.reserve(moss.size());
    for (const VegetationMossAnchor& m : moss) {
        FoliageAnchor anchor;
        anchor.position = {m.x, m.y};
        static_assert(sizeof anchor.color == sizeof m.colour);
        // Copies the colour byte by byte between two types; the assertion above stops the build if
        // their sizes differ.
        std::memcpy(static_cast<void*>(&anchor.color), &m.colour, sizeof m.colour);
        anchor.seed = m.hash;
        anchor.moss = true;
        anchors.push_back(anchor);
    }
    return anchors;
}

// Rounds down rather than towards zero, so cells stay equally wide across the origin: x = 130 is
// in cell 2 and x = -10 in cell -1.
FoliageCell FoliageCellOf(core::Vec2 position) {
    return {static_cast<int32_t>(std::floor(position.x * kCellScale)),
            static_cast<int32_t>(std::floor(position.y * kCellScale))};
}

// Lists the anchors by cell row, then column. Entries refer to anchors by number, so after this
// the anchor list must not be reordered or shortened; changing an anchor's cooldown is fine.
void BuildFoliageIndex(const std::vector<FoliageAnchor>& anchors, FoliageSpatialIndex& index) {
    index.entries.clear();
    index.entries.reserve(anchors.size());
    for (size_t i = 0; i < anchors.size(); ++i) {
        const FoliageCell cell = FoliageCellOf(anchors[i].position);
        index.entries.push_back({cell.x, cell.y, static_cast<uint32_t>(i)});
    }
    std::sort(index.entries.begin(), index.entries.end(),
              [](const FoliageSpatialIndex::Entry& a, const FoliageSpatialIndex::Entry& b) {
                  if (a.cellY != b.cellY) return a.cellY < b.cellY;
                  if (a.cellX != b.cellX) return a.cellX < b.cellX;
                  // The last tie-break makes the order complete, so equal anchors give the same
                  // index, and the same anchors win when a budget runs out.
                  return a.anchorIndex < b.anchorIndex;
              });
}

namespace detail {

// Spawns leaves at one anchor and returns how many, so that the caller can lower its budget. It
// takes slots from the free list that PrepareVegetationReactions fills each frame, and spawns none
// when that list is empty. With force the anchor's cooldown is ignored, yet still renewed.
uint32_t ShedAnchor(VegetationReactionState& state, FoliageAnchor& anchor, core::Vec2 contact, core::Vec2 direction,
                    uint32_t budget, bool brushed, bool force) {
    if (budget == 0 || (!force && anchor.cooldownUntil > state.sceneTime) || anchor.color.a == 0 ||
        state.freeCount == 0) {
        return 0;
    }
    uint32_t cap = 5;
    if (brushed) {
        anchor.cooldownUntil = state.sceneTime + 0.18f;
    } else {
        anchor.cooldownUntil = state.sceneTime + 0.24f;
        cap = anchor.moss ? 5u : anchor.hanging ? 8u : 6u;
    }
    // Whichever is smallest wins: with a budget of 18, 3 free slots and a hanging anchor's cap of
    // 8, 3 leaves fly.
    const uint32_t n = std::min({budget, state.freeCount, cap});
    const float spread = brushed ? 14.0f : 32.0f;
    const float dx = std::clamp(direction.x, -1.0f, 1.0f);
    const float dy = std::clamp(direction.y, -1.0f, 1.0f);
    for (uint32_t i = 0; i < n; ++i) {
        state.leafCounter += 1;
        // The running counter changes the hash for each leaf, even at the same anchor in the same
        // frame. The offsets 1 to 7 below then draw separate values from it.
        const uint32_t u = Hash32(anchor.seed ^ (state.leafCounter * 0x9e3779b9u));
        // Takes the slot off the end of the free list. A slot is not handed out twice in a frame,
        // because the list only shrinks until it is rebuilt.
        ShedLeaf& leaf = state.leaves[state.freeSlots[--state.freeCount]];
        leaf.origin = {anchor.position.x + (Unit(u + 1) - 0.5f) * 3.0f, anchor.position.y};
        // y grows downwards, so a brushed leaf starts no higher than 4 units above the contact,
        // even if its anchor is further up.
        if (brushed) leaf.origin.y = std::max(leaf.origin.y, contact.y - 4.0f);
        // A brush straight to the right gives 14 plus or minus 8.5, so between 5.5 and 22.5 units
        // per second.
        leaf.velocity.x = (Unit(u + 2) - 0.5f) * 17.0f + dx * spread;
        // Negative is upwards. ShedLeafMotionAt limits the upward speed once more when it
        // evaluates the path.
        leaf.velocity.y = brushed ? -31.0f - 5.0f * Unit(u + 3) : -24.0f - 22.0f * Unit(u + 3) + 9.0f * dy;
        leaf.spawnTime = state.sceneTime;
        leaf.lifetime = anchor.moss ? 1.0f + 0.6f * Unit(u + 4) : 1.35f + 0.65f * Unit(u + 4);
        leaf.fall = anchor.moss ? 74.0f : 56.0f;
        leaf.phase = Unit(u + 5) * 6.2831855f;
        leaf.spin = (Unit(u + 6) - 0.5f) * 7.0f;
        leaf.size = anchor.moss ? 0.75f + 0.65f * Unit(u + 7) : 1.8f + 1.25f * Unit(u + 7);
        leaf.color = anchor.color;
        leaf.moss = anchor.moss;
    }
    return n;
}

}  // namespace detail

namespace {

// ---- Contacts: robots, projectiles, explosions and the timed events ----

float Length(core::Vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }
float SquaredLength(core::Vec2 v) { return v.x * v.x + v.y * v.y; }
core::Vec2 Minus(core::Vec2 a, core::Vec2 b) { return {a.x - b.x, a.y - b.y}; }
// Turning NaN or infinity into an integer cell is undefined, so robot contacts and wave centres
// pass through this test before a query.
bool Finite(core::Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

core::Vec2 UnitOrZero(core::Vec2 v) {
    const float sq = SquaredLength(v);
    // Something at rest has no direction; zero is returned instead of dividing by a length near 0.
    if (sq < 1e-12f) return {0.0f, 0.0f};
    const float l = std::sqrt(sq);
    return {v.x / l, v.y / l};
}

// Must divide space exactly as FoliageCellOf does (1 / 64 = 0.015625), or queries would look in
// other cells than the index was built with.
int32_t CellIndex(float v) { return static_cast<int32_t>(std::floor(v / 64.0f)); }

// Influences beyond the limit are dropped silently. As events are appended last, they are the
// first to lose their place in a crowded frame.
void Append(VegetationReactionState& s, const VegetationInfluence& influence) {
    if (s.frame.count < kMaxVegetationInfluences) s.frame.influences[s.frame.count++] = influence;
}

// Stores an influence that outlives its cause, in a ring: when all slots are taken, the oldest
// event is overwritten even if it is still alive.
void AddEvent(VegetationReactionState& s, const VegetationInfluence& influence) {
    ReactionEvent& e = s.events[s.eventCounter % kReactionEvents];
    s.eventCounter += 1;
    e.influence = influence;
    e.startTime = s.sceneTime;
    e.alive = true;
    // Starts below zero so that the first sweep, which takes distances above the old front,
    // includes an anchor exactly at the centre.
    e.waveFront = -1.0f;
    const bool wave = influence.kind == 2;
    // Only waves (kind 2) shed leaves over several frames, so only they carry budgets, separate
    // for foliage and moss.
    e.leafBudget = wave ? 96u : 0u;
    e.mossBudget = wave ? 32u : 0u;
}

float SegmentDistanceSquared(core::Vec2 p, core::Vec2 a, core::Vec2 b) {
    const core::Vec2 ab = Minus(b, a);
    const float len = SquaredLength(ab);
    if (len <= 1e-6f) return SquaredLength(Minus(p, a));
    // Limits the foot of the perpendicular to the segment. For a = (0, 0), b = (10, 0) and p =
    // (14, 3), t is 1.4, cut to 1, and the result is 16 + 9 = 25.
    const float t = std::clamp(((p.x - a.x) * ab.x + (p.y - a.y) * ab.y) / len, 0.0f, 1.0f);
    return SquaredLength(Minus(p, {a.x + t * ab.x, a.y + t * ab.y}));
}

// Sheds the foliage anchors within radius of the segment a to b.
void ShedAlong(VegetationReactionState& s, core::Vec2 a, core::Vec2 b, float radius, core::Vec2 contact,
               core::Vec2 direction, uint32_t budget, bool brushed) {
    const float r2 = radius * radius;
    // The cell range is the segment's bounding box widened by radius. It is coarser than the real
    // reach, so the callback measures the exact distance.
    QueryFoliageIndex(s.foliageIndex, s.foliageAnchors, CellIndex(std::min(a.x, b.x) - radius),
                      CellIndex(std::max(a.x, b.x) + radius), CellIndex(std::min(a.y, b.y) - radius),
                      CellIndex(std::max(a.y, b.y) + radius), 256, 32, [&](uint32_t i, const FoliageAnchor& anchor) {
                          if (SegmentDistanceSquared(anchor.position, a, b) > r2) return false;
                          // The budget is shared by all anchors of this query and is unsigned; the
                          // min keeps it from wrapping below 0. Once it is 0, ShedAnchor returns 0
                          // as well.
                          budget -= std::min(budget, detail::ShedAnchor(s, s.foliageAnchors[i], contact, direction,
                                                                        budget, brushed, false));
                          return true;
                      });
}

// Follows each player's contact point. A grounded robot adds a brush influence every frame, even
// when standing; leaving the ground turns the last one into an event that fades out. Leaves are
// shed by distance travelled and cooldown together.
void RobotPass(VegetationReactionState& s, const core::GameState& game, float dt) {
    const bool shedding = s.effectsEnabled && !s.foliageAnchors.empty();
    for (size_t p = 0; p < kReactionPlayers; ++p) {
        BrushTracker& tracker = s.brushTrackers[p];
        bool& active = s.brushActive[p];
        const core::GameWorld* world = game.world.get();
        const int id = static_cast<int>(p);
        const core::Position* position = world != nullptr ? world->TryGetPlayerPosition(id) : nullptr;
        const core::Velocity* velocity = world != nullptr ? world->TryGetPlayerVelocity(id) : nullptr;
        const core::PlayerStateComponent* player = world != nullptr ? world->TryGetPlayerState(id) : nullptr;
        const core::Health* health = world != nullptr ? world->TryGetPlayerHealth(id) : nullptr;
        // A missing, captured or dead player loses the tracker, so coming back starts afresh and
        // no brush is drawn from the old place.
        if (position == nullptr || velocity == nullptr || player == nullptr || health == nullptr) {
            tracker = BrushTracker{};
            active = false;
            continue;
        }
        const core::CaptureState* capture = world->TryGetPlayerCapture(id);
        const core::Vec2 contact{position->value.x, position->value.y + 14.0f};
        if ((capture != nullptr && capture->isCaptured) || !health->alive || !Finite(contact)) {
            tracker = BrushTracker{};
            active = false;
            continue;
        }
        const core::Vec2 v = velocity->value;
        // Allows two and a half frames of travel plus 24, but at least 88 units. At speed 2000 and
        // a dt of 1/60 that is 83.3 + 24 = 107.3.
        const float jumpLimit = std::max(88.0f, Length(v) * dt * 2.5f + 24.0f);
        // A first sight, a new spawn or a jump beyond the limit is not a movement through plants.
        // The tracker restarts here, without an influence this frame and with a short pause before
        // shedding.
        if (!tracker.valid || tracker.spawnCounter != player->spawnCount ||
            Length(Minus(contact, tracker.lastContact)) > jumpLimit) {
            tracker.spawnCounter = player->spawnCount;
            tracker.cooldown = 0.12f;
            tracker.valid = true;
            tracker.shedPoint = tracker.lastContact = contact;
            active = false;
            continue;
        }
        const core::Vec2 previous = tracker.lastContact;
        tracker.lastContact = contact;
        tracker.cooldown -= dt;
        if (!(tracker.cooldown > 0.0f)) tracker.cooldown = 0.0f;
        // The shed point travels along in the air, so the flight does not count as distance
        // walked. Clearing active makes the release event happen once per take-off.
        if (!player->grounded) {
            tracker.shedPoint = contact;
            if (active) AddEvent(s, s.brushInfluences[p]);
            active = false;
            continue;
        }
        const float vx = v.x;
        bool shed = false;
        // Shedding needs a speed above 18, 11 units from the last shed point (121 is 11 squared)
        // and an expired cooldown. At speed 60 the distance sets the pace, 0.18 s; at 200 it is
        // the 0.14 s cooldown. While slow, the shed point follows the robot, so creeping does not
        // add up.
        if (tracker.cooldown > 0.0f) {
            if (std::fabs(vx) <= 18.0f) tracker.shedPoint = contact;
        } else if (std::fabs(vx) > 18.0f && SquaredLength(Minus(contact, tracker.shedPoint)) >= 121.0f) {
            tracker.cooldown = 0.14f;
            tracker.shedPoint = contact;
            shed = true;
        } else if (std::fabs(vx) <= 18.0f) {
            tracker.shedPoint = contact;
        }
        VegetationInfluence influence;
        influence.kind = 0;
        influence.start = previous;
        influence.end = contact;
        influence.direction = UnitOrZero(v);
        influence.reach = 24.0f;
        // Reaches its maximum of 12 at a horizontal speed of 250.
        influence.strength = std::min(12.0f, 10.0f + 0.008f * std::fabs(vx));
        influence.lifetime = 0.48f;
        Append(s, influence);
        // Kept for the event that is added when the robot leaves the ground.
        s.brushInfluences[p] = influence;
        active = true;
        if (shed && shedding && Finite(previous)) {
            ShedAlong(s, previous, contact, 30.0f, contact, influence.direction, 10, true);
        }
    }
}

// Keeps a short path behind each projectile slot and publishes it as an influence every frame. A
// new projectile also sets off a burst, and one that ends leaves its last path behind as a fading
// event.
void ProjectilePass(VegetationReactionState& s, const core::GameState& game, float dt) {
    const bool shedding = s.effectsEnabled && !s.foliageAnchors.empty();
    for (size_t k = 0; k < kReactionProjectiles; ++k) {
        const core::ProjectileSnapshot& projectile = game.projectiles[k];
        VegetationProjectileTrail& trail = s.trails[k];
        bool& active = s.trailActive[k];
        if (!projectile.active) {
            trail.valid = false;
            if (active) AddEvent(s, s.trailInfluences[k]);
            active = false;
            continue;
        }
        const core::Vec2 pos = projectile.position;
        const core::Vec2 v = projectile.velocity;
        // Slots are reused, so serial and owner tell whether this is still the same projectile.
        const bool fresh = !trail.valid || trail.id != projectile.serial || trail.owner != projectile.ownerId;
        const float continueLimit = std::max(112.0f, Length(v) * dt * 2.5f + 24.0f);
        // Read before lastPosition is overwritten below; the trail shedding needs it.
        const core::Vec2 previous = trail.lastPosition;
        std::array<core::Vec2, kInfluencePathPoints>& points = trail.points;
        uint32_t& count = trail.pointCount;
        // A known projectile that jumps beyond the limit restarts its path at the new place, but
        // without a burst, since it is not fresh.
        if (!fresh && Length(Minus(pos, trail.lastPosition)) <= continueLimit) {
            auto push = [&](core::Vec2 p) {
                // With 11 points stored, the oldest is dropped to make room.
                if (count == 11) {
                    std::copy(points.begin() + 1, points.begin() + 11, points.begin());
                    count = 10;
                }
                points[count++] = p;
            };
            if (count > 0) {
                // Points are stored at least 10 units apart, so a slow projectile does not fill
                // the path with near-duplicates.
                if (SquaredLength(Minus(pos, points[count - 1])) >= 100.0f) push(pos);
            } else {
                points[count++] = trail.lastPosition;
                if (SquaredLength(Minus(pos, trail.lastPosition)) >= 100.0f) push(pos);
            }
            // The stretch from the last stored point to the current position counts too, although
            // that position may not be stored.
            float length = Length(Minus(pos, points[count - 1]));
            for (uint32_t i = 1; i < count; ++i) length += Length(Minus(points[i], points[i - 1]));
            // Cuts the path from its oldest end to 104 units. At length 120 with segments of 10,
            // the first goes, leaving 110; then the excess of 6 moves the start 60 percent along
            // the next segment. At least one point remains.
            while (length > 104.0f && count > 1) {
                const float seg = Length(Minus(points[1], points[0]));
                const float excess = length - 104.0f;
                if (seg > excess && seg > 1e-4f) {
                    const float f = excess / seg;
                    points[0] = {points[0].x + (points[1].x - points[0].x) * f,
                                 points[0].y + (points[1].y - points[0].y) * f};
                    break;
                }
                std::copy(points.begin() + 1, points.begin() + count, points.begin());
                count -= 1;
                length -= seg;
            }
        } else {
            points[0] = pos;
            count = 1;
        }
        trail.id = projectile.serial;
        trail.owner = projectile.ownerId;
        trail.valid = true;
        trail.lastPosition = pos;

        VegetationInfluence path;
        path.kind = 3;
        path.start = count > 0 ? points[0] : pos;
        path.end = pos;
        path.direction = UnitOrZero(v);
        path.pointCount = count;
        std::copy(points.begin(), points.begin() + count, path.points.begin());
        // Adds the current position so that the path reaches the projectile, unless the last
        // stored point already lies there.
        if (count < kInfluencePathPoints && (count == 0 || SquaredLength(Minus(points[count - 1], pos)) > 1e-6f)) {
            path.points[path.pointCount++] = pos;
        }
        path.reach = 46.0f;
        path.strength = 9.0f;
        path.lifetime = 0.5f;
        Append(s, path);
        s.trailInfluences[k] = path;
        active = true;

        if (fresh) {
            // The burst takes its strength and direction from the path, but is centred on the
            // projectile and reaches 68 units; 4624 below is 68 squared, so leaves come from the
            // same circle.
            VegetationInfluence burst = path;
            burst.kind = 1;
            burst.start = burst.end = pos;
            burst.reach = 68.0f;
            burst.lifetime = 0.52f;
            AddEvent(s, burst);
            if (shedding) {
                uint32_t budget = 18;
                QueryFoliageIndex(s.foliageIndex, s.foliageAnchors, CellIndex(pos.x - 68.0f), CellIndex(pos.x + 68.0f),
                                  CellIndex(pos.y - 68.0f), CellIndex(pos.y + 68.0f), 256, 32,
                                  [&](uint32_t i, const FoliageAnchor& anchor) {
                                      if (SquaredLength(Minus(anchor.position, pos)) > 4624.0f) return false;
                                      budget -= std::min(budget, detail::ShedAnchor(s, s.foliageAnchors[i], pos,
                                                                                    path.direction, budget, false,
                                                                                    false));
                                      return true;
                                  });
            }
            s.nextTrailShed[k] = s.sceneTime + 0.075f;
        } else if (s.sceneTime >= s.nextTrailShed[k]) {
            s.nextTrailShed[k] = s.sceneTime + 0.075f;
            if (shedding) ShedAlong(s, previous, pos, 46.0f, pos, path.direction, 12, false);
        }
    }
}

// Starts one wave per explosion by comparing each marker with what its slot held in the previous
// frame. Another owner, a move of more than 1 unit or a timer that went up means a new explosion
// in the same slot; the margin of 0.025 absorbs small differences.
void ExplosionPass(VegetationReactionState& s, const core::GameState& game) {
    for (size_t m = 0; m < kReactionExplosions; ++m) {
        const core::ExplosionMarker& marker = game.explosions[m];
        ExplosionSeen& seen = s.explosionsSeen[m];
        // A marker counts down from its creation: a later time is a re-armed one.
        const float time = marker.timeLeft;
        if (marker.active && (!seen.active || seen.id != marker.ownerId ||
                              SquaredLength(Minus(marker.position, seen.position)) > 1.0f || time > seen.time + 0.025f)) {
            VegetationInfluence wave;
            wave.kind = 2;
            wave.start = wave.end = marker.position;
            wave.reach = 172.0f;
            wave.strength = 12.0f;
            wave.lifetime = 0.95f;
            AddEvent(s, wave);
        }
        // Recorded for inactive markers too, so a marker that switches on again counts as new.
        seen.position = marker.position;
        seen.time = time;
        seen.id = marker.ownerId;
        seen.active = marker.active;
    }
}

// The anchors of one list whose distance from c lies in (inner, r].
void SweepWave(VegetationReactionState& s, std::vector<FoliageAnchor>& anchors, const FoliageSpatialIndex& index,
               core::Vec2 c, float inner, float r, int hitLimit, uint32_t& budget) {
    // Successive rings share their borders, open inside and closed outside, so one wave meets an
    // anchor once. That is why shedding can be forced past the cooldown here.
    QueryFoliageIndex(index, anchors, CellIndex(c.x - r), CellIndex(c.x + r), CellIndex(c.y - r), CellIndex(c.y + r),
                      4096, hitLimit, [&](uint32_t i, const FoliageAnchor& anchor) {
                          const core::Vec2 off = Minus(anchor.position, c);
                          const float d2 = SquaredLength(off);
                          const float d = std::sqrt(d2);
                          if (!(d > inner && d <= r)) return false;
                          if (budget != 0) {
                              // Leaves fly away from the centre; an anchor right on it has no
                              // direction, and dividing by its distance would fail.
                              const core::Vec2 dir = d2 <= 1e-12f ? core::Vec2{0.0f, 0.0f} : core::Vec2{off.x / d, off.y / d};
                              budget -= std::min(budget, detail::ShedAnchor(s, anchors[i], c, dir, budget, false, true));
                          }
                          return true;
                      });
}

// Ages the stored events, ends those past their lifetime and appends the rest to the frame. Waves
// also shed the anchors that their front has passed since the last sweep.
void EventPass(VegetationReactionState& s) {
    for (ReactionEvent& e : s.events) {
        if (!e.alive) continue;
        VegetationInfluence& influence = e.influence;
        influence.age = s.sceneTime - e.startTime;
        if (influence.age >= influence.lifetime) {
            e.alive = false;
            continue;
        }
        if (influence.kind == 2 && s.effectsEnabled && (e.leafBudget != 0 || e.mossBudget != 0)) {
            // The front reaches full size after 28 percent of the lifetime. An explosion of 0.95 s
            // and reach 172 is there after 0.266 s, and at 0.133 s it stands at 86 units.
            const float progress = std::clamp(influence.age / (influence.lifetime * 0.28f), 0.0f, 1.0f);
            const float front = influence.reach * progress;
            const core::Vec2 c = influence.start;
            // Once the front stands still this fails, so no ring is swept twice.
            if (front > e.waveFront && Finite(c) && std::isfinite(front) && std::isfinite(e.waveFront) &&
                front >= 0.0f) {
                const float r = std::min(front, 192.0f);
                SweepWave(s, s.foliageAnchors, s.foliageIndex, c, e.waveFront, r, 256, e.leafBudget);
                SweepWave(s, s.mossAnchors, s.mossIndex, c, e.waveFront, r, 64, e.mossBudget);
                e.waveFront = front;
            }
        }
        Append(s, influence);
    }
}

}  // namespace

void PrepareVegetationReactions(std::shared_ptr<VegetationReactionState>& state, const core::GameState& game,
                                const application::MapVisual& visual, const std::vector<BotanicalAccent>& accents,
                                float time, float dt, bool effects, unsigned long long generationSignature,
                                const std::vector<VegetationMossAnchor>* moss) {
    // A time that is not finite leaves the state and the last frame exactly as they were.
    if (!std::isfinite(time)) return;
    const core::GameMap& map = game.map;
    if (!state || !SameContent(*state, map, visual, accents, generationSignature, moss)) {
        // Built completely before it replaces the old state. Leaves, trails and events of the old
        // content go with it.
        auto fresh = std::make_shared<VegetationReactionState>();
        fresh->mapStorage = MapStorage(map);
        fresh->decorStorage = visual.decor.data();
        fresh->assetStorage = visual.assets.data();
        fresh->decorCount = visual.decor.size();
        fresh->assetCount = visual.assets.size();
        fresh->accentsData = accents.data();
        fresh->accentCount = accents.size();
        fresh->mapRevision = map.revision;
        fresh->generationSignature = generationSignature;
        fresh->mossData = moss != nullptr ? moss->data() : nullptr;
        fresh->mossCount = moss != nullptr ? moss->size() : 0;
        // Set to the current time so that the clock check below does not see a jump on the first
        // frame.
        fresh->sceneTime = time;
        fresh->foliageAnchors = BuildFoliageAnchors(visual, accents);
        BuildFoliageIndex(fresh->foliageAnchors, fresh->foliageIndex);
        if (moss != nullptr) fresh->mossAnchors = MossFoliageAnchors(*moss);
        BuildFoliageIndex(fresh->mossAnchors, fresh->mossIndex);
        state = std::move(fresh);
    }
    VegetationReactionState& s = *state;
    // Running leaves and events are timed by the scene clock. If it goes back or skips more than a
    // second, they are dropped, while the anchors stay.
    if (time < s.sceneTime || time - s.sceneTime > 1.0f) ResetReactions(s);
    s.effectsEnabled = effects;
    s.frame.count = 0;
    s.sceneTime = time;
    if (!effects) s.leaves.fill(ShedLeaf{});
    // Must be done before the passes, which take slots from this list. A slot is free if its leaf
    // has no alpha or has outlived its lifetime at the new time.
    s.freeCount = 0;
    for (uint32_t i = 0; i < kShedLeafSlots; ++i) {
        const ShedLeaf& leaf = s.leaves[i];
        if (leaf.color.a == 0 || leaf.lifetime <= time - leaf.spawnTime) s.freeSlots[s.freeCount++] = i;
    }
    // Jump limits grow with dt, so after a long frame the cap of 0.25 s keeps a teleport from
    // passing as movement.
    if (!std::isfinite(dt) || dt < 0.0f) dt = 0.0f;
    dt = std::min(dt, 0.25f);
    RobotPass(s, game, dt);
    ProjectilePass(s, game, dt);
    ExplosionPass(s, game);
    // Runs last so that events added by the other passes enter this frame at age 0; otherwise a
    // released brush or trail would be missing for one frame.
    EventPass(s);
}

// Drops the moving parts but keeps anchors and indexes, so the next frame need not decode pictures
// again. The frame is emptied here because ResetReactions leaves it alone.
void ForgetVegetationReactions(const std::shared_ptr<VegetationReactionState>& state) {
    if (!state) return;
    ResetReactions(*state);
    state->frame.count = 0;
}

// The pointer leads into the state: the next prepare call rewrites its content or replaces the
// whole state, so fetch it anew each frame.
const VegetationInteractionFrame* VegetationReactionFrame(const std::shared_ptr<VegetationReactionState>& state) {
    return state ? &state->frame : nullptr;
}

// Computes a leaf's place and look directly from its age, so it does not depend on frame rate.
// Before the spawn, after the lifetime or with a time that is not finite, a default result comes
// back.
ShedLeafMotion ShedLeafMotionAt(const ShedLeaf& leaf, float now) {
    ShedLeafMotion m;
    const float t = now - leaf.spawnTime;
    if (!std::isfinite(t) || t < 0.0f || !(t < leaf.lifetime)) return m;
    m.live = true;
    const float g = std::clamp(leaf.fall, 28.0f, 100.0f);
    // Limits the upward speed so that a leaf rises at most 23 units, whatever g is: the peak is
    // speed squared / 2g = 46g / 2g. For g = 56 the limit is 50.8 units per second.
    const float terminal = -std::sqrt(46.0f * g);
    // Sideways speed dies away, so the drift approaches velocity / 1.5: 30 units per second carry
    // a leaf 20 units. Subtracting the sine of the phase makes it start exactly at its origin.
    m.position.x = leaf.origin.x + (1.0f - std::exp(-1.5f * t)) * leaf.velocity.x / 1.5f +
                   1.6f * (std::sin(9.0f * t + leaf.phase) - std::sin(leaf.phase));
    m.position.y = leaf.origin.y + 0.5f * g * t * t + std::max(terminal, leaf.velocity.y) * t;
    // Full strength until 0.65 s before the end, then linear; with 0.325 s left it is 0.5.
    m.fade = std::min(1.0f, (leaf.lifetime - t) / 0.65f);
    m.angle = leaf.spin * t + leaf.phase + 0.3f * std::sin(7.0f * t + leaf.phase);
    // Stays between 0.28 and 1, so the leaf narrows as if turning but does not collapse to a line.
    m.flutter = 0.28f + 0.72f * std::fabs(std::cos(8.0f * t + leaf.phase));
    return m;
}

void DrawVegetationReactionLeaves(const std::shared_ptr<VegetationReactionState>& state, Rectangle view) {
    if (!state || !state->effectsEnabled) return;
    const VegetationReactionState& s = *state;
    // raylib's default texture is a white pixel, so sampling it at its centre shows the plain
    // vertex colours.
    rlSetTexture(rlGetTextureIdDefault());
    rlBegin(RL_TRIANGLES);
    rlNormal3f(0.0f, 0.0f, 1.0f);
    for (const ShedLeaf& leaf : s.leaves) {
        if (leaf.color.a == 0 || (leaf.moss && !drawMossFragments)) continue;
        const ShedLeafMotion m = ShedLeafMotionAt(leaf, s.sceneTime);
        if (!m.live || m.fade < 0.0f) continue;
        const float size = leaf.size;
        const float x = m.position.x, y = m.position.y;
        // Skips leaves outside the view, treating each as a square that reaches size to every
        // side.
        if (x + size < view.x || y + size < view.y || x - size > view.x + view.width ||
            y - size > view.y + view.height) {
            continue;
        }
        const float ca = std::cos(m.angle), sa = std::sin(m.angle);
        // d is half the long axis and n, at right angles to it, half the short one; flutter
        // shortens n alone.
        const core::Vec2 d{size * ca, size * sa};
        const float h = (leaf.moss ? 0.88f : 0.58f) * size * m.flutter;
        const core::Vec2 n{-h * sa, h * ca};
        const auto alpha = static_cast<unsigned char>(static_cast<float>(leaf.color.a) * m.fade);
        const Color full{leaf.color.r, leaf.color.g, leaf.color.b, alpha};
        // Some corners get 76 percent of the colour, which shades the leaf from one edge to the
        // other.
        const Color dim{static_cast<unsigned char>(0.76f * leaf.color.r), static_cast<unsigned char>(0.76f * leaf.color.g),
                        static_cast<unsigned char>(0.76f * leaf.color.b), alpha};
        auto vertex = [](core::Vec2 p, Color c) {
            rlColor4ub(c.r, c.g, c.b, c.a);
            rlTexCoord2f(0.5f, 0.5f);
            rlVertex2f(p.x, p.y);
        };
        auto at = [x, y, d, n](float a, float b) { return core::Vec2{x + a * d.x + b * n.x, y + a * d.y + b * n.y}; };
        if (leaf.moss) {
            // Moss is an uneven four-cornered piece, a leaf a diamond, each made of two triangles.
            // All four triangles turn the same way round; a reversed one would vanish under
            // back-face culling.
            const core::Vec2 p1 = at(-0.65f, -1.0f), p2 = at(-0.7f, 1.0f), p3 = at(1.0f, 0.55f), p4 = at(0.65f, -0.8f);
            vertex(p1, dim), vertex(p2, full), vertex(p3, full);
            vertex(p1, dim), vertex(p3, full), vertex(p4, dim);
        } else {
            vertex(at(-1.0f, 0.0f), dim), vertex(at(0.0f, 1.0f), full), vertex(at(1.0f, 0.0f), full);
            vertex(at(-1.0f, 0.0f), dim), vertex(at(1.0f, 0.0f), full), vertex(at(0.0f, -1.0f), dim);
        }
    }
    rlEnd();
    rlSetTexture(0);
}

// Lists the visible moss fragments at the last prepared time, regardless of the view and of the
// drawing switch.
std::vector<MossFragmentInspection> MossFragmentsForInspection(const std::shared_ptr<VegetationReactionState>& state) {
    std::vector<MossFragmentInspection> out;
    if (!state) return out;
    for (const ShedLeaf& leaf : state->leaves) {
        if (!leaf.moss || leaf.color.a == 0) continue;
        const ShedLeafMotion m = ShedLeafMotionAt(leaf, state->sceneTime);
        if (!m.live || !(m.fade > 0.0f)) continue;
        out.push_back({leaf.origin, m.position, leaf.color, m.fade});
    }
    return out;
}

VegetationReactionStats ReadVegetationReactionStats(const std::shared_ptr<VegetationReactionState>& state) {
    VegetationReactionStats stats;
    if (!state) return stats;
    const VegetationReactionState& s = *state;
    stats.mossAnchors = static_cast<uint32_t>(s.mossAnchors.size());
    // The total includes the moss anchors, so the two figures must not be added.
    stats.anchors = static_cast<uint32_t>(s.foliageAnchors.size()) + stats.mossAnchors;
    for (const ShedLeaf& leaf : s.leaves) {
        if (leaf.color.a == 0) continue;
        const ShedLeafMotion m = ShedLeafMotionAt(leaf, s.sceneTime);
        if (!m.live || !(m.fade > 0.0f)) continue;
        ++stats.liveParticles;
        if (leaf.moss) ++stats.liveMossFragments;
    }
    for (const ReactionEvent& e : s.events) {
        // Computed from the start time with the same bounds as in EventPass, independent of the
        // age stored in the influence.
        const float age = s.sceneTime - e.startTime;
        if (e.alive && age >= 0.0f && age < e.influence.lifetime) ++stats.liveEvents;
    }
    return stats;
}

// Returns the old setting so that the caller can restore it, as the switch outlives the call and
// applies to all states.
bool SetMossFragmentsDrawingForTesting(bool enabled) {
    const bool previous = drawMossFragments;
    drawMossFragments = enabled;
    return previous;
}

}  // namespace infra::render_internal
