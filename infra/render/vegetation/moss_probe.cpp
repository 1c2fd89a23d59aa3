/*
 * Measures moss on the GPU and hands the pixels to the CPU. OpenMossProbe builds the mask-free
 * program and its grid; a pass then runs BeginProbePass, a DrawProbeCell per spot and
 * EndProbePass, which returns the whole grid as one image. Readers test a cell with
 * ProbeCellInside before they fetch its pixels. CloseMossProbe releases the GPU objects and resets
 * the handles.
 */
#include "infra/render/vegetation/moss_probe.h"

#include <string>

#include "infra/render/vegetation/vegetation_target.h"
#include "raylib_core/rlgl.h"

namespace infra::render_internal {

bool OpenMossProbe(MossProbe& probe) {
    probe = MossProbe{};
    std::string source;
    if (!MossProbeSource(MossFragmentSource(), source)) return false;
    const Shader shader = LoadShaderFromMemory(nullptr, source.c_str());
    // raylib hands back its shared default shader when compiling fails, so that id counts as a
    // failure too and must not be unloaded.
    if (shader.id == 0 || shader.id == rlGetShaderIdDefault()) return false;
    probe.grid = Target(kProbeGridWidth, kProbeGridHeight, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
    if (probe.grid.id == 0) {
        UnloadShader(shader);
        return false;
    }
    probe.shader = shader;
    probe.at = LocateMoss(shader);
    return true;
}

void CloseMossProbe(MossProbe& probe) {
    // Flush first: queued quads may still refer to the texture and shader deleted below.
    rlDrawRenderBatchActive();
    if (probe.grid.id != 0) {
        rlUnloadFramebuffer(probe.grid.id);
        rlUnloadTexture(probe.grid.texture.id);
    }
    if (probe.shader.id != 0 && probe.shader.id != rlGetShaderIdDefault()) UnloadShader(probe.shader);
    probe = MossProbe{};
}

void BeginProbePass(const MossProbe& probe, const VegetationRules& rules) {
    vegetation::TargetMode(probe.grid, kProbeGridWidth, kProbeGridHeight);
    // Clearing obeys the scissor rectangle, so a leftover one would keep old pixels in part of the
    // grid.
    rlDisableScissorTest();
    ClearBackground(BLANK);
    // A plain overwrite: the grid keeps the moss exactly as the shader computed it.
    rlSetBlendFactorsSeparate(RL_ONE, RL_ZERO, RL_ONE, RL_ZERO, RL_FUNC_ADD, RL_FUNC_ADD);
    rlSetBlendMode(RL_BLEND_CUSTOM_SEPARATE);
    BeginShaderMode(probe.shader);
    SetMossLook(probe.shader, probe.at, rules);
}

void DrawProbeCell(const MossProbe& probe, Texture2D texture, const MossSupportSelection& selection,
                   Rectangle window, size_t cell) {
    const Rectangle destination{static_cast<float>(ProbeCellX(cell)), static_cast<float>(ProbeCellY(cell)),
                                static_cast<float>(kProbeCell), static_cast<float>(kProbeCell)};
    DrawMoss(probe.shader, probe.at, texture, selection, window, destination);
}

Image EndProbePass(const MossProbe& probe) {
    EndShaderMode();
    rlDrawRenderBatchActive();
    rlSetBlendMode(RL_BLEND_ALPHA);
    EndTextureMode();
    Image image = LoadImageFromTexture(probe.grid.texture);
    if (image.data != nullptr) {
        // OpenGL returns the bottom row first; the flip makes row 0 the top that ProbeCellY counts
        // from.
        ImageFlipVertical(&image);
        ImageFormat(&image, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
    }
    return image;
}

// Cell 2303 ends at (448, 252) and fits the 512 x 256 grid; cell 2304 starts at y = 252 and would
// end at 259, so it is refused.
bool ProbeCellInside(const Image& image, size_t cell) {
    const int x = ProbeCellX(cell);
    const int y = ProbeCellY(cell);
    return image.data != nullptr && image.format == PIXELFORMAT_UNCOMPRESSED_R8G8B8A8 &&
           x + kProbeCell <= image.width && y + kProbeCell <= image.height;
}

unsigned int ProbePixel(const Image& image, int x, int y) {
    const unsigned char* p = static_cast<const unsigned char*>(image.data) + (static_cast<size_t>(y) * image.width + x) * 4;
    return static_cast<unsigned int>(p[0]) | static_cast<unsigned int>(p[1]) << 8 |
           static_cast<unsigned int>(p[2]) << 16 | static_cast<unsigned int>(p[3]) << 24;
}

}  // namespace infra::render_internal
