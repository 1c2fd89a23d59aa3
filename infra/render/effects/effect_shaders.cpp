/*
 * Builds the fragment programs for explosions, rockets and smoke, together with a white texture,
 * and records in one block of the render state which of them can be used. Loading writes the
 * palette functions into the rocket and smoke texts, compiles them, looks up their uniforms and
 * sets the ready flags. Unloading frees the block and resets it, which lets a later load run
 * again. Both need a live graphics context.
 */
#include "infra/render/effects/effect_shaders.h"

#include <array>
#include <charconv>
#include <cstring>

#include "infra/render/assets/colorway_palette.h"
#include "infra/render/effects/explosion_instances.h"
#include "infra/render/effects/projectile_rockets.h"
#include "infra/render/effects/smoke_trails.h"
#include "infra/render/effects/surface_impact_chips.h"
#include "infra/render/state/render_state.h"
#include "raylib_core/rlgl.h"

namespace infra::render_internal {
namespace {

constexpr int kColorways = 16;

// shape = floor(u): 0 round mote, 1 diamond mote, 2 diamond with a star,
// 3 and above the flash with its white-hot heart, halo and rays.
constexpr const char* kExplosionSource = R"(#version 330
#define FRAGOUT finalColor
in vec2 fragTexCoord;
in vec4 fragColor;
out vec4 finalColor;
void main() {
    float shape = floor(fragTexCoord.x);
    vec2 p = vec2(fract(fragTexCoord.x), fragTexCoord.y) * 2.0 - 1.0;
    float r = length(p);
    float diamond = abs(p.x) + abs(p.y);
    float nearAxis = min(abs(p.x), abs(p.y));
    float farAxis = max(abs(p.x), abs(p.y));
    float a = fragColor.a;
    vec3 rgb = fragColor.rgb;
    if (shape > 2.5) {
        float heart = 1.0 - smoothstep(0.02, 0.44, r);
        float halo = pow(max(0.0, 1.0 - r), 4.0) * 0.20;
        float rays = (1.0 - smoothstep(0.025, 0.075, nearAxis)) * (1.0 - smoothstep(0.12, 0.70, farAxis));
        float alpha = a * (heart * 0.76 + halo + rays * 0.14);
        if (alpha < 0.003) discard;
        FRAGOUT = vec4(mix(rgb, vec3(1.0), heart * 0.45), alpha);
        return;
    }
    float core = 1.0 - smoothstep(0.04, 0.28, r);
    float mote = 1.0 - smoothstep(0.10, 0.48, shape > 0.5 ? diamond : r);
    float glow = pow(max(0.0, 1.0 - r), 4.0) * 0.19;
    float star = (1.0 - smoothstep(0.015, 0.045, nearAxis)) * (1.0 - smoothstep(0.12, 0.63, farAxis));
    float alpha = a * max(mote * 0.72 + glow, shape > 1.5 ? star * 0.35 : 0.0);
    if (alpha < 0.003) discard;
    FRAGOUT = vec4(mix(rgb, mix(rgb, vec3(1.0), 0.5), core), alpha);
}
)";

// to_chars writes no terminating zero, so the text ends at the returned pointer. Sixteen
// characters hold any 32-bit int, which needs 11 at most with its sign.
void AppendInteger(std::string& out, int value) {
    std::array<char, 16> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    out.append(buffer.data(), result.ptr);
}

// Six decimals, as C's "%f" prints them in the C locale, whatever the process's locale.
void AppendFixed(std::string& out, float value) {
    std::array<char, 32> buffer{};
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, 6);
    out.append(buffer.data(), result.ptr);
}

// Writes a GLSL function as a chain of tests with bounds halfway between ids, so a float id that
// is slightly off still picks its own entry: 2.0 fails id<0.500000 and id<1.500000 and returns at
// id<2.500000. An id below 0 gets entry 0, and one from 15.5 up gets the fixed colour after the
// chain.
template <typename Pick>
void AppendPaletteFunction(std::string& out, const char* name, Pick pick) {
    out += "vec3 ";
    out += name;
    out += "(float id) {\n";
    for (int j = 0; j < kColorways; ++j) {
        const Color c = pick(GetColorwayPalette(j));
        out += "if(id<";
        AppendFixed(out, static_cast<float>(j) + 0.5f);
        out += ")return vec3(";
        AppendInteger(out, c.r);
        out += ".0,";
        AppendInteger(out, c.g);
        out += ".0,";
        AppendInteger(out, c.b);
        out += ".0)/255.0;\n";
    }
    out += "return vec3(47.0,233.0,243.0)/255.0;\n}\n";
}

bool LoadedTexture(const Texture2D& texture) { return texture.id != 0; }

}  // namespace

const char* ExplosionProgramSource() { return kExplosionSource; }

// raylib hands back its default program when a fragment stage fails to compile, so a nonzero id
// alone does not prove success.
bool IsEffectProgramValid(const Shader& shader) { return shader.id != 0 && shader.id != rlGetShaderIdDefault(); }

// A source without the marker comes back unchanged. GLSL needs a function declared before its
// first use, so the marker has to stand above the code that calls the palette.
std::string WithCosmeticPalette(const char* source) {
    std::string text = source;
    const size_t at = text.find(kColorwayPaletteMarker);
    if (at == std::string::npos) return text;
    std::string palette;
    AppendPaletteFunction(palette, "cosmeticAccent", [](const ColorwayPalette& p) { return p.accent; });
    AppendPaletteFunction(palette, "cosmeticArmor", [](const ColorwayPalette& p) { return p.armor; });
    AppendPaletteFunction(palette, "cosmeticMetal", [](const ColorwayPalette& p) { return p.metal; });
    text.replace(at, std::strlen(kColorwayPaletteMarker), palette);
    return text;
}

void LoadExplosionShader(RenderState& state) {
    EffectShaderBlock& block = state.effectShaders;
    if (block.loaded) return;
    // Set before any work, so a failed build is not tried again on later calls, only after an
    // unload.
    block.loaded = true;
    block.explosionShader = LoadShaderFromMemory(nullptr, kExplosionSource);
    block.plasmaShader = LoadShaderFromMemory(nullptr, WithCosmeticPalette(RocketProgramSource()).c_str());
    block.smokeShader = LoadShaderFromMemory(nullptr, WithCosmeticPalette(SmokeProgramSource()).c_str());
    // The explosion program never samples this texture; drawing with it supplies the texture
    // coordinates that carry the shape and the place within the quad.
    Image white = GenImageColor(2, 2, WHITE);
    block.whiteTexture = LoadTextureFromImage(white);
    UnloadImage(white);
    const bool texture = LoadedTexture(block.whiteTexture);
    if (IsEffectProgramValid(block.explosionShader)) block.explosionReady = texture;
    // A uniform that is not active in the program has location -1, so this one counts as ready
    // only when both its time and its pass can be set.
    if (IsEffectProgramValid(block.plasmaShader)) {
        block.plasmaTimeLocation = GetShaderLocation(block.plasmaShader, "u_time");
        block.plasmaPassLocation = GetShaderLocation(block.plasmaShader, "u_pass");
        block.plasmaReady = texture && block.plasmaTimeLocation >= 0 && block.plasmaPassLocation >= 0;
    }
    // Pass 0 and pass 1 also get a program each. One that fails leaves its slot as it was and does
    // not take back plasmaReady.
    if (block.plasmaReady) {
        for (int pass = 0; pass < 2; ++pass) {
            const std::string text = WithCosmeticPalette(RocketPassProgramSource(pass).c_str());
            Shader single = LoadShaderFromMemory(nullptr, text.c_str());
            if (!IsEffectProgramValid(single)) continue;
            // The hulls do not move with time: their program has no "u_time".
            block.plasmaPassShaders[static_cast<size_t>(pass)] = single;
            block.plasmaPassTimeLocations[static_cast<size_t>(pass)] = GetShaderLocation(single, "u_time");
        }
    }
    if (IsEffectProgramValid(block.smokeShader)) {
        block.smokeTimeLocation = GetShaderLocation(block.smokeShader, "u_time");
        block.smokeReady = block.smokeTimeLocation >= 0 && texture;
    }
    if (!block.explosionReady || !block.plasmaReady || !block.smokeReady) {
        TraceLog(LOG_WARNING, "%s", kEffectShaderWarning);
    }
}

void UnloadExplosionShader(RenderState& state) {
    UnloadSurfaceImpactGpu(state.surfaceImpactGpu);
    EffectShaderBlock& block = state.effectShaders;
    for (Shader* shader : {&block.explosionShader, &block.plasmaShader, &block.smokeShader,
                           &block.plasmaPassShaders[0], &block.plasmaPassShaders[1]}) {
        // The check skips slots that were never filled, and raylib's default program, which
        // belongs to raylib itself.
        if (IsEffectProgramValid(*shader)) UnloadShader(*shader);
    }
    if (LoadedTexture(block.whiteTexture)) UnloadTexture(block.whiteTexture);
    // Clears the freed ids as well as the loaded flag, so a second unload finds nothing in the
    // block to free.
    block = EffectShaderBlock{};
}

void DrawExplosionQuads(RenderState& state, const Rectangle& view, float /*unused*/) {
    DrawExplosionInstances(state, view, state.projectileEffects.explosions);
}

}  // namespace infra::render_internal
