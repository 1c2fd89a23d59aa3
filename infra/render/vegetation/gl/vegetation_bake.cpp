/*
 * Bakes the vegetation cache's tiles into atlas pages, a few tiles per call.
 * AdvanceVegetationCache walks the tiles in order and gives each to BakeTile, which draws a stone
 * coverage mask where needed and then moss, accents and decor. With contact effects off these go
 * straight to the atlas; otherwise they go to a scratch target, from which Composite adds outline
 * and shadow on the way to the atlas and LiveShadow writes a separate shadow page. Shaders and
 * targets are made on first use, kept in the cache and shared by the passes, so the order of
 * passes within a tile matters. One failed tile sends the whole cache to its fallback.
 */
#include "infra/render/vegetation/gl/vegetation_bake.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "application/map_visual.h"
#include "application/wind.h"
#include "infra/render/living/wind_bindings.h"
#include "infra/render/terrain/decor_gpu_state.h"
#include "infra/render/terrain/map_image.h"
#include "infra/render/terrain/vector_map_state.h"
#include "infra/render/vegetation/botanical_accents.h"
#include "infra/render/vegetation/live_shadows.h"
#include "infra/render/vegetation/moss_resources.h"
#include "infra/render/vegetation/moss_shader.h"
#include "infra/render/vegetation/vegetation_cache_state.h"
#include "infra/render/vegetation/vegetation_report.h"
#include "infra/render/vegetation/vegetation_target.h"
#include "raylib_core/raymath.h"
#include "raylib_core/rlgl.h"
#include "infra/files/data_folders.h"

namespace infra::render_internal {
namespace {

// Bytes counted for one scratch target: 256 * 256 pixels of 4 bytes. It is not computed from
// kVegetationScratchSide, so the two must be changed together.
constexpr uint64_t kScratchTargetBytes = 262144;
constexpr size_t kOneRowReceiverBytes = 32764;
constexpr float kDegrees = 0.017453292f;
// Has to agree with kLastStandingAccentKind; accents of a higher kind hang and have their roots at
// the top.
constexpr uint32_t kLastStandingCell = 5;

// Works in world units from the accent's pivot. Near the pivot it cuts away what lies behind the
// root: below it for standing accents, above it for hanging ones. The rest near the root takes on
// the colour of the moss bed, fully within 0.35 of the burial radius and not at all beyond it:
// with radius 4, fully up to 1.4 units. A flipped sprite is mirrored back first so that offset
// matches the quad as drawn. Alpha stays the plant's own, so the bed colours the plant without
// widening it.
constexpr const char* kAccentFragment = R"(#version 330
in vec2 fragTexCoord;
in vec4 fragColor;
uniform sampler2D texture0;
uniform sampler2D rootBed;
uniform vec4 sourceRect;
uniform vec4 sizePivot;
uniform vec4 pose;
uniform vec4 bedInfo;
uniform vec4 rootStyle;
out vec4 finalColor;
void main() {
    vec4 p = texture(texture0, fragTexCoord);
    float a = smoothstep(0.015, 0.55, p.a) * fragColor.a;
    if (a < 0.002) discard;
    vec2 local = (fragTexCoord * vec2(textureSize(texture0, 0)) - sourceRect.xy) / sourceRect.zw;
    if (rootStyle.z > 0.5) local.x = 1.0 - local.x;
    vec2 offset = local * sizePivot.xy - sizePivot.zw;
    if (abs(offset.x) < rootStyle.x &&
        ((rootStyle.y < 0.5 && offset.y > 1.0) || (rootStyle.y > 0.5 && offset.y < -0.8))) discard;
    vec2 world = pose.xy + vec2(offset.x * pose.z - offset.y * pose.w, offset.x * pose.w + offset.y * pose.z);
    vec2 pixel = (world - bedInfo.xy) * bedInfo.z;
    vec4 bed = texture(rootBed, vec2(pixel.x, bedInfo.w - pixel.y) / 256.0);
    float cover = (1.0 - smoothstep(0.35 * rootStyle.x, rootStyle.x, length(offset))) * bed.a;
    finalColor = vec4(mix(p.rgb * fragColor.rgb, bed.rgb, cover), a);
}
)";

constexpr const char* kContactFragment = R"(#version 330
in vec2 fragTexCoord;
in vec4 fragColor;
uniform sampler2D texture0;
uniform sampler2D terrainCoverage;
uniform sampler2D projectedShadow;
uniform vec4 contactStyle;
uniform int shadowOutput;
out vec4 finalColor;
float Coverage(vec2 uv) { return smoothstep(0.08, 0.60, texture(texture0, uv).a); }
float Shadow(vec2 uv) { return texture(projectedShadow, uv).a; }
void main() {
    vec2 uv = fragTexCoord;
    vec4 p = texture(texture0, uv);
    vec2 texel = 1.0 / vec2(textureSize(texture0, 0));
    float edge = 0.0;
    for (int y = -1; y <= 1; ++y) {
        for (int x = -1; x <= 1; ++x) edge = max(edge, Coverage(uv + vec2(x, y) * texel));
    }
    float ink = edge * contactStyle.x;
    vec2 soft = 1.5 * texel;
    float shade = 0.4 * Shadow(uv) + 0.15 * (Shadow(uv + soft) + Shadow(uv + vec2(-soft.x, soft.y)) +
                                             Shadow(uv + vec2(soft.x, -soft.y)) + Shadow(uv - soft));
    float dilated = max(Shadow(uv), max(max(Shadow(uv + vec2(texel.x, 0.0)), Shadow(uv - vec2(texel.x, 0.0))),
                                        max(Shadow(uv + vec2(0.0, texel.y)), Shadow(uv - vec2(0.0, texel.y)))));
    shade = mix(shade, dilated, 0.35) * contactStyle.y;
    if (shadowOutput != 0) {
        finalColor = vec4(shade, 0.0, 0.0, 1.0);
        return;
    }
    ivec2 maskSize = textureSize(terrainCoverage, 0);
    ivec2 pixel = ivec2(floor(uv * vec2(maskSize)));
    float stone = 1.0;
    for (int y = -1; y <= 1; ++y) {
        for (int x = -1; x <= 1; ++x) {
            ivec2 at = clamp(pixel + ivec2(x, y), ivec2(0), maskSize - ivec2(1));
            stone = min(stone, texelFetch(terrainCoverage, at, 0).r);
        }
    }
    shade *= stone;
    finalColor = vec4(p.rgb + vec3(0.010, 0.014, 0.022) * shade * (1.0 - ink) * (1.0 - p.a),
                      p.a + (ink + shade * (1.0 - ink)) * (1.0 - p.a));
}
)";

// Hands the untransformed vertex position on as shadowWorld, so the quads must be given in the
// same world units as the receiver triangles.
constexpr const char* kReceiverVertex = R"(#version 330
in vec3 vertexPosition;
in vec2 vertexTexCoord;
in vec4 vertexColor;
uniform mat4 mvp;
out vec2 fragTexCoord;
out vec4 fragColor;
out vec2 shadowWorld;
void main() {
    fragTexCoord = vertexTexCoord;
    fragColor = vertexColor;
    shadowWorld = vertexPosition.xy;
    gl_Position = mvp * vec4(vertexPosition, 1.0);
}
)";

// Draws baked shade only where the point lies in one of its tile's stone triangles. The vertex
// colour carries the tile's number, low byte in red and high byte in green: 44 and 1 mean 300.
// Texel 300 then holds the first texel and the count of its triangles, which take three texels
// each: bounding box, corners a and b, corner c. The box test skips most of the work, and
// accepting all signs positive or all negative makes the winding irrelevant. At most 64 triangles
// are tested per tile.
constexpr const char* kReceiverFragment = R"(#version 330
in vec2 fragTexCoord;
in vec4 fragColor;
in vec2 shadowWorld;
uniform sampler2D texture0;
uniform sampler2D shadowReceivers;
out vec4 finalColor;
vec4 Receiver(int k) {
    int width = textureSize(shadowReceivers, 0).x;
    return texelFetch(shadowReceivers, ivec2(k % width, k / width), 0);
}
float Cross(vec2 u, vec2 v) { return u.x * v.y - u.y * v.x; }
void main() {
    float shade = texture(texture0, fragTexCoord).r;
    if (shade <= 0.00001) {
        finalColor = vec4(0.0);
        return;
    }
    int tile = int(floor(fragColor.r * 255.0 + 0.5)) + 256 * int(floor(fragColor.g * 255.0 + 0.5));
    vec4 descriptor = Receiver(tile);
    int first = int(descriptor.x);
    int count = int(descriptor.y);
    vec2 w = shadowWorld;
    bool stone = false;
    for (int i = 0; i < 64 && i < count; ++i) {
        vec4 box = Receiver(first + 3 * i);
        if (w.x < box.x || w.y < box.y || w.x > box.z || w.y > box.w) continue;
        vec4 ab = Receiver(first + 3 * i + 1);
        vec2 a = ab.xy;
        vec2 b = ab.zw;
        vec2 c = Receiver(first + 3 * i + 2).xy;
        float e0 = Cross(b - a, w - a);
        float e1 = Cross(c - b, w - b);
        float e2 = Cross(a - c, w - c);
        if ((e0 >= 0.0 && e1 >= 0.0 && e2 >= 0.0) || (e0 <= 0.0 && e1 <= 0.0 && e2 <= 0.0)) {
            stone = true;
            break;
        }
    }
    finalColor = stone ? vec4(vec3(0.010, 0.014, 0.022) * shade, shade) : vec4(0.0);
}
)";

// raylib hands back its default shader when a program fails to build, so a nonzero id alone does
// not prove success.
bool Usable(const Shader& shader) { return shader.id != 0 && shader.id != rlGetShaderIdDefault(); }

// An effect at zero opacity counts as off, which spares the tile the scratch targets and the extra
// passes.
bool ContactOn(const VegetationContactRules& c) {
    return (c.outlineEnabled && c.outlineOpacity > 0.0f) || (c.contactShadows && c.contactShadowOpacity > 0.0f);
}

bool ShadowsOn(const VegetationContactRules& c) { return c.contactShadows && c.contactShadowOpacity > 0.0f; }

// A specific message replaces what was there; the generic one is added at the end only when none was set.
bool Fail(VegetationCacheState& cache, const char* message) {
    cache.pendingFailure = message;
    return false;
}

// The moss resources leave their own message in the error text.
bool MossReady(VegetationCacheState& cache) {
    if (InitializeMoss(cache)) return true;
    if (!cache.error.empty()) cache.pendingFailure = cache.error;
    return false;
}

// rlScissor counts y from the bottom of the target, so callers convert: a box 40 high at top 10 in
// a page 256 high starts at 256 - (10 + 40) = 206.
void ScissorBottomLeft(int x, int y, int width, int height) {
    rlEnableScissorTest();
    rlScissor(x, y, width, height);
}

void SeparateBlend(int sourceColour, int destinationColour, int sourceAlpha, int destinationAlpha) {
    // The factors have to be set before the mode begins, since beginning it is what applies them.
    rlSetBlendFactorsSeparate(sourceColour, destinationColour, sourceAlpha, destinationAlpha, RL_FUNC_ADD,
                              RL_FUNC_ADD);
    BeginBlendMode(BLEND_CUSTOM_SEPARATE);
}

// Alpha is added with factor one, so drawing on a blank target leaves premultiplied colour and
// true coverage. A half opaque quad leaves alpha 0.5; the usual alpha blending would leave 0.25.
void BakeBlend() { SeparateBlend(RL_SRC_ALPHA, RL_ONE_MINUS_SRC_ALPHA, RL_ONE, RL_ONE_MINUS_SRC_ALPHA); }
// For shaders that already compute the final pixel: the target's old content is replaced, not
// blended.
void OverwriteBlend() { SeparateBlend(RL_ONE, RL_ZERO, RL_ONE, RL_ZERO); }

// Texture 0 unbinds the unit. Slot 0 is made current again because later texture calls act on
// whichever slot is current.
void BindUnit(int unit, unsigned int texture) {
    rlActiveTextureSlot(unit);
    if (texture != 0) {
        rlEnableTexture(texture);
    } else {
        rlDisableTexture();
    }
    rlActiveTextureSlot(0);
}

// Red is in the top byte: 0x336699FF gives 51, 102, 153, 255.
Color Unpack(uint32_t rgba) {
    return Color{static_cast<unsigned char>(rgba >> 24), static_cast<unsigned char>(rgba >> 16),
                 static_cast<unsigned char>(rgba >> 8), static_cast<unsigned char>(rgba)};
}

// What one tile's bake works with.
struct TileBake {
    const Tile* tile = nullptr;
    int margin = 0;  // o, texels
    int width2 = 0;  // W2 = W + 2o
    int height2 = 0;
    Rectangle world{};  // the tile grown by its margin
    // Whether some contact effect is on; the colour then goes to the scratch target instead of the
    // atlas.
    bool contact = false;
};

// Packs the tile's supports as the moss shader takes them, four floats for the two ends and four
// for colour and alpha. The alpha comes from the support's own field, not from the low byte of its
// colour. Bad indices and supports past kMossSupportLimit are dropped, which keeps the writes
// within the selection.
MossSupportSelection TileSupports(const VegetationCacheState& cache, const Tile& tile) {
    MossSupportSelection selection;
    for (uint32_t index : tile.supports) {
        if (index >= cache.mossSupports.size() || selection.count == kMossSupportLimit) continue;
        const MossCapsule& support = cache.mossSupports[index];
        float* s = &selection.supports[selection.count * 4];
        s[0] = support.a.x;
        s[1] = support.a.y;
        s[2] = support.b.x;
        s[3] = support.b.y;
        float* t = &selection.traits[selection.count * 4];
        t[0] = static_cast<float>((support.colour >> 24) & 0xFFu) / 255.0f;
        t[1] = static_cast<float>((support.colour >> 16) & 0xFFu) / 255.0f;
        t[2] = static_cast<float>((support.colour >> 8) & 0xFFu) / 255.0f;
        t[3] = support.alpha;
        ++selection.count;
    }
    return selection;
}

// Begins the moss program with the tile's supports and the coverage on unit 1.
MossLocations BeginMoss(const VegetationCacheState& cache, const TileBake& bake, float s) {
    const MossLocations at = LocateMoss(cache.mossShader);
    // Quads still waiting in the batch would otherwise be drawn with the uniforms set below.
    rlDrawRenderBatchActive();
    SetMossLook(cache.mossShader, at, cache.rules);
    // Same layout as the accent shader's bedInfo: world corner, texels per unit, and the height
    // used to turn y around.
    const float mask[4] = {bake.world.x, bake.world.y, s, static_cast<float>(bake.height2)};
    SetShaderValue(cache.mossShader, at.maskInfo, mask, SHADER_UNIFORM_VEC4);
    BeginShaderMode(cache.mossShader);
    BindUnit(1, cache.coverageTarget.texture.id);
    return at;
}

void EndMoss() {
    // Ending the mode draws the waiting moss, which still reads the coverage, so unit 1 is cleared
    // only afterwards.
    EndShaderMode();
    BindUnit(1, 0);
}

bool LoadAccents(VegetationCacheState& cache) {
    if (cache.accentTexture.id != 0) return true;
    if (!Usable(cache.accentShader)) {
        const Shader shader = LoadShaderFromMemory(nullptr, kAccentFragment);
        if (!Usable(shader)) return Fail(cache, kAccentShaderFailure);
        cache.accentShader = shader;
    }
    Image image = LoadImage(DataFile(kAccentTexturePath).c_str());
    if (image.data == nullptr) return Fail(cache, kAccentImageMissing);
    // The palette's rectangles and pivots are in atlas pixels, so an image of another size would
    // cut the sprites in the wrong places.
    if (image.width != kAccentTextureWidth || image.height != kAccentTextureHeight) {
        UnloadImage(image);
        return Fail(cache, kAccentImageMismatch);
    }
    Texture2D texture = LoadTextureFromImage(image);
    UnloadImage(image);
    // Sets no message of its own, so AdvanceVegetationCache reports the general GPU failure.
    if (texture.id == 0) return false;
    // Has to come before the filter, since trilinear filtering needs the mipmaps to exist.
    GenTextureMipmaps(&texture);
    SetTextureFilter(texture, TEXTURE_FILTER_TRILINEAR);
    SetTextureWrap(texture, TEXTURE_WRAP_CLAMP);
    cache.accentTexture = texture;
    return true;
}

bool PrepareContact(VegetationCacheState& cache) {
    const VegetationContactRules& c = cache.rules.contact;
    if (cache.colourScratch.id == 0) {
        const Shader shader = LoadShaderFromMemory(nullptr, kContactFragment);
        if (!Usable(shader)) return false;
        cache.contactShader = shader;
        cache.colourScratch = Target(kVegetationScratchSide, kVegetationScratchSide, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
        if (cache.colourScratch.id == 0) return false;
        SetTextureFilter(cache.colourScratch.texture, TEXTURE_FILTER_POINT);
        uint64_t targets = 1;
        // Later passes read shadowScratch.id as the sign that shadows are baked, so the target is
        // made only when they are on.
        if (ShadowsOn(c)) {
            cache.shadowScratch =
                Target(kVegetationScratchSide, kVegetationScratchSide, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
            if (cache.shadowScratch.id == 0) return false;
            ++targets;
        }
        cache.contactScratchBytes = kScratchTargetBytes * targets;
        cache.contactScratchPeakBytes = kScratchTargetBytes * targets;
    }
    // Runs once: after the upload the shader is usable and the plan empty. A cache without
    // receiver triangles skips it.
    if (!Usable(cache.liveShadowShader) && !cache.receiverPlan.empty()) {
        const Shader shader = LoadShaderFromMemory(kReceiverVertex, kReceiverFragment);
        if (!Usable(shader)) return Fail(cache, kReceiverShaderFailure);
        cache.liveShadowShader = shader;
        const ReceiverTextureSize size = ReceiverTextureSizeFor(cache.receiverPlan.size());
        const unsigned int id = size.width > 0 && size.height > 0
                                    ? rlLoadTexture(cache.receiverPlan.data(), size.width, size.height,
                                                    PIXELFORMAT_UNCOMPRESSED_R32G32B32A32, 1)
                                    : 0;
        if (id == 0) return Fail(cache, kReceiverTextureFailure);
        cache.liveShadowTexture = Texture2D{id, size.width, size.height, 1, PIXELFORMAT_UNCOMPRESSED_R32G32B32A32};
        SetTextureFilter(cache.liveShadowTexture, TEXTURE_FILTER_POINT);
        SetTextureWrap(cache.liveShadowTexture, TEXTURE_WRAP_CLAMP);
        // Swapping with an empty vector gives the memory back, which clear() would not; the
        // texture now holds the data.
        std::vector<float>().swap(cache.receiverPlan);
    }
    return true;
}

// Draws the stone of the grown tile box as a mask, later read by the moss shader and, for contact
// shadows, by the contact shader. The box and scale must match the tile's other passes or the mask
// would shift against them. An empty terrain mesh leaves the mask blank.
void CoveragePass(VegetationCacheState& cache, const TileBake& bake, float s) {
    vegetation::TargetMode(cache.coverageTarget, bake.width2, bake.height2);
    // A scissor left by an earlier pass would limit the clear and keep old mask pixels.
    rlDisableScissorTest();
    ClearBackground(BLANK);
    Camera2D camera{};
    camera.target = {bake.world.x, bake.world.y};
    camera.zoom = s;
    BeginMode2D(camera);
    if (cache.terrainMesh.vertexCount > 0) DrawMesh(cache.terrainMesh, cache.terrainMaterial, MatrixIdentity());
    EndMode2D();
    rlDrawRenderBatchActive();
}

// Colour draws the tile's content as it is; Shadow draws the same content displaced, into the
// shadow scratch.
enum class BakeMode { Colour, Shadow };

struct BakeTarget {
    RenderTexture2D target{};
    // Top-left pixel of the grown tile box in the target: zero in a scratch target, the tile's
    // cell in an atlas page.
    Vector2 origin{};
    int width = 0;
    int height = 0;
};

// Binds the target with the tile's scissor, clears it when asked, sets the bake
// blending and the tile's camera.
void OpenTarget(const BakeTarget& to, const TileBake& bake, float s, bool clear) {
    vegetation::TargetMode(to.target, to.width, to.height);
    // Must be set before the clear: an atlas page is shared, and the scissor confines the wipe to
    // this tile's cell.
    ScissorBottomLeft(static_cast<int>(to.origin.x), to.height - (static_cast<int>(to.origin.y) + bake.height2),
                      bake.width2, bake.height2);
    if (clear) ClearBackground(BLANK);
    BakeBlend();
    Camera2D camera{};
    // Puts the tile's own corner margin texels inside the box: with a margin of 3 and origin 0 it
    // lands on pixel 3, which leaves room for what reaches over the edge.
    camera.offset = {to.origin.x + static_cast<float>(bake.margin), to.origin.y + static_cast<float>(bake.margin)};
    camera.target = {bake.tile->world.x, bake.tile->world.y};
    camera.zoom = s;
    BeginMode2D(camera);
}

void CloseTarget() {
    EndMode2D();
    EndBlendMode();
    // Whatever is still queued must land in this target before another one is bound.
    rlDrawRenderBatchActive();
}

// Renders the tile's moss alone, so that the accent shader can look up the moss colour at a root.
// The target is reused from tile to tile, hence the clear; without supports it stays blank and its
// zero alpha turns the root blending off.
bool BakeRootBed(VegetationCacheState& cache, const TileBake& bake, float s, const MossSupportSelection& supports) {
    if (cache.rootBedTarget.id == 0) {
        cache.rootBedTarget = Target(kRootBedSide, kRootBedSide, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
        if (cache.rootBedTarget.id == 0) return false;
    }
    vegetation::TargetMode(cache.rootBedTarget, bake.width2, bake.height2);
    rlDisableScissorTest();
    ClearBackground(BLANK);
    if (!bake.tile->supports.empty()) {
        // Stores the moss shader's colour and alpha unblended, since the accent shader does its
        // own mixing with them.
        SeparateBlend(RL_ONE, RL_ZERO, RL_ONE, RL_ZERO);
        Camera2D camera{};
        camera.target = {bake.world.x, bake.world.y};
        camera.zoom = s;
        BeginMode2D(camera);
        const MossLocations at = BeginMoss(cache, bake, s);
        DrawMoss(cache.mossShader, at, cache.mossTexture, supports, bake.world, bake.world);
        EndMoss();
        EndMode2D();
        EndBlendMode();
        rlDrawRenderBatchActive();
    }
    return true;
}

void DrawAccents(MapVisualRenderState& state, VegetationCacheState& cache, const TileBake& bake, BakeMode mode) {
    (void)state;
    const Shader shader = cache.accentShader;
    const int sourceRect = GetShaderLocation(shader, "sourceRect");
    const int sizePivot = GetShaderLocation(shader, "sizePivot");
    const int pose = GetShaderLocation(shader, "pose");
    const int rootStyle = GetShaderLocation(shader, "rootStyle");
    const auto& palette = AccentPalette();
    for (uint32_t index : bake.tile->accents) {
        if (index >= cache.accents.size()) continue;
        const BotanicalAccent& accent = cache.accents[index];
        // A kind past the end of the palette is drawn as the last one.
        const AccentSprite& row = palette[std::min<size_t>(accent.kind, palette.size() - 1)];
        const Rectangle cell = row.rectangle;
        // The pivot as a fraction of the sprite, mirrored with it: 30 pixels into a 100 pixel cell
        // is 0.3, or 0.7 when flipped, which at width 20 puts the pivot at 14.
        float u = (row.pivot.x - cell.x) / cell.width;
        if (accent.flipped) u = 1.0f - u;
        const float v = (row.pivot.y - cell.y) / cell.height;
        const Vector2 pivot{u * accent.width, v * accent.height};
        const float a = accent.angle * kDegrees;
        const bool trailing = accent.kind > kLastStandingCell;
        const float rect[4] = {cell.x, cell.y, cell.width, cell.height};
        const float sizes[4] = {accent.width, accent.height, pivot.x, pivot.y};
        const float poses[4] = {accent.position.x, accent.position.y, std::cos(a), std::sin(a)};
        const float style[4] = {accent.rootBurial, trailing ? 1.0f : 0.0f, accent.flipped ? 1.0f : 0.0f, 0.0f};
        // Each accent has its own uniforms, so the one before must be drawn before they change.
        rlDrawRenderBatchActive();
        SetShaderValue(shader, sourceRect, rect, SHADER_UNIFORM_VEC4);
        SetShaderValue(shader, sizePivot, sizes, SHADER_UNIFORM_VEC4);
        SetShaderValue(shader, pose, poses, SHADER_UNIFORM_VEC4);
        SetShaderValue(shader, rootStyle, style, SHADER_UNIFORM_VEC4);
        BeginShaderMode(shader);
        BindUnit(1, cache.rootBedTarget.texture.id);
        // A negative source width makes DrawTexturePro mirror the sprite; the pivot was mirrored
        // to match.
        const Rectangle source{cell.x, cell.y, accent.flipped ? -cell.width : cell.width, cell.height};
        const Rectangle destination{accent.position.x, accent.position.y, accent.width, accent.height};
        const Color tint = Unpack(accent.tint);
        if (mode == BakeMode::Colour) {
            DrawTexturePro(cache.accentTexture, source, destination, pivot, accent.angle, tint);
        } else {
            // Hanging accents get a wind binding so that their shadow bends towards the tip;
            // standing ones are shifted as a whole.
            const application::WindBinding binding = BotanicalWindBinding(accent);
            DrawShadowSource(cache.accentTexture, source, destination, pivot, accent.angle, tint, cache.rules.contact,
                             trailing ? &binding : nullptr);
        }
        EndShaderMode();
    }
    BindUnit(1, 0);
}

// True for plain foliage that hangs: rules with a pendulum, canopy, leaf rig or source mesh are
// turned away, and the axis must point down by more than 0.25, with y growing downwards. The
// binding is meant for use only when the result is true.
bool FoliageBound(const application::MapDecor& decor, application::WindBinding& binding) {
    const AssetWindRule* rule = WindRule(decor);
    if (rule == nullptr || !rule->foliage || rule->pendulum || rule->canopy || rule->hasLeafRig ||
        rule->hasSourceMesh) {
        return false;
    }
    binding = DecorWindBinding(decor, &rule->region);
    return binding.axis.y > 0.25f;
}

Color DecorTint(const application::MapDecor& decor) {
    Color tint = Unpack(decor.surface.tint);
    const float opacity = decor.surface.opacity;
    if (opacity < 0.0f) {
        tint.a = 0;
    } else if (opacity < 1.0f) {
        // Opacity scales the tint's alpha: 200 at opacity 0.5 gives 100. An opacity of 1 or more
        // leaves it unchanged.
        tint.a = static_cast<unsigned char>(std::lround(static_cast<float>(tint.a) * opacity));
    }
    return tint;
}

bool DrawDecor(MapVisualRenderState& state, const application::MapVisual& visual, VegetationCacheState& cache,
               const TileBake& bake, BakeMode mode) {
    for (uint64_t index : bake.tile->decor) {
        // Bad decor fails the tile and with it the bake, whereas DrawAccents just skips a bad
        // index.
        if (index >= visual.decor.size()) return false;
        const application::MapDecor& decor = visual.decor[index];
        if (decor.surface.asset.empty()) return false;
        const Texture2D texture = MapImage(state, visual, decor.surface.asset);
        if (texture.id == 0) return false;
        const Rectangle source{0.0f, 0.0f, static_cast<float>(decor.flipX ? -texture.width : texture.width),
                               static_cast<float>(decor.flipY ? -texture.height : texture.height)};
        const Rectangle destination{decor.position.x, decor.position.y, decor.size.x, decor.size.y};
        // Decor positions are centres, so the quad is both placed and turned about its middle.
        const Vector2 origin{decor.size.x / 2.0f, decor.size.y / 2.0f};
        const Color tint = DecorTint(decor);
        if (mode == BakeMode::Colour) {
            DrawTexturePro(texture, source, destination, origin, decor.rotation, tint);
        } else {
            application::WindBinding binding;
            const bool bound = FoliageBound(decor, binding);
            DrawShadowSource(texture, source, destination, origin, decor.rotation, tint, cache.rules.contact,
                             bound ? &binding : nullptr);
        }
    }
    return true;
}

// Draws one layer of the tile in painter's order: moss, then accents, then decor on top. The mode
// and the contact flag choose the target, and both modes run the same steps so that the shadow
// follows the shapes of the colour pass.
bool Bake(MapVisualRenderState& state, const application::MapVisual& visual, VegetationCacheState& cache,
          const TileBake& bake, BakeMode mode) {
    const Tile& tile = *bake.tile;
    const float s = cache.rules.texelsPerWorldUnit;
    BakeTarget to;
    if (mode == BakeMode::Shadow) {
        to = {cache.shadowScratch, {0.0f, 0.0f}, bake.width2, bake.height2};
    } else if (bake.contact) {
        to = {cache.colourScratch, {0.0f, 0.0f}, bake.width2, bake.height2};
    } else {
        const VegetationCacheState::Atlas& page = cache.atlases[tile.atlasPage];
        to = {page.target, tile.atlasPosition, page.width, page.height};
    }
    OpenTarget(to, bake, s, true);

    const MossSupportSelection supports = TileSupports(cache, tile);
    if (!tile.supports.empty()) {
        const MossLocations at = BeginMoss(cache, bake, s);
        // The moss of animated tiles is left out here, of the colour as well as the shadow.
        if (!tile.animated) {
            Rectangle destination = bake.world;
            if (mode == BakeMode::Shadow) {
                // Only the destination moves. The sampled box stays bake.world, so the shadow is
                // cast by the same moss the colour pass drew.
                destination.x += cache.rules.contact.contactShadowOffsetX;
                destination.y += cache.rules.contact.contactShadowOffsetY;
            }
            DrawMoss(cache.mossShader, at, cache.mossTexture, supports, bake.world, destination);
        }
        EndMoss();
    }

    if (!tile.accents.empty()) {
        // The root bed has a target of its own, so this one is closed and opened again, without a
        // clear that would wipe the moss just drawn.
        CloseTarget();
        if (!BakeRootBed(cache, bake, s, supports)) return false;
        OpenTarget(to, bake, s, false);
        // The sampler takes a texture unit number, and DrawAccents binds the bed to unit 1.
        const int bed = 1;
        const float bedInfo[4] = {bake.world.x, bake.world.y, s, static_cast<float>(bake.height2)};
        rlDrawRenderBatchActive();
        SetShaderValue(cache.accentShader, GetShaderLocation(cache.accentShader, "rootBed"), &bed, SHADER_UNIFORM_INT);
        SetShaderValue(cache.accentShader, GetShaderLocation(cache.accentShader, "bedInfo"), bedInfo,
                       SHADER_UNIFORM_VEC4);
        DrawAccents(state, cache, bake, mode);
    }

    // The target is closed before the result is returned, so failed decor does not leave camera
    // and blending open.
    const bool drawn = DrawDecor(state, visual, cache, bake, mode);
    CloseTarget();
    return drawn;
}

// Sets the contact shader up for one of its two outputs: 0 composites the tile, 1 writes the bare
// shade. Callers bind the textures to units 1 and 2 themselves, after this call.
void UseContactShader(const VegetationCacheState& cache, int shadowOutput, const float style[4]) {
    const Shader shader = cache.contactShader;
    const int coverage = 1;
    const int projected = 2;
    rlDrawRenderBatchActive();
    SetShaderValue(shader, GetShaderLocation(shader, "shadowOutput"), &shadowOutput, SHADER_UNIFORM_INT);
    SetShaderValue(shader, GetShaderLocation(shader, "contactStyle"), style, SHADER_UNIFORM_VEC4);
    SetShaderValue(shader, GetShaderLocation(shader, "terrainCoverage"), &coverage, SHADER_UNIFORM_INT);
    SetShaderValue(shader, GetShaderLocation(shader, "projectedShadow"), &projected, SHADER_UNIFORM_INT);
    OverwriteBlend();
    BeginShaderMode(shader);
}

// Copies the tile and one border texel per side out of the wide margin: 64 texels with margin 5
// are read as 66, from 4 to 70 of 74. Margins are equal at top and bottom, so the start is right
// although render textures are stored bottom-up; the negative height turns the copy upright.
void DrawScratch(const VegetationCacheState& cache, const TileBake& bake, Vector2 at) {
    const float o = static_cast<float>(bake.margin);
    const float w = static_cast<float>(bake.tile->texelWidth + 2);
    const float h = static_cast<float>(bake.tile->texelHeight + 2);
    DrawTexturePro(cache.colourScratch.texture, {o - 1.0f, o - 1.0f, w, -h}, {at.x, at.y, w, h}, {0.0f, 0.0f}, 0.0f,
                   WHITE);
}

bool Composite(MapVisualRenderState& state, const application::MapVisual& visual, VegetationCacheState& cache,
               const TileBake& bake) {
    const Tile& tile = *bake.tile;
    const VegetationContactRules& c = cache.rules.contact;
    // Has to run before the atlas page is bound, because it binds the shadow scratch. The colour
    // scratch is left as it was.
    if (cache.shadowScratch.id != 0 && !Bake(state, visual, cache, bake, BakeMode::Shadow)) return false;

    const VegetationCacheState::Atlas& page = cache.atlases[tile.atlasPage];
    const int w = tile.texelWidth + 2;
    const int h = tile.texelHeight + 2;
    vegetation::TargetMode(page.target, page.width, page.height);
    ScissorBottomLeft(static_cast<int>(tile.atlasPosition.x), page.height - (static_cast<int>(tile.atlasPosition.y) + h),
                      w, h);
    const float s = cache.rules.texelsPerWorldUnit;
    const float ink = c.outlineEnabled ? c.outlineOpacity : 0.0f;
    // Animated tiles and layers without terrain get the outline but no baked shadow.
    const float shade =
        c.contactShadows && cache.terrainLayers.count(tile.layer) != 0 && !tile.animated ? c.contactShadowOpacity : 0.0f;
    const float style[4] = {ink, shade, c.contactShadowOffsetX * s, c.contactShadowOffsetY * s};
    UseContactShader(cache, 0, style);
    // Each sampler needs some texture bound. Where the colour scratch stands in, the shade
    // strength is not above zero, so what it holds adds no shadow.
    const unsigned int coverage =
        cache.coverageTarget.id != 0 ? cache.coverageTarget.texture.id : cache.colourScratch.texture.id;
    const unsigned int projected =
        cache.shadowScratch.id != 0 ? cache.shadowScratch.texture.id : cache.colourScratch.texture.id;
    BindUnit(1, coverage);
    BindUnit(2, projected);
    DrawScratch(cache, bake, tile.atlasPosition);
    EndShaderMode();
    BindUnit(2, 0);
    BindUnit(1, 0);
    EndBlendMode();
    rlDrawRenderBatchActive();
    ++cache.contactComposites;
    return true;
}

// Writes the tile's shade to its live shadow page, from the shadow scratch that Composite has just
// filled, so it must follow Composite for the same tile. A negative page means the tile has no
// live shadow, which counts as success.
bool LiveShadow(VegetationCacheState& cache, const TileBake& bake) {
    const Tile& tile = *bake.tile;
    if (tile.liveShadowPage < 0) return true;
    if (static_cast<size_t>(tile.liveShadowPage) >= cache.liveShadowAtlases.size()) return false;
    VegetationCacheState::Atlas& page = cache.liveShadowAtlases[static_cast<size_t>(tile.liveShadowPage)];
    if (page.target.id == 0) {
        // One channel is enough, since the shader puts the shade in red.
        page.target = Target(page.width, page.height, PIXELFORMAT_UNCOMPRESSED_GRAYSCALE);
        if (page.target.id == 0) return false;
        vegetation::TargetMode(page.target, page.width, page.height);
        rlDisableScissorTest();
        ClearBackground(BLANK);
    }
    const int w = tile.texelWidth + 2;
    const int h = tile.texelHeight + 2;
    vegetation::TargetMode(page.target, page.width, page.height);
    ScissorBottomLeft(static_cast<int>(tile.liveShadowPosition.x),
                      page.height - (static_cast<int>(tile.liveShadowPosition.y) + h), w, h);
    // No outline here. The stone mask is not bound either: this output returns before reading it,
    // and the receiver shader looks for stone when the page is drawn.
    const float style[4] = {0.0f, cache.rules.contact.contactShadowOpacity, 0.0f, 0.0f};
    UseContactShader(cache, 1, style);
    BindUnit(2, cache.shadowScratch.id != 0 ? cache.shadowScratch.texture.id : cache.colourScratch.texture.id);
    DrawScratch(cache, bake, tile.liveShadowPosition);
    EndShaderMode();
    BindUnit(2, 0);
    EndBlendMode();
    rlDrawRenderBatchActive();
    return true;
}

bool BakeTile(MapVisualRenderState& state, const application::MapVisual& visual, VegetationCacheState& cache,
              const Tile& tile) {
    const float s = cache.rules.texelsPerWorldUnit;
    TileBake bake;
    bake.tile = &tile;
    bake.contact = ContactOn(cache.rules.contact);
    // Reach in whole texels plus one for the border: a reach of 3.2 units at 2 texels per unit
    // gives ceil(6.4) + 1 = 8, which grow turns back into 4 units.
    bake.margin = static_cast<int>(std::ceil(tile.contactReach * s)) + 1;
    bake.width2 = tile.texelWidth + 2 * bake.margin;
    bake.height2 = tile.texelHeight + 2 * bake.margin;
    const float grow = static_cast<float>(bake.margin) / s;
    bake.world = {tile.world.x - grow, tile.world.y - grow, static_cast<float>(bake.width2) / s,
                  static_cast<float>(bake.height2) / s};

    if (bake.contact) {
        // The scratch targets have a fixed side, so a tile that does not fit with its margins
        // fails the bake.
        if (bake.width2 > kVegetationScratchSide || bake.height2 > kVegetationScratchSide) return false;
        if (!PrepareContact(cache)) return false;
    }
    if (!tile.accents.empty() && !LoadAccents(cache)) return false;
    // Contact shadows on a terrain layer need the stone mask even if the tile has no moss.
    const bool contactGround =
        bake.contact && cache.rules.contact.contactShadows && cache.terrainLayers.count(tile.layer) != 0;
    if (!tile.supports.empty() || contactGround) {
        // Goes first, since the coverage pass draws into a target it does not create.
        if (!MossReady(cache)) return false;
        CoveragePass(cache, bake, s);
    }
    if (tile.atlasPage >= cache.atlases.size()) return false;
    VegetationCacheState::Atlas& page = cache.atlases[tile.atlasPage];
    if (page.target.id == 0) {
        page.target = Target(page.width, page.height, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
        if (page.target.id == 0) return false;
        vegetation::TargetMode(page.target, page.width, page.height);
        // A new page holds undefined pixels, so it is cleared whole, once. Later clears touch
        // single cells and keep the tiles already baked.
        rlDisableScissorTest();
        ClearBackground(BLANK);
    }
    if (!Bake(state, visual, cache, bake, BakeMode::Colour)) return false;
    if (bake.contact) {
        // Reads the colour scratch written by Bake above and leaves the shadow scratch for
        // LiveShadow, so these three calls cannot change places.
        if (!Composite(state, visual, cache, bake)) return false;
        if (!LiveShadow(cache, bake)) return false;
    }
    return true;
}

double WindowClock() { return GetTime(); }

}  // namespace

ReceiverTextureSize ReceiverTextureSizeFor(size_t floats) {
    ReceiverTextureSize size;
    // Less than one texel gives 0 by 0, which PrepareContact treats as a failure.
    if (floats < 4) return size;
    // Four floats make a texel: 1200 floats become 300 by 1. Whole texels fit one row up to 8188
    // floats, 2047 texels; from 8192 on the rows have a fixed width.
    if (floats * sizeof(float) <= kOneRowReceiverBytes) {
        size.width = static_cast<int>(floats / 4);
        size.height = static_cast<int>(floats / (4 * static_cast<size_t>(size.width)));
    } else {
        size.width = kReceiverPlanRowTexels;
        size.height = static_cast<int>(floats / (4 * static_cast<size_t>(kReceiverPlanRowTexels)));
    }
    return size;
}

const char* AccentFragmentSource() { return kAccentFragment; }
const char* ContactFragmentSource() { return kContactFragment; }
const char* ReceiverVertexSource() { return kReceiverVertex; }
const char* ReceiverFragmentSource() { return kReceiverFragment; }

// Draws the displaced copy of a sprite for the shadow pass. Without a binding the whole quad moves
// by the contact offset. With one the quad is cut into triangles whose corners move by a share of
// the hanging tip offset, growing along the binding's axis, so the shadow stays joined at the
// root; the contact offset is then not used.
void DrawShadowSource(Texture2D texture, Rectangle source, Rectangle destination, Vector2 origin, float rotation,
                      Color tint, const VegetationContactRules& rules, const application::WindBinding* binding) {
    if (binding == nullptr) {
        destination.x += rules.contactShadowOffsetX;
        destination.y += rules.contactShadowOffsetY;
        DrawTexturePro(texture, source, destination, origin, rotation, tint);
        return;
    }
    if (texture.id == 0 || texture.width <= 0 || texture.height <= 0) return;
    // The corners and texture coordinates of DrawTexturePro's quad.
    const float tw = static_cast<float>(texture.width);
    const float th = static_cast<float>(texture.height);
    float u0 = source.x / tw, u1 = (source.x + std::fabs(source.width)) / tw;
    float v0 = source.y / th, v1 = (source.y + std::fabs(source.height)) / th;
    // A negative size means a flipped sprite, shown by swapping the texture coordinates and
    // leaving the corners alone.
    if (source.width < 0.0f) std::swap(u0, u1);
    if (source.height < 0.0f) std::swap(v0, v1);
    const float r = rotation * kDegrees;
    const float cosR = std::cos(r), sinR = std::sin(r);
    const auto corner = [&](float dx, float dy) {
        return Vector2{destination.x + dx * cosR - dy * sinR, destination.y + dx * sinR + dy * cosR};
    };
    const float dx = -origin.x, dy = -origin.y;
    const Vector2 topLeft = corner(dx, dy);
    const Vector2 topRight = corner(dx + destination.width, dy);
    const Vector2 bottomLeft = corner(dx, dy + destination.height);
    const Vector2 bottomRight = corner(dx + destination.width, dy + destination.height);
    const VegetationShadowVertex quad[4] = {{topLeft.x, topLeft.y, u0, v0},
                                            {bottomLeft.x, bottomLeft.y, u0, v1},
                                            {bottomRight.x, bottomRight.y, u1, v1},
                                            {topRight.x, topRight.y, u1, v0}};
    const VegetationShadowProjection projection{binding->anchor, binding->axis};
    // At least 1, so the division in emit cannot be by zero.
    const float reach = std::max(binding->reach, 1.0f);
    const std::vector<VegetationShadowTriangle> triangles = VegetationShadowTriangles(quad, projection, binding->reach);
    if (triangles.empty()) return;

    // Four vertices per triangle. Has to be asked before rlBegin, as it may draw the batch to make
    // room.
    rlCheckRenderBatchLimit(static_cast<int>(triangles.size() * 4));
    rlBegin(RL_QUADS);
    rlSetTexture(texture.id);
    rlColor4ub(tint.r, tint.g, tint.b, tint.a);
    rlNormal3f(0.0f, 0.0f, 1.0f);
    const auto emit = [&](const VegetationShadowVertex& p) {
        const float along = (p.x - binding->anchor.x) * binding->axis.x + (p.y - binding->anchor.y) * binding->axis.y;
        // The share of the tip offset: with reach 40, a corner 10 units along moves a quarter of
        // it. Corners behind the anchor stay put, and those past the tip move no further than the
        // tip.
        const float t = std::clamp(along / reach, 0.0f, 1.0f);
        rlTexCoord2f(p.u, p.v);
        rlVertex2f(p.x + t * rules.hangingTipOffsetX, p.y + t * rules.hangingTipOffsetY);
    };
    for (const VegetationShadowTriangle& triangle : triangles) {
        emit(triangle.vertices[0]);
        emit(triangle.vertices[1]);
        emit(triangle.vertices[2]);
        // RL_QUADS wants four corners, so the last is given twice and the quad's second half is
        // empty.
        emit(triangle.vertices[2]);
    }
    rlEnd();
    rlSetTexture(0);
}

void AdvanceVegetationCache(MapVisualRenderState& state, const application::MapVisual& visual, double (*clock)()) {
    AdvanceVegetationCache(state, visual, clock, kBakeCallSeconds, kBakeTilesPerCall);
}

// Bakes until the tile or time limit is reached, or no tiles are left, and picks up at
// bakedTileCount on the next call. The time is checked after a tile, so a call can overrun by one
// tile but makes progress even with a budget of zero.
void AdvanceVegetationCache(MapVisualRenderState& state, const application::MapVisual& visual, double (*clock)(),
                            double seconds, int maxTiles) {
    VegetationCacheState* cache = state.vegetationCache.get();
    // Without a window there is no GPU to bake on: the cache waits for one rather than fall back.
    if (cache == nullptr || cache->ready || !IsWindowReady()) return;
    // Keeps the caller's GPU state while the passes change targets, blending and scissor, and puts
    // it back when the function returns.
    DecorGpuState saved;
    const double start = clock();
    bool failed = false;
    // A limit of zero or less still allows one tile, or the bake would never end.
    for (int handled = 0; handled < std::max(1, maxTiles);) {
        if (cache->bakedTileCount >= cache->tiles.size()) break;
        if (!BakeTile(state, visual, *cache, cache->tiles[cache->bakedTileCount])) {
            failed = true;
            break;
        }
        // Counted only after success, so the count is also the index of the next tile to bake.
        ++cache->bakedTileCount;
        ++handled;
        if (clock() - start >= seconds) break;
    }
    // Whatever a failing pass left open is closed before the guard restores.
    rlDisableScissorTest();
    if (failed) {
        // A more specific message from a pass is kept.
        if (cache->pendingFailure.empty()) cache->pendingFailure = kVegetationGpuFailure;
        Fallback(*cache);
        return;
    }
    // Also true at once for a cache with no tiles, which becomes ready on its first call.
    if (cache->bakedTileCount >= cache->tiles.size()) {
        cache->ready = true;
        cache->ReleaseBaking();
        ReportVegetation(*cache);
    }
}

void AdvanceVegetationCache(MapVisualRenderState& state, const application::MapVisual& visual) {
    AdvanceVegetationCache(state, visual, WindowClock);
}

}  // namespace infra::render_internal
