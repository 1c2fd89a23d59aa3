#pragma once
// The UI surface shader (analytic boxes, polygons and lines) and the SDF text
// shader: their texts, their lazy loading and release, the text sharpness and
// the antialiased text drawer. Main thread only.
#include "raylib_core/raylib.h"

namespace infra::ui {

// Loads the surface shader on the first call with a window; false when it is
// not available (then boxes and shapes use their fallbacks).
bool IsUiSurfaceShaderReady();
// Unloads the surface shader and re-arms its loading.
void UnloadBoxShader();

void SetTextSharpness(float value);
float GetTextSharpness();

// The UI font of the render assets when loaded, else raylib's default font.
Font UiFont();

// Text of a given font through the batch, the SDF text shader or plain raylib.
void DrawAntialiasedText(Font font, bool sdf, const char* text, Vector2 position, float size, Color color);
// Releases the HUD batch and the SDF text shader; the next use loads again.
void UnloadSdfShader();

namespace detail {

// The uniform locations of the surface shader, in lookup order.
enum SurfaceUniform {
    kSize, kExtent, kRadii, kFillColor, kFillColorEnd, kBorderColorTop, kBorderColorRight, kBorderColorBottom,
    kBorderColorLeft, kBorderWidths, kGradientAngle, kShadowColor, kShadowRadius, kShadowOffset, kScreenSize,
    kHasBlurTexture, kBlurTexture, kShape, kPoints, kPointCount, kWinding, kStroke, kHasSurfaceTexture, kUvRect,
    kSurfaceUniformCount
};

struct SurfacePaint {
    Shader shader{};
    bool attempted = false;
    int locations[kSurfaceUniformCount] = {};
};

// The loaded surface shader's record (shader id 0 when not loaded).
SurfacePaint& SurfaceShader();
const char* UiSurfaceShaderText();

// The SDF text shader: loads it on first use; true when ready.
bool SdfTextShaderReady();
void UseSdfTextShader(float sharpness);  // sets u_sharpness and begins shader mode

// Test switch: the next surface shader load gets a text that does not compile.
void SetSurfaceShaderBrokenForTests(bool broken);

}  // namespace detail

}  // namespace infra::ui
