// Grenades in a training game on the shipped ziv5, followed frame by frame
// through the client's shot trace: the robot walks down into the pool at the
// left and fires up and to the right under the upper platform, once with
// the game moving a fiftieth of a second a frame and once half a second a
// frame. The test clock holds the frames while the test looks, so the flight
// is followed over the same frames on any machine.

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <vector>

#include "core/projectiles.h"
#include "tests/client_game/client_window.h"

namespace zm_client_test {
namespace {

struct Point {
    float x = 0.0f, y = 0.0f;
};

float Distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

// One world frame of the trace.
struct TracedFrame {
    float step = 0.0f;
    float cameraX = 0.0f, cameraY = 0.0f, offsetX = 0.0f, offsetY = 0.0f, zoom = 1.0f;
    std::vector<Point> projectiles, markers;
    std::vector<Point> velocities;  // of the projectiles, in their order
    std::vector<std::pair<Point, float>> explosions;  // position and age

    // A blast this frame turned into an explosion: one no older than the frame's step.
    const Point* NewBlast() const {
        for (const auto& [at, age] : explosions) {
            if (age <= step + 1e-4f) return &at;
        }
        return nullptr;
    }
    std::pair<int, int> OnScreen(Point p) const {
        return {static_cast<int>(std::lround((p.x - cameraX) * zoom + offsetX)),
                static_cast<int>(std::lround((p.y - cameraY) * zoom + offsetY))};
    }
};

// The frame loop's cap: a frame drawn in less time than this moves the game
// by its own length, a longer one by the cap alone.
constexpr float kFrameCap = 0.05f;
// The pool at the left of ziv5, between the ramp and the low cover.
constexpr float kPoolLeft = 600.0f, kPoolRight = 1100.0f;

// The default robot's blast: light, cyan over white, unlike the pink blossom and the braziers' flames.
bool IsBlastLight(int r, int g, int b) { return r + g + b > 450 && b > r + 30; }

// The least-squares parabola y = a + b x + c x² through the points, and the
// largest distance (in y) of a point from it.
struct Parabola {
    double a = 0.0, b = 0.0, c = 0.0;
    double At(double x) const { return a + b * x + c * x * x; }
};

Parabola Fit(const std::vector<Point>& points) {
    // Centred on the first point, so the normal equations stay well conditioned.
    const double x0 = points.front().x;
    double s[5] = {0, 0, 0, 0, 0}, t[3] = {0, 0, 0};
    for (const Point& p : points) {
        const double x = p.x - x0;
        double xi = 1.0;
        for (int k = 0; k < 5; ++k) {
            s[k] += xi;
            if (k < 3) t[k] += xi * p.y;
            xi *= x;
        }
    }
    // Cramer's rule on the 3 x 3 system.
    const auto det = [](double m[3][3]) {
        return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    };
    double m[3][3] = {{s[0], s[1], s[2]}, {s[1], s[2], s[3]}, {s[2], s[3], s[4]}};
    const double d = det(m);
    double coefficients[3];
    for (int k = 0; k < 3; ++k) {
        double mk[3][3];
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) mk[i][j] = j == k ? t[i] : m[i][j];
        }
        coefficients[k] = d != 0.0 ? det(mk) / d : 0.0;
    }
    // Back from the centred x to the world's.
    Parabola p;
    p.c = coefficients[2];
    p.b = coefficients[1] - 2.0 * coefficients[2] * x0;
    p.a = coefficients[0] - coefficients[1] * x0 + coefficients[2] * x0 * x0;
    return p;
}

class ClientGameGrenade : public ClientWindow {
protected:
    void SetUp() override {
        ClientWindow::SetUp();
        // Kept with the screens for a person reading a failure.
        trace = shots / "shot-trace.txt";
        UseTestClock();
    }

    // The world frames drawn so far: the trace's whole lines.
    long Traced() const {
        const std::string text = ReadText(trace);
        return static_cast<long>(std::count(text.begin(), text.end(), '\n'));
    }

    // Steps the held client a frame at a time until the trace holds a frame
    // after `from` that `seen` accepts, at most `frames` frames; its index, or
    // -1. The client stays held on that frame.
    long StepUntil(size_t from, const std::function<bool(const TracedFrame&)>& seen, int frames) {
        for (int step = 0;; ++step) {
            const std::vector<TracedFrame> traced = ReadTrace();
            for (size_t i = from; i < traced.size(); ++i) {
                if (seen(traced[i])) return static_cast<long>(i);
            }
            from = std::max(from, traced.size());
            if (step == frames || !StepFrames(1, [&] { return Traced(); })) return -1;
        }
    }

    // The trace's whole lines; one still being written is read on the next look.
    std::vector<TracedFrame> ReadTrace() const {
        std::vector<TracedFrame> frames;
        std::string text = ReadText(trace);
        text.erase(text.find_last_of('\n') == std::string::npos ? 0 : text.find_last_of('\n') + 1);
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream words(line);
            TracedFrame f;
            if (!(words >> f.step >> f.cameraX >> f.cameraY >> f.offsetX >> f.offsetY >> f.zoom)) continue;
            std::string kind;
            while (words >> kind) {
                Point p;
                words >> p.x >> p.y;
                if (kind == "P") {
                    Point v;
                    words >> v.x >> v.y;
                    f.projectiles.push_back(p);
                    f.velocities.push_back(v);
                }
                if (kind == "M") f.markers.push_back(p);
                if (kind == "E") {
                    float age = 0.0f;
                    words >> age;
                    f.explosions.emplace_back(p, age);
                }
            }
            frames.push_back(f);
        }
        return frames;
    }

    // The blast's light on the screen, around `at`. The client is held on
    // the blast's frame and then draws it again with frames that move the
    // game by nothing, so whichever of them the screen shows, however late a
    // loaded machine puts it up, shows the blast at its age in the blast's
    // frame; the screen is looked at after each. A blast that comes meanwhile
    // (at long frames a second grenade bursts while the server runs the blast
    // frame's steps) could pass for this one, so the looks end at the frame
    // that draws one. The last look is kept as the step's picture.
    bool BlastShows(const std::string& step, Point at) {
        const int stepMs = clockStepMs;
        SetClock(0, 0);
        bool seen = false;
        for (int again = 0; again <= kRepeatedFrames && !seen && Running(); ++again) {
            if (again > 0 && !StepFrames(1, [&] { return Traced(); })) break;
            const TracedFrame shown = ReadTrace().back();
            if (again > 0 && shown.NewBlast() != nullptr) break;
            const auto [sx, sy] = shown.OnScreen(at);
            if (!injector.GrabScreen(screen)) continue;
            seen = Share(screen, Rectangle{sx - 40.0f, sy - 40.0f, 80.0f, 80.0f}, IsBlastLight) > 0.0;
        }
        SetClock(stepMs, 0);
        Keep(step);
        return seen;
    }
    // More than a swap chain holds, so one of them has reached the screen.
    static constexpr int kRepeatedFrames = 12;

    // Steps the held client until the robot stands still: the camera, which
    // follows it, holds still over twenty frames. The camera's x, or NaN.
    float RestingCameraX() {
        const long still = StepUntil(ReadTrace().size(), [last = 0.0f, quiet = 0](const TracedFrame& f) mutable {
            quiet = std::fabs(f.cameraX - last) < 0.5f ? quiet + 1 : 0;
            last = f.cameraX;
            return quiet >= 20;
        }, 600);
        return still >= 0 ? ReadTrace()[static_cast<size_t>(still)].cameraX : std::nanf("");
    }

    // Into the pool, with the clock held so the keys are let go at the same
    // frames on any machine: D held until the camera is over the pool, then
    // steps of two frames either way until the robot stands in it.
    void WalkIntoThePool() {
        HoldClock();
        injector.Key(XK_d, true);
        injector.Sync();
        const long over = StepUntil(ReadTrace().size(), [](const TracedFrame& f) { return f.cameraX > kPoolLeft; }, 1500);
        injector.Key(XK_d, false);
        injector.Sync();
        ASSERT_GE(over, 0) << "the robot never reached the pool";
        float x = RestingCameraX();
        for (int step = 0; step < 20 && std::isfinite(x) && (x < kPoolLeft || x > kPoolRight); ++step) {
            const unsigned long key = x < kPoolLeft ? XK_d : XK_a;
            // Held for two drawn frames: a press between two frames moves nothing.
            injector.Key(key, true);
            injector.Sync();
            StepFrames(2, [&] { return Traced(); });
            injector.Key(key, false);
            injector.Sync();
            x = RestingCameraX();
        }
        FreeClock();
        ASSERT_TRUE(x >= kPoolLeft && x <= kPoolRight) << "the robot rests at " << x << ", out of the pool";
    }

    // Up and to the right, under the upper platform: the captured pointer
    // turns the aim, clamped to its reach, towards the sum of its motions.
    void AimUnderThePlatform() {
        for (int i = 0; i < 30; ++i) {
            injector.MovePointerBy(150, -134);
            injector.Sync();
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        }
        ASSERT_TRUE(injector.GrabScreen(screen));
        Keep("aimed");
    }

    // A click of the fire button on the held client, held while it steps
    // until the trace shows the grenade or its blast; the index of the last
    // frame before the press.
    size_t Fire() {
        HoldClock();
        const size_t before = ReadTrace().size();
        injector.Button(1, true);
        injector.Sync();
        StepUntil(before, [](const TracedFrame& f) { return !f.projectiles.empty() || f.NewBlast(); }, 40);
        injector.Button(1, false);
        injector.Sync();
        return before;
    }

    // The first shot, a fiftieth of a second a frame: from its first drawn frame to
    // its blast the grenade is drawn in every frame, on one arc with the fall
    // of the game's gravity, and the arc ends at the blast, which stands on
    // the game's marker.
    // `flightSteps`: the frames the grenade flew in, each a step of the game.
    void CheckShotAtFullPace(size_t from, Point& blastAt, int& flightSteps) {
        const long blastFrame = StepUntil(from, [](const TracedFrame& f) { return f.NewBlast() != nullptr; }, 200);
        ASSERT_GE(blastFrame, 0) << "no blast drawn";
        const std::vector<TracedFrame> frames = ReadTrace();
        size_t first = from;
        while (first < static_cast<size_t>(blastFrame) && frames[first].projectiles.empty()) ++first;
        ASSERT_LT(first, static_cast<size_t>(blastFrame)) << "the grenade is never drawn";
        const TracedFrame& blast = frames[static_cast<size_t>(blastFrame)];
        blastAt = *blast.NewBlast();
        ASSERT_FALSE(blast.markers.empty());
        float nearestMarker = 1e9f;
        for (const Point& m : blast.markers) nearestMarker = std::min(nearestMarker, Distance(m, blastAt));
        EXPECT_LT(nearestMarker, 0.5f) << "the blast stands where the game's marker says";

        // Every frame is checked: a frame longer than the cap keeps the
        // grenade on its arc too, only later along it.
        std::vector<Point> drawn, arc;  // every frame's place, and those of the frames it flies in
        double across = 0.0;  // the mean of the drawn speeds across
        int shortFrames = 0, resting = 0;
        Point drawnBefore;
        for (size_t i = first; i <= static_cast<size_t>(blastFrame); ++i) {
            std::printf("  frame %zu step %.3f:", i - first, static_cast<double>(frames[i].step));
            for (const Point& p : frames[i].projectiles) std::printf(" grenade %.1f, %.1f", p.x, p.y);
            for (const auto& [at, age] : frames[i].explosions) std::printf(" blast %.1f, %.1f age %.3f", at.x, at.y, age);
            std::printf("\n");
        }
        for (size_t i = first; i < static_cast<size_t>(blastFrame); ++i) {
            // At frames longer than the fire cooldown the click is still held
            // when the robot may fire again, and a second grenade follows the
            // first along the same arc, behind it: the one followed is the one
            // furthest along.
            ASSERT_GE(frames[i].projectiles.size(), 1u) << "frame " << i - first << " of the flight draws no grenade";
            size_t ahead = 0;
            for (size_t k = 0; k < frames[i].projectiles.size(); ++k) {
                if (frames[i].projectiles[k].x > frames[i].projectiles[ahead].x) ahead = k;
            }
            shortFrames += frames[i].step < kFrameCap - 1e-4f ? 1 : 0;
            // A drawn grenade the game's states have not carried on yet
            // waits where they leave it (stopped at the terrain the client's
            // own replay of the shot has it strike first, or as far as the
            // client runs ahead of the last state) for as many frames as a
            // loaded machine's server takes to send the next one. Such a
            // frame moves the grenade much less than its own velocity carries
            // it over the frame's step: the fit takes the frames it flies in.
            const Point at = frames[i].projectiles[ahead], velocity = frames[i].velocities[ahead];
            const float flown = std::hypot(velocity.x, velocity.y) * frames[i].step;
            const bool waits = i > first && Distance(drawnBefore, at) < 0.25f * flown;
            drawnBefore = at;
            drawn.push_back(at);
            if (waits) {
                ++resting;
                continue;
            }
            arc.push_back(at);
            across += velocity.x;
        }
        std::printf("flight: %zu frames, %d under the cap, %d waiting for the game, blast at %.1f, %.1f\n",
                    static_cast<size_t>(blastFrame) - first, shortFrames, resting, blastAt.x, blastAt.y);
        ASSERT_GE(arc.size(), 4u) << "too few frames to follow the flight";
        flightSteps = static_cast<int>(arc.size());
        across /= static_cast<double>(arc.size());
        const Parabola path = Fit(arc);
        double worst = 0.0;
        for (const Point& p : drawn) {
            const double off = std::fabs(p.y - path.At(p.x));
            worst = std::max(worst, off);
            std::printf("  drawn %.1f, %.1f  off the arc %.2f\n", p.x, p.y, off);
        }
        EXPECT_LT(worst, 3.0) << "the drawn grenade leaves one arc";
        // y = a + b x + c x² is the flight at a steady speed across, vx, under
        // gravity g when c = g / (2 vx²); vx is the drawn grenade's own, which
        // no frame's length or lateness changes.
        const double gravity = 2.0 * path.c * across * across;
        std::printf("arc: %.0f units/s across, gravity %.0f units/s² (the game's %.0f)\n", across, gravity,
                    static_cast<double>(core::kGrenadeGravity));
        EXPECT_NEAR(gravity, core::kGrenadeGravity, 0.1 * core::kGrenadeGravity) << "the arc falls at the game's gravity";
        EXPECT_LT(std::fabs(blastAt.y - path.At(blastAt.x)), 6.0) << "the arc does not lead to the blast";
        // Drawn up to the blast: when the blast's frame is shorter than the
        // cap, the last drawn place is at most about that frame's travel from it.
        if (blast.step < kFrameCap - 1e-4f) {
            const float travel = Distance(arc[arc.size() - 1], arc[arc.size() - 2]);
            EXPECT_LT(Distance(drawn.back(), blastAt), 1.5f * travel + 8.0f)
                << "the grenade was drawn away from where it burst";
        }
        EXPECT_TRUE(BlastShows("blast", blastAt)) << "no blast light on the screen";
    }

    // The same shot with each frame moving the game half a second, longer
    // than the game's 0.3 s blast marker lives, twice. A button held over
    // half a second of the game can fire again after the cooldown, so the
    // grenades are counted from the trace: each one bursts in a blast that is
    // drawn, where the first shot burst, and shows on the screen.
    void CheckShotsAtHalfSecondFrames(Point firstBlast, int flightSteps) {
        SetClock(500, 0);
        const size_t start = ReadTrace().size();
        // The client moves its own game by a twentieth of a second at most a
        // frame, and its local server keeps that pace: the game's time is the
        // client's on both sides, so a grenade bursts after some twenty
        // frames rather than three, and never sooner than its flight at the
        // first shot's pace takes at this one. A loaded machine's server may
        // send the blast some frames later still.
        const long fewestFrames = std::lround(static_cast<float>(flightSteps * kFrameStepMs) / 1000.0f / kFrameCap) - 2;
        constexpr int kFramesToBurst = 60;
        for (int shot = 0; shot < 2; ++shot) {
            SCOPED_TRACE(shot);
            const size_t from = Fire();
            const long blastFrame =
                StepUntil(from, [](const TracedFrame& f) { return f.NewBlast() != nullptr; }, kFramesToBurst);
            ASSERT_GE(blastFrame, 0) << "no blast drawn at half-second frames";
            const Point at = *ReadTrace()[static_cast<size_t>(blastFrame)].NewBlast();
            std::printf("half-second frames: blast after %ld frames, at %.1f, %.1f\n",
                        blastFrame - static_cast<long>(from), at.x, at.y);
            EXPECT_GE(blastFrame - static_cast<long>(from), fewestFrames)
                << "the local server ran ahead of the client's game";
            EXPECT_TRUE(BlastShows("blast-half-second-" + std::to_string(shot), at))
                << "no blast light on the screen";
            // Every grenade of the shot has burst: three frames in a row draw none.
            ASSERT_GE(StepUntil(static_cast<size_t>(blastFrame), [quiet = 0](const TracedFrame& f) mutable {
                          quiet = f.projectiles.empty() ? quiet + 1 : 0;
                          return quiet >= 3;
                      }, kFramesToBurst), 0);
        }
        SetClock(kFrameStepMs);
        const std::vector<TracedFrame> frames = ReadTrace();
        // A grenade that stops being drawn has burst: a frame drawing fewer
        // grenades than the one before draws as many new blasts at least.
        // (Which drawn grenade is which cannot be told from one frame to the
        // next: the drawing, catching up on half a second of the game, shows
        // a grenade near the muzzle for a frame or two.)
        int burst = 0, blasts = 0;
        for (size_t i = start + 1; i < frames.size(); ++i) {
            const long fewer = static_cast<long>(frames[i - 1].projectiles.size()) -
                               static_cast<long>(frames[i].projectiles.size());
            burst += static_cast<int>(std::max(0L, fewer));
            // A frame that draws the last one again ages no blast: one it
            // brings is new in the next frame that moves the game.
            if (frames[i].step <= 0.0f) continue;
            for (const auto& [at, age] : frames[i].explosions) {
                if (age > frames[i].step + 1e-4f) continue;
                ++blasts;
                EXPECT_LT(Distance(at, firstBlast), 40.0f) << "the same shot bursts elsewhere";
            }
        }
        std::printf("half-second frames: %d grenades burst, %d blasts drawn\n", burst, blasts);
        EXPECT_GE(burst, 2);
        EXPECT_GE(blasts, burst) << "a grenade burst without its blast drawn";
    }

    void PlayShots(const std::vector<std::string>& args, const std::vector<std::string>& env) {
        std::vector<std::string> environment = env;
        environment.push_back("ZELMORAN_SHOT_TRACE=" + trace.string());
        StoreSignIn();
        Launch(args, environment);
        OpenLocalSetup(nullptr);
        if (HasFatalFailure()) return;
        Click(SetupLaunch());
        ASSERT_TRUE(WaitForMatch("match")) << Errors();
        WalkIntoThePool();
        if (HasFatalFailure()) return;
        AimUnderThePlatform();
        if (HasFatalFailure()) return;
        Point blast;
        int flightSteps = 0;
        CheckShotAtFullPace(Fire(), blast, flightSteps);
        if (HasFatalFailure()) return;
        // The marker of the first blast has run out before the next shot.
        ASSERT_TRUE(StepFrames(25, [&] { return Traced(); }));
        CheckShotsAtHalfSecondFrames(blast, flightSteps);
        if (HasFatalFailure()) return;
        EXPECT_EQ(Quit(), 0) << Errors();
    }

    fs::path trace;
};

class ClientGameGrenadeVulkan : public ClientGameGrenade {};

TEST_F(ClientGameGrenade, AGrenadeFromThePoolFliesOnTheGamesArcToItsBlastAtAnyFrameLength) { PlayShots({}, {}); }

TEST_F(ClientGameGrenadeVulkan, AGrenadeFromThePoolFliesOnTheGamesArcToItsBlastAtAnyFrameLengthOnVulkan) {
    PlayShots({"--graphics-api", "vulkan"}, {"ZELMORAN_VULKAN_ALLOW_SOFTWARE=1"});
}

}  // namespace
}  // namespace zm_client_test
