// The built client program as a new player meets it: started under a private
// Xvfb with a fresh per-user folder and driven only through the window with
// synthetic input. Every step's screen is kept as a PNG under the build folder.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/keysym.h>
#include <nlohmann/json.hpp>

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
#include "infra/adapters/client_files/settings_file.h"
#include "infra/ui/local_setup_screen.h"
#include "infra/ui/main_menu_screen.h"
#include "infra/ui/matchmaking_menu_layout.h"
#include "infra/ui/matchmaking_screen.h"
#include "infra/ui/page_layout.h"
#include "infra/ui/pause_screen.h"
#include "raylib_core/raylib.h"
#include "tests/build_paths.h"
#include "tests/raylib/display.h"
#include "tests/raylib/x11_inject.h"

namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool Near(int r, int g, int b, Color want, int tolerance) {
    return std::abs(r - want.r) <= tolerance && std::abs(g - want.g) <= tolerance && std::abs(b - want.b) <= tolerance;
}

// Share of the rectangle's pixels within `tolerance` of `want`.
double Coverage(const zm_test::ScreenImage& image, Rectangle rect, Color want, int tolerance = 6) {
    int hits = 0;
    int total = 0;
    for (int y = (int)rect.y; y < (int)(rect.y + rect.height); y += 2) {
        for (int x = (int)rect.x; x < (int)(rect.x + rect.width); x += 2) {
            if (x < 0 || y < 0 || x >= image.width || y >= image.height) continue;
            int r = 0, g = 0, b = 0;
            image.Pixel(x, y, r, g, b);
            hits += Near(r, g, b, want, tolerance) ? 1 : 0;
            ++total;
        }
    }
    return total == 0 ? 0.0 : (double)hits / total;
}

// Share of the rectangle's pixels that `keep` accepts.
double Share(const zm_test::ScreenImage& image, Rectangle rect, const std::function<bool(int, int, int)>& keep) {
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

// The longest run of neighbouring columns of the rectangle that each hold a
// pixel `keep` accepts: a line across the rectangle, where scattered dots
// give short runs.
int LongestRun(const zm_test::ScreenImage& image, Rectangle rect, bool (*keep)(int, int, int)) {
    int longest = 0, run = 0;
    for (int x = std::max(0, (int)rect.x); x < std::min(image.width, (int)(rect.x + rect.width)); ++x) {
        bool hit = false;
        for (int y = std::max(0, (int)rect.y); y < std::min(image.height, (int)(rect.y + rect.height)) && !hit; ++y) {
            int r = 0, g = 0, b = 0;
            image.Pixel(x, y, r, g, b);
            hit = keep(r, g, b);
        }
        run = hit ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// The pale cyan core of the default hook chain; the terrain's rim is greener and darker.
bool IsChainCore(int r, int g, int b) { return g > 200 && b > 190 && r > 100 && r < 220; }

// The default robot's explosion: light, cyan over white.
bool IsBurstLight(int r, int g, int b) { return r + g + b > 450 && b > r + 30; }

// Live processes with that command name whose parent is `parent`.
int LiveChildrenNamed(pid_t parent, const std::string& name) {
    int found = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
        const std::string stat = ReadText(entry.path() / "stat");
        const size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 4 >= stat.size()) continue;
        std::istringstream rest(stat.substr(close + 2));
        char state = 0;
        pid_t ppid = 0;
        rest >> state >> ppid;
        found += stat.substr(open + 1, close - open - 1) == name && ppid == parent && state != 'Z' ? 1 : 0;
    }
    return found;
}

class ClientGame : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        scratch = fs::temp_directory_path() / ("zm_client_game_" + std::to_string(::getpid()));
        fs::remove_all(scratch);
        for (const char* folder : {"appdata", "localappdata", "runtime"}) fs::create_directories(scratch / folder);
        fs::permissions(scratch / "runtime", fs::perms::owner_all, fs::perm_options::replace);
        shots = fs::path(ZM_BINARY_DIR) / "client_game_shots" / name;
        fs::remove_all(shots);
        fs::create_directories(shots);
        ASSERT_TRUE(injector.ok()) << "no display";
    }
    void TearDown() override {
        if (child > 0) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
        fs::remove_all(scratch);
    }

    // Starts the client at the repository root, as scripts/run.sh does.
    void Launch(const std::vector<std::string>& args = {}, const std::vector<std::string>& extraEnv = {}) {
        std::vector<std::string> argv{(fs::path(ZM_BINARY_DIR) / "client" / "zelmoran").string()};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<std::string> envp{"APPDATA=" + (scratch / "appdata").string(),
                                      "LOCALAPPDATA=" + (scratch / "localappdata").string(),
                                      "XDG_RUNTIME_DIR=" + (scratch / "runtime").string(),
                                      "HOME=" + scratch.string(), "SDL_AUDIODRIVER=dummy",
                                      // Mesa's and the window library's lifetime allocations.
                                      "ASAN_OPTIONS=detect_leaks=0:abort_on_error=0"};
        envp.insert(envp.end(), extraEnv.begin(), extraEnv.end());
        for (const char* keep : {"PATH", "DISPLAY", "UBSAN_OPTIONS", "LIBGL_ALWAYS_SOFTWARE"}) {
            if (const char* value = std::getenv(keep)) envp.push_back(std::string(keep) + "=" + value);
        }
        const fs::path out = scratch / "out";
        const fs::path err = scratch / "err";
        child = fork();
        if (child == 0) {
            if (chdir(ZM_SOURCE_DIR) != 0) _exit(127);
            dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
            dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
            std::vector<char*> a;
            for (auto& s : argv) a.push_back(s.data());
            a.push_back(nullptr);
            std::vector<char*> e;
            for (auto& s : envp) e.push_back(s.data());
            e.push_back(nullptr);
            execve(a[0], a.data(), e.data());
            _exit(127);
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
    // kept as the step's picture. The limit only bounds a broken run.
    bool WaitFor(const std::string& step, const std::function<bool(const zm_test::ScreenImage&)>& seen,
                 const std::function<void()>& nudge = {}) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(300);
        bool ok = false;
        while (!ok && Running() && std::chrono::steady_clock::now() < limit) {
            if (nudge) nudge();
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            if (!injector.GrabScreen(screen)) continue;
            ok = seen(screen);
        }
        Keep(step);
        return ok;
    }

    void Keep(const std::string& step) {
        if (screen.width == 0) return;
        char name[64];
        std::snprintf(name, sizeof name, "%02d-%s.png", ++shotCount, step.c_str());
        Image image{screen.rgb.data(), screen.width, screen.height, 1, PIXELFORMAT_UNCOMPRESSED_R8G8B8};
        ExportImage(image, (shots / name).string().c_str());
    }

    // Holds a mouse button and grabs frames until `seen` holds, pressing
    // again for a new throw or shot a few times; a quick click can fall
    // between two frames of a slow client. The limits only bound a broken run.
    bool Pressing(unsigned button, const std::string& step, const std::function<bool(const zm_test::ScreenImage&)>& seen) {
        bool ok = false;
        for (int press = 0; press < 3 && !ok && Running(); ++press) {
            injector.Button(button, true);
            injector.Sync();
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!ok && Running() && std::chrono::steady_clock::now() < limit) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                if (injector.GrabScreen(screen)) ok = seen(screen);
            }
            injector.Button(button, false);
            injector.Sync();
        }
        Keep(step);
        return ok;
    }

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

    // Closes the window as a window manager would and waits for the exit code.
    int Quit() {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (Running() && std::chrono::steady_clock::now() < limit) {
            injector.RequestClose("Zelmoran");
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        return Running() ? -1 : exitCode;
    }

    std::string Errors() { return ReadText(scratch / "err"); }

    fs::path scratch;
    fs::path shots;
    zm_test::X11Injector injector;
    zm_test::ScreenImage screen;
    pid_t child = -1;
    int exitCode = -1;
    int shotCount = 0;
};

constexpr Color kLaunchFill{250, 184, 106, 255};
constexpr Color kLaunchHot{255, 201, 125, 255};
constexpr Color kHubAction{242, 197, 127, 255};

TEST_F(ClientGame, ANewPlayerOpensTheGameGoesToPlayComesBackAndQuits) {
    Launch();
    const infra::ui::MainMenuLayout home = infra::ui::ResolveMainMenuLayout(1280, 720);
    // The home page's controls show once the pointer moves over the film.
    int wiggle = 0;
    const auto movePointer = [&] {
        ++wiggle;
        injector.MovePointer(40 + (wiggle % 2) * 20, 40);
    };
    const auto launchShown = [&](const zm_test::ScreenImage& image) {
        return Coverage(image, home.primary, kLaunchFill) > 0.3;
    };
    ASSERT_TRUE(WaitFor("home", launchShown, movePointer)) << "no launch button; exit " << exitCode << "\n" << Errors();

    Click(home.primary.x + home.primary.width * 0.5f, home.primary.y + home.primary.height * 0.5f);
    const auto homeLeft = [&](const zm_test::ScreenImage& image) {
        return Coverage(image, home.primary, kLaunchFill) < 0.05 && Coverage(image, home.primary, kLaunchHot) < 0.05;
    };
    EXPECT_TRUE(WaitFor("play", homeLeft)) << "the launch button stays after the click";

    // Escape is the way back from every page.
    injector.Key(XK_Escape, true);
    injector.Sync();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    injector.Key(XK_Escape, false);
    injector.Sync();
    EXPECT_TRUE(WaitFor("home-again", launchShown, movePointer)) << "Escape does not lead back home";

    EXPECT_EQ(Quit(), 0) << Errors();
    const std::string saved = ReadText(scratch / "appdata" / "zelmoran" / "settings.json");
    EXPECT_NE(saved.find("\"language\""), std::string::npos) << "the settings are saved on the way out";
}

// A saved windowed size is used from 640 x 360 up; a smaller side gives the
// default size, in the saved mode.
TEST_F(ClientGame, TheWindowOpensAtTheSavedSizeWhenItIsLargeEnough) {
    struct Case {
        int savedWidth, savedHeight, width, height;
    };
    for (const Case c : {Case{640, 360, 640, 360}, Case{639, 2000, 1280, 720}}) {
        fs::create_directories(scratch / "appdata" / "zelmoran");
        application::client::ClientSettings settings;
        settings.window_width = c.savedWidth;
        settings.window_height = c.savedHeight;
        settings.window_mode = application::client::WindowMode::Windowed;
        std::ofstream(scratch / "appdata" / "zelmoran" / "settings.json")
            << infra::adapters::FormatSettingsText(settings);
        Launch();
        int width = 0, height = 0;
        const bool shown = WaitFor("window-" + std::to_string(c.savedWidth), [&](const zm_test::ScreenImage&) {
            return injector.WindowSize("Zelmoran", width, height);
        });
        EXPECT_TRUE(shown) << Errors();
        EXPECT_EQ(width, c.width) << c.savedWidth << " x " << c.savedHeight;
        EXPECT_EQ(height, c.height) << c.savedWidth << " x " << c.savedHeight;
        EXPECT_EQ(Quit(), 0) << Errors();
    }
}

// The same first screen on Vulkan over the CPU device when the software switch
// allows it; without the switch the probe refuses the CPU device and the game
// says so and opens on OpenGL.
TEST_F(ClientGame, TheHomePageOpensOnVulkanOrFallsBackToOpenGl) {
    const infra::ui::MainMenuLayout home = infra::ui::ResolveMainMenuLayout(1280, 720);
    int wiggle = 0;
    const auto movePointer = [&] { injector.MovePointer(40 + (++wiggle % 2) * 20, 40); };
    const auto launchShown = [&](const zm_test::ScreenImage& image) {
        return Coverage(image, home.primary, kLaunchFill) > 0.3;
    };
    for (const bool software : {true, false}) {
        std::vector<std::string> env;
        if (software) env.push_back("ZELMORAN_VULKAN_ALLOW_SOFTWARE=1");
        Launch({"--graphics-api", "vulkan"}, env);
        const std::string step = software ? "vulkan-home" : "vulkan-refused-home";
        EXPECT_TRUE(WaitFor(step, launchShown, movePointer)) << step << ": exit " << exitCode << "\n" << Errors();
        EXPECT_EQ(Quit(), 0) << Errors();
        const std::string errors = Errors();
        if (software) {
            EXPECT_EQ(errors.find("Graphics: "), std::string::npos) << "Vulkan itself drew the page: " << errors;
        } else {
            EXPECT_NE(errors.find("Graphics: Vulkan unavailable ("), std::string::npos) << errors;
            EXPECT_NE(errors.find("); OpenGL instead.\n"), std::string::npos) << errors;
        }
    }
}

// A returning player with a stored sign-in and no reachable account service
// starts offline, walks from the home page through the play hub's training
// tile into a local game, fires at a wall, hooks onto it, moves, pauses,
// leaves and quits.
TEST_F(ClientGame, AReturningPlayerOfflinePlaysALocalGameAndLeavesIt) {
    {
        infra::adapters::accounts::Credentials stored;
        stored.offlineAllowed = true;
        stored.player.id = "7f3c2a10-4b5d-4e6f-8a9b-0c1d2e3f4a5b";
        stored.player.displayName = "Ondine";
        const infra::adapters::accounts::CredentialVault vault{(scratch / "appdata" / "zelmoran" / "accounts").string()};
        const auto lock = vault.Lock();
        vault.Save(infra::adapters::accounts::StoreCredentials(stored, infra::adapters::AccountAdapterOptions{}.accountOrigin)
                       .dump());
    }
    Launch();
    const infra::ui::MainMenuLayout home = infra::ui::ResolveMainMenuLayout(1280, 720);
    int wiggle = 0;
    const auto movePointer = [&] { injector.MovePointer(40 + (++wiggle % 2) * 20, 40); };
    ASSERT_TRUE(WaitFor("home", [&](const zm_test::ScreenImage& image) {
        return Coverage(image, home.primary, kLaunchFill) > 0.3;
    }, movePointer)) << "exit " << exitCode << "\n" << Errors();
    Click(home.primary.x + home.primary.width * 0.5f, home.primary.y + home.primary.height * 0.5f);
    // The play hub with the two default families; offline its action asks
    // for a sign-in while local play stays open.
    const infra::ui::MatchmakingMenuLayout hub = infra::ui::ResolveMatchmakingMenuLayout(
        1280, 720, 0.0f, false, -1, infra::ui::detail::MatchmakingTitleOffset(1280, 720), false, 2);
    const Rectangle hubAction = infra::ui::ResolveMatchmakingChoices(hub.options, hub.scale).action;
    ASSERT_TRUE(WaitFor("hub", [&](const zm_test::ScreenImage& image) {
        return Coverage(image, hubAction, kHubAction) > 0.5;
    })) << Errors();
    Click(hub.trainingTile.x + hub.trainingTile.width * 0.5f, hub.trainingTile.y + hub.trainingTile.height * 0.5f);

    const infra::ui::PageLayout page = infra::ui::ResolveHubPageLayout(1280, 720);
    const float s = page.scale;
    const Rectangle content = infra::ui::PageContentWithoutSidebar(page);
    const float W = std::min(1360.0f * s, content.width);
    const infra::ui::detail::LocalSetupGeometry g = infra::ui::detail::ResolveLocalSetupGeometry(
        content.x + (content.width - W) * 0.5f, content.y, W, content.height, s, false, false);
    const Rectangle launch{g.map.x + 20.0f * s, g.preview.y + g.preview.height + 64.0f * s, g.map.width - 40.0f * s,
                           52.0f * s};
    // The setup opens on the first shipped map with its launch button lit.
    const auto warm = [](int r, int g, int b) { return r > 225 && g > 165 && g < 220 && b > 90 && b < 150; };
    ASSERT_TRUE(WaitFor("setup", [&](const zm_test::ScreenImage& image) { return Share(image, launch, warm) > 0.6; }))
        << Errors();
    Click(launch.x + launch.width * 0.5f, launch.y + launch.height * 0.5f);

    // In the match the void around the arena is black and the camera holds
    // the local robot, lit against it, at the middle of the window.
    const Rectangle middle{600, 320, 80, 80};
    const auto lit = [](int r, int g, int b) { return r + g + b > 360; };
    const auto inMatch = [&](const zm_test::ScreenImage& image) {
        return Share(image, launch, warm) < 0.05 && Share(image, middle, lit) > 0.01;
    };
    ASSERT_TRUE(WaitFor("match", inMatch)) << Errors();
    EXPECT_EQ(LiveChildrenNamed(child, "zelmoran_server"), 1) << "the client hosts the game itself";

    // Aiming: the captured pointer's motion turns the aim, clamped to its
    // longest reach, so a long sweep left aims straight left from the robot.
    for (int i = 0; i < 4; ++i) {
        injector.MovePointerBy(-200, 0);
        injector.Sync();
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    // Left of the robot along its aim: the hand height, clear of the robot and its launcher.
    const Rectangle aimLine{640 - 200, 352, 160, 18};
    const Rectangle blastArea{640 - 200, 230, 170, 142};
    const auto chainRun = [&](const zm_test::ScreenImage& image) { return LongestRun(image, aimLine, IsChainCore); };
    const auto burstPixels = [&](const zm_test::ScreenImage& image) {
        return Share(image, blastArea, IsBurstLight) * (blastArea.width / 2) * (blastArea.height / 2);
    };
    ASSERT_TRUE(injector.GrabScreen(screen));
    Keep("aimed");
    EXPECT_LT(chainRun(screen), 8) << "a chain before the hook is thrown";
    EXPECT_LT(burstPixels(screen), 4.0) << "a burst before the first shot";

    // A shot at the wall: the grenade bursts against it in the robot's colours.
    EXPECT_TRUE(Pressing(1, "burst", [&](const zm_test::ScreenImage& image) { return burstPixels(image) > 40.0; }))
        << "no burst on the wall";
    // The hook flies to the wall and holds: the chain runs straight along the aim.
    EXPECT_TRUE(Pressing(3, "hook", [&](const zm_test::ScreenImage& image) { return chainRun(image) >= 24; }))
        << "no hook chain along the aim";

    ASSERT_TRUE(WaitFor("still", [&](const zm_test::ScreenImage& image) { return chainRun(image) < 8; }));
    const zm_test::ScreenImage before = screen;
    injector.Key(XK_d, true);
    injector.Sync();
    for (int i = 0; i < 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        injector.Key(XK_space, true);
        injector.Sync();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        injector.Key(XK_space, false);
        injector.Sync();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    injector.Key(XK_d, false);
    injector.Sync();
    // Walking right and jumping moves the world under the robot the camera
    // keeps in the middle.
    const Rectangle around{440, 240, 400, 240};
    const auto changed = [&](const zm_test::ScreenImage& image) {
        int moved = 0, total = 0;
        for (int y = (int)around.y; y < (int)(around.y + around.height); y += 4) {
            for (int x = (int)around.x; x < (int)(around.x + around.width); x += 4) {
                int r0 = 0, g0 = 0, b0 = 0, r = 0, g = 0, b = 0;
                before.Pixel(x, y, r0, g0, b0);
                image.Pixel(x, y, r, g, b);
                moved += std::abs(r - r0) + std::abs(g - g0) + std::abs(b - b0) > 45 ? 1 : 0;
                ++total;
            }
        }
        return (double)moved / total > 0.05 && Share(image, middle, lit) > 0.01;
    };
    EXPECT_TRUE(WaitFor("moved", changed)) << "the view stays as it was";

    // Escape pauses: the resume button lit, the others plain.
    const float ps = infra::ui::ResolvePageLayout(1280, 720, false).scale;
    const infra::ui::detail::PauseMainLayout pause = infra::ui::detail::ResolvePauseMainLayout(1280, 720, ps);
    const auto paused = [&](const zm_test::ScreenImage& image) {
        return Share(image, pause.resume, warm) > 0.5 && Share(image, pause.leave, warm) < 0.05;
    };
    injector.Key(XK_Escape, true);
    injector.Sync();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    injector.Key(XK_Escape, false);
    injector.Sync();
    ASSERT_TRUE(WaitFor("pause", paused)) << Errors();
    Click(pause.leave.x + pause.leave.width * 0.5f, pause.leave.y + pause.leave.height * 0.5f);

    // The confirmation's message fits one line at this size.
    const infra::ui::detail::PauseLeaveLayout confirm = infra::ui::detail::ResolvePauseLeaveLayout(1280, 720, ps, 1);
    ASSERT_TRUE(WaitFor("confirm", [&](const zm_test::ScreenImage& image) {
        return Share(image, confirm.resume, warm) > 0.5 && Share(image, confirm.leave, warm) < 0.05;
    })) << Errors();
    Click(confirm.leave.x + confirm.leave.width * 0.5f, confirm.leave.y + confirm.leave.height * 0.5f);
    // Leaving a training game returns to its setup, ready to start again.
    EXPECT_TRUE(WaitFor("left", [&](const zm_test::ScreenImage& image) {
        return Share(image, launch, warm) > 0.6 && Share(image, middle, lit) < 0.5;
    })) << Errors();
    // The server has a moment's grace to end after the stop; the limit only
    // bounds a broken run.
    const auto stopLimit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (LiveChildrenNamed(child, "zelmoran_server") != 0 && std::chrono::steady_clock::now() < stopLimit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    EXPECT_EQ(LiveChildrenNamed(child, "zelmoran_server"), 0) << "the local server stops with the game";
    EXPECT_EQ(Quit(), 0) << Errors();
}

}  // namespace
