/*
 * Bakes the light that falls on decor into one half-float texture for each pair of plane and
 * parallax, and hands those textures to the receiver shader. PrepareDecorLighting hashes the
 * visual; a changed hash makes Rebuild regroup the lights and reallocate the textures, and Step
 * then draws one light per call, so a bake is spread over several calls. A shadowed light first
 * rasters its occluders into a shared occupancy grid, whose mips a ray march reads to find what
 * the light reaches. Planes with swaying shadows own a second texture, re-baked out of sight and
 * swapped in when whole. A failed shader or target sets a flag that stops all further work on the
 * state.
 */
#include "infra/render/terrain/decor_lighting.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "infra/render/brazier/brazier_light.h"
#include "infra/render/brazier/brazier_scene.h"
#include "infra/render/cpu_profiler.h"
#include "infra/render/state/render_state.h"
#include "infra/render/terrain/decor_gpu_state.h"
#include "infra/render/terrain/decor_sprites.h"
#include "infra/render/terrain/gpu_state.h"
#include "infra/render/terrain/map_decor.h"
#include "infra/render/terrain/map_image.h"
#include "infra/render/terrain/screen_cover.h"
#include "infra/render/terrain/shader_texts.h"
#include "infra/render/vegetation/vegetation_target.h"
#include "infra/render/wide_content_hash.h"
#include "infra/rhi/gl_queries.h"
#include "raylib_core/raymath.h"
#include "raylib_core/rlgl.h"

namespace infra::render_internal {
namespace {

namespace gl = infra::rhi::gl;

// Side of the square occupancy and visibility grids, with the light at the centre. The march
// shader looks for the highest changed coordinate bit from bit 9 down, which is just enough for
// 512, the coordinate a ray has when it steps off the far edge; a larger grid needs that loop and
// kGridLevels raised with it.
constexpr int kGridSide = 512;
// The index of the coarsest mip and not a count: 512 >> 9 is 1, so the full chain has ten images,
// levels 0 to 9.
constexpr int kGridLevels = 9;  // 512 down to 1
// Where the GL device can stop the chain: 512 down to 32. Each level costs
// the device a pass and a wait for it; rays cross the few coarse blocks this
// leaves about as fast, and their decisions do not change (a block is all
// empty or all full at any level when its quarters are).
constexpr int kShallowGridLevels = 4;
constexpr int kLargestSide = 2048;
// Exactly one unshadowed plane of 2048 x 2048 texels at 8 bytes each. A plane with swaying shadows
// counts twice, since it owns two textures.
constexpr uint64_t kTextureBudget = 33554432;  // 32 MiB over all light textures
constexpr int kTexelBytes = 8;                 // RGBA, 16-bit float
constexpr int kSmallestHalvedSide = 16;
constexpr int kHalvingFloor = 33;
// Measured between the starts of two bakes of a plane, so a plane begins at most about 20 re-bakes
// a second.
constexpr float kRebakeInterval = 0.05f;
// 512 x 512 texels of 4 bytes are 1048576 bytes; a third more for the mips makes about 1398101,
// and the visibility target adds another 1048576. It is reported as a fixed figure once a light is
// drawn.
constexpr uint64_t kShadowWorkBytes = 2446677;  // occupancy with its mips, and visibility
// Half the extent used to cull a sprite, as a share of its longer side. At any rotation a sprite
// stays within its half diagonal, at most 0.707 of that side, so 0.75 covers it: a 100 x 100
// sprite reaches 70.7 units and is culled with 75.
constexpr float kLightingCullShare = 0.75f;
// Shifts the sway by position so that neighbours do not swing in step: sprites 100 units apart
// differ by one radian. Rebuild and DrawOccluders both use it, and their phases have to agree for
// SwayMoved to judge the angles that were really drawn.
constexpr float kLightingSwayPhasePerUnit = 0.01f;
constexpr float kHalfDisplayStep = 0.5f / 255.0f;
// A sprite's edge moved by less than this share of an occupancy texel leaves
// the grid, and so the shadow, as it was.
constexpr float kShiftShareOfGridTexel = 0.5f;
// Occupancy texels past a sprite's circle that its raster and the rays'
// aim at texel centres may reach.
constexpr float kReachGridTexels = 3.0f;
constexpr size_t kMaxSwayPieces = 32;

// Writes full white or nothing, so level 0 of the occupancy holds only 0 and 1. The march relies
// on this: a mip texel equal to exactly 0 or 1 then stands for a block that is wholly empty or
// wholly full. Texture, vertex and diffuse alpha multiply, so a 0.5 texel on a sprite of opacity
// 0.6 gives 0.3 and casts nothing.
constexpr const char* kMaskFragment = R"GLSL(#version 330
in vec2 fragTexCoord;
in vec4 fragColor;
out vec4 finalColor;
uniform sampler2D texture0;
uniform vec4 colDiffuse;
void main(){
if(texture(texture0,fragTexCoord).a*fragColor.a*colDiffuse.a<0.35)discard;
finalColor=vec4(1.0);
}
)GLSL";

// Light falls off with the square of the remaining distance: halfway to the radius, f is 0.5 and a
// quarter of the intensity is left. The quad is drawn with its texture rows flipped, so
// fragTexCoord.y is 1 at the top and is turned round to get the world position. Visibility is read
// from green, the channel that both free sight and light entering an occluder write.
constexpr const char* kLightFragment = R"GLSL(#version 330
in vec2 fragTexCoord;
out vec4 finalColor;
uniform sampler2D texture0;
uniform vec4 source;
uniform vec3 lightColor;
uniform vec4 bounds;
uniform int shadows;
void main(){
vec2 world=bounds.xy+vec2(fragTexCoord.x,1.0-fragTexCoord.y)*bounds.zw;
float f=max(0.0,1.0-length(world-source.xy)/source.z);
float visibility=shadows!=0?texture(texture0,fragTexCoord).g:1.0;
finalColor=vec4(lightColor*(source.w*f*f*visibility),1.0);
}
)GLSL";

// Builds one triangle from the vertex index alone: indices 0, 1 and 2 land at (-1,-1), (3,-1) and
// (-1,3), which covers the whole target. It reads no attributes, so it is drawn with an empty
// vertex array bound.
constexpr const char* kVisibilityVertex = R"GLSL(#version 330
void main(){
vec2 p=vec2(float((gl_VertexID<<1)&2),float(gl_VertexID&2));
gl_Position=vec4(p*2.0-1.0,0.0,1.0);
}
)GLSL";

// A ray from the light to grid texel p through the occupancy mips: blocks
// that are all empty (before an occluder) or all full (inside one) are
// skipped whole. Light reaches 96 units into the first occluder fully and
// fades out by 128; nothing passes it. visibilityTexel tells the cases apart
// in the visibility target: white at the source, red and green in free line
// of sight, green alone for the light that enters an occluder.
constexpr const char* kVisibilityPiece = R"GLSL(uniform sampler2D occupancy;
uniform float gridSide;
uniform float maxLevel;
uniform vec2 sourcePixel;
uniform float worldPerPixel;
uniform float lightRadius;
vec4 visibilityTexel=vec4(0.0,0.0,0.0,1.0);
float visibilityAt(vec2 p){
float d=length(p-sourcePixel);
visibilityTexel=vec4(0.0,0.0,0.0,1.0);
if(d*worldPerPixel>=lightRadius||texelFetch(occupancy,ivec2(sourcePixel),0).r>0.5)return 0.0;
if(d<0.00001){visibilityTexel=vec4(1.0);return 1.0;}
vec2 dir=(p-sourcePixel)/d;
vec2 origin=sourcePixel+vec2(0.5);
int top=int(maxLevel);
int level=top;
int floorLevel=0;
bool inside=false;
float entry=-1.0;
float exitAt=1e30;
float t=0.0;
for(int i=0;i<11000;++i){
if(t>d)break;
vec2 q=origin+dir*(t+0.001);
if(q.x<0.0||q.y<0.0||q.x>=gridSide||q.y>=gridSide)break;
ivec2 c0=ivec2(floor(q));
ivec2 c=c0>>level;
float v=texelFetch(occupancy,c,level).r;
bool skip=inside?(v==1.0):(v==0.0);
if(!skip){
if(level>0){level-=1;continue;}
if(!inside){inside=true;entry=t;level=top;floorLevel=0;continue;}
exitAt=t;break;
}
float size=float(1<<level);
vec2 lo=vec2(c)*size;
vec2 hi=lo+vec2(size);
vec2 far=vec2(dir.x>0.0?hi.x:lo.x,dir.y>0.0?hi.y:lo.y);
float tx=abs(dir.x)>1e-6?(far.x-origin.x)/dir.x:1e30;
float ty=abs(dir.y)>1e-6?(far.y-origin.y)/dir.y:1e30;
float next=max(min(tx,ty),t+0.001);
ivec2 moved=ivec2(floor(origin+dir*(next+0.001)));
ivec2 diff=moved^c0;
int bits=diff.x|diff.y;
int highest=-1;
for(int b=9;b>=0;--b){if((bits>>b)!=0){highest=b;break;}}
floorLevel=level;
level=clamp(max(highest,floorLevel),0,top);
t=next;
}
if(!inside){visibilityTexel=vec4(1.0,1.0,0.0,1.0);return 1.0;}
float depth=(d-entry)*worldPerPixel;
float receiver=d<exitAt+0.0001?1.0-smoothstep(96.0,128.0,depth):0.0;
visibilityTexel=vec4(0.0,receiver,0.0,1.0);
return receiver;
}
)GLSL";

// Every grid texel's visibility, into an 8-bit target the light pass reads.
constexpr const char* kVisibilityFragment = R"GLSL(#version 330
out vec4 finalColor;
)GLSL";
// gl_FragCoord lies at texel centres, so floor turns 10.5 into grid texel 10. The returned
// visibility is dropped here because visibilityAt also leaves its four-channel answer in
// visibilityTexel, which it sets before each of its returns.
constexpr const char* kVisibilityMain = R"GLSL(void main(){
visibilityAt(floor(gl_FragCoord.xy));
finalColor=visibilityTexel;
}
)GLSL";

// The light pass marching its own rays: each light texel finds the grid
// texel the visibility target would give it (nearest, as that target is
// sampled) and rounds the result to 8 bits as that target stores it, so
// the light reads the same either way while only the texels the light
// covers are marched.
constexpr const char* kMarchingLightFragment = R"GLSL(#version 330
in vec2 fragTexCoord;
out vec4 finalColor;
uniform vec4 source;
uniform vec3 lightColor;
uniform vec4 bounds;
)GLSL";
// At the quad's far edge fragTexCoord can reach 1, and 1 * 512 would name texel 512; the clamp
// brings it back to 511.
constexpr const char* kMarchingLightMain = R"GLSL(void main(){
vec2 world=bounds.xy+vec2(fragTexCoord.x,1.0-fragTexCoord.y)*bounds.zw;
float f=max(0.0,1.0-length(world-source.xy)/source.z);
vec2 p=clamp(floor(fragTexCoord*gridSide),vec2(0.0),vec2(gridSide-1.0));
float visibility=floor(visibilityAt(p)*255.0+0.5)/255.0;
finalColor=vec4(lightColor*(source.w*f*f*visibility),1.0);
}
)GLSL";

// Returns 64 bits so that callers can shift a value into the upper half of a word without losing
// it. Comparing bit patterns is stricter than comparing floats: 0.0 and -0.0 hash differently,
// which costs at most a needless rebuild.
uint64_t FloatBits(float v) {
    uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

// The first match wins when ids repeat. Null means that nothing on the map has this id, and
// callers then pass over the sprite, drawing or light that named it.
const application::DecorLayer* LayerWithId(const application::MapVisual& visual, uint32_t id) {
    for (const application::DecorLayer& layer : visual.layers) {
        if (layer.id == id) return &layer;
    }
    return nullptr;
}

// The key is the plane and the exact parallax value, so layers that share both read one light
// texture, and a tiny difference in parallax gives a layer another plane. Null means no active
// light shines on this pair.
const DecorLightPlane* PlaneOf(const DecorLightingState& lighting, const application::DecorLayer& layer) {
    const auto it = lighting.planes.find({static_cast<uint8_t>(layer.plane), layer.parallax});
    return it != lighting.planes.end() ? &it->second : nullptr;
}

// Keys the whole bake: Rebuild runs only when this value changes. A new field that Rebuild or
// DrawOccluders starts to read has to be added here too, or an edit to it will leave the old light
// on screen. Time stays out, because sway is handled by re-bakes and not by a rebuild.
uint64_t Signature(const application::MapVisual& visual) {
    static CpuScopeSite site{"decor_lighting.signature"};
    CpuScope scope(site);
    WideContentHash h;
    for (const application::DecorLayer& layer : visual.layers) {
        // The plane takes the low 8 bits and the switches bits 8 to 11; shifted up by 32, they
        // leave the low half of the word to the layer id.
        const uint64_t flags = static_cast<uint64_t>(layer.plane) | (layer.visible ? 1u << 8 : 0u) |
                               (layer.hiddenInGame ? 1u << 9 : 0u) | (layer.receivesLight ? 1u << 10 : 0u) |
                               (layer.lightingDetail ? 1u << 11 : 0u);
        h.Add((flags << 32) | layer.id);
        // The gain decides which sprites' sway can show in a shadow, so it keys the planes too.
        h.Add(FloatBits(layer.parallax) | (FloatBits(layer.lightGain) << 32));
    }
    for (const application::MapLight& light : visual.lights) {
        // A light bound to no layer adds nothing to any plane, so moving one leaves the bakes
        // alone.
        if (light.layer == 0) continue;
        h.Add((FloatBits(light.radius) << 32) | light.layer);
        h.Add(FloatBits(light.position.x) | (FloatBits(light.position.y) << 32));
        h.Add(FloatBits(light.intensity) | (static_cast<uint64_t>(light.color) << 32));
        h.Add((light.layerOption ? 2u : 0u) | (light.enabled ? 1u : 0u));
    }
    // Decor on a layer that receives no light adds nothing to its chunk: it can neither be lit nor
    // cast a shadow, so editing such a sprite does not throw the bakes away.
    HashChunks(h, visual.decor.size(), [&visual](WideContentHash& chunk, uint64_t i) {
        const application::MapDecor& d = visual.decor[i];
        const application::DecorLayer* layer = LayerWithId(visual, d.layer);
        if (layer == nullptr || !layer->receivesLight) return;
        chunk.Add((FloatBits(d.rotation) << 32) | d.layer);
        chunk.Add(FloatBits(d.position.x) | (FloatBits(d.position.y) << 32));
        chunk.Add(FloatBits(d.size.x) | (FloatBits(d.size.y) << 32));
        chunk.Add((static_cast<uint64_t>(d.surface.tint) << 32) | FloatBits(d.sway));
        chunk.Add((static_cast<uint64_t>((d.flipY ? 2u : 0u) | (d.flipX ? 1u : 0u)) << 32) |
                  FloatBits(d.surface.opacity));
        chunk.AddBytes(d.surface.asset.data(), d.surface.asset.size());
    });
    // Sprites are hashed by asset name alone, so size and checksum are added to notice an image
    // replaced under the same name, whose outline would cast another shadow.
    for (const application::MapAsset& asset : visual.assets) {
        h.Add((static_cast<uint64_t>(asset.width) << 32) | asset.crc);
        h.Add(asset.height);
    }
    HashChunks(h, visual.drawings.size(), [&visual](WideContentHash& chunk, uint64_t i) {
        const application::MapDrawing& d = visual.drawings[i];
        const application::DecorLayer* layer = LayerWithId(visual, d.layer);
        // Stricter than for decor: a drawing matters here only as an occluder, which needs its
        // layer's lighting detail on as well.
        if (layer == nullptr || !layer->receivesLight || !layer->lightingDetail) return;
        chunk.Add((static_cast<uint64_t>(d.layer) << 32) | d.color);
        chunk.Add((d.closed ? 2u : 0u) | (d.filled ? 1u : 0u));
        chunk.AddBytes(d.points.data(), d.points.size() * sizeof(core::Vec2));
    });
    h.Add(FloatBits(kDecorSwayRate));
    return h.Value();
}

}  // namespace

namespace {

// Rounds up to a power of two from 128 to 2048: 129 gives 256, and anything above 1024 gives the
// largest side. Rebuild scales its input so that it does not exceed 2048.
int RoundSide(float side) {
    for (const int size : {128, 256, 512, 1024}) {
        if (side <= static_cast<float>(size)) return size;
    }
    return kLargestSide;
}

// Rebuild uses this to find swaying occluders and DrawOccluders to raster them. Both need the same
// answer, or a plane would re-bake for sprites that cast nothing, or hold still while a shadow
// should move.
bool LayerOccludes(const application::DecorLayer& layer) {
    return layer.visible && !layer.hiddenInGame && layer.lightingDetail && layer.receivesLight;
}

DecorMarchLocations ReadMarchLocations(const Shader& shader) {
    DecorMarchLocations at;
    at.occupancy = GetShaderLocation(shader, "occupancy");
    at.gridSide = GetShaderLocation(shader, "gridSide");
    at.maxLevel = GetShaderLocation(shader, "maxLevel");
    at.sourcePixel = GetShaderLocation(shader, "sourcePixel");
    at.worldPerPixel = GetShaderLocation(shader, "worldPerPixel");
    at.lightRadius = GetShaderLocation(shader, "lightRadius");
    return at;
}

// The march's uniforms for a light of `radius` at the grid's centre, the
// occupancy on unit 0; the program is bound.
void SetMarchUniforms(const DecorMarchLocations& at, float radius, int32_t top) {
    // The grid spans the light's square, so a radius of 256 makes one texel one world unit and
    // puts the source at (256, 256). This fits the camera DrawOccluders uses, whose origin is the
    // square's top left corner.
    const float side = static_cast<float>(kGridSide);
    const float levels = static_cast<float>(top);
    const float sourcePixel[2] = {side / 2.0f, side / 2.0f};
    const float worldPerPixel = 2.0f * radius / side;
    const int unit = 0;
    rlSetUniform(at.gridSide, &side, RL_SHADER_UNIFORM_FLOAT, 1);
    rlSetUniform(at.maxLevel, &levels, RL_SHADER_UNIFORM_FLOAT, 1);
    rlSetUniform(at.sourcePixel, sourcePixel, RL_SHADER_UNIFORM_VEC2, 1);
    rlSetUniform(at.worldPerPixel, &worldPerPixel, RL_SHADER_UNIFORM_FLOAT, 1);
    rlSetUniform(at.lightRadius, &radius, RL_SHADER_UNIFORM_FLOAT, 1);
    rlSetUniform(at.occupancy, &unit, RL_SHADER_UNIFORM_INT, 1);
}

bool LoadShaders(DecorLightingState& s) {
    // Loading changes GL bindings in the middle of a frame, so the guard puts the frame's own back
    // on every return.
    DecorGpuState guard;
    s.mask = LoadShaderFromMemory(nullptr, kMaskFragment);
    s.light = LoadShaderFromMemory(nullptr, kLightFragment);
    s.receiver = LoadShaderFromMemory(nullptr, decorReceiverFragment.c_str());
    const std::string visibility = std::string(kVisibilityFragment) + kVisibilityPiece + kVisibilityMain;
    s.visibility = LoadShaderFromMemory(kVisibilityVertex, visibility.c_str());
    const std::string marching = std::string(kMarchingLightFragment) + kVisibilityPiece + kMarchingLightMain;
    s.marchingLight = LoadShaderFromMemory(nullptr, marching.c_str());
    s.emptyVertexArray = rlLoadVertexArray();
    const unsigned fallback = rlGetShaderIdDefault();
    // raylib hands back its default shader when a program does not build, so that id counts as a
    // failure as well as 0. The marching light is left out of this list because it is optional:
    // without it lights go through the visibility target.
    for (const Shader* shader : {&s.mask, &s.light, &s.receiver, &s.visibility}) {
        if (shader->id == 0 || shader->id == fallback) return false;
    }
    if (s.emptyVertexArray == 0) return false;
    s.lightSource = GetShaderLocation(s.light, "source");
    s.lightColor = GetShaderLocation(s.light, "lightColor");
    s.lightBounds = GetShaderLocation(s.light, "bounds");
    s.lightShadows = GetShaderLocation(s.light, "shadows");
    s.march = ReadMarchLocations(s.visibility);
    // Without its own marching program a light marches the whole grid first.
    if (s.marchingLight.id != 0 && s.marchingLight.id != fallback) {
        s.marchingLightMarch = ReadMarchLocations(s.marchingLight);
        s.marchingLightSource = GetShaderLocation(s.marchingLight, "source");
        s.marchingLightColor = GetShaderLocation(s.marchingLight, "lightColor");
        s.marchingLightBounds = GetShaderLocation(s.marchingLight, "bounds");
        // A location of -1 means the built program lacks the uniform. The program is then dropped
        // and its id zeroed, since a non-zero id is what RenderLight takes as leave to march in
        // the light pass.
        if (s.marchingLightMarch.gridSide < 0 || s.marchingLightSource < 0) {
            UnloadShader(s.marchingLight);
            s.marchingLight = Shader{};
        }
    } else {
        // Forgets the default shader's id, so that RenderLight does not take it for a working
        // marching program.
        s.marchingLight = Shader{};
    }
    s.receiverLayerLight = GetShaderLocation(s.receiver, "layerLight");
    s.receiverWorldOrigin = GetShaderLocation(s.receiver, "worldOrigin");
    s.receiverWorldX = GetShaderLocation(s.receiver, "worldX");
    s.receiverWorldY = GetShaderLocation(s.receiver, "worldY");
    s.receiverViewportOrigin = GetShaderLocation(s.receiver, "viewportOrigin");
    s.receiverLightBounds = GetShaderLocation(s.receiver, "lightBounds");
    s.receiverAtmosphere = GetShaderLocation(s.receiver, "atmosphere");
    s.receiverFogColor = GetShaderLocation(s.receiver, "fogColor");
    s.receiverHasLight = GetShaderLocation(s.receiver, "hasLight");
    s.receiverSoftFog = GetShaderLocation(s.receiver, "softFog");
    // A missing location here rejects programs that were built but lack the uniforms they cannot
    // work without. The caller turns false into a lasting failure.
    return s.receiverWorldOrigin >= 0 && s.march.gridSide >= 0;
}

// Needs the scissor test off, as a clear obeys it. DecorGpuState turns the test off, and passes
// that use it turn it off again before they end.
void ClearTarget(const RenderTexture2D& target) {
    // TargetMode leaves rlgl's batch alone: every pass here flushes its own draws before it binds another target.
    TargetMode(target);
    rlClearColor(0, 0, 0, 0);
    rlClearScreenBuffers();
}

// Zeroing the handle makes a second call harmless, and lets the id tests elsewhere tell an absent
// target from a live one.
void Unload(RenderTexture2D& target) {
    if (target.id != 0) UnloadRenderTexture(target);
    target = RenderTexture2D{};
}

// The largest gain a sprite of the plane's layers gives its light, a
// brazier's flicker at its peak included.
float PlaneLightGain(const application::MapVisual& visual, const DecorLightPlane& plane) {
    // Takes the magnitude, as a negative gain changes the picture just as much, and the maximum
    // rather than the sum, as a sprite is lit with its own layer's gain alone. With no matching
    // layer the result is 0 and no sway counts as visible.
    float gain = 0.0f;
    for (const application::DecorLayer& layer : visual.layers) {
        if (layer.receivesLight && static_cast<uint8_t>(layer.plane) == plane.plane && layer.parallax == plane.parallax) {
            gain = std::max(gain, std::fabs(layer.lightGain));
        }
    }
    return gain * kBrazierFlickerPeak;
}

// Whether the sway of `decor` can change what the shadow light gives a pixel
// by half a display step. The sprite turns about its centre, so it stays
// within its half diagonal of it; its shadow falls farther from the light,
// where the light is weaker still, so the light at the sprite's nearest
// reach bounds every change.
bool SwayShows(const application::MapDecor& decor, const application::MapLight& light, float gain) {
    // For a light of radius 400 and intensity 1 at gain 1, a 60 x 80 sprite 350 units away reaches
    // 50, so its nearest point is at 300: f is 0.25 and the light 0.0625, far above half a step
    // (about 0.002). At 450 units f is 0 and the sway is ignored. A sprite that covers the light
    // gets nearest 0 and the full intensity.
    const float reach = 0.5f * std::hypot(decor.size.x, decor.size.y);
    const float nearest =
        std::max(0.0f, std::hypot(decor.position.x - light.position.x, decor.position.y - light.position.y) - reach);
    const float f = std::max(0.0f, 1.0f - nearest / light.radius);
    return light.intensity * f * f * gain >= kHalfDisplayStep;
}

// Rectangles are x, y, width, height. Those that merely touch, such as {0,0,10,10} and {10,0,5,5},
// give all zeros, and the negated test sends NaN the same way; callers recognise an empty result
// by its zero width.
std::array<float, 4> Intersect(const std::array<float, 4>& a, const std::array<float, 4>& b) {
    const float x0 = std::max(a[0], b[0]);
    const float y0 = std::max(a[1], b[1]);
    const float x1 = std::min(a[0] + a[2], b[0] + b[2]);
    const float y1 = std::min(a[1] + a[3], b[1] + b[3]);
    if (!(x0 < x1 && y0 < y1)) return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

std::array<float, 4> LightSquare(const application::MapLight& light) {
    return {light.position.x - light.radius, light.position.y - light.radius, 2.0f * light.radius,
            2.0f * light.radius};
}

// The world rectangle of the light's square whose visibility the sprite's
// sway can change: the rays from the light that pass within the sprite's
// half diagonal of its centre (widened by the grid's texels, whose centres
// the rays aim at), from where they meet that circle out to the radius.
std::array<float, 4> ShadowReach(const application::MapDecor& decor, const application::MapLight& light) {
    // For a light of radius 256 a texel is one unit, and a 60 x 80 sprite gets a reach of 50 + 3 =
    // 53. At 106 units to the right the half angle is asin(0.5), 30 degrees, and the cone starts
    // at 53. Its box runs from x 45.9 to 256 and y -128 to 128 around the light; the margin adds 3
    // on each side and the square cuts x back to 256.
    const std::array<float, 4> square = LightSquare(light);
    const float r = light.radius;
    const float texel = 2.0f * r / static_cast<float>(kGridSide);
    const float reach = 0.5f * std::hypot(decor.size.x, decor.size.y) + kReachGridTexels * texel;
    const float dx = decor.position.x - light.position.x;
    const float dy = decor.position.y - light.position.y;
    const float d = std::hypot(dx, dy);
    // With the light inside the circle there is no cone: rays in every direction may meet the
    // sprite, and reach / d would leave the range of asin.
    if (d <= reach) return square;
    const float centre = std::atan2(dy, dx);
    const float half = std::asin(reach / d);
    const float near = d - reach;
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    const auto take = [&](float angle, float distance) {
        const float x = light.position.x + distance * std::cos(angle);
        const float y = light.position.y + distance * std::sin(angle);
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
    };
    for (const float angle : {centre - half, centre + half}) {
        take(angle, near);
        take(angle, r);
    }
    // The arc at the radius bulges out where it crosses an axis.
    for (int quarter = -4; quarter <= 4; ++quarter) {
        // atan2 keeps centre within pi of zero and half is below pi / 2, so a crossing lies within
        // 1.5 pi either way. Angles are not wrapped: a cone from 150 to 190 degrees finds its
        // crossing at 180 as quarter 2.
        const float axis = static_cast<float>(quarter) * 0.5f * PI;
        if (axis > centre - half && axis < centre + half) take(axis, r);
    }
    const float margin = kReachGridTexels * texel;
    return Intersect(square, {x0 - margin, y0 - margin, x1 - x0 + 2.0f * margin, y1 - y0 + 2.0f * margin});
}

// The framebuffer rectangle (x, y, width, height, rows bottom up) of a
// target of width x height texels seen through `camera` that holds `area`;
// false when it holds none of it.
bool AreaScissor(Camera2D camera, const std::array<float, 4>& area, int width, int height, std::array<int, 4>& out) {
    // Refuses the all-zero rectangle that Intersect returns for no overlap. A single area goes in,
    // and the first piece that comes back is taken as its scissor.
    if (!(area[2] > 0.0f && area[3] > 0.0f)) return false;
    const std::vector<std::array<int, 4>> pieces = CoveredTexelAreas(camera, {area}, width, height);
    if (pieces.empty()) return false;
    out = pieces.front();
    return true;
}

Camera2D PlaneCamera(const DecorLightPlane& plane) {
    // One zoom serves both axes, which holds only after Rebuild has widened the bounds until
    // texels are square. The camera has no offset, so the bounds' top left corner maps to the
    // texture's.
    Camera2D camera{};
    camera.target = Vector2{plane.bounds.x, plane.bounds.y};
    camera.zoom = static_cast<float>(plane.width) / plane.bounds.width;
    return camera;
}

Camera2D GridCamera(const application::MapLight& light) {
    // Has to map the world just as DrawOccluders does, or the scissors made from it would cut the
    // visibility in the wrong place. A radius of 256 gives a zoom of 1.
    Camera2D camera{};
    camera.target = Vector2{light.position.x - light.radius, light.position.y - light.radius};
    camera.zoom = static_cast<float>(kGridSide) / (2.0f * light.radius);
    return camera;
}

// Whether a re-bake under way makes only the texels the sway reaches.
bool PartialRebake(const DecorLightPlane& plane) {
    // The first re-bake is always whole, because the second texture has only been cleared until
    // then and lacks the light outside the pieces. Planes whose pieces Rebuild dropped re-bake
    // whole every time. The answer is false until Step has set rebaking.
    return plane.rebaking && plane.bothBaked && !plane.swayPieces.empty();
}

// The swayed pieces the light's quad may reach (a texel past its square, as
// a rasterizer may round), with the part of each in its square.
struct LitPiece {
    // Points into the plane's swayPieces, so it is valid only while that vector is left as it is.
    const DecorSwayPiece* piece = nullptr;
    std::array<float, 4> inSquare{};
};

std::vector<LitPiece> LitPieces(const DecorLightPlane& plane, const application::MapLight& light) {
    const float texel = plane.bounds.width / static_cast<float>(plane.width);
    const std::array<float, 4> square = LightSquare(light);
    const std::array<float, 4> wide{square[0] - texel, square[1] - texel, square[2] + 2.0f * texel,
                                    square[3] + 2.0f * texel};
    std::vector<LitPiece> pieces;
    for (const DecorSwayPiece& piece : plane.swayPieces) {
        const std::array<float, 4> part = Intersect(piece.world, wide);
        // The test uses the widened square while the stored part uses the exact one, so a piece
        // that only touches the border is kept with an empty part: its texels still get the
        // light's quad, but no grid scissor is made for it.
        if (part[2] > 0.0f && part[3] > 0.0f) pieces.push_back({&piece, Intersect(piece.world, square)});
    }
    return pieces;
}

// Whether a sprite casting the plane's swaying shadows has turned, since the
// sway the shown light holds, far enough to move its shadow on the grid.
bool SwayMoved(const DecorLightPlane& plane, float now) {
    // A swayer's reach is how far its corner travels per unit of sine. A 60 x 80 sprite swaying by
    // 2 degrees has 50 * 0.0349 = 1.745 units; with a radius of 256 the threshold is half a unit,
    // so the sine has to change by about 0.29 before a re-bake pays off.
    for (const DecorSwayer& swayer : plane.swayers) {
        const float turn = std::fabs(std::sin(kDecorSwayRate * now + swayer.phase) -
                                     std::sin(kDecorSwayRate * plane.bakedTime + swayer.phase));
        if (swayer.reach * turn >= plane.visibleShift) return true;
    }
    return false;
}

// Starts all planes afresh. The order of the steps matters: lights fix which planes exist and
// their bounds, swaying occluders then decide which planes need a second texture, the budget
// counts both textures when it settles the sizes, and the sway pieces need the final sizes and
// bounds. It clears targets, so the caller has to hold a DecorGpuState.
void Rebuild(DecorLightingState& s, const application::MapVisual& visual, uint64_t signature, float now) {
    s.signature = signature;
    for (auto& [key, plane] : s.planes) {
        Unload(plane.light);
        Unload(plane.rebake);
    }
    s.planes.clear();
    // The pass counter runs on across rebuilds, while the other statistics describe the current
    // set of planes.
    const uint64_t passes = s.stats.gpuPasses;
    s.stats = DecorLightingStats{};
    s.stats.gpuPasses = passes;
    s.complete = true;

    for (const application::MapLight& light : visual.lights) {
        if (light.layer == 0) continue;
        const application::DecorLayer* layer = LayerWithId(visual, light.layer);
        // Lights that cannot show are left out before the plane is looked up, so a plane exists
        // only where at least one light shines. The negated comparison also drops an intensity of
        // NaN.
        if (layer == nullptr || !layer->receivesLight || !layer->visible || layer->hiddenInGame || !light.enabled ||
            !(light.intensity > 0.0f)) {
            continue;
        }
        DecorLightPlane& plane = s.planes[{static_cast<uint8_t>(layer->plane), layer->parallax}];
        plane.plane = static_cast<uint8_t>(layer->plane);
        plane.parallax = layer->parallax;
        plane.lights.push_back(light);
        const Rectangle square{light.position.x - light.radius, light.position.y - light.radius, 2.0f * light.radius,
                               2.0f * light.radius};
        if (!plane.boundsValid) {
            plane.bounds = square;
            plane.boundsValid = true;
        } else {
            const float left = std::min(plane.bounds.x, square.x);
            const float top = std::min(plane.bounds.y, square.y);
            const float right = std::max(plane.bounds.x + plane.bounds.width, square.x + square.width);
            const float bottom = std::max(plane.bounds.y + plane.bounds.height, square.y + square.height);
            plane.bounds = Rectangle{left, top, right - left, bottom - top};
        }
        ++s.stats.lightSources;
    }
    // A plane re-bakes while a swaying occluder lies within reach of one of
    // its shadow lights (as the occluder pass culls them) and can change that
    // light by a step the screen shows: elsewhere the sway changes no shadow,
    // and a re-bake would give the same picture.
    for (const application::MapDecor& decor : visual.decor) {
        const application::DecorLayer* layer = LayerWithId(visual, decor.layer);
        if (layer == nullptr || !LayerOccludes(*layer) || decor.sway == 0.0f) continue;
        const auto it = s.planes.find({static_cast<uint8_t>(layer->plane), layer->parallax});
        if (it == s.planes.end()) continue;
        DecorLightPlane& plane = it->second;
        const float gain = PlaneLightGain(visual, plane);
        const float half = kLightingCullShare * std::max(std::fabs(decor.size.x), std::fabs(decor.size.y));
        bool casts = false;
        // The sprite's box is tested as in DrawOccluders, so a sprite that is never rastered for a
        // light does not make its plane re-bake.
        for (const application::MapLight& light : plane.lights) {
            const float r = light.radius;
            if (light.layerOption && decor.position.x + half >= light.position.x - r &&
                decor.position.y + half >= light.position.y - r && decor.position.x - half <= light.position.x + r &&
                decor.position.y - half <= light.position.y + r && SwayShows(decor, light, gain)) {
                casts = true;
                // Set by swaying shadows alone. Shadows of still occluders are drawn in the first
                // bake too, but need neither a second texture nor a re-bake.
                plane.shadows = true;
                // The finest grid decides, and that belongs to the smallest light: a radius of 256
                // has texels of one unit and a threshold of 0.5, a radius of 128 brings it down to
                // 0.25.
                plane.visibleShift = std::min(plane.visibleShift, kShiftShareOfGridTexel * 2.0f * r / kGridSide);
                plane.swayReach.push_back(ShadowReach(decor, light));
            }
        }
        if (casts) {
            // Half the diagonal times the sway in radians, the distance a corner moves at full
            // swing. The absolute value keeps a negative sway from yielding a reach that SwayMoved
            // would never find large enough.
            plane.swayers.push_back({0.5f * std::hypot(decor.size.x, decor.size.y) * std::fabs(decor.sway) * DEG2RAD,
                                     kLightingSwayPhasePerUnit * decor.position.x});
        }
    }
    uint64_t total = 0;
    for (auto& [key, plane] : s.planes) {
        const float w = plane.bounds.width;
        const float h = plane.bounds.height;
        // The longer side is scaled to 2048 and the other in proportion before rounding up: bounds
        // of 3000 x 1000 ask for 2048 x 683 and get 2048 x 1024. The floor of 1 keeps empty bounds
        // from dividing by zero.
        const float m = std::max({w, h, 1.0f});
        plane.width = RoundSide(std::max(w, 1.0f) * kLargestSide / m);
        plane.height = RoundSide(std::max(h, 1.0f) * kLargestSide / m);
    }
    auto budget = [&s] {
        uint64_t bytes = 0;
        for (const auto& [key, plane] : s.planes) {
            bytes += static_cast<uint64_t>(plane.width) * plane.height * kTexelBytes * (plane.shadows ? 2 : 1);
        }
        return bytes;
    };
    // All planes shrink together, so their relative detail stays the same. One square plane with
    // swaying shadows starts at 2048 x 2048 x 8 x 2 = 64 MiB and fits after one halving, at 16
    // MiB. Sides stop at 16.
    for (total = budget(); total > kTextureBudget; total = budget()) {
        for (auto& [key, plane] : s.planes) {
            plane.width = plane.width <= kHalvingFloor ? kSmallestHalvedSide : plane.width / 2;
            plane.height = plane.height <= kHalvingFloor ? kSmallestHalvedSide : plane.height / 2;
        }
    }
    for (auto& [key, plane] : s.planes) {
        const float w = plane.bounds.width;
        const float h = plane.bounds.height;
        // Rounding the sides changed their ratio, so the bounds grow about their centre until a
        // texel is square. For 3000 x 1000 in 2048 x 1024 texels the scale is 3000 / 2048 = 1.465,
        // which makes the height 1500 and adds 250 units above and below.
        const float scale = std::max(w / static_cast<float>(plane.width), h / static_cast<float>(plane.height));
        const float fullW = static_cast<float>(plane.width) * scale;
        const float fullH = static_cast<float>(plane.height) * scale;
        plane.bounds = Rectangle{plane.bounds.x - (fullW - w) / 2.0f, plane.bounds.y - (fullH - h) / 2.0f, fullW, fullH};
        plane.bakedTime = now;
        // All lights of a bake use this one time for the sway, though they are drawn in different
        // calls. With the current time instead, one sprite's shadows would stand at different
        // angles for different lights.
        plane.bakeStartTime = now;
        if (plane.shadows) {
            double covered = 0.0;
            const float sx = plane.bounds.width / static_cast<float>(plane.width);
            const float sy = plane.bounds.height / static_cast<float>(plane.height);
            for (const std::array<int, 4>& a :
                 CoveredTexelAreas(PlaneCamera(plane), plane.swayReach, plane.width, plane.height)) {
                // Scissor rows count from the bottom and world y runs down, so the piece's top has
                // to be turned round: in a texture 1024 high, a piece at row 0 that is 100 high
                // starts 924 rows from the top.
                const int fromTop = plane.height - a[1] - a[3];
                plane.swayPieces.push_back({a,
                                            {plane.bounds.x + sx * static_cast<float>(a[0]),
                                             plane.bounds.y + sy * static_cast<float>(fromTop),
                                             sx * static_cast<float>(a[2]), sy * static_cast<float>(a[3])}});
                covered += static_cast<double>(a[2]) * a[3];
            }
            // Many pieces, or most of the plane, cost more drawn apart than whole.
            if (plane.swayPieces.size() > kMaxSwayPieces || covered > 0.5 * plane.width * plane.height) {
                // With no pieces left PartialRebake is false, and the plane is cleared and lit
                // whole at each re-bake.
                plane.swayPieces.clear();
            }
        }
        plane.light = Target(plane.width, plane.height, PIXELFORMAT_UNCOMPRESSED_R16G16B16A16);
        if (plane.light.id == 0) {
            s.failed = true;
            continue;
        }
        // Lights are added on top of what the texture holds, so it has to start at zero.
        ClearTarget(plane.light);
        s.stats.lightTextureBytes += static_cast<uint64_t>(plane.width) * plane.height * kTexelBytes;
        if (plane.shadows) {
            plane.rebake = Target(plane.width, plane.height, PIXELFORMAT_UNCOMPRESSED_R16G16B16A16);
            if (plane.rebake.id == 0) {
                s.failed = true;
                continue;
            }
            ClearTarget(plane.rebake);
            s.stats.lightTextureBytes += static_cast<uint64_t>(plane.width) * plane.height * kTexelBytes;
        }
    }
    // With no planes there is nothing to wait for; otherwise Step sets this once each plane has
    // had all its lights.
    s.complete = s.planes.empty();
    s.stats.planes = static_cast<uint32_t>(s.planes.size());
}

void SetCamera(Vector2 target, float zoom) {
    Camera2D camera{};
    camera.target = target;
    camera.zoom = zoom;
    rlSetMatrixModelview(GetCameraMatrix2D(camera));
}

// The plane's opaque decor seen from the light, into the occupancy grid.
void DrawOccluders(MapVisualRenderState& state, const application::MapVisual& visual, const DecorLightPlane& plane,
                   const application::MapLight& light) {
    // Leaves the grid filled for this light alone. All lights share the one occupancy texture, so
    // it has to be marched before the next light's occluders replace it.
    const DecorLightingState& s = *state.decorLighting;
    const float r = light.radius;
    const float left = light.position.x - r;
    const float top = light.position.y - r;
    TargetMode(s.occupancy);
    rlClearColor(0, 0, 0, 0);
    rlClearScreenBuffers();
    SetCamera(Vector2{left, top}, static_cast<float>(kGridSide) / (2.0f * r));
    BeginShaderMode(s.mask);
    for (const application::MapDecor& decor : visual.decor) {
        const application::DecorLayer* layer = LayerWithId(visual, decor.layer);
        if (layer == nullptr || !LayerOccludes(*layer) || static_cast<uint8_t>(layer->plane) != plane.plane ||
            layer->parallax != plane.parallax || decor.surface.asset.empty()) {
            continue;
        }
        const float half = kLightingCullShare * std::max(std::fabs(decor.size.x), std::fabs(decor.size.y));
        if (decor.position.x + half < left || decor.position.y + half < top || decor.position.x - half > left + 2 * r ||
            decor.position.y - half > top + 2 * r) {
            continue;
        }
        const Texture2D image = MapImage(state, visual, decor.surface.asset);
        if (image.id == 0) continue;
        const float tw = static_cast<float>(image.width);
        const float th = static_cast<float>(image.height);
        // raylib mirrors a texture when the source rectangle's width or height is negative.
        const Rectangle source{0.0f, 0.0f, decor.flipX ? -tw : tw, decor.flipY ? -th : th};
        // The angle is that of the bake's start and not of the current frame. DecorLightingTime
        // hands out the same moment once the bake is shown, so that sprites can be drawn at the
        // angle their shadows have.
        const float angle =
            decor.sway * std::sin(kDecorSwayRate * plane.bakeStartTime + kLightingSwayPhasePerUnit * decor.position.x) +
            decor.rotation;
        // An origin of half the size makes the position the sprite's centre and the point it turns
        // about, which SwayShows and ShadowReach count on.
        DrawTexturePro(image, source, Rectangle{decor.position.x, decor.position.y, decor.size.x, decor.size.y},
                       Vector2{decor.size.x * 0.5f, decor.size.y * 0.5f}, angle,
                       VisualColor(decor.surface.tint, decor.surface.opacity));
    }
    EndShaderMode();
    rlBegin(RL_TRIANGLES);
    rlColor4ub(255, 255, 255, 255);
    // Only closed, filled outlines at least half opaque block light; the lowest colour byte is the
    // alpha. They are drawn in plain white without the mask shader, so this test on the whole
    // drawing takes the place of the mask's test on each texel.
    for (const application::MapDrawing& d : visual.drawings) {
        const application::DecorLayer* layer = LayerWithId(visual, d.layer);
        if (layer == nullptr || !LayerOccludes(*layer) || static_cast<uint8_t>(layer->plane) != plane.plane ||
            layer->parallax != plane.parallax || !d.closed || !d.filled || (d.color & 0xFFu) < 128 ||
            d.points.size() < 3) {
            continue;
        }
        // A fan about the first point: n points give n - 2 triangles, so five points give three.
        for (size_t k = 1; k + 1 < d.points.size(); ++k) {
            rlVertex2f(d.points[0].x, d.points[0].y);
            rlVertex2f(d.points[k + 1].x, d.points[k + 1].y);
            rlVertex2f(d.points[k].x, d.points[k].y);
        }
    }
    rlEnd();
    // The shapes may still be waiting in the batch, and the mips are made from level 0, so it has
    // to be drawn before they are generated.
    rlDrawRenderBatchActive();
    Texture2D grid = s.occupancy.texture;
    rlGenTextureMipmaps(grid.id, grid.width, grid.height, grid.format, &grid.mipmaps);
    // The level count was written into the local copy of the handle, so it is carried back to the
    // shared one.
    state.decorLighting->occupancy.texture.mipmaps = grid.mipmaps;
    SetTextureFilter(grid, TEXTURE_FILTER_POINT);
}

// Within each of `scissors` (framebuffer texels) when given, else whole.
void MarchVisibility(const DecorLightingState& s, float radius, const std::vector<std::array<int, 4>>* scissors) {
    // Needs the occupancy that DrawOccluders has just built for the same light. Blending is off so
    // that the shader's four channels are stored as they are. The draw bypasses rlgl's batch, so
    // program, texture and vertex array are bound by hand.
    TargetMode(s.visible);
    rlClearColor(0, 0, 0, 0);
    rlClearScreenBuffers();
    rlDisableColorBlend();
    rlEnableShader(s.visibility.id);
    SetMarchUniforms(s.march, radius, s.gridTop);
    rlActiveTextureSlot(0);
    rlEnableTexture(s.occupancy.texture.id);
    rlEnableVertexArray(s.emptyVertexArray);
    if (scissors == nullptr) {
        rlDrawVertexArray(0, 3);
    } else {
        // The clear above ran without a scissor, so grid texels outside the pieces stay black.
        // That does no harm, because the light pass then draws within the matching pieces only.
        rlEnableScissorTest();
        for (const std::array<int, 4>& a : *scissors) {
            rlScissor(a[0], a[1], a[2], a[3]);
            rlDrawVertexArray(0, 3);
        }
        rlDisableScissorTest();
    }
    rlDisableVertexArray();
    rlDisableShader();
    rlEnableColorBlend();
}

// With `pieces` the light is added to those swayed texels alone, and the
// visibility marched for their parts of its square alone.
bool RenderLight(MapVisualRenderState& state, const application::MapVisual& visual, const DecorLightPlane& plane,
                 const RenderTexture2D& destination, const application::MapLight& light,
                 const std::vector<LitPiece>* pieces = nullptr) {
    // Adds one light to the destination, which the caller has cleared when the bake began. False
    // means a target could not be made; failed is set as well, and Step then does not count the
    // light as drawn.
    DecorLightingState& s = *state.decorLighting;
    const float r = light.radius;
    std::vector<std::array<int, 4>> gridScissors;
    if (pieces != nullptr) {
        for (const LitPiece& piece : *pieces) {
            std::array<int, 4> a{};
            // Empty parts are left out, so this list can be shorter than the pieces and its
            // indices do not match theirs.
            if (AreaScissor(GridCamera(light), piece.inSquare, kGridSide, kGridSide, a)) gridScissors.push_back(a);
        }
    }
    // The light's square in destination texels: when it holds no more texels
    // than the grid, the light pass marches its own texels' rays, fewer than
    // the grid's and with one pass less.
    const float across = 2.0f * r * static_cast<float>(plane.width) / plane.bounds.width;
    const bool marchInLight = light.layerOption && s.marchInLightPass && s.marchingLight.id != 0 &&
                              across <= static_cast<float>(kGridSide);
    // Made for the first light even if it casts no shadow, since an unshadowed light's quad also
    // needs a texture and borrows this one.
    if (s.occupancy.id == 0) {
        s.occupancy = MakeTarget(kGridSide, kGridSide, PIXELFORMAT_UNCOMPRESSED_R32);
        // gridTop is the coarsest level the march may read. It is lowered only when the device
        // agrees to stop the chain there, so the shader does not begin at a level that was not
        // generated.
        s.gridTop = s.shallowGrid && gl::LimitTextureLevels(s.occupancy.texture.id, kShallowGridLevels)
                        ? kShallowGridLevels
                        : kGridLevels;
    }
    // The visibility target is made for the first light that reads it: lights marching in their own pass never do.
    if (light.layerOption && !marchInLight && s.visible.id == 0) {
        s.visible = MakeTarget(kGridSide, kGridSide, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
        if (s.visible.id == 0) {
            s.failed = true;
            return false;
        }
    }
    if (s.occupancy.id == 0) {
        s.failed = true;
        return false;
    }
    if (light.layerOption) {
        // Occluders, then visibility, then the light: each step reads what the one before it
        // wrote. The first two bind their own targets, so the destination is bound only
        // afterwards.
        DrawOccluders(state, visual, plane, light);
        if (!marchInLight) MarchVisibility(s, r, pieces != nullptr ? &gridScissors : nullptr);
    }
    TargetMode(destination);
    SetCamera(Vector2{plane.bounds.x, plane.bounds.y}, static_cast<float>(plane.width) / plane.bounds.width);
    // Lights sum up, and the half-float target can hold sums above 1. Additive blending scales the
    // source by its alpha, which is why the light shaders write an alpha of 1.
    BeginBlendMode(BLEND_ADDITIVE);
    const Shader& shader = marchInLight ? s.marchingLight : s.light;
    BeginShaderMode(shader);
    const float source[4] = {light.position.x, light.position.y, r, light.intensity};
    // Colours are packed with red in the top byte and alpha in the lowest; the alpha is not used
    // for a light.
    const float colour[3] = {static_cast<float>((light.color >> 24) & 0xFFu) / 255.0f,
                             static_cast<float>((light.color >> 16) & 0xFFu) / 255.0f,
                             static_cast<float>((light.color >> 8) & 0xFFu) / 255.0f};
    const float bounds[4] = {light.position.x - r, light.position.y - r, 2.0f * r, 2.0f * r};
    if (marchInLight) {
        SetShaderValue(shader, s.marchingLightSource, source, SHADER_UNIFORM_VEC4);
        SetShaderValue(shader, s.marchingLightColor, colour, SHADER_UNIFORM_VEC3);
        SetShaderValue(shader, s.marchingLightBounds, bounds, SHADER_UNIFORM_VEC4);
        // SetMarchUniforms writes to whichever program is bound, so the marching program is bound
        // explicitly first.
        rlEnableShader(shader.id);
        SetMarchUniforms(s.marchingLightMarch, r, s.gridTop);
    } else {
        const int shadows = light.layerOption ? 1 : 0;
        SetShaderValue(shader, s.lightSource, source, SHADER_UNIFORM_VEC4);
        SetShaderValue(shader, s.lightColor, colour, SHADER_UNIFORM_VEC3);
        SetShaderValue(shader, s.lightBounds, bounds, SHADER_UNIFORM_VEC4);
        SetShaderValue(shader, s.lightShadows, &shadows, SHADER_UNIFORM_INT);
    }
    // The quad's texture is what the light pass reads on unit 0: the grid's
    // visibility, or the occupancy the light marches itself.
    const Texture2D& read = marchInLight ? s.occupancy.texture : (light.layerOption ? s.visible.texture : s.occupancy.texture);
    const auto quad = [&] {
        DrawTexturePro(read, Rectangle{0.0f, 0.0f, static_cast<float>(kGridSide), -static_cast<float>(kGridSide)},
                       Rectangle{light.position.x - r, light.position.y - r, 2.0f * r, 2.0f * r}, Vector2{0.0f, 0.0f},
                       0.0f, WHITE);
    };
    if (pieces == nullptr) {
        quad();
    } else {
        // The scissor counts when the batch is drawn and not when a quad is queued. Flushing
        // before the loop and after each quad gives every quad its own scissor; drawn together
        // they would all use the last one and add the light there several times.
        rlDrawRenderBatchActive();
        rlEnableScissorTest();
        for (const LitPiece& piece : *pieces) {
            const std::array<int, 4>& a = piece.piece->scissor;
            rlScissor(a[0], a[1], a[2], a[3]);
            quad();
            rlDrawRenderBatchActive();
        }
    }
    EndShaderMode();
    EndBlendMode();
    rlDrawRenderBatchActive();
    rlDisableScissorTest();
    if (marchInLight) ++s.stats.lightsMarchedInLightPass;
    return true;
}

// A re-bake of the swayed texels alone passes over the lights that miss them.
void SkipLightsOutOfSway(DecorLightPlane& plane) {
    // Does nothing in a first bake or a whole re-bake, where every light counts. Step calls it
    // after starting a re-bake and after each light, so nextLight always points at a light worth
    // drawing or past the end.
    if (!PartialRebake(plane)) return;
    while (plane.nextLight < plane.lights.size()) {
        if (!LitPieces(plane, plane.lights[plane.nextLight]).empty()) return;
        ++plane.nextLight;
    }
}

// One light of one plane: planes take turns, and shadowed planes start a
// re-bake once every plane is complete and their shown bake is old enough.
bool Step(MapVisualRenderState& state, const application::MapVisual& visual, float now,
          std::unique_ptr<DecorGpuState>& guard) {
    // Picks at most one light to draw, but may start re-bakes on several planes while it looks for
    // one. Returns whether it touched the GPU, and creates the guard only when it is about to.
    DecorLightingState& s = *state.decorLighting;
    const auto count = static_cast<uint32_t>(s.planes.size());
    if (count == 0) return false;
    std::vector<DecorLightPlane*> planes;
    planes.reserve(count);
    for (auto& [key, plane] : s.planes) planes.push_back(&plane);
    // A rebuild can leave fewer planes than before, so the stored index is wrapped before use.
    const uint32_t start = s.startIndex % count;
    DecorLightPlane* served = nullptr;
    uint32_t skipped = 0;
    bool touched = false;
    for (uint32_t k = 0; k < count; ++k) {
        DecorLightPlane& plane = *planes[(start + k) % count];
        if (plane.complete) {
            // A finished plane is served again only for swaying shadows, and only once all planes
            // are finished, so re-bakes do not hold up light that has yet to appear.
            if (!(s.complete && plane.shadows)) {
                ++skipped;
                continue;
            }
            if (!plane.rebaking) {
                // The absolute difference lets a clock that jumps back, as when a scene restarts,
                // still trigger a re-bake. If no shadow has moved enough, the shown bake stays and
                // its time is not advanced, so small turns add up until they count.
                if (std::fabs(now - plane.bakedTime) < kRebakeInterval || !SwayMoved(plane, now)) {
                    ++skipped;
                    continue;
                }
                if (!guard) guard = std::make_unique<DecorGpuState>();
                touched = true;
                plane.nextLight = 0;
                plane.rebaking = true;
                plane.bakeStartTime = now;
                if (PartialRebake(plane)) {
                    // The clear is confined to the pieces by the scissor. The texels between them
                    // already hold the finished light and are kept, as only lights within the
                    // pieces are added again.
                    TargetMode(plane.rebake);
                    rlEnableScissorTest();
                    for (const DecorSwayPiece& piece : plane.swayPieces) {
                        rlScissor(piece.scissor[0], piece.scissor[1], piece.scissor[2], piece.scissor[3]);
                        rlClearColor(0, 0, 0, 0);
                        rlClearScreenBuffers();
                    }
                    rlDisableScissorTest();
                } else {
                    ClearTarget(plane.rebake);
                }
                SkipLightsOutOfSway(plane);
            }
        }
        if (plane.nextLight < plane.lights.size()) {
            served = &plane;
            break;
        }
        ++skipped;
    }
    if (served != nullptr) {
        if (!guard) guard = std::make_unique<DecorGpuState>();
        touched = true;
        DecorLightPlane& plane = *served;
        // During a re-bake the light goes to the hidden texture, so the shown one stays whole. In
        // the first bake it goes straight to the shown one, and lights appear one by one.
        const RenderTexture2D& destination = plane.rebaking ? plane.rebake : plane.light;
        const application::MapLight& light = plane.lights[plane.nextLight];
        const std::vector<LitPiece> pieces = PartialRebake(plane) ? LitPieces(plane, light) : std::vector<LitPiece>{};
        if (RenderLight(state, visual, plane, destination, light, PartialRebake(plane) ? &pieces : nullptr)) {
            ++plane.nextLight;
            // Runs before the end test below, so a re-bake finishes with the last light that
            // matters and does not need another call to find the rest irrelevant.
            SkipLightsOutOfSway(plane);
            ++s.stats.lightSourcesDrawn;
            s.stats.shadowWorkBytes = kShadowWorkBytes;
            if (plane.nextLight >= plane.lights.size()) {
                plane.complete = true;
                if (plane.rebaking) {
                    std::swap(plane.light, plane.rebake);
                    // The first re-bake was whole: from now on both hold
                    // the same texels where no sway reaches.
                    plane.bothBaked = true;
                    plane.rebaking = false;
                    // The time the texture's shadows stand for, which lies before the present one
                    // if the bake took several calls. SwayMoved and DecorLightingTime both measure
                    // from it.
                    plane.bakedTime = plane.bakeStartTime;
                }
            }
        }
        // start + skipped is the served plane's index, so the next search begins just after it.
        // With three planes, start 1 and one skipped, plane 2 was served; 3 is stored and wraps to
        // 0 next time.
        s.startIndex = (skipped + start) % count + 1;
    }
    bool all = !s.failed;
    // A plane stays complete during its re-bakes, so the state as a whole does too; only a rebuild
    // or a failure takes it back.
    for (const DecorLightPlane* plane : planes) all = all && plane->complete;
    s.complete = all;
    return touched;
}

}  // namespace

// An opacity of 1 and a mix of 0 are the neutral settings. When no layer differs from them,
// receives light or is an atmosphere layer, PrepareDecorLighting frees the whole lighting state.
bool IsCustomLitLayer(const application::DecorLayer& layer) {
    return layer.receivesLight || layer.lightOpacity != 1.0f || layer.lightMix != 0.0f || IsAtmosphereLayer(layer);
}

DecorLightingState::~DecorLightingState() {
    // Once the window is closed its GL context is gone, and the handles with it, so nothing may be
    // unloaded.
    if (!IsWindowReady()) return;
    for (auto& [key, plane] : planes) {
        if (plane.light.id != 0) UnloadRenderTexture(plane.light);
        if (plane.rebake.id != 0) UnloadRenderTexture(plane.rebake);
    }
    if (occupancy.id != 0) UnloadRenderTexture(occupancy);
    if (visible.id != 0) UnloadRenderTexture(visible);
    if (emptyVertexArray != 0) rlUnloadVertexArray(emptyVertexArray);
    for (Shader* shader : {&mask, &visibility, &light, &receiver, &marchingLight}) {
        // The default shader belongs to rlgl and is not ours to unload.
        if (shader->id != 0 && shader->id != rlGetShaderIdDefault()) UnloadShader(*shader);
    }
}

// Meant to run before the planes' light is read in a frame, as it may swap or reallocate their
// textures. The first call builds the shaders, a changed visual rebuilds the planes, and each call
// then draws at most one light.
void PrepareDecorLighting(MapVisualRenderState& state, const application::MapVisual& visual, float time) {
    const bool needed = IsWindowReady() && std::any_of(visual.layers.begin(), visual.layers.end(), IsCustomLitLayer);
    if (!needed) {
        state.decorLighting.reset();
        return;
    }
    if (!state.decorLighting) state.decorLighting = std::make_shared<DecorLightingState>();
    DecorLightingState& s = *state.decorLighting;
    // A time that is negative or not finite means the caller has no usable clock, and the window's
    // own time stands in.
    const float now = std::isfinite(time) && time >= 0.0f ? time : static_cast<float>(GetTime());
    const uint64_t signature = Signature(visual);
    if (!s.shadersTried) {
        // Marked before loading, so a build that fails is not tried again on later calls.
        s.shadersTried = true;
        if (!LoadShaders(s)) s.failed = true;
    }
    // The failure lasts as long as this state does. It goes away only when the state is reset,
    // which happens once no layer needs custom light.
    if (s.failed) {
        s.complete = false;
        return;
    }
    // Shared by Rebuild and Step so that the frame's state is saved and restored once. It stays
    // null, at no cost, when neither has work to do.
    std::unique_ptr<DecorGpuState> guard;
    bool touched = false;
    if (signature != s.signature) {
        guard = std::make_unique<DecorGpuState>();
        touched = true;
        Rebuild(s, visual, signature, now);
    }
    // Step stands first in the expression because a touched that is already true would otherwise
    // short-circuit the call, and no light would be drawn after a rebuild.
    if (!s.failed) touched = Step(state, visual, now, guard) || touched;
    if (s.failed) s.complete = false;
    // Counts calls that used the GPU, not single draws: a rebuild and a light in the same call add
    // one.
    if (touched) ++s.stats.gpuPasses;
}

void PrepareDecorLighting(MapVisualRenderState& state, const application::MapVisual& visual) {
    PrepareDecorLighting(state, visual, GetRenderState().sceneTime);
}

const DecorLightingState* DecorLightingOf(const MapVisualRenderState& state) { return state.decorLighting.get(); }

DecorLightingStats GetDecorLightingStats(const MapVisualRenderState& state) {
    if (!state.decorLighting) return DecorLightingStats{};
    DecorLightingStats stats = state.decorLighting->stats;
    // These two flags live on the state and not in its statistics, so they are copied in for the
    // caller.
    stats.complete = state.decorLighting->complete;
    stats.failed = state.decorLighting->failed;
    return stats;
}

float DecorLightingTime(const MapVisualRenderState& state, const application::DecorLayer& layer, float time) {
    if (!state.decorLighting) return time;
    const DecorLightPlane* plane = PlaneOf(*state.decorLighting, layer);
    // Layers under swaying shadows should be drawn at the time of the shown bake, or the sprites
    // would run ahead of their shadows between re-bakes. Others keep the time passed in.
    return plane != nullptr && plane->shadows ? plane->bakedTime : time;
}

bool ReadDecorReceiverParameters(const MapVisualRenderState& state, const application::DecorLayer& layer,
                                 const Camera2D& camera, int x, int y, int width, int height,
                                 DecorReceiverParameters& out) {
    if (!IsCustomLitLayer(layer) || !state.decorLighting || state.decorLighting->receiver.id == 0) return false;
    // The current target's size is recovered from the orthographic projection, whose m0 is 2 /
    // width: at 1920 wide, 2 / m0 gives 1920 back. m5 is negative when y runs down, hence the
    // absolute values. The frame's projection therefore has to be in place at this call.
    const Matrix projection = rlGetMatrixProjection();
    const int tw = std::max(1, static_cast<int>(std::lround(2.0f / std::fabs(projection.m0))));
    const int th = std::max(1, static_cast<int>(std::lround(2.0f / std::fabs(projection.m5))));
    const float ftw = static_cast<float>(tw);
    const float fth = static_cast<float>(th);
    out = DecorReceiverParameters{};
    // World position of the target's bottom left corner, because framebuffer rows count from the
    // bottom. worldX and worldY are then the world steps for one framebuffer texel right and up.
    // With a target 1920 wide shown in 3840 texels and a zoom of 2, a texel is half a target pixel
    // and a quarter of a world unit.
    out.worldOrigin = GetScreenToWorld2D(Vector2{0.0f, fth}, camera);
    const Vector2 right = GetScreenToWorld2D(Vector2{width >= 2 ? ftw / static_cast<float>(width) : ftw, fth}, camera);
    const Vector2 up =
        GetScreenToWorld2D(Vector2{0.0f, height > 1 ? fth - fth / static_cast<float>(height) : 0.0f}, camera);
    out.worldX = Vector2{right.x - out.worldOrigin.x, right.y - out.worldOrigin.y};
    out.worldY = Vector2{up.x - out.worldOrigin.x, up.y - out.worldOrigin.y};
    out.viewportOrigin = Vector2{static_cast<float>(x), static_cast<float>(y)};
    float gain = layer.receivesLight ? layer.lightGain : 0.0f;
    if (layer.receivesLight) {
        // Flicker applies once to a layer that some brazier lights. Stopping at the first match
        // keeps a second brazier on the same layer from multiplying it in again.
        for (const BrazierAnchor& anchor : BrazierAnchorsView(state)) {
            if (anchor.receiverLayerId == layer.id) {
                gain *= BrazierFrameLightGain(state);
                break;
            }
        }
    }
    out.atmosphere = Vector3{layer.lightOpacity, gain, layer.lightMix};
    out.fogColor = Vector3{static_cast<float>((layer.lightColor >> 24) & 0xFFu) / 255.0f,
                           static_cast<float>((layer.lightColor >> 16) & 0xFFu) / 255.0f,
                           static_cast<float>((layer.lightColor >> 8) & 0xFFu) / 255.0f};
    out.softFog = IsAtmosphereLayer(layer);
    const DecorLightPlane* plane = layer.receivesLight ? PlaneOf(*state.decorLighting, layer) : nullptr;
    // A layer with no light on its plane still succeeds, as its opacity, mix and fog apply without
    // a texture. The handle is that of the bake now shown; after a later PrepareDecorLighting it
    // may name the hidden texture or a freed one, so it should be read anew each frame.
    if (plane != nullptr && plane->light.id != 0) {
        out.hasLight = true;
        out.lightBounds = Vector4{plane->bounds.x, plane->bounds.y, plane->bounds.width, plane->bounds.height};
        out.lightTexture = plane->light.texture;
    }
    return true;
}

}  // namespace infra::render_internal
