#pragma once
// The batched 2D renderer behind the HUD, the toolkit's texts and boxes, the
// world's robot sprites and the menu previews. While a batch records, these
// calls append quads to one vertex stream drawn with one indexed draw per
// flush, apart from a quad of 256 x 256 pixels or more, which gets a draw of
// its own with a program of its paint alone; without a batch each falls back
// to the raylib call of its shape (or,
// for the Try… calls, returns false so the caller draws its own way). A
// fallback that must draw while a batch records ends the batch first, so the
// order on screen stays the order of the calls. Main thread only.
#include <cstdint>
#include <string>

#include "raylib_core/raylib.h"

namespace infra::ui {

struct Modifier;

struct HudBatchStats {
    uint64_t gpuBytes = 0;
    uint64_t cpuBytes = 0;
    uint64_t draws = 0;
    uint64_t bytesUploaded = 0;
};

// An emissive sprite: an emission mask lighting a body sprite of the same texture.
struct SpriteEmission {
    Vector2 nextFrameOffset{};  // UV from the current to the next mask frame
    Vector2 bodyUvScale{};      // body UV = mask UV × scale + offset
    Vector2 bodyUvOffset{};
    Rectangle bodyUv{};         // the body cell in UV; samples outside are transparent
    Color light{};              // alpha is the energy gain
    float frameBlend = 0.0f;    // 0 the current mask frame, 1 the next
};

// Begin and end.
bool BeginHudBatch();
bool BeginWorldSpriteBatch();      // later quads are moved by rlgl's transform on the CPU
bool BeginCharacterPreviewBatch(); // allows an enabled scissor; world transform and preview flag
void EndHudBatch();
bool IsHudBatchActive();
bool TryBeginBatchLight();  // additive light for what follows, until EndBatchLight or the end
void EndBatchLight();

// Renderer start and shutdown.
bool PrepareHudBatch();
void ReleaseHudBatch();
HudBatchStats GetHudBatchStats();

// Shapes and textures of raylib's shapes.
void DrawHudRectangle(Rectangle rect, Color color);
void DrawBatchTriangle(Vector2 a, Vector2 b, Vector2 c, Color color);
void DrawBatchCircleSector(Vector2 center, float radius, float startAngle, float endAngle, int segments, Color color);
void DrawBatchRoundedRectangle(Rectangle rect, float roundness, int segments, Color color);
void DrawHudRoundedRectangle(Rectangle rect, float roundness, int segments, Color color);
void DrawBatchLine(Vector2 start, Vector2 end, float thick, Color color);
void DrawHudCircle(Vector2 center, float radius, Color color);
void DrawHudTexture(Texture texture, Rectangle source, Rectangle dest, Color tint);
// Pieces of one picture, each a part of the texture onto a part of the
// screen: in the batch they share one draw of their own, with the program of
// a sprite alone, however small each piece is.
void DrawHudTexturePieces(Texture texture, const Rectangle* sources, const Rectangle* dests, int count, Color tint);
void DrawBatchTexturePro(Texture texture, Rectangle source, Rectangle dest, Vector2 origin, float rotation, Color tint);
void DrawBatchTextureQuad(Texture texture, Rectangle source, const Vector2 corners[4], Color tint);

// Batch-only paints.
bool TryHudBatchText(Font font, const char* text, Vector2 position, float size, float spacing, Color tint, bool sdf,
                     float sharpness);
bool TryHudBatchSurface(Rectangle rect, const Modifier& modifier);
bool TryHudBatchReticle(Vector2 center);
bool TryBatchEmissiveSprite(Texture texture, Rectangle source, Rectangle dest, Vector2 origin, float rotation, Color tint,
                            const SpriteEmission& emission);
bool TryBatchAuraMask(Texture texture, Rectangle source, Rectangle dest, Vector2 origin, float rotation, Color tint,
                      Vector2 frameOffset, float frameBlend);

namespace detail {
inline constexpr int kHudSamplers = 16;
// Kinds as a set: bit k for kinds 1 to 4, bit 0 for the sprite paint that
// kind 0 and every other kind take.
unsigned HudKindBit(int kind);
inline constexpr unsigned kAllHudKinds = 0x1Fu;
// The batch program's fragment text, assembled from the UI surface shader:
// every kind and all samplers, or only the given kinds and the first
// `samplers` image slots.
std::string HudFragment();
std::string HudFragment(unsigned kinds, int samplers);
const char* HudVertex();
}  // namespace detail

}  // namespace infra::ui
