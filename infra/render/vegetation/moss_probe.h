#pragma once

// The probe grid of the moss shader: one 7 x 7 pixel cell per measured spot,
// drawn with the probe variant of the moss program (no terrain mask) and read
// back in one piece. Shared by the accent root filter and the foot probe.

#include <cstddef>

#include "infra/render/vegetation/moss_shader.h"
#include "raylib_core/raylib.h"

namespace infra::render_internal {

struct VegetationRules;

// Cell k has its top-left pixel at ((k mod 64) x 7, (k div 64) x 7); (3, 3) is its centre.
inline constexpr int kProbeGridWidth = 512;
inline constexpr int kProbeGridHeight = 256;
inline constexpr int kProbeCell = 7;
inline constexpr int kProbeColumns = 64;
inline constexpr size_t kProbeGridCells = 64 * 36;

struct MossProbe {
    Shader shader{};
    MossLocations at;
    RenderTexture grid{};
};

// The probe program and grid; false (with nothing left open) when either fails.
bool OpenMossProbe(MossProbe& probe);
void CloseMossProbe(MossProbe& probe);

// Binds the cleared grid with overwrite blending and the probe program.
void BeginProbePass(const MossProbe& probe, const VegetationRules& rules);
// Draws the moss of the world area `window` into cell `cell`.
void DrawProbeCell(const MossProbe& probe, Texture2D texture, const MossSupportSelection& selection,
                   Rectangle window, size_t cell);
// Ends the pass and reads the grid back as RGBA8, top row first; no data on failure.
Image EndProbePass(const MossProbe& probe);

// The top-left pixel of a cell, and whether the cell lies whole in an RGBA8 image.
inline int ProbeCellX(size_t cell) { return static_cast<int>(cell % kProbeColumns) * kProbeCell; }
inline int ProbeCellY(size_t cell) { return static_cast<int>(cell / kProbeColumns) * kProbeCell; }
bool ProbeCellInside(const Image& image, size_t cell);
// Pixel (x, y) of an RGBA8 image as 0xAABBGGRR (red in the lowest byte).
unsigned int ProbePixel(const Image& image, int x, int y);
inline int ProbeAlpha(const Image& image, int x, int y) { return static_cast<int>(ProbePixel(image, x, y) >> 24); }

}  // namespace infra::render_internal
