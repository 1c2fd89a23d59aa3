/*
 * Builds one atlas that holds every colourway of the robot's parts plus their aura frames, and
 * uploads it as a mipmapped texture. The JSON description is checked first, then the source
 * picture is loaded, all copies are packed into rows, and the tinted parts and generated auras are
 * written into their rectangles. Building works on CPU memory alone and reports faults by
 * throwing; the loader turns these into a logged warning and an emptied sprite set. Uploading is
 * separate, so an atlas image built earlier can be handed in.
 */
#include "infra/render/assets/vedav_sprites.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <vector>

#include "infra/render/assets/colorway_palette.h"
#include "infra/render/assets/skin_rigs.h"
#include "infra/files/data_folders.h"

namespace infra::render_internal {
namespace {

using nlohmann::json;

// The position in this list is the part's index everywhere, and the description must list its
// parts in the same order. The leading entries also line up with the aura shape table.
constexpr std::array<const char*, kVedavPartCount> kPartNames{"head",  "torso", "upper_arm", "forearm",
                                                              "thigh", "shin",  "launcher",  "hook"};
// The gap keeps texture filtering from mixing in neighbouring entries, also on the first smaller
// mipmap levels.
constexpr int kPackMargin = 16;
constexpr int kPackRowEnd = kVedavAtlasWidth - kPackMargin;
// The widest entry that still leaves the margin on both sides of a row.
constexpr int kWidestEntry = kPackRowEnd - kPackMargin;

struct Hsv {
    double h = 0.0;  // degrees, 0..360
    double s = 0.0;
    double v = 0.0;
};

// Takes channels from 0 to 1. Greys keep hue 0 and black keeps saturation 0, which avoids both
// divisions by zero. (0, 0.5, 1) has blue on top and gives 60 x (-0.5 + 4) = 210 degrees.
Hsv ToHsv(double r, double g, double b) {
    const double high = std::max({r, g, b});
    const double low = std::min({r, g, b});
    const double span = high - low;
    Hsv out;
    out.v = high;
    out.s = high > 0.0 ? span / high : 0.0;
    if (span > 0.0) {
        double h = 0.0;
        if (high == r) {
            h = 60.0 * std::fmod((g - b) / span, 6.0);
        } else if (high == g) {
            h = 60.0 * ((b - r) / span + 2.0);
        } else {
            h = 60.0 * ((r - g) / span + 4.0);
        }
        // Reds leaning to blue come out negative: (1, 0, 0.5) gives -30, which becomes 330.
        if (h < 0.0) h += 360.0;
        out.h = h;
    }
    return out;
}

void FromHsv(const Hsv& c, double& r, double& g, double& b) {
    // Accepts any finite hue, negative ones included, and yields the sector 0 to 6 of the colour
    // wheel.
    const double h = std::fmod(std::fmod(c.h, 360.0) + 360.0, 360.0) / 60.0;
    const double chroma = c.v * c.s;
    // The middle channel. At hue 210 the sector position is 3.5, so x is half the chroma and lands
    // in green beneath a full blue.
    const double x = chroma * (1.0 - std::fabs(std::fmod(h, 2.0) - 1.0));
    double r1 = 0.0, g1 = 0.0, b1 = 0.0;
    if (h < 1.0) {
        r1 = chroma, g1 = x;
    } else if (h < 2.0) {
        r1 = x, g1 = chroma;
    } else if (h < 3.0) {
        g1 = chroma, b1 = x;
    } else if (h < 4.0) {
        g1 = x, b1 = chroma;
    } else if (h < 5.0) {
        r1 = x, b1 = chroma;
    } else {
        r1 = chroma, b1 = x;
    }
    // Lifts all three channels equally so that the strongest one equals v.
    const double m = c.v - chroma;
    r = r1 + m;
    g = g1 + m;
    b = b1 + m;
}

Hsv HsvOf(Color c) { return ToHsv(c.r / 255.0, c.g / 255.0, c.b / 255.0); }

// Holds for hues down to -360, which is enough for the small shifts made by the tinting.
double Wrap360(double h) { return std::fmod(h + 360.0, 360.0); }

// Moves a byte towards a target given as 0 to 1: from 100 towards 0.8 (204) at weight 0.5 gives
// 152.
unsigned char Blend(unsigned char old, double target, double weight) {
    const double value = std::round(old + (target * 255.0 - old) * weight);
    return static_cast<unsigned char>(std::clamp(value, 0.0, 255.0));
}

// The thrown error passes through BuildVedavAtlasImage, so any image held there must be unloaded
// before calling this.
[[noreturn]] void Fail(const char* message) { throw std::runtime_error(message); }

bool Finite(double v) { return std::isfinite(v); }

// Checks one part before its numbers are used as pixel offsets. The rectangle is in source pixels,
// while root and tip are fractions from 0 to 1. Missing keys and wrong types throw from the JSON
// library.
VedavRegion ReadPart(const json& part, int index, double atlasWidth, double atlasHeight) {
    if (part.at("name").get<std::string>() != kPartNames[static_cast<size_t>(index)]) {
        Fail("Invalid Vedav part order");
    }
    // A rect that is no array fails in the JSON library's own element access.
    const json& rect = part.at("rect");
    const json& root = part.at("root");
    const json& tip = part.at("tip");
    const double x = rect.at(0).get<double>();
    const double y = rect.at(1).get<double>();
    const double w = rect.at(2).get<double>();
    const double h = rect.at(3).get<double>();
    const double rootX = root.at(0).get<double>();
    const double rootY = root.at(1).get<double>();
    const double tipX = tip.at(0).get<double>();
    const double tipY = tip.at(1).get<double>();
    for (double v : {x, y, w, h}) {
        if (!Finite(v) || v < 0.0) Fail("Invalid Vedav atlas coordinates");
    }
    for (double v : {rootX, rootY, tipX, tipY}) {
        if (!Finite(v) || v < 0.0 || v > 1.0) Fail("Invalid Vedav joint anchor");
    }
    if (!(w > 0.0 && h > 0.0) || x + w > atlasWidth || y + h > atlasHeight) Fail("Vedav part outside atlas");
    VedavRegion region;
    region.source = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(w), static_cast<float>(h)};
    region.root = {static_cast<float>(rootX), static_cast<float>(rootY)};
    region.tip = {static_cast<float>(tipX), static_cast<float>(tipY)};
    return region;
}

// One rectangle still to be placed; copy and part together select the slot its position is written
// back to.
struct PlacementEntry {
    bool aura = false;
    int copy = 0;  // colourway or aura frame
    int part = 0;
    int width = 0;  // packing width
    float height = 0.0f;
};

// Places every copy of every part in rows from the top-left corner; returns
// the image height the rows need.
int PackAtlas(VedavAtlasImage& atlas) {
    std::vector<PlacementEntry> entries;
    entries.reserve(kVedavColorwayCount * kVedavPartCount + kVedavAuraFrameCount * kVedavAuraPartCount);
    for (int c = 0; c < kVedavColorwayCount; ++c) {
        for (int k = 0; k < kVedavPartCount; ++k) {
            const Rectangle& s = atlas.parts[static_cast<size_t>(k)].source;
            // Packing steps in whole pixels, so the width is cut to an integer here, while the
            // stored rectangle keeps the source's own size.
            entries.push_back({false, c, k, static_cast<int>(s.width), s.height});
        }
    }
    for (int f = 0; f < kVedavAuraFrameCount; ++f) {
        for (int k = 0; k < kVedavAuraPartCount; ++k) {
            const Rectangle& s = atlas.parts[static_cast<size_t>(k)].source;
            entries.push_back({true, f, k, VedavAuraWidth(s.width), static_cast<float>(VedavAuraHeight(s.height))});
        }
    }
    // Tallest first by the height each copy really takes (an aura frame its
    // grown height), equal heights in their listed order: rows then waste
    // least. Where a copy lands is read back only through the rectangles
    // stored below, so no other order is owed to anything.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const PlacementEntry& a, const PlacementEntry& b) { return a.height > b.height; });
    int x = kPackMargin;
    int y = kPackMargin;
    int rowHeight = 0;
    for (const PlacementEntry& e : entries) {
        // Starts a new row when the entry would reach into the right margin. With x = 16 and a
        // width of 100, the next entry begins at 16 + 100 + 16 = 132.
        if (x + e.width > kPackRowEnd) {
            y += rowHeight + kPackMargin;
            x = kPackMargin;
            rowHeight = 0;
        }
        const Rectangle& s = atlas.parts[static_cast<size_t>(e.part)].source;
        if (e.aura) {
            atlas.auraFrames[static_cast<size_t>(e.copy)][static_cast<size_t>(e.part)] = {
                static_cast<float>(x), static_cast<float>(y), static_cast<float>(e.width), e.height};
        } else {
            atlas.colorwayFrames[static_cast<size_t>(e.copy)][static_cast<size_t>(e.part)] = {
                static_cast<float>(x), static_cast<float>(y), s.width, s.height};
        }
        x += e.width + kPackMargin;
        rowHeight = std::max(rowHeight, static_cast<int>(e.height));
    }
    // The last row has not been added to y yet, so its height and the bottom margin are added
    // here.
    return y + rowHeight + kPackMargin;
}

// Needs the rectangles from PackAtlas and both images as 8-bit RGBA.
void CopyTintedParts(Image& atlas, const Image& source, const VedavAtlasImage& layout) {
    const auto* src = static_cast<const Color*>(source.data);
    auto* dst = static_cast<Color*>(atlas.data);
    for (int c = 0; c < kVedavColorwayCount; ++c) {
        for (int k = 0; k < kVedavPartCount; ++k) {
            const Rectangle& s = layout.parts[static_cast<size_t>(k)].source;
            const Rectangle& d = layout.colorwayFrames[static_cast<size_t>(c)][static_cast<size_t>(k)];
            const int sx = static_cast<int>(s.x);
            const int sy = static_cast<int>(s.y);
            const int dx = static_cast<int>(d.x);
            const int dy = static_cast<int>(d.y);
            // Limits the copy to the pixels the source has to the right of and below the part's
            // corner.
            const int w = std::min(static_cast<int>(s.width), source.width - sx);
            const int h = std::min(static_cast<int>(s.height), source.height - sy);
            // The parts are flat fills and shading that changes down a part,
            // so a row repeats its colours: each run is tinted once. Every
            // pixel through HSV was most of the time the game took to load
            // its art.
            for (int j = 0; j < h; ++j) {
                const Color* from = src + static_cast<size_t>(sy + j) * static_cast<size_t>(source.width) + sx;
                Color* to = dst + static_cast<size_t>(dy + j) * static_cast<size_t>(atlas.width) + dx;
                for (int i = 0; i < w; ++i) {
                    const bool repeat = i > 0 && from[i].r == from[i - 1].r && from[i].g == from[i - 1].g &&
                                        from[i].b == from[i - 1].b && from[i].a == from[i - 1].a;
                    // Alpha takes part in the comparison because the tint passes it through. The
                    // first pixel of each row has no left neighbour and is always computed.
                    to[i] = repeat ? to[i - 1] : TintVedavPixel(from[i], c);
                }
            }
        }
    }
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) Fail("Missing Vedav atlas description");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

const char* VedavPartName(int part) {
    if (part < 0 || part >= kVedavPartCount) return "";
    return kPartNames[static_cast<size_t>(part)];
}

// Half the source size rounded up, plus 32 cells of halo on each side: 101 gives 51 + 64 = 115.
// The aura generator fills exactly this area, so both formulas must change together with its
// margin.
int VedavAuraWidth(float sourceWidth) { return (static_cast<int>(sourceWidth) + 1) / 2 + 64; }
int VedavAuraHeight(float sourceHeight) { return (static_cast<int>(sourceHeight) + 1) / 2 + 64; }

// Recolours by hue band: cool cyan tones follow the palette's accent, blue to violet its armor,
// and greys its metal, while other colours stay. Each result is blended with the source by a
// weight that reaches 0 at the band's edge or near black, which avoids hard seams. Alpha is never
// changed.
Color TintVedavPixel(Color source, int colorway) {
    if (colorway <= 0 || source.a == 0) return source;
    const ColorwayPalette& palette = GetColorwayPalette(colorway);
    const Hsv in = HsvOf(source);
    // Near-black pixels, up to about 33 of 255, keep their colour in every colourway.
    if (in.v <= 0.13) return source;
    Hsv out = in;
    double weight = 0.0;
    const bool saturated = in.s > 0.1;
    if (in.h >= 145.0 && in.h <= 215.0 && saturated) {
        const Hsv accent = HsvOf(palette.accent);
        // Keeps 35 percent of the source's distance from hue 182, so shading survives the change:
        // a hue of 202 lands 7 degrees past the accent.
        out.h = Wrap360((in.h - 182.0) * 0.35 + accent.h);
        // A source saturation of 0.806 receives exactly the accent's own; others scale in
        // proportion.
        out.s = std::clamp(in.s * accent.s / 0.806, 0.0, 1.0);
        // Fades in over 14 degrees at both ends of the band, so hue 152 is tinted by half and hue
        // 145 not at all.
        weight = std::min({1.0, (215.0 - in.h) / 14.0, (in.h - 145.0) / 14.0});
    } else {
        Hsv body;
        if (in.h > 215.0 && in.h < 310.0 && saturated) {
            body = HsvOf(palette.armor);
            // Hue variation nearly vanishes here: 285 ends up only 2 degrees past the armor hue.
            out.h = Wrap360(body.h + 0.08 * (in.h - 260.0));
        } else if ((in.h >= 145.0 && in.h <= 310.0 && !saturated) || ((in.h < 145.0 || in.h >= 310.0) && in.s <= 0.24)) {
            // Grey inside the cool band, or barely tinted anywhere else; a
            // saturated colour at the band's very end (hue 310) stays as drawn.
            body = HsvOf(palette.metal);
            out.h = body.h;
        } else {
            // Saturated warm and green tones belong to no palette entry and stay as drawn.
            return source;
        }
        out.s = std::clamp(0.8 * body.s + 0.2 * in.s, 0.0, 0.88);
        // A gamma above 1 brightens: v = 0.25 with gamma 2 becomes 0.5.
        out.v = std::pow(in.v, 1.0 / static_cast<double>(palette.gamma));
        // Smooth ramp from brightness 0.13 to 0.28, joining the untouched dark pixels without a
        // step; v = 0.205 gives t = 0.5 and weight 0.5.
        const double t = (in.v - 0.13) / 0.15;
        weight = t > 1.0 ? 1.0 : t * t * (3.0 - 2.0 * t);
    }
    double r = 0.0, g = 0.0, b = 0.0;
    FromHsv(out, r, g, b);
    return {Blend(source.r, r, weight), Blend(source.g, g, weight), Blend(source.b, b, weight), source.a};
}

// Throws on any fault. On success the caller owns the returned image and must unload it.
VedavAtlasImage BuildVedavAtlasImage(const std::string& folder) {
    const json doc = json::parse(ReadText(DataFile(folder + "/atlas-v1.json")));
    const json& schema = doc.at("schema");
    const json& parts = doc.at("parts");
    if (!schema.is_number() || schema.get<double>() != 1.0 || !parts.is_array() ||
        parts.size() != static_cast<size_t>(kVedavPartCount)) {
        Fail("Invalid Vedav atlas schema");
    }
    const int sourceWidth = doc.at("width").get<int>();
    const int sourceHeight = doc.at("height").get<int>();
    VedavAtlasImage atlas;
    for (int k = 0; k < kVedavPartCount; ++k) {
        atlas.parts[static_cast<size_t>(k)] = ReadPart(parts.at(static_cast<size_t>(k)), k, sourceWidth, sourceHeight);
    }

    // A part wider than a row would be written past the image's right edge.
    for (const VedavRegion& part : atlas.parts) {
        // The aura copy needs its own check because a narrow part grows: 100 pixels wide becomes
        // 50 + 64 = 114.
        if (static_cast<int>(part.source.width) > kWidestEntry || VedavAuraWidth(part.source.width) > kWidestEntry) {
            Fail("Vedav part outside atlas");
        }
    }

    Image source = LoadImage(DataFile(folder + "/vedav-atlas-v1.png").c_str());
    // The part rectangles were checked against the described size, so they hold for the picture
    // only if both sizes agree.
    if (source.data == nullptr || source.width != sourceWidth || source.height != sourceHeight) {
        UnloadImage(source);
        Fail("Missing or mismatched Vedav atlas image");
    }
    // The tinting and aura code read the pixels as Color, whatever format the file was stored in.
    ImageFormat(&source, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);

    // Packing comes first because it decides both the image height and the rectangles that the two
    // writers below fill.
    const int height = PackAtlas(atlas);
    atlas.image = GenImageColor(kVedavAtlasWidth, height, Color{0, 0, 0, 0});
    if (atlas.image.data == nullptr) {
        UnloadImage(source);
        Fail("Unable to allocate Vedav color atlas");
    }
    CopyTintedParts(atlas.image, source, atlas);
    GenerateVedavAuraFrames(atlas.image, source, atlas);
    UnloadImage(source);
    return atlas;
}

void LoadVedavSprites(VedavSprites& sprites) { LoadVedavSpritesFrom(sprites, kVedavFolder); }

// Only a successful upload sets loaded, so after a failure the next call tries again from the
// files.
void LoadVedavSpritesFrom(VedavSprites& sprites, const std::string& folder) {
    if (sprites.loaded) return;
    VedavAtlasImage atlas;
    try {
        atlas = BuildVedavAtlasImage(folder);
    } catch (const std::exception& e) {
        UnloadVedavSprites(sprites);
        TraceLog(LOG_WARNING, "VEDAV: %s", e.what());
        return;
    }
    LoadVedavSpritesFromAtlas(sprites, atlas);
    // The upload leaves the CPU image alone, so it is freed here whether or not the upload
    // succeeded.
    UnloadImage(atlas.image);
}

// Leaves the atlas image with the caller, who can reuse it for another upload.
void LoadVedavSpritesFromAtlas(VedavSprites& sprites, const VedavAtlasImage& atlas) {
    if (sprites.loaded) return;
    sprites.texture = LoadTextureFromImage(atlas.image);
    if (sprites.texture.id == 0) {
        UnloadVedavSprites(sprites);
        TraceLog(LOG_WARNING, "VEDAV: Unable to upload Vedav color atlas");
        return;
    }
    for (int k = 0; k < kVedavPartCount; ++k) {
        sprites.parts[static_cast<size_t>(k)] = atlas.parts[static_cast<size_t>(k)];
        // The source rectangle now points at colourway 0 in the packed texture instead of the
        // original picture; root and tip are fractions and stay valid.
        sprites.parts[static_cast<size_t>(k)].source = atlas.colorwayFrames[0][static_cast<size_t>(k)];
    }
    sprites.colorwayFrames = atlas.colorwayFrames;
    sprites.auraFrames = atlas.auraFrames;
    // The mipmap chain must exist before trilinear filtering is selected.
    GenTextureMipmaps(&sprites.texture);
    SetTextureFilter(sprites.texture, TEXTURE_FILTER_TRILINEAR);
    SetTextureWrap(sprites.texture, TEXTURE_WRAP_CLAMP);
    sprites.loaded = true;
}

// Also runs after a failed load, so that path drops the cached skin rigs as well. The reset clears
// the texture id, which makes a second call harmless to the texture.
void UnloadVedavSprites(VedavSprites& sprites) {
    UnloadSkinRigs();
    if (sprites.texture.id != 0) UnloadTexture(sprites.texture);
    sprites = VedavSprites{};
}

}  // namespace infra::render_internal
