// The small drawings of the tutorial card: the key legends and caps, the
// robot, the blast, the rocket, and the two animated examples.
#include <algorithm>
#include <cmath>

#include "application/i18n.h"
#include "infra/ui/setup/tutorial_guidance.h"
#include "infra/ui/setup/tutorial_paint.h"

namespace infra::ui {
namespace {

using application::client::i18n::Translate;
using namespace tutorial_paint;
using detail::kTutorialCyan;
using detail::kTutorialWhite;

constexpr float kPi = 3.14159265358979f;
constexpr float kLegendSize = 20.0f;

// Turns local coordinates into screen ones: `a` runs along the direction and `c` sideways. The
// direction should have length 1, or the shape is stretched. Pointing down, (0, 1), the side axis
// is (1, 0), so a = 4 and c = 3.5 land 3.5 to the right and 4 below the position, times the scale.
Vector2 Along(Vector2 position, Vector2 direction, float scale, float a, float c) {
    const Vector2 side{direction.y, -direction.x};
    return Vector2{position.x + scale * (a * direction.x + c * side.x),
                   position.y + scale * (a * direction.y + c * side.y)};
}

// A vertical arrow from the strip's ground up to just above the robot.
void UpArrow(float X, float G, float ry) {
    Line(Vector2{X, G - 24.0f}, Vector2{X, ry - 8.0f}, 2.0f, kTutorialCyan);
    Triangle(Vector2{X - 4.0f, ry - 1.0f}, Vector2{X, ry - 8.0f}, Vector2{X + 4.0f, ry - 1.0f}, kTutorialCyan);
}

}  // namespace

namespace detail {

// Pressing lowers the cap by 5 while the base keeps its bottom edge. For a rectangle 40 high, the
// base ends at 40 in both states (7 + 33 or 2 + 38), and the cap ends at 32 at rest and 37 when
// lit, so the visible rim shrinks from 8 to 3.
KeyCap KeyCapGeometry(Rectangle rect, bool lit) {
    const float bx = R(rect.x);
    const float W = R(rect.width);
    const float h = R(rect.height);
    const float d = lit ? 2.0f : 7.0f;
    const float T = lit ? R(rect.y + 5.0f) : R(rect.y);
    const float C = R(rect.height - 8.0f);
    KeyCap k;
    k.shadow = Rectangle{bx, R(rect.y + 6.0f), W, h};
    k.base = Rectangle{bx, R(rect.y + d), W, R(rect.height - d)};
    k.cap = Rectangle{bx, T, W, C};
    k.face = Rectangle{bx + 3.0f, T + 3.0f, W - 6.0f, C - 7.0f};
    return k;
}

// Leaves 12 on each side of the legend and is at least as wide as it is high, so a single letter
// gets a square cap. It measures the result of Legend, the same text that Key draws.
float KeyCapWidth(const std::string& label, float keyHeight) {
    const float legend = TextWidth(tutorial_draw::Legend(label).c_str(), kLegendSize);
    return R(std::max(legend + 24.0f, keyHeight));
}

// Maps a phase from 0 to 1 to one of four steps: 0.6 gives 2, and exactly 1 would give 4 without
// the cap. There is no lower limit, so the phase must not be negative.
int RocketStep(float phase) { return std::min(static_cast<int>(std::trunc(4.0f * phase)), 3); }

// The whole timeline of the second example as flags, apart from the drawing. The first rocket
// flies from 0.04 to 0.68, the second joins at 0.58, and both vanish at the moment the blasts
// begin, so rockets and blasts do not share a frame.
BoostnadeScene BoostnadeAt(float t, float h) {
    BoostnadeScene s;
    // Half a sine wave: the jump leaves the ground at 0.68, peaks at 0.83 and lands at 0.98. A
    // strip 85 high gives a peak of 60.
    if (t >= 0.68f && t <= 0.98f) s.jump = (h - 25.0f) * std::sin(kPi * (t - 0.68f) / 0.3f);
    if (t < 0.04f) return s;
    s.firstRocket = t < 0.68f;
    s.fallGuide = s.firstRocket && t > 0.4f;
    s.secondRocket = s.firstRocket && t >= 0.58f;
    s.blasts = t >= 0.68f && t < 0.86f;
    return s;
}

}  // namespace detail

namespace tutorial_draw {

std::string Legend(std::string label) {
    // Tested before the brackets are stripped, because the label for an unassigned command is
    // itself bracketed and would no longer match.
    if (label.empty() || label == Translate("[commande non assignee : Parametres]")) return Translate("Non assignee");
    // Strips the brackets ahead of the name tests, so "[Space]" also becomes the translated space
    // legend.
    if (label.size() > 1 && label.front() == '[' && label.back() == ']') label = label.substr(1, label.size() - 2);
    if (label == "Space" || label == Translate("Espace")) return Translate("ESPACE");
    if (label == "Mouse Left") return Translate("Clic gauche");
    if (label == "Mouse Right") return Translate("Clic droit");
    if (label == "Mouse Middle") return Translate("Clic milieu");
    return label;
}

// Painted from back to front: shadow, base, cap, face, then the highlight and the legend. Each
// corner radius is a fraction of that part's shorter side.
void Key(const std::string& label, Rectangle rect, bool lit, bool wide) {
    const detail::KeyCap k = detail::KeyCapGeometry(rect, lit);
    const auto radius = [](Rectangle r, float f) { return f * std::min(r.width, r.height); };
    Fill(k.shadow, Color{4, 10, 18, 220}, radius(k.shadow, 0.07f));
    Fill(k.base, Color{63, 80, 95, 255}, radius(k.base, 0.07f));
    Fill(k.cap, lit ? Color{126, 239, 226, 255} : Color{214, 225, 233, 255}, radius(k.cap, 0.07f));
    Fill(k.face, lit ? Color{175, 255, 243, 255} : Color{244, 248, 250, 255}, radius(k.face, 0.05f));
    const float bx = k.cap.x;
    const float W = k.cap.width;
    const float T = k.cap.y;
    const float C = k.cap.height;
    Line(Vector2{bx + 6.0f, T + 3.0f}, Vector2{bx + W - 6.0f, T + 3.0f}, 2.0f, Color{255, 255, 255, 255});
    const std::string legend = Legend(label);
    const float width = TextWidth(legend.c_str(), kLegendSize);
    // A wide key lifts its legend by 2 to make room for the short bar drawn near the bottom of the
    // cap.
    Text(legend.c_str(), R(bx + (W - width) / 2.0f), R(T + (C - kLegendSize) / 2.0f) - (wide ? 2.0f : 0.0f),
         kLegendSize, Color{21, 34, 47, 255});
    if (wide) {
        Line(Vector2{bx + 0.36f * W, T + C - 6.0f}, Vector2{bx + 0.64f * W, T + C - 6.0f}, 2.0f,
             Color{87, 105, 121, 255});
    }
}

// The position is the body's centre and `f` scales the figure around it. The feet reach 13 * f
// below it, so callers must put the centre at least that far above the ground.
void Robot(float cx, float cy, float f) {
    const bool large = f > 1.2f;
    Fill(Rectangle{R(cx - 9.0f * f), R(cy - 7.0f * f), R(18.0f * f), R(14.0f * f)}, Color{217, 229, 238, 255},
         large ? 2.0f : 1.4f);
    Fill(Rectangle{R(cx - 6.0f * f), R(cy - 5.0f * f), R(12.0f * f), R(10.0f * f)}, Color{44, 62, 80, 255}, f);
    Fill(Rectangle{cx - 3.0f * f, cy - 3.0f * f, 6.0f * f, 6.0f * f}, kTutorialCyan, 3.0f * f);
    // The sign mirrors one leg to give both sides.
    for (const float s : {-1.0f, 1.0f}) {
        const Vector2 leg[3] = {Vector2{cx + 7.0f * f * s, cy + 2.0f * f}, Vector2{cx + 14.0f * f * s, cy + 7.0f * f},
                                Vector2{cx + 17.0f * f * s, cy + 13.0f * f}};
        DrawUiPolyline(leg, 3, 2.0f * f, kTutorialWhite);
    }
}

// The given point is the base of the blast; the spikes and sparks rise from it, up to 2.5 times
// the radius.
void Blast(float bx, float by, float r) {
    Fill(Rectangle{bx - r, by - r, 2.0f * r, 2.0f * r}, Color{37, 189, 226, 100}, r);
    Triangle(Vector2{bx - r, by + 2.0f}, Vector2{bx, by - 1.6f * r}, Vector2{bx + r, by + 2.0f}, Color{65, 219, 240, 235});
    Triangle(Vector2{bx - 0.45f * r, by}, Vector2{bx + 0.15f * r, by - 2.0f * r}, Vector2{bx + 0.5f * r, by},
             Color{241, 255, 255, 255});
    for (const float j : {-1.0f, 0.0f, 1.0f}) {
        Line(Vector2{bx + 0.8f * j * r, by - r}, Vector2{bx + 0.8f * j * r + 4.0f * j, by - 2.5f * r}, 2.0f,
             Color{124, 245, 237, 220});
    }
}

// The nose points along the direction, 11 units ahead of the position, with the flame and smoke
// behind. Time only drives the flicker; the caller moves the rocket by changing the position.
void DemoRocket(Vector2 position, Vector2 direction, float time, float scale) {
    const auto P = [&](float a, float c) { return Along(position, direction, scale, a, c); };
    const Vector2 body[4] = {P(-7.0f, 3.5f), P(4.0f, 3.5f), P(4.0f, -3.5f), P(-7.0f, -3.5f)};
    DrawUiPolygon(body, 4, Color{147, 169, 191, 255}, Color{147, 169, 191, 255}, Color{}, 0.0f);
    Triangle(P(4.0f, -3.5f), P(4.0f, 3.5f), P(11.0f, 0.0f), kTutorialCyan);
    Line(P(-5.0f, 2.0f), P(4.0f, 2.0f), 1.4f, Color{238, 247, 253, 255});
    const Color fin{76, 104, 131, 255};
    Triangle(P(-7.0f, 3.0f), P(-10.0f, 7.0f), P(-3.0f, 3.0f), fin);
    Triangle(P(-7.0f, -3.0f), P(-3.0f, -3.0f), P(-10.0f, -7.0f), fin);
    // The two waves have different speeds, so the flicker does not look like a plain pulse. The
    // length stays between 9 and 19, and the inner flame takes 72 percent of it.
    const float L = 14.0f + 3.0f * std::sin(91.0f * time) + 2.0f * std::sin(157.0f * time);
    Triangle(P(-8.0f, 4.0f), P(-(8.0f + L), 0.0f), P(-8.0f, -4.0f), Color{45, 201, 237, 210});
    Triangle(P(-8.0f, 2.0f), P(-(8.0f + 0.72f * L), 0.0f), P(-8.0f, -2.0f), Color{237, 255, 255, 255});
    const unsigned char smokeAlpha[3] = {100, 73, 46};
    // Each puff is farther back, larger and fainter than the one before: the distances are 16, 23
    // and 30 and the radii 2.3, 2.9 and 3.5, before scaling.
    for (int i = 0; i < 3; ++i) {
        const float r = (2.3f + 0.6f * static_cast<float>(i)) * scale;
        const Vector2 c = P(-(16.0f + 7.0f * static_cast<float>(i)), -2.0f * std::sin(static_cast<float>(i) + 27.0f * time));
        Fill(Rectangle{c.x - r, c.y - r, 2.0f * r, 2.0f * r}, Color{118, 208, 221, smokeAlpha[i]}, r);
    }
}

// Draws four panels side by side that all stay in motion, while the phase only selects which title
// is highlighted. The phase should run from 0 to 1.
void RocketExample(Rectangle rect, float t) {
    const float x = rect.x, y = rect.y, w = rect.width, h = rect.height;
    // Swings between 0 and 1 four times per pass, which makes one full swing for each highlighted
    // step.
    const float u = 0.5f + 0.5f * std::sin(8.0f * kPi * t);
    Fill(rect, Color{13, 31, 45, 255}, 0.02f * std::min(w, h));
    const float q = w / 4.0f;
    const float G = y + h - 8.0f;
    const int k = detail::RocketStep(t);
    const char* labels[4] = {"1 SAUTE", "2 TIRE", "3 IMPACT", "4 MONTE"};
    for (int i = 0; i < 4; ++i) {
        const float B = x + static_cast<float>(i) * q;
        const float c = B + q / 2.0f;
        const char* label = Translate(labels[i]);
        const float width = TextWidth(label, 20.0f);
        Text(label, R(c - width / 2.0f), R(y + 6.0f), 20.0f, i == k ? kTutorialCyan : Color{153, 181, 198, 255});
        if (i == k) Line(Vector2{B + 10.0f, y + 1.0f}, Vector2{B + q - 10.0f, y + 1.0f}, 2.0f, kTutorialCyan);
        if (i > 0) Line(Vector2{B, y + 32.0f}, Vector2{B, G}, 1.0f, Color{36, 59, 76, 255});
        Line(Vector2{B + 12.0f, G}, Vector2{B + q - 12.0f, G}, 2.0f, Color{104, 133, 152, 255});
        float rx = c;
        float ry = G;
        switch (i) {
            case 0:
                // The robot hovers between 32 and 44 above the ground, and the arrow follows its
                // height.
                ry = G - 20.0f - (12.0f + 12.0f * u);
                UpArrow(c + 37.0f, G, ry);
                break;
            case 1:
                rx = c - 8.0f;
                ry = G - 42.0f;
                // The rocket sinks from 24 to 12 above the ground as `u` grows.
                DemoRocket(Vector2{c + 21.0f, G - 24.0f + 12.0f * u}, Vector2{0.0f, 1.0f}, t, 0.85f);
                Line(Vector2{c + 39.0f, G - 54.0f}, Vector2{c + 39.0f, G - 26.0f}, 2.0f, kTutorialCyan);
                Triangle(Vector2{c + 35.0f, G - 32.0f}, Vector2{c + 39.0f, G - 24.0f}, Vector2{c + 43.0f, G - 32.0f},
                         kTutorialCyan);
                break;
            case 2:
                ry = G - 45.0f;
                // The sine is kept on its upper part, between 0.3 and 0.7 of a half turn, so the
                // blast pulses only slightly, from about 15.5 to 17.4 in radius.
                Blast(c, G - 16.0f, (9.0f + 12.0f * std::sin(kPi * (0.3f + 0.4f * u))) * 0.83f);
                break;
            default:
                // Between 44 and 57 above the ground, so this panel starts where the plain jump of
                // the first one peaks.
                ry = G - 20.0f - (24.0f + 13.0f * u);
                UpArrow(c + 37.0f, G, ry);
                Triangle(Vector2{c - 6.0f, ry + 15.0f}, Vector2{c, ry + 34.0f}, Vector2{c + 6.0f, ry + 15.0f},
                         Color{65, 219, 240, 200});
                Triangle(Vector2{c - 2.0f, ry + 15.0f}, Vector2{c, ry + 26.0f}, Vector2{c + 2.0f, ry + 15.0f},
                         Color{241, 255, 255, 255});
                break;
        }
        // Drawn after the panel's effects so that the robot covers them where they overlap.
        Robot(rx, ry, 1.4f);
    }
}

void BoostnadeExample(Rectangle rect, float t) {
    const float x = rect.x, y = rect.y, w = rect.width, h = rect.height;
    const float G = y + h - 5.0f;
    const float gx = x + w / 2.0f;
    const detail::BoostnadeScene s = detail::BoostnadeAt(t, h);
    Line(Vector2{x + 2.0f, G}, Vector2{x + w - 2.0f, G}, 2.0f, Color{114, 144, 164, 255});
    // The unscaled feet reach 13 below the centre, so 14 leaves the robot standing just above the
    // ground line when there is no jump.
    Robot(gx, G - 14.0f - s.jump, 1.0f);
    if (s.firstRocket) {
        // The height is half a sine over the 0.64 that the flight lasts: it starts at 0.04, peaks
        // at 0.36 and is back down at 0.68. The rocket keeps pointing up even on its way down.
        DemoRocket(Vector2{gx - 20.0f, G - 7.0f - (h - 15.0f) * std::sin(kPi * (t - 0.04f) / 0.64f)},
                   Vector2{0.0f, -1.0f}, t, 0.75f);
    }
    if (s.fallGuide) {
        Line(Vector2{gx - 36.0f, y + 18.0f}, Vector2{gx - 36.0f, G - 15.0f}, 1.5f, Color{124, 245, 237, 180});
        Triangle(Vector2{gx - 40.0f, G - 21.0f}, Vector2{gx - 36.0f, G - 13.0f}, Vector2{gx - 32.0f, G - 21.0f},
                 Color{124, 245, 237, 220});
    }
    if (s.secondRocket) {
        // The offset of 0.17 puts its flame out of step with the first rocket's. It moves down by
        // 5 pixels in the 0.1 before the blasts.
        DemoRocket(Vector2{gx + 14.0f, G - 7.0f + 50.0f * (t - 0.58f)}, Vector2{0.0f, 1.0f}, t + 0.17f, 0.75f);
    }
    if (s.blasts) {
        // Rises and fades over the 0.18 that the blasts last, with the peak at 0.77. There `q` is
        // 21, which makes the radii 18.9 on the left and 25.2 on the right.
        const float v = std::sin(kPi * (t - 0.68f) / 0.18f);
        const float q = 9.0f + 12.0f * v;
        Blast(gx - 16.0f, G - 2.0f, 0.9f * q);
        Blast(gx + 14.0f, G - 2.0f, 1.2f * q);
    }
}

}  // namespace tutorial_draw

}  // namespace infra::ui
