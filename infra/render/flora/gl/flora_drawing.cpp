/*
 * Paints the map's plants as textured strips that bend in the wind, then the shed dandelion heads,
 * the moss feet and the loose seeds, in that order. DrawFlora runs the passes; plant and head
 * quads go through DrawFloraPaint, which asks StripFrame where each point of a bent sprite lies. A
 * plant with a recently shed head is left out of the first pass and put together from stem and
 * heads in the second. Head and seed poses are computed from the time passed in, so that time must
 * share a clock with the release and birth times held in the state.
 */
#include "infra/render/flora/gl/flora_drawing.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "application/wind.h"
#include "infra/render/cpu_profiler.h"
#include "infra/render/living/living_rules.h"
#include "infra/render/terrain/gpu_state.h"
#include "infra/render/terrain/vector_map_state.h"
#include "infra/render/vegetation/gl/vegetation_lighting.h"
#include "infra/rhi/gl_queries.h"
#include "raylib_core/rlgl.h"

namespace infra::render_internal {
namespace {

constexpr Color kPlantPaint{232, 242, 238, 255};
constexpr Color kGiantPaint{153, 179, 184, 255};
constexpr float kSeedHeight = 2.7f;

bool Tilted(const FloraInstance& p) { return p.attached && !p.mossRooted; }

struct Axes {
    core::Vec2 up{0.0f, -1.0f};
    core::Vec2 lateral{1.0f, 0.0f};
};

// Screen y points down, so upright is (0, -1). For a tilted plant only the sign of the angle
// counts: 90 or 30 degrees gives up (1, 0) and lateral (0, 1), while zero or less gives up (-1, 0)
// and lateral (0, -1).
Axes AxesOf(const FloraInstance& p) {
    if (!Tilted(p)) return {};
    const float s = p.angle > 0.0f ? 1.0f : -1.0f;
    return {{s, 0.0f}, {0.0f, s}};
}

// With y pointing down, a positive angle turns clockwise on screen: (0, -1) by 90 degrees becomes
// (1, 0).
core::Vec2 Rotate(core::Vec2 v, float degrees) {
    const float a = degrees * 0.017453292f;
    const float c = std::cos(a);
    const float s = std::sin(a);
    return {v.x * c - v.y * s, v.x * s + v.y * c};
}

// Eases 0..1 with flat ends: 0.25 gives 0.156 and 0.5 gives 0.5. It does not clamp, so the
// argument must already lie in 0..1.
float Smooth(float t) { return t * t * (3.0f - 2.0f * t); }

bool Visible(const FloraInstance& plant, const Rectangle& view) {
    const core::MapBounds b = FloraBodyBounds(plant);
    return b.maxX >= view.x - kFloraCullMargin && b.minX <= view.x + view.width + kFloraCullMargin &&
           b.maxY >= view.y - kFloraCullMargin && b.minY <= view.y + view.height + kFloraCullMargin;
}

// The overlap must have a positive area; rectangles that merely share an edge do not count.
bool Overlaps(const Rectangle& a, const Rectangle& b) {
    const float x0 = std::max(a.x, b.x);
    const float y0 = std::max(a.y, b.y);
    const float x1 = std::min(a.x + a.width, b.x + b.width);
    const float y1 = std::min(a.y + a.height, b.y + b.height);
    return x1 - x0 > 0.0f && y1 - y0 > 0.0f;
}

// Seconds since the head was released. An unreleased head or an index without a state gives -1,
// which Shedding rejects, so both are treated as still attached.
float HeadAge(const FloraRenderState& f, uint32_t anchor, float time) {
    if (anchor >= f.heads.states.size() || !f.heads.states[anchor].released) return -1.0f;
    return time - f.heads.states[anchor].releaseTime;
}

// The range is half open: at exactly kFloraHeadRegrown the head is whole again. Negative and
// non-finite ages count as not shedding.
bool Shedding(float age) { return std::isfinite(age) && age >= 0.0f && age < kFloraHeadRegrown; }

// Some head of the plant was shed within the regrowth time.
bool AnyShedding(const FloraRenderState& f, uint32_t plant, const FloraSpriteCell& cell, float time) {
    // A negative firstHead marks a plant without head states. DrawHeads reads firstHead without
    // checks, so it may be called only after this function has returned true for the plant.
    if (plant >= f.firstHead.size() || f.firstHead[plant] < 0 || cell.heads.empty()) return false;
    const auto first = static_cast<uint32_t>(f.firstHead[plant]);
    for (uint32_t k = 0; k < cell.heads.size(); ++k) {
        if (Shedding(HeadAge(f, first + k, time))) return true;
    }
    return false;
}

// A plant's strip rows and pose, worked out once for all the points of one draw.
class StripFrame {
public:
    explicit StripFrame(const FloraInstance& plant) : plant_(plant), rows_(FloraStripRows(plant)) {
        const float a = plant.angle * 0.017453292f;
        cos_ = std::cos(a);
        sin_ = std::sin(a);
        axes_ = AxesOf(plant);
        root_ = FloraFootRoot(plant);
        const FloraSpriteBody& b = plant.body;
        // v grows downward, so the foot is the stretch from the pivot up to the top of the root.
        // With pivotY 0.9, root top 0.8 and height 20 it is 2 units, and a plant of size 12 has 10
        // units above it to bend.
        foot_ = std::max((b.pivotY - b.root.top) * plant.height, 0.0f);
        // At least 1, because Bent divides by it.
        above_ = std::max(plant.size - foot_, 1.0f);
    }
    const FloraStripRowList& Rows() const { return rows_; }

    // Bends the two rows around v and interpolates between them in a straight line, as the drawn
    // quads do. A head or anchor placed between two rows therefore stays on the painted stem
    // instead of on a smoother curve beside it.
    core::Vec2 Point(float u, float v, core::Vec2 bend) const {
        uint32_t hiIndex = rows_.count;
        for (uint32_t k = 0; k < rows_.count; ++k) {
            // Strictly greater, so a v that equals a row becomes the lower end of its interval and
            // t is 0.
            if (rows_.rows[k] > v) {
                hiIndex = k;
                break;
            }
        }
        float hi = 1.0f;
        float lo = 0.0f;
        if (hiIndex < rows_.count) {
            hi = rows_.rows[hiIndex];
            lo = hiIndex > 0 ? rows_.rows[hiIndex - 1] : 0.0f;
        } else {
            // At or past the last row: the interval that ends at 1.
            uint32_t k = 0;
            while (k + 1 < rows_.count && rows_.rows[k + 1] < 1.0f) ++k;
            // With rows 0, 0.5 and 1 and v = 1, no row is greater, k stops at 1 and the interval
            // is 0.5..1, giving t = 1. With fewer than two rows it is 0..1.
            lo = rows_.count > 1 ? rows_.rows[k] : 0.0f;
        }
        // An empty interval falls back to its lower row instead of dividing by zero.
        const float t = lo < hi ? (v - lo) / (hi - lo) : 0.0f;
        if (t == 0.0f) return Bent(u, lo, bend);
        if (t == 1.0f) return Bent(u, hi, bend);
        return Bent(u, lo, bend) * (1.0f - t) + Bent(u, hi, bend) * t;
    }

private:
    // The point of row y, bent by its height above the foot: nothing below the foot, fully at the top.
    core::Vec2 Bent(float u, float y, core::Vec2 bend) const {
        const FloraSpriteBody& b = plant_.body;
        const float x = (u - b.pivotX) * plant_.width;
        const float z = (y - b.pivotY) * plant_.height;
        const core::Vec2 p = root_ + core::Vec2{x * cos_ - z * sin_, x * sin_ + z * cos_};
        // Height is measured along the plant's up axis, so a tilted plant bends by its distance
        // from the wall side. With a foot of 2 and 10 units above it, a point at height 7 gets s =
        // 0.5 and half the bend.
        const float s = std::clamp((core::Dot(p - root_, axes_.up) - foot_) / above_, 0.0f, 1.0f);
        return p + bend * Smooth(s);
    }

    // Held by reference: the plant must outlive the frame.
    const FloraInstance& plant_;
    FloraStripRowList rows_;
    float cos_ = 1.0f;
    float sin_ = 0.0f;
    Axes axes_;
    core::Vec2 root_;
    float foot_ = 0.0f;
    float above_ = 1.0f;
};

// Under the foliage light the alpha byte carries the family's own glow; the
// receiver masks emission with it and keeps the texture's coverage.
Color Lit(Color paint, const FloraRenderState& f, const FloraInstance& plant, bool lit) {
    // Emission 0.1 becomes alpha 102, and 0.25 or more saturates at 255. Without the light, alpha
    // is ordinary opacity and must stay untouched, or dim families would turn transparent.
    if (lit && plant.family < f.catalog.families.size()) {
        const float e = std::clamp(4.0f * f.catalog.families[plant.family].emission, 0.0f, 1.0f);
        paint.a = static_cast<unsigned char>(std::lround(255.0f * e));
    }
    return paint;
}

Color PaintOf(const FloraInstance& plant) { return plant.giant ? kGiantPaint : kPlantPaint; }

// The emission mask is off for the feet because their patches are drawn in plain white, whose
// alpha of 255 says nothing about glow.
VegetationLightingStyle FloraLightStyle(bool feet) {
    VegetationLightingStyle style;
    style.premultiplied = feet;  // baked moss is premultiplied
    style.vertexEmissionMask = !feet;
    style.emissionIntensity = feet ? 0.0f : 0.25f;
    style.emissionColour[0] = 176;
    style.emissionColour[1] = 255;
    style.emissionColour[2] = 210;
    style.emissionProfile = feet ? 0 : 1;  // plants glow from their own pigments
    return style;
}

// EndShaderMode comes first because it flushes the batched quads, which still need the shader and
// the occupancy texture. Slot 0 is made active again so that later texture binds land there.
void EndFloraLight() {
    EndShaderMode();
    rlActiveTextureSlot(kVegetationOccupancyUnit);
    rlDisableTexture();
    rlActiveTextureSlot(0);
}

// Draws the bare stem, then each head by its age: attached, flying off, or growing back. Ages from
// kFloraHeadFlight up to kFloraHeadBare match no branch, so the stem stays bare there.
void DrawHeads(const FloraRenderState& f, uint32_t i, const FloraSpriteCell& cell, float time, bool lit) {
    const FloraInstance& plant = f.plants[i];
    const core::Vec2 bend = FloraBend(f, plant, time, i);
    const Color paint = Lit(kPlantPaint, f, plant, lit);
    DrawFloraPaint(f.seedAtlas, cell.stemPaint, plant, {0.0f, 0.0f}, {1.0f, 1.0f}, bend, paint, 1.0f,
                   {0.0f, 0.0f}, {0.5f, 0.5f});
    const auto first = static_cast<uint32_t>(f.firstHead[i]);
    for (uint32_t k = 0; k < cell.heads.size(); ++k) {
        const FloraSeedHeadRecord& record = cell.heads[k];
        const uint32_t a = first + k;
        const float age = HeadAge(f, a, time);
        Vector2 lo = record.min;
        Vector2 hi = record.max;
        Vector2 pivot = record.attach;
        Vector2 centre{(record.min.x + record.max.x) * 0.5f, (record.min.y + record.max.y) * 0.5f};
        // Mirrors the head's place on the strip. The ends swap so that lo stays left of hi:
        // 0.2..0.3 becomes 0.7..0.8. The picture itself is mirrored in DrawFloraPaint.
        if (plant.flipped) {
            lo.x = 1.0f - record.max.x;
            hi.x = 1.0f - record.min.x;
            pivot.x = 1.0f - pivot.x;
            centre.x = 1.0f - centre.x;
        }
        if (!Shedding(age) || a >= f.heads.states.size()) {
            DrawFloraPaint(f.seedAtlas, record.paint, plant, lo, hi, bend, paint, 1.0f, {0.0f, 0.0f}, pivot);
        } else if (age < kFloraHeadFlight) {
            // A flying head keeps the bend recorded at its release, so it leaves from where it sat
            // and no longer sways with the stem. With push.x 2 and age 0.5 it has moved 7 units
            // right and 7 up.
            const core::Vec2 push = f.heads.states[a].push;
            const core::Vec2 released = a < f.releaseBends.size() ? f.releaseBends[a] : core::Vec2{};
            DrawFloraPaint(f.seedAtlas, record.paint, plant, lo, hi, released, paint, 1.0f,
                           {push.x * age * 7.0f, -age * 14.0f}, centre);
        } else if (age >= kFloraHeadBare) {
            // Grows about the attachment point, so the head stays on its stem. The scale starts at
            // 0.018, is 0.509 halfway and ends at 1, where the attached branch takes over without
            // a jump.
            const float s = (age - kFloraHeadBare) / 2.9999998f;
            DrawFloraPaint(f.seedAtlas, record.paint, plant, lo, hi, bend, paint, 0.982f * Smooth(s) + 0.018f,
                           {0.0f, 0.0f}, pivot);
        }
    }
}

// The patches are used only while their signature matches the vegetation cache; otherwise their
// atlas rectangles could refer to other contents. The early returns come before any blend change
// and leave the blend state as it was.
void DrawFeet(MapVisualRenderState& state, const FloraRenderState& f, const Rectangle& view) {
    const FloraVegetationLink& link = CurrentFloraVegetationLink();
    if (!link.view || !link.atlas || f.feet.patches.empty()) return;
    const FloraVegetationView cache = link.view(state);
    if (!cache.present || !cache.ready || cache.fallback || f.feet.signature != cache.signature) return;
    // Baked moss is premultiplied.
    EndBlendMode();
    // The source colour already contains its alpha, hence the factor of one. Multiplying again
    // would turn a half-covered white pixel from 0.5 into 0.25 and darken the moss edges.
    rlSetBlendFactorsSeparate(RL_ONE, RL_ONE_MINUS_SRC_ALPHA, RL_ONE, RL_ONE_MINUS_SRC_ALPHA, RL_FUNC_ADD, RL_FUNC_ADD);
    BeginBlendMode(BLEND_CUSTOM_SEPARATE);
    rlBegin(RL_QUADS);
    rlEnd();
    for (const VegetationFootOcclusionPatch& patch : f.feet.patches) {
        if (patch.atlas < 0 || static_cast<uint32_t>(patch.atlas) >= cache.atlasCount) continue;
        const Texture2D texture = link.atlas(state, static_cast<uint32_t>(patch.atlas));
        if (texture.id == 0 || !Overlaps(patch.world, view)) continue;
        DrawTexturePro(texture, patch.source, patch.world, {0.0f, 0.0f}, 0.0f, WHITE);
    }
    // Back to straight alpha, which the seeds drawn next need for their fading vertex alpha.
    rlSetBlendFactorsSeparate(RL_SRC_ALPHA, RL_ONE_MINUS_SRC_ALPHA, RL_ONE, RL_ONE_MINUS_SRC_ALPHA, RL_FUNC_ADD,
                              RL_FUNC_ADD);
    BeginBlendMode(BLEND_CUSTOM_SEPARATE);
}

// Each seed's pose is a direct function of its age, so nothing is advanced or stored here and
// skipped frames do not change its path.
void DrawSeeds(const FloraRenderState& f, const Rectangle& view, float time) {
    const Texture2D atlas = f.seedAtlas;
    rlSetTexture(atlas.id);
    rlBegin(RL_QUADS);
    rlNormal3f(0.0f, 0.0f, 1.0f);
    for (const FloraSeed& seed : f.heads.seeds) {
        const float age = time - seed.birth;
        if (!std::isfinite(age) || age < 0.0f || age >= seed.lifetime) continue;
        // Fades in over 0.08 seconds and out over the last 0.9: with a lifetime of 5, a seed aged
        // 4.55 is at half strength.
        float q = std::min(age / 0.08f, 1.0f);
        const float fade = (seed.lifetime - age) / 0.9f;
        if (fade <= 1.0f) q *= fade;
        if (q <= 0.0f) continue;
        // Derives a fixed glyph from the seed's rotation: 1.0 gives 1043, and 1043 & 7 is 3. The
        // mask keeps the index in 0..7 for negative rotations too.
        const Rectangle glyph = f.glyphs[static_cast<uint32_t>(static_cast<int32_t>(1043.0f * seed.rotation)) & 7u];
        if (glyph.height <= 0.0f) continue;
        // Subtracting sin(rotation) makes the sway zero at birth, so the seed starts exactly at
        // its position. The squared term lifts it ever faster, as y points down.
        const core::Vec2 p{seed.position.x + seed.velocity.x * age +
                               (std::sin(3.0f * age + seed.rotation) - std::sin(seed.rotation)) * 1.4f,
                           seed.position.y + seed.velocity.y * age - 0.9f * age * age};
        const float h = kSeedHeight * seed.scale;
        const float w = h * glyph.width / glyph.height;
        const float half = 0.7f * std::max(w, h);
        if (p.x + half < view.x || p.x - half > view.x + view.width || p.y + half < view.y ||
            p.y - half > view.y + view.height) {
            continue;
        }
        const float turn = 0.3f * std::sin(2.2f * age + seed.rotation) + 0.008f * seed.velocity.x;
        // The colour is packed with red in the top byte; its lowest byte is ignored and the fade
        // supplies alpha.
        rlColor4ub(static_cast<unsigned char>(seed.color >> 24), static_cast<unsigned char>(seed.color >> 16),
                   static_cast<unsigned char>(seed.color >> 8), static_cast<unsigned char>(std::lround(255.0f * q)));
        // Runs top left, bottom left, bottom right, top right, the same winding as the plant
        // quads. The reverse order would face away and fall to raylib's default back-face culling.
        for (const Vector2 corner : {Vector2{0, 0}, Vector2{0, 1}, Vector2{1, 1}, Vector2{1, 0}}) {
            rlTexCoord2f((glyph.x + corner.x * glyph.width) / static_cast<float>(atlas.width),
                         (glyph.y + corner.y * glyph.height) / static_cast<float>(atlas.height));
            const core::Vec2 v = p + Rotate({(corner.x - 0.5f) * w, (corner.y - 0.5f) * h}, turn * 57.29578f);
            rlVertex2f(v.x, v.y);
        }
    }
    rlEnd();
    rlSetTexture(0);
}

}  // namespace

// Returns how far the top of the plant is displaced; StripFrame scales this down towards the foot.
// The wind part follows the lateral axis and the spring is added as it is.
core::Vec2 FloraBend(const FloraRenderState& state, const FloraInstance& plant, float time, uint32_t index) {
    const Axes axes = AxesOf(plant);
    const core::Vec2 root = FloraFootRoot(plant);
    const application::WindSettings& wind = LivingRules().wind;
    float sway = 0.0f;
    float bob = 0.0f;
    if (wind.enabled && wind.strength > 0.0f && wind.direction != 0.0f) {
        const FloraFamily* family =
            plant.family < state.catalog.families.size() ? &state.catalog.families[plant.family] : nullptr;
        const float h = plant.size;
        const float most = plant.giant ? 0.45f : (family != nullptr && family->fungus) ? 0.55f : 1.7f;
        // Reach is 8 percent of the size up to a cap: size 10 gives 0.8, while size 30 would give
        // 2.4 and is held at 1.7 for an ordinary plant. Plants smaller than 1 are damped further.
        const float reach = std::min(0.08f * h, most) * Smooth(std::clamp(h, 0.0f, 1.0f));
        const float w = application::WindAt(wind, root, time);
        const float F = std::fabs(w);
        // The root position shifts the phase, so neighbouring plants do not sway in step.
        const double B = 0.027 * root.x + 0.019 * root.y;
        const double t = time;
        const auto C = static_cast<float>(std::sin(2.9 * t + B));
        const auto D = static_cast<float>(std::sin(4.3 * t + 0.7 * B));
        const auto E = static_cast<float>(std::sin(1.7 * t + 0.013 * root.x));
        const float gust = (0.3f * C + 0.12f * D) * wind.strength * std::fabs(wind.direction);
        // In still air 35 percent of the gust remains, rising linearly to all of it at F = 1, so
        // the two cases meet without a jump.
        sway = (w + (F < 1.0f ? gust * (0.65f * F + 0.35f) : gust)) * reach;
        bob = reach * F * 0.07f * E;
    }
    core::Vec2 spring;
    if (index < state.springs.size() && state.springs[index].initialised) {
        const FloraLateralSpring& s = state.springs[index];
        // Closed form of a critically damped spring with rate 18, evaluated from the last stored
        // state without writing it back, so repeated calls for one time agree. A time before the
        // stored one yields the stored offset.
        const float dt = std::max(time - s.time, 0.0f);
        const float e = std::exp(-18.0f * dt);
        spring = ((s.velocity + (s.offset - s.target) * 18.0f) * dt + (s.offset - s.target)) * e + s.target;
    }
    // The projection picks one component: an upright plant takes the sway and ignores the bob, a
    // tilted one moves vertically by the bob.
    return axes.lateral * core::Dot(axes.lateral, {sway, bob}) + spring;
}

// Agrees with what DrawFloraPaint puts on screen for the same bend at scale 1 without offset. It
// builds a new frame on each call.
core::Vec2 FloraStripPoint(const FloraInstance& plant, Vector2 uv, core::Vec2 bend) {
    return StripFrame(plant).Point(uv.x, uv.y, bend);
}

// Paints `source` over the part uvMin..uvMax of the plant's strip, scaled about the bent pivot and
// then shifted by `offset`. At scale 1 the pivot cancels out.
void DrawFloraPaint(Texture2D texture, Rectangle source, const FloraInstance& plant, Vector2 uvMin, Vector2 uvMax,
                    core::Vec2 bend, Color colour, float scale, core::Vec2 offset, Vector2 pivot) {
    // A NaN scale or a missing texture draws nothing, not a collapsed or plain white strip.
    if (!(scale > 0.0f) || texture.id == 0 || texture.width <= 0 || texture.height <= 0) return;
    const StripFrame frame(plant);
    const core::Vec2 p = frame.Point(pivot.x, pivot.y, bend);
    const FloraStripRowList& strip = frame.Rows();
    // Room for the two ends and 11 strip rows between them; more rows inside the range would
    // overrun it.
    float rows[13];
    uint32_t count = 0;
    rows[count++] = uvMin.y;
    for (uint32_t k = 0; k < strip.count; ++k) {
        // Strict comparisons keep a row that equals an end from making an empty quad. Rows 0,
        // 0.25, 0.5 and 1 with the range 0.2..0.6 give 0.2, 0.25, 0.5 and 0.6, so three quads.
        if (strip.rows[k] > uvMin.y && strip.rows[k] < uvMax.y) rows[count++] = strip.rows[k];
    }
    rows[count++] = uvMax.y;
    const float spanV = uvMax.y - uvMin.y;
    // Flipping swaps the texture edges, not the vertices, so the quads keep their winding.
    const float left = plant.flipped ? source.x + source.width : source.x;
    const float right = plant.flipped ? source.x : source.x + source.width;
    const auto tw = static_cast<float>(texture.width);
    const auto th = static_cast<float>(texture.height);
    rlSetTexture(texture.id);
    rlBegin(RL_QUADS);
    rlNormal3f(0.0f, 0.0f, 1.0f);
    rlColor4ub(colour.r, colour.g, colour.b, colour.a);
    auto vertex = [&](float u, float v, float texX) {
        const core::Vec2 q = (frame.Point(u, v, bend) - p) * scale + p + offset;
        const float texY = (source.y + (spanV != 0.0f ? (v - uvMin.y) / spanV : 0.0f) * source.height) / th;
        rlTexCoord2f(texX / tw, texY);
        rlVertex2f(q.x, q.y);
    };
    for (uint32_t k = 0; k + 1 < count; ++k) {
        const float v0 = rows[k];
        const float v1 = rows[k + 1];
        vertex(uvMin.x, v0, left);
        vertex(uvMin.x, v1, left);
        vertex(uvMax.x, v1, right);
        vertex(uvMax.x, v0, right);
    }
    rlEnd();
    rlSetTexture(0);
}

// Without `particles`, shedding plants are painted whole from their sheet and no loose seeds
// appear.
void DrawFlora(MapVisualRenderState& state, const Camera2D& camera, const Rectangle& view, float time,
               bool particles) {
    if (!state.flora || !IsWindowReady()) return;
    FloraRenderState& f = *state.flora;
    f.counters.plantsDrawn = 0;
    const FloraVegetationLink& link = CurrentFloraVegetationLink();
    if (f.plants.empty() || !link.view || !link.view(state).ready) return;
    bool lit = false;
    int slot8 = 0;
    {
        static CpuScopeSite site{"flora.open"};
        CpuScope scope(site);
        BeginMode2D(camera);
        if (LivingRules().plantLighting) {
            if (!state.vegetationLighting) state.vegetationLighting = std::make_shared<VegetationLightingState>();
            // Remembers the texture bound to the occupancy unit before the lighting replaces it.
            // Bindings belong to a unit, so that unit must be active during the query.
            rlActiveTextureSlot(kVegetationOccupancyUnit);
            rhi::gl::GetIntegerv(gl_enum::kTextureBinding2D, &slot8);
            rlActiveTextureSlot(0);
            lit = BeginVegetationLighting(*state.vegetationLighting, camera, state.vegetationLightingFrame,
                                          FloraLightStyle(false));
        }
    }
    {
        static CpuScopeSite site{"flora.paint"};
        CpuScope scope(site);
        // Going sheet by sheet keeps quads of one texture together in the batch.
        for (uint32_t sheet = 0; sheet < kFloraAtlasCount; ++sheet) {
            if (f.atlases[sheet].id == 0) continue;
            for (const uint32_t i : f.drawLists[sheet]) {
                if (i >= f.plants.size()) continue;
                const FloraInstance& plant = f.plants[i];
                if (!Visible(plant, view)) continue;
                const FloraSpriteCell* cell = FloraCellOf(f, plant);
                if (cell == nullptr || !(cell->atlas.height > 0.0f)) continue;
                // Counted before the shedding test, since the heads pass does not count its
                // plants.
                ++f.counters.plantsDrawn;
                if (particles && AnyShedding(f, i, *cell, time)) continue;
                DrawFloraPaint(f.atlases[sheet], cell->atlas, plant, {0.0f, 0.0f}, {1.0f, 1.0f},
                               FloraBend(f, plant, time, i), Lit(PaintOf(plant), f, plant, lit), 1.0f, {0.0f, 0.0f},
                               {0.5f, 0.5f});
            }
        }
    }
    // Taken once per request; a frame that returned early above leaves the request pending.
    const bool warm = f.warmPaintsPending;
    f.warmPaintsPending = false;
    // Stretches a single texel over the first plant, so a draw call uses the texture. The early
    // return above guarantees that a first plant exists.
    const auto paintCorner = [&](const Texture2D& texture) {
        DrawFloraPaint(texture, Rectangle{0.0f, 0.0f, 1.0f, 1.0f}, f.plants.front(), {0.0f, 0.0f}, {1.0f, 1.0f},
                       {0.0f, 0.0f}, WHITE, 1.0f, {0.0f, 0.0f}, {0.5f, 0.5f});
    };
    if (warm) {
        for (const Texture2D& atlas : f.atlases) paintCorner(atlas);
        paintCorner(f.seedAtlas);
    }
    if (particles) {
        static CpuScopeSite site{"flora.heads"};
        CpuScope scope(site);
        for (const uint32_t i : f.drawLists[0]) {
            if (i >= f.plants.size() || !Visible(f.plants[i], view)) continue;
            const FloraSpriteCell* cell = FloraCellOf(f, f.plants[i]);
            // The same test and time as in the first pass, so a plant skipped there is picked up
            // here and not drawn twice.
            if (cell == nullptr || !AnyShedding(f, i, *cell, time)) continue;
            DrawHeads(f, i, *cell, time, lit);
        }
    }
    bool feetLit = false;
    if (lit) {
        {
            static CpuScopeSite site{"flora.flush"};
            CpuScope scope(site);
            // The plants' light must end before the feet begin theirs, because the two styles
            // differ in premultiplication and emission.
            EndFloraLight();
        }
        static CpuScopeSite site{"flora.open"};
        CpuScope scope(site);
        feetLit = BeginVegetationLighting(*state.vegetationLighting, camera, state.vegetationLightingFrame,
                                          FloraLightStyle(true));
    }
    {
        static CpuScopeSite site{"flora.feet"};
        CpuScope scope(site);
        DrawFeet(state, f, view);
    }
    if (lit) {
        static CpuScopeSite site{"flora.flush"};
        CpuScope scope(site);
        if (feetLit) EndFloraLight();
        rlActiveTextureSlot(kVegetationOccupancyUnit);
        // Comes after EndFloraLight, which unbinds this unit and would otherwise undo the restore.
        rlEnableTexture(static_cast<unsigned int>(slot8));
        rlActiveTextureSlot(0);
    }
    if (particles && f.seedAtlas.id != 0) {
        static CpuScopeSite site{"flora.seeds"};
        CpuScope scope(site);
        DrawSeeds(f, view, time);
        // Painted a second time because the light is off by now, whereas the earlier warm paint
        // ran under it when lighting was on.
        if (warm) paintCorner(f.seedAtlas);
    }
    {
        static CpuScopeSite site{"flora.flush"};
        CpuScope scope(site);
        // Ending the camera mode flushes the remaining batch, so that cost is counted in this
        // scope.
        EndMode2D();
    }
}

void DrawFloraWarmPaintsInNextFrame(MapVisualRenderState& state, bool draw) {
    if (state.flora) state.flora->warmPaintsPending = draw;
}

// The span points into the state's own vector and is valid only until that vector changes or the
// state goes away.
std::span<const FloraGlowAnchor> FloraGlowAnchorsView(const MapVisualRenderState& state) {
    static const std::vector<FloraGlowAnchor> none;
    return state.flora ? std::span<const FloraGlowAnchor>(state.flora->glow) : std::span<const FloraGlowAnchor>(none);
}

}  // namespace infra::render_internal
