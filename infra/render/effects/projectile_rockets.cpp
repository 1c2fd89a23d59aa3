/*
 * Draws projectiles as rockets in two passes, first the hulls with alpha blending and then plumes,
 * nozzle glow and rims added on top. DrawPlasmaInstances sets blending and shader for each pass,
 * DrawRocketPass picks and orients the visible projectiles, and DrawRocketQuad draws one quad for
 * each. The quad carries its own parameters: the skin travels in the texture coordinate, and
 * phase, velocity and heading in the vertex colour, so the packing in EncodeRocketQuad and the
 * unpacking in the shader text must change together. When the program is not ready, plain
 * rectangles and triangles stand in. The local collection player's projectiles can instead be
 * drawn as sprites after both passes.
 */
#include "infra/render/effects/projectile_rockets.h"

#include <algorithm>
#include <cmath>

#include "application/client/session/client_controller.h"
#include "core/game_state.h"
#include "infra/adapters/client_files/local_collection_file.h"
#include "infra/render/assets/hub_collection.h"
#include "infra/render/effects/effect_shaders.h"
#include "infra/render/effects/projectile_effects.h"
#include "infra/render/state/render_state.h"
#include "raylib_core/rlgl.h"

namespace infra::render_internal {
namespace {

constexpr float kRocketPi = 3.14159265359f;
constexpr float kRocketTwoPi = 6.28318530718f;
// Each moving term in the program fits a whole number of cycles into 4 pi: the sines of 1.5 T and
// 2.5 T make 3 and 5 turns, and the noise shifts by 128, 256 and 384, multiples of the 16 cells
// after which its hash repeats. A changed factor must keep this or the flame jumps at the wrap.
constexpr float kAnimationWrap = 12.566371f;  // the program's animation repeats after 4 pi
constexpr float kRocketDegrees = 57.2957764f;
// The speed, in units per second, at which a velocity component fills its colour byte; faster ones
// are clamped.
constexpr float kSpeedScale = 1000.0f;
// Distance from the quad's rear edge to the projectile's position, which is also the point the
// quad turns about.
constexpr float kHalfLength = 56.0f;
constexpr Color kFallbackBody{76, 91, 119, 255};
constexpr Color kFallbackCore{225, 255, 255, 235};

// The whole part of u is the skin and its fraction the place along the quad; skin 0 has its own
// fixed colours. The colorway functions called here are not defined in this text, so the palette
// code must be put in before it compiles. Without ROCKET_PASS the uniform u_pass chooses hull or
// glow; with it the choice is fixed when compiling. In the glow part, up is the world's up seen
// from the rocket's own axes, so the plume of a slow rocket bends upward whatever its heading, and
// a sideways or backward drift bends and splits it.
constexpr const char* kRocketSource = R"(#version 330
#define FRAGOUT finalColor
in vec2 fragTexCoord;
in vec4 fragColor;
out vec4 finalColor;
uniform float u_time;
uniform float u_pass;
// ZELMORAN_COLORWAY_PALETTE

float hash(vec2 p) {
    p.x = mod(p.x, 16.0);
    vec3 h = fract(vec3(p.x, p.y, p.x) * vec3(0.1031, 0.1030, 0.0973));
    h += dot(h, h.yzx + 19.19);
    h = fract(h);
    return fract((h.x + h.y) * h.z * 13.13);
}

float noise(vec2 p) {
    vec2 i = floor(p);
    vec2 f = fract(p);
    vec2 w = f * f * (3.0 - 2.0 * f);
    float a = hash(i);
    float b = hash(i + vec2(1.0, 0.0));
    float c = hash(i + vec2(0.0, 1.0));
    float d = hash(i + vec2(1.0, 1.0));
    return mix(mix(a, b, w.x), mix(c, d, w.x), w.y);
}

float roundedBox(vec2 p, vec2 s, float r) {
    vec2 d = abs(p) - s + r;
    return length(max(d, 0.0)) + min(max(d.x, d.y), 0.0) - r;
}

float rocketSilhouette(vec2 q) {
    float hull = roundedBox(q - vec2(-0.045, 0.0), vec2(0.225, 0.105), 0.018);
    float t = clamp((q.x - 0.145) / 0.255, 0.0, 1.0);
    float halfWidth = 0.105 * (1.0 - t * t);
    float nose = max(max(0.145 - q.x, q.x - 0.40), (abs(q.y) - halfWidth) * 0.78);
    float outerEdge = 0.17 - 0.34 * (q.x + 0.26);
    float fins = max(max(-0.27 - q.x, q.x + 0.015), max(0.085 - abs(q.y), abs(q.y) - outerEdge));
    return min(hull, min(nose, fins));
}

vec2 plumePoint(float a, float branch, float len, float opening, vec2 bend) {
    return vec2(-0.25, 0.0) + 0.75 * (vec2(-len * a, 0.0) + bend * a * a) +
           vec2(0.0, branch * opening * 0.42 * smoothstep(0.0, 0.65, a));
}

// (distance, age along the plume, signed side) of q to a branch's path.
vec3 nearestOnPlume(vec2 q, float branch, float len, float opening, vec2 bend) {
    vec3 best = vec3(100.0, 0.0, 0.0);
    for (int i = 0; i < 4; ++i) {
        vec2 a = plumePoint(float(i) * 0.25, branch, len, opening, bend);
        vec2 b = plumePoint(float(i + 1) * 0.25, branch, len, opening, bend);
        vec2 segment = b - a;
        float segmentLength = max(length(segment), 0.001);
        float along = clamp(dot(q - a, segment) / (segmentLength * segmentLength), 0.0, 1.0);
        vec2 delta = q - (a + segment * along);
        float distance = length(delta);
        if (distance < best.x) {
            float side = segment.x * delta.y - segment.y * delta.x < 0.0 ? -distance : distance;
            best = vec3(distance, (float(i) + along) * 0.25, side);
        }
    }
    return best;
}

void main() {
    float skin = floor(fragTexCoord.x);
    vec2 p = vec2(fract(fragTexCoord.x), fragTexCoord.y) * 2.0 - 1.0;
    vec2 q = vec2(1.75 * p.x, 1.25 * p.y);
    float silhouette = rocketSilhouette(q);
    vec3 cyan = skin < 0.5 ? vec3(0.025, 0.78, 1.0) : cosmeticAccent(skin);
    vec3 whiteHot = skin < 0.5 ? vec3(0.90, 1.0, 1.0) : mix(cyan, vec3(1.0), 0.88);

#if !defined(ROCKET_PASS)
    if (u_pass < 0.5) {
#elif ROCKET_PASS == 0
    {
#else
    if (false) {
#endif
        float alpha = 1.0 - smoothstep(-0.007, 0.010, silhouette);
        if (alpha < 0.002) discard;
        float topLight = clamp(0.50 - 4.2 * q.y, 0.0, 1.0);
        vec3 armour = cosmeticArmor(skin);
        vec3 metal = cosmeticMetal(skin);
        vec3 colour = skin > 0.5 ? mix(0.32 * armour, mix(armour, metal, 0.40), topLight)
                                 : mix(vec3(0.10, 0.14, 0.23), vec3(0.44, 0.50, 0.63), topLight);
        float panel = (1.0 - smoothstep(0.008, 0.026, abs(q.y + 0.057))) * smoothstep(-0.22, -0.16, q.x) *
                      (1.0 - smoothstep(0.10, 0.14, q.x));
        colour += (skin > 0.5 ? 0.22 * metal : vec3(0.10, 0.13, 0.17)) * panel;
        float ring = max(max(1.0 - smoothstep(0.006, 0.016, abs(q.x + 0.225)),
                             1.0 - smoothstep(0.005, 0.014, abs(q.x + 0.075))),
                         1.0 - smoothstep(0.006, 0.016, abs(q.x - 0.145)));
        colour = mix(colour, vec3(0.045, 0.065, 0.11), 0.85 * ring);
        vec3 cone = mix(skin < 0.5 ? vec3(0.018, 0.26, 0.36) : 0.30 * cyan, cyan, 0.72 * topLight + 0.12);
        colour = mix(colour, cone, smoothstep(0.145, 0.165, q.x));
        if (abs(q.y) > 0.10 && q.x < -0.015) {
            colour = skin > 0.5 ? mix(0.28 * metal, 0.80 * metal, topLight)
                                : mix(vec3(0.09, 0.15, 0.24), vec3(0.23, 0.35, 0.45), topLight);
        }
        colour = mix(colour, vec3(0.025, 0.045, 0.075), 0.80 * (1.0 - smoothstep(0.004, 0.018, -silhouette)));
        FRAGOUT = vec4(colour, alpha);
        return;
    }

    float T = u_time + 6.0 * fragColor.r;
    vec2 v = vec2(fragColor.g, fragColor.b) * 2.0 - 1.0;
    float heading = fragColor.a * 6.283185307 - 3.141592654;
    vec2 up = vec2(-sin(heading), -cos(heading));
    float stalled = 1.0 - smoothstep(0.10, 0.60, length(v));
    float reverse = max(-v.x, 0.0);
    float split = clamp(0.90 * stalled + 1.40 * reverse, 0.0, 1.0);
    vec2 bend = up * 1.35 * stalled + vec2(2.40 * reverse, -1.15 * v.y);
    bend = vec2(clamp(bend.x, -0.16, 1.55), clamp(bend.y, -0.78, 0.78));
    float plumeLength = 1.10 + 0.18 * smoothstep(0.0, 0.90, v.x);
    float cycle = T * 0.0795774715;
    float seed = 17.0 * fragColor.r;
    float wave = sin(1.5 * T + 2.1 * seed);
    float fold = sin(2.5 * T - 1.7 * seed);
    float division = smoothstep(-0.55, 0.65, 0.62 * wave + 0.38 * fold);
    float opening = split * mix(0.55, 1.0, division);
    bend += vec2(0.0, 0.16 * split * fold);
    float primaryLength = plumeLength * (1.0 - 0.10 * split * (1.0 - division));
    vec3 path = nearestOnPlume(q, 1.0 + 0.40 * wave, primaryLength, opening, bend);
    float streamWidth = 1.0;
    if (split > 0.01) {
        float w2 = mix(0.45, 1.0, division);
        vec3 second = nearestOnPlume(q, -1.0 + 0.40 * wave, plumeLength * mix(0.62, 1.0, division), opening, bend);
        if (second.x / w2 < path.x) {
            path = second;
            streamWidth = w2;
        }
    }

    float flame = 0.0;
    float heat = 0.0;
    float aura = 0.0;
    if (path.x < 0.34) {
        float t = path.y;
        float d = 1.22 * t;
        float coarse = noise(vec2(5.0 * d - 128.0 * cycle, 10.0 * path.z + seed));
        float side = path.z - (coarse - 0.5) * 0.18 * smoothstep(0.02, 0.42, d);
        float fine = noise(vec2(10.0 * d - 256.0 * cycle + 0.7 * coarse, 34.0 * side + seed + 1.4 * coarse));
        float threads = noise(vec2(15.0 * d - 384.0 * cycle + 0.6 * fine, 66.0 * side + 0.7 * seed));
        float width = 0.035 + (0.13 * smoothstep(0.0, 0.19, d) * pow(1.0 - t, 0.65) + 0.025 * split) * streamWidth;
        float profile = 1.0 - smoothstep(0.06, 1.12, abs(side) / width);
        float density = 0.30 * coarse + 0.45 * fine + 0.25 * threads;
        float root = 1.0 - smoothstep(0.06, 0.34, d);
        float burning = smoothstep(0.30, 0.72, density + 0.23 * profile + 0.22 * root - 0.10 * t);
        float filaments = 0.28 * smoothstep(0.56, 0.88, threads) * profile;
        float axialFade = 1.0 - smoothstep(0.84, 1.0, t);
        flame = clamp((profile * burning + filaments) * axialFade, 0.0, 0.98);
        heat = (1.0 - smoothstep(0.025, 0.58, d)) * (1.0 - smoothstep(0.012, 0.060, abs(side))) * (0.68 + 0.32 * fine);
        aura = 0.075 * (1.0 - smoothstep(0.035, 0.24, abs(side))) * (1.0 - smoothstep(0.04, 1.20, d)) * axialFade *
               (1.0 - smoothstep(0.29, 0.34, path.x));
    }
    float outsideHull = smoothstep(-0.008, 0.018, silhouette);
    flame *= outsideHull;
    heat *= outsideHull;
    aura *= outsideHull;
    float nozzle = 1.0 - smoothstep(0.016, 0.047, length(vec2(0.8 * (q.x + 0.264), q.y)));
    float rim = (1.0 - smoothstep(0.005, 0.025, abs(silhouette))) *
                (0.06 + 0.27 * smoothstep(0.0, 0.09, -q.y) + 0.18 * smoothstep(0.13, 0.23, q.x));
    float alpha = max(max(flame, aura), max(0.90 * nozzle, rim));
    if (alpha < 0.002) discard;
    vec3 colour = mix(cyan, mix(cyan, whiteHot, clamp(0.88 * heat + 0.70 * nozzle, 0.0, 1.0)), max(flame, nozzle));
    FRAGOUT = vec4(colour, alpha);
}
)";

// The value must lie in 0 to 1. A half rounds to 128, so a zero velocity comes back in the program
// as about 0.004, far below the 0.10 under which a rocket counts as fully stalled.
unsigned char UnitByte(float value) { return static_cast<unsigned char>(std::lround(255.0f * value)); }

// The margin keeps a rocket whose position is just off screen while its plume still shows. A NaN
// position fails the comparisons and is culled.
bool NearView(const Rectangle& view, core::Vec2 p) {
    return view.x <= p.x + kRocketCullMargin && view.x + view.width >= p.x - kRocketCullMargin &&
           view.y <= p.y + kRocketCullMargin && view.y + view.height >= p.y - kRocketCullMargin;
}

Color RocketWithAlpha(Color c, unsigned char a) {
    c.a = a;
    return c;
}

Vector2 At(core::Vec2 p) { return Vector2{p.x, p.y}; }

// The normal is the direction turned a quarter, pointing down the screen for a rocket flying
// right. The fallback triangles depend on that sign for their counter-clockwise order, which
// raylib needs to show them.
struct RocketFrame {
    core::Vec2 position{};
    core::Vec2 dir{};
    core::Vec2 normal{};
    float degrees = 0.0f;
};

// The part of the quad each pass can paint, in the program's quad units (-1
// at the rear to 1 at the front, -1 to 1 across), with a margin: the hulls
// keep within the body, nose and fins (x -0.16 to 0.24, across 0.15), the
// plumes, the nozzle and the rim stay behind x 0.43. The program discards
// every pixel outside, so the quad is cut there: a software rasteriser
// would shade them all.
struct QuadSpan {
    float rear, front, low, high;
};
// Index 0 is the hull pass and 1 the glow pass. The hull span runs from 0.40 to 0.64 of the quad's
// length and from 0.40 to 0.60 of its height, under 5 percent of its area.
constexpr QuadSpan kPassSpans[2] = {{-0.20f, 0.28f, -0.20f, 0.20f}, {-1.0f, 0.47f, -1.0f, 1.0f}};

void DrawRocketQuad(const EffectShaderBlock& block, const core::ProjectileSnapshot& p, const RocketFrame& f,
                    int skin, const PlasmaInstanceStyle* style, int pass) {
    const QuadSpan& span = kPassSpans[pass == 0 ? 0 : 1];
    // Quad-local units from the rear edge and from the top edge.
    float rear = 0.5f * (span.rear + 1.0f) * kRocketQuadWidth;
    const float front = 0.5f * (span.front + 1.0f) * kRocketQuadWidth;
    const float top = 0.5f * (span.low + 1.0f) * kRocketQuadHeight;
    const float bottom = 0.5f * (span.high + 1.0f) * kRocketQuadHeight;
    if (style != nullptr) {
        // Only what has left the muzzle shows: the rear of the quad is cut.
        const float cut = kHalfLength - style->emergence;
        // The emergence is the length shown behind the projectile's position: at 8 the cut lies 48
        // units from the rear edge, and from 56 up nothing is cut.
        if (cut > kRocketQuadWidth) return;
        rear = std::max(rear, cut);
    }
    // The cut can pass the front of this pass's span while the other pass still has something to
    // show, so each pass checks for itself. A negative width must not go on, since raylib would
    // mirror the texture.
    if (!(front > rear)) return;
    // On a texture two texels wide, u comes out as skin + rear / width, which is the form the
    // program splits with floor and fract. The front stays short of the full width, so the
    // fraction never runs into the next skin.
    const Rectangle source{2.0f * static_cast<float>(skin) + 2.0f * rear / kRocketQuadWidth,
                           2.0f * top / kRocketQuadHeight, 2.0f * (front - rear) / kRocketQuadWidth,
                           2.0f * (bottom - top) / kRocketQuadHeight};
    const Rectangle destination{f.position.x, f.position.y, front - rear, bottom - top};
    // The origin shifts with the trimmed edges, so the projectile's position stays on the same
    // point of the picture and the rotation still turns about it. With the rear cut at 48 the
    // origin lies 8 units from the new edge.
    const Vector2 origin{kHalfLength - rear, 0.5f * kRocketQuadHeight - top};
    // The serial goes in as unsigned, so the remainder taken from it cannot be negative.
    DrawTexturePro(block.whiteTexture, source, destination, origin, f.degrees,
                   EncodeRocketQuad(static_cast<uint32_t>(p.serial), p.velocity, f.dir));
}

void DrawPlainHull(const RocketFrame& f, Color accent, const PlasmaInstanceStyle* style) {
    Rectangle body{f.position.x, f.position.y, 16.0f, 6.0f};
    Vector2 origin{8.0f, 3.0f};
    bool drawBody = true;
    // The body reaches 8 units behind the position, so less emergence shortens it from the rear
    // while its front stays in place. At 0 just the front 8 units remain, and at -8 or less the
    // body is left out.
    if (style != nullptr && style->emergence < 8.0f) {
        drawBody = style->emergence > -8.0f;
        body.width = 8.0f + style->emergence;
        origin.x = style->emergence;
    }
    if (drawBody) DrawRectanglePro(body, origin, f.degrees, kFallbackBody);
    // The nose starts 4 units ahead of the position, inside the body, and its tip is at 13, so no
    // gap shows between the two. It is drawn whatever the emergence.
    const core::Vec2 base = f.position + f.dir * 4.0f;
    DrawTriangle(At(base - f.normal * 3.0f), At(base + f.normal * 3.0f), At(f.position + f.dir * 13.0f), accent);
}

// Two nested triangles point backward from the rear of the plain hull. Their tips are pulled in to
// the emergence, and DrawRocketPass calls this only above 8 units, since with less the tip would
// pass the base and the triangle would turn inside out.
void DrawPlainFlame(const RocketFrame& f, Color accent, const PlasmaInstanceStyle* style) {
    float flameTip = 27.0f;
    float coreTip = 19.0f;
    if (style != nullptr) {
        flameTip = std::min(style->emergence, flameTip);
        coreTip = std::min(style->emergence, coreTip);
    }
    const core::Vec2 base = f.position - f.dir * 8.0f;
    DrawTriangle(At(base - f.normal * 3.0f), At(f.position - f.dir * flameTip), At(base + f.normal * 3.0f),
                 RocketWithAlpha(accent, 200));
    // Drawn after the coloured flame so that the shorter, paler core lies over it.
    DrawTriangle(At(base - f.normal * 1.5f), At(f.position - f.dir * coreTip), At(base + f.normal * 1.5f),
                 kFallbackCore);
}

void CountDrawnProjectile(RenderState& state) {
    if (state.debug.detailed) {
        ++state.debug.frame.objects[static_cast<size_t>(application::client::RenderObjectKind::Projectiles)].drawn;
    }
}

// The local collection's grenade flight art when the local collection
// player wears one and the atlas is there, else none.
const char* LocalFlightArt() {
    // The checks run from cheap to costly: the atlas is asked for only once a local player is
    // known and has a choice of 0 or more.
    if (application::client::localCollectionPlayer < 0) return nullptr;
    const int32_t choice = adapters::LocalCollection().ammunition;
    if (choice < 0 || !ui::EnsureHubCollectionSheet()) return nullptr;
    // Choice 0 is the comet; any higher number gives the prism.
    return choice == 0 ? ui::kCometFlightArt.data() : ui::kPrismFlightArt.data();
}

// flightOwner: the slot whose projectiles fly as sprites instead, or -1.
void DrawRocketPass(RenderState& state, const ProjectileTable& projectiles,
                    const std::array<RocketVisualState, kProjectileSlots>& visuals, const Rectangle& view,
                    const PlasmaInstanceStyle* styles, int pass, int flightOwner) {
    const EffectShaderBlock& block = state.effectShaders;
    for (size_t i = 0; i < projectiles.size(); ++i) {
        const core::ProjectileSnapshot& p = projectiles[i];
        if (!p.active || !NearView(view, p.position)) continue;
        // These are left out of both passes, hull and glow, because DrawPlasmaInstances draws them
        // as sprites at the end.
        if (flightOwner >= 0 && p.ownerId == flightOwner) continue;
        // Counted in the hull pass alone, or each rocket would be counted twice.
        if (pass == 0) CountDrawnProjectile(state);
        // Styles are matched to projectiles by slot, so the array must have an entry for each slot
        // of the table.
        const PlasmaInstanceStyle* style = styles != nullptr ? &styles[i] : nullptr;
        RocketFrame f;
        f.position = p.position;
        // The turned heading is used rather than the raw velocity, so the hull lines up with the
        // trail samples, which are laid along the same angle.
        f.dir = ProjectileDirection(p, visuals[i]);
        f.normal = {-f.dir.y, f.dir.x};
        f.degrees = std::atan2(f.dir.y, f.dir.x) * kRocketDegrees;
        // A style brings its own skin; otherwise the owner's colourway decides, already limited to
        // 0 to 15.
        const int skin = style != nullptr ? style->skin : OwnerColorway(state, p.ownerId);
        // The same flag decides in BeginPass whether a shader is active, so plain shapes are never
        // drawn through the rocket program.
        if (block.plasmaReady) {
            DrawRocketQuad(block, p, f, skin, style, pass);
        } else if (pass == 0) {
            // In the fallback the hull belongs to pass 0 and the flame to pass 1, so they get the
            // same alpha and additive blending as the shader's two parts.
            DrawPlainHull(f, ColorwayAccent(skin), style);
        } else if (style == nullptr || style->emergence > 8.0f) {
            DrawPlainFlame(f, ColorwayAccent(skin), style);
        }
    }
}

void BeginPass(const EffectShaderBlock& block, float t, float pass) {
    // Leaves raylib's default shader in place for the plain shapes; the blend mode set by the
    // caller still applies to them.
    if (!block.plasmaReady) return;
    // The program of this pass alone when it built: a software rasteriser
    // would run the other pass's paint on every pixel of the full one.
    const size_t own = pass < 0.5f ? 0 : 1;
    const Shader& single = block.plasmaPassShaders[own];
    if (IsEffectProgramValid(single)) {
        // The time alone is set, since a single-pass program has its pass compiled in and does not
        // read u_pass.
        SetShaderValue(single, block.plasmaPassTimeLocations[own], &t, SHADER_UNIFORM_FLOAT);
        BeginShaderMode(single);
        return;
    }
    SetShaderValue(block.plasmaShader, block.plasmaTimeLocation, &t, SHADER_UNIFORM_FLOAT);
    // The full program tells the passes apart by this value, below 0.5 for the hull, so it has to
    // be set anew before each pass.
    SetShaderValue(block.plasmaShader, block.plasmaPassLocation, &pass, SHADER_UNIFORM_FLOAT);
    BeginShaderMode(block.plasmaShader);
}

// Also closes the blend mode opened by the caller, so each BeginBlendMode must be followed by
// exactly one EndPass. The shader is ended under the same condition under which BeginPass started
// one.
void EndPass(const EffectShaderBlock& block) {
    if (block.plasmaReady) EndShaderMode();
    EndBlendMode();
}

}  // namespace

const char* RocketProgramSource() { return kRocketSource; }

std::string RocketPassProgramSource(int pass) {
    std::string text = kRocketSource;
    // GLSL wants #version before anything else but comments and blank space, so the define goes in
    // right after the first line.
    const size_t line = text.find('\n') + 1;
    text.insert(line, pass == 0 ? "#define ROCKET_PASS 0\n" : "#define ROCKET_PASS 1\n");
    return text;
}

// Packs what the program needs to know about one rocket into the quad's tint: phase in red,
// forward and sideways speed in green and blue, heading in alpha. The direction must have length
// 1, or the two speeds are scaled along with it.
Color EncodeRocketQuad(uint32_t identifier, core::Vec2 velocity, core::Vec2 direction) {
    // Flying straight at 500 units/s gives 0.5 forward, stored as 191 and read back as about
    // 0.498; sideways is 0 and stored as 128.
    const float forward = std::clamp((velocity.x * direction.x + velocity.y * direction.y) / kSpeedScale, -1.0f, 1.0f);
    const float sideways =
        std::clamp((velocity.y * direction.x - velocity.x * direction.y) / kSpeedScale, -1.0f, 1.0f);
    // Moves the angle from -pi to pi onto 0 to 1; the program undoes this by multiplying by 2 pi
    // and taking pi off.
    const float heading = (std::atan2(direction.y, direction.x) + kRocketPi) / kRocketTwoPi;
    // The remainder spreads 31 phases evenly over the byte: serial 33 leaves 2 and gives 17.
    // Rockets fired one after another therefore do not flicker in step, while serials 31 apart do.
    return Color{static_cast<unsigned char>((identifier % 31u) * 255u / 30u), UnitByte(0.5f + 0.5f * forward),
                 UnitByte(0.5f + 0.5f * sideways), UnitByte(heading)};
}

void DrawPlasmaInstances(RenderState& state, const ProjectileTable& projectiles,
                         const std::array<RocketVisualState, kProjectileSlots>& visuals, const Rectangle& view,
                         float time, const PlasmaInstanceStyle* styles) {
    const EffectShaderBlock& block = state.effectShaders;
    // Sprites replace rockets only in the game's own pass. A caller that passes styles gets
    // rockets throughout, with the skins it asked for.
    const char* flightArt = styles == nullptr ? LocalFlightArt() : nullptr;
    const int flightOwner = flightArt != nullptr ? application::client::localCollectionPlayer : -1;
    // Wrapping here, before the value reaches the program, keeps the flame from turning coarse as
    // a growing float time loses its small digits.
    const float t = std::fmod(time, kAnimationWrap);
    // Ordinary alpha blending whose destination alpha gathers coverage.
    rlSetBlendFactorsSeparate(RL_SRC_ALPHA, RL_ONE_MINUS_SRC_ALPHA, RL_ONE, RL_ONE_MINUS_SRC_ALPHA, RL_FUNC_ADD,
                              RL_FUNC_ADD);
    // The factors have to be set before this call, because raylib applies the ones last given when
    // the custom mode begins.
    BeginBlendMode(BLEND_CUSTOM_SEPARATE);
    BeginPass(block, t, 0.0f);
    DrawRocketPass(state, projectiles, visuals, view, styles, 0, flightOwner);
    EndPass(block);
    // The glow pass starts after the last hull, so plumes brighten whatever rockets they cross
    // instead of being covered by a hull drawn later.
    BeginBlendMode(BLEND_ADDITIVE);
    BeginPass(block, t, 1.0f);
    DrawRocketPass(state, projectiles, visuals, view, styles, 1, flightOwner);
    EndPass(block);
    if (flightArt == nullptr) return;
    // The sprites come last, over hulls and plumes, in raylib's default blending that EndPass
    // restored.
    for (const core::ProjectileSnapshot& p : projectiles) {
        if (!p.active || p.ownerId != flightOwner || !NearView(view, p.position)) continue;
        // The hull pass skipped these projectiles before counting them, so each still counts once.
        CountDrawnProjectile(state);
        // The sprite follows the velocity itself, without the smoothed turning of the rockets. At
        // zero velocity atan2 gives 0 and it points right.
        ui::DrawFlightArt(flightArt, Vector2{p.position.x, p.position.y},
                          std::atan2(p.velocity.y, p.velocity.x) * kRocketDegrees, Vector2{18.0f, 8.0f});
    }
}

void DrawProjectilePass(const core::GameState& game, int /*localPlayer*/, const core::Position* /*positions*/,
                        RenderState& state, float time, const Rectangle& view) {
    DrawPlasmaProjectiles(state, game, view, time);
}

}  // namespace infra::render_internal
