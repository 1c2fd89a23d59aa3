// Writes the renderer-wide images under the folder given as the first
// argument (the repository root by default): the ten rank frames, the logo
// and the window icons as PNG, and the settings icons, the two tutorial
// images, the HUD rocket and the twelve emote icons as SVG.
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "tools/art/raster.h"

namespace {

using zm_art::Canvas;
using zm_art::Rgba;

constexpr float kPi = std::numbers::pi_v<float>;

// The two colours are blended by height in PaintRankFrame, so the first one colours the top of the
// frame and the second the bottom; neither is tied to the inner or outer edge of the ring.
struct Tier {
    const char* file;
    Rgba inner;
    Rgba outer;
    // Zero gives a plain ring with no spikes.
    int points;  // ornaments around the ring
};

// Colder to brighter as the tiers climb; the last two glow.
const std::vector<Tier> kTiers = {
    {"mercure-v1.png", {150, 140, 128, 255}, {96, 88, 80, 255}, 0},
    {"venus-v1.png", {232, 186, 120, 255}, {150, 104, 58, 255}, 2},
    {"terre-v1.png", {96, 190, 140, 255}, {40, 104, 120, 255}, 3},
    {"mars-v1.png", {226, 108, 72, 255}, {128, 44, 34, 255}, 4},
    {"jupiter-v1.png", {236, 196, 150, 255}, {160, 98, 60, 255}, 5},
    {"saturne-v1.png", {240, 222, 150, 255}, {166, 132, 64, 255}, 6},
    {"uranus-v1.png", {140, 230, 236, 255}, {44, 136, 160, 255}, 7},
    {"neptune-v1.png", {110, 150, 255, 255}, {40, 56, 170, 255}, 8},
    {"eternel-v1.png", {255, 236, 170, 255}, {210, 150, 40, 255}, 10},
    {"transcendant-v1.png", {236, 190, 255, 255}, {120, 60, 220, 255}, 12},
};

// Drawn under the spikes and the ring as a slightly larger copy of the same shape, which leaves a
// dark outline around them.
constexpr Rgba kShadow{14, 16, 24, 230};

// Lays the frame down in layers, each fill covering part of the one before: spikes, ring shadow,
// ring body, then the thin rim. The radii are fractions of the canvas width, so a 256-pixel canvas
// gets a ring from about 87 to 112.6 pixels around its centre. The middle is left unpainted.
// Height is taken to equal width.
void PaintRankFrame(Canvas& c, const Tier& tier) {
    const float size = static_cast<float>(c.width());
    const float centre = size * 0.5f;
    const float outer = size * 0.44f;
    const float inner = size * 0.34f;
    // Builds a signed distance that is negative between the two radii and positive outside them. A
    // positive grow pushes both edges apart: with 3 on a 256-pixel canvas the band runs from about
    // 84 to 115.6 instead of 87 to 112.6.
    auto ring = [&](float grow) {
        // The returned function captures by copy because it outlives this call; a reference to
        // grow would dangle by the time the fill uses it.
        return [=](float x, float y) {
            const float d = std::sqrt((x - centre) * (x - centre) + (y - centre) * (y - centre));
            return std::max(d - outer - grow, inner - grow - d);
        };
    };
    // A tier with no points never enters the loop, so the divisions by the count below are never
    // reached with zero.
    for (int i = 0; i < tier.points; ++i) {
        // Starts at minus a quarter turn, which is straight up since y grows downward, and shares
        // the circle evenly. Four points land at the top, right, bottom and left.
        const float angle = -kPi * 0.5f + 2.0f * kPi * static_cast<float>(i) / static_cast<float>(tier.points);
        // The base sits 4 pixels inside the outer radius so the ring, painted later, hides the
        // join. The half angle shrinks as the count grows, so neighbours stay apart: 20 degrees
        // for 2 points, about 4.6 for 12.
        const float tipR = size * 0.495f, baseR = outer - 4.0f, half = kPi / static_cast<float>(tier.points * 3 + 3);
        // The polygon is a flat list of x, y pairs: the tip, then one base corner on each side of
        // it.
        const std::vector<float> spike = {centre + std::cos(angle) * tipR,         centre + std::sin(angle) * tipR,
                                          centre + std::cos(angle + half) * baseR, centre + std::sin(angle + half) * baseR,
                                          centre + std::cos(angle - half) * baseR, centre + std::sin(angle - half) * baseR};
        // Subtracting 2 from the distance grows the spike by 2 pixels all round. It has to be
        // filled before the coloured spike or it would cover it.
        c.Fill([&](float x, float y) { return zm_art::Polygon(x, y, spike) - 2.0f; }, [](float, float) { return kShadow; });
        // The blend uses the height in the whole image, not in the spike, so each spike matches
        // the ring colour beside it.
        c.Fill([&](float x, float y) { return zm_art::Polygon(x, y, spike); },
               [&](float, float y) { return zm_art::Mix(tier.inner, tier.outer, y / size); });
    }
    // Painted after all the spikes, so the dark edge also separates their bases from the ring.
    c.Fill(ring(3.0f), [](float, float) { return kShadow; });
    c.Fill(ring(0.0f), [&](float x, float y) {
        // Measured again here because the colour function receives only the position, not the
        // distance the shape function worked out.
        const float d = std::sqrt((x - centre) * (x - centre) + (y - centre) * (y - centre));
        // Runs from 0 at the inner edge to 1 at the outer edge. The clamp holds samples that fall
        // just outside the ring on its soft border.
        const float across = std::clamp((d - inner) / (outer - inner), 0.0f, 1.0f);
        // Brightest at 0.4 of the way across, a little nearer the inner edge, and falling off to
        // both sides. The shade factor below is then 1.10 at the peak, about 0.93 at the inner
        // edge and 0.85 at the outer edge.
        const float bevel = 1.0f - std::fabs(across - 0.4f) * 1.2f;
        const Rgba base = zm_art::Mix(tier.inner, tier.outer, std::clamp(y / size, 0.0f, 1.0f));
        return zm_art::Shade(base, 0.75f + 0.35f * bevel);
    });
    // A thin bright rim on the inner edge.
    c.Fill([&](float x, float y) {
        const float d = std::sqrt((x - centre) * (x - centre) + (y - centre) * (y - centre));
        // A band 2.4 pixels wide centred 3 pixels outside the inner radius. These are plain
        // pixels, not fractions of the canvas, so the rim would not thicken on a larger frame.
        return std::fabs(d - inner - 3.0f) - 1.2f;
    }, [&](float, float) { return zm_art::Mix(tier.inner, Rgba{255, 255, 255, 255}, 0.45f); });
}

// The emblem: a violet hexagon holding a cyan bolt-shaped Z.
void PaintEmblem(Canvas& c) {
    // Every measure below derives from the width, so one routine serves the 32, 256 and 512 pixel
    // images. The canvas has to be square for the shape to sit in its middle.
    const float s = static_cast<float>(c.width());
    const float m = s * 0.5f;
    std::vector<float> hex;
    for (int i = 0; i < 6; ++i) {
        // Starting at 30 degrees puts corners straight above and below the centre and gives the
        // hexagon upright left and right sides.
        const float a = kPi / 6.0f + static_cast<float>(i) * kPi / 3.0f;
        hex.push_back(m + std::cos(a) * s * 0.47f);
        hex.push_back(m + std::sin(a) * s * 0.47f);
    }
    // One thirty-second of the width: 1 pixel on the small icon, 16 on the 512-pixel logo.
    // Outlines given in this unit keep their proportion at each size.
    const float unit = s / 32.0f;
    c.Fill([&](float x, float y) { return zm_art::Polygon(x, y, hex); }, [&](float, float) { return Rgba{18, 20, 28, 255}; });
    // Adding to the distance shrinks the hexagon, so the dark one filled before it shows as a
    // border 1.5 units wide, 24 pixels on the logo.
    c.Fill([&](float x, float y) { return zm_art::Polygon(x, y, hex) + unit * 1.5f; },
           [&](float, float y) { return zm_art::Mix(Rgba{150, 132, 190, 255}, Rgba{70, 58, 104, 255}, y / s); });
    // Ten corners in order around the outline, as offsets from the centre. The shape is the same
    // after a half turn: each corner has a partner with both signs swapped, so moving one means
    // moving the other.
    const std::vector<float> zed = {
        m - 9 * unit, m - 9 * unit, m + 9 * unit, m - 9 * unit, m + 9 * unit, m - 5 * unit, m - 3 * unit, m + 5 * unit, m + 9 * unit, m + 5 * unit, m + 9 * unit, m + 9 * unit, m - 9 * unit, m + 9 * unit, m - 9 * unit, m + 5 * unit, m + 3 * unit, m - 5 * unit, m - 9 * unit, m - 5 * unit};
    // The letter grown by one unit in the dark border colour, filled first so that it remains
    // visible only around the edge.
    c.Fill([&](float x, float y) { return zm_art::Polygon(x, y, zed) - unit; }, [&](float, float) { return Rgba{18, 20, 28, 255}; });
    // The blend spans the letter alone: it is 0 at its top, 9 units above the centre, and 1 at its
    // bottom, 9 units below.
    c.Fill([&](float x, float y) { return zm_art::Polygon(x, y, zed); },
           [&](float, float y) { return zm_art::Mix(Rgba{190, 252, 255, 255}, Rgba{30, 200, 220, 255}, (y - m + 9 * unit) / (18 * unit)); });
}

// A 24-unit icon drawn with round strokes in the menu's light grey.
std::string Icon(const std::string& body, int size = 24) {
    // Only the width and height follow the size; the view box stays 24 units. At size 16 the
    // drawing is scaled by two thirds, so the 2-unit stroke comes out about 1.33 pixels wide.
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(size) + "\" height=\"" +
           std::to_string(size) + "\" viewBox=\"0 0 24 24\" fill=\"none\" stroke=\"#e8ecf4\" stroke-width=\"2\" "
           "stroke-linecap=\"round\" stroke-linejoin=\"round\">\n" + body + "</svg>\n";
}

// The path is a bare pointer, so it has to refer to text that outlives the entry; the lists below
// use string literals. Paths are relative to the root folder.
struct TextFile {
    const char* path;
    std::string text;
};

// Entries passed through Icon inherit its stroke and empty fill, and set a fill only where a solid
// shape is wanted. The larger drawings carry their own svg element and state all their colours.
std::vector<TextFile> VectorImages() {
    return {
        {"assets/icon/controls.svg",
         Icon("  <rect x=\"2\" y=\"7\" width=\"20\" height=\"11\" rx=\"5.5\"/>\n"
              "  <path d=\"M7 10.5v4M5 12.5h4\"/>\n  <circle cx=\"16\" cy=\"11\" r=\"1\" fill=\"#e8ecf4\"/>\n"
              "  <circle cx=\"18.5\" cy=\"13.5\" r=\"1\" fill=\"#e8ecf4\"/>\n")},
        {"assets/icon/display.svg",
         Icon("  <rect x=\"2.5\" y=\"4\" width=\"19\" height=\"13\" rx=\"2\"/>\n  <path d=\"M8 21h8M12 17v4\"/>\n")},
        {"assets/icon/keyboard.svg",
         Icon("  <rect x=\"2\" y=\"6\" width=\"20\" height=\"12\" rx=\"2\"/>\n"
              "  <path d=\"M6 10h.01M10 10h.01M14 10h.01M18 10h.01M7 14h10\"/>\n")},
        {"assets/icon/audio.svg",
         Icon("  <path d=\"M4 9.5h3.5L12 5.5v13l-4.5-4H4z\" fill=\"#e8ecf4\"/>\n"
              "  <path d=\"M15.5 9a4 4 0 0 1 0 6M18.5 6.5a7.5 7.5 0 0 1 0 11\"/>\n")},
        {"assets/icon/gameplay.svg",
         Icon("  <circle cx=\"12\" cy=\"12\" r=\"7.5\"/>\n  <circle cx=\"12\" cy=\"12\" r=\"2.5\" fill=\"#e8ecf4\"/>\n"
              "  <path d=\"M12 1.5v4M12 18.5v4M1.5 12h4M18.5 12h4\"/>\n")},
        {"assets/icon/chevron-left.svg", Icon("  <path d=\"M15 5l-7 7 7 7\"/>\n", 16)},
        {"assets/icon/chevron-right.svg", Icon("  <path d=\"M9 5l7 7-7 7\"/>\n", 16)},
        {"assets/ui/tutorial/exit-arrow.svg",
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"192\" height=\"192\" viewBox=\"0 0 192 192\">\n"
         "  <circle cx=\"96\" cy=\"96\" r=\"88\" fill=\"#141824\" fill-opacity=\"0.85\" stroke=\"#2fe9f3\" stroke-width=\"8\"/>\n"
         "  <path d=\"M52 84h52V56l44 40-44 40v-28H52z\" fill=\"#2fe9f3\" stroke=\"#0e5f66\" stroke-width=\"4\" "
         "stroke-linejoin=\"round\"/>\n</svg>\n"},
        {"assets/ui/tutorial/completion-emblem.svg",
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"192\" height=\"192\" viewBox=\"0 0 192 192\">\n"
         "  <path d=\"M96 8l76 44v88l-76 44-76-44V52z\" fill=\"#463a68\" stroke=\"#a898c4\" stroke-width=\"8\" "
         "stroke-linejoin=\"round\"/>\n"
         "  <circle cx=\"96\" cy=\"96\" r=\"52\" fill=\"#141824\" stroke=\"#ffb42e\" stroke-width=\"6\"/>\n"
         "  <path d=\"M70 98l18 18 36-40\" fill=\"none\" stroke=\"#2fe9f3\" stroke-width=\"14\" "
         "stroke-linecap=\"round\" stroke-linejoin=\"round\"/>\n</svg>\n"},
        {"assets/ui/hud/rocket.svg",
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"22\" height=\"11\" viewBox=\"0 0 22 11\">\n"
         "  <path d=\"M1 3l3 2.5L1 8h3l2-1.2V4.2L4 3z\" fill=\"#ff7e28\"/>\n"
         "  <path d=\"M5 3.2h11l5 2.3-5 2.3H5z\" fill=\"#e8ecf4\" stroke=\"#141824\" stroke-width=\"0.8\" "
         "stroke-linejoin=\"round\"/>\n  <rect x=\"9\" y=\"3.6\" width=\"2\" height=\"3.8\" fill=\"#2fe9f3\"/>\n</svg>\n"},
    };
}

// The view box equals the pixel size, so body coordinates are pixels. Unlike Icon it sets no
// default fill or stroke; SVG fills a shape black unless told otherwise, so line drawings must say
// fill none.
std::string Emote(const std::string& body) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"128\" height=\"128\" viewBox=\"0 0 128 128\">\n" +
           body + "</svg>\n";
}

// A round yellow face the first few emotes share.
const char* const kFace = "  <circle cx=\"64\" cy=\"64\" r=\"56\" fill=\"#ffd54a\" stroke=\"#8a5a00\" stroke-width=\"6\"/>\n";

// The emote icons, plain shapes over a 128-pixel square, in emote order.
std::vector<TextFile> EmoteImages() {
    // Copied into a string so that it can be joined with the literals below; two bare character
    // pointers cannot be added. The face comes first in each body because later SVG shapes draw on
    // top.
    const std::string face = kFace;
    return {
        {"assets/ui/emotes/smile.svg",
         Emote(face + "  <circle cx=\"44\" cy=\"52\" r=\"7\" fill=\"#3a2600\"/>\n"
                      "  <circle cx=\"84\" cy=\"52\" r=\"7\" fill=\"#3a2600\"/>\n"
                      "  <path d=\"M38 76q26 26 52 0\" fill=\"none\" stroke=\"#3a2600\" stroke-width=\"8\" "
                      "stroke-linecap=\"round\"/>\n")},
        {"assets/ui/emotes/heart.svg",
         Emote("  <path d=\"M64 112L16 62a26 26 0 0 1 48-34a26 26 0 0 1 48 34z\" fill=\"#ff4d6d\" "
               "stroke=\"#8c1330\" stroke-width=\"6\" stroke-linejoin=\"round\"/>\n")},
        {"assets/ui/emotes/party.svg",
         Emote("  <path d=\"M16 116l30-80 50 50z\" fill=\"#b070ff\" stroke=\"#4a1f80\" stroke-width=\"6\" "
               "stroke-linejoin=\"round\"/>\n"
               "  <circle cx=\"92\" cy=\"24\" r=\"8\" fill=\"#2fe9f3\"/>\n"
               "  <circle cx=\"110\" cy=\"56\" r=\"7\" fill=\"#ffb42e\"/>\n"
               "  <rect x=\"66\" y=\"10\" width=\"10\" height=\"10\" fill=\"#5ef275\"/>\n")},
        {"assets/ui/emotes/thumbs-up.svg",
         Emote("  <rect x=\"14\" y=\"58\" width=\"22\" height=\"56\" rx=\"4\" fill=\"#2fe9f3\"/>\n"
               "  <path d=\"M42 58l22-44q12 2 10 18l-4 20h36q10 2 8 14l-8 40q-2 8-12 8H42z\" fill=\"#ffd54a\" "
               "stroke=\"#8a5a00\" stroke-width=\"6\" stroke-linejoin=\"round\"/>\n")},
        {"assets/ui/emotes/surprise.svg",
         Emote(face + "  <circle cx=\"44\" cy=\"48\" r=\"9\" fill=\"#3a2600\"/>\n"
                      "  <circle cx=\"84\" cy=\"48\" r=\"9\" fill=\"#3a2600\"/>\n"
                      "  <ellipse cx=\"64\" cy=\"86\" rx=\"12\" ry=\"16\" fill=\"#3a2600\"/>\n")},
        {"assets/ui/emotes/gg.svg",
         Emote("  <rect x=\"8\" y=\"24\" width=\"112\" height=\"80\" rx=\"18\" fill=\"#141824\" "
               "stroke=\"#2fe9f3\" stroke-width=\"6\"/>\n"
               "  <path d=\"M54 44H30v40h24V66H44M98 44H74v40h24V66H88\" fill=\"none\" stroke=\"#2fe9f3\" "
               "stroke-width=\"8\" stroke-linejoin=\"round\"/>\n")},
        {"assets/ui/emotes/ez.svg",
         Emote("  <rect x=\"8\" y=\"24\" width=\"112\" height=\"80\" rx=\"18\" fill=\"#141824\" "
               "stroke=\"#ffb42e\" stroke-width=\"6\"/>\n"
               "  <path d=\"M54 44H30v40h24M30 64h18M72 44h26L72 84h26\" fill=\"none\" stroke=\"#ffb42e\" "
               "stroke-width=\"8\" stroke-linejoin=\"round\"/>\n")},
        {"assets/ui/emotes/happy-eyes.svg",
         Emote(face + "  <path d=\"M32 58l12-12 12 12M72 58l12-12 12 12\" fill=\"none\" stroke=\"#3a2600\" "
                      "stroke-width=\"8\" stroke-linecap=\"round\" stroke-linejoin=\"round\"/>\n"
                      "  <path d=\"M46 82q18 12 36 0\" fill=\"none\" stroke=\"#3a2600\" stroke-width=\"7\" "
                      "stroke-linecap=\"round\"/>\n")},
        {"assets/ui/emotes/victory.svg",
         Emote("  <path d=\"M34 18h60v28a30 30 0 0 1-60 0z\" fill=\"#ffd54a\" stroke=\"#8a5a00\" "
               "stroke-width=\"6\"/>\n  <rect x=\"56\" y=\"76\" width=\"16\" height=\"20\" fill=\"#8a5a00\"/>\n"
               "  <rect x=\"36\" y=\"96\" width=\"56\" height=\"14\" rx=\"4\" fill=\"#8a5a00\"/>\n")},
        {"assets/ui/emotes/backflip.svg",
         Emote("  <path d=\"M100 64a36 36 0 1 1-12-27\" fill=\"none\" stroke=\"#2fe9f3\" stroke-width=\"12\" "
               "stroke-linecap=\"round\"/>\n  <path d=\"M76 20l22 14-22 16z\" fill=\"#2fe9f3\"/>\n")},
        {"assets/ui/emotes/splits.svg",
         Emote("  <circle cx=\"64\" cy=\"28\" r=\"14\" fill=\"#e8ecf4\"/>\n"
               "  <path d=\"M64 44v36M10 104l54-24 54 24\" fill=\"none\" stroke=\"#e8ecf4\" stroke-width=\"12\" "
               "stroke-linecap=\"round\" stroke-linejoin=\"round\"/>\n")},
        {"assets/ui/emotes/slide.svg",
         Emote("  <path d=\"M10 104h108\" stroke=\"#8f9db9\" stroke-width=\"8\" stroke-linecap=\"round\"/>\n"
               "  <path d=\"M24 92l40-40 30 20 20-8\" fill=\"none\" stroke=\"#ff7e28\" stroke-width=\"12\" "
               "stroke-linecap=\"round\" stroke-linejoin=\"round\"/>\n"
               "  <circle cx=\"64\" cy=\"34\" r=\"13\" fill=\"#ff7e28\"/>\n")},
    };
}

}  // namespace

int main(int argc, char** argv) {
    const std::string root = argc > 1 ? argv[1] : ".";
    // All folders are made before any file is written into them. The chain stops at the first
    // failure.
    bool ok = zm_art::MakeFolders(root + "/assets/ui/ranks") && zm_art::MakeFolders(root + "/assets/icon") &&
              zm_art::MakeFolders(root + "/assets/ui/tutorial") && zm_art::MakeFolders(root + "/assets/ui/hud") &&
              zm_art::MakeFolders(root + "/assets/ui/emotes");
    for (const Tier& tier : kTiers) {
        // A fresh canvas for each tier, so nothing of the previous frame shows through the
        // unpainted middle.
        Canvas frame(256, 256);
        PaintRankFrame(frame, tier);
        // Testing the flag first means that after one failure no later file is attempted, here and
        // in the writes below, though the remaining images are still painted.
        ok = ok && zm_art::WritePng(root + "/assets/ui/ranks/" + tier.file, frame);
    }
    for (int size : {32, 256}) {
        // Each size is painted anew from the geometry instead of being scaled from another image,
        // and the size becomes part of the file name.
        Canvas icon(size, size);
        PaintEmblem(icon);
        ok = ok && zm_art::WritePng(root + "/assets/icon/zelmoran_icon_" + std::to_string(size) + ".png", icon);
    }
    Canvas logo(512, 512);
    PaintEmblem(logo);
    ok = ok && zm_art::WritePng(root + "/assets/icon/zelmoran_logo_transparent.png", logo);
    // The list is a temporary, which the range-based loop keeps alive until it ends, so the
    // reference to each entry stays valid.
    for (const TextFile& file : VectorImages()) ok = ok && zm_art::WriteText(root + "/" + file.path, file.text);
    for (const TextFile& file : EmoteImages()) ok = ok && zm_art::WriteText(root + "/" + file.path, file.text);
    // One message covers a failure at any step. Files written before it stay on disk.
    if (!ok) {
        std::fprintf(stderr, "make_render_assets: cannot write under %s\n", root.c_str());
        return 1;
    }
    return 0;
}
