/*
 * Loads one square frame per rank tier into textures, indexed by tier, and frees them. Each tier
 * is handled on its own, so a failure leaves just its slot empty, and the loaded flag prevents a
 * second pass until an unload.
 */
#include "infra/render/assets/rank_frame_assets.h"

#include <array>
#include "infra/files/data_folders.h"

namespace infra::render_internal {
namespace {

constexpr int kLargestFrame = 512;

constexpr std::array<const char*, kRankTierCount> kFramePaths{
    "assets/ui/ranks/mercure-v1.png", "assets/ui/ranks/venus-v1.png",   "assets/ui/ranks/terre-v1.png",
    "assets/ui/ranks/mars-v1.png",    "assets/ui/ranks/jupiter-v1.png", "assets/ui/ranks/saturne-v1.png",
    "assets/ui/ranks/uranus-v1.png",  "assets/ui/ranks/neptune-v1.png", "assets/ui/ranks/eternel-v1.png",
    "assets/ui/ranks/transcendant-v1.png"};

}  // namespace

// Out-of-range tiers give an empty string rather than null, so the result can be used as a C
// string without a check.
const char* RankFramePath(int tier) {
    if (tier < 0 || tier >= kRankTierCount) return "";
    return kFramePaths[static_cast<size_t>(tier)];
}

void LoadRankFrameAssets(RankFrameAssets& frames) { LoadRankFrameAssetsFrom(frames, "."); }

void LoadRankFrameAssetsFrom(RankFrameAssets& frames, const std::string& root) {
    if (frames.loaded) return;
    frames.loaded = true;
    for (int tier = 0; tier < kRankTierCount; ++tier) {
        const std::string path = DataFile(root + "/" + kFramePaths[static_cast<size_t>(tier)]);
        Image image = LoadImage(path.c_str());
        // The width test is needed because 0 x 0 would pass as square. A 600 x 400 file is
        // refused, and the image is released on this path too.
        if (image.data == nullptr || image.width <= 0 || image.width != image.height) {
            UnloadImage(image);
            TraceLog(LOG_WARNING, "RANKS: Missing or nonsquare frame: %s", path.c_str());
            continue;
        }
        // Frames are only ever shrunk: 1024 becomes 512, while 300 stays 300. Being square, they
        // keep their proportions.
        if (image.width > kLargestFrame) ImageResize(&image, kLargestFrame, kLargestFrame);
        Texture2D texture = LoadTextureFromImage(image);
        UnloadImage(image);
        if (texture.id == 0) {
            TraceLog(LOG_WARNING, "RANKS: Frame upload failed: %s", path.c_str());
            continue;
        }
        GenTextureMipmaps(&texture);
        SetTextureFilter(texture, TEXTURE_FILTER_TRILINEAR);
        SetTextureWrap(texture, TEXTURE_WRAP_CLAMP);
        frames.frames[static_cast<size_t>(tier)] = texture;
    }
}

void UnloadRankFrameAssets(RankFrameAssets& frames) {
    for (Texture2D& texture : frames.frames) {
        if (texture.id != 0) UnloadTexture(texture);
    }
    // Clears the handles and the loaded flag together, so the next load starts afresh.
    frames = RankFrameAssets{};
}

}  // namespace infra::render_internal
