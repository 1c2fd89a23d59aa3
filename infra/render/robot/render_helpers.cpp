#include "infra/render/robot/render_helpers.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "infra/draw/hud_batch.h"
#include "infra/draw/ui_shaders.h"
#include "infra/render/state/render_state.h"

namespace infra::render_internal {
namespace {

constexpr float kUiTextSpacing = 0.06f;

}  // namespace

int WorldCircleSegments(float radius, float zoom) {
    const float screenRadius = std::max(zoom, 0.01f) * radius;
    if (!(screenRadius > 0.5f)) return 6;
    const double segments = std::ceil(std::numbers::pi / std::acos(1.0 - 0.25 / static_cast<double>(screenRadius)));
    return static_cast<int>(std::clamp(segments, 6.0, 36.0));
}

void DrawWorldCircle(Vector2 centre, float radius, Color color) {
    // A circle of no, negative or NaN radius is a caller's slip: nothing is drawn rather than a mirrored disc.
    if (!(radius > 0.0f)) return;
    ui::DrawBatchCircleSector(centre, radius, 0.0f, 360.0f, WorldCircleSegments(radius, GetRenderState().camera.zoom), color);
}

void DrawWorldCircleLines(Vector2 centre, float radius, Color color) {
    if (!(radius > 0.0f)) return;
    // The outline goes through rlgl directly: the sprite batch is flushed first so it keeps its place in the order.
    ui::EndHudBatch();
    DrawCircleSectorLines(centre, radius, 0.0f, 360.0f, WorldCircleSegments(radius, GetRenderState().camera.zoom), color);
}

Font UiFont(const RenderAssets& assets) {
    return assets.uiFont.texture.id != 0 ? assets.uiFont : GetFontDefault();
}

void DrawUiText(const RenderAssets& assets, const char* text, Vector2 position, float size, Color color) {
    // raylib's default font has no distance field, so only the loaded face is drawn as one.
    const bool sdf = assets.uiFont.texture.id != 0 && assets.uiFontSdf;
    ui::DrawAntialiasedText(UiFont(assets), sdf, text, position, size, color);
}

Vector2 MeasureUiText(const RenderAssets& assets, const char* text, float size) {
    return MeasureTextEx(UiFont(assets), text != nullptr ? text : "", size, kUiTextSpacing * size);
}

void FillWorldTriangle(Vector2 a, Vector2 b, Vector2 c, Color color) {
    // Kept are the triangles whose corners run counter-clockwise on screen,
    // where y grows downward.
    const float cross = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    if (cross > 0.0f) std::swap(b, c);
    ui::DrawBatchTriangle(a, b, c, color);
}

}  // namespace infra::render_internal
