// Writes the tutorial course's pictures under the folder given as the first
// argument (the repository root by default): "assets/ui/tutorial/chapter-1-v1.png"
// to "chapter-5-v1.png", one scene per chapter (gaps to jump, a pick-up and a
// high step, a ceiling to hook, a blast under the robot, two blasts up a
// shaft), and "course-v1.png", the course as one landscape. 16:9 pictures,
// painted in the hub's palette from plain arithmetic, so every run writes the
// same bytes.
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "tools/art/raster.h"

namespace {

using zm_art::Canvas;
using zm_art::Rgba;

// The scenes below are laid out in pixels of this size, with y growing downwards, so a new size
// means new coordinates in Chapter and Course.
constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr float kPi = std::numbers::pi_v<float>;
constexpr Rgba kSkyTop{18, 34, 48, 255};
constexpr Rgba kSkyLow{54, 78, 88, 255};
constexpr Rgba kRock{38, 52, 60, 255};
constexpr Rgba kRockEdge{86, 112, 122, 255};
constexpr Rgba kGold{255, 213, 144, 255};
constexpr Rgba kRobot{232, 236, 240, 255};
constexpr Rgba kVisor{118, 222, 174, 255};
constexpr Rgba kBlast{255, 166, 92, 255};
constexpr Rgba kHook{137, 200, 255, 255};

// Opposite corners in pixels: x0, y0 is the top left and x1, y1 the bottom right. Rocks relies on
// that order for its half sizes and its lit top edge.
struct Box {
    float x0, y0, x1, y1;
};

// Sets every pixel of the canvas, so it has to be painted before anything else. The two sine waves
// of the ridge line keep it between y = 219 and y = 281.
void Sky(Canvas& c) {
    for (int y = 0; y < c.height(); ++y) {
        // Runs from 0 in the top row to 1 in the bottom row, which needs a canvas at least two
        // rows high. The haze is scaled by t and so vanishes at the top.
        const float t = static_cast<float>(y) / static_cast<float>(c.height() - 1);
        for (int x = 0; x < c.width(); ++x) {
            // A faint haze towards the horizon.
            const float haze = 0.12f * std::sin(static_cast<float>(x) * 0.013f + t * 3.0f) * t;
            c.Set(x, y, zm_art::Mix(kSkyTop, kSkyLow, std::clamp(t + haze, 0.0f, 1.0f)));
        }
    }
    // Distant ridges.
    c.Fill([&](float x, float y) { return y - (250.0f + 22.0f * std::sin(x * 0.021f) + 9.0f * std::sin(x * 0.067f)); },
           [](float, float y) { return zm_art::Mix(Rgba{32, 50, 60, 255}, Rgba{26, 40, 48, 255}, (y - 220.0f) / 140.0f); });
}

void Rocks(Canvas& c, const std::vector<Box>& boxes) {
    for (const Box& b : boxes) {
        const float cx = 0.5f * (b.x0 + b.x1), cy = 0.5f * (b.y0 + b.y1);
        // The box shape takes a centre and half sizes, so the corners are converted: {260, 290,
        // 420, 360} becomes centre (340, 325) with half sizes 80 and 35.
        const float hw = 0.5f * (b.x1 - b.x0), hh = 0.5f * (b.y1 - b.y0);
        c.Fill([&](float x, float y) { return zm_art::RoundBox(x, y, cx, cy, hw, hh, 4.0f); },
               [&](float x, float y) {
                   // Lightens the top 10 pixels of the rock: 1 at the upper edge, 0.5 five pixels
                   // down and 0 from ten pixels on. The grain below varies the brightness by up to
                   // 6 %.
                   const float edge = std::clamp(1.0f - (y - b.y0) / 10.0f, 0.0f, 1.0f);
                   const float grain = 0.06f * std::sin(x * 0.9f) * std::sin(y * 0.7f);
                   return zm_art::Shade(zm_art::Mix(kRock, kRockEdge, edge), 1.0f + grain);
               });
    }
}

// The robot standing with its feet at (x, y), scale 1 about 40 pixels tall.
void Robot(Canvas& c, float x, float y, float scale) {
    // Each offset from the feet is multiplied by s, so the robot grows upwards from the ground it
    // stands on. The top of the head is 44 * s above the feet, about 57 pixels at scale 1.3.
    const float s = scale;
    c.Fill([&](float px, float py) { return zm_art::Capsule(px, py, x - 6 * s, y - 2 * s, x - 5 * s, y - 14 * s, 3 * s); },
           [](float, float) { return Rgba{180, 188, 196, 255}; });
    c.Fill([&](float px, float py) { return zm_art::Capsule(px, py, x + 6 * s, y - 2 * s, x + 5 * s, y - 14 * s, 3 * s); },
           [](float, float) { return Rgba{180, 188, 196, 255}; });
    // The body is painted after the legs and hides their upper ends. It spans 13 to 31 units above
    // the feet, and the head starts at 28, so the parts overlap without gaps.
    c.Fill([&](float px, float py) { return zm_art::RoundBox(px, py, x, y - 22 * s, 10 * s, 9 * s, 4 * s); },
           [](float, float) { return kRobot; });
    c.Fill([&](float px, float py) { return zm_art::Circle(px, py, x, y - 36 * s, 8 * s); },
           [](float, float) { return kRobot; });
    // The visor sits 2 units right of the head's centre, which makes the robot face right, the way
    // the scenes run.
    c.Fill([&](float px, float py) { return zm_art::RoundBox(px, py, x + 2 * s, y - 37 * s, 5 * s, 2.5f * s, 2 * s); },
           [](float, float) { return kVisor; });
}

// A dotted arc of the robot's jump from a to b, peaking `lift` above.
void JumpArc(Canvas& c, float ax, float ay, float bx, float by, float lift) {
    // Eleven dots, leaving out both end points, where t would be 0 and 1.
    for (int i = 1; i < 12; ++i) {
        const float t = static_cast<float>(i) / 12.0f;
        const float x = ax + (bx - ax) * t;
        // The last term is a parabola that is 0 at both ends and equals lift at t = 0.5. From
        // (150, 270) to (300, 280) with lift 70 the middle dot is at (225, 205).
        const float y = ay + (by - ay) * t - 4.0f * lift * t * (1.0f - t);
        c.Fill([&](float px, float py) { return zm_art::Circle(px, py, x, y, 3.0f); },
               [&](float, float) { return Rgba{kGold.r, kGold.g, kGold.b, 120.0f + 120.0f * t}; });
    }
}

void Blast(Canvas& c, float x, float y, float radius) {
    c.Fill([&](float px, float py) { return zm_art::Circle(px, py, x, y, radius * 1.6f); },
           [&](float px, float py) {
               // The distance from the centre as a share of the glow's radius, so the glow fades
               // from 110 in the middle to nothing at its rim. For radius 28 the rim is at 44.8
               // pixels.
               const float d = std::sqrt((px - x) * (px - x) + (py - y) * (py - y)) / (radius * 1.6f);
               return Rgba{kBlast.r, kBlast.g, kBlast.b, 110.0f * (1.0f - d)};
           });
    std::vector<float> star;
    // Sixteen corners in steps of 22.5 degrees, alternating between the full radius and 0.55 of
    // it, draw a star with eight points. They are stored as a flat list of x, y pairs, as the
    // polygon shape is given them.
    for (int i = 0; i < 16; ++i) {
        const float a = kPi * static_cast<float>(i) / 8.0f;
        const float r = i % 2 == 0 ? radius : radius * 0.55f;
        star.push_back(x + std::cos(a) * r);
        star.push_back(y + std::sin(a) * r);
    }
    c.Fill([&](float px, float py) { return zm_art::Polygon(px, py, star); }, [](float, float) { return kGold; });
}

// Points upwards, so y0 is the lower end and must be greater than y1. The shaft stops 10 pixels
// short of y1 so that its round end is hidden in the head, whose tip is 4 pixels above y1.
void Arrow(Canvas& c, float x, float y0, float y1) {
    c.Fill([&](float px, float py) { return zm_art::Capsule(px, py, x, y0, x, y1 + 10.0f, 3.0f); },
           [](float, float) { return kVisor; });
    c.Fill([&](float px, float py) { return zm_art::Polygon(px, py, {x - 11, y1 + 12, x, y1 - 4, x + 11, y1 + 12}); },
           [](float, float) { return kVisor; });
}

// Paints from back to front: sky, rocks, then the figures and marks, since later shapes cover
// earlier ones. chapter counts from 0, and any value outside 0 to 3 gives the shaft scene.
Canvas Chapter(int chapter) {
    Canvas c(kWidth, kHeight);
    Sky(c);
    switch (chapter) {
    case 0:  // walk and jump over gaps
        Rocks(c, {{0, 290, 190, 360}, {260, 290, 420, 360}, {490, 290, 640, 360}});
        Robot(c, 120, 290, 1.3f);
        JumpArc(c, 150, 270, 300, 280, 70);
        JumpArc(c, 390, 270, 540, 280, 70);
        break;
    case 1:  // a pick-up, then two jumps up a high step
        Rocks(c, {{0, 290, 380, 360}, {380, 170, 640, 360}});
        c.Fill([](float x, float y) { return zm_art::RoundBox(x, y, 200, 272, 14, 14, 3); },
               [](float, float) { return kGold; });
        Robot(c, 110, 290, 1.3f);
        JumpArc(c, 250, 280, 330, 200, 90);
        // Starts where the first arc ends, at (330, 200), so the two arcs read as one double jump
        // onto the step, whose top is at y = 170.
        JumpArc(c, 330, 200, 450, 160, 60);
        break;
    case 2:  // a ceiling to hook across a pit
        Rocks(c, {{0, 0, 640, 60}, {0, 290, 170, 360}, {470, 290, 640, 360}});
        Robot(c, 250, 220, 1.3f);
        // The line runs from the top of the hanging robot's body to y = 62, just below the
        // underside of the ceiling at y = 60. Moving the ceiling or the robot means moving both
        // ends.
        c.Fill([](float x, float y) { return zm_art::Capsule(x, y, 258, 180, 360, 62, 2.0f); },
               [](float, float) { return kHook; });
        c.Fill([](float x, float y) { return zm_art::Circle(x, y, 360, 62, 6); }, [](float, float) { return kHook; });
        break;
    case 3:  // a shot at the ground lifts the robot
        Rocks(c, {{0, 300, 640, 360}, {470, 150, 640, 300}});
        Blast(c, 250, 298, 28);
        // Painted after the blast, so the robot stands in front of the glow.
        Robot(c, 250, 230, 1.3f);
        Arrow(c, 300, 260, 150);
        c.Fill([](float x, float y) { return zm_art::Polygon(x, y, {520, 150, 520, 110, 560, 122, 520, 134}); },
               [](float, float) { return kGold; });
        break;
    default:  // two blasts up a shaft
        Rocks(c, {{0, 300, 640, 360}, {0, 0, 200, 300}, {440, 0, 640, 300}});
        Blast(c, 320, 298, 24);
        Blast(c, 320, 190, 20);
        Robot(c, 320, 120, 1.2f);
        Arrow(c, 380, 260, 70);
        break;
    }
    return c;
}

Canvas Course() {
    Canvas c(kWidth, kHeight);
    Sky(c);
    // From left to right the rocks give a gap to jump, a high step, a ceiling to hook across the
    // next pit and a ledge for the blast, the ideas of the chapters in one picture.
    Rocks(c, {{0, 300, 130, 360}, {180, 300, 300, 360}, {300, 220, 420, 360}, {0, 0, 640, 40}, {520, 140, 640, 360}});
    Robot(c, 70, 300, 1.0f);
    JumpArc(c, 90, 285, 210, 290, 50);
    c.Fill([](float x, float y) { return zm_art::Capsule(x, y, 440, 170, 470, 42, 2.0f); },
           [](float, float) { return kHook; });
    Robot(c, 436, 200, 1.0f);
    Blast(c, 580, 138, 16);
    return c;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string root = argc > 1 ? argv[1] : ".";
    const std::string folder = root + "/assets/ui/tutorial";
    // The folder has to exist before the first picture is written. Any failure from here on ends
    // the run with 1, and pictures written before it stay in place.
    if (!zm_art::MakeFolders(folder)) {
        std::fprintf(stderr, "cannot create %s\n", folder.c_str());
        return 1;
    }
    for (int chapter = 0; chapter < 5; ++chapter) {
        // The scenes count from 0 but the file names from 1, so scene 0 goes to chapter-1-v1.png.
        const std::string path = folder + "/chapter-" + std::to_string(chapter + 1) + "-v1.png";
        if (!zm_art::WritePng(path, Chapter(chapter))) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    if (!zm_art::WritePng(folder + "/course-v1.png", Course())) {
        std::fprintf(stderr, "cannot write %s/course-v1.png\n", folder.c_str());
        return 1;
    }
    return 0;
}
