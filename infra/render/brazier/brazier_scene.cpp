/*
 * Finds the brazier sprites of a map and builds a copy of its visual in which they sit on
 * light-receiving layers and bring their own lights. ResolveBrazierVisual is the entry point: it
 * hashes the map content, returns the stored result while the key is unchanged, and otherwise runs
 * FindBraziers and then BuildBrazierVisual. The anchors, the copy and the key live in the scene,
 * which the fire and light code read. Without usable braziers the caller's own visual is returned
 * and the anchors stay empty.
 */
#include "infra/render/brazier/brazier_scene.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <type_traits>
#include <utility>

#include "core/game_map.h"
#include "infra/render/cpu_profiler.h"
#include "infra/render/terrain/vector_map_state.h"
#include "infra/render/wide_content_hash.h"
#include "raylib_core/rlgl.h"

namespace infra::render_internal {

// Unloading needs the graphics context, so nothing is released here once the window is closed. The
// default shader belongs to raylib and must not be unloaded.
BrazierFireGpuState::~BrazierFireGpuState() {
    if (!IsWindowReady()) return;
    if (shader.id != 0 && shader.id != rlGetShaderIdDefault()) UnloadShader(shader);
    if (flame.id != 0) UnloadTexture(flame);
    if (fuel.id != 0) UnloadTexture(fuel);
}

const std::vector<BrazierAnchor>& BrazierAnchorsView(const MapVisualRenderState& state) {
    // Allocated once and never freed, so the returned reference stays valid even while other
    // static objects are being destroyed.
    static const std::vector<BrazierAnchor>* const none = new std::vector<BrazierAnchor>();
    return state.brazierScene ? state.brazierScene->anchors : *none;
}

namespace {

constexpr float kDegrees = 3.14159265358979f / 180.0f;
constexpr float kBoundsMargin = 12.0f;
constexpr float kPositionLimit = 100000.0f;
// The artwork's proportions: the bowl and the hearth sit up its vertical
// axis, the flame scales with the sprite from the authored frame.
constexpr float kBowlRise = 0.120155036f;
constexpr float kHearthRise = 0.0852713212f;
constexpr float kSceneFlameWidth = 68.9230804f;
constexpr float kAuthoredWidth = 249.846161f;
constexpr float kAuthoredHeight = 138.92308f;
constexpr float kAuthoredFlameHeight = 82.0f;
constexpr float kAuthoredBaseDepth = 7.5f;
constexpr float kMinLightRadius = 96.0f;
constexpr float kMaxLightRadius = 640.0f;

struct Box {
    float minX, minY, maxX, maxY;
};

// The drawn sprite's box with room to spare; a swaying sprite may turn any way.
Box SpriteBox(const application::MapDecor& decor) {
    const float w = std::fabs(decor.size.x);
    const float h = std::fabs(decor.size.y);
    float halfX = 0.0f;
    float halfY = 0.0f;
    if (decor.sway > 0.0f) {
        // A swaying sprite gets half its diagonal on both axes: 30 by 40 gives 25, plus the margin
        // of 12, so 37.
        halfX = halfY = 0.5f * std::sqrt(w * w + h * h) + kBoundsMargin;
    } else {
        const float theta = decor.rotation * kDegrees;
        const float c = std::fabs(std::cos(theta));
        const float s = std::fabs(std::sin(theta));
        // The box around the turned rectangle: 30 by 40 at 90 degrees gives halfX 20 + 12 = 32 and
        // halfY 15 + 12 = 27.
        halfX = (w * c + h * s) * 0.5f + kBoundsMargin;
        halfY = (w * s + h * c) * 0.5f + kBoundsMargin;
    }
    return Box{decor.position.x - halfX, decor.position.y - halfY, decor.position.x + halfX, decor.position.y + halfY};
}

bool Overlaps(const Box& a, const Box& b) {
    return std::min(a.maxX, b.maxX) > std::max(a.minX, b.minX) && std::min(a.maxY, b.maxY) > std::max(a.minY, b.minY);
}

// A brazier is identified by its layer, asset and exact geometry; opacity, tint and sway are left
// out, so two items stacked on one spot count as one.
bool SamePlacement(const application::MapDecor& a, const application::MapDecor& b) {
    return a.layer == b.layer && a.surface.asset == b.surface.asset && a.position.x == b.position.x &&
           a.position.y == b.position.y && a.size.x == b.size.x && a.size.y == b.size.y && a.rotation == b.rotation &&
           a.flipX == b.flipX && a.flipY == b.flipY;
}

bool MatchesAnchor(const application::MapDecor& decor, const std::vector<BrazierAnchor>& anchors) {
    for (const BrazierAnchor& a : anchors) {
        if (SamePlacement(decor, a.decor)) return true;
    }
    return false;
}

const application::DecorLayer* FindLayer(const application::MapVisual& visual, uint32_t id) {
    for (const application::DecorLayer& layer : visual.layers) {
        if (layer.id == id) return &layer;
    }
    return nullptr;
}

bool IsBrazierItem(const application::MapVisual& visual, const application::MapDecor& d) {
    if (d.surface.asset != kBrazierAssetName) return false;
    // The negated comparisons here and below also hold for NaN, so a number that is not valid
    // rejects the item.
    if (d.sway != 0.0f || !(d.surface.opacity > 0.0f)) return false;
    if (!std::isfinite(d.size.x) || !std::isfinite(d.size.y) || !(d.size.x > 0.0f) || !(d.size.y > 0.0f)) return false;
    if (!std::isfinite(d.rotation)) return false;
    if (!(std::fabs(d.position.x) <= kPositionLimit) || !(std::fabs(d.position.y) <= kPositionLimit)) return false;
    // BuildBrazierVisual relies on this check when it looks the layer up again. Parallax must be 1
    // because anchors are kept in unshifted world coordinates.
    const application::DecorLayer* layer = FindLayer(visual, d.layer);
    if (layer == nullptr || !layer->visible || layer->hiddenInGame || layer->parallax != 1.0f) return false;
    for (const application::MapAsset& asset : visual.assets) {
        if (asset.id == d.surface.asset) return true;
    }
    return false;
}

// Whether a later item or a drawing of the same layer covers a brazier: the
// fire would then burn over what the map meant to hide it.
bool AnyBrazierCovered(const application::MapVisual& visual, const std::vector<BrazierAnchor>& anchors) {
    const std::vector<application::MapDecor>& items = visual.decor;
    for (size_t i = 0; i < items.size(); ++i) {
        if (!MatchesAnchor(items[i], anchors)) continue;
        const Box bounds = SpriteBox(items[i]);
        for (size_t j = i + 1; j < items.size(); ++j) {
            const application::MapDecor& other = items[j];
            if (other.layer != items[i].layer || !(other.surface.opacity > 0.0f)) continue;
            if (MatchesAnchor(other, anchors)) continue;
            if (Overlaps(SpriteBox(other), bounds)) return true;
        }
        for (const application::MapDrawing& drawing : visual.drawings) {
            if (drawing.layer != items[i].layer || drawing.points.empty()) continue;
            Box box{drawing.points[0].x, drawing.points[0].y, drawing.points[0].x, drawing.points[0].y};
            for (const core::Vec2& p : drawing.points) {
                box.minX = std::min(box.minX, p.x);
                box.minY = std::min(box.minY, p.y);
                box.maxX = std::max(box.maxX, p.x);
                box.maxY = std::max(box.maxY, p.y);
            }
            // Half the line width lies on either side of the points: a line from (0, 0) to (100,
            // 0) with width 8 gets a box from -4 to 104 and -4 to 4. Boxes can overlap where the
            // shapes do not, so the test errs towards covered.
            const float grow = 0.5f * drawing.width;
            box = Box{box.minX - grow, box.minY - grow, box.maxX + grow, box.maxY + grow};
            if (Overlaps(box, bounds)) return true;
        }
    }
    return false;
}

// Returns an unused id that is never 0, the value BuildBrazierVisual reads as no receiver yet. Ids
// 1, 2 and 5 give 6. Leaving the highest value out of the maximum keeps largest + 1 from wrapping.
uint32_t FreshLayerId(const std::vector<application::DecorLayer>& layers) {
    uint32_t largest = 0;
    for (const application::DecorLayer& layer : layers) {
        if (layer.id != 0xFFFFFFFFu) largest = std::max(largest, layer.id);
    }
    uint32_t id = std::max<uint32_t>(largest + 1u, 1u);
    for (size_t i = 0; i < layers.size();) {
        if (layers[i].id == id) {
            // After a clash the scan restarts, since an earlier layer may hold the new id. With
            // 0xFFFFFFFE and 0xFFFFFFFF both taken, the id wraps to 1.
            id = id == 0xFFFFFFFFu ? 1u : id + 1u;
            i = 0;
        } else {
            ++i;
        }
    }
    return id;
}

// Feeds the content key the raw bytes of one value or text.
class KeyHash {
public:
    explicit KeyHash(WideContentHash& hash) : hash_(hash) {}
    template <typename T>
    void Add(const T& value) {
        // Raw bytes stand for a value only in types that own no memory; a string would feed its
        // pointer, so it goes through Text. Structures with padding must be added member by
        // member.
        static_assert(std::is_trivially_copyable_v<T>);
        hash_.AddBytes(&value, sizeof value);
    }
    void Text(const std::string& s) { hash_.AddBytes(s.data(), s.size()); }
    void Bytes(const void* data, size_t size) { hash_.AddBytes(data, size); }
    void Point(const core::Vec2& v) {
        Add(v.x);
        Add(v.y);
    }

private:
    WideContentHash& hash_;
};

// A field left out here would let an edit keep the old key, and ResolveBrazierVisual would go on
// returning the earlier copy.
void AddDecor(KeyHash& h, const application::MapDecor& d) {
    h.Add(d.layer);
    h.Text(d.surface.asset);
    h.Point(d.surface.scale);
    h.Point(d.surface.offset);
    h.Add(d.surface.rotation);
    h.Add(d.surface.opacity);
    h.Add(d.surface.tint);
    h.Add(d.surface.enabled);
    h.Point(d.position);
    h.Point(d.size);
    h.Add(d.rotation);
    h.Add(d.sway);
    h.Add(d.flipX);
    h.Add(d.flipY);
    h.Add(d.tag);
}

void AddDrawing(KeyHash& h, const application::MapDrawing& d) {
    h.Add(d.layer);
    h.Add(d.color);
    h.Add(d.width);
    h.Add(d.closed);
    h.Add(d.filled);
    h.Bytes(d.points.data(), d.points.size() * sizeof(core::Vec2));
}

void AddMaterial(KeyHash& h, const application::TerrainMaterial& m) {
    h.Add(m.kind);
    h.Add(m.cellSize);
    h.Add(m.detailEnabled);
    h.Add(m.detailSize);
    h.Add(m.detailStrength);
    h.Add(m.enabled);
    h.Text(m.primaryAsset);
    h.Text(m.secondaryAsset);
    h.Add(m.edgeDepth);
    h.Add(m.spikeSpacing);
    h.Add(m.toneA);
    h.Add(m.toneB);
    h.Add(m.toneC);
    h.Add(m.spikeJitter);
    h.Add(m.seed);
    h.Add(m.color);
}

}  // namespace

namespace detail {

BrazierAnchor BrazierAnchorOf(const application::MapDecor& decor) {
    BrazierAnchor a;
    a.decor = decor;
    const float w = decor.size.x;
    const float h = decor.size.y;
    const float theta = decor.rotation * kDegrees;
    const float c = std::cos(theta);
    const float s = std::sin(theta);
    // y grows downward, so at rotation 0 the up axis is (0, -1); flipY turns it to (0, 1) and puts
    // the bowl below the centre.
    a.axisX = decor.flipX ? core::Vec2{-c, -s} : core::Vec2{c, s};
    a.axisUp = decor.flipY ? core::Vec2{-s, c} : core::Vec2{s, -c};
    // At the authored height of 138.92 the bowl lies 16.7 units up from the sprite's centre and
    // the hearth 11.8 further.
    a.bowlPoint = {decor.position.x + kBowlRise * h * a.axisUp.x, decor.position.y + kBowlRise * h * a.axisUp.y};
    a.hearthPoint = {a.bowlPoint.x + kHearthRise * h * a.axisUp.x, a.bowlPoint.y + kHearthRise * h * a.axisUp.y};
    a.flameWidth = kSceneFlameWidth * w / kAuthoredWidth;
    a.flameHeight = kAuthoredFlameHeight * h / kAuthoredHeight;
    a.baseDepth = kAuthoredBaseDepth * h / kAuthoredHeight;
    // A sprite 249.85 wide gives 4 * 68.92 = 275.7; one 50 wide gives 55.2 and is raised to 96,
    // one 600 wide gives 662 and is cut to 640.
    a.lightRadius = std::clamp(4.0f * a.flameWidth, kMinLightRadius, kMaxLightRadius);
    a.lightColor = kBrazierLightColor;
    a.receiverLayerId = 0;
    return a;
}

std::vector<BrazierAnchor> FindBraziers(const application::MapVisual& visual) {
    std::vector<BrazierAnchor> anchors;
    for (const application::MapDecor& decor : visual.decor) {
        if (!IsBrazierItem(visual, decor) || MatchesAnchor(decor, anchors)) continue;
        // All or nothing: one distinct brazier beyond the limit turns the effect off for the whole
        // map.
        if (anchors.size() == kMaxBraziers) return {};
        anchors.push_back(BrazierAnchorOf(decor));
    }
    // BuildBrazierVisual moves braziers to a layer after their own, so a covered one would come
    // out on top; in that case none is used.
    if (!anchors.empty() && AnyBrazierCovered(visual, anchors)) return {};
    return anchors;
}

// Leaves visual untouched and writes receiverLayerId into each anchor. The anchors must come from
// FindBraziers for the same visual, which guarantees that their source layers exist.
application::MapVisual BuildBrazierVisual(const application::MapVisual& visual, std::vector<BrazierAnchor>& anchors) {
    application::MapVisual copy = visual;
    std::vector<std::pair<uint32_t, uint32_t>> receivers;  // source layer, receiver layer
    for (BrazierAnchor& anchor : anchors) {
        const uint32_t source = anchor.decor.layer;
        uint32_t receiver = 0;
        for (const auto& [from, to] : receivers) {
            if (from == source) receiver = to;
        }
        // The first brazier of a source layer creates the receiver; later ones from that layer
        // share it.
        if (receiver == 0) {
            size_t at = 0;
            while (at < copy.layers.size() && copy.layers[at].id != source) ++at;
            // Starting from a copy of the source layer carries over settings such as its plane and
            // visibility, and inserting it directly after the source keeps the order against the
            // other layers.
            application::DecorLayer layer = copy.layers[at];
            layer.name = kBrazierReceiverLayerName;
            layer.receivesLight = true;
            layer.lightingDetail = true;
            layer.id = FreshLayerId(copy.layers);
            receiver = layer.id;
            copy.layers.insert(copy.layers.begin() + static_cast<std::ptrdiff_t>(at) + 1, std::move(layer));
            receivers.emplace_back(source, receiver);
        }
        anchor.receiverLayerId = receiver;
        for (application::MapDecor& decor : copy.decor) {
            // Exact duplicates of the brazier move along with it. The anchor's own decor keeps the
            // source layer.
            if (SamePlacement(decor, anchor.decor)) decor.layer = receiver;
        }
        struct Light {
            float intensity;
            application::MapLightType type;
            uint32_t layer;
        };
        const Light lights[] = {{1.6875f, application::MapLightType::Halo, 0u},
                                {1.485f, application::MapLightType::Relief, 0u},
                                {1.4175f, application::MapLightType::Halo, receiver}};
        for (const Light& l : lights) {
            application::MapLight light;
            // IsBrazierNativeLight recognises these lights by position, radius and colour, so they
            // must be copied from the anchor unchanged.
            light.position = anchor.hearthPoint;
            light.radius = anchor.lightRadius;
            light.intensity = l.intensity;
            light.color = anchor.lightColor;
            light.enabled = true;
            light.type = l.type;
            light.layer = l.layer;
            light.layerOption = true;
            copy.lights.push_back(light);
        }
    }
    return copy;
}

uint64_t BrazierContentKey(const core::GameMap& map, const application::MapVisual& visual) {
    static CpuScopeSite site{"brazier.content_key"};
    CpuScope scope(site);
    WideContentHash wide;
    KeyHash h(wide);
    // Part of the key because ResolveBrazierVisual looks for braziers in vector mode only.
    h.Add(map.vectorMode);
    const application::TerrainRimStyle& rim = visual.rimStyle;
    h.Add(rim.enabled);
    h.Add(rim.width);
    h.Add(rim.brightness);
    h.Add(rim.minimumShade);
    h.Add(rim.solidColor);
    h.Add(rim.noHookColor);
    h.Add(static_cast<uint64_t>(visual.appearances.size()));
    for (const application::ShapeAppearance& a : visual.appearances) {
        h.Add(a.fillColor);
        h.Text(a.surface.asset);
        h.Point(a.surface.scale);
        h.Point(a.surface.offset);
        h.Add(a.surface.rotation);
        h.Add(a.surface.opacity);
        h.Add(a.surface.tint);
        h.Add(a.surface.enabled);
        h.Add(a.surfaceValue);
        AddMaterial(h, a.material);
        h.Add(a.stoneLink);
    }
    h.Add(static_cast<uint64_t>(visual.assets.size()));
    for (const application::MapAsset& a : visual.assets) {
        h.Text(a.id);
        h.Text(a.name);
        h.Text(a.category);
        h.Text(a.attribution);
        h.Add(a.assetFlag);
        h.Add(a.width);
        h.Add(a.height);
        h.Add(a.crc);
        // The image bytes stand for themselves by their buffer's identity.
        h.Add(reinterpret_cast<uintptr_t>(a.data.get()));
        // A later buffer can land on the same address; its size then helps to tell the two apart.
        if (a.data) h.Add(static_cast<uint64_t>(a.data->size()));
    }
    h.Add(static_cast<uint64_t>(visual.layers.size()));
    for (const application::DecorLayer& l : visual.layers) {
        h.Add(l.id);
        h.Text(l.name);
        h.Add(l.plane);
        h.Add(l.visible);
        h.Add(l.auxiliaryFlag);
        h.Add(l.hiddenInGame);
        h.Add(l.parallax);
        h.Add(l.receivesLight);
        h.Add(l.lightingDetail);
        h.Add(l.lightOpacity);
        h.Add(l.lightGain);
        h.Add(l.lightMix);
        h.Add(l.lightColor);
    }
    HashChunks(wide, visual.decor.size(), [&visual](WideContentHash& chunk, uint64_t i) {
        KeyHash item(chunk);
        AddDecor(item, visual.decor[i]);
    });
    HashChunks(wide, visual.drawings.size(), [&visual](WideContentHash& chunk, uint64_t i) {
        KeyHash item(chunk);
        AddDrawing(item, visual.drawings[i]);
    });
    h.Add(static_cast<uint64_t>(visual.lights.size()));
    for (const application::MapLight& l : visual.lights) {
        h.Point(l.position);
        h.Add(l.radius);
        h.Add(l.intensity);
        h.Add(l.color);
        h.Add(l.layer);
        h.Add(l.enabled);
        h.Add(l.type);
        h.Add(l.layerOption);
    }
    h.Add(visual.customBackground);
    h.Add(visual.backgroundTop);
    h.Add(visual.backgroundBottom);
    h.Text(visual.backgroundImage);
    h.Add(visual.ambience);
    h.Add(visual.ambienceDensity);
    h.Add(visual.ambienceSpeed);
    return wide.Value();
}

}  // namespace detail

// The result refers to the caller's visual or to the scene's copy. A rebuild overwrites that copy,
// so references into its contents must not be kept across a content change.
const application::MapVisual& ResolveBrazierVisual(MapVisualRenderState& state, const core::GameMap& map,
                                                   const application::MapVisual& visual) {
    // Given its own result back, it returns it as is; a rebuild would find the same braziers in
    // the copy and add their lights a second time.
    if (state.brazierScene && &visual == &state.brazierScene->visual) return visual;
    const uint64_t key = detail::BrazierContentKey(map, visual);
    if (!state.brazierScene) {
        state.brazierScene = std::make_shared<BrazierSceneState>();
    } else if (key == state.brazierScene->contentKey) {
        return state.brazierScene->anchors.empty() ? visual : state.brazierScene->visual;
    }
    BrazierSceneState& scene = *state.brazierScene;
    scene.contentKey = key;
    std::vector<BrazierAnchor> anchors;
    if (map.vectorMode) anchors = detail::FindBraziers(visual);
    if (anchors.empty()) {
        // The previous copy stays in scene.visual; empty anchors mark it as not in use.
        scene.anchors.clear();
        return visual;
    }
    // Runs before the anchors are moved into the scene, because the build fills in their receiver
    // layers. fireGpu is not touched, so loaded textures survive a content change.
    scene.visual = detail::BuildBrazierVisual(visual, anchors);
    scene.anchors = std::move(anchors);
    return scene.visual;
}

}  // namespace infra::render_internal
