// The HUD batch core: begin with its GL state checks and first
// initialisation, the quad rule, the flush, the end with the restore of GL
// state, and the raylib-shaped recorders of shapes, lines and textures.
#include "infra/draw/hud_batch.h"

#include <glad/gl.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "infra/draw/hud_batch_stream.h"
#include "infra/rhi/gl_queries.h"
#include "raylib_core/raymath.h"
#include "raylib_core/rlgl.h"

namespace infra::ui {

namespace batch {

namespace {

Stream MakeStream() {
    Stream s;
    return s;
}

// One Stream serves the whole process, so only one batch can be open at a time.
Stream stream = MakeStream();
// Registered after stream is built, so at exit it runs before stream's destructor. Swapping with
// an empty vector gives back the capacity, which clear() would keep.
const int freeListsAtExit = std::atexit([] {
    std::vector<Vertex>().swap(stream.vertices);
    std::vector<uint16_t>().swap(stream.indices);
    std::vector<Stream::Run>().swap(stream.runs);
    std::vector<NarrowProgram>().swap(stream.narrowPrograms);
});

// A quad covering this many pixels or more is drawn on its own: the cost of
// one more draw is far below that of running every other paint over it.
constexpr float kAlonePixels = 256.0f * 256.0f;

// The shape accumulator: corners collect until a quad is complete.
Vertex shapeQuad[4];
// BeginShapes resets this count, so a shape whose corners are not a multiple of four loses the
// leftover ones.
int shapeCount = 0;
Color shapeColor{};
Vector2 shapeUv{};
unsigned int shapeTexture = 0;

struct ShapeUV {
    float left, top, right, bottom;
};

// Turns the shapes rectangle from texels into texture coordinates: x 4 and width 2 in a texture
// 128 wide give 0.03125 and 0.046875.
ShapeUV ShapesUV() {
    const Texture shapes = GetShapesTexture();
    const Rectangle r = GetShapesTextureRectangle();
    const float w = (float)shapes.width, h = (float)shapes.height;
    return ShapeUV{r.x / w, r.y / h, (r.x + r.width) / w, (r.y + r.height) / h};
}

void BeginShapes(Color color) {
    shapeTexture = GetShapesTexture().id;
    shapeCount = 0;
    shapeColor = color;
}

void EndShapes() { shapeTexture = 0; }

// Takes texture coordinates first, then position. The fourth corner hands the quad to Quad, which
// may flush, so a long shape can be spread over several flushes.
void ShapeVertex(float u, float v, float x, float y) {
    shapeUv = Vector2{u, v};
    Vertex& corner = shapeQuad[shapeCount];
    corner = Vertex{};
    corner.x = x, corner.y = y;
    corner.u = shapeUv.x, corner.v = shapeUv.y;
    corner.r = shapeColor.r, corner.g = shapeColor.g, corner.b = shapeColor.b, corner.a = shapeColor.a;
    if (++shapeCount == 4) {
        Quad(shapeQuad, shapeTexture, kSprite, 0);
        shapeCount = 0;
    }
}

float SmoothSegmentAngle(float radius) {
    // The chord angle that keeps the error under half a pixel.
    const float ratio = 1.0f - 0.5f / radius;
    // A chord over angle t strays from the arc by radius * (1 - cos(t / 2)). Setting that to 0.5
    // gives cos(t / 2) = ratio, and the double-angle formula gives t. Radius 10 has ratio 0.95 and
    // about 36.4 degrees, so ten segments a circle. Below radius 0.25 the argument passes 1 and
    // the result is NaN, which callers must handle.
    return std::acos(2.0f * ratio * ratio - 1.0f);
}

// Compares bytes, so a matrix holding -0 counts as different. That errs towards refusing a batch.
bool IsIdentity(const Matrix& m) {
    const Matrix identity = MatrixIdentity();
    return std::memcmp(&m, &identity, sizeof m) == 0;
}

// For names that yield a single integer. GL_VIEWPORT writes four, so BeginBatch reads it into its
// own array.
int Query(unsigned int name) {
    int value = 0;
    rhi::gl::GetIntegerv(name, &value);
    return value;
}

// Puts back what BeginBatch and Flush saved. Textures come first because rebinding them moves the
// active unit, which is restored after the loop.
void Restore(Stream& s) {
    for (int i = 0; i < s.savedTextureCount; i++) {
        rlActiveTextureSlot(i);
        rlEnableTexture((unsigned int)s.savedTextures[i]);
    }
    const int unit = s.savedActiveTexture - (int)GL_TEXTURE0;
    rlActiveTextureSlot(unit > 0 ? unit : 0);
    if (s.savedVertexArray != 0) rlEnableVertexArray((unsigned int)s.savedVertexArray);
    else rlDisableVertexArray();
    rlEnableVertexBuffer((unsigned int)s.savedArrayBuffer);
    if (s.savedProgram != 0) rlEnableShader((unsigned int)s.savedProgram);
    else rlDisableShader();
}

void Initialise(Stream& s) {
    // Set before anything can fail, so a failed initialisation is not retried; ready then stays
    // false and BeginBatch keeps refusing.
    s.initAttempted = true;
    // GL reports one stored error per call. Older ones are drained here so that the check at the
    // end sees only errors from this function. The limit of 16 stops the loop if the driver never
    // reports GL_NO_ERROR.
    for (int i = 0; i < 16; i++) {
        const unsigned int error = rhi::gl::GetError();
        if (error == GL_NO_ERROR) break;
        TraceLog(LOG_WARNING, "HUD BATCH: inherited GL error before initialization: 0x%x", error);
    }
    const std::string fragment = detail::HudFragment();
    Shader shader = LoadShaderFromMemory(detail::HudVertex(), fragment.c_str());
    if (shader.id == 0 || shader.id == rlGetShaderIdDefault()) {
        s.shader = Shader{};
        return;
    }
    s.shader = shader;
    s.mvpLocation = rlGetLocationUniform(shader.id, "mvp");
    s.imagesLocation = rlGetLocationUniform(shader.id, "images[0]");
    s.boxParametersLocation = rlGetLocationUniform(shader.id, "boxParameters[0]");
    s.sharpnessLocation = rlGetLocationUniform(shader.id, "sharpness");
    s.colDiffuseLocation = rlGetLocationUniform(shader.id, "colDiffuse");
    s.vertexArray = rlLoadVertexArray();
    // A missing piece leaves the batch not ready anyway, so nothing more is made after it.
    if (s.vertexArray != 0) {
        // The index buffer binding and the attribute layout are recorded in whichever vertex array
        // is bound, so this must come before both.
        rlEnableVertexArray(s.vertexArray);
        s.vertexBuffer = rlLoadVertexBuffer(nullptr, kVertexBufferBytes, true);
        if (s.vertexBuffer != 0) s.indexBuffer = rlLoadVertexBufferElement(nullptr, kIndexBufferBytes, true);
    }
    const bool located = s.mvpLocation >= 0 && s.imagesLocation >= 0 && s.boxParametersLocation >= 0 &&
                         s.sharpnessLocation >= 0 && s.colDiffuseLocation >= 0;
    if (s.vertexArray == 0 || s.vertexBuffer == 0 || s.indexBuffer == 0 || !located) return;
    rlEnableVertexBuffer(s.vertexBuffer);
    // Offsets and stride must match Vertex: 12 bytes of position, 8 of texture coordinates, 4 of
    // colour, then three floats for kind, box and slot. Colour bytes are normalised, so 255
    // reaches the shader as 1.0.
    rlSetVertexAttribute(0, 3, GL_FLOAT, false, (int)sizeof(Vertex), 0);
    rlEnableVertexAttribute(0);
    rlSetVertexAttribute(1, 2, GL_FLOAT, false, (int)sizeof(Vertex), 12);
    rlEnableVertexAttribute(1);
    rlSetVertexAttribute(3, 4, GL_UNSIGNED_BYTE, true, (int)sizeof(Vertex), 20);
    rlEnableVertexAttribute(3);
    rlSetVertexAttribute(4, 3, GL_FLOAT, false, (int)sizeof(Vertex), 24);
    rlEnableVertexAttribute(4);
    rlEnableShader(shader.id);
    // Uniforms of a newly linked program are zero and Flush never sets this one, so it gets its
    // white here once.
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    rlSetUniform(s.colDiffuseLocation, white, RL_SHADER_UNIFORM_VEC4, 1);
    s.vertices.reserve(kMaxVertices);
    s.indices.reserve(kMaxIndices);
    const unsigned int error = rhi::gl::GetError();
    s.ready = error == GL_NO_ERROR;
    if (!s.ready) TraceLog(LOG_WARNING, "HUD BATCH: optional resource initialization failed with GL error 0x%x", error);
}

// The program holding only the paints and slots of a run, made the first
// time that pair is met; null when the full program has to draw it.
const NarrowProgram* Narrowed(Stream& s, const Stream::Run& run) {
    // A run without slots, or one that needs everything, gains nothing from a program of its own.
    if (run.slots < 1 || (run.kinds == detail::kAllHudKinds && run.slots == kMaxTextures)) return nullptr;
    // Packs both numbers into one key: kinds 1 with 2 slots gives 1 + 64 = 65. Keys stay distinct
    // only while the kind bits fit in the low five.
    const unsigned key = run.kinds | (unsigned)run.slots << 5;
    for (const NarrowProgram& p : s.narrowPrograms) {
        if (p.key == key) return p.ready ? &p : nullptr;
    }
    NarrowProgram p;
    p.key = key;
    const std::string fragment = detail::HudFragment(run.kinds, run.slots);
    Shader shader = LoadShaderFromMemory(detail::HudVertex(), fragment.c_str());
    if (shader.id != 0 && shader.id != rlGetShaderIdDefault()) {
        p.shader = shader;
        p.mvpLocation = rlGetLocationUniform(shader.id, "mvp");
        p.imagesLocation = rlGetLocationUniform(shader.id, "images[0]");
        p.boxParametersLocation = rlGetLocationUniform(shader.id, "boxParameters[0]");
        p.sharpnessLocation = rlGetLocationUniform(shader.id, "sharpness");
        const int colDiffuse = rlGetLocationUniform(shader.id, "colDiffuse");
        // Paints that read no image, box, sharpness or colour lose those
        // uniforms; the matrix is always read.
        p.ready = p.mvpLocation >= 0;
        if (p.ready && colDiffuse >= 0) {
            const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
            rlEnableShader(shader.id);
            rlSetUniform(colDiffuse, white, RL_SHADER_UNIFORM_VEC4, 1);
        }
    }
    // A failed build is stored too, with ready false, so it is not compiled again on each flush.
    // Adding an entry may move the vector's storage, so a returned pointer holds only until the
    // next call.
    s.narrowPrograms.push_back(p);
    return s.narrowPrograms.back().ready ? &s.narrowPrograms.back() : nullptr;
}

// The pixels four corners cover, through the batch's matrix and viewport.
float CoveredPixels(const Stream& s, const Vertex* corners) {
    const Matrix& m = s.mvp;
    float x[4], y[4];
    for (int i = 0; i < 4; i++) {
        const float w = m.m3 * corners[i].x + m.m7 * corners[i].y + m.m11 * corners[i].z + m.m15;
        // A corner with w of 0 is put at the origin, which keeps infinities out of the sum.
        const float k = w != 0.0f ? 1.0f / w : 0.0f;
        x[i] = (m.m0 * corners[i].x + m.m4 * corners[i].y + m.m8 * corners[i].z + m.m12) * k;
        y[i] = (m.m1 * corners[i].x + m.m5 * corners[i].y + m.m9 * corners[i].z + m.m13) * k;
    }
    // The cross products add up to twice the area. A quad filling the viewport has area 4, so
    // twice is 8, and 8 * 0.125 leaves exactly width times height. The sign depends on the
    // winding, hence the absolute value.
    float twice = 0.0f;
    for (int i = 0; i < 4; i++) twice += x[i] * y[(i + 1) % 4] - x[(i + 1) % 4] * y[i];
    // Normalised coordinates span 2 across the viewport each way.
    return std::fabs(twice) * 0.125f * (float)s.viewportWidth * (float)s.viewportHeight;
}

// Adds indices to the open run, or to a new one.
void AddToRun(Stream& s, int firstIndex, int count, unsigned kinds, int slot, bool alone) {
    // While grouping, pieces keep joining the same run, even those large enough to stand alone.
    // Otherwise a new run opens for a lone quad, after one, or when there is none yet. Runs cover
    // consecutive indices in recording order, so overlapping paint keeps its order.
    const bool joinsGroup = s.grouping && !s.runs.empty() && s.runs.back().grouped;
    if (!joinsGroup && (alone || s.grouping || s.runs.empty() || s.runs.back().alone)) {
        Stream::Run run;
        run.firstIndex = firstIndex;
        run.alone = alone || s.grouping;
        run.grouped = s.grouping;
        s.runs.push_back(run);
    }
    Stream::Run& run = s.runs.back();
    run.indexCount += count;
    run.kinds |= kinds;
    // Holds the highest slot plus one, not the number of textures used: a run using only slot 3
    // needs 4 samplers.
    if (slot + 1 > run.slots) run.slots = slot + 1;
}

// The slot of the texture in this flush's table, flushing when a 17th is needed.
int TextureSlot(Stream& s, unsigned int texture) {
    for (int i = 0; i < s.textureCount; i++) {
        if (s.textures[i] == (int)texture) return i;
    }
    // The flush empties the table, so the new texture then takes slot 0 and slots handed out
    // earlier no longer apply.
    if (s.textureCount == kMaxTextures && !s.indices.empty()) Flush();
    s.textures[s.textureCount] = (int)texture;
    return s.textureCount++;
}

// Flushes when the next shape would overrun either limit. Call it before taking a slot or a base
// index, since a flush makes both stale. Indices are 16-bit, so kMaxVertices must not exceed
// 65536.
void MakeRoom(Stream& s, int vertices, int indices) {
    if (((int)s.vertices.size() > kMaxVertices - vertices || (int)s.indices.size() > kMaxIndices - indices) &&
        !s.indices.empty()) {
        Flush();
    }
}

// Applies rlgl's current transform while recording, so shapes with different transforms can share
// one draw. All three inputs are copied first because each output needs them after v.x is
// overwritten.
void TransformOnCpu(Vertex& v) {
    const Matrix m = rlGetMatrixTransform();
    const float x = v.x, y = v.y, z = v.z;
    v.x = m.m0 * x + m.m4 * y + m.m8 * z + m.m12;
    v.y = m.m1 * x + m.m5 * y + m.m9 * z + m.m13;
    v.z = m.m2 * x + m.m6 * y + m.m10 * z + m.m14;
}

Vector2 OnCircle(Vector2 c, float radius, float degrees) {
    return Vector2{c.x + std::cos(DEG2RAD * degrees) * radius, c.y + std::sin(DEG2RAD * degrees) * radius};
}

// Segments of one rounded corner or sector, two per quad and one more for an odd count.
void Fan(const ShapeUV& uv, Vector2 c, float radius, float angle, float step, int segments) {
    // The order centre, far, mid, near matters: Quad splits along centre to mid, so each triangle
    // is exactly one segment. With a step of 10 degrees the first quad covers 0 to 20.
    for (int i = 0; i < segments / 2; i++) {
        const Vector2 far = OnCircle(c, radius, angle + 2.0f * step), mid = OnCircle(c, radius, angle + step);
        const Vector2 near = OnCircle(c, radius, angle);
        ShapeVertex(uv.left, uv.top, c.x, c.y);
        ShapeVertex(uv.right, uv.top, far.x, far.y);
        ShapeVertex(uv.right, uv.bottom, mid.x, mid.y);
        ShapeVertex(uv.left, uv.bottom, near.x, near.y);
        angle += 2.0f * step;
    }
    // The last segment repeats the centre as fourth corner. Its second triangle has no area, and
    // the corner count stays a multiple of four.
    if (segments % 2 != 0) {
        const Vector2 mid = OnCircle(c, radius, angle + step), near = OnCircle(c, radius, angle);
        ShapeVertex(uv.left, uv.top, c.x, c.y);
        ShapeVertex(uv.right, uv.bottom, mid.x, mid.y);
        ShapeVertex(uv.left, uv.bottom, near.x, near.y);
        ShapeVertex(uv.right, uv.top, c.x, c.y);
    }
}

void RectangleQuad(const ShapeUV& uv, Vector2 a, Vector2 b, Vector2 c, Vector2 d) {
    ShapeVertex(uv.left, uv.top, a.x, a.y);
    ShapeVertex(uv.left, uv.bottom, b.x, b.y);
    ShapeVertex(uv.right, uv.bottom, c.x, c.y);
    ShapeVertex(uv.right, uv.top, d.x, d.y);
}

}  // namespace

Stream& TheStream() { return stream; }
// Counts the fixed storage only; what the vectors inside Stream hold on the heap is not included.
uint64_t StaticBytes() { return sizeof(Stream) + sizeof shapeQuad + sizeof shapeCount + sizeof shapeColor + sizeof shapeUv + sizeof shapeTexture; }

// Opens a batch only when GL is in the state the recorded quads rely on. With false and no batch
// open, the Draw functions below go through raylib instead, so callers need no second path.
bool BeginBatch(bool allowScissor) {
    Stream& s = stream;
    if (s.active || !IsWindowReady() || rlIsStereoRenderEnabled()) return false;
    if (!allowScissor && rhi::gl::IsEnabled(GL_SCISSOR_TEST)) return false;
    if (rhi::gl::IsEnabled(GL_DEPTH_TEST) || !rhi::gl::IsEnabled(GL_BLEND)) return false;
    // The matrix saved below is used for the whole batch, so a transform already in force is
    // refused.
    if (!IsIdentity(rlGetMatrixTransform())) return false;
    // Flush sets no blending of its own for ordinary paint and so depends on standard alpha
    // blending being in place.
    if (Query(GL_BLEND_SRC_RGB) != GL_SRC_ALPHA || Query(GL_BLEND_SRC_ALPHA) != GL_SRC_ALPHA ||
        Query(GL_BLEND_DST_RGB) != GL_ONE_MINUS_SRC_ALPHA || Query(GL_BLEND_DST_ALPHA) != GL_ONE_MINUS_SRC_ALPHA ||
        Query(GL_BLEND_EQUATION_RGB) != GL_FUNC_ADD || Query(GL_BLEND_EQUATION_ALPHA) != GL_FUNC_ADD) {
        return false;
    }
    const int program = Query(GL_CURRENT_PROGRAM);
    if (program != 0 && program != (int)rlGetShaderIdDefault()) return false;

    // Shapes raylib still holds are drawn now, or they would land on top of the batch. This can
    // change bindings, so the state is saved afterwards.
    rlDrawRenderBatchActive();
    s.savedProgram = Query(GL_CURRENT_PROGRAM);
    s.savedVertexArray = Query(GL_VERTEX_ARRAY_BINDING);
    s.savedArrayBuffer = Query(GL_ARRAY_BUFFER_BINDING);
    s.savedActiveTexture = Query(GL_ACTIVE_TEXTURE);
    // Flush saves texture bindings as it first touches each unit. With the count at zero, the
    // Restore below leaves textures alone.
    s.savedTextureCount = 0;
    if (!s.initAttempted) Initialise(s);
    // Undo whatever the initialisation bound, or leave things as they were.
    Restore(s);
    if (!s.ready) return false;
    // Matrix and viewport are read once. A camera or viewport change while the batch is open does
    // not reach its quads.
    s.mvp = MatrixMultiply(rlGetMatrixModelview(), rlGetMatrixProjection());
    int viewport[4] = {};
    rhi::gl::GetIntegerv(GL_VIEWPORT, viewport);
    s.viewportWidth = viewport[2];
    s.viewportHeight = viewport[3];
    s.active = true;
    s.transform = false;
    return true;
}

// Draws what has been recorded and empties the lists, leaving the batch open. Any slot, box or
// base index taken earlier is void afterwards.
void Flush() {
    Stream& s = stream;
    if (s.indices.empty()) return;
    // Light adds colour and leaves the target's alpha alone: 0.5 at alpha 0.5 over 0.2 gives 0.45.
    // The factors must be set before the blend mode that uses them. The choice covers the whole
    // flush, so light and ordinary paint cannot share one.
    if (s.light) {
        rlSetBlendFactorsSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE, GL_FUNC_ADD, GL_FUNC_ADD);
        BeginBlendMode(BLEND_CUSTOM_SEPARATE);
    }
    int units[kMaxTextures] = {};
    for (int i = 0; i < s.textureCount; i++) {
        rlActiveTextureSlot(i);
        // Only the first touch of a unit in a batch is saved; later the binding is the batch's
        // own. If one flush uses 3 textures and the next 5, the second saves just units 3 and 4.
        if (i >= s.savedTextureCount) {
            s.savedTextures[i] = Query(GL_TEXTURE_BINDING_2D);
            s.savedTextureCount = i + 1;
        }
        rlEnableTexture((unsigned int)s.textures[i]);
        units[i] = i;
    }
    // The index buffer binding belongs to the bound vertex array, so the array comes first.
    rlEnableVertexArray(s.vertexArray);
    rlEnableVertexBuffer(s.vertexBuffer);
    rlEnableVertexBufferElement(s.indexBuffer);
    const int vertexBytes = (int)(s.vertices.size() * sizeof(Vertex));
    const int indexBytes = (int)(s.indices.size() * sizeof(uint16_t));
    rlUpdateVertexBuffer(s.vertexBuffer, s.vertices.data(), vertexBytes, 0);
    rlUpdateVertexBufferElements(s.indexBuffer, s.indices.data(), indexBytes, 0);
    const int boxVectors = s.boxCount * kBoxVectors;
    // One draw with the program of every paint and sixteen samplers makes
    // each covered pixel pay for all of them, and a full-screen quad such as
    // the vignette then costs a software rasteriser most of a frame. So a
    // flush draws run by run, each with a program narrowed to the paints and
    // image slots it records (the full one where a narrowed one did not
    // build); without narrowing, everything is one draw with the full program.
    Stream::Run whole;
    whole.indexCount = (int)s.indices.size();
    const size_t draws = s.narrow ? s.runs.size() : 1;
    for (size_t i = 0; i < draws; i++) {
        const Stream::Run& run = s.narrow ? s.runs[i] : whole;
        const NarrowProgram* narrow = s.narrow ? Narrowed(s, run) : nullptr;
        rlEnableShader(narrow ? narrow->shader.id : s.shader.id);
        rlSetUniformMatrix(narrow ? narrow->mvpLocation : s.mvpLocation, s.mvp);
        const int sharpnessLocation = narrow ? narrow->sharpnessLocation : s.sharpnessLocation;
        // Narrowed programs may have dropped a uniform, which shows as a negative location. Such
        // uniforms are skipped here and below.
        if (sharpnessLocation >= 0) rlSetUniform(sharpnessLocation, &s.sharpness, RL_SHADER_UNIFORM_FLOAT, 1);
        const int boxLocation = narrow ? narrow->boxParametersLocation : s.boxParametersLocation;
        if (boxLocation >= 0) {
            // At least one vector is uploaded, even when no box was taken.
            rlSetUniform(boxLocation, s.boxParameters, RL_SHADER_UNIFORM_VEC4, boxVectors > 1 ? boxVectors : 1);
        }
        const int imagesLocation = narrow ? narrow->imagesLocation : s.imagesLocation;
        if (imagesLocation >= 0) {
            rlSetUniform(imagesLocation, units, RL_SHADER_UNIFORM_INT, narrow ? run.slots : kMaxTextures);
        }
        rlDrawVertexArrayElements(run.firstIndex, run.indexCount, nullptr);
    }
    if (s.light) EndBlendMode();
    // Counts flushes, not draw calls: a flush of three runs adds 1.
    s.draws += 1;
    s.bytesUploaded += (uint64_t)vertexBytes + (uint64_t)indexBytes;
    s.vertices.clear();
    s.indices.clear();
    s.textureCount = 0;
    s.runs.clear();
    s.boxCount = 0;
    // Box parameters go back to zero, so values from the last flush do not show up in boxes taken
    // later.
    std::memset(s.boxParameters, 0, sizeof s.boxParameters);
}

// Records one quad, with corners in order around its outline. MakeRoom and TextureSlot may both
// flush, so the base index is read after them. The corners are copied, leaving the caller's array
// unchanged.
void Quad(Vertex corners[4], unsigned int texture, int kind, int box) {
    Stream& s = stream;
    MakeRoom(s, 4, 6);
    const int slot = TextureSlot(s, texture);
    const uint16_t base = (uint16_t)s.vertices.size();
    for (int i = 0; i < 4; i++) {
        Vertex v = corners[i];
        if (s.transform) TransformOnCpu(v);
        v.kind = (float)kind, v.box = (float)box, v.slot = (float)slot;
        s.vertices.push_back(v);
    }
    // Measured on the stored corners, which already carry any CPU transform.
    const bool alone = CoveredPixels(s, &s.vertices[base]) >= kAlonePixels;
    AddToRun(s, (int)s.indices.size(), 6, detail::HudKindBit(kind), slot, alone);
    // Two triangles share the diagonal from corner 0 to corner 2. With base 8 the indices are 8,
    // 9, 10, 8, 10, 11.
    const uint16_t order[6] = {0, 1, 2, 0, 2, 3};
    for (uint16_t k : order) s.indices.push_back((uint16_t)(base + k));
}

// Reserves a box and returns its floats for the caller to fill. Room and the texture slot are
// secured first, so a Quad that follows directly with the same texture does not flush and wipe the
// box.
float* TakeBox(unsigned int texture, int* box) {
    Stream& s = stream;
    MakeRoom(s, 4, 6);
    TextureSlot(s, texture);
    if (s.boxCount == kMaxBoxes && !s.indices.empty()) {
        // A flush also empties the texture table, so the slot has to be taken again.
        Flush();
        TextureSlot(s, texture);
    }
    *box = s.boxCount++;
    // A box has kBoxVectors vectors of four floats, so box 2 starts at float 8 * kBoxVectors.
    return &s.boxParameters[*box * kBoxVectors * 4];
}

void TextureQuad(Texture texture, Rectangle source, Rectangle dest, Vector2 origin, float rotation, Color tint,
                 int kind, int box) {
    bool flipX = false;
    // A negative source width mirrors the image: the width is made positive and the left and right
    // coordinates are swapped further down.
    if (source.width < 0.0f) {
        flipX = true;
        source.width = -source.width;
    }
    // A negative height stays negative and only y moves. With y 0 and height -16, top is read at
    // 16 and bottom at 0, which turns the image upside down.
    if (source.height < 0.0f) source.y -= source.height;
    dest.width = std::fabs(dest.width);
    dest.height = std::fabs(dest.height);
    Vector2 topLeft, topRight, bottomLeft, bottomRight;
    if (rotation == 0.0f) {
        const float x = dest.x - origin.x, y = dest.y - origin.y;
        topLeft = {x, y};
        topRight = {x + dest.width, y};
        bottomLeft = {x, y + dest.height};
        bottomRight = {x + dest.width, y + dest.height};
    } else {
        // The corners turn around dest.x, dest.y, and origin is the point of the rectangle placed
        // there. At 90 degrees with no origin, a 20 by 10 rectangle at 100, 100 has its top right
        // corner at 100, 120.
        const float c = std::cos(rotation * DEG2RAD), sn = std::sin(rotation * DEG2RAD);
        const float dx = -origin.x, dy = -origin.y;
        topLeft = {dest.x + dx * c - dy * sn, dest.y + dx * sn + dy * c};
        topRight = {dest.x + (dx + dest.width) * c - dy * sn, dest.y + (dx + dest.width) * sn + dy * c};
        bottomLeft = {dest.x + dx * c - (dy + dest.height) * sn, dest.y + dx * sn + (dy + dest.height) * c};
        bottomRight = {dest.x + (dx + dest.width) * c - (dy + dest.height) * sn,
                       dest.y + (dx + dest.width) * sn + (dy + dest.height) * c};
    }
    const float w = (float)texture.width, h = (float)texture.height;
    float left = source.x / w, right = (source.x + source.width) / w;
    if (flipX) std::swap(left, right);
    const float top = source.y / h, bottom = (source.y + source.height) / h;
    Vertex corners[4];
    const Vector2 positions[4] = {topLeft, bottomLeft, bottomRight, topRight};
    const Vector2 uvs[4] = {{left, top}, {left, bottom}, {right, bottom}, {right, top}};
    for (int i = 0; i < 4; i++) {
        corners[i].x = positions[i].x, corners[i].y = positions[i].y;
        corners[i].u = uvs[i].x, corners[i].v = uvs[i].y;
        corners[i].r = tint.r, corners[i].g = tint.g, corners[i].b = tint.b, corners[i].a = tint.a;
    }
    Quad(corners, texture.id, kind, box);
}

void RecordCircleSector(Vector2 center, float radius, float startAngle, float endAngle, int segments, Color color) {
    if (radius <= 0.0f) radius = 0.1f;
    if (endAngle < startAngle) std::swap(startAngle, endAngle);
    // One segment may span at most 90 degrees. A request below that limit is replaced by a count
    // based on the radius: 270 degrees at radius 10 needs 3, so a request for 0 becomes 270 * 10 /
    // 360 = 7.5, cut to 7.
    const int minSegments = (int)std::ceil((endAngle - startAngle) / 90.0f);
    if (segments < minSegments) {
        const float count = (endAngle - startAngle) * std::ceil(2.0f * PI / SmoothSegmentAngle(radius)) / 360.0f;
        // A tiny radius makes count NaN; the comparison is then false and the minimum is used.
        segments = count >= 1.0f ? (int)count : minSegments;
    }
    // An empty sector with no segments stops here, before the division.
    if (segments <= 0) return;
    const float step = (endAngle - startAngle) / (float)segments;
    BeginShapes(color);
    Fan(ShapesUV(), center, radius, startAngle, step, segments);
    EndShapes();
}

void RecordRectanglePro(Rectangle r, Vector2 origin, float /*rotation*/, Color color) {
    BeginShapes(color);
    const float x = r.x - origin.x, y = r.y - origin.y;
    RectangleQuad(ShapesUV(), Vector2{x, y}, Vector2{x, y + r.height}, Vector2{x + r.width, y + r.height},
                  Vector2{x + r.width, y});
    EndShapes();
}

void RecordRectangleRounded(Rectangle rec, float roundness, int segments, Color color) {
    if (roundness <= 0.0f || rec.width < 1.0f || rec.height < 1.0f) {
        RecordRectanglePro(rec, Vector2{}, 0.0f, color);
        return;
    }
    if (roundness >= 1.0f) roundness = 1.0f;
    // Roundness is a share of half the shorter side: 0.5 on a 100 by 40 rectangle gives radius 10.
    const float radius = (rec.width > rec.height) ? (rec.height * roundness) / 2.0f : (rec.width * roundness) / 2.0f;
    if (radius <= 0.0f) return;
    if (segments < 4) {
        const float count = std::ceil(2.0f * PI / SmoothSegmentAngle(radius)) / 4.0f;
        // Radius 10 gives 10 / 4 = 2.5, cut to 2 segments a corner. NaN from a tiny radius fails
        // the test and gives 4.
        segments = count >= 1.0f ? (int)count : 4;
    }
    const float step = 90.0f / (float)segments;
    const float x = rec.x, y = rec.y, w = rec.width, h = rec.height, r = radius;
    const Vector2 centers[4] = {{x + r, y + r}, {x + w - r, y + r}, {x + w - r, y + h - r}, {x + r, y + h - r}};
    // Start angles match the centres, clockwise from the top left. With y pointing down, 180 to
    // 270 degrees is the upper left quarter.
    const float angles[4] = {180.0f, 270.0f, 0.0f, 90.0f};
    const ShapeUV uv = ShapesUV();
    BeginShapes(color);
    for (int k = 0; k < 4; k++) Fan(uv, centers[k], r, angles[k], step, segments);
    // The bands at top, right, bottom and left and then the middle meet without overlapping, so a
    // translucent colour is not blended twice.
    RectangleQuad(uv, Vector2{x + r, y}, centers[0], centers[1], Vector2{x + w - r, y});
    RectangleQuad(uv, centers[1], centers[2], Vector2{x + w, y + h - r}, Vector2{x + w, y + r});
    RectangleQuad(uv, centers[3], Vector2{x + r, y + h}, Vector2{x + w - r, y + h}, centers[2]);
    RectangleQuad(uv, Vector2{x, y + r}, Vector2{x, y + h - r}, centers[3], centers[0]);
    RectangleQuad(uv, centers[0], centers[3], centers[2], centers[1]);
    EndShapes();
}

}  // namespace batch

using batch::TheStream;

bool BeginHudBatch() { return batch::BeginBatch(false); }

// The last flush must come before the flags are cleared, since it still reads light, and before
// Restore, since it changes the bindings being put back. Does nothing when no batch is open.
void EndHudBatch() {
    batch::Stream& s = TheStream();
    if (!s.active) return;
    batch::Flush();
    batch::Restore(s);
    s.active = s.transform = s.light = s.preview = false;
}

// Flushes first, because the flag decides the blending of everything still waiting.
void EndBatchLight() {
    batch::Flush();
    TheStream().light = false;
}

void DrawBatchLine(Vector2 start, Vector2 end, float thick, Color color) {
    if (!TheStream().active) {
        DrawLineEx(start, end, thick, color);
        return;
    }
    const Vector2 delta{end.x - start.x, end.y - start.y};
    const float length = std::sqrt(delta.x * delta.x + delta.y * delta.y);
    // Written as negated tests so that NaN is dropped as well as zero, before the division by
    // length.
    if (!(length > 0.0f) || !(thick > 0.0f)) return;
    // Scales the perpendicular to half the thickness. From 0, 0 to 10, 0 at thickness 2, k is 0.1
    // and r is 0, 1, so the line covers y from -1 to 1.
    const float k = thick / (2.0f * length);
    const Vector2 r{-k * delta.y, k * delta.x};
    const Vector2 p0{start.x - r.x, start.y - r.y}, p1{start.x + r.x, start.y + r.y};
    const Vector2 p2{end.x - r.x, end.y - r.y}, p3{end.x + r.x, end.y + r.y};
    const Vector2 triangles[2][3] = {{p2, p0, p1}, {p3, p2, p1}};
    batch::Stream& s = TheStream();
    for (const auto& triangle : triangles) {
        // Repeated for each triangle, because a flush between the two resets both the slot and the
        // base index.
        batch::MakeRoom(s, 3, 3);
        const int slot = batch::TextureSlot(s, rlGetTextureIdDefault());
        const uint16_t base = (uint16_t)s.vertices.size();
        for (const Vector2& p : triangle) {
            batch::Vertex v;
            v.x = p.x, v.y = p.y;
            v.r = color.r, v.g = color.g, v.b = color.b, v.a = color.a;
            if (s.transform) batch::TransformOnCpu(v);
            v.slot = (float)slot;
            s.vertices.push_back(v);
        }
        batch::AddToRun(s, (int)s.indices.size(), 3, detail::HudKindBit(batch::kSprite), slot, false);
        for (uint16_t k2 = 0; k2 < 3; k2++) s.indices.push_back((uint16_t)(base + k2));
    }
}

void DrawHudCircle(Vector2 center, float radius, Color color) {
    if (!TheStream().active) {
        DrawCircleV(center, radius, color);
        return;
    }
    // 36 segments of 10 degrees make 18 quads.
    batch::RecordCircleSector(center, radius, 0.0f, 360.0f, 36, color);
}

void DrawHudTexture(Texture texture, Rectangle source, Rectangle dest, Color tint) {
    // Texture id 0 goes to raylib, which draws nothing for it, and so stays out of the batch.
    if (!TheStream().active || texture.id == 0) {
        DrawTexturePro(texture, source, dest, Vector2{0.0f, 0.0f}, 0.0f, tint);
        return;
    }
    batch::TextureQuad(texture, source, dest, Vector2{}, 0.0f, tint, batch::kSprite, 0);
}

// Draws many pieces of one texture. Sources and dests must both hold count entries.
void DrawHudTexturePieces(Texture texture, const Rectangle* sources, const Rectangle* dests, int count, Color tint) {
    batch::Stream& s = TheStream();
    if (!s.active || texture.id == 0) {
        for (int i = 0; i < count; ++i) DrawTexturePro(texture, sources[i], dests[i], Vector2{0.0f, 0.0f}, 0.0f, tint);
        return;
    }
    // Keeps the pieces in one run, so large ones do not each cost a draw. A flush midway starts
    // another grouped run. The flag must be cleared afterwards, or later shapes would join the
    // group.
    s.grouping = true;
    for (int i = 0; i < count; ++i) {
        batch::TextureQuad(texture, sources[i], dests[i], Vector2{}, 0.0f, tint, batch::kSprite, 0);
    }
    s.grouping = false;
}

}  // namespace infra::ui
