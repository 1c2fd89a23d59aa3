/*
 * Draws the short burst of chips and embers thrown from a surface that was hit. No chip is stored
 * or stepped on the CPU: the vertex program works out each one's place from the impact's age, its
 * seed and the chip's id in a single shared mesh. DrawSurfaceImpactChips picks the young impacts
 * in view, has ResolveChipMaterial find the struck surface's tint and texture, uploads the
 * captured terrain triangles and draws the mesh once per impact. Both shader stages test against
 * those triangles, one to end chips that hit terrain and the other to hide pixels inside it. The
 * GPU objects are built at the first need and tried once until UnloadSurfaceImpactGpu resets them.
 */
#include "infra/render/effects/surface_impact_chips.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "core/game_map.h"
#include "application/stone_layout.h"
#include "infra/render/state/render_state.h"
#include "infra/render/stone_cache/stone_texture_cache.h"
#include "infra/render/terrain/stone_residency.h"
#include "infra/render/terrain/map_decor.h"
#include "infra/render/terrain/vector_map_state.h"
#include "raylib_core/raymath.h"
#include "raylib_core/rlgl.h"

namespace infra::render_internal {
namespace {

// The vertex program enables 6 to 10 chips, ids 0 to 9, and treats ids 10 and 11 as embers, so
// this count and the shader's threshold of 10 must change together.
constexpr int kChipQuads = 12;
constexpr int kQuadVertices = 6;
constexpr int kChipVertices = kChipQuads * kQuadVertices;
constexpr int kMaterialMaps = 12;  // the drawing library binds this many per material
constexpr float kDegreesToRadians = 0.017453292519943295f;
constexpr uint8_t kStoneMaterial = 1;
constexpr uint8_t kColorMaterial = 2;

// The values index both kLocationNames and the stored locations, so the enum and the names must
// keep the same order.
enum ChipLocation { kAge, kSeed, kOrigin, kNormal, kTriangles, kTriangleCount, kSampleOrigin, kSampleRows, kTint, kMode };
constexpr std::array<const char*, 10> kLocationNames{"u_age",         "u_seed",         "u_origin",
                                                     "u_normal",      "u_triangles[0]", "u_triangleCount",
                                                     "u_sampleOrigin", "u_sampleRows",  "u_tint",
                                                     "u_textureMode"};

constexpr Color kTileTint{43, 66, 88, 255};
constexpr Color kNoHookTint{88, 48, 78, 255};

// Shared by both stages: the captured triangles, relative to the chip origin.
constexpr const char* kTerrainPiece = R"GLSL(uniform vec2 u_triangles[96];
uniform int u_triangleCount;
float chipCross(vec2 a, vec2 b) { return a.x * b.y - a.y * b.x; }
bool chipInside(vec2 p, vec2 a, vec2 b, vec2 c) {
    float d1 = chipCross(b - a, p - a);
    float d2 = chipCross(c - b, p - b);
    float d3 = chipCross(a - c, p - c);
    bool negative = d1 < -0.000001 || d2 < -0.000001 || d3 < -0.000001;
    bool positive = d1 > 0.000001 || d2 > 0.000001 || d3 > 0.000001;
    return !(negative && positive);
}
bool chipInTerrain(vec2 p) {
    for (int i = 0; i < 32; ++i) {
        if (i >= u_triangleCount) break;
        if (chipInside(p, u_triangles[3 * i], u_triangles[3 * i + 1], u_triangles[3 * i + 2])) return true;
    }
    return false;
}
)GLSL";

constexpr const char* kChipVertexHead = R"GLSL(#version 330
in vec3 vertexPosition;
in vec2 vertexTexCoord;
uniform mat4 mvp;
uniform float u_age;
uniform float u_seed;
uniform vec2 u_origin;
uniform vec2 u_normal;
)GLSL";

// A chip follows v s + g s^2 with g 90, which is a downward acceleration of 180: launched straight
// up at 90, it peaks 22.5 units high at age 0.5. The whole path since launch is tested, not just
// the present place, so a chip that met an edge stays gone. pathCrosses takes the cross product
// with the edge to get a quadratic in s, then checks that the root falls within the edge. The
// corners of a dead chip all collapse to one point, so it covers no pixels.
constexpr const char* kChipVertexBody = R"GLSL(
out vec2 fragQuad;
out vec2 fragLocal;
out vec2 fragSampleOffset;
out float fragLife;
out float fragHeat;
out float fragShade;

float hash(float n) {
    uint bits = (uint(n) * 0x9E3779B9u) ^ (uint(u_seed) * 0x85EBCA6Bu);
    bits ^= bits >> 16u;
    bits *= 0x7FEB352Du;
    bits ^= bits >> 15u;
    bits *= 0x846CA68Bu;
    bits ^= bits >> 16u;
    return float(bits & 0xFFFFFFu) / 16777216.0;
}

vec2 pathAt(vec2 v, vec2 g, float s) { return v * s + g * s * s; }

// Does the parabola v s + g s^2, s in [0, t], meet the segment a-b.
bool pathCrosses(vec2 a, vec2 b, vec2 v, vec2 g, float t) {
    vec2 e = b - a;
    float ee = dot(e, e);
    if (ee < 0.000001) return false;
    float qa = chipCross(e, g);
    float qb = chipCross(e, v);
    float qc = -chipCross(e, a);
    float scale = sqrt(ee);
    float roots[2];
    int n = 0;
    if (abs(qa) < 0.00001 * scale) {
        if (abs(qb) < 0.00001 * scale) {
            if (abs(qc) > 0.00001 * scale) return false;
            // Along the edge's own line: the path's extreme reach along it.
            float p0 = dot(-a, e) / ee;
            float p1 = dot(pathAt(v, g, t) - a, e) / ee;
            float lo = min(p0, p1);
            float hi = max(p0, p1);
            float ge = dot(g, e);
            if (abs(ge) > 0.000001) {
                float s = -dot(v, e) / (2.0 * ge);
                if (s > 0.0 && s < t) {
                    float pm = dot(pathAt(v, g, s) - a, e) / ee;
                    lo = min(lo, pm);
                    hi = max(hi, pm);
                }
            }
            return hi >= 0.0 && lo <= 1.0;
        }
        roots[0] = -qc / qb;
        n = 1;
    } else {
        float disc = qb * qb - 4.0 * qa * qc;
        if (disc < 0.0) return false;
        float r = sqrt(disc);
        roots[0] = (-qb - r) / (2.0 * qa);
        roots[1] = (-qb + r) / (2.0 * qa);
        n = 2;
    }
    for (int i = 0; i < 2; ++i) {
        if (i >= n) break;
        float s = roots[i];
        if (s < 0.0 || s > t) continue;
        float along = dot(pathAt(v, g, s) - a, e) / ee;
        if (along >= -0.000001 && along <= 1.000001) return true;
    }
    return false;
}

void main() {
    float id = floor(vertexTexCoord.x + 0.5);
    float chipCount = 6.0 + floor(hash(131.0) * 5.0);
    bool ember = id >= 10.0;
    bool enabled = id < chipCount || ember;
    float life = mix(0.40, 0.85, hash(id + 1.0));
    vec2 tangent = vec2(-u_normal.y, u_normal.x);
    vec2 velocity = u_normal * mix(36.0, 105.0, hash(id + 2.0)) + tangent * mix(-85.0, 85.0, hash(id + 3.0));
    vec2 gravity = vec2(0.0, 90.0);
    float t = u_age;
    vec2 centre = pathAt(velocity, gravity, t);
    bool alive = enabled && t >= 0.0 && t < life && abs(centre.x) <= 140.0 && abs(centre.y) <= 140.0;
    if (alive && chipInTerrain(vec2(0.0))) alive = false;
    for (int i = 0; i < 32; ++i) {
        if (!alive || i >= u_triangleCount) break;
        vec2 a = u_triangles[3 * i];
        vec2 b = u_triangles[3 * i + 1];
        vec2 c = u_triangles[3 * i + 2];
        if (pathCrosses(a, b, velocity, gravity, t) || pathCrosses(b, c, velocity, gravity, t) ||
            pathCrosses(c, a, velocity, gravity, t)) {
            alive = false;
        }
    }
    float angle = hash(id + 4.0) * 6.28318530718 + t * mix(-12.0, 12.0, hash(id + 5.0));
    float size = mix(0.85, 2.3, hash(id + 6.0)) * (ember ? 0.55 : 1.0);
    vec2 corner = vertexPosition.xy * vec2(size, size * mix(0.55, 1.0, hash(id + 7.0)));
    float ca = cos(angle);
    float sa = sin(angle);
    vec2 local = centre + vec2(ca * corner.x - sa * corner.y, sa * corner.x + ca * corner.y);
    if (!alive) local = vec2(0.0);
    fragQuad = vertexPosition.xy;
    fragLocal = local;
    fragLife = alive ? 1.0 - smoothstep(0.55 * life, life, t) : 0.0;
    fragHeat = ember ? 1.0 : 0.0;
    fragShade = mix(0.65, 1.25, hash(id + 8.0));
    fragSampleOffset = tangent * mix(-8.0, 8.0, hash(id + 9.0)) - 0.25 * u_normal;
    gl_Position = mvp * vec4(u_origin + local, 0.0, 1.0);
}
)GLSL";

constexpr const char* kChipFragmentHead = R"GLSL(#version 330
in vec2 fragQuad;
in vec2 fragLocal;
in vec2 fragSampleOffset;
in float fragLife;
in float fragHeat;
in float fragShade;
uniform sampler2D texture0;
uniform vec2 u_origin;
uniform vec2 u_normal;
)GLSL";

// Texture mode 0 uses the tint alone, 1 repeats the texture and 2 clamps to a single copy. If the
// scattered sample point lands on a mostly transparent texel, a point just under the surface is
// read instead. The terrain test is needed here as well because the vertex stage follows the
// chip's centre, while its corners can still reach into a triangle.
constexpr const char* kChipFragmentBody = R"GLSL(
uniform vec2 u_sampleOrigin;
uniform vec4 u_sampleRows;
uniform vec4 u_tint;
uniform int u_textureMode;
out vec4 finalColor;

vec4 sampleSurface(vec2 p) {
    vec2 uv = vec2(dot(u_sampleRows.xy, p), dot(u_sampleRows.zw, p));
    uv = u_textureMode == 2 ? clamp(uv, 0.0, 1.0) : fract(uv);
    return texture(texture0, uv);
}

void main() {
    if (fragLife < 0.002) discard;
    // Behind the terrain the chip is not seen.
    if (chipInTerrain(fragLocal)) discard;
    float s = max(0.82 * abs(fragQuad.x) + 0.38 * abs(fragQuad.y), abs(fragQuad.y));
    float alpha = (1.0 - smoothstep(0.72, 1.0, s)) * fragLife * u_tint.a;
    vec3 material = u_tint.rgb;
    if (u_textureMode != 0) {
        vec4 texel = sampleSurface(u_origin + fragSampleOffset - u_sampleOrigin);
        if (texel.a < 0.5) texel = sampleSurface(u_origin - 0.25 * u_normal - u_sampleOrigin);
        material *= mix(vec3(1.0), texel.rgb, texel.a);
    }
    vec3 colour = material * fragShade * mix(0.65, 1.18, smoothstep(-1.0, 1.0, -fragQuad.y));
    colour = mix(colour, mix(vec3(0.04, 0.75, 1.0), vec3(0.85, 1.0, 1.0), fragLife), fragHeat);
    finalColor = vec4(colour, alpha);
}
)GLSL";

// raylib hands back its default shader when a program fails to build, so a nonzero id alone does
// not prove success. The same test keeps the shared default from being unloaded.
bool ProgramBuilt(const Shader& program) { return program.id != 0 && program.id != rlGetShaderIdDefault(); }

// Red takes the top byte and alpha the lowest: 43, 66, 88, 255 becomes 0x2B4258FF. Multiply and
// the opacity step in ResolveChipMaterial rely on this layout.
uint32_t Pack(Color c) {
    return (static_cast<uint32_t>(c.r) << 24) | (static_cast<uint32_t>(c.g) << 16) |
           (static_cast<uint32_t>(c.b) << 8) | c.a;
}

// Supplies the colour by shape type when the one chosen for mixing is 0; types outside 2 to 6
// share the tile tint.
uint32_t KindColor(uint8_t kind) {
    switch (kind) {
        case 2: return Pack(kNoHookTint);
        case 3: return Pack(Color{150, 28, 49, 220});
        case 4: return Pack(Color{30, 121, 142, 110});
        case 5: return Pack(Color{32, 145, 112, 110});
        case 6: return Pack(Color{71, 142, 81, 65});
        default: return Pack(kTileTint);
    }
}

// Works per byte, with 255 as the neutral factor and the remainder dropped: 128 times 128 gives
// 64. A product never exceeds 255, so nothing spills into the next channel.
uint32_t Multiply(uint32_t a, uint32_t b) {
    uint32_t out = 0;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const uint32_t x = (a >> shift) & 0xFFu, y = (b >> shift) & 0xFFu;
        out |= (x * y / 255u) << shift;
    }
    return out;
}

void SetVec2(const Shader& program, int location, core::Vec2 v) {
    const float values[2] = {v.x, v.y};
    SetShaderValue(program, location, values, SHADER_UNIFORM_VEC2);
}

// The resident stone page of `terrain`'s struck stone shape holding the
// contact point 4 units inside the surface, at the level the terrain is
// drawn at; false when there is none yet.
bool StonePageUnderContact(const VectorMapRenderState& terrain, const SurfaceImpact& impact, Rectangle view,
                           float zoom, ChipMaterial& out, core::Vec2& origin) {
    // On a false return, out and origin are left as they were, which lets the caller go on to
    // another source. A negative shape index turns into a huge size_t and fails the range check.
    StoneTextureCache* stones = terrain.visualState.stoneTextures.get();
    if (stones == nullptr || static_cast<size_t>(impact.shape) >= terrain.stoneDescriptors.size()) return false;
    const StoneDescriptor& descriptor = TerrainStoneDescriptor(terrain, impact.shape);
    // A fixed level set in the cache takes precedence over the one derived from the view.
    const int level =
        stones->FixedLevel() >= 0 ? stones->FixedLevel() : StoneLevelForView(terrain, view, zoom, nullptr);
    // The step goes against the normal, so contact (100, 50) with normal (0, -1) tests (100, 54),
    // away from the surface line where a page may end.
    const core::Vec2 inside = impact.contact - impact.normal * 4.0f;
    // The first page containing the point decides. Pages without area are skipped, which also
    // keeps the divisions for sampleRows finite.
    for (size_t page = 0; page < descriptor.pageKeys.size(); ++page) {
        const application::StonePage rect = application::PageStone(descriptor.layout, static_cast<int>(page), level);
        if (!(rect.worldWidth > 0.0f && rect.worldHeight > 0.0f) || inside.x < rect.worldX ||
            inside.x > rect.worldX + rect.worldWidth || inside.y < rect.worldY ||
            inside.y > rect.worldY + rect.worldHeight) {
            continue;
        }
        const StoneTextures textures = stones->Find(StonePageKey(descriptor, static_cast<int>(page), level));
        // A page not yet resident comes back as the cache's placeholder colour
        // without a normal map: that is no page texture to sample.
        if (textures.color.id == 0 || textures.normal.id == 0) return false;
        out.texture = textures.color;
        out.textureMode = 2;
        origin = core::Vec2{rect.worldX, rect.worldY};
        // The rows turn an offset from the page's corner into 0 to 1 across it: on a page 256
        // units wide, 64 units in gives u 0.25.
        out.sampleRows = Vector4{1.0f / rect.worldWidth, 0.0f, 0.0f, 1.0f / rect.worldHeight};
        return true;
    }
    return false;
}

}  // namespace

// The head comes first because #version must open the text, and the terrain piece precedes the
// body, which calls its functions. The string is built once, so the returned reference stays
// valid.
const std::string& ChipVertexSource() {
    static const std::string text = std::string(kChipVertexHead) + kTerrainPiece + kChipVertexBody;
    return text;
}

const std::string& ChipFragmentSource() {
    static const std::string text = std::string(kChipFragmentHead) + kTerrainPiece + kChipFragmentBody;
    return text;
}

void PrepareSurfaceImpactGpu(RenderState& state) {
    SurfaceImpactGpu& gpu = state.surfaceImpactGpu;
    if (gpu.tried) return;
    // Set before any work, so a failed build is not repeated every frame. After a failure ready
    // stays false and nothing is drawn.
    gpu.tried = true;
    gpu.program = LoadShaderFromMemory(ChipVertexSource().c_str(), ChipFragmentSource().c_str());
    if (!ProgramBuilt(gpu.program)) return;
    for (size_t i = 0; i < kLocationNames.size(); ++i) {
        gpu.locations[i] = GetShaderLocation(gpu.program, kLocationNames[i]);
    }
    Mesh mesh{};
    mesh.vertexCount = kChipVertices;
    mesh.triangleCount = kChipVertices / 3;
    // Allocated with raylib's own allocator because UnloadMesh later frees these arrays with its
    // counterpart.
    mesh.vertices = static_cast<float*>(MemAlloc(kChipVertices * 3 * sizeof(float)));
    mesh.texcoords = static_cast<float*>(MemAlloc(kChipVertices * 2 * sizeof(float)));
    if (mesh.vertices == nullptr || mesh.texcoords == nullptr) {
        MemFree(mesh.vertices);
        MemFree(mesh.texcoords);
        // The program stays in gpu here, and UnloadSurfaceImpactGpu releases it.
        return;
    }
    // Two triangles per quad with corners at -1 and 1: the vertex stage scales them to the chip's
    // size, and the fragment stage reads them as the place within the chip.
    static constexpr float kCorners[kQuadVertices][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
    // Vertex 17, for example, belongs to quad 2 and takes corner 5, (-1, 1). All vertices of a
    // quad carry the same id, so the shader moves them as one piece.
    for (int v = 0; v < kChipVertices; ++v) {
        mesh.vertices[3 * v] = kCorners[v % kQuadVertices][0];
        mesh.vertices[3 * v + 1] = kCorners[v % kQuadVertices][1];
        mesh.vertices[3 * v + 2] = 0.0f;
        mesh.texcoords[2 * v] = static_cast<float>(v / kQuadVertices);  // the chip id
        mesh.texcoords[2 * v + 1] = 0.0f;
    }
    // The mesh is uploaded as static since the motion comes from uniforms and its vertices do not
    // change.
    UploadMesh(&mesh, false);
    gpu.mesh = mesh;
    gpu.ready = mesh.vaoId != 0;
}

// Handles a partly built state too, such as a program without a mesh. The final reset clears
// tried, so the next draw with a young impact builds everything again.
void UnloadSurfaceImpactGpu(SurfaceImpactGpu& gpu) {
    if (gpu.mesh.vertices != nullptr || gpu.mesh.texcoords != nullptr || gpu.mesh.vaoId != 0 ||
        gpu.mesh.vboId != nullptr) {
        UnloadMesh(gpu.mesh);
    }
    if (ProgramBuilt(gpu.program)) UnloadShader(gpu.program);
    gpu = SurfaceImpactGpu{};
}

// An impact without a complete capture of the nearby terrain, or with no triangles in it, throws
// no chips, as the shaders would have nothing to test paths against.
bool IsYoungSurfaceImpact(const SurfaceImpact& impact) {
    return impact.active && impact.age < kChipLife && impact.collision.complete && impact.collision.count > 0;
}

// Sources are tried in order: the struck stone's resident page, then the surface's image, then the
// tint alone. The view and zoom matter just for choosing the stone level.
ChipMaterial ResolveChipMaterial(const RenderState& state, const SurfaceImpact& impact, Rectangle view, float zoom) {
    ChipMaterial out;
    const VectorMapRenderState* terrain = state.vectorMap.get();
    const bool shaped = impact.shape >= 0 && terrain != nullptr && terrain->preparedShapes != nullptr &&
                        static_cast<size_t>(impact.shape) < terrain->preparedShapeCount;
    // Without a usable prepared shape the tile kind alone picks the tint, and the remaining fields
    // of ChipMaterial keep their defaults.
    if (!shaped) {
        out.tint = impact.tileKind == 2 ? kNoHookTint : kTileTint;
        return out;
    }
    const core::MapShape& shape = terrain->preparedShapes[impact.shape];
    const application::ShapeAppearance& look = terrain->visual.Shape(static_cast<size_t>(impact.shape));
    const application::TerrainMaterial& material = look.material;
    const bool stone = material.enabled && material.kind == kStoneMaterial;
    const bool filled = material.enabled && material.kind == kColorMaterial;

    uint32_t colour = look.surface.tint;
    const float opacity = look.surface.opacity;
    // The negated test also catches NaN, which ends up as opacity 0 like a negative value. Opacity
    // 0.5 turns alpha 200 into 100, and 1 or more leaves it alone.
    if (!(opacity >= 1.0f)) {
        const float f = opacity > 0.0f ? opacity : 0.0f;
        colour = (colour & 0xFFFFFF00u) | static_cast<uint32_t>(static_cast<float>(colour & 0xFFu) * f);
    }
    bool mixed = false;
    uint32_t second = 0;
    // Without an image the tint is multiplied by the material's or the fill's colour, except on
    // stone, which keeps the plain tint. With an image, just a colour material is mixed in.
    if (look.surface.asset.empty()) {
        if (!stone) {
            mixed = true;
            second = filled ? material.color : look.fillColor;
        }
    } else if (filled) {
        mixed = true;
        second = material.color;
    }
    if (mixed) colour = Multiply(colour, second == 0 ? KindColor(shape.type) : second);
    out.tint = VisualColor(colour, 1.0f);

    core::Vec2 textureOrigin{};
    const auto image = look.surface.asset.empty() ? terrain->visualState.images.end()
                                                  : terrain->visualState.images.find(look.surface.asset);
    if (stone && StonePageUnderContact(*terrain, impact, view, zoom, out, textureOrigin)) {
        // The struck stone's own page, sampled in its world frame.
    } else if (image != terrain->visualState.images.end() && image->second.texture.id != 0) {
        const Texture2D& texture = image->second.texture;
        const bool tiled = look.surface.enabled;
        out.texture = texture;
        out.textureMode = tiled ? 1 : 2;
        textureOrigin = core::Vec2{shape.bounds.minX, shape.bounds.minY} + look.surface.offset;
        // The lower bound keeps a zero or negative scale from reaching the divisions below.
        core::Vec2 size{std::max(look.surface.scale.x, 0.01f), std::max(look.surface.scale.y, 0.01f)};
        // Tiled, one repeat spans the texture's pixels times the scale: 128 pixels at 0.5 repeat
        // every 64 units. Otherwise one copy is stretched over the shape's bounds, and a side of 1
        // unit or less is not multiplied in.
        if (tiled) {
            size = {size.x * static_cast<float>(texture.width), size.y * static_cast<float>(texture.height)};
        } else {
            const float w = shape.bounds.maxX - shape.bounds.minX, h = shape.bounds.maxY - shape.bounds.minY;
            if (w > 1.0f) size.x *= w;
            if (h > 1.0f) size.y *= h;
        }
        const float a = look.surface.rotation * kDegreesToRadians;
        // Turns the world offset back by the surface's rotation, then divides by the size. At 90
        // degrees with size 64, offset (0, 64) gives u 1 and v 0.
        out.sampleRows = Vector4{std::cos(a) / size.x, std::sin(a) / size.x, -std::sin(a) / size.y,
                                 std::cos(a) / size.y};
    } else if (stone) {
        // Stone with neither page nor image gets a darker, bluish tint: a white one becomes 66,
        // 75, 97.
        out.tint.r = static_cast<unsigned char>(out.tint.r * 66 / 255);
        out.tint.g = static_cast<unsigned char>(out.tint.g * 75 / 255);
        out.tint.b = static_cast<unsigned char>(out.tint.b * 97 / 255);
    }
    // The shader subtracts this from the chip origin, so adding the gap between chip origin and
    // contact makes sampling start at the contact. With contact y 50, chip origin y 48 and texture
    // origin y 0, this is -2, and 48 + 2 gives 50.
    out.sampleOrigin = textureOrigin + (impact.chipOrigin - impact.contact);
    return out;
}

void DrawSurfaceImpactChips(RenderState& state, const Rectangle& visibleBounds) {
    const auto& slots = state.projectileEffects.impacts.slots;
    // Leaving before the preparation means that nothing is compiled until the first impact needs
    // it.
    if (std::none_of(slots.begin(), slots.end(), IsYoungSurfaceImpact)) return;
    SurfaceImpactGpu& gpu = state.surfaceImpactGpu;
    if (!gpu.tried) PrepareSurfaceImpactGpu(state);
    if (!gpu.ready) return;

    rlSetBlendFactorsSeparate(RL_SRC_ALPHA, RL_ONE_MINUS_SRC_ALPHA, RL_ONE, RL_ONE_MINUS_SRC_ALPHA, RL_FUNC_ADD,
                              RL_FUNC_ADD);
    BeginBlendMode(BLEND_CUSTOM_SEPARATE);
    // DrawMesh draws at once while raylib's 2D shapes wait in a batch; flushing first puts the
    // earlier shapes beneath the chips and draws them before culling changes.
    rlDrawRenderBatchActive();
    // With y pointing down, the quad corners run clockwise on screen, which OpenGL by default
    // counts as a back face, so culling would remove the chips.
    rlDisableBackfaceCulling();
    const Shader& program = gpu.program;
    const auto& at = gpu.locations;
    const float zoom = state.camera.zoom > 0.0f ? state.camera.zoom : 1.0f;
    for (const SurfaceImpact& impact : slots) {
        if (!IsYoungSurfaceImpact(impact)) continue;
        const core::Vec2 c = impact.contact;
        // The test uses the contact point, with a margin because chips fly away from it.
        if (c.x < visibleBounds.x - kChipCullMargin || c.x > visibleBounds.x + visibleBounds.width + kChipCullMargin ||
            c.y < visibleBounds.y - kChipCullMargin || c.y > visibleBounds.y + visibleBounds.height + kChipCullMargin) {
            continue;
        }
        std::array<float, kImpactTriangles * 6> corners{};
        // The shader's array holds 96 corners, so kImpactTriangles must not exceed 32.
        const int count = std::min(impact.collision.count, static_cast<int32_t>(kImpactTriangles));
        for (int t = 0; t < count; ++t) {
            for (int k = 0; k < 3; ++k) {
                const core::Vec2 p = impact.collision.triangles[static_cast<size_t>(t)][static_cast<size_t>(k)];
                // Corners are stored relative to the chip origin, the frame in which the shader
                // computes paths. Triangle 1, corner 2 goes to entries 10 and 11.
                corners[static_cast<size_t>(6 * t + 2 * k)] = p.x - impact.chipOrigin.x;
                corners[static_cast<size_t>(6 * t + 2 * k + 1)] = p.y - impact.chipOrigin.y;
            }
        }
        const ChipMaterial material = ResolveChipMaterial(state, impact, visibleBounds, zoom);
        // A float holds every integer of 24 bits exactly, so the shader's conversion back to uint
        // returns the same number.
        const float seed = static_cast<float>(impact.number & 0xFFFFFFu);
        SetShaderValue(program, at[kAge], &impact.age, SHADER_UNIFORM_FLOAT);
        SetShaderValue(program, at[kSeed], &seed, SHADER_UNIFORM_FLOAT);
        SetVec2(program, at[kOrigin], impact.chipOrigin);
        SetVec2(program, at[kNormal], impact.normal);
        SetShaderValue(program, at[kTriangleCount], &count, SHADER_UNIFORM_INT);
        // The length counts corners, three per triangle, while u_triangleCount counts triangles.
        SetShaderValueV(program, at[kTriangles], corners.data(), SHADER_UNIFORM_VEC2, 3 * count);
        SetVec2(program, at[kSampleOrigin], material.sampleOrigin);
        SetShaderValue(program, at[kSampleRows], &material.sampleRows, SHADER_UNIFORM_VEC4);
        const float tint[4] = {material.tint.r / 255.0f, material.tint.g / 255.0f, material.tint.b / 255.0f,
                               material.tint.a / 255.0f};
        SetShaderValue(program, at[kTint], tint, SHADER_UNIFORM_VEC4);
        SetShaderValue(program, at[kMode], &material.textureMode, SHADER_UNIFORM_INT);

        // The maps live on the stack for this one draw, so the material must not be passed to
        // UnloadMaterial. Zeroed entries have texture id 0, which DrawMesh does not bind.
        std::array<MaterialMap, kMaterialMaps> maps{};
        maps[MATERIAL_MAP_DIFFUSE].texture =
            material.texture.id != 0
                ? material.texture
                : Texture2D{rlGetTextureIdDefault(), 1, 1, 1, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8};
        maps[MATERIAL_MAP_DIFFUSE].color = WHITE;
        Material drawn{};
        drawn.shader = program;
        drawn.maps = maps.data();
        // The identity transform fits because the vertex program itself adds the chip origin in
        // world units.
        DrawMesh(gpu.mesh, drawn, MatrixIdentity());
    }
    // Culling is switched back on so that later drawing does not inherit the change.
    rlEnableBackfaceCulling();
    EndBlendMode();
}

}  // namespace infra::render_internal
