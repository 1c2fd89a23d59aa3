/*
 * Loads a fragment shader that masks the fire bed of the arena poster, and redraws just that part
 * of the poster through it. The shader lives in one file-wide variable whose id 0 means not
 * loaded, which makes loading and unloading repeatable. Placement is computed apart from drawing
 * and yields nothing when the bed lies outside the visible part.
 */
#include "infra/render/assets/arena_poster_brazier.h"

#include <algorithm>

#include "infra/render/assets/main_menu_assets.h"
#include "raylib_core/rlgl.h"
#include "infra/files/data_folders.h"

namespace infra::render_internal {

namespace {

constexpr const char* kPosterFireShaderPath = "assets/ui/play_menu/ziv5-poster-fire.frag";

Shader skyMask{};

}  // namespace

void LoadArenaPosterBrazierMask() { LoadArenaPosterBrazierMaskFrom("."); }

void LoadArenaPosterBrazierMaskFrom(const std::string& root) {
    if (skyMask.id != 0) return;
    const std::string path = DataFile((root.empty() ? std::string() : root + "/") + kPosterFireShaderPath);
    if (!FileExists(path.c_str())) return;
    Shader shader = LoadShader(nullptr, path.c_str());
    // On a failed compile raylib hands back its default shader with a non-zero id, so testing for
    // 0 alone would take the failure for a loaded mask.
    if (shader.id == 0 || shader.id == rlGetShaderIdDefault()) return;
    skyMask = shader;
}

void UnloadArenaPosterBrazierMask() {
    if (skyMask.id != 0) UnloadShader(skyMask);
    skyMask = Shader{};
}

bool ArenaPosterBrazierReady() { return skyMask.id != 0 && HomeBrazierReady(); }

std::optional<ArenaPosterFireBedQuad> PlaceArenaPosterFireBed(Texture2D poster, Rectangle source,
                                                              Rectangle destination) {
    const float w = (float)poster.width, h = (float)poster.height;
    // The bed is given in the poster's reference size and scaled to the real texture: at half the
    // width, its x and width halve.
    const Rectangle bed{kArenaPosterFireBed.x * w / kArenaPosterWidth, kArenaPosterFireBed.y * h / kArenaPosterHeight,
                        kArenaPosterFireBed.width * w / kArenaPosterWidth,
                        kArenaPosterFireBed.height * h / kArenaPosterHeight};
    const float left = std::max(bed.x, source.x);
    const float top = std::max(bed.y, source.y);
    const float right = std::min(bed.x + bed.width, source.x + source.width);
    const float bottom = std::min(bed.y + bed.height, source.y + source.height);
    // Written as a negation so that NaN is refused too. Passing also proves the source sides
    // positive, which the divisions below rely on.
    if (!(right - left > 0.0f) || !(bottom - top > 0.0f)) return std::nullopt;
    const float kx = destination.width / source.width;
    const float ky = destination.height / source.height;
    ArenaPosterFireBedQuad quad;
    quad.source = Rectangle{left, top, right - left, bottom - top};
    // With a 400 wide source drawn 200 wide, a bed starting 100 into the source lands 50 right of
    // the destination's edge.
    quad.destination = Rectangle{destination.x + (left - source.x) * kx, destination.y + (top - source.y) * ky,
                                 (right - left) * kx, (bottom - top) * ky};
    return quad;
}

void DrawArenaPosterFireBed(Texture2D poster, Rectangle source, Rectangle destination) {
    const std::optional<ArenaPosterFireBedQuad> quad = PlaceArenaPosterFireBed(poster, source, destination);
    if (!quad) return;
    BeginShaderMode(skyMask);
    DrawTexturePro(poster, quad->source, quad->destination, Vector2{0.0f, 0.0f}, 0.0f, WHITE);
    EndShaderMode();
}

}  // namespace infra::render_internal
