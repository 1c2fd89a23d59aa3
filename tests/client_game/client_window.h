// The built client program in a private Xvfb with a fresh per-user folder,
// driven only through its window with synthetic input. Every step's screen is
// kept as a PNG under the build folder, one folder per test.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/keysym.h>
#include <nlohmann/json.hpp>
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "infra/adapters/accounts/client/account_adapter_options.h"
#include "infra/adapters/accounts/client/credential_vault.h"
#include "infra/adapters/accounts/client/credentials.h"
#include "infra/ui/menus/main_menu_screen.h"
#include "infra/ui/menus/matchmaking_menu_layout.h"
#include "infra/ui/menus/matchmaking_screen.h"
#include "infra/ui/setup/local_setup_screen.h"
#include "infra/ui/toolkit/page_layout.h"
#include "raylib_core/raylib.h"
#include "tests/build_paths.h"
#include "tests/raylib/display.h"
#include "tests/raylib/screen_runs.h"
#include "tests/raylib/x11_inject.h"
#include "tests/support/child_program.h"

namespace zm_client_test {

namespace fs = std::filesystem;

inline std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline bool Near(int r, int g, int b, Color want, int tolerance) {
    return std::abs(r - want.r) <= tolerance && std::abs(g - want.g) <= tolerance && std::abs(b - want.b) <= tolerance;
}

// Share of the rectangle's pixels that `keep` accepts.
inline double Share(const zm_test::ScreenImage& image, Rectangle rect, const std::function<bool(int, int, int)>& keep) {
    int hits = 0;
    int total = 0;
    for (int y = (int)rect.y; y < (int)(rect.y + rect.height); y += 2) {
        for (int x = (int)rect.x; x < (int)(rect.x + rect.width); x += 2) {
            if (x < 0 || y < 0 || x >= image.width || y >= image.height) continue;
            int r = 0, g = 0, b = 0;
            image.Pixel(x, y, r, g, b);
            hits += keep(r, g, b) ? 1 : 0;
            ++total;
        }
    }
    return total == 0 ? 0.0 : (double)hits / total;
}

// Share of the rectangle's pixels within `tolerance` of `want`.
inline double Coverage(const zm_test::ScreenImage& image, Rectangle rect, Color want, int tolerance = 6) {
    return Share(image, rect, [&](int r, int g, int b) { return Near(r, g, b, want, tolerance); });
}

using zm_test::LongestRun;

// Mean of the absolute channel differences of two screens over the
// rectangle, in 0..255.
inline double MeanDifference(const zm_test::ScreenImage& a, const zm_test::ScreenImage& b, Rectangle rect) {
    double sum = 0.0;
    long count = 0;
    for (int y = std::max(0, (int)rect.y); y < std::min({a.height, b.height, (int)(rect.y + rect.height)}); ++y) {
        for (int x = std::max(0, (int)rect.x); x < std::min({a.width, b.width, (int)(rect.x + rect.width)}); ++x) {
            int r0 = 0, g0 = 0, b0 = 0, r1 = 0, g1 = 0, b1 = 0;
            a.Pixel(x, y, r0, g0, b0);
            b.Pixel(x, y, r1, g1, b1);
            sum += (std::abs(r0 - r1) + std::abs(g0 - g1) + std::abs(b0 - b1)) / 3.0;
            ++count;
        }
    }
    return count == 0 ? 255.0 : sum / (double)count;
}

// Share of the rectangle's pixels where some channel of the two screens
// differs by more than `threshold`.
inline double DifferingShare(const zm_test::ScreenImage& a, const zm_test::ScreenImage& b, Rectangle rect,
                             int threshold) {
    long differing = 0, count = 0;
    for (int y = std::max(0, (int)rect.y); y < std::min({a.height, b.height, (int)(rect.y + rect.height)}); ++y) {
        for (int x = std::max(0, (int)rect.x); x < std::min({a.width, b.width, (int)(rect.x + rect.width)}); ++x) {
            int r0 = 0, g0 = 0, b0 = 0, r1 = 0, g1 = 0, b1 = 0;
            a.Pixel(x, y, r0, g0, b0);
            b.Pixel(x, y, r1, g1, b1);
            differing += std::max({std::abs(r0 - r1), std::abs(g0 - g1), std::abs(b0 - b1)}) > threshold ? 1 : 0;
            ++count;
        }
    }
    return count == 0 ? 1.0 : (double)differing / (double)count;
}

// The pids of live processes with that command name whose parent is `parent`.
inline std::vector<pid_t> ChildrenNamed(pid_t parent, const std::string& name) {
    std::vector<pid_t> found;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
        const std::string stat = ReadText(entry.path() / "stat");
        const size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 4 >= stat.size()) continue;
        std::istringstream rest(stat.substr(close + 2));
        char state = 0;
        pid_t ppid = 0;
        rest >> state >> ppid;
        if (stat.substr(open + 1, close - open - 1) == name && ppid == parent && state != 'Z') {
            found.push_back(static_cast<pid_t>(std::stol(stat.substr(0, open))));
        }
    }
    return found;
}

inline int LiveChildrenNamed(pid_t parent, const std::string& name) {
    return static_cast<int>(ChildrenNamed(parent, name).size());
}

inline constexpr Color kLaunchFill{250, 184, 106, 255};
inline constexpr Color kLaunchHot{255, 201, 125, 255};

inline constexpr Color kHubAction{242, 197, 127, 255};

// The menus' lit buttons: warm amber.
inline bool IsWarm(int r, int g, int b) { return r > 225 && g > 165 && g < 220 && b > 90 && b < 150; }

// The play hub at 1280 x 720 with `families` mode tiles before the training
// tile (two by default, while no service has said otherwise): its action
// button and the training tile that leads to a local game.
struct MatchmakingHub {
    Rectangle action{};
    Rectangle trainingTile{};
};

inline MatchmakingHub ResolveHub(int families = 2) {
    const infra::ui::MatchmakingMenuLayout hub = infra::ui::ResolveMatchmakingMenuLayout(
        1280, 720, 0.0f, false, -1, infra::ui::detail::MatchmakingTitleOffset(1280, 720), false, families);
    return MatchmakingHub{infra::ui::ResolveMatchmakingChoices(hub.options, hub.scale).action, hub.trainingTile};
}

// The hub's search button drawn disabled: only its outline shows against the
// panel, a line across the button's top edge.
inline bool IsHubOutline(int r, int g, int b) { return Near(r, g, b, Color{62, 79, 88, 255}, 10); }

// The play hub is on screen: its action lit (a sign-in, a search), or drawn
// disabled while the service offers no queue that can be joined now.
inline bool HubShown(const zm_test::ScreenImage& image, const MatchmakingHub& hub) {
    if (Coverage(image, hub.action, kHubAction) > 0.5) return true;
    const Rectangle edge{hub.action.x + 8.0f, std::floor(hub.action.y) - 1.0f, hub.action.width - 16.0f, 3.0f};
    return LongestRun(image, edge, IsHubOutline) > 0.8f * edge.width;
}

// The screens of the menu steps of a local game, kept for comparing one
// graphics API's with another's.
struct MenuScreens {
    zm_test::ScreenImage home, hub, setup;
};


class ClientWindow : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        scratch = fs::temp_directory_path() / ("zm_client_game_" + std::to_string(::getpid()) + seat);
        fs::remove_all(scratch);
        for (const char* folder : {"appdata", "localappdata", "runtime"}) fs::create_directories(scratch / folder);
        fs::permissions(scratch / "runtime", fs::perms::owner_all, fs::perm_options::replace);
        shots = fs::path(ZM_BINARY_DIR) / "client_game_shots" / (name + seat);
        fs::remove_all(shots);
        fs::create_directories(shots);
        // The kept screens are for a person reading a failure: the encoder's
        // quickest settings, its lowest level and one filter for every row,
        // make files about 1 % larger in 60 % of the time. Encoding them was
        // the largest part of this process's own work.
        stbi_write_png_compression_level = 5;
        stbi_write_force_png_filter = 4;
        ASSERT_TRUE(injector.ok()) << "no display";
    }
    void TearDown() override {
        if (child > 0) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
        fs::remove_all(scratch);
    }

    // Starts the client (`program`, the build's by default) in `workFolder`,
    // the repository root by default, as scripts/run.sh does.
    void Launch(const std::vector<std::string>& args = {}, const std::vector<std::string>& extraEnv = {}) {
        std::vector<std::string> argv{program.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<std::string> envp = ClientEnvironment(extraEnv);
        const fs::path out = scratch / "out";
        const fs::path err = scratch / "err";
        exitCode = -1;
        zm_test::ChildLaunch launch;
        launch.argv = std::move(argv);
        launch.environment = std::move(envp);
        launch.folder = workFolder;
        launch.out = zm_test::NewFileStream(out);
        launch.err = zm_test::NewFileStream(err);
        launch.user = runAs;
        const zm_test::StartedChild started = zm_test::StartChild(launch);
        child = started.pid;
        // A program that cannot start counts as one that ended at once.
        if (child < 0) {
            std::ofstream(err) << started.error << "\n";
            exitCode = 127;
        }
    }

    // The whole environment the client starts with: its folders in `scratch`,
    // the test's display and search path, and `extraEnv`.
    std::vector<std::string> ClientEnvironment(const std::vector<std::string>& extraEnv = {}) const {
        std::vector<std::string> envp{"APPDATA=" + (scratch / "appdata").string(),
                                      "LOCALAPPDATA=" + (scratch / "localappdata").string(),
                                      "XDG_RUNTIME_DIR=" + (scratch / "runtime").string(),
                                      "HOME=" + scratch.string(), "SDL_AUDIODRIVER=dummy",
                                      // Mesa's and the window library's lifetime allocations.
                                      "ASAN_OPTIONS=detect_leaks=0:abort_on_error=0"};
        // Every frame moves the game by a fixed step, however long a loaded
        // machine takes to draw it; the test may change the step or hold the
        // frames (SetClock).
        if (!clockFile.empty()) envp.push_back("ZELMORAN_TEST_CLOCK=" + clockFile.string());
        envp.insert(envp.end(), extraEnv.begin(), extraEnv.end());
        for (const char* keep : {"PATH", "DISPLAY", "UBSAN_OPTIONS", "LIBGL_ALWAYS_SOFTWARE"}) {
            if (const char* value = std::getenv(keep)) envp.push_back(std::string(keep) + "=" + value);
        }
        return envp;
    }

    // A returning player: the sign-in of "Ondine" stored by the client's own
    // vault, offline allowed, so local play opens without an account service.
    void StoreSignIn() {
        infra::adapters::accounts::Credentials stored;
        stored.offlineAllowed = true;
        stored.player.id = "7f3c2a10-4b5d-4e6f-8a9b-0c1d2e3f4a5b";
        stored.player.displayName = "Ondine";
        const infra::adapters::accounts::CredentialVault vault{(scratch / "appdata" / "zelmoran" / "accounts").string()};
        const auto lock = vault.Lock();
        vault.Save(infra::adapters::accounts::StoreCredentials(stored, infra::adapters::AccountAdapterOptions{}.accountOrigin)
                       .dump());
    }

    void GiveFoldersTo(uid_t user) {
        (void)chown(scratch.c_str(), user, user);
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(scratch)) {
            (void)lchown(entry.path().c_str(), user, user);
        }
    }

    bool Running() {
        if (child <= 0) return false;
        int status = 0;
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done != child) return true;
        child = -1;
        exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
    }

    // Grabs screens until `seen` holds or the program ends; the last one is
    // kept as the step's picture. `nudge` runs on every beat. The limit only
    // bounds a broken run.
    bool WaitFor(const std::string& step, const std::function<bool(const zm_test::ScreenImage&)>& seen,
                 const std::function<void()>& nudge = {}) {
        using Clock = std::chrono::steady_clock;
        const auto limit = Clock::now() + std::chrono::seconds(300);
        bool ok = false;
        // Every moment the client draws while the test waits costs frames of
        // the software rasteriser, so in a wait's first seconds, where most
        // steps end, the screen is looked at soon after each new frame; a
        // longer wait, such as an arena's loading, looks on the beat, as
        // every look copies the whole screen. Without the damage extension
        // every look is on the beat.
        const bool counted = injector.ScreenUpdates() >= 0;
        const auto start = Clock::now();
        const auto spacing = [&] { return counted && Clock::now() - start < kQuickLooks ? kLookSpacing : kBeat; };
        auto nextNudge = start;
        auto nextLook = start + spacing();
        long drawnAtLook = counted ? injector.ScreenUpdates() : 0;
        while (!ok && Running() && Clock::now() < limit) {
            if (nudge && Clock::now() >= nextNudge) {
                nudge();
                nextNudge = Clock::now() + kBeat;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (Clock::now() < nextLook || (counted && injector.ScreenUpdates() == drawnAtLook)) continue;
            if (counted) drawnAtLook = injector.ScreenUpdates();
            nextLook = Clock::now() + spacing();
            if (!injector.GrabScreen(screen)) continue;
            ok = seen(screen);
        }
        Keep(step);
        return ok;
    }
    static constexpr std::chrono::milliseconds kBeat{250};
    static constexpr std::chrono::milliseconds kLookSpacing{100};
    static constexpr std::chrono::seconds kQuickLooks{3};

    // Grabs screens until two in a row agree within `tolerance` over every
    // region, with the program having drawn to the screen at least twice
    // between them: a program too slow to draw between two looks does not
    // pass for one whose screen has settled. The limit only bounds a broken run.
    bool WaitForStill(const std::string& step, const std::vector<Rectangle>& regions, double tolerance) {
        if (injector.ScreenUpdates() < 0) {
            ADD_FAILURE() << "the X server reports no drawing (no damage extension)";
            return false;
        }
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(300);
        zm_test::ScreenImage previous = screen;
        long drawnAfterPrevious = -1;  // none grabbed by this wait yet
        bool still = false;
        while (!still && Running() && std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            const long drawnBefore = injector.ScreenUpdates();
            if (!injector.GrabScreen(screen)) continue;
            const long drawnAfter = injector.ScreenUpdates();
            if (drawnAfterPrevious >= 0 && drawnBefore - drawnAfterPrevious < 2) continue;
            if (drawnAfterPrevious >= 0) {
                still = std::all_of(regions.begin(), regions.end(), [&](Rectangle region) {
                    return MeanDifference(previous, screen, region) < tolerance;
                });
            }
            previous = screen;
            drawnAfterPrevious = drawnAfter;
        }
        Keep(step);
        return still;
    }

    // The home page with its launch button; its controls show once the
    // pointer moves over the film.
    bool WaitForHome(const std::string& step) {
        const infra::ui::MainMenuLayout home = infra::ui::ResolveMainMenuLayout(1280, 720);
        return WaitFor(step, [&](const zm_test::ScreenImage& image) {
            return Coverage(image, home.primary, kLaunchFill) > 0.3;
        }, [&] { injector.MovePointer(40 + (++wiggle % 2) * 20, 40); });
    }

    void Keep(const std::string& step) {
        if (screen.width == 0) return;
        char name[64];
        std::snprintf(name, sizeof name, "%02d-%s.png", ++shotCount, step.c_str());
        std::vector<uint8_t> rgb = screen.Rgb();
        Image image{rgb.data(), screen.width, screen.height, 1, PIXELFORMAT_UNCOMPRESSED_R8G8B8};
        ExportImage(image, (shots / name).string().c_str());
    }

    // Holds a mouse button and grabs frames until `seen` holds, pressing
    // again for a new throw or shot a few times; a quick click can fall
    // between two frames of a slow client. A press lasts while the client
    // draws kPressFrames frames, however long a loaded machine takes to draw
    // them (30 s where the X server counts no drawing); the time limit only
    // bounds a broken run.
    bool Pressing(unsigned button, const std::string& step, const std::function<bool(const zm_test::ScreenImage&)>& seen) {
        bool ok = false;
        const bool counted = injector.ScreenUpdates() >= 0;
        for (int press = 0; press < 3 && !ok && Running(); ++press) {
            injector.Button(button, true);
            injector.Sync();
            const long drawnAtPress = counted ? injector.ScreenUpdates() : 0;
            const auto start = std::chrono::steady_clock::now();
            const auto pressed = [&] {
                if (!counted) return std::chrono::steady_clock::now() - start < std::chrono::seconds(30);
                return injector.ScreenUpdates() - drawnAtPress < kPressFrames &&
                       std::chrono::steady_clock::now() - start < std::chrono::seconds(300);
            };
            while (!ok && Running() && pressed()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                if (injector.GrabScreen(screen)) ok = seen(screen);
            }
            injector.Button(button, false);
            injector.Sync();
        }
        Keep(step);
        return ok;
    }
    // Ten seconds of the game's sixty frames a second.
    static constexpr long kPressFrames = 600;

    void Click(float x, float y) {
        injector.MovePointer((int)x, (int)y);
        injector.Sync();
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        injector.Button(1, true);
        injector.Sync();
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        injector.Button(1, false);
        injector.Sync();
    }
    void Click(Rectangle r) { Click(r.x + r.width * 0.5f, r.y + r.height * 0.5f); }

    void Tap(unsigned long keysym) {
        injector.Key(keysym, true);
        injector.Sync();
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        injector.Key(keysym, false);
        injector.Sync();
    }

    // Closes the window as a window manager would and waits for the exit code.
    int Quit() {
        FreeClock();
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (Running() && std::chrono::steady_clock::now() < limit) {
            injector.RequestClose("Zelmoran");
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        return Running() ? -1 : exitCode;
    }

    std::string Errors() { return ReadText(scratch / "err"); }

    // Before Launch: the client and its local server keep the game's time by
    // the client's frames, a fiftieth of a second each, rather than by the
    // wall clock (a game against a server that keeps the wall's time keeps it too).
    void UseTestClock() {
        clockFile = scratch / "clock.txt";
        SetClock(kFrameStepMs);
    }

    // The test clock: each frame the client draws from now on moves the game
    // by `stepMs`; with `frames` given, the client draws that many frames and
    // then waits for the next SetClock. Written whole, as the client may read
    // the file at any moment.
    void SetClock(int stepMs, long frames = -1) {
        clockStepMs = stepMs;
        if (clockFile.empty()) return;
        const fs::path next = clockFile.string() + ".next";
        std::ofstream(next) << stepMs << (frames >= 0 ? " " + std::to_string(frames) : std::string()) << "\n";
        fs::rename(next, clockFile);
    }
    void HoldClock() { SetClock(clockStepMs, 0); }
    void FreeClock() { SetClock(clockStepMs); }
    // Lets a held client draw `frames` frames at the current step and waits
    // until `drawn`, a count of the frames it has drawn, shows them; false
    // when they never come. The limit only bounds a broken run.
    bool StepFrames(long frames, const std::function<long()>& drawn) {
        const long from = drawn();
        SetClock(clockStepMs, frames);
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (drawn() < from + frames && Running() && std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return drawn() >= from + frames;
    }
    // StepFrames, then waits until the X server has reported drawing once
    // for each frame let through (every present is reported at least once):
    // a screen grabbed then is one of the step's frames, not one from before
    // it, however late a loaded machine's X server takes them. Without the
    // damage extension a short pause stands in. The limit only bounds a broken run.
    bool StepFramesShown(long frames, const std::function<long()>& drawn) {
        const long before = injector.ScreenUpdates();
        if (!StepFrames(frames, drawn)) return false;
        if (before < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            return true;
        }
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (injector.ScreenUpdates() < before + frames && Running() && std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return injector.ScreenUpdates() >= before + frames;
    }
    // A fiftieth of a second of the game per drawn frame.
    static constexpr int kFrameStepMs = 20;

    // The launch button of the local setup on its first shipped map.
    static Rectangle SetupLaunch() {
        const infra::ui::PageLayout page = infra::ui::ResolveHubPageLayout(1280, 720);
        const float s = page.scale;
        const Rectangle content = infra::ui::PageContentWithoutSidebar(page);
        const float W = std::min(1360.0f * s, content.width);
        const infra::ui::detail::LocalSetupGeometry g = infra::ui::detail::ResolveLocalSetupGeometry(
            content.x + (content.width - W) * 0.5f, content.y, W, content.height, s, false, false);
        return Rectangle{g.map.x + 20.0f * s, g.preview.y + g.preview.height + 64.0f * s, g.map.width - 40.0f * s,
                         52.0f * s};
    }

    // Home, Play, the play hub's training tile and the local setup; the
    // screens of the three pages go into `menus` when it is given. `families`:
    // the mode tiles the hub shows before the training tile.
    void OpenLocalSetup(MenuScreens* menus, int families = 2) {
        ASSERT_TRUE(WaitForHome("home")) << "exit " << exitCode << "\n" << Errors();
        if (menus != nullptr) menus->home = screen;
        const infra::ui::MainMenuLayout home = infra::ui::ResolveMainMenuLayout(1280, 720);
        Click(home.primary);
        // The play hub with the two default families; offline its action asks
        // for a sign-in while local play stays open.
        const MatchmakingHub hub = ResolveHub(families);
        ASSERT_TRUE(WaitFor("hub", [&](const zm_test::ScreenImage& image) { return HubShown(image, hub); })) << Errors();
        if (menus != nullptr) {
            // The entrance veil has lifted when two screens with frames between them agree.
            EXPECT_TRUE(WaitForStill("hub-settled", {Rectangle{0, 0, 1280, 720}}, 0.5));
            menus->hub = screen;
        }
        Click(hub.trainingTile);
        // The setup opens on the first shipped map with its launch button lit.
        const Rectangle launch = SetupLaunch();
        ASSERT_TRUE(WaitFor("setup", [&](const zm_test::ScreenImage& image) { return Share(image, launch, IsWarm) > 0.6; }))
            << Errors();
        if (menus != nullptr) {
            EXPECT_TRUE(WaitForStill("setup-settled", {Rectangle{0, 0, 1280, 720}}, 0.5));
            menus->setup = screen;
        }
    }

    // In a match the void around the arena is black and the camera holds the
    // local robot, lit against it, at the middle of the window. A local game
    // whose start failed stops the server it started and shows the setup
    // again, which ends the wait at once: the kept screen shows why, where
    // waiting on would only reach the limit.
    static constexpr Rectangle kMiddle{600, 320, 80, 80};
    static bool IsLit(int r, int g, int b) { return r + g + b > 360; }
    bool WaitForMatch(const std::string& step) {
        const Rectangle launch = SetupLaunch();
        // A server still stopping from an earlier game is not this one's.
        const std::vector<pid_t> earlier = ChildrenNamed(child, "zelmoran_server");
        pid_t started = -1;
        bool failed = false;
        const bool seen = WaitFor(step, [&](const zm_test::ScreenImage& image) {
            const std::vector<pid_t> now = ChildrenNamed(child, "zelmoran_server");
            for (const pid_t pid : now) {
                if (started < 0 && std::find(earlier.begin(), earlier.end(), pid) == earlier.end()) started = pid;
            }
            const bool gone = started >= 0 && std::find(now.begin(), now.end(), started) == now.end();
            const double launchLit = Share(image, launch, IsWarm);
            failed = gone && launchLit > 0.3;
            return failed || (launchLit < 0.05 && Share(image, kMiddle, IsLit) > 0.01);
        });
        if (failed) ADD_FAILURE() << "the local game's server ended and its setup came back before the match showed";
        return seen && !failed;
    }

    // Set before SetUp by a test that drives several clients at once: keeps
    // each one's folder and screens apart.
    std::string seat;
    // A user the client runs as (the test runs as root); 0 runs it as the
    // test. GiveFoldersTo makes the per-user folders that user's.
    uid_t runAs = 0;
    fs::path scratch;
    fs::path shots;
    // Empty: the client keeps the wall clock's time.
    fs::path clockFile;
    int clockStepMs = kFrameStepMs;
    fs::path program = fs::path(ZM_BINARY_DIR) / "client" / "zelmoran";
    fs::path workFolder = ZM_SOURCE_DIR;
    zm_test::X11Injector injector;
    zm_test::ScreenImage screen;
    pid_t child = -1;
    int exitCode = -1;
    int shotCount = 0;
    int wiggle = 0;
};

}  // namespace zm_client_test
