// The drawing operations that go through the HUD batch: each records while a
// batch is active and otherwise draws with the raylib call of its shape, or,
// for the batch-only paints, returns false.
#include <cmath>
#include <cstring>

#include "infra/draw/hud_batch.h"
#include "infra/draw/hud_batch_stream.h"
#include "infra/draw/sdf_box.h"
#include "raylib_core/rlgl.h"

namespace infra::ui {

namespace {

using batch::TheStream;

// Counted in UTF-8 bytes, not glyphs, because it is compared with strlen; a text of exactly 1024
// bytes still batches.
constexpr size_t kMaxBatchedText = 1024;
// Gives a quad 32 units wide, which paintReticle assumes when it multiplies the UV by 32. Changing
// one without the other rescales the reticle.
constexpr float kReticleHalf = 16.0f;

bool Active() { return TheStream().active; }

void Put(float* vector, float x, float y, float z, float w) {
    vector[0] = x, vector[1] = y, vector[2] = z, vector[3] = w;
}

void PutColor(float* vector, Color c) { Put(vector, c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f); }

bool SameColor(Color a, Color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

// Negative values, NaN and infinities all become 0, so a bad radius or width cannot reach the
// shader.
float Positive(float v) { return (std::isfinite(v) && v > 0.0f) ? v : 0.0f; }

// Writes the cell as its lower and upper UV corner. The absolute size keeps the corners in order
// for a mirrored source, as the shader's clamp needs: x 64 and width -32 in a texture 256 wide
// give 0.25 and 0.375.
void PutSourceUv(float* vector, Texture texture, Rectangle source) {
    const float w = (float)texture.width, h = (float)texture.height;
    Put(vector, source.x / w, source.y / h, (source.x + std::fabs(source.width)) / w,
        (source.y + std::fabs(source.height)) / h);
}

// A quad on the unit square's UVs covering the rectangle.
void UnitQuad(float x0, float y0, float x1, float y1, unsigned int texture, int kind, int box) {
    batch::Vertex corners[4];
    // Corners run top left, bottom left, bottom right, top right, and the UV table below must keep
    // the same order.
    const float positions[4][2] = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
    const float uvs[4][2] = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}};
    for (int i = 0; i < 4; i++) {
        corners[i].x = positions[i][0], corners[i].y = positions[i][1];
        corners[i].u = uvs[i][0], corners[i].v = uvs[i][1];
        corners[i].r = corners[i].g = corners[i].b = corners[i].a = 255;
    }
    batch::Quad(corners, texture, kind, box);
}

bool SegmentsIn(int segments, int low, int high) { return segments >= low && segments <= high; }

}  // namespace

void DrawHudRectangle(Rectangle rect, Color color) {
    if (!Active()) {
        DrawRectangleRec(rect, color);
        return;
    }
    batch::RecordRectanglePro(rect, Vector2{}, 0.0f, color);
}

// Sends a triangle through the quad stream, textured with raylib's shapes cell so that it can
// share a draw with the other shapes.
void DrawBatchTriangle(Vector2 a, Vector2 b, Vector2 c, Color color) {
    if (!Active()) {
        DrawTriangle(a, b, c, color);
        return;
    }
    const Texture shapes = GetShapesTexture();
    const Rectangle r = GetShapesTextureRectangle();
    const float w = (float)shapes.width, h = (float)shapes.height;
    const float left = r.x / w, top = r.y / h, right = (r.x + r.width) / w, bottom = (r.y + r.height) / h;
    batch::Vertex corners[4];
    // Naming b twice folds the quad into the triangle. Whichever diagonal splits it, one half is
    // a, b, c and the other has no area.
    const Vector2 positions[4] = {a, b, b, c};
    const float uvs[4][2] = {{left, top}, {left, bottom}, {right, bottom}, {right, top}};
    for (int i = 0; i < 4; i++) {
        corners[i].x = positions[i].x, corners[i].y = positions[i].y;
        corners[i].u = uvs[i][0], corners[i].v = uvs[i][1];
        corners[i].r = color.r, corners[i].g = color.g, corners[i].b = color.b, corners[i].a = color.a;
    }
    batch::Quad(corners, shapes.id, batch::kSprite, 0);
}

void DrawBatchCircleSector(Vector2 center, float radius, float startAngle, float endAngle, int segments, Color color) {
    if (Active() && SegmentsIn(segments, 4, 256)) {
        batch::RecordCircleSector(center, radius, startAngle, endAngle, segments, color);
        return;
    }
    EndHudBatch();
    DrawCircleSector(center, radius, startAngle, endAngle, segments, color);
}

// Only 4 to 64 segments are recorded. Other counts, such as 0, go to raylib, which works out its
// own count when given fewer than 4.
void DrawBatchRoundedRectangle(Rectangle rect, float roundness, int segments, Color color) {
    if (Active() && SegmentsIn(segments, 4, 64)) {
        batch::RecordRectangleRounded(rect, roundness, segments, color);
        return;
    }
    EndHudBatch();
    DrawRectangleRounded(rect, roundness, segments, color);
}

void DrawHudRoundedRectangle(Rectangle rect, float roundness, int segments, Color color) {
    DrawBatchRoundedRectangle(rect, roundness, segments, color);
}

void DrawBatchTexturePro(Texture texture, Rectangle source, Rectangle dest, Vector2 origin, float rotation,
                         Color tint) {
    if (!Active()) {
        DrawTexturePro(texture, source, dest, origin, rotation, tint);
        return;
    }
    // Inside a batch a missing texture draws nothing, and the batch stays open.
    if (texture.id == 0) return;
    batch::TextureQuad(texture, source, dest, origin, rotation, tint, batch::kSprite, 0);
}

// Maps the source onto any four corners, given in the order top left, bottom left, bottom right,
// top right of the source. The UVs keep the sign of the source size, so a negative width mirrors
// the picture, and both paths below share them.
void DrawBatchTextureQuad(Texture texture, Rectangle source, const Vector2 corners[4], Color tint) {
    if (texture.id == 0 || corners == nullptr) return;
    const float w = (float)texture.width, h = (float)texture.height;
    const float uvs[4][2] = {{source.x / w, source.y / h},
                             {source.x / w, (source.y + source.height) / h},
                             {(source.x + source.width) / w, (source.y + source.height) / h},
                             {(source.x + source.width) / w, source.y / h}};
    if (!Active()) {
        // The texture goes first, as raylib's own textured quads set it: the same draw either way.
        rlSetTexture(texture.id);
        rlBegin(RL_QUADS);
        rlColor4ub(tint.r, tint.g, tint.b, tint.a);
        rlNormal3f(0.0f, 0.0f, 1.0f);
        for (int i = 0; i < 4; i++) {
            rlTexCoord2f(uvs[i][0], uvs[i][1]);
            rlVertex2f(corners[i].x, corners[i].y);
        }
        rlEnd();
        rlSetTexture(0);
        return;
    }
    batch::Vertex quad[4];
    for (int i = 0; i < 4; i++) {
        quad[i].x = corners[i].x, quad[i].y = corners[i].y;
        quad[i].u = uvs[i][0], quad[i].v = uvs[i][1];
        quad[i].r = tint.r, quad[i].g = tint.g, quad[i].b = tint.b, quad[i].a = tint.a;
    }
    batch::Quad(quad, texture.id, batch::kSprite, 0);
}

// Lays out one line of text, one quad per glyph. True means the text is dealt with, also when it
// is empty. False means the caller must draw it, and by then no batch is recording, so that
// drawing lands on top of the earlier quads.
bool TryHudBatchText(Font font, const char* text, Vector2 position, float size, float spacing, Color tint, bool sdf,
                     float sharpness) {
    batch::Stream& s = TheStream();
    if (!s.active) return false;
    if (text == nullptr || text[0] == '\0') return true;
    const size_t length = std::strlen(text);
    const bool usable = font.baseSize > 0 && font.texture.id != 0 && font.recs != nullptr && font.glyphs != nullptr;
    // A line break is refused because the pen below only moves to the right.
    if (!usable || length > kMaxBatchedText || std::memchr(text, '\n', length) != nullptr) {
        EndHudBatch();
        return false;
    }
    // One draw never mixes two sharpness values.
    if (sdf && (sharpness != s.sharpness || std::isnan(sharpness) || std::isnan(s.sharpness))) {
        // The sharpness is a uniform of the whole draw, so glyphs already recorded must go out
        // before it changes. Plain sprite text does not read it and causes no flush.
        batch::Flush();
        s.sharpness = sharpness;
    }
    // Font units to screen units: size 20 with a base size of 10 gives 2.
    const float scale = size / (float)font.baseSize;
    const float padding = (float)font.glyphPadding;
    float pen = 0.0f;
    for (size_t i = 0; i < length;) {
        int bytes = 0;
        const int codepoint = GetCodepointNext(text + i, &bytes);
        // A step of zero bytes would leave i where it is and the loop would never end.
        if (bytes <= 0) {
            EndHudBatch();
            return false;
        }
        i += (size_t)bytes;
        const int index = GetGlyphIndex(font, codepoint);
        const Rectangle rect = font.recs[index];
        const GlyphInfo& glyph = font.glyphs[index];
        // Blanks record no quad but still move the pen further down.
        if (codepoint != ' ' && codepoint != '\t') {
            // Source and destination grow by the same padding, so the glyph itself stays in place
            // while its soft edge is included. With width 10, padding 4 and scale 2, 18 texels
            // cover 36 units, starting 8 units further left.
            const Rectangle source{rect.x - padding, rect.y - padding, rect.width + 2.0f * padding,
                                   rect.height + 2.0f * padding};
            const Rectangle dest{position.x + pen + (float)glyph.offsetX * scale - padding * scale,
                                 position.y + (float)glyph.offsetY * scale - padding * scale,
                                 (rect.width + 2.0f * padding) * scale, (rect.height + 2.0f * padding) * scale};
            batch::TextureQuad(font.texture, source, dest, Vector2{}, 0.0f, tint, sdf ? batch::kGlyph : batch::kSprite,
                               0);
        }
        // A glyph without an advance uses its cell width. The spacing is added unscaled: width 10,
        // scale 2 and spacing 1 move the pen by 21.
        pen += (glyph.advanceX != 0 ? (float)glyph.advanceX : rect.width) * scale + spacing;
    }
    return true;
}

// Records a box as seven groups of four floats, which the vertex stage hands on as box0 to box6.
// The offsets written here must match the names in kSubstitutions.
bool TryHudBatchSurface(Rectangle rect, const Modifier& m) {
    if (!Active()) return false;
    // The batch program fixes the shadow and blur inputs at zero and has one border colour for all
    // four sides, so boxes that need more are left to the caller, after the batch has ended.
    if (m.shadow.a != 0 || m.blur > 0.0f || !SameColor(m.borderTop, m.borderRight) ||
        !SameColor(m.borderTop, m.borderBottom) || !SameColor(m.borderTop, m.borderLeft)) {
        EndHudBatch();
        return false;
    }
    int box = 0;
    float* v = batch::TakeBox(rlGetTextureIdDefault(), &box);
    const Matrix mv = rlGetMatrixModelview();
    // The smaller axis scale decides, so the margin is at least one unit on both axes after the
    // transform. A scale of 2 gives 0.5, and the floor of 0.001 prevents a division by zero and
    // caps the margin at 1000.
    const float scale = std::fmin(std::hypot(mv.m0, mv.m1), std::hypot(mv.m4, mv.m5));
    const float p = 1.0f / std::fmax(scale, 0.001f);
    const float halfSmaller = std::fmin(rect.width, rect.height) * 0.5f;
    Put(v + 0, rect.width, rect.height, rect.width + 2.0f * p, rect.height + 2.0f * p);
    // No radius may exceed half the shorter side: on a 100 x 40 box a radius of 30 becomes 20.
    Put(v + 4, std::fmin(Positive(m.radii[0]), halfSmaller), std::fmin(Positive(m.radii[1]), halfSmaller),
        std::fmin(Positive(m.radii[2]), halfSmaller), std::fmin(Positive(m.radii[3]), halfSmaller));
    PutColor(v + 8, m.fill);
    PutColor(v + 12, m.fillEnd);
    PutColor(v + 16, m.borderTop);
    // An invisible border is given no width, so it takes no room from the fill.
    if (m.borderTop.a == 0) {
        Put(v + 20, 0.0f, 0.0f, 0.0f, 0.0f);
    } else {
        Put(v + 20, Positive(m.borderWidths[0]), Positive(m.borderWidths[1]), Positive(m.borderWidths[2]),
            Positive(m.borderWidths[3]));
    }
    Put(v + 24, std::isfinite(m.gradientAngle) ? m.gradientAngle : 0.0f, 0.0f, 0.0f, 0.0f);
    // The quad is larger than the box by the margin on each side, leaving room for the smoothed
    // edge. It must equal the extent stored in the third and fourth floats, since the UVs span the
    // extent and not the box.
    UnitQuad(rect.x - p, rect.y - p, rect.x + rect.width + p, rect.y + rect.height + p, rlGetTextureIdDefault(),
             batch::kBox, box);
    return true;
}

// Needs no parameter record: its paint takes shape and colours from constants, so box 0 is passed
// and not read.
bool TryHudBatchReticle(Vector2 center) {
    if (!Active()) return false;
    UnitQuad(center.x - kReticleHalf, center.y - kReticleHalf, center.x + kReticleHalf, center.y + kReticleHalf,
             rlGetTextureIdDefault(), batch::kReticle, 0);
    return true;
}

bool TryBatchEmissiveSprite(Texture texture, Rectangle source, Rectangle dest, Vector2 origin, float rotation,
                            Color tint, const SpriteEmission& e) {
    batch::Stream& s = TheStream();
    if (!s.active || texture.id == 0) return false;
    int box = 0;
    float* v = batch::TakeBox(texture.id, &box);
    Put(v + 0, e.nextFrameOffset.x, e.nextFrameOffset.y, e.bodyUvScale.x, e.bodyUvScale.y);
    PutColor(v + 4, e.light);
    // The last float selects the mode in the shader: 0 for a world sprite, 1 for a preview sprite
    // with its body, 2 for the mask alone.
    Put(v + 8, e.frameBlend, e.bodyUvOffset.x, e.bodyUvOffset.y, s.preview ? 1.0f : 0.0f);
    // The body cell is stored as two corners, because the shader clamps to them and makes samples
    // beyond them transparent.
    Put(v + 12, e.bodyUv.x, e.bodyUv.y, e.bodyUv.x + e.bodyUv.width, e.bodyUv.y + e.bodyUv.height);
    // The mask cell and the texel size are read only when the mode is above 0.5, so a world sprite
    // does not write them.
    if (s.preview) {
        PutSourceUv(v + 16, texture, source);
        Put(v + 20, 1.0f / (float)texture.width, 1.0f / (float)texture.height, 0.0f, 0.0f);
    }
    batch::TextureQuad(texture, source, dest, origin, rotation, tint, batch::kAura, box);
    return true;
}

// Paints only the glow, without a body, and only in a preview batch. In any other case it returns
// false and leaves the batch as it is.
bool TryBatchAuraMask(Texture texture, Rectangle source, Rectangle dest, Vector2 origin, float rotation, Color tint,
                      Vector2 frameOffset, float frameBlend) {
    batch::Stream& s = TheStream();
    if (!s.active || !s.preview || texture.id == 0) return false;
    int box = 0;
    float* v = batch::TakeBox(texture.id, &box);
    Put(v + 0, frameOffset.x, frameOffset.y, 0.0f, 0.0f);
    // The tint takes the place of the light: its colour is the glow and its alpha the energy gain.
    // The quad itself is therefore white.
    PutColor(v + 4, tint);
    Put(v + 8, frameBlend, 0.0f, 0.0f, 2.0f);
    Put(v + 12, 0.0f, 0.0f, 0.0f, 0.0f);
    PutSourceUv(v + 16, texture, source);
    Put(v + 20, 1.0f / (float)texture.width, 1.0f / (float)texture.height, 1.0f, 1.0f);
    batch::TextureQuad(texture, source, dest, origin, rotation, WHITE, batch::kAura, box);
    return true;
}

}  // namespace infra::ui
