/*
 * Collects the point lights of one frame into a fixed-size table for the GPU. Builder drops
 * whatever comes after the table is full, so the order of the sources is their priority: the local
 * player, explosions, other players, projectiles, braziers and last the plants. Each source is
 * tested against the visible rectangle before it takes a slot. Plant lights first pass through
 * PlantCandidates, which merges close ones and keeps those nearest to the view centre, so that
 * AddPlantGlow can fade the outermost.
 */
#include "infra/render/world/frame_point_lights.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "application/player_lights.h"
#include "core/game_state.h"
#include "infra/render/brazier/brazier_light.h"
#include "infra/render/brazier/brazier_scene.h"
#include "infra/render/flora/gl/flora_drawing.h"
#include "infra/render/living/living_rules.h"
#include "infra/render/terrain/point_light_gpu.h"
#include "infra/render/state/render_state.h"
#include "infra/render/terrain/vector_map_state.h"
#include "infra/render/vegetation/vegetation_report.h"
#include "infra/render/world/world_scene.h"

namespace infra::render_internal {
namespace {

// The occlusion grid leaves room for a blast light anywhere in view.
static_assert(kExplosionLightRadius <= kWidestPointLightRadius);

constexpr float kExplosionLightPeak = 2.7f;
constexpr float kExplosionDepth = 80.0f;
constexpr float kExplosionScattering = 0.78f;
constexpr float kSurfaceLightDepth = 12.0f;  // projectiles and braziers
constexpr float kBrazierLightShare = 0.945f;
constexpr float kFloraDepth = 28.0f;
constexpr float kFloraScattering = 0.65f;
constexpr float kFloraSurfaceCap = 0.5f;
constexpr float kVegetationLight[3] = {0.69f, 1.0f, 0.82f};
constexpr float kPlantMergeDistanceSquared = 36.0f * 36.0f;
constexpr float kMaxSourceSurfaceRadius = 32.0f;

// One light before it is spread over the parallel arrays of PointLightData. In responses the
// receiver depth comes first and the scattering second.
struct Light {
    Vector2 position{};
    float radius = 0.0f;
    float intensity = 0.0f;
    std::array<float, 3> color{};
    std::array<float, 2> responses{};
    float surfaceRadius = 0.0f;
};

// Keeps a reference to the visible rectangle, which therefore has to outlive the builder.
struct Builder {
    PointLightData data;
    const Rectangle& visible;

    bool Full() const { return data.count >= kMaxPointLights; }
    bool Visible(Vector2 p, float radius) const { return IsVisiblePoint(visible, p, radius); }

    void Add(const Light& light) {
        if (Full()) return;
        // The same index goes into each array, so the entries of one light stay together; the
        // count grows in the same step.
        const auto i = static_cast<size_t>(data.count++);
        data.positions[i] = {light.position.x, light.position.y};
        data.radii[i] = light.radius;
        data.intensities[i] = light.intensity;
        data.colors[i] = light.color;
        data.responses[i] = light.responses;
        data.sourceSurfaceRadii[i] = light.surfaceRadius;
    }
};

std::array<float, 3> ColorwayLight(int colorway) {
    const std::array<uint8_t, 3> rgb = application::ColorwayLightRgb(colorway);
    return {static_cast<float>(rgb[0]) / 255.0f, static_cast<float>(rgb[1]) / 255.0f,
            static_cast<float>(rgb[2]) / 255.0f};
}

// Red sits in the highest byte and the lowest, alpha, is ignored: 0xFF800000 becomes about (1,
// 0.5, 0).
std::array<float, 3> PackedLight(uint32_t rgba) {
    return {static_cast<float>((rgba >> 24) & 0xFFu) / 255.0f, static_cast<float>((rgba >> 16) & 0xFFu) / 255.0f,
            static_cast<float>((rgba >> 8) & 0xFFu) / 255.0f};
}

Light PlayerPointLight(const application::PlayerLight& p) {
    Light light;
    light.position = {p.x, p.y};
    light.radius = p.radius;
    light.intensity = p.intensity;
    light.color = {p.red, p.green, p.blue};
    // A negative scattering tells the shaders to cast the aura's shadow.
    light.responses = {p.receiverDepth, p.aura > 0.0f ? -p.aura : p.scattering};
    return light;
}

// Decides whether the first entry of the player light table is the local player's own. A missing
// component counts as not in play, and the view test uses the general player light radius, not the
// radius of the light itself.
bool LocalPlayerInPlay(const core::GameWorld& world, int slot, const Rectangle& visible) {
    const core::Position* position = world.TryGetPlayerPosition(slot);
    const core::Health* health = world.TryGetPlayerHealth(slot);
    const core::CaptureState* capture = world.TryGetPlayerCapture(slot);
    if (position == nullptr || health == nullptr || capture == nullptr) return false;
    if (!health->alive || capture->isCaptured) return false;
    return IsVisiblePoint(visible, {position->value.x, position->value.y}, application::kPlayerLightRadius);
}

struct PlantCandidate {
    float key = 0.0f;  // squared distance from the view centre
    Light light;
    bool flora = false;
};

// The nearest plant lights to the view centre, sorted by key, with one more
// than the cap kept to fade the last ones out instead of popping them. There
// is room for one at least, so a full list always has a farthest to drop.
struct PlantCandidates {
    explicit PlantCandidates(int cap) : room(static_cast<size_t>(std::clamp(cap, 0, kMaxPlantLights)) + 1) {}

    std::array<PlantCandidate, kMaxPlantLights + 1> items{};
    size_t count = 0;
    size_t room;  // cap + 1

    // Either merges the incoming light into a stored one less than 36 units away or inserts it by
    // key. The list is searched from the view centre outward, so the nearest match to the centre
    // absorbs it. A merge leaves the stored position and key alone, which keeps the list sorted.
    // Offsets of 20 and 25 give 1025, below 1296, and merge; lights exactly 36 apart stay
    // separate.
    void Offer(const PlantCandidate& incoming) {
        for (size_t i = 0; i < count; ++i) {
            PlantCandidate& stored = items[i];
            const float dx = stored.light.position.x - incoming.light.position.x;
            const float dy = stored.light.position.y - incoming.light.position.y;
            if (dx * dx + dy * dy >= kPlantMergeDistanceSquared) continue;
            // The wider radius is kept whichever light wins the rest, so a merged light still
            // covers the larger of the two reaches.
            stored.light.radius = std::max(stored.light.radius, incoming.light.radius);
            const bool stronger = incoming.light.intensity > stored.light.intensity;
            if (incoming.flora) {
                // A flower's own light wins over the vegetation's glow.
                if (!stored.flora || stronger) {
                    stored.light.intensity = incoming.light.intensity;
                    stored.light.color = incoming.light.color;
                    stored.light.responses = incoming.light.responses;
                    stored.light.surfaceRadius = incoming.light.surfaceRadius;
                    stored.flora = true;
                }
            } else if (!stored.flora && stronger) {
                stored.light.intensity = incoming.light.intensity;
                stored.light.color = incoming.light.color;
                stored.light.responses = {0.0f, 0.0f};
                stored.light.surfaceRadius = 0.0f;
            }
            return;
        }
        if (count == room) {
            // Full: the farthest makes way for a nearer one.
            if (!(incoming.key < items[room - 1].key)) return;
            // Lowering the count frees the last slot, and the shift below overwrites the farthest
            // light.
            --count;
        }
        size_t at = count;
        // Farther lights move up one slot until the place is found. Equal keys do not move, so the
        // earlier arrival stays in front.
        while (at > 0 && items[at - 1].key > incoming.key) {
            items[at] = items[at - 1];
            --at;
        }
        items[at] = incoming;
        ++count;
    }
};

// Works in two passes: the candidates in view are gathered and merged, then the nearest go to the
// builder. It returns early when the rules switch plants off or no slot is left.
void AddPlantGlow(Builder& b, const LivingWorldRules& rules, const PlantGlowAnchors& plants) {
    if (!rules.plantLighting || rules.plantMaxVisibleSources <= 0 || !(rules.plantIntensity > 0.0f)) return;
    if (b.data.count > kMaxPointLights - 1) return;
    const int cap = std::min(rules.plantMaxVisibleSources, kMaxPlantLights);
    PlantCandidates list(cap);
    // Distances are measured from the middle of the view and left squared, since they are just
    // compared with each other and with squared limits.
    const Vector2 centre{b.visible.x + b.visible.width * 0.5f, b.visible.y + b.visible.height * 0.5f};
    const auto key = [&](Vector2 p) {
        const float dx = p.x - centre.x;
        const float dy = p.y - centre.y;
        return dx * dx + dy * dy;
    };
    // Flowers are offered before the vegetation, so a glow close to a listed flower joins it and
    // the merged light stands at the flower.
    if (FloraPointLightingForTesting()) {
        const float perStrength = rules.plantIntensity / 0.085f;
        for (const FloraGlowAnchor& anchor : plants.flora) {
            // An anchor with a surface radius gets double strength but is capped. With a
            // plantIntensity of 0.17 perStrength is 2, so a strength of 0.2 gives min(0.5, 0.8) =
            // 0.5 with a surface and 0.4 without.
            const float intensity = anchor.surfaceRadius > 0.0f
                                        ? std::min(kFloraSurfaceCap, perStrength * anchor.strength * 2.0f)
                                        : perStrength * anchor.strength;
            const Vector2 p{anchor.position.x, anchor.position.y};
            // A NaN strength lights nothing and must not take a cluster's place either.
            if (!(intensity > 0.0f) || !b.Visible(p, anchor.radius)) continue;
            PlantCandidate c;
            c.key = key(p);
            c.light = Light{p, anchor.radius, intensity, PackedLight(anchor.color), {kFloraDepth, kFloraScattering},
                            anchor.surfaceRadius};
            c.flora = true;
            list.Offer(c);
        }
    }
    for (const core::Vec2& anchor : plants.vegetation) {
        const Vector2 p{anchor.x, anchor.y};
        if (!b.Visible(p, rules.plantRadiusWorld)) continue;
        PlantCandidate c;
        c.key = key(p);
        c.light = Light{p, rules.plantRadiusWorld, rules.plantIntensity,
                        {kVegetationLight[0], kVegetationLight[1], kVegetationLight[2]}, {0.0f, 0.0f}, 0.0f};
        list.Offer(c);
    }
    // A full list holds one light more than the cap. That last one is not emitted; its key marks
    // the distance at which the others have to reach zero.
    const bool overflow = list.count == list.room;
    const int emitted = overflow ? cap : static_cast<int>(list.count);
    const float cluster = rules.plantClusterWorld * rules.plantClusterWorld;
    for (int i = 0; i < emitted && !b.Full(); ++i) {
        Light light = list.items[static_cast<size_t>(i)].light;
        if (overflow) {
            const float cut = list.items[static_cast<size_t>(cap)].key;
            // With a cap of 3, keys of 100, 400, 900 and 1600 and a cluster of 900, the first two
            // differences exceed 900 and stay at full strength, while the third is scaled by 700 /
            // 900, about 0.78. A light drawing level with the cut thus reaches zero before it
            // loses its place.
            light.intensity *= std::clamp((cut - list.items[static_cast<size_t>(i)].key) / cluster, 0.0f, 1.0f);
        }
        // The fade can bring a light down to zero, and such a light would use up a slot without
        // lighting anything.
        if (!(light.intensity > 0.0f) || !b.Visible(light.position, light.radius)) continue;
        light.surfaceRadius = std::clamp(light.surfaceRadius, 0.0f, kMaxSourceSurfaceRadius);
        b.Add(light);
    }
}

}  // namespace

PointLightData BuildPointLights(const core::GameState& game, const RenderState& state, const Rectangle& visible,
                                int localPlayer, float sceneTime, const LivingWorldRules& rules,
                                const PlantGlowAnchors& plants) {
    Builder b{PointLightData{}, visible};
    const core::GameWorld* world = game.world.get();
    const core::MapBounds view{visible.x, visible.y, visible.x + visible.width, visible.y + visible.height};
    const application::PlayerLightTable players =
        application::BuildPlayerLights(world, localPlayer, view, &state.loadouts, static_cast<double>(sceneTime));

    // The local player's own light, when it is in play, is always the first of
    // the table: it is used up even when it shows nothing.
    int nextPlayer = 0;
    // The table has to hold an entry before the first one is read, and a negative slot means that
    // there is no local player to look for.
    if (world != nullptr && localPlayer >= 0 && localPlayer < kMaxPointLights && players.count > 0 &&
        LocalPlayerInPlay(*world, localPlayer, visible)) {
        const Light own = PlayerPointLight(players.lights[0]);
        if (own.intensity > 0.0f && b.Visible(own.position, own.radius)) b.Add(own);
        nextPlayer = 1;
    }

    for (const ExplosionRenderState& e : state.projectileEffects.explosions) {
        if (b.Full()) break;
        if (!e.active) continue;
        const float t = e.age / kExplosionLightLife;
        // Expired and not yet started records are skipped, and so is a NaN age, which would
        // otherwise pass into the intensity.
        if (!std::isfinite(t) || t < 0.0f || t >= 1.0f) continue;
        Light light;
        // An explosion record holds no drift offset, only its position: the light stands there.
        light.position = {e.position.x, e.position.y};
        if (!b.Visible(light.position, kExplosionLightRadius)) continue;
        light.radius = kExplosionLightRadius;
        // Falls off with the square of the remaining life: halfway through, t = 0.5 leaves 2.7 *
        // 0.25 = 0.675.
        light.intensity = kExplosionLightPeak * (1.0f - t) * (1.0f - t);
        light.color = ColorwayLight(e.colorway);
        light.responses = {kExplosionDepth, kExplosionScattering};
        b.Add(light);
    }

    // Starts behind the local player's entry when that was used above, so the same light is not
    // added twice.
    for (int i = nextPlayer; i < players.count && !b.Full(); ++i) {
        const Light light = PlayerPointLight(players.lights[static_cast<size_t>(i)]);
        if (light.intensity > 0.0f && b.Visible(light.position, light.radius)) b.Add(light);
    }

    for (const core::ProjectileSnapshot& p : game.projectiles) {
        if (b.Full()) break;
        if (!p.active) continue;
        Light light;
        light.position = {p.position.x, p.position.y};
        if (!b.Visible(light.position, kProjectileLightRadius)) continue;
        light.radius = kProjectileLightRadius;
        light.intensity = 1.0f;
        light.responses = {kSurfaceLightDepth, 0.0f};
        light.color = {kNeutralLight[0], kNeutralLight[1], kNeutralLight[2]};
        // The owner id is used as an index into the loadouts, so it is checked first. A projectile
        // with an id out of range, or with skin 0, keeps the neutral colour.
        if (p.ownerId >= 0 && p.ownerId < kMaxPointLights) {
            const uint8_t colorway = state.loadouts[static_cast<size_t>(p.ownerId)].grenadeSkin;
            if (colorway != 0) light.color = ColorwayLight(colorway);
        }
        b.Add(light);
    }

    if (state.vectorMap && !b.Full()) {
        const MapVisualRenderState& visual = state.vectorMap->visualState;
        const float intensity = BrazierFrameLightGain(visual) * kBrazierLightShare;
        for (const BrazierAnchor& anchor : BrazierAnchorsView(visual)) {
            // The intensity is the same for each brazier of the frame, so a zero or NaN value ends
            // the loop instead of skipping one anchor.
            if (b.Full() || !(intensity > 0.0f)) break;
            const Vector2 p{anchor.hearthPoint.x, anchor.hearthPoint.y};
            if (!b.Visible(p, anchor.lightRadius)) continue;
            b.Add(Light{p, anchor.lightRadius, intensity, PackedLight(anchor.lightColor), {kSurfaceLightDepth, 0.0f},
                        0.0f});
        }
    }

    // Plants come last and get just the slots that the other sources left free.
    AddPlantGlow(b, rules, plants);
    return b.data;
}

// Fills in the current living rules and the glow anchors of the loaded map, then calls the
// overload above. Without a vector map the anchors stay empty and the plants add no light.
PointLightData BuildPointLights(const core::GameState& game, const RenderState& state, const Rectangle& visible,
                                int localPlayer, float sceneTime) {
    PlantGlowAnchors plants;
    if (state.vectorMap) {
        plants.flora = FloraGlowAnchorsView(state.vectorMap->visualState);
        plants.vegetation = VegetationGlowAnchorsView(state.vectorMap->visualState);
    }
    return BuildPointLights(game, state, visible, localPlayer, sceneTime, LivingRules(), plants);
}

}  // namespace infra::render_internal
