/*
 * Computes and draws three ambient effects: dust motes lit by map and point lights, spores rising
 * from plants, and soft shadows under robots. For dust and spores, LaunchLivingWorldDust gathers
 * what needs the drawing context on the main thread and starts RunDustFrame, which fills one draw
 * list after another and publishes a stage number after each. The submit functions wait for their
 * stage and draw that list, and FinishLivingWorldDust joins the task before the next frame.
 * DrawLightDust and DrawVegetationSpores run the same computation and drawing in one call.
 * Particle pools, the identity table, receivers and draw lists live in DustRenderState, and a mote
 * budget and evaluation and ray counters are passed from plane to plane. Contact shadows are
 * separate: they probe the map and draw at once.
 */
#include "infra/render/world/living_world_effects.h"

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>

#include "core/components.h"
#include "core/game_world.h"
#include "infra/render/cpu_profiler.h"
#include "infra/render/living/living_rules.h"
#include "infra/render/render_workers.h"
#include "infra/render/terrain/vector_map_state.h"
#include "infra/render/vegetation/vegetation_report.h"
#include "infra/rhi/gl_queries.h"
#include "raylib_core/raymath.h"
#include "raylib_core/rlgl.h"

namespace infra::render_internal {
namespace {

constexpr unsigned int kGlViewport = 0x0BA2;
// Keeps the two kinds of light key apart in a particle's sourceKey. The light at index 4 has key 5
// as a map light, and 5 with this top bit set as a point light, so a remembered key cannot match
// the wrong kind.
constexpr uint64_t kPointLightKeyBit = uint64_t{1} << 63;
constexpr double kTwoPi = 6.283185307179586;
// Polls WaitDustStage makes with a pause before it starts giving up its time slice. Short waits
// then never enter the scheduler.
constexpr int kSpinChecks = 4095;
constexpr uint64_t kGrain = 8;

// Read by DrawMote on the drawing side only; the computed motes are the same either way.
bool compactDust = true;
// Not owned. The pointed-to rules must outlive any frame, including a launched task, that reads
// them through Rules().
const LivingWorldRules* rulesOverride = nullptr;

const LivingWorldRules& Rules() { return rulesOverride ? *rulesOverride : LivingRules(); }

// Each step can be undone, so different inputs give different outputs, and 0 stays 0. The random
// look of dust and spores comes from this hash and not from a generator with state, which is why a
// particle can be rebuilt identically from its cell.
uint32_t Lowbias32(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

// Keeps 24 bits, which a float holds exactly, so the result is in [0, 1): the largest value is
// 16777215 / 16777216 and 1 is never reached. Callers that scale it by a cell size rely on that.
float Frac(uint32_t v) { return static_cast<float>(Lowbias32(v) & 0xFFFFFFu) * (1.0f / 16777216.0f); }

// Conversion to unsigned wraps, so negative cell coordinates can go through the hash
// multiplications without signed overflow.
uint32_t U(int32_t v) { return static_cast<uint32_t>(v); }

// Scales a mote's alpha by how much light the layer's light texture holds at its place against
// what the source alone would give there unblocked. With intensity 1, channel 1 and a mote at half
// the radius, falloff is 0.5 and the expected light 0.25; a stored 0.125 gives half visibility.
// Outside lightBounds nothing is received and the mote disappears. The falloff must stay the same
// curve as SourceWeight, or unblocked motes would be dimmed.
const char* const kVisibilityFragment = R"(#version 330
in vec2 fragTexCoord;
in vec4 fragColor;
out vec4 finalColor;
uniform sampler2D texture0;
uniform sampler2D layerLight;
uniform vec2 worldOrigin;
uniform vec2 worldX;
uniform vec2 worldY;
uniform vec2 viewportOrigin;
uniform vec4 lightBounds;
uniform vec4 dustSource;
uniform float sourceChannel;
void main() {
    vec2 screen = gl_FragCoord.xy - viewportOrigin;
    vec2 world = worldOrigin + worldX * screen.x + worldY * screen.y;
    vec2 uv = (world - lightBounds.xy) / max(lightBounds.zw, vec2(0.001));
    vec3 received = vec3(0.0);
    if (uv.x >= 0.0 && uv.x <= 1.0 && uv.y >= 0.0 && uv.y <= 1.0) {
        received = texture(layerLight, vec2(uv.x, 1.0 - uv.y)).rgb;
    }
    float falloff = max(0.0, 1.0 - length(world - dustSource.xy) / max(dustSource.z, 0.001));
    float expected = max(0.00001, dustSource.w * falloff * falloff * sourceChannel);
    float visibility = clamp(max(received.r, max(received.g, received.b)) / expected, 0.0, 1.0);
    vec4 color = texture(texture0, fragTexCoord) * fragColor;
    finalColor = vec4(color.rgb, color.a * visibility);
}
)";

// raylib hands back its default shader when compiling fails, so a non-zero id alone does not prove
// that the custom shader loaded.
bool ShaderValid(const Shader& shader) { return shader.id != 0 && shader.id != rlGetShaderIdDefault(); }

void LoadVisibilityShader(DustRenderState& dust) {
    // Set before the result is known, so a shader that fails to compile is tried once per state
    // and not again every frame.
    dust.visibilityShaderTried = true;
    dust.visibilityShader = LoadShaderFromMemory(nullptr, kVisibilityFragment);
    if (!ShaderValid(dust.visibilityShader)) {
        TraceLog(LOG_WARNING, "DUST: decor visibility shader unavailable; skipping decor dust");
    }
}

// With a null state the callers share one static instance, so their pools persist between calls as
// well. Otherwise the instance is created on first use; a launch does that on the main thread,
// before the task asks for it.
DustRenderState& DustState(MapVisualRenderState* state) {
    if (state == nullptr) {
        static DustRenderState fallback;
        return fallback;
    }
    if (!state->dust) state->dust = std::make_shared<DustRenderState>();
    return *state->dust;
}

// Also gates the spores, whose alpha is scaled by the same opacity. The comparison is false for a
// NaN opacity.
bool DustWanted(const LivingWorldRules& rules) { return rules.dustEnabled && rules.dustOpacity > 0.0f; }

// Returns min x, min y, max x, max y in world units. All four screen corners are taken because
// under a rotated camera two opposite corners would not enclose the view.
std::array<double, 4> ViewBounds(Camera2D camera) {
    const float w = static_cast<float>(GetScreenWidth());
    const float h = static_cast<float>(GetScreenHeight());
    const Vector2 corners[4] = {GetScreenToWorld2D({0.0f, 0.0f}, camera), GetScreenToWorld2D({w, 0.0f}, camera),
                                GetScreenToWorld2D({0.0f, h}, camera), GetScreenToWorld2D({w, h}, camera)};
    std::array<double, 4> box{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
    for (const Vector2& c : corners) {
        box[0] = std::min<double>(box[0], c.x);
        box[1] = std::min<double>(box[1], c.y);
        box[2] = std::max<double>(box[2], c.x);
        box[3] = std::max<double>(box[3], c.y);
    }
    return box;
}

// Tests the square around the circle, so a light just off a corner of the box may pass without
// touching it. That costs a little work but never drops a light that reaches the view. Touching
// edges count as overlap.
bool CircleOverlaps(core::Vec2 centre, float radius, const std::array<double, 4>& box) {
    return centre.x + radius >= box[0] && centre.x - radius <= box[2] && centre.y + radius >= box[1] &&
           centre.y - radius <= box[3];
}

// The time integral of the wind speed at a home point.
double WindDisplacement(const application::WindSettings& wind, double x0, double y0, double t) {
    // The negated comparison also catches a NaN strength, which would otherwise spread into each
    // particle position.
    if (!wind.enabled || !(wind.strength > 0.0f)) return 0.0;
    const double lambda = wind.wavelengthWorld;
    const double s = wind.speed;
    // The phase of the gusts at this home point: neighbours along x differ by their distance over
    // the wavelength, and y tilts the wave front by a third of that. The modulo keeps the seed's
    // share below about 197, so it does not swamp the position terms.
    const double a = static_cast<double>(wind.seed % 65521u) * 0.003 + x0 / lambda - y0 / (3.0 * lambda);
    // Three sine gusts integrated over time in closed form. Each constant cosine cancels its
    // partner at t = 0, so the displacement starts at zero. Since position depends on t alone and
    // nothing is accumulated, frame rate and skipped frames do not change the path.
    const double gusts = 0.58 * (std::cos(a) - std::cos(0.73 * s * t - a)) / 0.73 +
                         0.28 * (std::cos(-1.6 * a) - std::cos(1.37 * s * t - 1.6 * a)) / 1.37 +
                         0.14 * (std::cos(0.7 * a) - std::cos(2.19 * s * t + 0.7 * a)) / 2.19;
    // The gust part stays bounded however large t grows, while 0.42 * t is the steady drift that
    // keeps increasing. The spawn range in ComputeLightDust splits its estimate into the same two
    // parts, so both places must change together.
    return ((wind.gust / s) * gusts + 0.42 * t) * wind.strength * wind.direction;
}

// Distant layers drift less: parallax 0 gives 0.45, 0.5 gives 0.725 and 1 gives 1. Both ends meet
// the clamped values, so there is no jump at the limits.
float ParallaxDriftFactor(float parallax) {
    if (parallax < 0.0f) return 0.45f;
    if (parallax <= 1.0f) return 0.55f * parallax + 0.45f;
    return 1.0f;
}

// Position is a pure function of seed, cell and time. The home lies inside a 64-unit cell: cellX
// -1 with a fraction of 0.25 gives x = -48. The particle may drift far from that cell, but the
// cell stays its identity.
core::Vec2 DustMotion(const DustParticle& p, float t, const LivingWorldRules& rules) {
    const double x0 = (static_cast<double>(Frac(p.seed)) + p.cellX) * 64.0;
    const double y0 = (static_cast<double>(Frac(p.seed + 1)) + p.cellY) * 64.0;
    const double drift = rules.dustDriftWorld * WindDisplacement(rules.wind, x0, y0, t) * ParallaxDriftFactor(p.parallax);
    // The vertical motion takes no wind and never exceeds 0.65 of dustDriftWorld either way. The
    // spawn search relies on this bound for its rows.
    const double bob = rules.dustDriftWorld * 0.65 * std::sin(Frac(p.seed + 3) * kTwoPi * 1.7 + 0.11 * t);
    return {static_cast<float>(x0 + drift), static_cast<float>(y0 + bob)};
}

// How one light's layer is seen. Layers scroll at their own rate, so each light carries the
// camera, matrix and world bounds for its parallax. When usable is false the light neither lights
// nor spawns dust.
struct SourceView {
    Camera2D camera{};
    Matrix matrix{};
    std::array<double, 4> bounds{};
    DecorReceiverParameters receiver;
    bool usable = true;
    bool useShader = false;
};

// A map light or a point light brought to one form, before BuildSources derives the view and the
// lighting record from it.
struct Candidate {
    core::Vec2 position{0.0f, 0.0f};
    float radius = 0.0f;
    float intensity = 0.0f;
    float parallax = 1.0f;
    std::array<uint8_t, 4> color{};
    bool occlusion = true;
    uint32_t layerId = 0;
    // Index plus one, with kPointLightKeyBit added for point lights. Zero is left free to mean
    // that a particle has no light yet.
    uint64_t key = 0;
};

// Everything one plane's classification reads; the parallel bodies write
// only their own evaluation records.
struct ClassifyContext {
    const core::GameMap* map = nullptr;
    const LivingWorldRules* rules = nullptr;
    const SourceView* views = nullptr;
    const Candidate* candidates = nullptr;
    const DustLightingSource* sources = nullptr;
    uint32_t sourceCount = 0;
    float time = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    // Pointed first at the live particles and then at each spawn batch. It must be set again after
    // the vector behind it is resized, since that can move the storage.
    DustEvaluation* evaluations = nullptr;
};

// Intensity times the squared linear falloff, zero at the rim: intensity 2, radius 100 and
// distance 50 give 2 * 0.25 = 0.5. A radius of 1 or less is treated as 1, which avoids a division
// by zero.
float SourceWeight(const DustLightingSource& source, core::Vec2 p) {
    const float dx = p.x - source.position.x;
    const float dy = p.y - source.position.y;
    const float d = std::sqrt(dx * dx + dy * dy);
    const float f = source.radius > 1.0f ? 1.0f - d / source.radius : 1.0f - d;
    // Written as a negation so that a NaN distance counts as unlit.
    if (!(f > 0.0f)) return 0.0f;
    return source.intensity * f * f;
}

// Stays between 0.56 and 1.0, so twinkling alone never puts a mote out.
float Twinkle(uint32_t seed, float t) {
    return static_cast<float>(std::sin(Frac(seed + 3) * kTwoPi + 0.7 * t) * 0.22 + 0.78);
}

// Does the part of the work that depends on one particle alone: position, solid test, screen test
// and light weights. It writes nothing but its own record, which lets it run in parallel. Rays,
// mote counts and identities are left to the serial pass because they depend on order. Flag bit 1
// means inside solid map, bit 2 means on screen.
void ClassifyOne(const ClassifyContext& ctx, DustEvaluation& ev) {
    DustParticle& p = ev.particle;
    p.position = DustMotion(p, ctx.time, *ctx.rules);
    ev.flags = 0;
    ev.candidateCount = 0;
    ev.candidateOverflow = false;
    ev.twinkle = 0.0f;
    // Only layer 0 shares its space with the map's shapes; dust of decor layers may pass over
    // them.
    if (p.layerId == 0 && ctx.map->CheckPoint(p.position)) ev.flags = 1;
    const SourceView* view = nullptr;
    // Lights with the same layer and parallax key see through the same camera, so the first usable
    // one serves for the screen test.
    for (uint32_t i = 0; i < ctx.sourceCount; ++i) {
        if (ctx.views[i].usable && ctx.sources[i].layerId == p.layerId && ctx.sources[i].parallaxKey == p.parallaxKey) {
            view = &ctx.views[i];
            break;
        }
    }
    // No usable light of its layer is left. Bit 2 stays clear, so the serial pass drops the
    // particle as if it were off screen.
    if (view == nullptr) return;
    const Vector2 screen = Vector2Transform({p.position.x, p.position.y}, view->matrix);
    // Two pixels of margin let a mote whose centre is just outside still show its edge. The
    // negated form rejects NaN coordinates.
    if (!(screen.x >= -2.0f && screen.x <= ctx.width + 2.0f && screen.y >= -2.0f && screen.y <= ctx.height + 2.0f)) {
        return;
    }
    ev.flags |= 2;
    if (ev.flags & 1) return;
    ev.twinkle = Twinkle(p.seed, ctx.time);
    for (uint32_t i = 0; i < ctx.sourceCount; ++i) {
        const DustLightingSource& s = ctx.sources[i];
        if (!s.active || s.layerId != p.layerId || s.parallaxKey != p.parallaxKey) continue;
        const float w = SourceWeight(s, p.position);
        if (!(w > 0.0f)) continue;
        // Eight weights are recorded. A ninth lighting source sets the overflow flag, and
        // EvaluateDustLighting then ignores the record and weighs the sources afresh.
        if (ev.candidateCount == 8) {
            ev.candidateOverflow = true;
            break;
        }
        ev.candidateSource[ev.candidateCount] = static_cast<uint8_t>(i);
        ev.candidateWeight[ev.candidateCount] = w;
        ++ev.candidateCount;
    }
}

void ClassifyRange(void* user, uint64_t begin, uint64_t end) {
    const ClassifyContext& ctx = *static_cast<const ClassifyContext*>(user);
    for (uint64_t i = begin; i < end; ++i) ClassifyOne(ctx, ctx.evaluations[i]);
}

// Rays left for the frame and how many live particles still wait for theirs.
struct RayBudget {
    uint32_t allowance = 0;
    // Each live particle not yet reached holds back one ray, so early particles cannot spend the
    // rays of later ones.
    uint32_t waiting = 0;
    uint32_t spent = 0;
};

// A hit within 2 units of the target counts as clear. Without that tolerance a mote floating right
// against a wall would be darkened by the surface it touches.
bool RayClear(const core::GameMap& map, core::Vec2 from, core::Vec2 to) {
    core::Vec2 hit{0.0f, 0.0f};
    core::Vec2 before{0.0f, 0.0f};
    core::Vec2 normal{0.0f, 0.0f};
    if (map.VectorIntersectLine(from, to, &hit, &before, &normal) == 0) return true;
    const float dx = hit.x - to.x;
    const float dy = hit.y - to.y;
    return dx * dx + dy * dy <= 4.0f;
}

// Refuses once only the reserved rays remain. With 10 rays allowed and 8 particles waiting, two
// rays can be spent, and the next request gets Untested until waiting drops.
DustOcclusion TryRay(const core::GameMap& map, RayBudget& rays, core::Vec2 from, core::Vec2 to) {
    if (rays.allowance <= rays.waiting) return DustOcclusion::Untested;
    --rays.allowance;
    ++rays.spent;
    return RayClear(map, from, to) ? DustOcclusion::Visible : DustOcclusion::Blocked;
}

// Line of sight on the map within the frame's rays, for the lighting.
DustOcclusionTest RayTest(const core::GameMap& map, RayBudget& rays) {
    // Captures both arguments by reference, so the returned test must not outlive the map or the
    // budget it was made from.
    return [&map, &rays](const DustLightingSource& source, core::Vec2 point) {
        return TryRay(map, rays, source.position, point);
    };
}

}  // namespace

// Chooses one primary light that can see the particle, then adds the other visible ones. Kind 0
// means unlit, 1 lit, and 2 undecided because the rays ran out. Callers must keep 0 and 2 apart:
// an unlit live particle is dropped, an undecided one is kept for a later frame.
DustLightingResult EvaluateDustLighting(const DustEvaluation* ev, const DustParticle& p,
                                        const DustLightingSource* sources, uint32_t sourceCount, bool sporeSources,
                                        const DustOcclusionTest& occluded) {
    DustLightingResult result;
    // The weights array has a fixed size and is indexed by source, so the count is cut before any
    // use.
    sourceCount = std::min(sourceCount, kDustSourceLimit);
    std::array<float, kDustSourceLimit> weights{};
    auto matches = [&](const DustLightingSource& s) {
        if (!s.active) return false;
        // Spores take any light of layer 0 at parallax 1, which is key 10000, whatever layer their
        // plant is in.
        if (sporeSources) return s.layerId == 0 && s.parallaxKey == 10000;
        return s.layerId == p.layerId && s.parallaxKey == p.parallaxKey;
    };
    // Reuses the weights from the parallel pass when they are complete. Spores pass no record and
    // always take the other branch.
    if (ev != nullptr && !ev->candidateOverflow && !sporeSources) {
        for (uint32_t c = 0; c < ev->candidateCount; ++c) weights[ev->candidateSource[c]] = ev->candidateWeight[c];
    } else {
        for (uint32_t i = 0; i < sourceCount; ++i) {
            if (matches(sources[i])) weights[i] = SourceWeight(sources[i], p.position);
        }
    }
    int32_t primary = -1;
    for (;;) {
        primary = -1;
        // The light that lit the particle last time is tried first, even if another is now
        // stronger. This stops a mote between two similar lights from switching owner, and so
        // per-light count, from frame to frame.
        for (uint32_t i = 0; i < sourceCount && p.sourceKey != 0; ++i) {
            if (weights[i] > 0.0f && sources[i].eligible && sources[i].key == p.sourceKey) {
                primary = static_cast<int32_t>(i);
                break;
            }
        }
        if (primary < 0) {
            float best = 0.0f;
            for (uint32_t i = 0; i < sourceCount; ++i) {
                // The strict comparison gives equal weights to the lower index, which keeps the
                // choice stable.
                if (weights[i] > best && sources[i].eligible) {
                    best = weights[i];
                    primary = static_cast<int32_t>(i);
                }
            }
        }
        if (primary < 0) return result;  // unlit
        if (!sources[primary].testOcclusion) break;
        const DustOcclusion seen = occluded(sources[primary], p.position);
        // Blocked and unknown must differ here: treating an untested light as blocked would make
        // motes vanish merely because the frame was short of rays.
        if (seen == DustOcclusion::Untested) {
            result.kind = 2;
            return result;
        }
        if (seen == DustOcclusion::Visible) break;
        // A blocked light loses its weight, and the loop looks for the next best. Each pass
        // removes one light, so the loop ends, and the blocked light also stays out of the sum
        // below.
        weights[primary] = 0.0f;
    }
    const DustLightingSource& main = sources[primary];
    result.kind = 1;
    result.primary = primary;
    result.weight = weights[primary];
    result.red = main.red * weights[primary];
    result.green = main.green * weights[primary];
    result.blue = main.blue * weights[primary];
    // Secondary lights need no eligibility, since the per-light limit concerns which light owns a
    // mote and not which ones colour it. One that is blocked or could not be tested adds nothing.
    for (uint32_t i = 0; i < sourceCount; ++i) {
        if (static_cast<int32_t>(i) == primary || !(weights[i] > 0.0f)) continue;
        if (sources[i].testOcclusion && occluded(sources[i], p.position) != DustOcclusion::Visible) continue;
        result.weight += weights[i];
        result.red += sources[i].red * weights[i];
        result.green += sources[i].green * weights[i];
        result.blue += sources[i].blue * weights[i];
    }
    return result;
}

namespace {

// Maps a light channel into a pale range so motes never turn dark. For dust, 0 gives 120 and 255
// gives 255 * 0.52 + 120 = 252 after truncation. The limits passed for out-of-range input match
// these ends, so a change of scale or offset needs new limits too.
uint8_t ChannelByte(float c, float scale, int offset, int below, int above) {
    if (c < 0.0f) return static_cast<uint8_t>(below);
    if (c > 255.0f) return static_cast<uint8_t>(above);
    return static_cast<uint8_t>(static_cast<int>(c * scale + static_cast<float>(offset)));
}

// Caps the upper end only, so callers must pass a non-negative value.
uint8_t AlphaByte(float a) { return a > 1.0f ? 255 : static_cast<uint8_t>(static_cast<int>(a * 255.0f)); }

// Cache key: the vegetation signature when there is one, else the map's
// revision and storage.
void CheckCacheKey(DustRenderState& dust, const core::GameMap& map) {
    const uint64_t signature = dust.frameSignature;
    const std::array<const void*, 2> storage{map.tiles.data(), map.shapes.data()};
    bool valid = dust.cacheValid && signature == dust.cacheSignature;
    // A signature of 0 does not tell maps apart, so the map's revision and the addresses of its
    // tile and shape arrays decide instead.
    if (valid && signature == 0) valid = dust.cacheMapRevision == map.revision && dust.cacheMapStorage == storage;
    if (!valid) {
        // Emptying the pools stops particles of the old map from being carried into the new one.
        // The root count of 0 makes the spore pass rebuild its roots.
        for (DustPool& pool : dust.pools) pool.count = 0;
        dust.sporeRootCount = 0;
        dust.sporeAccents = nullptr;
        dust.sporeAccentCount = 0;
    }
    // Storing the key at once means that the later planes of the same frame find it valid and do
    // not empty the pools again.
    dust.cacheValid = true;
    dust.cacheSignature = signature;
    dust.cacheMapRevision = map.revision;
    dust.cacheMapStorage = storage;
}

// The mask works as a modulo only while kDustIdentitySlots is a power of two.
uint32_t IdentityHash(const DustParticle& p) {
    return Lowbias32(U(p.cellX) * 73856093u ^ U(p.cellY) * 19349663u ^ U(p.slot) * 0x9E3779B9u ^
                     U(p.parallaxKey) * 83492791u ^ p.layerId * 0x85EBCA6Bu) &
           (kDustIdentitySlots - 1);
}

// The whole key is stored and compared, so two particles with the same hash are still told apart.
std::array<uint32_t, 5> IdentityKey(const DustParticle& p) {
    return {U(p.cellX), U(p.cellY), U(p.slot), U(p.parallaxKey), p.layerId};
}

// Empties the identity table without touching its slots: entries stamped with an older generation
// count as free.
void NewIdentityGeneration(DustRenderState& dust) {
    if (++dust.generation == 0) {
        // After the counter wraps, old stamps could equal a new generation, so they are cleared
        // and counting restarts at 1.
        dust.identityGeneration.fill(0);
        dust.generation = 1;
    }
}

// Linear probing. Entries are never removed within a generation, so the first free slot proves
// that the key is absent.
bool IdentityKnown(const DustRenderState& dust, const DustParticle& p) {
    const std::array<uint32_t, 5> key = IdentityKey(p);
    uint32_t h = IdentityHash(p);
    for (uint32_t n = 0; n < kDustIdentitySlots; ++n, h = (h + 1) & (kDustIdentitySlots - 1)) {
        if (dust.identityGeneration[h] != dust.generation) return false;
        if (dust.identityKeys[h] == key) return true;
    }
    return false;
}

void InsertIdentity(DustRenderState& dust, const DustParticle& p) {
    const std::array<uint32_t, 5> key = IdentityKey(p);
    uint32_t h = IdentityHash(p);
    for (uint32_t n = 0; n < kDustIdentitySlots; ++n, h = (h + 1) & (kDustIdentitySlots - 1)) {
        if (dust.identityGeneration[h] != dust.generation) {
            dust.identityGeneration[h] = dust.generation;
            dust.identityKeys[h] = key;
            return;
        }
        if (dust.identityKeys[h] == key) return;
    }
}

// A stride that shares no factor with n visits each index once before repeating. For n = 12 and a
// first guess of 8, the values 8, 9 and 10 share a factor with 12 and 11 is returned. If 64 tries
// fail, 1 is still coprime to any n.
uint64_t FirstCoprime(uint64_t first, uint64_t n) {
    for (uint64_t v = first, tries = 0; tries < 64; ++tries, ++v) {
        if (std::gcd(v, n) == 1) return v;
    }
    return 1;
}

// The finite checks and the bounds keep later cell and camera arithmetic in range. Colour is
// packed with red in the top byte and alpha in the lowest, and a light that is not fully opaque is
// refused.
bool LightValid(const application::MapLight& light) {
    return light.enabled && std::isfinite(light.position.x) && std::isfinite(light.position.y) &&
           std::fabs(light.position.x) <= 100000.0f && std::fabs(light.position.y) <= 100000.0f &&
           std::isfinite(light.radius) && light.radius >= 16.0f && light.radius <= 2048.0f &&
           std::isfinite(light.intensity) && light.intensity > 0.0f && (light.color & 0xFFu) == 0xFFu &&
           static_cast<uint8_t>(light.type) <= 1;
}

const application::DecorLayer* FindLayer(const application::MapVisual& visual, uint32_t id) {
    for (const application::DecorLayer& layer : visual.layers) {
        if (layer.id == id) return &layer;
    }
    return nullptr;
}

// Scaling the target alone makes a layer scroll more slowly: with the camera at x = 1000 and
// parallax 0.5, the layer is viewed at x = 500. Offset and zoom stay those of the scene.
Camera2D LayerCamera(Camera2D camera, float parallax) {
    camera.target.x *= parallax;
    camera.target.y *= parallax;
    return camera;
}

// A map light as a candidate of the plane, or false when it does not light it.
bool MapLightCandidate(const application::MapVisual& visual, size_t index, application::LayerPlane plane,
                       Camera2D camera, Candidate& out) {
    const application::MapLight& light = visual.lights[index];
    if (!LightValid(light)) return false;
    float parallax = 1.0f;
    // Layer 0 is the map itself: it belongs to the terrain plane and keeps parallax 1. Any other
    // layer must exist, be shown in the game and lie in the requested plane.
    if (light.layer == 0) {
        if (plane != application::LayerPlane::Terrain) return false;
    } else {
        const application::DecorLayer* layer = FindLayer(visual, light.layer);
        if (layer == nullptr || !layer->visible || layer->hiddenInGame || layer->plane != plane) return false;
        parallax = layer->parallax;
    }
    // Culled through the layer's own camera, because the scene camera shows a different part of
    // the world for a parallax other than 1.
    if (!CircleOverlaps(light.position, light.radius, ViewBounds(LayerCamera(camera, parallax)))) return false;
    out.position = light.position;
    out.radius = light.radius;
    out.intensity = light.intensity;
    out.parallax = parallax;
    out.color = {static_cast<uint8_t>(light.color >> 24), static_cast<uint8_t>(light.color >> 16),
                 static_cast<uint8_t>(light.color >> 8), 255};
    out.occlusion = light.layerOption;
    out.layerId = light.layer;
    out.key = index + 1;
    return true;
}

bool CandidateTaken(const Candidate* candidates, uint32_t count, uint64_t key) {
    for (uint32_t i = 0; i < count; ++i) {
        if (candidates[i].key == key) return true;
    }
    return false;
}

// Up to 64 map lights: those that lit live particles of the pool first, then
// the rest in index order. Layer lights only when wanted.
uint32_t CollectMapLights(const application::MapVisual& visual, application::LayerPlane plane, Camera2D camera,
                          const DustPool& pool, Candidate* out, bool layerLights) {
    uint32_t count = 0;
    const size_t lightCount = visual.lights.size();
    auto consider = [&](size_t index) {
        if (!layerLights && visual.lights[index].layer != 0) return;
        if (CandidateTaken(out, count, index + 1)) return;
        Candidate candidate;
        if (MapLightCandidate(visual, index, plane, camera, candidate)) out[count++] = candidate;
    };
    // Lights that already own particles are taken first, so the 64-light cap cannot cut them off
    // and make their motes vanish in one frame.
    for (uint32_t i = 0; i < pool.count && count < kDustMapLightLimit; ++i) {
        const uint64_t key = pool.particles[i].sourceKey;
        // Skips particles with no light, those owned by a point light, and keys beyond the current
        // list, which would index past its end.
        if (key == 0 || (key & kPointLightKeyBit) != 0 || key > lightCount) continue;
        consider(static_cast<size_t>(key - 1));
    }
    for (size_t i = 0; i < lightCount && count < kDustMapLightLimit; ++i) consider(i);
    return count;
}

uint8_t UnitByte(float v) {
    if (v < 0.0f) return 0;
    if (v > 1.0f) return 255;
    return static_cast<uint8_t>(static_cast<int>(v * 255.0f));
}

// Appends after the map lights already in out and returns the new total.
uint32_t CollectPointLights(const PointLightData& lights, Camera2D camera, Candidate* out, uint32_t count) {
    const int32_t n = std::min(lights.count, kMaxPointLights);
    const std::array<double, 4> bounds = ViewBounds(camera);
    for (int32_t i = 0; i < n && count < kDustSourceLimit; ++i) {
        const core::Vec2 position{lights.positions[i][0], lights.positions[i][1]};
        const float radius = lights.radii[i];
        const float intensity = lights.intensities[i];
        if (!(radius > 0.0f) || !(intensity > 0.0f) || !CircleOverlaps(position, radius, bounds)) continue;
        Candidate& c = out[count++];
        c = Candidate{};
        c.position = position;
        c.radius = radius;
        c.intensity = intensity;
        c.color = {UnitByte(lights.colors[i][0]), UnitByte(lights.colors[i][1]), UnitByte(lights.colors[i][2]), 255};
        c.occlusion = true;
        // The key follows the slot in the point light list and not the position in out, so culling
        // one light does not renumber the others. A mote recognises its light for as long as that
        // light keeps its slot.
        c.key = (static_cast<uint64_t>(i) + 1) | kPointLightKeyBit;
    }
    return count;
}

// Twelve evaluations per allowed mote, between 128 and 6144: 5 motes give 128, 100 give 1200, and
// from 512 on it is 6144.
uint32_t EvaluationBudget(int m) { return m >= 512 ? 6144u : static_cast<uint32_t>(std::max(128, 12 * m)); }

// The frame gets m rays in total. With m = 200 and 150 already spent by earlier planes, at most 50
// remain. Signed 64-bit arithmetic lets an overspent total end at 0 and not wrap to a huge number.
uint32_t RayAllowance(int m, uint32_t occlusionRays, uint32_t a, uint32_t b) {
    const int64_t left = std::max<int64_t>(0, static_cast<int64_t>(m) - occlusionRays);
    return static_cast<uint32_t>(std::min<int64_t>({left, a, b}));
}

const DustRenderState::LayerReceiver* FindReceiver(const DustRenderState& dust, uint32_t layerId) {
    for (const DustRenderState::LayerReceiver& receiver : dust.layerReceivers) {
        if (receiver.layerId == layerId) return &receiver;
    }
    return nullptr;
}

// On the main thread, before a computation: the receivers of the layers the
// map lights belong to, seen through the scene camera in the viewport, and the
// vegetation signature of the cache key. The receiver read takes the drawing
// state's projection and the decor light planes, which only the main thread
// may touch.
void ReadFrameInputs(DustRenderState& dust, const application::MapVisual& visual, Camera2D camera,
                     MapVisualRenderState* state, const std::array<int32_t, 4>& viewport) {
    dust.frameSignature = state != nullptr ? VegetationGenerationSignature(*state) : 0;
    dust.layerReceivers.clear();
    if (state == nullptr) return;
    const bool shader = ShaderValid(dust.visibilityShader);
    for (const application::MapLight& light : visual.lights) {
        // One receiver serves all the lights of a layer, so the parameters are read once per
        // layer.
        if (light.layer == 0 || FindReceiver(dust, light.layer) != nullptr) continue;
        DustRenderState::LayerReceiver receiver;
        receiver.layerId = light.layer;
        const application::DecorLayer* layer = FindLayer(visual, light.layer);
        if (layer != nullptr && shader &&
            ReadDecorReceiverParameters(*state, *layer, LayerCamera(camera, layer->parallax), viewport[0], viewport[1],
                                        viewport[2], viewport[3], receiver.parameters)) {
            receiver.usable = receiver.parameters.hasLight && receiver.parameters.lightTexture.id != 0;
        }
        // Stored even when unusable, so the layer's other lights do not repeat a read that failed.
        dust.layerReceivers.push_back(receiver);
    }
}

void BuildSources(const Candidate* candidates, uint32_t count, Camera2D camera, MapVisualRenderState* state,
                  const DustRenderState& dust, SourceView* views, DustLightingSource* sources) {
    for (uint32_t i = 0; i < count; ++i) {
        const Candidate& c = candidates[i];
        SourceView& view = views[i];
        view = SourceView{};
        view.camera = LayerCamera(camera, c.parallax);
        view.matrix = GetCameraMatrix2D(view.camera);
        view.bounds = ViewBounds(view.camera);
        // Layer 0, or a missing state, leaves the view usable and without the shader.
        if (c.layerId != 0 && state != nullptr) {
            // A decor layer masks its dust with its baked light map: without
            // one, or without the shader that reads it, its lights give none.
            const DustRenderState::LayerReceiver* receiver = FindReceiver(dust, c.layerId);
            view.usable = receiver != nullptr && receiver->usable;
            view.useShader = view.usable;
            if (view.usable) view.receiver = receiver->parameters;
        }
        DustLightingSource& s = sources[i];
        s = DustLightingSource{};
        s.position = c.position;
        s.radius = c.radius;
        s.intensity = c.intensity;
        s.red = c.color[0];
        s.green = c.color[1];
        s.blue = c.color[2];
        s.key = c.key;
        s.layerId = c.layerId;
        // Rounding to ten-thousandths lets parallax be compared as an integer: 0.35 becomes 3500.
        // The same number is part of a particle's identity.
        s.parallaxKey = static_cast<int32_t>(std::lroundf(c.parallax * 10000.0f));
        s.active = view.usable;
        // Rays run against the map's shapes, which do not stand in a decor layer's space. Those
        // lights are masked by the shader when their motes are drawn.
        s.testOcclusion = c.layerId == 0 ? c.occlusion : false;
    }
}

// The working set of one plane or of the spores.
struct PlaneWork {
    std::array<Candidate, kDustSourceLimit> candidates{};
    std::array<SourceView, kDustSourceLimit> views{};
    std::array<DustLightingSource, kDustSourceLimit> sources{};
};

// The same order indexes the pools, the draw lists and the profiler sites: background 0, terrain
// 1, foreground 2. Pool 3 belongs to the spores.
int PlaneIndex(application::LayerPlane plane) { return static_cast<int>(plane); }

// Counts a particle that is kept but not drawn against the light that last lit it. Without this
// the spawn pass would fill its place, and the light would be over its limit when the particle
// shows again.
void ReserveRoom(DustPlaneDraw& draw, const DustLightingSource* sources, uint32_t count, uint64_t key,
                 uint32_t perLight) {
    if (key == 0) return;
    for (uint32_t i = 0; i < count; ++i) {
        if (sources[i].key == key) {
            if (draw.sourceMotes[i] < perLight) ++draw.sourceMotes[i];
            return;
        }
    }
}

// Turns a lit dust particle into a mote; false when too faint to draw.
bool EmitDustMote(const DustLightingResult& lit, const DustEvaluation* ev, DustParticle& p,
                  const DustLightingSource* sources, const SourceView* views, float time,
                  const LivingWorldRules& rules, DustPlaneDraw& draw) {
    // The square root lifts weak light: a weight of 0.125 gives half alpha, and 0.5 or more gives
    // the full opacity.
    const float w2 = 2.0f * lit.weight;
    float alpha = rules.dustOpacity * (w2 < 0.0f ? 0.0f : std::min(1.0f, std::sqrt(w2)));
    // Uses the twinkle of the parallel pass if that pass got far enough to compute it; for a
    // record with other flags it is still 0.
    alpha *= (ev != nullptr && (ev->flags & 2) && !(ev->flags & 1)) ? ev->twinkle : Twinkle(p.seed, time);
    alpha *= p.fade;
    float parallax = p.parallax;
    // Depth dims from 1.0 at parallax 1 to 0.65 at parallax 0. Negative values look like 0, and
    // values above 1 like 1.
    if (parallax < 0.0f) {
        alpha *= 0.65f;
        parallax = 0.0f;
    } else if (parallax > 1.0f) {
        parallax = 1.0f;
    } else {
        alpha *= 0.35f * parallax + 0.65f;
    }
    // Returns before any count, key or draw entry is written, so a rejected mote leaves no trace
    // in the draw list.
    if (alpha < 0.018f) return false;
    const DustLightingSource& primary = sources[lit.primary];
    // Remembered so that the next frame tries this light first.
    p.sourceKey = primary.key;
    ++draw.sourceMotes[lit.primary];
    // Does not check the list's size; both callers test moteCount against kDustMoteLimit first.
    DustMote& mote = draw.motes[draw.moteCount++];
    if (lit.weight == 0.0f) {
        mote.color = {120, 120, 120, AlphaByte(alpha)};
    } else {
        // Dividing by the summed weight gives the mean colour of the lights. Brightness is carried
        // by alpha alone.
        mote.color = {ChannelByte(lit.red / lit.weight, 0.52f, 120, 120, 252),
                      ChannelByte(lit.green / lit.weight, 0.52f, 120, 120, 252),
                      ChannelByte(lit.blue / lit.weight, 0.52f, 120, 120, 252), AlphaByte(alpha)};
    }
    const float zoom = views[lit.primary].camera.zoom;
    // The second value keeps a mote at least 0.8 pixels in radius: at zoom 0.5 that is 1.6 world
    // units. From zoom 0.25 downwards it stops growing at 3.2, which is 0.8 / 0.25.
    mote.radius = std::max((Frac(p.seed + 7) * 0.4f + 0.9f) * (0.2f * parallax + 0.8f), zoom > 0.25f ? 0.8f / zoom : 3.2f);
    mote.position = {p.position.x, p.position.y};
    mote.source = lit.primary;
    return true;
}

// Called again before each particle, because the one before may have filled a light.
void MarkEligible(DustLightingSource* sources, uint32_t count, const DustPlaneDraw& draw, uint32_t perLight) {
    for (uint32_t i = 0; i < count; ++i) sources[i].eligible = draw.sourceMotes[i] < perLight;
}

// One plane of light dust: re-evaluate the live particles, spawn new ones in
// the visible part of every light, write the draw list.
// The foreground plane is not timed: its few motes cost next to nothing.
CpuScopeSite collectSites[3] = {{"dust.bg.collect"}, {"dust.terrain.collect"}, CpuScopePlaceholder()};
CpuScopeSite generateSites[3] = {{"dust.bg.generate"}, {"dust.terrain.generate"}, CpuScopePlaceholder()};

void ComputeLightDust(const core::GameMap& map, const application::MapVisual& visual, Camera2D camera, float time,
                      application::LayerPlane plane, const PointLightData& lights, uint32_t& budget,
                      LivingWorldStats& stats, MapVisualRenderState* state, DustPlaneDraw& draw) {
    // Cleared before the early returns, so a plane that computes nothing also draws nothing and
    // not the previous frame's list.
    draw.sourceCount = 0;
    draw.moteCount = 0;
    const LivingWorldRules& rules = Rules();
    if (!DustWanted(rules) || budget == 0) return;
    CpuScope collect(collectSites, PlaneIndex(plane));
    DustRenderState& dust = DustState(state);
    CheckCacheKey(dust, map);

    // Splits the mote limit between the planes. With 200 allowed, the foreground gets 25, the
    // background 50, and 125 remain; if spores may use 40 of these, terrain dust gets 85. The
    // spore pass works out the same remainder from m.
    const int m = std::max(0, rules.dustMaxVisible);
    const int e = m / 8;
    const int q = m / 4;
    const int r = m - q - e;
    const int s = std::min(rules.sporesEnabled ? std::max(0, rules.sporesMaxVisible) : 0, r);
    const int cap = plane == application::LayerPlane::Background ? q
                    : plane == application::LayerPlane::Terrain  ? r - s
                                                                 : e;
    DustPool& pool = dust.pools[PlaneIndex(plane)];
    pool.target = static_cast<uint32_t>(std::min<int64_t>({512, budget, std::max(0, cap)}));
    const uint32_t perLight = static_cast<uint32_t>(std::max(0, rules.dustPerLight));

    // Reused between calls on a thread, which keeps these large arrays off the stack. Nothing in
    // it may be relied on after the function returns.
    static thread_local PlaneWork work;
    uint32_t count = CollectMapLights(visual, plane, camera, pool, work.candidates.data(), true);
    // Point lights have no layer, so they light the terrain plane alone.
    if (plane == application::LayerPlane::Terrain) count = CollectPointLights(lights, camera, work.candidates.data(), count);
    // Without a light no particle could be shown, so the pool is emptied at once.
    if (count == 0) {
        pool.count = 0;
        return;
    }
    BuildSources(work.candidates.data(), count, camera, state, dust, work.views.data(), work.sources.data());
    for (uint32_t i = 0; i < count; ++i) draw.sourceMotes[i] = 0;

    // Attempts are counted per plane, while stats.evaluations runs on through the planes of the
    // frame, so one plane cannot use up the whole frame by itself.
    const uint32_t attemptLimit = 12 * pool.target;
    const uint32_t evaluationBudget = EvaluationBudget(m);
    RayBudget rays;
    rays.allowance = RayAllowance(m, stats.occlusionRays, budget, budget);
    const DustOcclusionTest rayTest = RayTest(map, rays);
    uint32_t attempts = 0;
    collect.Stop();
    CpuScope generate(generateSites, PlaneIndex(plane));

    ClassifyContext ctx;
    ctx.map = &map;
    ctx.rules = &rules;
    ctx.views = work.views.data();
    ctx.candidates = work.candidates.data();
    ctx.sources = work.sources.data();
    ctx.sourceCount = count;
    ctx.time = time;
    ctx.width = static_cast<float>(GetScreenWidth());
    ctx.height = static_cast<float>(GetScreenHeight());

    // Live particles.
    if (dust.evaluations.size() < pool.count) dust.evaluations.resize(pool.count);
    // Works on copies. The pool keeps the old values until the serial pass decides, which is what
    // allows a particle to be carried over unchanged.
    for (uint32_t i = 0; i < pool.count; ++i) dust.evaluations[i].particle = pool.particles[i];
    ctx.evaluations = dust.evaluations.data();
    RenderParallelFor(pool.count, kGrain, &ClassifyRange, &ctx);
    uint32_t kept = 0;
    rays.waiting = pool.count;
    // Compacts the pool in place: kept never passes i, so no unread particle is overwritten.
    // Particles left over once the target is reached are dropped.
    for (uint32_t i = 0; i < pool.count && kept < pool.target; ++i) {
        // Releases the ray held back for this particle just before its own turn.
        --rays.waiting;
        DustEvaluation& ev = dust.evaluations[i];
        if (attempts < attemptLimit && stats.evaluations < evaluationBudget && draw.moteCount < kDustMoteLimit) {
            ++attempts;
            ++stats.evaluations;
            // Off screen or inside solid map: the particle leaves the pool, and its cell can spawn
            // it again later.
            if (!(ev.flags & 2) || (ev.flags & 1)) continue;
            DustParticle p = ev.particle;
            MarkEligible(work.sources.data(), count, draw, perLight);
            DustLightingResult lit = EvaluateDustLighting(&ev, p, work.sources.data(), count, false, rayTest);
            if (lit.kind == 0) continue;
            if (lit.kind == 1 &&
                !EmitDustMote(lit, &ev, p, work.sources.data(), work.views.data(), time, rules, draw)) {
                // Too faint to draw is handled like undecided, so a mote near the threshold keeps
                // its place and does not leave and respawn.
                lit.kind = 2;
            }
            if (lit.kind == 2) ReserveRoom(draw, work.sources.data(), count, p.sourceKey, perLight);
            pool.particles[kept++] = p;
        } else {
            ReserveRoom(draw, work.sources.data(), count, pool.particles[i].sourceKey, perLight);
            // Out of budget: the particle stays as it was, undrawn, and waits for a frame with
            // room.
            pool.particles[kept++] = pool.particles[i];
        }
    }
    pool.count = kept;
    // The loop can stop early with particles still counted as waiting. Left in place, that count
    // would hold rays back from the spawn pass.
    rays.waiting = 0;

    // Identities of the kept particles.
    NewIdentityGeneration(dust);
    // Spawning walks the same cells these particles came from, so without this it would create
    // them a second time.
    for (uint32_t i = 0; i < pool.count; ++i) InsertIdentity(dust, pool.particles[i]);

    // Spawning, light by light.
    for (uint32_t si = 0; si < count; ++si) {
        if (pool.count >= pool.target || stats.evaluations >= evaluationBudget || attempts >= attemptLimit) break;
        if (!work.views[si].usable || draw.sourceMotes[si] >= perLight) continue;
        const Candidate& c = work.candidates[si];
        const std::array<double, 4>& vb = work.views[si].bounds;
        // The part of the light's bounding square that is in view, in the light's own layer. Motes
        // elsewhere could not be seen.
        const double minX = std::max<double>(c.position.x - c.radius, vb[0]);
        const double minY = std::max<double>(c.position.y - c.radius, vb[1]);
        const double maxX = std::min<double>(c.position.x + c.radius, vb[2]);
        const double maxY = std::min<double>(c.position.y + c.radius, vb[3]);
        if (!(minX <= maxX && minY <= maxY)) continue;
        const double d = rules.dustDriftWorld * ParallaxDriftFactor(c.parallax);
        double mean = 0.0;
        double swing = 0.0;
        const application::WindSettings& wind = rules.wind;
        if (wind.enabled && wind.strength > 0.0f) {
            // The steady part of WindDisplacement, the same for each particle of this parallax.
            // Subtracting it turns a visible place into the home it drifted from.
            mean = time * wind.direction * wind.strength * 0.42 * d;
            // The most the gusts can add. 1.0628 is 0.58 / 0.73 + 0.28 / 1.37 + 0.14 / 2.19, and
            // the 2 is there because a difference of two cosines reaches at most 2. The search is
            // widened by this much on both sides.
            swing = 2.0 * std::fabs(wind.direction * wind.strength * wind.gust / std::max(0.05f, wind.speed)) *
                    1.0628270506282704 * d;
        }
        // The bob's amplitude plus a small margin.
        const double my = std::fabs(rules.dustDriftWorld) * 0.65 + 2.0;
        // The clamp bounds the cell numbers, so they fit 32 bits and the product of columns, rows
        // and slots fits 64.
        auto cell = [](double v) { return static_cast<int64_t>(std::clamp(std::floor(v / 64.0), -1e8, 1e8)); };
        const int64_t cx0 = cell(minX - mean - swing - 2.0);
        const int64_t cx1 = cell(maxX - mean + swing + 2.0);
        const int64_t cy0 = cell(minY - my);
        const int64_t cy1 = cell(maxY + my);
        const uint64_t columns = static_cast<uint64_t>(cx1 - cx0 + 1);
        const uint64_t rows = static_cast<uint64_t>(cy1 - cy0 + 1);
        // Four possible motes per cell, so n is at least 4 and the modulo operations below never
        // divide by zero.
        const uint64_t n = columns * rows * 4;
        const int32_t pk = work.sources[si].parallaxKey;
        // Starts at a hashed place, so the first motes found are not bunched in the top left
        // corner of the light.
        const uint64_t start =
            Lowbias32(U(static_cast<int32_t>(cx0)) * 73856093u ^ U(static_cast<int32_t>(cy0)) * 19349663u ^ U(pk)) % n;
        const uint64_t stride = FirstCoprime(Lowbias32(U(pk) ^ 0xA33F1u) % n + 1, n);
        const uint32_t room = perLight - draw.sourceMotes[si];
        // The first two differences cannot wrap, because the loop head has already left when
        // either limit was reached. A room of 5 motes allows at least 128 tries and a room of 20
        // allows 240, within the other limits.
        const uint64_t allowed = std::min<uint64_t>({attemptLimit - attempts, evaluationBudget - stats.evaluations,
                                                     std::max<uint64_t>(128, 12ull * room), n});
        uint64_t k = 0;
        uint32_t fresh = 0;
        // Batches double from 128, so a light that fills quickly classifies few surplus
        // candidates, while a sparse one still gets large parallel batches.
        uint64_t batch = 128;
        bool done = false;
        while (k < allowed && !done) {
            const uint64_t size = std::min(batch, allowed - k);
            if (dust.candidates.size() < size) dust.candidates.resize(size);
            for (uint64_t j = 0; j < size; ++j) {
                // Step number times stride can exceed 64 bits before the modulo, hence the 128-bit
                // arithmetic.
                const uint64_t index =
                    static_cast<uint64_t>((static_cast<unsigned __int128>(start) +
                                           static_cast<unsigned __int128>(k + j) * stride) % n);
                // An index is 4 * (row * columns + column) + slot. With 3 columns, index 22 is
                // slot 2 of cell 5, which is column 2 of row 1.
                const uint64_t cellNumber = index / 4;
                DustParticle p;
                p.cellX = static_cast<int32_t>(cx0 + static_cast<int64_t>(cellNumber % columns));
                p.cellY = static_cast<int32_t>(cy0 + static_cast<int64_t>(cellNumber / columns));
                p.slot = static_cast<int32_t>(index % 4);
                p.parallaxKey = pk;
                p.layerId = c.layerId;
                // Built from the identity fields alone, so a mote that left the view returns with
                // the same path, size and twinkle.
                p.seed = Lowbias32(U(pk) * 83492791u ^ Lowbias32(c.layerId) ^ U(p.slot) * 0x9E3779B9u ^
                                   U(p.cellX) * 73856093u ^ U(p.cellY) * 19349663u);
                p.parallax = c.parallax;
                // Wipes what the previous batch left in the record.
                dust.candidates[j] = DustEvaluation{};
                dust.candidates[j].particle = p;
            }
            ctx.evaluations = dust.candidates.data();
            RenderParallelFor(size, kGrain, &ClassifyRange, &ctx);
            // Serial and in index order again, so the outcome does not depend on how the workers
            // shared the batch.
            for (uint64_t j = 0; j < size; ++j) {
                ++k;
                ++attempts;
                ++stats.evaluations;
                DustEvaluation& ev = dust.candidates[j];
                // The identity test catches live particles and also those spawned a moment ago for
                // another light of the same layer and parallax.
                if ((ev.flags & 2) && !(ev.flags & 1) && !IdentityKnown(dust, ev.particle) &&
                    draw.moteCount < kDustMoteLimit) {
                    DustParticle p = ev.particle;
                    MarkEligible(work.sources.data(), count, draw, perLight);
                    const DustLightingResult lit =
                        EvaluateDustLighting(&ev, p, work.sources.data(), count, false, rayTest);
                    // Unlike a live particle, a new one that is undecided or too faint is not
                    // stored.
                    if (lit.kind == 1 &&
                        EmitDustMote(lit, &ev, p, work.sources.data(), work.views.data(), time, rules, draw)) {
                        pool.particles[pool.count++] = p;
                        InsertIdentity(dust, p);
                        // A candidate found for this light may be owned by a stronger one. It then
                        // counts towards that light and leaves this one's room open.
                        if (lit.primary == static_cast<int32_t>(si)) ++fresh;
                    }
                }
                if (fresh >= room || pool.count >= pool.target) {
                    done = true;
                    break;
                }
            }
            batch *= 2;
        }
    }

    // Reported so that the planes computed after this one get that many fewer rays.
    stats.occlusionRays += rays.spent;
    draw.sourceCount = count;
    for (uint32_t i = 0; i < count; ++i) {
        const Candidate& c = work.candidates[i];
        // Copied out because the next plane reuses the working set while the main thread may
        // already be drawing this list.
        DustSourceDraw& out = draw.sources[i];
        out.dustSource = {c.position.x, c.position.y, c.radius, c.intensity};
        out.channel = c.color;
        out.useShader = work.views[i].useShader;
        out.camera = work.views[i].camera;
        out.receiver = work.views[i].receiver;
    }
    // Later planes share what is left, and the minimum keeps the unsigned budget from wrapping.
    budget -= std::min(budget, draw.moteCount);
    stats.dustMotes += draw.moteCount;
}

// Spores -------------------------------------------------------------------

void RebuildSporeRoots(DustRenderState& dust, const std::vector<BotanicalAccent>& accents) {
    dust.sporeRootCount = 0;
    // The address and size tell the next frame whether it was given the same accents.
    dust.sporeAccents = accents.data();
    dust.sporeAccentCount = accents.size();
    for (size_t i = 0; i < accents.size() && dust.sporeRootCount < kSporeRootLimit; ++i) {
        const core::Vec2 p = accents[i].position;
        const uint32_t h = Lowbias32(U(static_cast<int32_t>(p.x * 4.0f)) * 73856093u ^
                                     U(static_cast<int32_t>(p.y * 4.0f)) * 19349663u);
        // Keeps about one accent in seven. The hash depends on the position alone, so the same
        // plants release spores after each rebuild.
        if (h % 7 != 0) continue;
        DustRenderState::SporeRoot& root = dust.sporeRoots[dust.sporeRootCount++];
        // Floor and not truncation: x = -10 belongs to cell -1, as in the visible cell range the
        // spawn loop walks.
        root.cellX = static_cast<int32_t>(std::floor(p.x / 256.0f));
        root.cellY = static_cast<int32_t>(std::floor(p.y / 256.0f));
        root.accentIndex = i;
        root.hash = h;
    }
    // Ordered by cell so that the spawn loop can find a cell's roots by binary search. The
    // comparison there must use the same order.
    std::sort(dust.sporeRoots.begin(), dust.sporeRoots.begin() + dust.sporeRootCount,
              [](const DustRenderState::SporeRoot& a, const DustRenderState::SporeRoot& b) {
                  if (a.cellX != b.cellX) return a.cellX < b.cellX;
                  if (a.cellY != b.cellY) return a.cellY < b.cellY;
                  return a.hash < b.hash;
              });
}

// Like dust, a spore is a pure function of seed and time, so nothing is integrated from frame to
// frame.
void SporeMotion(DustParticle& p, float t, const LivingWorldRules& rules) {
    // Where the spore is in its 24 s life, 0..1, offset per seed.
    const double cycle = static_cast<double>(t) / 24.0 + Frac(p.seed + 3);
    const double phase = cycle - std::floor(cycle);
    // Fades from 0 through 1 at mid-life and back to 0, which hides the jump from the top of the
    // path back to the plant.
    p.fade = static_cast<float>(std::sin(3.141592653589793 * phase));
    const double sway = 0.16 * WindDisplacement(rules.wind, p.home.x, p.home.y, t);
    // Wind shifts the phase of the sway and not the position, so a spore stays within 11 units of
    // its root sideways and rises from 6 to 32 units above it. The spawn range uses exactly these
    // limits.
    p.position = {static_cast<float>(p.home.x + 11.0 * std::sin(Frac(p.seed + 7) * 6.28 + sway)),
                  static_cast<float>(p.home.y - 6.0 - 26.0 * phase)};
}

bool SporeVisible(const core::GameMap& map, const application::MapVisual& visual, const DustParticle& p,
                  const Matrix& matrix, float width, float height) {
    const application::DecorLayer* layer = FindLayer(visual, p.layerId);
    // Spores are drawn through the scene camera, which matches a layer only at parallax 1.
    if (layer == nullptr || !layer->visible || layer->hiddenInGame || layer->parallax != 1.0f ||
        layer->plane != application::LayerPlane::Terrain) {
        return false;
    }
    // Near the ends of its life a spore is too faint to count. A live one leaves the pool here and
    // can be spawned again in its next cycle.
    if (!(p.fade >= 0.05f)) return false;
    const Vector2 screen = Vector2Transform({p.position.x, p.position.y}, matrix);
    if (!(screen.x >= -2.0f && screen.x <= width + 2.0f && screen.y >= -2.0f && screen.y <= height + 2.0f)) {
        return false;
    }
    return !map.CheckPoint(p.position);
}

// Compares the same five fields as IdentityKey. Spores are not entered in the identity table, so
// their pool is searched directly.
bool SameIdentity(const DustParticle& a, const DustParticle& b) {
    return a.cellX == b.cellX && a.cellY == b.cellY && a.slot == b.slot && a.parallaxKey == b.parallaxKey &&
           a.layerId == b.layerId;
}

void EmitSporeMote(const DustLightingResult& lit, DustParticle& p, const DustLightingSource* sources, float zoom,
                   const LivingWorldRules& rules, SporeDraw& draw) {
    // Stored even when the draw list is full, so the spore keeps its light.
    p.sourceKey = sources[lit.primary].key;
    if (draw.moteCount > 511) return;
    const float w = lit.weight;
    const float red = w > 0.0f ? lit.red / w : 0.0f;
    const float green = w > 0.0f ? lit.green / w : 0.0f;
    const float blue = w > 0.0f ? lit.blue / w : 0.0f;
    // The same brightness curve as dust at three quarters of the strength, times the life fade.
    const float a = 0.75f * rules.dustOpacity * (2.0f * w > 1.0f ? 1.0f : std::sqrt(std::max(0.0f, 2.0f * w))) * p.fade;
    SporeMote& mote = draw.motes[draw.moteCount++];
    mote.position = {p.position.x, p.position.y};
    mote.color = {ChannelByte(red, 0.28f, 140, 140, 211), ChannelByte(green, 0.28f, 156, 156, 227),
                  ChannelByte(blue, 0.28f, 128, 128, 199), AlphaByte(a)};
    mote.radius = zoom <= 0.25f ? 3.2f : std::max(0.95f, 0.8f / zoom);
}

void ComputeVegetationSpores(const core::GameMap& map, const application::MapVisual& visual,
                             const std::vector<BotanicalAccent>& accents, Camera2D camera, float time,
                             const PointLightData& lights, uint32_t& budget, LivingWorldStats& stats,
                             MapVisualRenderState* state, SporeDraw& draw) {
    draw.active = false;
    draw.moteCount = 0;
    const LivingWorldRules& rules = Rules();
    if (!DustWanted(rules) || !rules.sporesEnabled || budget == 0 || rules.sporesMaxVisible <= 0) return;
    static CpuScopeSite collectSite{"spores.collect"};
    static CpuScopeSite generateSite{"spores.generate"};
    CpuScope collect(collectSite);
    DustRenderState& dust = DustState(state);
    CheckCacheKey(dust, map);
    const int m = std::max(0, rules.dustMaxVisible);
    DustPool& pool = dust.pools[3];
    // Limited by the rule, by 512, by the frame's remaining motes and by what the background and
    // foreground shares leave: 200 - 25 - 50 = 125 for a limit of 200.
    pool.target = static_cast<uint32_t>(
        std::max<int64_t>(0, std::min<int64_t>({rules.sporesMaxVisible, std::min<int64_t>(512, budget), m - m / 8 - m / 4})));
    if (dust.sporeRootCount == 0 || dust.sporeAccents != accents.data() || dust.sporeAccentCount != accents.size()) {
        RebuildSporeRoots(dust, accents);
    }

    // Lights without a layer that lit live spores first, then the rest, then point lights.
    static thread_local PlaneWork work;
    uint32_t count = CollectMapLights(visual, application::LayerPlane::Terrain, camera, pool, work.candidates.data(), false);
    count = CollectPointLights(lights, camera, work.candidates.data(), count);
    if (dust.sporeRootCount == 0 || count == 0) {
        pool.count = 0;
        return;
    }
    collect.Stop();
    CpuScope generate(generateSite);
    BuildSources(work.candidates.data(), count, camera, state, dust, work.views.data(), work.sources.data());
    // Spores have no limit per light, so no source is ever closed to them.
    for (uint32_t i = 0; i < count; ++i) work.sources[i].eligible = true;

    const uint32_t sporeMax = static_cast<uint32_t>(rules.sporesMaxVisible);
    RayBudget rays;
    rays.allowance = RayAllowance(m, stats.occlusionRays, pool.target, budget);
    const DustOcclusionTest rayTest = RayTest(map, rays);
    // For 40 spores and a target of 40 this is the smaller of 480 and 320. The floor of 32 in the
    // second term gives small limits a fair number of tries.
    const uint32_t attemptLimit = std::min(12 * pool.target, std::max(32u, 8 * sporeMax));
    const uint32_t evaluationBudget = EvaluationBudget(m);
    draw.active = true;
    draw.camera = camera;
    const Matrix matrix = GetCameraMatrix2D(camera);
    const float width = static_cast<float>(GetScreenWidth());
    const float height = static_cast<float>(GetScreenHeight());
    uint32_t attempts = 0;

    auto evaluate = [&](DustParticle& p) {
        DustLightingResult lit = EvaluateDustLighting(nullptr, p, work.sources.data(), count, true, rayTest);
        // Too faint to draw counts as undecided: a live spore stays in the pool, a new one is not
        // added.
        if (lit.kind == 1 && lit.weight < 0.006f) lit.kind = 2;
        if (lit.kind == 1) EmitSporeMote(lit, p, work.sources.data(), camera.zoom, rules, draw);
        return lit.kind;
    };

    uint32_t kept = 0;
    rays.waiting = pool.count;
    for (uint32_t i = 0; i < pool.count && kept < pool.target; ++i) {
        DustParticle p = pool.particles[i];
        SporeMotion(p, time, rules);
        --rays.waiting;
        if (attempts < attemptLimit && stats.evaluations < evaluationBudget) {
            ++attempts;
            ++stats.evaluations;
            if (!SporeVisible(map, visual, p, matrix, width, height)) continue;
            if (evaluate(p) == 0) continue;
            pool.particles[kept++] = p;
        } else {
            // Keeps the stored copy. The position is recomputed from time next frame, so nothing
            // is lost.
            pool.particles[kept++] = pool.particles[i];
        }
    }
    pool.count = kept;
    rays.waiting = 0;

    // New spores over the visible cells, in a seeded coprime-stride order.
    const std::array<double, 4> vb = ViewBounds(camera);
    // Cells whose roots could have a spore in view now. Sideways a root may lie 11 units outside;
    // as spores float 6 to 32 units above their root, the rows run from 6 below the top edge to 32
    // below the bottom edge.
    const int64_t cx0 = static_cast<int64_t>(std::floor((vb[0] - 11.0) / 256.0));
    const int64_t cx1 = static_cast<int64_t>(std::floor((vb[2] + 11.0) / 256.0));
    const int64_t cy0 = static_cast<int64_t>(std::floor((vb[1] + 6.0) / 256.0));
    const int64_t cy1 = static_cast<int64_t>(std::floor((vb[3] + 32.0) / 256.0));
    // A count of 1 for an empty or absurd range keeps n at 1 or more for the modulo below.
    auto span = [](int64_t a, int64_t b) {
        const int64_t n = b - a + 1;
        return n <= 0 || n > 0x7FFFFFFF ? uint64_t{1} : static_cast<uint64_t>(n);
    };
    const uint64_t columns = span(cx0, cx1);
    const uint64_t rows = span(cy0, cy1);
    const uint64_t n = columns * rows;
    const uint64_t start = Lowbias32(U(static_cast<int32_t>(cy0)) * 19349663u ^ U(static_cast<int32_t>(cx0)) * 73856093u) % n;
    const uint64_t stride = FirstCoprime(375052667u % n + 1, n);
    // Bounds the work when the view is zoomed far out: at most 256 cells are looked at per frame.
    const uint64_t visits = std::min<uint64_t>(n, 256);
    uint64_t index = start;
    bool done = pool.count >= pool.target;
    for (uint64_t v = 0; v < visits && !done; ++v, index = (index + stride) % n) {
        const int32_t cellX = static_cast<int32_t>(cx0 + static_cast<int64_t>(index % columns));
        const int32_t cellY = static_cast<int32_t>(cy0 + static_cast<int64_t>(index / columns));
        // Finds the cell's first root; the loop after it runs until the cell changes.
        const auto* first = std::lower_bound(
            dust.sporeRoots.data(), dust.sporeRoots.data() + dust.sporeRootCount, std::pair{cellX, cellY},
            [](const DustRenderState::SporeRoot& root, const std::pair<int32_t, int32_t>& key) {
                return root.cellX != key.first ? root.cellX < key.first : root.cellY < key.second;
            });
        for (const auto* root = first; root != dust.sporeRoots.data() + dust.sporeRootCount &&
                                       root->cellX == cellX && root->cellY == cellY;
             ++root) {
            if (pool.count >= pool.target || attempts >= attemptLimit || stats.evaluations >= evaluationBudget) {
                done = true;
                break;
            }
            const BotanicalAccent& accent = accents[root->accentIndex];
            DustParticle p;
            // Quarter units, as in the root's hash. Two accents of one layer in the same
            // quarter-unit square share an identity, so only one of them has a live spore at a
            // time.
            p.cellX = static_cast<int32_t>(accent.position.x * 4.0f);
            p.cellY = static_cast<int32_t>(accent.position.y * 4.0f);
            p.slot = 0;
            p.parallaxKey = 10000;
            p.layerId = accent.layer;
            p.seed = root->hash;
            p.home = accent.position;
            SporeMotion(p, time, rules);
            ++attempts;
            ++stats.evaluations;
            bool live = false;
            for (uint32_t i = 0; i < pool.count && !live; ++i) live = SameIdentity(pool.particles[i], p);
            if (live || !SporeVisible(map, visual, p, matrix, width, height)) continue;
            // Stores clearly lit spores alone; undecided ones can be tried again in a later frame.
            if (evaluate(p) == 1) pool.particles[pool.count++] = p;
        }
    }

    stats.occlusionRays += rays.spent;
    budget -= std::min(budget, draw.moteCount);
    stats.sporeMotes += draw.moteCount;
}

// Drawing -------------------------------------------------------------------

bool MakeMoteTexture(DustRenderState& dust) {
    if (dust.moteTexture.id != 0) return true;
    Image image = GenImageColor(32, 32, BLANK);
    if (image.data == nullptr) return false;
    auto* pixels = static_cast<Color*>(image.data);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const float dx = static_cast<float>(x) - 15.5f;
            const float dy = static_cast<float>(y) - 15.5f;
            // Opaque up to 14.5 pixels from the centre and falling to clear at 15.5, a one-pixel
            // soft edge. The pixels are white so that the draw colour tints them.
            const float a = std::clamp(15.5f - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
            pixels[y * 32 + x] = {255, 255, 255, static_cast<unsigned char>(a * 255.0f)};
        }
    }
    dust.moteTexture = LoadTextureFromImage(image);
    UnloadImage(image);
    // The id stays 0 after a failure, so the next mote tries again.
    if (dust.moteTexture.id == 0) return false;
    SetTextureFilter(dust.moteTexture, TEXTURE_FILTER_BILINEAR);
    return true;
}

// The compact form is one quad from a shared texture, which needs far fewer vertices than a full
// circle. Without a state there is no place to keep that texture, so an eight-segment disc is
// drawn.
void DrawMote(MapVisualRenderState* state, Vector2 centre, float radius, Color color) {
    if (!compactDust) {
        DrawCircleV(centre, radius, color);
        return;
    }
    if (state == nullptr) {
        DrawCircleSector(centre, radius, 0.0f, 360.0f, 8, color);
        return;
    }
    DustRenderState& dust = DustState(state);
    if (!MakeMoteTexture(dust)) return;
    DrawTexturePro(dust.moteTexture, {0.0f, 0.0f, 32.0f, 32.0f},
                   {centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius}, {0.0f, 0.0f}, 0.0f, color);
}

CpuScopeSite submitSites[3] = {{"dust.bg.submit"}, {"dust.terrain.submit"}, CpuScopePlaceholder()};

void SubmitLightDust(MapVisualRenderState* state, DustRenderState& dust, application::LayerPlane plane,
                     const DustPlaneDraw& draw) {
    CpuScope scope(submitSites, PlaneIndex(plane));
    // One pass per light, because camera and shader values differ between lights. A mote is drawn
    // in the pass of its primary light only, so none is drawn twice.
    for (uint32_t s = 0; s < draw.sourceCount; ++s) {
        if (draw.sourceMotes[s] == 0) continue;
        const DustSourceDraw& source = draw.sources[s];
        const bool shader = source.useShader && ShaderValid(dust.visibilityShader);
        if (shader) {
            const Shader& sh = dust.visibilityShader;
            const DecorReceiverParameters& rp = source.receiver;
            SetShaderValue(sh, GetShaderLocation(sh, "worldOrigin"), &rp.worldOrigin, SHADER_UNIFORM_VEC2);
            SetShaderValue(sh, GetShaderLocation(sh, "worldX"), &rp.worldX, SHADER_UNIFORM_VEC2);
            SetShaderValue(sh, GetShaderLocation(sh, "worldY"), &rp.worldY, SHADER_UNIFORM_VEC2);
            SetShaderValue(sh, GetShaderLocation(sh, "viewportOrigin"), &rp.viewportOrigin, SHADER_UNIFORM_VEC2);
            SetShaderValue(sh, GetShaderLocation(sh, "lightBounds"), &rp.lightBounds, SHADER_UNIFORM_VEC4);
            SetShaderValue(sh, GetShaderLocation(sh, "dustSource"), source.dustSource.data(), SHADER_UNIFORM_VEC4);
            // The shader compares the brightest received channel, so the expected light must use
            // the light's own brightest channel too.
            const float channel =
                static_cast<float>(std::max({source.channel[0], source.channel[1], source.channel[2]})) / 255.0f;
            SetShaderValue(sh, GetShaderLocation(sh, "sourceChannel"), &channel, SHADER_UNIFORM_FLOAT);
            SetShaderValueTexture(sh, GetShaderLocation(sh, "layerLight"), source.receiver.lightTexture);
            BeginShaderMode(sh);
        }
        BeginMode2D(source.camera);
        for (uint32_t i = 0; i < draw.moteCount; ++i) {
            const DustMote& mote = draw.motes[i];
            if (mote.source == static_cast<int32_t>(s)) DrawMote(state, mote.position, mote.radius, mote.color);
        }
        // Ending the 2D mode also flushes raylib's batch, so these motes are drawn with this
        // light's shader values before the next pass changes them.
        EndMode2D();
        if (shader) EndShaderMode();
    }
}

void SubmitVegetationSpores(MapVisualRenderState* state, const SporeDraw& draw) {
    if (!draw.active) return;
    static CpuScopeSite site{"spores.submit"};
    CpuScope scope(site);
    BeginMode2D(draw.camera);
    for (uint32_t i = 0; i < draw.moteCount; ++i) {
        DrawMote(state, draw.motes[i].position, draw.motes[i].radius, draw.motes[i].color);
    }
    EndMode2D();
}

// Frame job -------------------------------------------------------------------

void RunDustFrame(void* user) {
    DustRenderState& dust = *static_cast<DustRenderState*>(user);
    DustFrameJob& job = dust.job;
    // Shared by the four computations so that evaluation and ray limits hold for the whole frame.
    // The totals are not passed on when the task ends.
    LivingWorldStats stats;
    // An empty list: the background and foreground planes pass it and so get no point lights.
    const PointLightData none;
    // The background may use at most a third of the motes, so being first does not starve the
    // nearer planes.
    uint32_t remaining = job.budget / 3;
    ComputeLightDust(*job.map, *job.visual, job.camera, job.time, application::LayerPlane::Background, none, remaining,
                     stats, job.state, dust.planeDraws[0]);
    // Counted from the full budget again: of 300, a background that used 40 leaves 260, not 60.
    remaining = job.budget - std::min(job.budget, dust.planeDraws[0].moteCount);
    // The release store publishes the finished list to the acquire load in WaitDustStage. After it
    // the task must not write that list again. Spores come before terrain dust in the order, so
    // they take their motes first.
    job.stage.store(1, std::memory_order_release);
    ComputeVegetationSpores(*job.map, *job.visual, *job.accents, job.camera, job.time, job.lights, remaining, stats,
                            job.state, dust.sporeDraw);
    job.stage.store(2, std::memory_order_release);
    ComputeLightDust(*job.map, *job.visual, job.camera, job.time, application::LayerPlane::Terrain, job.lights,
                     remaining, stats, job.state, dust.planeDraws[1]);
    job.stage.store(3, std::memory_order_release);
    ComputeLightDust(*job.map, *job.visual, job.camera, job.time, application::LayerPlane::Foreground, none,
                     remaining, stats, job.state, dust.planeDraws[2]);
    job.stage.store(4, std::memory_order_release);
}

// Spins briefly, then yields, so a late task can get the core even if this thread would otherwise
// hold it.
void WaitDustStage(const DustFrameJob& job, int32_t wanted) {
    static CpuScopeSite site{"dust.wait"};
    CpuScope scope(site);
    int failed = 0;
    while (job.stage.load(std::memory_order_acquire) < wanted) {
        if (failed < kSpinChecks) {
            ++failed;
            __builtin_ia32_pause();
        } else {
            sched_yield();
        }
    }
}

// A GL query, so it needs the thread that owns the context; the task is given a stored copy.
std::array<int32_t, 4> CurrentViewport() {
    std::array<int32_t, 4> viewport{};
    rhi::gl::GetIntegerv(kGlViewport, viewport.data());
    return viewport;
}

}  // namespace

DustRenderState::~DustRenderState() {
    // The task works inside this object, so it must have ended before the members go.
    if (job.launched) WaitRenderTask();
    // With the window closed the GL context is gone, and the unload calls must not be made.
    if (!IsWindowReady()) return;
    if (moteTexture.id != 0) UnloadTexture(moteTexture);
    if (ShaderValid(visibilityShader)) UnloadShader(visibilityShader);
}

DustRenderState& LivingWorldDustState(MapVisualRenderState* state) { return DustState(state); }

void LaunchLivingWorldDust(const core::GameMap& map, const application::MapVisual& visual,
                           const std::vector<BotanicalAccent>& accents, Camera2D camera, float time,
                           const PointLightData& lights, uint32_t budget, MapVisualRenderState& state) {
    DustRenderState& dust = DustState(&state);
    // An earlier task may still be reading the job, so it is joined before any field is
    // overwritten.
    WaitRenderTask();
    DustFrameJob& job = dust.job;
    job.decorLights = false;
    for (const application::MapLight& light : visual.lights) job.decorLights = job.decorLights || light.layer != 0;
    (void)map.CheckPoint({0.0f, 0.0f});  // builds the shape index here, so the task only reads the map
    const LivingWorldRules& rules = Rules();
    // Compiled here because that needs the GL context, and before ReadFrameInputs, which marks
    // decor layers unusable when the shader is missing.
    if (job.decorLights && budget != 0 && DustWanted(rules) && !dust.visibilityShaderTried) {
        LoadVisibilityShader(dust);
    }
    // Map, visual, accents and state are held by address, so they must stay alive and unchanged
    // until FinishLivingWorldDust. Camera, time and lights are copied.
    job.map = &map;
    job.visual = &visual;
    job.accents = &accents;
    job.state = &state;
    job.camera = camera;
    job.time = time;
    job.lights = lights;
    job.budget = budget;
    job.viewport = CurrentViewport();
    ReadFrameInputs(dust, visual, camera, &state, job.viewport);
    // Reset before the launch; otherwise a submit could see the last frame's final stage and draw
    // a list that is still being written.
    job.stage.store(0, std::memory_order_relaxed);
    job.launched = true;
    LaunchRenderTask(&RunDustFrame, &dust);
}

void SubmitLightDustStage(MapVisualRenderState& state, application::LayerPlane plane) {
    DustRenderState& dust = DustState(&state);
    DustFrameJob& job = dust.job;
    if (!job.launched) return;
    if (job.decorLights) {
        // Static, so the warning appears once per run and not on each frame.
        static bool reported = false;
        if (!reported && CurrentViewport() != job.viewport) {
            reported = true;
            TraceLog(LOG_WARNING, "DUST: viewport changed during the scene; decor dust used the launch viewport");
        }
    }
    const int index = PlaneIndex(plane);
    // The wait matches the order in RunDustFrame: background is done at 1, terrain at 3 and
    // foreground at 4. Stage 2 belongs to the spores.
    WaitDustStage(job, index == 0 ? 1 : index == 1 ? 3 : 4);
    SubmitLightDust(&state, dust, plane, dust.planeDraws[index]);
}

void SubmitVegetationSporesStage(MapVisualRenderState& state) {
    DustRenderState& dust = DustState(&state);
    if (!dust.job.launched) return;
    WaitDustStage(dust.job, 2);
    SubmitVegetationSpores(&state, dust.sporeDraw);
}

void FinishLivingWorldDust(MapVisualRenderState& state) {
    // Joined first: the flag is what the destructor and the submit functions go by, so it may be
    // cleared only once no task is running.
    WaitRenderTask();
    if (state.dust) state.dust->job.launched = false;
}

void DrawLightDust(const core::GameMap& map, const application::MapVisual& visual, Camera2D camera, float time,
                   application::LayerPlane plane, const PointLightData& lights, uint32_t& budget,
                   LivingWorldStats& stats, MapVisualRenderState* state) {
    (void)map.CheckPoint({0.0f, 0.0f});  // the workers must find the shape index built
    DustRenderState& dust = DustState(state);
    if (!dust.visibilityShaderTried && budget != 0 && DustWanted(Rules()) &&
        std::any_of(visual.lights.begin(), visual.lights.end(),
                    [](const application::MapLight& light) { return light.layer != 0; })) {
        LoadVisibilityShader(dust);
    }
    // Must come before the computation, which finds the decor receivers and the cache signature in
    // the dust state.
    ReadFrameInputs(dust, visual, camera, state, CurrentViewport());
    DustPlaneDraw& draw = dust.planeDraws[PlaneIndex(plane)];
    ComputeLightDust(map, visual, camera, time, plane, lights, budget, stats, state, draw);
    SubmitLightDust(state, dust, plane, draw);
}

void DrawVegetationSpores(const core::GameMap& map, const application::MapVisual& visual,
                          const std::vector<BotanicalAccent>& accents, Camera2D camera, float time,
                          const PointLightData& lights, uint32_t& budget, LivingWorldStats& stats,
                          MapVisualRenderState* state) {
    (void)map.CheckPoint({0.0f, 0.0f});
    DustRenderState& dust = DustState(state);
    // Also refreshes the signature that CheckCacheKey compares.
    ReadFrameInputs(dust, visual, camera, state, CurrentViewport());
    ComputeVegetationSpores(map, visual, accents, camera, time, lights, budget, stats, state, dust.sporeDraw);
    SubmitVegetationSpores(state, dust.sporeDraw);
}

// Returns the old setting so that a caller can put it back.
bool SetCompactDustForTesting(bool compact) {
    const bool previous = compactDust;
    compactDust = compact;
    return previous;
}

// Null restores the regular rules. Change it only while no launched task is running, as the task
// reads the pointer.
const LivingWorldRules* SetDustRulesForTesting(const LivingWorldRules* rules) {
    const LivingWorldRules* previous = rulesOverride;
    rulesOverride = rules;
    return previous;
}

// Contact shadows -------------------------------------------------------------

namespace {

constexpr float kFeetBelowCentre = 14.0f;
// y grows downwards, so a floor's normal has a negative y. For a unit normal this limit accepts
// slopes up to about 69 degrees.
constexpr float kFloorNormalY = -0.35f;

// Judges the first surface hit: a wall or ceiling in the way counts as no floor, and nothing
// beyond it is looked for.
bool FloorHit(const core::GameMap& map, core::Vec2 from, core::Vec2 to, core::Vec2& hit) {
    core::Vec2 before{0.0f, 0.0f};
    core::Vec2 normal{0.0f, 0.0f};
    if (map.VectorIntersectLine(from, to, &hit, &before, &normal) == 0) return false;
    return normal.y <= kFloorNormalY;
}

uint8_t ShadowAlpha(float value) {
    if (value < 0.0f) return 0;
    if (value > 1.0f) return 255;
    return static_cast<uint8_t>(static_cast<int>(value * 255.0f));
}

}  // namespace

bool ProbeContactShadow(const core::GameMap& map, core::Vec2 centre, float reach, float radius,
                        application::ContactShadow& shadow) {
    shadow = application::ContactShadow{};
    shadow.probes = 1;
    core::Vec2 hit{0.0f, 0.0f};
    if (!FloorHit(map, centre, {centre.x, centre.y + kFeetBelowCentre + reach}, hit)) return false;
    float gap = hit.y - (centre.y + kFeetBelowCentre);
    // Feet may be up to 3 units inside the floor, which the next step treats as standing on it.
    // From reach upwards there is no shadow.
    if (gap < -3.0f || gap >= reach) return false;
    gap = std::max(gap, 0.0f);
    // Closeness, 1 on the floor and towards 0 at reach. With reach 40 and gap 10 it is 0.75:
    // strength 0.5625, depth 3.625 and a half width of 1.07 times the radius. A higher robot thus
    // gets a wider, fainter and thinner shadow.
    const float e = 1.0f - gap / reach;
    shadow.gap = gap;
    shadow.strength = e * e;
    shadow.depth = 1.5f * e + 2.5f;
    const float halfWidth = (1.0f + 0.28f * (1.0f - e)) * radius;
    for (int j = 0; j < 9; ++j) {
        // Counts the centre ray as well, so it ends at 10, the number DrawRobotContactShadows adds
        // for a successful probe.
        shadow.probes = j + 2;
        const core::Vec2 from{centre.x + (0.25f * static_cast<float>(j) - 1.0f) * halfWidth, centre.y};
        // A sample starting inside solid map stays unhit, which ends the shadow at a wall beside
        // the robot.
        if (map.CheckPoint(from)) continue;
        core::Vec2 side{0.0f, 0.0f};
        // Ground more than 10 units above or below the centre's floor is another ledge and takes
        // no part in this shadow.
        if (FloorHit(map, from, {from.x, hit.y + 10.0f}, side) && std::fabs(side.y - hit.y) <= 10.0f) {
            shadow.samples[j] = {side, true};
        }
    }
    return true;
}

void DrawContactShadow(const application::ContactShadow& shadow, float opacity) {
    if (shadow.strength <= 0.0f || opacity <= 0.0f) return;
    const float s = shadow.strength * opacity;
    // Strength down the band: about 0.28 at the floor line, 1 at 0.42 of the depth and 0 at the
    // lower edge.
    auto profile = [](float f) { return std::max(0.0f, 1.0f - std::fabs(f - 0.42f) / 0.58f); };
    // Strength across the nine samples: 0 at both ends and 1 at the middle one, so the sides have
    // no hard edge.
    auto across = [](int i) {
        const float t = 0.25f * static_cast<float>(i) - 1.0f;
        return std::max(0.0f, 1.0f - t * t);
    };
    rlSetTexture(rlGetTextureIdDefault());
    rlBegin(RL_QUADS);
    rlNormal3f(0.0f, 0.0f, 1.0f);
    auto vertex = [](core::Vec2 p, float y, float alpha) {
        rlColor4ub(3, 5, 10, ShadowAlpha(alpha));
        rlTexCoord2f(0.0f, 0.0f);
        rlVertex2f(p.x, y);
    };
    for (int i = 0; i < 8; ++i) {
        const application::ContactShadowSample& l = shadow.samples[i];
        const application::ContactShadowSample& r = shadow.samples[i + 1];
        // Leaves a gap where a sample is missing or the ground steps by more than 5 units, so the
        // shadow does not bridge an edge.
        if (!l.hit || !r.hit || std::fabs(l.ground.y - r.ground.y) > 5.0f) continue;
        const float a = across(i);
        const float b = across(i + 1);
        // Three stacked quads per strip, because alpha is interpolated between vertices and a
        // single quad could not show the peak inside the band.
        for (int k = 0; k < 3; ++k) {
            const float u = static_cast<float>(k) / 3.0f;
            const float u2 = static_cast<float>(k + 1) / 3.0f;
            vertex(l.ground, l.ground.y + 0.18f + shadow.depth * u, s * a * a * profile(u));
            vertex(l.ground, l.ground.y + 0.18f + shadow.depth * u2, s * a * a * profile(u2));
            vertex(r.ground, r.ground.y + 0.18f + shadow.depth * u2, s * b * b * profile(u2));
            vertex(r.ground, r.ground.y + 0.18f + shadow.depth * u, s * b * b * profile(u));
        }
    }
    rlEnd();
    // Drops the texture set above, so that later drawing does not inherit it.
    rlSetTexture(0);
}

void DrawRobotContactShadows(const core::GameMap& map, const core::GameWorld* world, Camera2D camera, Rectangle view,
                             LivingWorldStats& stats) {
    const LivingWorldRules& rules = Rules();
    if (world == nullptr || !rules.contactShadow) return;
    const float reach = rules.contactShadowReachWorld;
    BeginMode2D(camera);
    for (int slot = 0; slot < 16; ++slot) {
        const core::Position* position = world->TryGetPlayerPosition(slot);
        const core::Health* health = world->TryGetPlayerHealth(slot);
        const core::CaptureState* capture = world->TryGetPlayerCapture(slot);
        if (!position || !health || !capture || !health->alive || capture->isCaptured) continue;
        const core::Vec2 p{position->value.x, position->value.y};
        // The upper limit is widened by reach because a robot above the view can still cast its
        // shadow into it.
        if (p.x < view.x - 30.0f || p.x > view.x + view.width + 30.0f || p.y < view.y - reach ||
            p.y > view.y + view.height) {
            continue;
        }
        if (map.CheckPoint(p)) continue;
        application::ContactShadow shadow;
        if (!ProbeContactShadow(map, p, reach, rules.contactShadowRadiusWorld, shadow)) {
            // A failed probe spent the centre ray alone.
            stats.contactProbes += 1;
            continue;
        }
        stats.contactProbes += 10;
        if (shadow.strength > 0.0f) {
            DrawContactShadow(shadow, rules.contactShadowOpacity);
            stats.contactShadows += 1;
        }
    }
    EndMode2D();
}

}  // namespace infra::render_internal
