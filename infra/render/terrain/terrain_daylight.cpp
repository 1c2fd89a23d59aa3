/*
 * Bakes, from a map's solid shapes, a small two-channel texture: how open each grid point is to
 * the sky, and a grade that falls from the top of a solid run to its bottom.
 * BakeTerrainDaylightGpu sizes the grid, then runs four GPU stages: clear, occupancy, a running
 * maximum down the columns, and a final resolve into the caller's texture. The first three work in
 * a pair of float targets holding five side-by-side copies of the grid, one per horizontal tap.
 * Programs, targets and buffers live in Impl between bakes, and the GPU state captured on entry is
 * restored on exit.
 */
#include "infra/render/terrain/terrain_daylight.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "infra/render/terrain/gpu_state.h"
#include "infra/rhi/gl_queries.h"
#include "raylib_core/rlgl.h"

namespace infra::render_internal {

namespace {

// The shaders write this five out as literals, in the band shift of the occupancy vertex stage and
// in the weights and loop of the final stage, so a change here must be made there too.
constexpr int kTaps = 5;
constexpr float kTapOffsets[kTaps] = {-48.0f, -24.0f, 0.0f, 24.0f, 48.0f};
// Also bounds the final shader's binary search: halving a range of 512 rows down to nothing takes
// 10 steps, the number its loop allows.
constexpr int kMaxTexels = 512;
// Wider than the largest tap offset, so a shape at the edge of the map, shifted by 48 units, still
// falls inside its band of the grid.
constexpr float kMargin = 64.0f;

// Vertex ids 0, 1 and 2 become (-1,-1), (3,-1) and (-1,3): one triangle that covers the viewport
// without any vertex buffer.
constexpr const char* kFullScreenVertex =
    "#version 330\nvoid main(){vec2 p=vec2(float((gl_VertexID<<1)&2),float(gl_VertexID&2));\n"
    "gl_Position=vec4(p*2.0-1.0,0.0,1.0);}\n";

// No solid row seen yet; the texel's own row is open.
constexpr const char* kClearFragment =
    "#version 330\nout vec4 finalColor;\n"
    "void main(){finalColor=vec4(-1.0,floor(gl_FragCoord.y),0.0,1.0);}\n";

// Each tap is a band of the target, its world points shifted sideways.
constexpr const char* kOccupancyVertex =
    "#version 330\nin vec2 vertexPosition;\n"
    "uniform vec4 originSpacing;uniform vec2 gridSize;uniform float tapOffset;uniform float tapBand;\n"
    "void main(){vec2 p=(vertexPosition-originSpacing.xy-vec2(tapOffset,0.0))/originSpacing.zw+0.5;\n"
    "p.x+=tapBand*gridSize.x/5.0;\n"
    "gl_Position=vec4(p/gridSize*2.0-1.0,0.0,1.0);}\n";

// Swaps the two channels of the clear: red takes the texel's own row as solid and green loses it
// as open. Row 0 writes 0, so -1 remains free to mean none.
constexpr const char* kOccupancyFragment =
    "#version 330\nout vec4 finalColor;\n"
    "void main(){finalColor=vec4(floor(gl_FragCoord.y),-1.0,0.0,1.0);}\n";

// A column-wise running maximum of the solid and open row indices.
constexpr const char* kPrefixFragment =
    "#version 330\nout vec4 finalColor;\nuniform sampler2D previous;uniform int stride;\n"
    "void main(){ivec2 p=ivec2(gl_FragCoord.xy);vec2 indices=texelFetch(previous,p,0).rg;\n"
    "if(p.y>=stride)indices=max(indices,texelFetch(previous,p-ivec2(0,stride),0).rg);\n"
    "finalColor=vec4(indices,0.0,1.0);}\n";

// Reads, for each texel, the last solid row (red) and last open row (green) at or above it; rows
// grow with world y. An open texel is shaded by the gap to the solid above, from about half
// exposure up towards 1, and a solid one takes the exposure of its run's top. The weights add up
// to 9. The binary search then finds where the current run ends below, which works because the
// prefix values never decrease down a column. The floor of 0.1 on the exponent keeps 1-tail from
// reaching zero in the division.
constexpr const char* kFinalFragment = R"GLSL(#version 330
out vec4 finalColor;
uniform sampler2D prefix;
uniform int fieldWidth;
uniform float spacingY;
uniform float platformExponent;
vec2 at(int x,int y){return texelFetch(prefix,ivec2(x,y),0).rg;}
void main(){
    ivec2 p=ivec2(gl_FragCoord.xy);
    float y=float(p.y);
    const float weights[5]=float[5](1.0,2.0,3.0,2.0,1.0);
    float exposure=0.0;
    for(int t=0;t<5;++t){
        int qx=p.x+t*fieldWidth;
        vec2 q=at(qx,p.y);
        float blocker=q.x;
        float air=q.y;
        float gap=max(0.0,(y-blocker-0.5)*spacingY);
        if(air<y){
            // Inside a solid run: the run's own top does not shade it.
            blocker=air>=0.0?at(qx,int(air)).r:-1.0;
            gap=max(0.0,(air-blocker)*spacingY);
        }
        float e=blocker<0.0?1.0:1.0-0.5*exp(-gap/1400.0);
        exposure+=e*weights[t];
    }
    exposure/=9.0;

    // Depth from the central band only, so that no seam restarts the gradient.
    int qx=p.x+2*fieldWidth;
    vec2 q=at(qx,p.y);
    float blocker=q.x;
    float air=q.y;
    int height=textureSize(prefix,0).y;
    bool solid=air<y;
    int low=p.y;
    int high=height;
    for(int s=0;s<10&&low<high;++s){
        int mid=(low+high)/2;
        vec2 m=at(qx,mid);
        bool hit=solid?m.y>=y:m.x>blocker;
        if(hit)high=mid;else low=mid+1;
    }
    float depth;
    if(solid){
        float top=air+0.5;
        float bottom=float(low)-0.5;
        depth=clamp((y-top)/max(bottom-top,1.0),0.0,1.0);
    }else{
        bool above=blocker>=0.0;
        bool below=low<height;
        // Empty texels carry the nearest face, so bilinear sampling adds no
        // bright fringe under a platform's bottom edge.
        if(!above&&!below)depth=1.0;
        else depth=above&&(!below||y-blocker<=float(low)-y)?1.0:0.0;
    }
    float curve=max(platformExponent,0.1);
    float tail=exp(-curve);
    float grade=clamp((exp(-curve*depth)-tail)/(1.0-tail),0.0,1.0);
    finalColor=vec4(exposure,grade,0.0,1.0);
}
)GLSL";

enum Location {
    kOriginSpacing,
    kGridSize,
    kTapOffset,
    kTapBand,
    kPrevious,
    kStride,
    kPrefix,
    kFieldWidth,
    kSpacingY,
    kPlatformExponent,
    kLocationCount
};

// Zeroing the handle keeps a second call from freeing the same objects again.
void UnloadDaylightTarget(RenderTexture& target) {
    if (target.id != 0) UnloadRenderTexture(target);
    target = RenderTexture{};
}

// A float RGBA target without depth; all zero when it cannot be made whole.
RenderTexture MakeFloatTarget(int width, int height) {
    RenderTexture target{};
    // Full floats hold row indices exactly, and the -1 marker as well, which an 8-bit normalised
    // format could not.
    target.texture.id = rlLoadTexture(nullptr, width, height, RL_PIXELFORMAT_UNCOMPRESSED_R32G32B32A32, 1);
    target.texture.width = width;
    target.texture.height = height;
    target.texture.mipmaps = 1;
    target.texture.format = PIXELFORMAT_UNCOMPRESSED_R32G32B32A32;
    target.id = rlLoadFramebuffer();
    if (target.id == 0) {
        if (target.texture.id != 0) rlUnloadTexture(target.texture.id);
        return RenderTexture{};
    }
    rlFramebufferAttach(target.id, target.texture.id, RL_ATTACHMENT_COLOR_CHANNEL0, RL_ATTACHMENT_TEXTURE2D, 0);
    // UnloadRenderTexture frees the attached texture along with the framebuffer, so nothing is
    // left behind by an incomplete target.
    if (!rlFramebufferComplete(target.id)) {
        UnloadRenderTexture(target);
        return RenderTexture{};
    }
    rlTextureParameters(target.texture.id, RL_TEXTURE_MIN_FILTER, RL_TEXTURE_FILTER_NEAREST);
    rlTextureParameters(target.texture.id, RL_TEXTURE_MAG_FILTER, RL_TEXTURE_FILTER_NEAREST);
    rlTextureParameters(target.texture.id, RL_TEXTURE_WRAP_S, RL_TEXTURE_WRAP_CLAMP);
    rlTextureParameters(target.texture.id, RL_TEXTURE_WRAP_T, RL_TEXTURE_WRAP_CLAMP);
    return target;
}

// Shared by the grid's extent and the occupancy triangles, so a shape that is drawn has also been
// counted in the bounds.
bool Solid(const core::MapShape& shape) { return shape.type == 1 || shape.type == 2; }

// Returns flat x, y pairs, three points to a triangle. A shape with rectangles uses those alone,
// six points each; its triangle list is read only when it has none.
std::vector<float> OccupancyTriangles(const core::GameMap& map) {
    std::vector<float> points;
    auto add = [&](float x, float y) {
        points.push_back(x);
        points.push_back(y);
    };
    for (const core::MapShape& shape : map.shapes) {
        if (!Solid(shape)) continue;
        if (!shape.rectangles.empty()) {
            for (const core::MapBounds& r : shape.rectangles) {
                add(r.minX, r.minY);
                add(r.maxX, r.minY);
                add(r.maxX, r.maxY);
                add(r.minX, r.minY);
                add(r.maxX, r.maxY);
                add(r.minX, r.maxY);
            }
        } else {
            for (const uint16_t index : shape.triangles) {
                // An index past the outline names no point: skipped rather than read out of bounds.
                if (index < shape.points.size()) add(shape.points[index].x, shape.points[index].y);
            }
        }
    }
    return points;
}

// The restore runs on every way out of the bake, exceptions included.
class RestoreOnExit {
public:
    // Captures on construction, so it has to be declared before the first state change of a scope.
    RestoreOnExit() : saved_(GpuState::Capture()) {}
    ~RestoreOnExit() { saved_.Restore(); }
    RestoreOnExit(const RestoreOnExit&) = delete;
    RestoreOnExit& operator=(const RestoreOnExit&) = delete;

private:
    GpuState saved_;
};

}  // namespace

// Owns the GPU objects of the bake, each created when first needed; an id of 0 means it does not
// exist yet. The output texture is not among them, as it belongs to the caller.
struct TerrainDaylightGpu::Impl {
    // A ping-pong pair: each prefix pass reads one and writes the other.
    RenderTexture targets[2]{};
    Shader clearProgram{};
    Shader occupancyProgram{};
    Shader prefixProgram{};
    Shader finalProgram{};
    // Stays bound for the full-screen draws too: a core profile needs a vertex array even when no
    // attribute is read.
    uint32_t vertexArray = 0;
    uint32_t vertexBuffer = 0;
    uint32_t outputFramebuffer = 0;
    // Stays set after a failure, so later bakes return false at once instead of compiling again.
    bool programsFailed = false;
    uint64_t vertexBytes = 0;
    // Indexed by Location, with one -1 per entry. A new uniform needs another -1 here, since a
    // missing initialiser would be 0, which is a valid location.
    int32_t locations[kLocationCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

    ~Impl();
    bool LoadPrograms();
};

TerrainDaylightGpu::Impl::~Impl() {
    // Without a window the context is gone and so are its objects.
    if (!IsWindowReady()) return;
    RestoreOnExit restore;
    PlainRasterState();
    for (RenderTexture& target : targets) UnloadDaylightTarget(target);
    if (outputFramebuffer != 0) rlUnloadFramebuffer(outputFramebuffer);
    if (vertexBuffer != 0) rlUnloadVertexBuffer(vertexBuffer);
    if (vertexArray != 0) rlUnloadVertexArray(vertexArray);
    // Tested one by one, because a failed load can leave some of the four usable and those still
    // have to be freed.
    for (Shader* program : {&clearProgram, &occupancyProgram, &prefixProgram, &finalProgram}) {
        if (UsableShader(*program)) UnloadShader(*program);
    }
}

bool TerrainDaylightGpu::Impl::LoadPrograms() {
    clearProgram = LoadShaderFromMemory(kFullScreenVertex, kClearFragment);
    occupancyProgram = LoadShaderFromMemory(kOccupancyVertex, kOccupancyFragment);
    prefixProgram = LoadShaderFromMemory(kFullScreenVertex, kPrefixFragment);
    finalProgram = LoadShaderFromMemory(kFullScreenVertex, kFinalFragment);
    vertexArray = rlLoadVertexArray();
    if (!UsableShader(clearProgram) || !UsableShader(occupancyProgram) || !UsableShader(prefixProgram) || !UsableShader(finalProgram)) {
        programsFailed = true;
        TraceLog(LOG_ERROR, "LIGHT: GPU daylight programs unavailable");
        return false;
    }
    // A uniform the driver has dropped yields -1.
    const auto at = [](const Shader& s, const char* name) { return GetShaderLocation(s, name); };
    locations[kOriginSpacing] = at(occupancyProgram, "originSpacing");
    locations[kGridSize] = at(occupancyProgram, "gridSize");
    locations[kTapOffset] = at(occupancyProgram, "tapOffset");
    locations[kTapBand] = at(occupancyProgram, "tapBand");
    locations[kPrevious] = at(prefixProgram, "previous");
    locations[kStride] = at(prefixProgram, "stride");
    locations[kPrefix] = at(finalProgram, "prefix");
    locations[kFieldWidth] = at(finalProgram, "fieldWidth");
    locations[kSpacingY] = at(finalProgram, "spacingY");
    locations[kPlatformExponent] = at(finalProgram, "platformExponent");
    return true;
}

// Defined where Impl is a complete type, which delete needs in order to run its destructor.
void TerrainDaylightGpu::ImplDeleter::operator()(Impl* impl) const { delete impl; }

TerrainDaylightGpu::TerrainDaylightGpu() : impl(new Impl) {}

// The grid covers the joined bounds of the solid shapes plus the margin on each side. With no
// solid shape it is returned as constructed, and the bake takes zero columns to mean an empty map.
application::TerrainDaylight TerrainDaylightGrid(const core::GameMap& map) {
    application::TerrainDaylight grid;
    bool any = false;
    core::MapBounds u{};
    for (const core::MapShape& shape : map.shapes) {
        if (!Solid(shape)) continue;
        if (!any) {
            u = shape.bounds;
            any = true;
        } else {
            u.minX = std::min(u.minX, shape.bounds.minX);
            u.minY = std::min(u.minY, shape.bounds.minY);
            u.maxX = std::max(u.maxX, shape.bounds.maxX);
            u.maxY = std::max(u.maxY, shape.bounds.maxY);
        }
    }
    if (!any) return grid;
    const float extentX = u.maxX - u.minX + 2.0f * kMargin;
    const float extentY = u.maxY - u.minY + 2.0f * kMargin;
    // One node per 16 units plus one to close the far end: a 1000-unit map has an extent of 1128,
    // hence 72 columns. The lower limit of 2 keeps the spacing below from dividing by zero. Past
    // the upper limit the spacing stretches instead: an extent of 16128 gives 512 columns about
    // 31.6 units apart.
    const auto count = [](float extent) {
        const double n = std::ceil(static_cast<double>(extent) * 0.0625) + 1.0;
        return static_cast<int32_t>(std::clamp(n, 2.0, static_cast<double>(kMaxTexels)));
    };
    grid.columns = count(extentX);
    grid.rows = count(extentY);
    grid.origin = {u.minX - kMargin, u.minY - kMargin};
    grid.spacing = {extentX / static_cast<float>(grid.columns - 1), extentY / static_cast<float>(grid.rows - 1)};
    return grid;
}

// Returns true when `output` matches the map, which for a map without solid shapes means no
// texture at all. `daylight` is overwritten before anything can fail, so after false it describes
// the new grid while `output` may be stale or empty.
bool BakeTerrainDaylightGpu(TerrainDaylightGpu& gpu, const core::GameMap& map, application::TerrainDaylight& daylight,
                            Texture& output, float platformExponent) {
    daylight = TerrainDaylightGrid(map);
    if (!gpu.impl) gpu.impl.reset(new TerrainDaylightGpu::Impl);
    TerrainDaylightGpu::Impl& g = *gpu.impl;
    RestoreOnExit restore;
    PlainRasterState();

    if (daylight.columns == 0) {
        if (output.id != 0) UnloadTexture(output);
        output = Texture{};
        return true;
    }
    // Has to come before the load below: clearProgram may hold an id even though another program
    // failed.
    if (g.programsFailed) return false;
    if (g.clearProgram.id == 0 && !g.LoadPrograms()) return false;

    const int w = daylight.columns;
    const int rows = daylight.rows;
    const int fieldWidth = kTaps * w;
    // The targets are always made together at one size, so the first stands for both. With 72
    // columns the field is 360 texels wide.
    if (g.targets[0].texture.width != fieldWidth || g.targets[0].texture.height != rows) {
        for (RenderTexture& target : g.targets) {
            UnloadDaylightTarget(target);
            target = MakeFloatTarget(fieldWidth, rows);
        }
    }
    if (g.targets[0].id == 0 || g.targets[1].id == 0) return false;

    // A texture of the right size is drawn over in place and keeps its id.
    if (output.id == 0 || output.width != w || output.height != rows) {
        if (output.id != 0) UnloadTexture(output);
        output = Texture{};
        output.id = rlLoadTexture(nullptr, w, rows, PIXELFORMAT_UNCOMPRESSED_GRAY_ALPHA, 1);
        output.width = w;
        output.height = rows;
        output.mipmaps = 1;
        output.format = PIXELFORMAT_UNCOMPRESSED_GRAY_ALPHA;
        if (output.id == 0) {
            output = Texture{};
            return false;
        }
        // Linear filtering blends between nodes when the terrain samples the result; clamping
        // keeps opposite edges from mixing.
        rlTextureParameters(output.id, RL_TEXTURE_MIN_FILTER, RL_TEXTURE_FILTER_LINEAR);
        rlTextureParameters(output.id, RL_TEXTURE_MAG_FILTER, RL_TEXTURE_FILTER_LINEAR);
        rlTextureParameters(output.id, RL_TEXTURE_WRAP_S, RL_TEXTURE_WRAP_CLAMP);
        rlTextureParameters(output.id, RL_TEXTURE_WRAP_T, RL_TEXTURE_WRAP_CLAMP);
    }
    if (g.outputFramebuffer == 0) g.outputFramebuffer = rlLoadFramebuffer();
    if (g.outputFramebuffer == 0) return false;
    // Attached anew on each bake, because the texture may have just been replaced or the caller
    // may pass a different one.
    rlFramebufferAttach(g.outputFramebuffer, output.id, RL_ATTACHMENT_COLOR_CHANNEL0, RL_ATTACHMENT_TEXTURE2D, 0);
    if (!rlFramebufferComplete(g.outputFramebuffer)) return false;

    std::vector<float> points = OccupancyTriangles(map);
    if (g.vertexBuffer != 0) rlUnloadVertexBuffer(g.vertexBuffer);
    // Left at 0 when the solid shapes yield no points; the occupancy stage is then skipped and the
    // field stays open.
    g.vertexBuffer = 0;
    g.vertexBytes = 0;
    rlEnableVertexArray(g.vertexArray);
    if (!points.empty()) {
        const int bytes = static_cast<int>(points.size() * sizeof(float));
        g.vertexBuffer = rlLoadVertexBuffer(points.data(), bytes, false);
        g.vertexBytes = g.vertexBuffer != 0 ? static_cast<uint64_t>(bytes) : 0;
    }
    if (g.vertexBuffer != 0) {
        // Recorded in the vertex array bound above. raylib ties the name vertexPosition to
        // location 0, and the data is tightly packed float pairs.
        rlSetVertexAttribute(0, 2, RL_FLOAT, false, 0, 0);
        rlEnableVertexAttribute(0);
    }

    // Clear: no solid row seen, every row open.
    rlEnableFramebuffer(g.targets[0].id);
    // Spans all five bands and holds through the occupancy and prefix stages.
    rlViewport(0, 0, fieldWidth, rows);
    rlEnableShader(g.clearProgram.id);
    rlDrawVertexArray(0, 3);

    // Occupancy, one band per tap; the line pass marks shapes thinner than a texel.
    if (g.vertexBuffer != 0) {
        rlEnableShader(g.occupancyProgram.id);
        const float originSpacing[4] = {daylight.origin.x, daylight.origin.y, daylight.spacing.x, daylight.spacing.y};
        const float gridSize[2] = {static_cast<float>(fieldWidth), static_cast<float>(rows)};
        if (g.locations[kOriginSpacing] >= 0) {
            rlSetUniform(g.locations[kOriginSpacing], originSpacing, RL_SHADER_UNIFORM_VEC4, 1);
        }
        if (g.locations[kGridSize] >= 0) rlSetUniform(g.locations[kGridSize], gridSize, RL_SHADER_UNIFORM_VEC2, 1);
        const int count = static_cast<int>(points.size() / 2);
        for (int i = 0; i < kTaps; ++i) {
            // Keeps a shifted shape from spilling into the neighbouring tap: with 72 columns, band
            // 2 owns x 144 to 215.
            rlScissor(i * w, 0, w, rows);
            rlEnableScissorTest();
            // The shader subtracts the offset, so in band 0 (offset -48) the column for world x
            // records what is solid at x-48.
            SetUniformFloat(g.locations[kTapOffset], kTapOffsets[i]);
            SetUniformFloat(g.locations[kTapBand], static_cast<float>(i));
            rlDrawVertexArray(0, count);
            infra::rhi::gl::PolygonMode(gl_enum::kFrontAndBack, gl_enum::kLine);
            rlDrawVertexArray(0, count);
            // Back to filled before the next tap and the full-screen passes, which would otherwise
            // draw only the outline of their triangle.
            infra::rhi::gl::PolygonMode(gl_enum::kFrontAndBack, gl_enum::kFill);
        }
        // Left on, the scissor would confine the prefix passes to the last band.
        rlDisableScissorTest();
    }

    // Prefix maximum down each column, doubling the stride.
    int current = 0;
    rlEnableShader(g.prefixProgram.id);
    // Uniforms go to the program in use, so this has to follow rlEnableShader.
    SetUniformInt(g.locations[kPrevious], 0);
    // After strides 1, 2 and 4 a texel holds the maximum of itself and the 7 rows above it. For 72
    // rows the strides run up to 64, seven passes in all.
    for (int stride = 1; stride < rows; stride *= 2) {
        // Sampling a texture while rendering into it is undefined, hence the other target.
        rlEnableFramebuffer(g.targets[1 - current].id);
        SetUniformInt(g.locations[kStride], stride);
        rlActiveTextureSlot(0);
        rlEnableTexture(g.targets[current].texture.id);
        rlDrawVertexArray(0, 3);
        // `current` now names the newest result, which the next pass and the final stage read.
        current = 1 - current;
    }

    rlEnableFramebuffer(g.outputFramebuffer);
    // Narrowed from five bands to one: the final shader gathers the five taps of a column into a
    // single texel.
    rlViewport(0, 0, w, rows);
    rlEnableShader(g.finalProgram.id);
    SetUniformInt(g.locations[kFieldWidth], w);
    SetUniformFloat(g.locations[kSpacingY], daylight.spacing.y);
    SetUniformFloat(g.locations[kPlatformExponent], platformExponent);
    SetUniformInt(g.locations[kPrefix], 0);
    rlActiveTextureSlot(0);
    rlEnableTexture(g.targets[current].texture.id);
    // With rows 3 to 5 solid and spacing 16, row 7 has a gap of (7-5-0.5)*16 = 24 units and, if
    // all taps agree, exposure of about 0.51. Row 4 is inside the run, which has open sky above
    // it, so its exposure is 1; its depth is (4-2.5)/(5.5-2.5) = 0.5.
    rlDrawVertexArray(0, 3);
    rlDisableTexture();

    // Counts completed draws only; the empty map returns earlier without adding to it.
    ++gpu.bakeCount;
    return true;
}

// Counts the vertex buffer and the float targets, not the caller's output texture.
uint64_t TerrainDaylightGpuBytes(const TerrainDaylightGpu& gpu) {
    if (!gpu.impl) return 0;
    const TerrainDaylightGpu::Impl& g = *gpu.impl;
    uint64_t bytes = g.vertexBuffer != 0 ? g.vertexBytes : 0;
    for (const RenderTexture& target : g.targets) {
        if (target.texture.id == 0) continue;
        const uint64_t width = static_cast<uint64_t>(std::max(0, target.texture.width));
        const uint64_t height = static_cast<uint64_t>(std::max(0, target.texture.height));
        // Four 32-bit channels make 16 bytes a texel, so a 360 by 72 target adds 414720.
        bytes += width * height * 16;
    }
    return bytes;
}

}  // namespace infra::render_internal
