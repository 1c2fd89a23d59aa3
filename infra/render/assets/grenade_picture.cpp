#include "infra/render/assets/grenade_picture.h"

#include <algorithm>
#include <cmath>

#include "infra/draw/hud_batch.h"
#include "infra/render/assets/colorway_palette.h"
#include "infra/render/state/render_state.h"
#include "raylib_core/rlgl.h"

namespace infra::ui {
namespace {

constexpr double kAnimationWrap = 4.0 * 3.14159265358979;
// The projectile shader's encoding of a grenade flying straight to the right.
constexpr Color kLevelFlight{77, 210, 128, 128};

void ShadedPass(const render_internal::EffectShaderBlock& block, float time, float pass, Rectangle source,
                Rectangle dest) {
    SetShaderValue(block.plasmaShader, block.plasmaTimeLocation, &time, SHADER_UNIFORM_FLOAT);
    SetShaderValue(block.plasmaShader, block.plasmaPassLocation, &pass, SHADER_UNIFORM_FLOAT);
    BeginShaderMode(block.plasmaShader);
    DrawTexturePro(block.whiteTexture, source, dest, Vector2{0.5f * dest.width, 0.5f * dest.height}, 0.0f,
                   kLevelFlight);
    EndShaderMode();
}

}  // namespace

void DrawGrenadePicture(Rectangle rect, application::Colorway colorway, double time) {
    const int family = colorway > 15 ? 0 : (int)colorway;
    const render_internal::EffectShaderBlock& block = render_internal::GetRenderState().effectShaders;
    if (block.plasmaReady) {
        const float k = std::min(rect.height / 50.0f, rect.width / 90.0f);
        if (!(k > 0.0f)) return;
        if (time < 0.0) time = GetTime();
        const float t = (float)std::fmod(time, kAnimationWrap);
        const Rectangle dest{rect.x + 0.5f * rect.width + 17.0f * k, rect.y + 0.5f * rect.height, 112.0f * k,
                             80.0f * k};
        // The shader picks the colourway from the source column.
        const Rectangle source{2.0f * (float)family, 0.0f, 2.0f, 2.0f};
        const bool batch = IsHudBatchActive();
        if (batch) EndHudBatch();
        // The body blends over what lies below while gathering coverage in
        // the alpha; the exhaust adds its light.
        rlSetBlendFactorsSeparate(RL_SRC_ALPHA, RL_ONE_MINUS_SRC_ALPHA, RL_ONE, RL_ONE_MINUS_SRC_ALPHA, RL_FUNC_ADD,
                                  RL_FUNC_ADD);
        BeginBlendMode(BLEND_CUSTOM_SEPARATE);
        ShadedPass(block, t, 0.0f, source, dest);
        EndBlendMode();
        BeginBlendMode(BLEND_ADDITIVE);
        ShadedPass(block, t, 1.0f, source, dest);
        EndBlendMode();
        if (batch) BeginHudBatch();
        return;
    }
    // Without the shader: a disc in the accent.
    DrawHudCircle(Vector2{rect.x + 0.5f * rect.width, rect.y + 0.5f * rect.height},
                  0.18f * std::min(rect.width, rect.height), render_internal::GetColorwayPalette(family).accent);
}

}  // namespace infra::ui
