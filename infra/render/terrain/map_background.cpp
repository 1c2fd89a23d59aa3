/*
 * Fills the screen behind the world with a dithered vertical gradient and, where the map names
 * one, an image over it. Both background entry points go through DrawSmoothBackground, which
 * builds its program on first use and falls back to raylib's plain gradient. The program is held
 * in MapVisualRenderState until UnloadMapBackground releases it, which needs the graphics context
 * still alive. Drawing is in screen pixels, so it belongs outside any 2D camera mode.
 */
#include "infra/render/terrain/map_background.h"

#include <string>

#include "infra/render/terrain/map_decor.h"
#include "infra/render/terrain/map_image.h"
#include "infra/render/terrain/shader_texts.h"
#include "raylib_core/rlgl.h"

namespace infra::render_internal {
namespace {

std::string SmoothBackgroundText() {
    std::string text = "#version 330\nin vec2 fragTexCoord;out vec4 finalColor;\nuniform vec4 topColor,bottomColor;\n";
    text += SmoothGradientPiece();
    text +=
        "\nvoid main(){vec4 color=mix(topColor,bottomColor,fragTexCoord.y);\n"
        // The shared dither takes the whole colour and keeps its alpha: the same as dithering rgb alone.
        "finalColor=smoothGradientColor(color,gl_FragCoord.xy);}\n";
    return text;
}

// The flag is set before loading, so a failed build is tried and logged once, not every frame. On
// failure raylib hands back its default shader, hence the comparison of ids.
bool SmoothBackgroundReady(MapVisualRenderState& state) {
    if (!state.smoothBackgroundTried) {
        state.smoothBackgroundTried = true;
        const std::string text = SmoothBackgroundText();
        state.smoothBackground = LoadShaderFromMemory(nullptr, text.c_str());
        if (state.smoothBackground.id == rlGetShaderIdDefault()) {
            TraceLog(LOG_WARNING, "BACKGROUND: gradient program unavailable; plain gradient used");
        }
    }
    return state.smoothBackground.id != 0 && state.smoothBackground.id != rlGetShaderIdDefault();
}

Vector4 Normalised(Color c) {
    return Vector4{c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f};
}

}  // namespace

void DrawSmoothBackground(MapVisualRenderState& state, Color top, Color bottom) {
    const int width = GetScreenWidth();
    const int height = GetScreenHeight();
    if (!SmoothBackgroundReady(state)) {
        DrawRectangleGradientV(0, 0, width, height, top, bottom);
        return;
    }
    rlDrawRenderBatchActive();
    const Vector4 topValue = Normalised(top);
    const Vector4 bottomValue = Normalised(bottom);
    SetShaderValue(state.smoothBackground, GetShaderLocation(state.smoothBackground, "topColor"), &topValue,
                   SHADER_UNIFORM_VEC4);
    SetShaderValue(state.smoothBackground, GetShaderLocation(state.smoothBackground, "bottomColor"), &bottomValue,
                   SHADER_UNIFORM_VEC4);
    BeginShaderMode(state.smoothBackground);
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    rlSetTexture(rlGetTextureIdDefault());
    rlBegin(RL_QUADS);
    rlColor4ub(255, 255, 255, 255);
    // The y coordinate runs from 0 at the top to 1 at the bottom and is the mix factor: a quarter
    // of the way down the colour is three parts top to one part bottom. The corners go
    // counter-clockwise on screen, the winding that back-face culling keeps.
    rlTexCoord2f(0.0f, 0.0f);
    rlVertex2f(0.0f, 0.0f);
    rlTexCoord2f(0.0f, 1.0f);
    rlVertex2f(0.0f, h);
    rlTexCoord2f(1.0f, 1.0f);
    rlVertex2f(w, h);
    rlTexCoord2f(1.0f, 0.0f);
    rlVertex2f(w, 0.0f);
    rlEnd();
    rlSetTexture(0);
    EndShaderMode();
}

void DrawDefaultWorldBackground(MapVisualRenderState& state) {
    DrawSmoothBackground(state, kDefaultBackgroundTop, kDefaultBackgroundBottom);
}

void DrawMapBackground(MapVisualRenderState& state, const application::MapVisual& visual) {
    if (!visual.customBackground) return;
    // Forces the low byte of both colours to full, so 0x20304000 is passed on as 0x203040FF.
    DrawSmoothBackground(state, VisualColor(visual.backgroundTop | 0xFFu, 1.0f),
                         VisualColor(visual.backgroundBottom | 0xFFu, 1.0f));
    if (visual.backgroundImage.empty()) return;
    const Texture2D image = MapImage(state, visual, visual.backgroundImage);
    // Without a usable texture the gradient already drawn remains.
    if (image.id == 0) return;
    // Stretches the whole image over the screen without keeping its proportions.
    DrawTexturePro(image, Rectangle{0.0f, 0.0f, static_cast<float>(image.width), static_cast<float>(image.height)},
                   Rectangle{0.0f, 0.0f, static_cast<float>(GetScreenWidth()), static_cast<float>(GetScreenHeight())},
                   Vector2{0.0f, 0.0f}, 0.0f, WHITE);
}

void UnloadMapBackground(MapVisualRenderState& state) {
    // The default shader belongs to raylib and is shared, so it is not released here.
    if (state.smoothBackground.id != 0 && state.smoothBackground.id != rlGetShaderIdDefault()) {
        UnloadShader(state.smoothBackground);
    }
    state.smoothBackground = Shader{};
    // Lets the next draw build the program again.
    state.smoothBackgroundTried = false;
}

}  // namespace infra::render_internal
