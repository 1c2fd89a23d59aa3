#pragma once
// The nine robot appearances' looks: their colours, the painters of their
// body parts, launcher, hook, wings, wheel and leaves, and the stamps that
// place the parts in one frame. The skins' generator writes them as each
// rig's atlas and clips; the collection's generator paints the same parts
// larger, placed by the same stamps, for the shop's and the equipment's
// portraits.
#include <functional>
#include <vector>

#include "tools/art/raster.h"

namespace zm_skin_art {

using zm_art::Canvas;
using zm_art::Rgba;

inline constexpr float kPi = 3.14159265f;
inline constexpr Rgba kOutline{18, 20, 28, 255};

enum class Head { Round, Box, Horned, Target, Crest };

struct Style {
    const char* folder = "";
    Rgba armor{}, armorLight{}, metal{}, accent{};
    Head head = Head::Round;
    bool signature = true;
    bool wings = false;
    bool wheel = false;
    bool patches = false;
    bool aura = false;
};

extern const std::vector<Style> kStyles;

using Dist = std::function<float(float, float)>;
using Paint = std::function<Rgba(float, float)>;

Paint Flat(Rgba c);
Paint Lit(Rgba base, float top, float height);
void Outlined(Canvas& c, const Dist& shape, const Paint& paint);

// One sprite painted on its own canvas, then placed in an atlas; w and h are
// its size at one pixel to the unit, the canvas holds `scale` pixels to it.
struct Sprite {
    int x = 0, y = 0, w = 0, h = 0;
    Canvas canvas{1, 1};
};

Sprite Blank(int w, int h, float scale = 1.0f);

// The painters, at `scale` pixels to a pixel of the rig's atlas.
Sprite PaintHead(const Style& st, float scale = 1.0f);
Sprite PaintTorso(const Style& st, float scale = 1.0f);
Sprite PaintLimb(const Style& st, int w, int h, float radius, float scale = 1.0f);
Sprite PaintLauncher(const Style& st, Rgba accent, float scale = 1.0f);
Sprite PaintHook(const Style& st, Rgba accent, float scale = 1.0f);
Sprite PaintWing(const Style& st, int w, int h, float scale = 1.0f);
Sprite PaintShell(const Style& st, bool back, float scale = 1.0f);
Sprite PaintHousing(const Style& st, float scale = 1.0f);
Sprite PaintWheel(const Style& st, float scale = 1.0f);
Sprite PaintLeaf(const Style& st, int k, float scale = 1.0f);

// The head, torso, upper arm, forearm, thigh, shin, launcher and hook as the
// rig lists them (slots 0 to 7).
std::vector<Sprite> PaintParts(const Style& st, float scale = 1.0f);


// Where each body part's root and tip lie, as fractions of its sprite.
struct Joint {
    float rootX, rootY, tipX, tipY;
};
constexpr Joint kJoints[8] = {{0.5f, 0.92f, 0.5f, 0.1f},  {0.5f, 0.92f, 0.5f, 0.08f}, {0.5f, 0.12f, 0.5f, 0.88f},
                              {0.5f, 0.12f, 0.5f, 0.88f}, {0.5f, 0.12f, 0.5f, 0.88f}, {0.5f, 0.1f, 0.5f, 0.9f},
                              {0.96f, 0.45f, 0.04f, 0.45f}, {0.15f, 0.5f, 0.85f, 0.5f}};

// The body in one frame, before it becomes stamps.
struct Body {
    float x = 0.0f, y = 0.0f, lean = 0.0f;
    float headY = 0.0f, headTilt = 0.0f;
    float farThigh = 4.0f, farKnee = 6.0f, nearThigh = -4.0f, nearKnee = 6.0f;
    float launcherTurn = 0.0f;
    float leafDrift = 0.0f;
};

// One sprite placed by a frame: slots 0..9, or a leaf patch from 10 (which
// keeps its own size: `size` 0).
struct Stamp {
    int sprite = 0;
    float x = 0.0f, y = 0.0f, size = 0.0f, rotation = 0.0f;
    bool flip = false;
    float shade = 1.0f;
};

// The stamps of one frame, back to front.
std::vector<Stamp> FrameStamps(const Style& st, const Body& b);

}  // namespace zm_skin_art
