/*
 * Draws the home picture through a shader that takes the time and a flickering light level, then
 * puts the menu brazier and the tint over it. The shader and its two uniform locations are shared
 * state, set together by the loader and cleared together by the unloader. DrawHomeScenery falls
 * back in steps: a plain quad without the shader, the shader with no light without the brazier,
 * and otherwise the full picture.
 */
#include "infra/render/assets/home_scenery.h"

#include <cmath>
#include <cstdint>

#include "infra/render/assets/main_menu_assets.h"
#include "raylib_core/rlgl.h"
#include "infra/files/data_folders.h"

namespace infra::render_internal {

namespace {

constexpr const char* kSceneryShaderPath = "assets/ui/main_menu/ziv5-home.frag";

Shader sceneryShader{};
int timeLocation = -1;
int brazierLocation = -1;

// Mixes the bits of a lattice index and a seed into a repeatable value from 0 up to but not
// including 1. The final value has 24 bits, which a float holds exactly.
float NoiseHash(std::uint32_t i, std::uint32_t seed) {
    std::uint32_t v = i ^ seed ^ (i >> 16);
    v *= 0x7FEB352Du;
    v ^= v >> 15;
    v *= 0x846CA68Bu;
    return (float)((double)((v >> 8) ^ (v >> 24)) * (1.0 / 16777216.0));
}

// One-dimensional value noise with smooth steps; the lattice index wraps
// modulo 2^32 so that negative and very large times stay defined.
float ValueNoise(double x, std::uint32_t seed) {
    const double cell = std::floor(x);
    // Casting a negative or oversized double to an unsigned integer is undefined, so the cell is
    // wrapped first. For x = -0.25 the cell -1 becomes 4294967295, and i + 1 wraps to 0, which
    // joins it to the cell that starts at x = 0.
    double wrapped = std::fmod(cell, 4294967296.0);
    if (wrapped < 0.0) wrapped += 4294967296.0;
    const std::uint32_t i = (std::uint32_t)wrapped;
    const double f = x - cell;
    const double a = NoiseHash(i, seed);
    const double b = NoiseHash(i + 1u, seed);
    // The weight f * f * (3 - 2f) is flat at both ends, so the curve has no kinks at lattice
    // points; f = 0.75 gives 0.84375.
    return (float)(a + (b - a) * f * f * (3.0 - 2.0 * f));
}

// When a shader fails to compile, raylib returns its default shader, which must be neither kept
// nor unloaded here.
bool IsDefaultShader(const Shader& shader) { return shader.id == 0 || shader.id == rlGetShaderIdDefault(); }

void DrawPlain(Texture2D texture, Rectangle source, Rectangle destination, Color tint) {
    DrawTexturePro(texture, source, destination, Vector2{0.0f, 0.0f}, 0.0f, tint);
}

void SetSceneryUniforms(float time, float light) {
    SetShaderValue(sceneryShader, timeLocation, &time, SHADER_UNIFORM_FLOAT);
    SetShaderValue(sceneryShader, brazierLocation, &light, SHADER_UNIFORM_FLOAT);
}

}  // namespace

void LoadHomeSceneryShader() { LoadHomeSceneryShaderFrom("."); }

void LoadHomeSceneryShaderFrom(const std::string& root) {
    // A loaded shader stays, even for another root; unload it first to replace it.
    if (HomeSceneryReady()) return;
    const std::string path = DataFile((root.empty() ? std::string() : root + "/") + kSceneryShaderPath);
    if (!FileExists(path.c_str())) return;
    Shader shader = LoadShader(nullptr, path.c_str());
    if (IsDefaultShader(shader)) return;
    const int time = GetShaderLocation(shader, "sceneTime");
    const int light = GetShaderLocation(shader, "brazierLight");
    if (time < 0 || light < 0) {
        UnloadShader(shader);
        return;
    }
    // The shared state changes only after every check has passed, so HomeSceneryReady also vouches
    // for both locations.
    sceneryShader = shader;
    timeLocation = time;
    brazierLocation = light;
}

void UnloadHomeSceneryShader() {
    if (sceneryShader.id != 0) UnloadShader(sceneryShader);
    sceneryShader = Shader{};
    timeLocation = -1;
    brazierLocation = -1;
}

bool HomeSceneryReady() { return sceneryShader.id != 0; }

float HomeBrazierLightLevel(float time) {
    // An infinite or undefined time has no lattice cell to look up.
    if (!std::isfinite(time)) return 1.0f;
    const double t = time;
    // Each noise is stretched to -1 to 1, and each has its own seed so that the three do not move
    // together. The factors 4, 12 and 1.1 are lattice steps per second.
    const float slow = 2.0f * ValueNoise(4.0 * t, 0x8724u) - 1.0f;
    const float quick = 2.0f * ValueNoise(12.0 * t, 0x3FA2u) - 1.0f;
    const float drift = 2.0f * ValueNoise(1.1 * t, 0xB741u) - 1.0f;
    return 0.99f + 0.065f * slow + 0.02f * quick + 0.055f * drift;
}

HomeBrazierPlacement PlaceHomeBrazier(Texture2D texture, Rectangle source, Rectangle destination) {
    const Vector2 k{destination.width / source.width, destination.height / source.height};
    // Lets a texture of another size than the authored frame work: at half size, the base is
    // looked up at (784, 323.5) in texels. The source must have a width and height other than
    // zero.
    const Vector2 frame{(float)texture.width / kHomeArtworkWidth, (float)texture.height / kHomeArtworkHeight};
    HomeBrazierPlacement placement;
    placement.scale = Vector2{k.x * frame.x, k.y * frame.y};
    placement.origin = Vector2{destination.x + k.x * (kHomeBrazierBase.x * frame.x - source.x),
                               destination.y + k.y * (kHomeBrazierBase.y * frame.y - source.y)};
    return placement;
}

void DrawHomeScenery(Texture2D texture, Rectangle source, Rectangle destination, Rectangle view, float time,
                     bool animated, Color tint) {
    if (!animated || !HomeSceneryReady()) {
        DrawPlain(texture, source, destination, tint);
        return;
    }
    if (!HomeBrazierReady()) {
        BeginShaderMode(sceneryShader);
        SetSceneryUniforms(time, 0.0f);
        DrawPlain(texture, source, destination, tint);
        EndShaderMode();
        return;
    }
    BeginShaderMode(sceneryShader);
    SetSceneryUniforms(time, HomeBrazierLightLevel(time));
    // Drawn untinted because the tint follows below; using it here too would darken the picture
    // twice.
    DrawPlain(texture, source, destination, WHITE);
    EndShaderMode();

    const HomeBrazierPlacement brazier = PlaceHomeBrazier(texture, source, destination);
    DrawMenuBrazier(brazier.origin, brazier.scale, view, time);

    // The tint darkens the picture and its fire alike, so it goes on last.
    if (tint.r != 255 || tint.g != 255 || tint.b != 255) {
        BeginBlendMode(BLEND_MULTIPLIED);
        DrawRectangleRec(destination, tint);
        EndBlendMode();
    }
}

}  // namespace infra::render_internal
