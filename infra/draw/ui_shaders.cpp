/*
 * Builds the two fragment programs the UI draws with, one for boxes and shapes and one for
 * distance-field text, and draws text through the second. Each program lives in a file-wide record
 * that its ready check fills on the first call with a window open. The matching unload function
 * empties that record, which also permits a new attempt. DrawAntialiasedText reports to the
 * recorder first, then offers the text to the HUD batch, and draws it directly only when the batch
 * declines.
 */
#include "infra/draw/ui_shaders.h"

#include <cmath>

#include "infra/draw/hud_batch.h"
#include "infra/draw/ui_draw_recorder.h"
#include "infra/render/state/render_state.h"
#include "raylib_core/rlgl.h"

namespace infra::ui {

namespace {

// Kept from the first "uniform vec2 u_size;" on by the HUD batch program, which
// turns the box uniforms into its per-quad vectors: one uniform per line.
const char kSurfaceShader[] = R"(#version 330
in vec2 fragTexCoord;
out vec4 finalColor;
uniform vec2 u_size;
uniform vec2 u_extent;
uniform vec4 u_radii;
uniform vec4 u_fillColor;
uniform vec4 u_fillColorEnd;
uniform vec4 u_borderColorTop;
uniform vec4 u_borderColorRight;
uniform vec4 u_borderColorBottom;
uniform vec4 u_borderColorLeft;
uniform vec4 u_borderWidths;
uniform vec4 u_shadowColor;
uniform float u_shadowRadius;
uniform vec2 u_shadowOffset;
uniform float u_gradientAngle;
uniform sampler2D u_blurTexture;
uniform vec2 u_screenSize;
uniform float u_hasBlurTexture;
uniform int u_shape;
uniform vec2 u_points[8];
uniform int u_pointCount;
uniform float u_winding;
uniform float u_stroke;
uniform sampler2D texture0;
uniform float u_hasSurfaceTexture;
uniform vec4 u_uvRect;

float roundedBoxDistance(vec2 p, vec2 halfSize, vec4 radii) {
    float r = p.y < 0.0 ? (p.x < 0.0 ? radii.x : radii.y) : (p.x < 0.0 ? radii.w : radii.z);
    vec2 q = abs(p) - halfSize + r;
    return min(max(q.x, q.y), 0.0) + length(max(q, 0.0)) - r;
}

float pathDistance(vec2 p) {
    int count = min(u_pointCount, 8);
    int edges = u_shape == 2 ? count - 1 : count;
    float best = 1e20;
    float inside = 1.0;
    for (int i = 0; i < 8; i++) {
        if (i >= edges) break;
        vec2 a = u_points[i];
        vec2 b = u_points[i + 1 < count ? i + 1 : 0];
        vec2 e = b - a;
        float lengthSquared = dot(e, e);
        if (lengthSquared < 0.000001) continue;
        vec2 w = p - a;
        vec2 d = w - e * clamp(dot(w, e) / lengthSquared, 0.0, 1.0);
        best = min(best, dot(d, d));
        inside *= step(0.0, (e.x * w.y - e.y * w.x) * u_winding);
    }
    float distance = sqrt(best);
    if (u_shape == 2) return distance - u_stroke * 0.5;
    return inside > 0.5 ? -distance : distance;
}

float coverage(float d, float aa) { return 1.0 - smoothstep(-aa, aa, d); }

void main() {
    vec2 p = (fragTexCoord - 0.5) * u_extent;
    vec2 halfSize = u_size * 0.5;
    float d = u_shape == 0 ? roundedBoxDistance(p, halfSize, u_radii) : pathDistance(p);
    float aa = max(fwidth(d) * 0.5, 0.0001);
    float outer = coverage(d, aa);
    float inner = outer;
    vec4 border = u_borderColorTop;
    if (u_shape == 0) {
        vec4 w = u_borderWidths;
        vec2 innerHalf = halfSize - vec2(w.w + w.y, w.x + w.z) * 0.5;
        vec2 shift = vec2((w.w - w.y) * 0.5, (w.x - w.z) * 0.5);
        float innerLimit = max(0.0, min(innerHalf.x, innerHalf.y));
        vec4 innerRadii = max(vec4(0.0), u_radii - vec4(max(w.x, w.w), max(w.x, w.y), max(w.z, w.y), max(w.z, w.w)));
        innerRadii = min(innerRadii, vec4(innerLimit));
        inner = min(innerHalf.x, innerHalf.y) <= 0.0 ? 0.0 : coverage(roundedBoxDistance(p - shift, innerHalf, innerRadii), aa);
        float best = 1e20;
        if (w.x > 0.0) { border = u_borderColorTop; best = p.y + halfSize.y; }
        if (w.y > 0.0 && halfSize.x - p.x < best) { border = u_borderColorRight; best = halfSize.x - p.x; }
        if (w.z > 0.0 && halfSize.y - p.y < best) { border = u_borderColorBottom; best = halfSize.y - p.y; }
        if (w.w > 0.0 && p.x + halfSize.x < best) { border = u_borderColorLeft; best = p.x + halfSize.x; }
    } else if (u_shape == 1) {
        inner = coverage(d + u_stroke, aa);
    }
    float angle = u_gradientAngle * 0.01745329252;
    vec2 direction = vec2(sin(angle), cos(angle));
    float halfExtent = dot(halfSize, abs(direction));
    float t = clamp((dot(p, direction) + halfExtent) / max(2.0 * halfExtent, 0.001), 0.0, 1.0);
    vec4 fill = mix(u_fillColor, u_fillColorEnd, t);
    if (u_hasSurfaceTexture > 0.5) {
        fill *= texture(texture0, u_uvRect.xy + clamp(p / u_size + 0.5, 0.0, 1.0) * u_uvRect.zw);
    }
    if (u_hasBlurTexture > 0.5) {
        vec3 blur = texture(u_blurTexture, gl_FragCoord.xy / u_screenSize).rgb;
        fill.rgb = blur * 0.45 * (1.0 - fill.a) + fill.rgb * fill.a;
        fill.a = 1.0;
    }
    float borderAlpha = max(0.0, outer - inner) * border.a;
    float fillAlpha = max(0.0, outer - borderAlpha) * fill.a;
    float alpha = fillAlpha + borderAlpha;
    vec3 colour = fill.rgb * fillAlpha + border.rgb * borderAlpha;
    if (u_shape == 0 && u_shadowColor.a > 0.0) {
        float sd = roundedBoxDistance(p - u_shadowOffset, halfSize, u_radii);
        float shadowAlpha = (1.0 - smoothstep(0.0, max(u_shadowRadius, aa), sd)) * u_shadowColor.a * (1.0 - alpha);
        colour += u_shadowColor.rgb * shadowAlpha;
        alpha += shadowAlpha;
    }
    finalColor = vec4(colour / max(alpha, 0.00001), alpha);
}
)";

// The undeclared name makes compilation fail, which drives IsUiSurfaceShaderReady into its failure
// branch.
const char kBrokenShader[] = "#version 330\nout vec4 finalColor;\nvoid main() { finalColor = undefined_value; }\n";

// The atlas alpha holds a distance with the glyph edge at 0.5, so dist is positive inside the
// glyph. The ramp's half width is the distance change per pixel times u_sharpness, so a larger
// value gives a softer edge. With a change of 0.1 and u_sharpness 0.6 the half width is 0.06: dist
// 0 gives alpha 0.5, and dist 0.06 or more gives 1. The 0.0001 floor keeps the two smoothstep
// edges apart where the distance is flat.
const char kSdfTextShader[] = R"(#version 330
in vec2 fragTexCoord;
in vec4 fragColor;
out vec4 finalColor;
uniform sampler2D texture0;
uniform float u_sharpness;
void main() {
    float dist = texture(texture0, fragTexCoord).a - 0.5;
    float width = max(length(vec2(dFdx(dist), dFdy(dist))) * u_sharpness, 0.0001);
    float alpha = smoothstep(-width, width, dist);
    finalColor = vec4(fragColor.rgb, fragColor.a * alpha);
}
)";

// The order must match the SurfaceUniform enum, because entry i fills locations[i]. A uniform
// added to one must go to the same place in the other. The array uniform is looked up by its first
// element, u_points[0].
const char* const kSurfaceUniformNames[detail::kSurfaceUniformCount] = {
    "u_size", "u_extent", "u_radii", "u_fillColor", "u_fillColorEnd", "u_borderColorTop", "u_borderColorRight",
    "u_borderColorBottom", "u_borderColorLeft", "u_borderWidths", "u_gradientAngle", "u_shadowColor",
    "u_shadowRadius", "u_shadowOffset", "u_screenSize", "u_hasBlurTexture", "u_blurTexture", "u_shape",
    "u_points[0]", "u_pointCount", "u_winding", "u_stroke", "u_hasSurfaceTexture", "u_uvRect"};

// Locations start at -1, which OpenGL ignores on upload; a zero left by default initialisation
// could be a real uniform's location.
detail::SurfacePaint surface = [] {
    detail::SurfacePaint paint;
    for (int& location : paint.locations) location = -1;
    return paint;
}();
bool surfaceBroken = false;

// attempted and ready are separate so that a failed load can be told from one not yet tried.
struct SdfTextShader {
    Shader shader{};
    bool ready = false;
    bool attempted = false;
    int sharpnessLocation = -1;
};
SdfTextShader sdfText;

float textSharpness = 0.6f;

}  // namespace

namespace detail {

SurfacePaint& SurfaceShader() { return surface; }
const char* UiSurfaceShaderText() { return kSurfaceShader; }
// The switch is read only when a load is attempted, so a surface shader that has already loaded or
// failed keeps its state until UnloadBoxShader re-arms it.
void SetSurfaceShaderBrokenForTests(bool broken) { surfaceBroken = broken; }

bool SdfTextShaderReady() {
    // Without a window there is no context to build in; the attempt waits for one.
    if (!sdfText.attempted && IsWindowReady()) {
        // Set before the result is known, so a failed compile is not repeated for every text
        // drawn; UnloadSdfShader clears it.
        sdfText.attempted = true;
        Shader shader = LoadShaderFromMemory(nullptr, kSdfTextShader);
        // When compilation fails raylib can hand back its default shader, so that id counts as a
        // failure just as 0 does. Keeping it would pass off the default program as the
        // distance-field one.
        if (shader.id != 0 && shader.id != rlGetShaderIdDefault()) {
            sdfText.shader = shader;
            sdfText.ready = true;
            sdfText.sharpnessLocation = GetShaderLocation(shader, "u_sharpness");
        }
    }
    return sdfText.ready;
}

// Call this only after SdfTextShaderReady has returned true, and pair it with EndShaderMode, or
// whatever is drawn next also goes through the text shader.
void UseSdfTextShader(float sharpness) {
    SetShaderValue(sdfText.shader, sdfText.sharpnessLocation, &sharpness, SHADER_UNIFORM_FLOAT);
    BeginShaderMode(sdfText.shader);
}

}  // namespace detail

bool IsUiSurfaceShaderReady() {
    if (!surface.attempted && IsWindowReady()) {
        // One attempt per arming also means the warning below is logged once, not on every query.
        surface.attempted = true;
        Shader shader = LoadShaderFromMemory(nullptr, surfaceBroken ? kBrokenShader : kSurfaceShader);
        if (shader.id == 0 || shader.id == rlGetShaderIdDefault()) {
            // The zero id records the failure, since the return value tests only the id; storing
            // raylib's default shader here would report the surface shader as ready.
            surface.shader = Shader{};
            TraceLog(LOG_WARNING, "UI: analytic surface shader unavailable; using antialiased path fallback");
        } else {
            surface.shader = shader;
            for (int i = 0; i < detail::kSurfaceUniformCount; i++) {
                // A uniform the GLSL compiler has dropped yields -1, so setting it later does
                // nothing.
                surface.locations[i] = GetShaderLocation(shader, kSurfaceUniformNames[i]);
            }
        }
    }
    return surface.shader.id != 0;
}

// UnloadShader deletes the GPU program and frees the locs array. With the window closed only the
// array, which is ordinary heap memory, remains to be freed. When nothing was loaded both branches
// are skipped, so repeated calls do no harm.
void UnloadBoxShader() {
    // Without a window its context is gone, and the program with it.
    if (surface.shader.id != 0 && IsWindowReady()) UnloadShader(surface.shader);
    else if (surface.shader.id != 0) MemFree(surface.shader.locs);
    // The id, the flag and the locations are reset together: a stale id would still read as ready,
    // and old locations need not fit the next program.
    surface.shader = Shader{};
    surface.attempted = false;
    for (int& location : surface.locations) location = -1;
}

void SetTextSharpness(float value) { textSharpness = value; }
float GetTextSharpness() { return textSharpness; }

Font UiFont() {
    // Looked up on each call, so a font loaded or released later is picked up without any notice
    // to this code.
    const Font& font = render_internal::GetRenderState().assets.uiFont;
    return font.texture.id != 0 ? font : GetFontDefault();
}

void DrawAntialiasedText(Font font, bool sdf, const char* text, Vector2 position, float size, Color color) {
    // The finite test rejects NaN and infinity, which would otherwise spread into the spacing and
    // the glyph positions.
    if (text == nullptr || text[0] == '\0' || !std::isfinite(size) || !(size > 0.0f)) return;
    // Letter spacing grows with the text: size 20 gives 1.2 units between glyphs. The recorded
    // width below uses the same spacing, so it matches what is drawn.
    const float spacing = 0.06f * size;
    // Recording comes before the batch gets its chance, so batched and direct text are both noted,
    // and the measuring is paid for only while a recorder is installed.
    if (detail::UiDrawRecording()) {
        const float width = MeasureTextEx(font, text, size, spacing).x;
        detail::RecordUiDraw(UiDrawKind::Text, text, Rectangle{position.x, position.y, width, size}, color);
    }
    // Testing sdf first means that text in an ordinary bitmap font never triggers the shader load.
    const bool shader = sdf && detail::SdfTextShaderReady();
    // True means the batch has taken the text, so drawing on would show it twice.
    if (TryHudBatchText(font, text, position, size, spacing, color, shader, textSharpness)) return;
    if (shader) {
        detail::UseSdfTextShader(textSharpness);
        DrawTextEx(font, text, position, size, spacing, color);
        EndShaderMode();
    } else {
        DrawTextEx(font, text, position, size, spacing, color);
    }
}

void UnloadSdfShader() {
    ReleaseHudBatch();
    if (sdfText.ready && IsWindowReady()) UnloadShader(sdfText.shader);
    else if (sdfText.ready) MemFree(sdfText.shader.locs);
    // Assigning a fresh record also clears attempted, which is what lets the next
    // SdfTextShaderReady call load again.
    sdfText = SdfTextShader{};
}

}  // namespace infra::ui
