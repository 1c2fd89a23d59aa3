/*
 * Fits HUD and match texts to a width, formats the match clock and draws the HUD panel and the aim
 * reticle. Text is measured first, cut or shrunk to its box, and only then placed and drawn. The
 * reticle has three ways out: the HUD batch, a quad with its own shader, or plain raylib shapes
 * when that shader did not build. The state kept between calls is the reticle record, which is
 * filled by one build attempt and emptied by UnloadAimReticle.
 */
#include "infra/draw/hud_text.h"

#include <cmath>
#include <cstdio>

#include "application/client/i18n/format.h"
#include "application/i18n.h"
#include "infra/draw/hud_batch.h"
#include "infra/draw/sdf_box.h"
#include "infra/draw/ui_draw_recorder.h"
#include "infra/draw/ui_text.h"
#include "raylib_core/rlgl.h"

namespace infra::ui {

namespace {

using application::client::i18n::Translate;

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // U+2026
constexpr unsigned long long kMinute = 60000ULL;
constexpr unsigned long long kHour = 3600000ULL;
// The shader multiplies its UVs by the same 32, so one shader unit is one unit of the quad; change
// both together.
constexpr float kReticleQuad = 32.0f;

float MeasuredWidth(const std::string& text, float size) { return MeasureUiText(text.c_str(), size).x; }

// The reticle's own shader, for when no batch records it.
struct ReticleShader {
    Shader shader{};
    // Stays true after a failed build, so a broken shader is not compiled again on every frame.
    bool attempted = false;
};
ReticleShader reticle;

// Works with signed distances from the quad's centre. The ring is 8.65 ± 0.65, so it spans radii
// 8.0 to 9.3; abs(p) folds the four arms onto two segments from 2.4 to 5.2. The halo is the same
// shape grown by 1.15, and what it adds outside the light part becomes the dark outline.
const char kReticleShader[] = R"(#version 330
in vec2 fragTexCoord;
out vec4 finalColor;
float segmentDistance(vec2 p, vec2 a, vec2 b) {
    vec2 pa = p - a, ba = b - a;
    return length(pa - ba * clamp(dot(pa, ba) / dot(ba, ba), 0.0, 1.0));
}
void main() {
    vec2 p = (fragTexCoord - 0.5) * 32.0;
    float ring = abs(length(p) - 8.65) - 0.65;
    vec2 q = abs(p);
    float arms = min(segmentDistance(q, vec2(2.4, 0.0), vec2(5.2, 0.0)), segmentDistance(q, vec2(0.0, 2.4), vec2(0.0, 5.2))) - 0.55;
    float d = min(ring, arms);
    float aa = max(fwidth(d) * 0.6, 0.55);
    float cover = 1.0 - smoothstep(-aa, aa, d);
    float halo = 1.0 - smoothstep(-aa, aa, d - 1.15);
    float foreground = cover * 0.98;
    float outline = max(0.0, halo - cover) * 0.8;
    float alpha = foreground + outline;
    vec3 colour = (vec3(0.94, 0.99, 1.0) * foreground + vec3(0.015, 0.03, 0.05) * outline) / max(alpha, 0.00001);
    finalColor = vec4(colour, alpha);
}
)";

// One textured quad over the default texture, corners top-left, bottom-left,
// bottom-right, top-right, UVs (0, 0) to (1, 1).
void ShaderQuad(Shader shader, Rectangle r) {
    BeginShaderMode(shader);
    rlSetTexture(rlGetTextureIdDefault());
    rlBegin(RL_QUADS);
    rlColor4ub(255, 255, 255, 255);
    rlNormal3f(0.0f, 0.0f, 1.0f);
    rlTexCoord2f(0.0f, 0.0f);
    rlVertex2f(r.x, r.y);
    rlTexCoord2f(0.0f, 1.0f);
    rlVertex2f(r.x, r.y + r.height);
    rlTexCoord2f(1.0f, 1.0f);
    rlVertex2f(r.x + r.width, r.y + r.height);
    rlTexCoord2f(1.0f, 0.0f);
    rlVertex2f(r.x + r.width, r.y);
    rlEnd();
    rlSetTexture(0);
    EndShaderMode();
}

}  // namespace

// Removes one code point at a time from the end and measures again with the ellipsis, so a long
// text costs one measure per dropped code point.
std::string FitHudText(std::string_view text, float size, float maxWidth) {
    // Written as a negated comparison so that a NaN width is refused too.
    if (!(maxWidth > 0.0f)) return std::string();
    std::string whole(text);
    if (MeasuredWidth(whole, size) <= maxWidth) return whole;
    if (MeasuredWidth(std::string(kEllipsis), size) > maxWidth) return std::string();
    std::string rest = whole;
    while (!rest.empty()) {
        // Whole code points only: drop continuation bytes with their lead byte.
        size_t cut = rest.size() - 1;
        while (cut > 0 && (static_cast<unsigned char>(rest[cut]) & 0xC0) == 0x80) --cut;
        // For "Cœ" (43 C5 93) the cut starts at 93, a continuation byte, steps back to C5 and
        // leaves "C".
        rest.resize(cut);
        if (MeasuredWidth(rest + std::string(kEllipsis), size) <= maxWidth) break;
    }
    // When the loop empties the text, this is the ellipsis alone, which was already found to fit.
    return rest + std::string(kEllipsis);
}

void DrawHudTextIn(std::string_view text, Rectangle box, float size, Color color, bool alignRight) {
    if (!(box.width > 0.0f) || !(box.height > 0.0f)) return;
    const std::string fitted = FitHudText(text, size, box.width);
    const float offset = alignRight ? box.width - MeasuredWidth(fitted, size) : 0.0f;
    // Batched text would be drawn at the flush, after the scissor is gone.
    EndHudBatch();
    BeginScissorMode((int)std::floor(box.x), (int)std::floor(box.y), (int)std::ceil(box.width),
                     (int)std::ceil(box.height));
    // Vertical centring takes the font size as the line's height: size 20 in a box 30 high starts
    // 5 below its top.
    DrawUiText(fitted.c_str(), Vector2{box.x + offset, box.y + (box.height - size) * 0.5f}, size, color);
    EndScissorMode();
}

// Only the fill follows alpha; the border keeps its own 235, so a surface with alpha 0 still shows
// its outline. Equal fill ends make the gradient flat.
void DrawHudSurface(Rectangle rect, unsigned char alpha) {
    Modifier modifier;
    modifier.fill = Color{17, 20, 33, alpha};
    modifier.fillEnd = modifier.fill;
    modifier.gradientAngle = 0.0f;
    const Color border{61, 69, 90, 235};
    modifier.borderTop = modifier.borderRight = modifier.borderBottom = modifier.borderLeft = border;
    modifier.borderWidths = {1.0f, 1.0f, 1.0f, 1.0f};
    DrawSdfBox(rect, modifier, false);
}

// Each part is truncated, not rounded: 3599999 ms gives 59:59, and 3725000 ms gives 1:02:05.
std::string MatchClock(unsigned long long ms) {
    namespace i18n = application::client::i18n;
    char buffer[64];
    if (ms < kHour) {
        i18n::FormatTranslated(buffer, sizeof buffer, "%02llu:%02llu", ms / kMinute, (ms / 1000ULL) % 60ULL);
    } else {
        i18n::FormatTranslated(buffer, sizeof buffer, "%llu:%02llu:%02llu", ms / kHour, (ms / kMinute) % 60ULL,
                               (ms / 1000ULL) % 60ULL);
    }
    return std::string(buffer);
}

void MatchCentered(const char* text, Rectangle box, float size, Color color, bool bold) {
    const float width = MeasureMenuText(text, size, bold, 0.025f).x;
    // One proportional shrink: 240 wide in a box of 200 turns size 24 into 20. The text is
    // measured again below because the centring needs the final size.
    if (width > box.width && width > 0.0f) size *= box.width / width;
    const Vector2 measured = MeasureMenuText(text, size, bold, 0.025f);
    // A named object, so that its scope lasts until after the draw; a temporary would end on this
    // line.
    const infra::ui::detail::FittedBoxScope fitted(box);
    DrawMenuText(text,
                 Vector2{box.x + (box.width - measured.x) * 0.5f, box.y + (box.height - measured.y) * 0.5f}, size,
                 color, bold, false, 0.025f);
}

// Without a window it returns before marking the attempt, so a later call can still build the
// shader.
void WarmAimReticle() {
    if (reticle.attempted || !IsWindowReady()) return;
    reticle.attempted = true;
    Shader shader = LoadShaderFromMemory(nullptr, kReticleShader);
    // A failed build hands back the default shader with its own location table, which is not ours to free.
    if (shader.id != 0 && shader.id != rlGetShaderIdDefault()) reticle.shader = shader;
}

void DrawAimReticle(core::Vec2 p) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
    WarmAimReticle();
    const Vector2 centre{p.x, p.y};
    if (reticle.shader.id != 0) {
        // The batch is asked only once the reticle's own shader has built; otherwise the shapes
        // below are used.
        if (TryHudBatchReticle(centre)) return;
        const float half = kReticleQuad * 0.5f;
        ShaderQuad(reticle.shader, Rectangle{centre.x - half, centre.y - half, kReticleQuad, kReticleQuad});
        return;
    }
    EndHudBatch();
    const Color light{239, 252, 255, 250};
    // Same radii as the shader's ring; a half angle of PI closes the full circle.
    DrawExpressionRing(centre, 8.0f, 9.3f, ExpressionPaint{light, light, Color{5, 10, 16, 220}, 1.15f}, 0.0f, PI);
    // Each sign gives one horizontal and one vertical arm. With s = 1 the arm runs from 3.8 - 1.4
    // = 2.4 to 5.2, as in the shader.
    for (float s : {-1.0f, 1.0f}) {
        DrawRectangleRounded(Rectangle{centre.x + 3.8f * s - 1.4f, centre.y - 0.65f, 2.8f, 1.3f}, 1.0f, 8, light);
        DrawRectangleRounded(Rectangle{centre.x - 0.65f, centre.y + 3.8f * s - 1.4f, 1.3f, 2.8f}, 1.0f, 8, light);
    }
}

// Deleting the program needs the window's GL context; without one, just the location array in main
// memory is freed. The reset also clears the attempt, so the reticle can be built again for a new
// window.
void UnloadAimReticle() {
    if (reticle.shader.id != 0 && IsWindowReady()) UnloadShader(reticle.shader);
    else if (reticle.shader.id != 0) MemFree(reticle.shader.locs);
    reticle = ReticleShader{};
}

const char* ExpressionName(application::Emote emote) {
    switch (emote) {
    case 1: return Translate("Sourire");
    case 2: return Translate("Cœur");
    case 3: return Translate("Fête");
    case 4: return Translate("Bravo");
    case 5: return Translate("Surprise");
    case 6: return "GG";
    case 7: return "EZ";
    case 8: return "^ ^";
    case 9: return Translate("Victoire");
    case 10: return Translate("Salto arrière");
    case 11: return Translate("Grand écart");
    case 12: return Translate("Glissade");
    // Also reached by 0 and by numbers without a case.
    default: return Translate("ÉMOTES");
    }
}

std::string HudDisplayText(std::string_view text) {
    std::string shown(text);
    for (char& c : shown) {
        // The unsigned cast matters: where char is signed, the bytes of "é" would be negative,
        // pass the < 0x20 test and turn into spaces.
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) c = ' ';
    }
    return shown;
}

}  // namespace infra::ui
