#pragma once
// The HUD batch's record and the recording operations its entry points share.
// Private to the batch's files.
#include <cstdint>
#include <vector>

#include "raylib_core/raylib.h"

namespace infra::ui::batch {

constexpr int kMaxVertices = 16384;  // 0x90000 bytes of vertex buffer
constexpr int kMaxIndices = 24576;   // 0xC000 bytes of index buffer
constexpr int kVertexBufferBytes = 0x90000;
constexpr int kIndexBufferBytes = 0xC000;
constexpr int kMaxTextures = 16;
constexpr int kMaxBoxes = 16;
constexpr int kBoxVectors = 7;
constexpr float kDefaultSharpness = 0.6f;

enum Kind { kSprite = 0, kGlyph = 1, kBox = 2, kReticle = 3, kAura = 4 };

// The GPU vertex: 36 bytes, packed.
struct Vertex {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float u = 0.0f, v = 0.0f;
    unsigned char r = 0, g = 0, b = 0, a = 0;
    float kind = 0.0f, box = 0.0f, slot = 0.0f;
};
static_assert(sizeof(Vertex) == 36, "the vertex layout is the GPU buffer's");

// A batch program narrowed to the kinds and image slots of a flush.
struct NarrowProgram {
    unsigned key = 0;  // kinds | slots << 5
    Shader shader{};
    int mvpLocation = -1;
    int imagesLocation = -1;
    int boxParametersLocation = -1;
    int sharpnessLocation = -1;
    bool ready = false;  // false: it did not build, the full program draws instead
};

struct Stream {
    Shader shader{};
    unsigned int vertexArray = 0;
    unsigned int vertexBuffer = 0;
    unsigned int indexBuffer = 0;
    int mvpLocation = -1;
    int imagesLocation = -1;
    int boxParametersLocation = -1;
    int sharpnessLocation = -1;
    int colDiffuseLocation = -1;
    bool initAttempted = false;
    bool ready = false;
    bool active = false;
    bool transform = false;
    bool light = false;
    bool preview = false;
    Matrix mvp{};
    int viewportWidth = 0;
    int viewportHeight = 0;
    float sharpness = kDefaultSharpness;
    std::vector<Vertex> vertices;
    std::vector<uint16_t> indices;
    int textures[kMaxTextures] = {};
    int textureCount = 0;
    // The flush's draws in order: a quad covering a large part of the target
    // is drawn alone, so that its pixels run only its own paint.
    struct Run {
        int firstIndex = 0;
        int indexCount = 0;
        unsigned kinds = 0;  // as detail::HudKindBit sets them
        int slots = 0;       // image slots read: the highest one + 1
        bool alone = false;
        bool grouped = false;  // holds the pieces of one picture
    };
    std::vector<Run> runs;
    bool narrow = true;  // each run draws with a program narrowed to its kinds and slots
    bool grouping = false;  // the quads recorded go into one run of their own
    std::vector<NarrowProgram> narrowPrograms;
    int boxCount = 0;
    float boxParameters[kMaxBoxes * kBoxVectors * 4] = {};
    int savedProgram = 0;
    int savedVertexArray = 0;
    int savedArrayBuffer = 0;
    int savedActiveTexture = 0;
    int savedTextures[kMaxTextures] = {};
    int savedTextureCount = 0;
    uint64_t draws = 0;
    uint64_t bytesUploaded = 0;
};

Stream& TheStream();
// The byte size of the record and the shape scratch, for the statistics.
uint64_t StaticBytes();

// The common begin of every batch kind; allowScissor lets an enabled scissor test pass.
bool BeginBatch(bool allowScissor);
// Draws and clears what is pending (nothing when no index is recorded).
void Flush();
// Records four corners (top-left, bottom-left, bottom-right, top-right) with
// the texture, applying the room, texture-slot and transform rules.
void Quad(Vertex corners[4], unsigned int texture, int kind, int box);
// Makes room and takes the texture's slot, then a box; returns the box's first
// vector (7 of them, 4 floats each) and its index.
float* TakeBox(unsigned int texture, int* box);
// raylib's DrawTexturePro geometry recorded as one quad.
void TextureQuad(Texture texture, Rectangle source, Rectangle dest, Vector2 origin, float rotation, Color tint,
                 int kind, int box);
// raylib's shapes in quad mode.
void RecordCircleSector(Vector2 center, float radius, float startAngle, float endAngle, int segments, Color color);
void RecordRectanglePro(Rectangle rect, Vector2 origin, float rotation, Color color);
void RecordRectangleRounded(Rectangle rect, float roundness, int segments, Color color);

}  // namespace infra::ui::batch
