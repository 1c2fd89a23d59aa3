// Writes the hub collection's sheets under the folder given as the first
// argument (the repository root by default), into "assets/ui/hub_collection/":
// the shop's poster sheet "shop-posters.png", the collection atlas
// "collection.png" and the robots' heads "heads.png". Every piece is drawn as
// the match draws it: the robots from their rigs' own part painters, placed
// by the rigs' own stamps in the aiming pose; the launchers, hook and wings
// from the same parts; the auras as the glow around a robot; the ammunition
// in flight. The feature and surface posters are opaque backdrops in the
// piece's colours, framed by an 8-pixel band that the nine-patch keeps
// unstretched; the portraits, pieces and heads are a figure on transparency
// inside their margin, so they sit on any background.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "infra/render/assets/hub_collection.h"
#include "infra/ui/pages/shop_posters.h"
#include "tools/art/raster.h"
#include "tools/art/skin_art.h"
#include "tools/art/vedav_art.h"

namespace {

using zm_art::Canvas;
using zm_art::Rgba;
using zm_skin_art::Body;
using zm_skin_art::Sprite;
using zm_skin_art::Stamp;
using zm_skin_art::Style;

constexpr float kPi = 3.14159265f;
constexpr int kSheetWidth = 2048;
constexpr int kSheetHeight = 3932;
constexpr int kFrame = 8;
constexpr int kAtlasSize = 1488;  // six cells of 248 pixels
constexpr int kHeadsWidth = 500;
constexpr int kHeadsHeight = 200;
// The parts are painted this many times their atlas size, so a portrait
// never enlarges a painted pixel.
constexpr float kPaintScale = 4.0f;

Rgba Hex(int rgb) { return {float((rgb >> 16) & 255), float((rgb >> 8) & 255), float(rgb & 255), 255}; }
Rgba WithAlpha(Rgba c, float a) { return {c.r, c.g, c.b, a}; }

// ---------------------------------------------------------------- sampling

// Straight-alpha bilinear sample of a canvas at canvas pixel coordinates.
Rgba Sample(const Canvas& c, float x, float y) {
    x -= 0.5f;
    y -= 0.5f;
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const float fx = x - x0, fy = y - y0;
    float r = 0, g = 0, b = 0, a = 0;
    for (int j = 0; j < 2; ++j) {
        for (int i = 0; i < 2; ++i) {
            const int px = x0 + i, py = y0 + j;
            if (px < 0 || py < 0 || px >= c.width() || py >= c.height()) continue;
            const float w = (i ? fx : 1 - fx) * (j ? fy : 1 - fy);
            const Rgba t = c.At(px, py);
            const float ta = t.a * w;
            r += t.r * ta, g += t.g * ta, b += t.b * ta, a += ta;
        }
    }
    if (a <= 0.0f) return {};
    return {r / a, g / a, b / a, a};
}

struct Box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Draws a sprite the way the robot drawing does: its root at (ax, ay), drawn
// `width` pixels wide, turned by degrees about the root (clockwise on
// screen), mirrored across its length when flip is set, its colour times
// shade.
void DrawSprite(Canvas& dst, const Box& clip, const Sprite& s, float rootX, float rootY, float ax, float ay, float width,
                float degrees, bool flip, float shade = 1.0f, float alpha = 1.0f) {
    if (!(width > 0.0f) || s.w <= 0) return;
    const float height = width * static_cast<float>(s.h) / static_cast<float>(s.w);
    const float ry = flip ? 1.0f - rootY : rootY;
    const float ox = rootX * width, oy = ry * height;
    const float rad = degrees * kPi / 180.0f, c = std::cos(rad), sn = std::sin(rad);
    float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
    for (const auto& [u, v] : std::array<std::pair<float, float>, 4>{{{0, 0}, {width, 0}, {0, height}, {width, height}}}) {
        const float dx = u - ox, dy = v - oy;
        const float x = ax + dx * c - dy * sn, y = ay + dx * sn + dy * c;
        minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
    const int x0 = std::max(clip.x0, static_cast<int>(std::floor(minX)) - 1);
    const int y0 = std::max(clip.y0, static_cast<int>(std::floor(minY)) - 1);
    const int x1 = std::min(clip.x1, static_cast<int>(std::ceil(maxX)) + 1);
    const int y1 = std::min(clip.y1, static_cast<int>(std::ceil(maxY)) + 1);
    const float toCanvasX = static_cast<float>(s.canvas.width()) / width;
    const float toCanvasY = static_cast<float>(s.canvas.height()) / height;
    for (int py = y0; py < y1; ++py) {
        for (int px = x0; px < x1; ++px) {
            const float dx = px + 0.5f - ax, dy = py + 0.5f - ay;
            const float u = dx * c + dy * sn + ox, v = -dx * sn + dy * c + oy;
            if (u < -1 || v < -1 || u > width + 1 || v > height + 1) continue;
            const float sv = flip ? height - v : v;
            Rgba t = Sample(s.canvas, u * toCanvasX, sv * toCanvasY);
            if (t.a <= 0.0f) continue;
            t = zm_art::Shade(t, shade);
            t.a *= alpha;
            dst.Blend(px, py, t);
        }
    }
}

// ---------------------------------------------------------------- robots

struct Point {
    float x = 0.0f, y = 0.0f;
};

// A robot's art: its parts (slots 0 to 7, then the rig's extra slots 8 and
// 9), their roots, and the pieces some rigs carry.
struct RobotArt {
    Style style{};
    std::vector<Sprite> parts;
    std::vector<Point> roots, tips;
    Point grip{0.25f, 0.86f}, support{0.6f, 0.62f};  // where the launcher's hands hold it
    std::vector<Sprite> leaves;
    Sprite housing, wheel;
    Sprite wing;  // the rig's own wings, worn on its back
};

// The rigs' joints, as the skins' rigs describe them.
constexpr Point kSkinRoots[10] = {{0.5f, 0.92f}, {0.5f, 0.92f}, {0.5f, 0.12f}, {0.5f, 0.12f}, {0.5f, 0.12f},
                                  {0.5f, 0.1f},  {0.96f, 0.45f}, {0.15f, 0.5f}, {0.5f, 0.5f},  {0.5f, 0.9f}};
constexpr Point kSkinTips[10] = {{0.5f, 0.1f},  {0.5f, 0.08f}, {0.5f, 0.88f}, {0.5f, 0.88f}, {0.5f, 0.88f},
                                 {0.5f, 0.9f},  {0.04f, 0.45f}, {0.85f, 0.5f}, {0.5f, 0.1f},  {0.5f, 0.1f}};

RobotArt SkinArt(const Style& st) {
    RobotArt art;
    art.style = st;
    art.parts = zm_skin_art::PaintParts(st, kPaintScale);
    art.parts.push_back(zm_skin_art::PaintShell(st, false, kPaintScale));
    art.parts.push_back(zm_skin_art::PaintShell(st, true, kPaintScale));
    art.roots.assign(std::begin(kSkinRoots), std::end(kSkinRoots));
    art.tips.assign(std::begin(kSkinTips), std::end(kSkinTips));
    if (st.patches) {
        for (int k = 0; k < 3; ++k) art.leaves.push_back(zm_skin_art::PaintLeaf(st, k, kPaintScale));
    }
    if (st.wings) art.wing = zm_skin_art::PaintWing(st, 96, 56, kPaintScale);
    if (st.wheel) {
        art.housing = zm_skin_art::PaintHousing(st, kPaintScale);
        art.wheel = zm_skin_art::PaintWheel(st, kPaintScale);
    }
    return art;
}

// The default robot: its own atlas's parts, placed by the same stamps.
RobotArt CardinalArt() {
    Canvas atlas(static_cast<int>(zm_vedav_art::kImageWidth * kPaintScale),
                 static_cast<int>(zm_vedav_art::kImageHeight * kPaintScale), kPaintScale);
    zm_vedav_art::PaintAtlas(atlas);
    RobotArt art;
    art.style.folder = "cardinal";
    art.style.accent = {47, 233, 243, 255};
    art.style.armor = {130, 115, 158, 255};
    art.style.armorLight = {168, 152, 196, 255};
    art.style.metal = {150, 154, 162, 255};
    for (const zm_vedav_art::Part& p : zm_vedav_art::kParts) {
        Sprite s = zm_skin_art::Blank(p.w, p.h, kPaintScale);
        for (int y = 0; y < s.canvas.height(); ++y) {
            for (int x = 0; x < s.canvas.width(); ++x) {
                const int ax = static_cast<int>(p.x * kPaintScale) + x, ay = static_cast<int>(p.y * kPaintScale) + y;
                if (ax < atlas.width() && ay < atlas.height()) s.canvas.Set(x, y, atlas.At(ax, ay));
            }
        }
        art.parts.push_back(std::move(s));
        art.roots.push_back({p.rootX, p.rootY});
        art.tips.push_back({p.tipX, p.tipY});
    }
    art.support = {0.62f, 0.66f};
    return art;
}

// The forge launcher: the default launcher under its copper shroud, the
// facets in fractions of the launcher's sprite as the match lays them.
Sprite ForgeLauncher(const RobotArt& cardinal) {
    Sprite s = cardinal.parts[6];
    const float w = static_cast<float>(s.w), h = static_cast<float>(s.h);
    const auto facet = [&](std::vector<float> uv, Rgba colour) {
        for (size_t k = 0; k < uv.size(); k += 2) uv[k] *= w, uv[k + 1] *= h;
        s.canvas.Fill([&](float x, float y) { return zm_art::Polygon(x, y, uv); }, [=](float, float) { return colour; });
    };
    const Rgba dark{24, 26, 34, 255}, copper{156, 87, 53, 255}, warm{229, 153, 96, 255}, pale{252, 209, 149, 255};
    facet({0.576f, 0.241f, 0.644f, 0.018f, 0.849f, 0.016f, 0.924f, 0.19f, 0.922f, 0.52f, 0.871f, 0.663f, 0.641f, 0.663f,
           0.579f, 0.488f},
          dark);
    facet({0.598f, 0.257f, 0.654f, 0.058f, 0.839f, 0.055f, 0.899f, 0.206f, 0.902f, 0.48f, 0.859f, 0.605f, 0.651f, 0.608f,
           0.603f, 0.463f},
          copper);
    facet({0.598f, 0.257f, 0.654f, 0.058f, 0.839f, 0.055f, 0.899f, 0.206f, 0.858f, 0.263f, 0.654f, 0.265f}, warm);
    facet({0.614f, 0.205f, 0.656f, 0.06f, 0.838f, 0.06f, 0.858f, 0.112f, 0.672f, 0.113f}, pale);
    facet({0.626f, 0.429f, 0.658f, 0.327f, 0.823f, 0.327f, 0.861f, 0.405f, 0.824f, 0.51f, 0.665f, 0.511f}, dark);
    for (float c : {0.681f, 0.744f, 0.807f}) {
        facet({c - 0.017f, 0.465f, c, 0.363f, c + 0.02f, 0.363f, c + 0.004f, 0.465f}, {47, 233, 243, 255});
    }
    facet({0.835f, 0.068f, 0.872f, 0.092f, 0.919f, 0.208f, 0.917f, 0.484f, 0.884f, 0.576f, 0.889f, 0.225f}, warm);
    facet({0.889f, 0.225f, 0.919f, 0.208f, 0.917f, 0.484f, 0.884f, 0.576f}, pale);
    return s;
}

// World units (the rigs' own) to pixels.
struct Xform {
    float scale = 1.0f;
    float ox = 0.0f, oy = 0.0f;
    float X(float x) const { return ox + scale * x; }
    float Y(float y) const { return oy + scale * y; }
};

// A point of a part's sprite (fractions) where the stamp places it.
Point OnPart(const Stamp& stamp, const Sprite& part, Point root, Point at) {
    const float r = stamp.rotation * kPi / 180.0f, c = std::cos(r), s = std::sin(r);
    const float dx = (at.x - root.x) * stamp.size;
    const float dy = (at.y - root.y) * stamp.size * static_cast<float>(part.h) / static_cast<float>(part.w);
    return {stamp.x + dx * c - dy * s, stamp.y + dx * s + dy * c};
}

// The elbow between shoulder and hand for the two bones, bent the way the
// robot drawing bends it for a robot facing right.
Point Elbow(Point shoulder, Point hand, float upper, float fore) {
    const float sx = hand.x - shoulder.x, sy = hand.y - shoulder.y;
    const float d = std::sqrt(sx * sx + sy * sy);
    if (d <= 0.001f) return {shoulder.x, shoulder.y + upper};
    const float ux = sx / d, uy = sy / d;
    const float x = std::clamp((d * d + upper * upper - fore * fore) / (2.0f * d), -upper, upper);
    const float across = std::sqrt(std::max(upper * upper - x * x, 0.0f));
    return {shoulder.x + ux * x - uy * across, shoulder.y + uy * x + ux * across};
}

// A limb part stretched from one joint to the next, as the robot drawing lays
// the arms between shoulder, elbow and hand.
void DrawSegment(Canvas& dst, const Box& clip, const RobotArt& art, int part, Point from, Point to, const Xform& xf,
                 float shade) {
    const Sprite& s = art.parts[static_cast<size_t>(part)];
    const Point root = art.roots[static_cast<size_t>(part)], tip = art.tips[static_cast<size_t>(part)];
    const float ax = (tip.x - root.x) * static_cast<float>(s.w), ay = (tip.y - root.y) * static_cast<float>(s.h);
    const float axis = std::sqrt(ax * ax + ay * ay);
    const float sx = to.x - from.x, sy = to.y - from.y;
    if (!(axis >= 0.001f)) return;
    const float width = static_cast<float>(s.w) * std::sqrt(sx * sx + sy * sy) / axis;
    const float degrees = (std::atan2(sy, sx) - std::atan2(ay, ax)) * 180.0f / kPi;
    DrawSprite(dst, clip, s, root.x, root.y, xf.X(from.x), xf.Y(from.y), width * xf.scale, degrees, false, shade);
}

struct Outfit {
    const Sprite* launcher = nullptr;  // in place of the rig's own
    const Sprite* wing = nullptr;      // worn on the back, in place of the rig's own
};

// The aiming pose: the launcher a little raised, so the whole robot shows.
Body AimPose() {
    Body b;
    b.launcherTurn = -10.0f;
    b.headTilt = -3.0f;
    b.nearThigh = -10.0f;
    b.farThigh = 10.0f;
    return b;
}

void DrawRobot(Canvas& dst, const Box& clip, const RobotArt& art, const Xform& xf, const Outfit& outfit = {}) {
    const std::vector<Stamp> stamps = zm_skin_art::FrameStamps(art.style, AimPose());
    const Stamp* torso = nullptr;
    for (const Stamp& s : stamps) {
        if (s.sprite == 1) torso = &s;
    }
    const Sprite* wing = outfit.wing != nullptr ? outfit.wing : art.style.wings ? &art.wing : nullptr;
    if (torso != nullptr && wing != nullptr) {
        // Folded back from the shoulders: the far wing darker, behind.
        const Point mount = OnPart(*torso, art.parts[1], art.roots[1], {0.5f, 0.3f});
        for (const auto& [turn, shade] : std::array<std::pair<float, float>, 2>{{{224.0f, 0.72f}, {199.0f, 1.0f}}}) {
            DrawSprite(dst, clip, *wing, 0.06f, 0.45f, xf.X(mount.x - 1.0f), xf.Y(mount.y), 25.0f * xf.scale, turn,
                       true, shade);
        }
    }
    if (torso != nullptr && art.style.wheel) {
        const Point mount = OnPart(*torso, art.parts[1], art.roots[1], {0.5f, 0.8f});
        for (const Sprite* s : {&art.housing, &art.wheel}) {
            DrawSprite(dst, clip, *s, 0.5f, 0.1f, xf.X(mount.x), xf.Y(mount.y), 10.0f * xf.scale, torso->rotation, false);
        }
    }
    // The hands hold the launcher where the rig's stamp lays it: the near one
    // at its grip, the far one at its support; the elbows follow.
    const Stamp* launcher = nullptr;
    for (const Stamp& s : stamps) {
        if (s.sprite == 6) launcher = &s;
    }
    Point farShoulder{}, nearShoulder{}, farHand{}, nearHand{};
    const bool holding = torso != nullptr && launcher != nullptr;
    if (holding) {
        const Sprite& gun = outfit.launcher != nullptr ? *outfit.launcher : art.parts[6];
        farShoulder = OnPart(*torso, art.parts[1], art.roots[1], {0.36f, 0.22f});
        nearShoulder = OnPart(*torso, art.parts[1], art.roots[1], {0.64f, 0.22f});
        nearHand = OnPart(*launcher, gun, art.roots[6], art.grip);
        farHand = OnPart(*launcher, gun, art.roots[6], art.support);
    }
    const Point farElbow = Elbow(farShoulder, farHand, 7.5f, 8.5f);
    const Point nearElbow = Elbow(nearShoulder, nearHand, 5.8f, 6.8f);
    int upperArms = 0, forearms = 0;
    for (const Stamp& s : stamps) {
        if (s.sprite >= 10) {
            const size_t n = static_cast<size_t>(s.sprite - 10);
            if (n >= art.leaves.size()) continue;
            DrawSprite(dst, clip, art.leaves[n], 0.0f, 0.0f, xf.X(s.x), xf.Y(s.y), art.leaves[n].w / 3.0f * xf.scale, 0.0f,
                       false);
            continue;
        }
        if (s.sprite == 7) continue;  // the hook stays stowed
        if (static_cast<size_t>(s.sprite) >= art.parts.size()) continue;
        if (holding && (s.sprite == 2 || s.sprite == 3)) {
            const bool far = (s.sprite == 2 ? upperArms++ : forearms++) == 0;
            if (s.sprite == 2) {
                DrawSegment(dst, clip, art, 2, far ? farShoulder : nearShoulder, far ? farElbow : nearElbow, xf, s.shade);
            } else {
                DrawSegment(dst, clip, art, 3, far ? farElbow : nearElbow, far ? farHand : nearHand, xf, s.shade);
            }
            continue;
        }
        const Sprite& part = s.sprite == 6 && outfit.launcher != nullptr ? *outfit.launcher : art.parts[static_cast<size_t>(s.sprite)];
        const Point root = art.roots[static_cast<size_t>(s.sprite)];
        DrawSprite(dst, clip, part, root.x, root.y, xf.X(s.x), xf.Y(s.y), s.size * xf.scale, s.rotation, s.flip, s.shade);
    }
}

// ---------------------------------------------------------------- fitting

using Figure = std::function<void(Canvas&, const Box&, const Xform&)>;

Box Whole(const Canvas& c) { return {0, 0, c.width(), c.height()}; }

// The figure scaled to fill the rectangle inside `margin` and centred there,
// drawn on a canvas of the rectangle's size; `glow` then lays a halo of that
// colour and reach under it.
Canvas Fit(float width, float height, float margin, const Figure& figure, Rgba glow = {}, float reach = 0.0f) {
    // Where the figure lies at a trial scale, from the pixels it covers.
    constexpr int kTrial = 900;
    Canvas trial(kTrial, kTrial);
    const Xform probe{8.0f, kTrial * 0.5f, kTrial * 0.5f};
    figure(trial, Whole(trial), probe);
    int x0 = kTrial, y0 = kTrial, x1 = 0, y1 = 0;
    for (int y = 0; y < kTrial; ++y) {
        for (int x = 0; x < kTrial; ++x) {
            if (trial.At(x, y).a < 8.0f) continue;
            x0 = std::min(x0, x), x1 = std::max(x1, x + 1), y0 = std::min(y0, y), y1 = std::max(y1, y + 1);
        }
    }
    const int w = static_cast<int>(width), h = static_cast<int>(height);
    Canvas out(w, h);
    if (x1 <= x0) return out;
    const float room = margin + reach;
    const float k = std::min((width - 2 * room) / (x1 - x0), (height - 2 * room) / (y1 - y0));
    Xform xf;
    xf.scale = probe.scale * k;
    xf.ox = width * 0.5f - ((x0 + x1) * 0.5f - probe.ox) * k;
    xf.oy = height * 0.5f - ((y0 + y1) * 0.5f - probe.oy) * k;
    Canvas figureLayer(w, h);
    figure(figureLayer, Whole(figureLayer), xf);
    if (reach > 0.0f) {
        // A blurred silhouette, grown so the halo reads at a distance.
        std::vector<float> a(static_cast<size_t>(w) * h), b(a.size());
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) a[static_cast<size_t>(y) * w + x] = figureLayer.At(x, y).a / 255.0f;
        }
        const int r = std::max(1, static_cast<int>(reach / 3.0f));
        for (int pass = 0; pass < 3; ++pass) {
            for (int y = 0; y < h; ++y) {
                float sum = 0;
                for (int x = -r; x < w + r; ++x) {
                    if (x + r < w) sum += a[static_cast<size_t>(y) * w + x + r];
                    if (x - r - 1 >= 0) sum -= a[static_cast<size_t>(y) * w + x - r - 1];
                    if (x >= 0 && x < w) b[static_cast<size_t>(y) * w + x] = sum / (2 * r + 1);
                }
            }
            for (int x = 0; x < w; ++x) {
                float sum = 0;
                for (int y = -r; y < h + r; ++y) {
                    if (y + r < h) sum += b[static_cast<size_t>(y + r) * w + x];
                    if (y - r - 1 >= 0) sum -= b[static_cast<size_t>(y - r - 1) * w + x];
                    if (y >= 0 && y < h) a[static_cast<size_t>(y) * w + x] = sum / (2 * r + 1);
                }
            }
        }
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const float v = std::clamp(a[static_cast<size_t>(y) * w + x] * 3.0f, 0.0f, 1.0f);
                if (v > 0.0f) out.Set(x, y, WithAlpha(glow, 255.0f * std::sqrt(v)));
            }
        }
    }
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const Rgba c = figureLayer.At(x, y);
            if (c.a > 0.0f) out.Blend(x, y, c);
        }
    }
    return out;
}

void Place(Canvas& sheet, Rectangle r, const Canvas& figure) {
    const int x0 = static_cast<int>(r.x), y0 = static_cast<int>(r.y);
    for (int y = 0; y < figure.height(); ++y) {
        for (int x = 0; x < figure.width(); ++x) sheet.Set(x0 + x, y0 + y, figure.At(x, y));
    }
}

// ---------------------------------------------------------------- ammunition

// A grenade in flight to the right: its trail behind, the shaded shell in
// the accent, a dark band and a highlight.
void DrawGrenade(Canvas& c, const Box& clip, const Xform& xf, Rgba accent) {
    const float cx = xf.X(0), cy = xf.Y(0), r = 5.0f * xf.scale;
    const auto within = [&](auto dist, auto paint) { c.FillWithin(clip.x0, clip.y0, clip.x1, clip.y1, dist, paint); };
    within([&](float x, float y) { return zm_art::Capsule(x, y, cx - 7.2f * r, cy + 0.9f * r, cx, cy, 0.1f * r + 0.62f * r * std::clamp((x - cx + 7.2f * r) / (7.2f * r), 0.0f, 1.0f)); },
           [&](float x, float) {
               const float t = std::clamp((x - cx + 7.2f * r) / (7.2f * r), 0.0f, 1.0f);
               return WithAlpha(zm_art::Mix(accent, Rgba{255, 255, 255, 255}, 0.35f * t), 255.0f * t * t);
           });
    within([&](float x, float y) { return zm_art::Circle(x, y, cx, cy, r + 0.22f * r); }, [](float, float) { return Rgba{18, 20, 28, 255}; });
    within([&](float x, float y) { return zm_art::Circle(x, y, cx, cy, r); }, [&](float x, float y) {
        const float d = std::hypot(x - (cx - 0.35f * r), y - (cy - 0.4f * r)) / (1.6f * r);
        return zm_art::Mix(zm_art::Mix(accent, Rgba{255, 255, 255, 255}, 0.3f), zm_art::Shade(accent, 0.45f), std::clamp(d, 0.0f, 1.0f));
    });
    // The seam runs round the shell, bowed by its roundness.
    within([&](float x, float y) {
        const float bow = 0.35f * (x - cx) * (x - cx) / r;
        return std::max(zm_art::Circle(x, y, cx, cy, r - 0.5f), std::fabs(y - cy - 0.18f * r + bow) - 0.09f * r);
    }, [](float, float) { return Rgba{30, 32, 44, 230}; });
    within([&](float x, float y) { return zm_art::Circle(x, y, cx - 0.4f * r, cy - 0.45f * r, 0.24f * r); },
           [](float, float) { return Rgba{255, 255, 255, 220}; });
}

// The comet flight: a white-hot head and a flame tail that cools to ember.
void DrawComet(Canvas& c, const Box& clip, const Xform& xf) {
    const float cx = xf.X(0), cy = xf.Y(0), r = 5.0f * xf.scale, len = 8.5f * r;
    const auto within = [&](auto dist, auto paint) { c.FillWithin(clip.x0, clip.y0, clip.x1, clip.y1, dist, paint); };
    for (const auto& [grow, alpha] : std::array<std::pair<float, float>, 3>{{{1.45f, 120.0f}, {1.1f, 200.0f}, {0.7f, 255.0f}}}) {
        within([&, g = grow](float x, float y) {
                   const float t = std::clamp((x - cx + len) / len, 0.0f, 1.0f);
                   const float wave = 0.12f * r * std::sin((x - cx) / r * 2.4f) * (1 - t);
                   return zm_art::Capsule(x, y, cx - len, cy + wave, cx, cy, g * r * (0.08f + 0.92f * t * t)) + 0.0f;
               },
               [&, a = alpha, g = grow](float x, float) {
                   const float t = std::clamp((x - cx + len) / len, 0.0f, 1.0f);
                   const Rgba hot = g < 1.0f ? Rgba{255, 246, 214, 255} : Rgba{255, 170, 60, 255};
                   return WithAlpha(zm_art::Mix(Rgba{196, 52, 30, 255}, hot, t), a * std::sqrt(t));
               });
    }
    within([&](float x, float y) { return zm_art::Circle(x, y, cx, cy, 0.78f * r); }, [](float, float) { return Rgba{255, 252, 236, 255}; });
}

// The prism flight: a cut crystal and the spectrum it sheds behind it.
void DrawPrism(Canvas& c, const Box& clip, const Xform& xf) {
    const float cx = xf.X(0), cy = xf.Y(0), r = 5.0f * xf.scale, len = 8.0f * r;
    const auto within = [&](auto dist, auto paint) { c.FillWithin(clip.x0, clip.y0, clip.x1, clip.y1, dist, paint); };
    const Rgba bands[5] = {{255, 96, 150, 255}, {255, 200, 90, 255}, {120, 240, 150, 255}, {90, 200, 255, 255}, {170, 120, 255, 255}};
    for (int k = 0; k < 5; ++k) {
        const float off = (k - 2) * 0.34f * r;
        within([&](float x, float y) { return zm_art::Capsule(x, y, cx - len, cy + off * 1.9f, cx - 0.4f * r, cy + off * 0.5f, 0.2f * r); },
               [&, k](float x, float) {
                   const float t = std::clamp((x - cx + len) / len, 0.0f, 1.0f);
                   return WithAlpha(bands[k], 255.0f * t);
               });
    }
    const std::vector<float> gem = {cx + 1.5f * r, cy, cx + 0.2f * r, cy - 1.05f * r, cx - 1.2f * r, cy - 0.55f * r,
                                    cx - 1.2f * r, cy + 0.55f * r, cx + 0.2f * r, cy + 1.05f * r};
    within([&](float x, float y) { return zm_art::Polygon(x, y, gem) - 0.2f * r; }, [](float, float) { return Rgba{18, 20, 28, 255}; });
    within([&](float x, float y) { return zm_art::Polygon(x, y, gem); }, [&](float x, float y) {
        const bool upper = y < cy, front = x > cx + 0.2f * r;
        return front ? (upper ? Rgba{236, 226, 255, 255} : Rgba{176, 150, 255, 255})
                     : (upper ? Rgba{150, 214, 255, 255} : Rgba{124, 92, 222, 255});
    });
    within([&](float x, float y) { return zm_art::Capsule(x, y, cx - 0.8f * r, cy - 0.35f * r, cx + 0.1f * r, cy - 0.75f * r, 0.12f * r); },
           [](float, float) { return Rgba{255, 255, 255, 230}; });
}

// ---------------------------------------------------------------- pieces

struct Palette {
    Rgba deep, mid, light, accent;
};

Palette PaletteOf(const Style& st) {
    return {zm_art::Mix(zm_art::Shade(st.armor, 0.32f), Rgba{10, 14, 24, 255}, 0.4f), zm_art::Shade(st.armor, 0.72f),
            st.armorLight, st.accent};
}

Palette Tinted(Rgba accent, Rgba base) {
    return {zm_art::Mix(zm_art::Shade(base, 0.3f), Rgba{10, 14, 24, 255}, 0.4f), zm_art::Shade(base, 0.7f),
            zm_art::Mix(base, Rgba{255, 255, 255, 255}, 0.3f), accent};
}

struct Piece {
    Figure figure;
    Palette palette;
    Rgba glow{};  // an aura's colour, else transparent
    float room = 0.0f;  // a margin of its own, so a long flight does not run into the card's edge
};

class Collection {
public:
    Collection() : cardinal_(CardinalArt()), forge_(ForgeLauncher(cardinal_)) {
        for (const Style& st : zm_skin_art::kStyles) skins_.emplace(st.folder, SkinArt(st));
    }

    const RobotArt& Find(std::string_view id) const {
        const auto it = skins_.find(std::string(id));
        return it == skins_.end() ? cardinal_ : it->second;
    }
    bool IsRobot(std::string_view id) const { return id == "cardinal" || skins_.count(std::string(id)) != 0; }

    // The piece an art id names; a piece without a figure is not drawn.
    Piece Of(std::string_view id) const {
        Piece piece;
        const Palette classic = PaletteOf(cardinal_.style);
        if (IsRobot(id)) {
            const RobotArt& art = Find(id);
            piece.palette = PaletteOf(art.style);
            piece.figure = [&art](Canvas& c, const Box& b, const Xform& xf) { DrawRobot(c, b, art, xf); };
        } else if (id.starts_with("launcher-") || id == "standard" || id == "forge") {
            const Sprite* launcher = id == "standard" ? &cardinal_.parts[6]
                                     : id == "forge" ? &forge_
                                                     : &Find(id.substr(9)).parts[6];
            const Point root = id.starts_with("launcher-") ? kSkinRoots[6] : Point{zm_vedav_art::kParts[6].rootX, zm_vedav_art::kParts[6].rootY};
            piece.palette = id.starts_with("launcher-") ? PaletteOf(Find(id.substr(9)).style)
                            : id == "forge" ? Tinted({255, 160, 70, 255}, {156, 87, 53, 255})
                                            : classic;
            piece.figure = [launcher, root](Canvas& c, const Box& b, const Xform& xf) {
                DrawSprite(c, b, *launcher, root.x, root.y, xf.X(13), xf.Y(-3), 26.0f * xf.scale, -12.0f, false);
            };
        } else if (id.ends_with("-aura")) {
            const bool forge = id == "forge-aura";
            const Rgba colour = id == "glacial-aura" ? Hex(0x9EE8FF) : id == "boreal-aura" ? Hex(0x81EFCE) : Hex(0xFFB457);
            piece.glow = colour;
            piece.palette = Tinted(colour, forge ? Rgba{156, 87, 53, 255} : zm_art::Mix(colour, Rgba{40, 44, 70, 255}, 0.6f));
            const Sprite* launcher = forge ? &forge_ : nullptr;
            const RobotArt* art = &cardinal_;
            piece.figure = [art, launcher](Canvas& c, const Box& b, const Xform& xf) {
                DrawRobot(c, b, *art, xf, Outfit{launcher, nullptr});
            };
        } else if (id == "wings") {
            piece.palette = PaletteOf(Find("astre").style);
            const RobotArt* art = &cardinal_;
            const Sprite* wing = &Find("astre").wing;
            piece.figure = [art, wing](Canvas& c, const Box& b, const Xform& xf) {
                DrawRobot(c, b, *art, xf, Outfit{nullptr, wing});
            };
        } else if (id == "hook") {
            piece.palette = classic;
            const Sprite* hook = &cardinal_.parts[7];
            piece.figure = [hook](Canvas& c, const Box& b, const Xform& xf) {
                // The chain runs in from the lower left to the claw's stem.
                for (int k = 0; k < 7; ++k) {
                    const float x = xf.X(-14.0f + 2.0f * k), y = xf.Y(7.0f - 1.0f * k);
                    c.FillWithin(b.x0, b.y0, b.x1, b.y1,
                                 [&](float px, float py) { return std::fabs(zm_art::Circle(px, py, x, y, 0.9f * xf.scale)) - 0.32f * xf.scale; },
                                 [](float, float) { return Rgba{120, 126, 138, 255}; });
                }
                DrawSprite(c, b, *hook, 0.15f, 0.5f, xf.X(-1.0f), xf.Y(0.0f), 12.0f * xf.scale, -27.0f, false);
            };
        } else if (id.starts_with("ammo-")) {
            const std::string_view look = id.substr(5);
            piece.room = 18.0f;
            if (look.starts_with("flight-comet") || look == "comet") {
                piece.palette = Tinted({255, 170, 60, 255}, {150, 60, 40, 255});
                piece.figure = DrawComet;
            } else if (look.starts_with("flight-prism") || look == "prism") {
                piece.palette = Tinted({190, 150, 255, 255}, {80, 70, 150, 255});
                piece.figure = DrawPrism;
            } else {
                const Rgba accent = look == "amber" ? Rgba{255, 180, 46, 255} : look == "violet" ? Rgba{190, 112, 255, 255}
                                                                                                 : Rgba{47, 233, 243, 255};
                piece.palette = Tinted(accent, zm_art::Mix(accent, Rgba{30, 34, 60, 255}, 0.65f));
                piece.figure = [accent](Canvas& c, const Box& b, const Xform& xf) { DrawGrenade(c, b, xf, accent); };
            }
        }
        return piece;
    }

    const RobotArt& cardinal() const { return cardinal_; }

private:
    RobotArt cardinal_;
    Sprite forge_;
    std::map<std::string, RobotArt> skins_;
};

// ---------------------------------------------------------------- backdrops

// An opaque backdrop: a deep gradient lit from where the figure stands, soft
// light shafts, and a frame band of the piece's light colour and accent.
void PaintBackdrop(Canvas& sheet, Rectangle r, const Palette& p, float focusX) {
    const int x0 = static_cast<int>(r.x), y0 = static_cast<int>(r.y);
    const int w = static_cast<int>(r.width), h = static_cast<int>(r.height);
    for (int v = 0; v < h; ++v) {
        for (int u = 0; u < w; ++u) {
            const float fx = (u + 0.5f) / w, fy = (v + 0.5f) / h;
            Rgba c;
            if (u < kFrame || v < kFrame || u >= w - kFrame || v >= h - kFrame) {
                const bool edge = u == 0 || v == 0 || u == w - 1 || v == h - 1;
                // A thin inner line runs round the band, meeting itself at the corners.
                const bool alongU = u >= kFrame - 3 && u <= w - kFrame + 2, alongV = v >= kFrame - 3 && v <= h - kFrame + 2;
                const bool line = ((u == kFrame - 3 || u == w - kFrame + 2) && alongV) ||
                                  ((v == kFrame - 3 || v == h - kFrame + 2) && alongU);
                c = edge ? zm_art::Shade(p.deep, 0.6f) : line ? zm_art::Mix(p.accent, p.light, 0.3f) : zm_art::Mix(p.deep, p.mid, 0.5f);
            } else {
                const float dx = (fx - focusX) * (static_cast<float>(w) / h), dy = fy - 0.58f;
                const float glow = std::exp(-(dx * dx + dy * dy) * 3.2f);
                c = zm_art::Mix(p.deep, p.mid, 0.25f + 0.45f * (1.0f - fy));
                c = zm_art::Mix(c, zm_art::Mix(p.mid, p.accent, 0.45f), 0.75f * glow);
                // Light shafts fall from the upper left.
                const float shaft = std::sin((fx * w * 0.9f + fy * h * 0.6f) / std::max(12.0f, h * 0.16f));
                c = zm_art::Mix(c, p.light, 0.05f * std::max(0.0f, shaft));
                // A floor line where the figure stands.
                const float floor = std::exp(-std::pow((fy - 0.86f) * 18.0f, 2.0f));
                c = zm_art::Mix(c, p.accent, 0.12f * floor * glow);
                c.a = 255.0f;
            }
            sheet.Set(x0 + u, y0 + v, c);
        }
    }
}

bool Write(const std::string& folder, const char* name, const Canvas& canvas) {
    if (zm_art::WritePng(folder + "/" + name, canvas)) return true;
    std::fprintf(stderr, "make_hub_collection: cannot write %s/%s\n", folder.c_str(), name);
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string root = argc > 1 ? argv[1] : ".";
    const std::string folder = root + "/assets/ui/hub_collection";
    if (!zm_art::MakeFolders(folder)) {
        std::fprintf(stderr, "make_hub_collection: cannot make %s\n", folder.c_str());
        return 1;
    }
    const Collection collection;
    Canvas sheet(kSheetWidth, kSheetHeight);
    for (const infra::ui::shop::posters::Layer& layer : infra::ui::shop::posters::layers) {
        const size_t slash = layer.name.find('/');
        const std::string_view prefix = std::string_view(layer.name).substr(0, slash);
        const std::string_view id = std::string_view(layer.name).substr(slash + 1);
        const Piece piece = collection.Of(id);
        if (prefix == "portrait") {
            if (!piece.figure) continue;
            const float reach = piece.glow.a > 0.0f ? 22.0f : 0.0f;
            Place(sheet, layer.source,
                  Fit(layer.source.width, layer.source.height, layer.inset + 4.0f + piece.room, piece.figure, piece.glow, reach));
        } else {
            // The feature cards show their art on the right.
            PaintBackdrop(sheet, layer.source, piece.palette, prefix == "feature" ? 0.68f : 0.5f);
        }
    }
    Canvas atlas(kAtlasSize, kAtlasSize);
    for (const infra::ui::HubItemRegion& region : infra::ui::HubItemRegions) {
        const Piece piece = collection.Of(region.id);
        if (!piece.figure) continue;
        const float reach = piece.glow.a > 0.0f ? 12.0f : 0.0f;
        Place(atlas, region.source, Fit(region.source.width, region.source.height, 2.0f, piece.figure, piece.glow, reach));
    }
    Canvas heads(kHeadsWidth, kHeadsHeight);
    for (int i = 0; i < static_cast<int>(infra::ui::HubHeadKeys.size()); ++i) {
        const RobotArt& art = collection.Find(infra::ui::HubHeadKeys[static_cast<size_t>(i)]);
        const Sprite* head = &art.parts[0];
        const Point at = art.roots[0];
        const Figure figure = [head, at](Canvas& c, const Box& b, const Xform& xf) {
            DrawSprite(c, b, *head, at.x, at.y, xf.X(0), xf.Y(0), 17.0f * xf.scale, 0.0f, false);
        };
        Place(heads, infra::ui::HubHeadCell(i), Fit(96, 96, 6, figure));
    }
    return Write(folder, "shop-posters.png", sheet) && Write(folder, "collection.png", atlas) &&
                   Write(folder, "heads.png", heads)
               ? 0
               : 1;
}
