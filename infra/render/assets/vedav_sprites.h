#pragma once
// The default robot's colour atlas: eight parts read from
// "assets/characters/vedav/atlas-v1.json" and "vedav-atlas-v1.png", copied
// once per colourway with the family's tint and, for the six body parts, six
// aura-mask frames, all packed into one texture.
#include <array>
#include <string>

#include "infra/render/state/render_assets.h"
#include "raylib_core/raylib.h"

namespace infra::render_internal {

inline constexpr int kVedavAtlasWidth = 4096;
inline constexpr char kVedavFolder[] = "assets/characters/vedav";

// The atlas file's name of each part, in part order.
const char* VedavPartName(int part);

// The colour atlas before upload; image is owned by the caller.
struct VedavAtlasImage {
    std::array<VedavRegion, kVedavPartCount> parts{};  // as read from the file
    std::array<std::array<Rectangle, kVedavPartCount>, kVedavColorwayCount> colorwayFrames{};
    std::array<std::array<Rectangle, kVedavAuraPartCount>, kVedavAuraFrameCount> auraFrames{};
    Image image{};
};

// Reads and checks the atlas file and its image in folder and builds the
// colour atlas. Throws std::runtime_error with a short message (or the JSON
// library's own exception) on the first fault.
VedavAtlasImage BuildVedavAtlasImage(const std::string& folder);

// One source pixel in the colour family's tint; colourway 0 and empty pixels
// come back unchanged.
Color TintVedavPixel(Color source, int colorway);

// Aura size of a part of the given source size: half resolution with a
// 32-pixel margin on every side.
int VedavAuraWidth(float sourceWidth);
int VedavAuraHeight(float sourceHeight);

// Writes the six aura-mask frames of the six body parts into atlas.
void GenerateVedavAuraFrames(Image& atlas, const Image& source, const VedavAtlasImage& layout);

// Loads the atlas once (nothing while loaded). A fault logs one "VEDAV: "
// warning and leaves the record empty.
void LoadVedavSprites(VedavSprites& sprites);
void LoadVedavSpritesFrom(VedavSprites& sprites, const std::string& folder);
// Uploads an atlas already built (nothing while loaded); its image stays the
// caller's, so one build can serve every window a process opens.
void LoadVedavSpritesFromAtlas(VedavSprites& sprites, const VedavAtlasImage& atlas);
void UnloadVedavSprites(VedavSprites& sprites);

}  // namespace infra::render_internal
