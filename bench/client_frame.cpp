// The real client in a local match against 15 headless bots, 1280 x 720 in a
// private Xvfb: frames per second, median and 99th-percentile frame time,
// draw calls and triangles per frame, on OpenGL and on Vulkan (lavapipe, with
// the software-device switch), side by side with the ratio of the two; and
// with --memory-minutes M the client's resident size after 1 and after M
// minutes of play.
//
// Every run's server plays the same game, and each run measures the same
// stretch of it: the client keeps the game's time by its frames (the test
// clock, 20 ms a frame) and its local server steps only as those frames allow,
// with its spawns drawn from a fixed seed; the bots join one after the other
// while the client is held, 100 frames into the match, and then send one input
// per server tick; and each run measures the same frames (--seconds S of game,
// 50 frames a second, after 250 frames of warm-up). The server's game is then
// the same tick for tick; the client's pictures of it are not: a snapshot
// reaches it in one frame or the next, and what it draws then drifts apart, so
// one run's triangles a frame can be a third more than another's; pairs and
// their median compare the APIs. Beside each run's figures, how many of its
// frames drew the same draw calls and triangles as the same frame of the first
// run of its API and arena. The two APIs count their work at different layers
// (the drawing library on OpenGL, the device on Vulkan), so between them the
// counts are near, not equal. --pairs N runs the APIs in turn N times and
// prints, pair by pair and their median, Vulkan's frame rate against OpenGL's
// and OpenGL's processor time a frame against Vulkan's, beside each API's
// picture lag.
//
// The client is driven through its window as a player would: home, play
// hub, training, capacity 16, start. Its frames come from the log it writes
// when ZELMORAN_FRAME_LOG names a file. Beside them, per frame: the time in
// the renderer's world frame (present included) and outside it, and the
// processor time of the client's main thread, of the software rasteriser's
// threads and of its other threads, which shows whether a frame waits on the
// client's own work or on the rasteriser.
//
// Beside it the same scene's content is drawn with plain drawing-library
// calls and none of the renderer's passes, in a window of the same size, for
// as many frames as the OpenGL client drew: every shape of the map the client
// plays, 16 robots as sprites near its spawns, projectiles and the HUD's text.
// The figures are printed side by side with the ratio of frame times.
//
// Each API plays the shipped classic arena twice: dressed, as it ships, and
// bare, its shapes alone with no visual layer (written by the arena
// generator into a copy of the game laid out as an installed one, whose data
// search finds the bare arenas alone), so the dressing's cost shows beside
// the arena's; --arena dressed|bare|both picks.
//
// With --quality lowest the player's settings file asks for the lowest render
// quality a player can choose (no particles, bloom, screen effect or camera
// shake, the smallest shadow maps, half render scale); both qualities run
// without a frame-rate limit, so a frame rate above the screen's shows.
//
// First, each API's picture lag in a window of the bench's own, through the
// same drawing library and render device as the client's: a scene loaded
// like a match's frame with the frame's number stamped in its corner as a
// colour, the X server's screen read right after each present through a
// connection of its own. It prints how many frames the screen is behind the
// frame just presented and how long after its present a frame first shows,
// in whole frames of the bench, and, for every fourth frame held back until
// it shows, in milliseconds (--lag-frames F frames, 0 leaves it out).
//
// With --startup N it only starts each API's client N times and prints the
// time from the start of the program to its home page on the screen. With
// ZELMORAN_RHI_STATS set the client's last renderer counters are printed
// beside each run's figures; the Vulkan present-thread and submit-interval
// variables reach the client as they are set.
//
//   bench_client_frame [--seconds S] [--api opengl|vulkan|both] [--memory-minutes M] [--quality default|lowest]
//                      [--arena dressed|bare|both] [--startup N] [--lag-frames F] [--pairs N]

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/keysym.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bots/swarm.h"
#include "bench/private_display.h"
#include "bench/screen_pixel.h"
#include "infra/adapters/accounts/client/account_adapter_options.h"
#include "infra/adapters/accounts/client/credential_vault.h"
#include "infra/adapters/accounts/client/credentials.h"
#include "infra/adapters/client_files/settings_file.h"
#include "infra/files/data_folders.h"
#include "infra/maps/map_files.h"
#include "infra/rhi/native_graphics.h"
#include "infra/ui/menus/main_menu_screen.h"
#include "infra/ui/menus/matchmaking_menu_layout.h"
#include "infra/ui/menus/matchmaking_screen.h"
#include "infra/ui/setup/hub_setup.h"
#include "infra/ui/setup/local_setup_screen.h"
#include "infra/ui/toolkit/page_layout.h"
#include "infra/ui/toolkit/page_layout.h"
#include "tests/raylib/screen_runs.h"
#include "tests/raylib/x11_inject.h"
#include "tests/support/child_program.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

double Share(const zm_test::ScreenImage& image, Rectangle rect, const std::function<bool(int, int, int)>& keep) {
    int hits = 0, total = 0;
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

double MeanDifference(const zm_test::ScreenImage& a, const zm_test::ScreenImage& b, Rectangle rect) {
    double sum = 0.0;
    long count = 0;
    for (int y = (int)rect.y; y < (int)(rect.y + rect.height) && y < a.height && y < b.height; ++y) {
        for (int x = (int)rect.x; x < (int)(rect.x + rect.width) && x < a.width && x < b.width; ++x) {
            int r0 = 0, g0 = 0, b0 = 0, r1 = 0, g1 = 0, b1 = 0;
            a.Pixel(x, y, r0, g0, b0);
            b.Pixel(x, y, r1, g1, b1);
            sum += (std::abs(r0 - r1) + std::abs(g0 - g1) + std::abs(b0 - b1)) / 3.0;
            ++count;
        }
    }
    return count == 0 ? 0.0 : sum / (double)count;
}

bool IsWarm(int r, int g, int b) { return r > 225 && g > 165 && g < 220 && b > 90 && b < 150; }
bool IsLaunch(int r, int g, int b) { return std::abs(r - 250) < 7 && std::abs(g - 184) < 7 && std::abs(b - 106) < 7; }
// The outline of the hub's search drawn disabled.
bool IsHubOutline(int r, int g, int b) { return std::abs(r - 62) <= 10 && std::abs(g - 79) <= 10 && std::abs(b - 88) <= 10; }

using zm_test::LongestRun;

// The play hub is on screen: its action lit (a sign-in, a search), or drawn
// disabled while no queue can be joined now, as the account service's
// answer, or its absence, has it when the hub opens.
bool HubShown(const zm_test::ScreenImage& image, Rectangle action) {
    if (Share(image, action, IsWarm) > 0.3) return true;
    const Rectangle edge{action.x + 8.0f, std::floor(action.y) - 1.0f, action.width - 16.0f, 3.0f};
    return LongestRun(image, edge, IsHubOutline) > 0.8f * edge.width;
}

// The UDP port a process listens on at 127.0.0.1.
int LoopbackUdpPort(pid_t pid) {
    std::vector<std::string> inodes;
    std::error_code ec;
    for (const fs::directory_entry& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        const std::string target = fs::read_symlink(fd.path(), ec).string();
        if (target.rfind("socket:[", 0) == 0) inodes.push_back(target.substr(8, target.size() - 9));
    }
    std::istringstream table(ReadText("/proc/net/udp"));
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
        if (std::find(inodes.begin(), inodes.end(), inode) == inodes.end()) continue;
        if (local.rfind("0100007F:", 0) == 0) return std::stoi(local.substr(9), nullptr, 16);
    }
    return -1;
}

pid_t ChildNamed(pid_t parent, const std::string& name) {
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
        const std::string stat = ReadText(entry.path() / "stat");
        const size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 4 >= stat.size()) continue;
        std::istringstream rest(stat.substr(close + 2));
        char state = 0;
        pid_t ppid = 0;
        rest >> state >> ppid;
        if (stat.substr(open + 1, close - open - 1) == name && ppid == parent && state != 'Z') {
            return (pid_t)std::atoi(entry.path().filename().c_str());
        }
    }
    return -1;
}

long ResidentKilobytes(pid_t pid) {
    std::istringstream status(ReadText("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return -1;
}

// Processor time of a process's threads in milliseconds: its main thread, the
// software rasteriser's workers (named llvmpipe-N) and every other thread.
struct ThreadTimes {
    double main = 0.0, rasteriser = 0.0, other = 0.0;
};

ThreadTimes ReadThreadTimes(pid_t pid) {
    ThreadTimes times;
    const double tick = 1000.0 / (double)sysconf(_SC_CLK_TCK);
    std::error_code ec;
    for (const fs::directory_entry& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        const std::string stat = ReadText(task.path() / "stat");
        const size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 2));
        std::string field;
        // After the name: state, then fields 4 to 13, then user and system time.
        for (int i = 3; i <= 13; ++i) rest >> field;
        double user = 0.0, system = 0.0;
        if (!(rest >> user >> system)) continue;
        const double ms = (user + system) * tick;
        const std::string name = stat.substr(open + 1, close - open - 1);
        if (task.path().filename() == std::to_string(pid)) {
            times.main += ms;
        } else if (name.rfind("llvmpipe", 0) == 0) {
            times.rasteriser += ms;
        } else {
            times.other += ms;
        }
    }
    return times;
}

struct Frame {
    double frameMs = 0.0, cpuMs = 0.0;
    double drawCalls = 0.0, triangles = 0.0;
};

// The frames logged from byte `from` on.
std::vector<Frame> FramesSince(const fs::path& log, size_t from) {
    const std::string text = ReadText(log);
    std::istringstream lines(from < text.size() ? text.substr(from) : std::string());
    std::vector<Frame> frames;
    Frame f;
    while (lines >> f.frameMs >> f.cpuMs >> f.drawCalls >> f.triangles) frames.push_back(f);
    return frames;
}

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, (size_t)(p * (double)(values.size() - 1) + 0.5))];
}

struct Figures {
    bool ok = false;
    int frames = 0;
    double fps = 0.0, p50 = 0.0, p99 = 0.0, drawCalls = 0.0, triangles = 0.0;
    // Per frame: the renderer's world frame (present included) and what lies outside it.
    double worldMs = 0.0, outsideMs = 0.0;
    ThreadTimes threadMs;  // processor time per frame
    int bots = 0;
    std::vector<Frame> each;  // the measured frames
    long rssOneMinute = -1, rssLater = -1;
};

class ClientRun {
public:
    // With `steppedClock` each frame the client draws moves its game by one
    // 20 ms step, and its local server runs only the steps those frames
    // allow: the game then plays the same whatever the frame rate.
    ClientRun(const std::string& api, const fs::path& binary, const fs::path& source, bool lowest,
              bool steppedClock = false)
        : api_(api), binary_(binary), source_(source), steppedClock_(steppedClock) {
        scratch_ = fs::temp_directory_path() / ("zm_bench_client_frame_" + std::to_string(getpid()));
        fs::remove_all(scratch_);
        for (const char* folder : {"appdata", "localappdata", "runtime", "nothing"}) fs::create_directories(scratch_ / folder);
        fs::permissions(scratch_ / "runtime", fs::perms::owner_all, fs::perm_options::replace);
        infra::adapters::accounts::Credentials stored;
        stored.offlineAllowed = true;
        stored.player.id = "7f3c2a10-4b5d-4e6f-8a9b-0c1d2e3f4a5b";
        stored.player.displayName = "Ondine";
        const infra::adapters::accounts::CredentialVault vault{(scratch_ / "appdata" / "zelmoran" / "accounts").string()};
        const auto lock = vault.Lock();
        vault.Save(
            infra::adapters::accounts::StoreCredentials(stored, infra::adapters::AccountAdapterOptions{}.accountOrigin)
                .dump());
        application::client::ClientSettings settings;
        settings.fps_limit = 0;
        if (lowest) {
            settings.particles_enabled = false;
            settings.bloom_enabled = false;
            settings.crt_enabled = false;
            settings.camera_shake_enabled = false;
            settings.light_shadow_quality = 0;
            settings.render_scale_percent = 50;
        }
        std::ofstream(scratch_ / "appdata" / "zelmoran" / "settings.json")
            << infra::adapters::FormatSettingsText(settings);
    }
    ~ClientRun() {
        if (child_ > 0) {
            kill(child_, SIGKILL);
            waitpid(child_, nullptr, 0);
        }
        fs::remove_all(scratch_);
    }

    bool Start() {
        std::vector<std::string> argv{binary_.string(), "--graphics-api", api_};
        std::vector<std::string> envp{"APPDATA=" + (scratch_ / "appdata").string(),
                                      "LOCALAPPDATA=" + (scratch_ / "localappdata").string(),
                                      "XDG_RUNTIME_DIR=" + (scratch_ / "runtime").string(),
                                      "HOME=" + scratch_.string(),
                                      "PATH=" + (scratch_ / "nothing").string(),
                                      "SDL_AUDIODRIVER=dummy",
                                      "ZELMORAN_VULKAN_ALLOW_SOFTWARE=1",
                                      "ZELMORAN_FRAME_LOG=" + Log().string(),
                                      "ASAN_OPTIONS=detect_leaks=0"};
        if (steppedClock_) {
            SetClock(-1);
            envp.push_back("ZELMORAN_TEST_CLOCK=" + ClockFile().string());
        }
        for (const char* keep : {"DISPLAY", "LP_NUM_THREADS", "ZELMORAN_RHI_STATS", "ZELMORAN_VULKAN_PRESENT_THREAD",
                                 "ZELMORAN_VULKAN_SUBMIT_US"}) {
            if (const char* value = std::getenv(keep)) envp.push_back(std::string(keep) + "=" + value);
        }
        zm_test::ChildLaunch launch;
        launch.argv = std::move(argv);
        launch.environment = std::move(envp);
        launch.folder = source_;
        launch.out = zm_test::NewFileStream(scratch_ / "err");
        // Both streams share the one file, as a console shows them.
        launch.err = zm_test::DescriptorStream(1);
        child_ = zm_test::StartChild(launch).pid;
        return child_ > 0 && injector_.ok();
    }

    bool Running() {
        if (child_ <= 0) return false;
        if (waitpid(child_, nullptr, WNOHANG) != child_) return true;
        child_ = -1;
        return false;
    }

    // Looks at the screen at most every `poll`, and where the X server counts
    // drawing only once the client drew a new frame, until `seen` holds or the
    // client ends, however long a loaded machine takes to get there; the
    // limit only bounds a broken run.
    bool WaitFor(const std::function<bool(const zm_test::ScreenImage&)>& seen, const std::function<void()>& nudge = {},
                 std::chrono::milliseconds poll = std::chrono::milliseconds(250)) {
        const auto limit = Clock::now() + std::chrono::seconds(600);
        const bool counted = injector_.ScreenUpdates() >= 0;
        long drawnAtLook = -1;
        auto nextNudge = Clock::now();
        auto nextLook = Clock::now() + poll;
        while (Running() && Clock::now() < limit) {
            if (nudge && Clock::now() >= nextNudge) {
                nudge();
                nextNudge = Clock::now() + std::chrono::milliseconds(250);
            }
            std::this_thread::sleep_for(std::min(poll, std::chrono::milliseconds(20)));
            if (Clock::now() < nextLook || (counted && injector_.ScreenUpdates() == drawnAtLook)) continue;
            if (counted) drawnAtLook = injector_.ScreenUpdates();
            nextLook = Clock::now() + poll;
            if (injector_.GrabScreen(screen_) && seen(screen_)) return true;
        }
        return false;
    }

    void Click(Rectangle r) {
        injector_.MovePointer((int)(r.x + r.width * 0.5f), (int)(r.y + r.height * 0.5f));
        injector_.Sync();
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        injector_.Button(1, true);
        injector_.Sync();
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        injector_.Button(1, false);
        injector_.Sync();
    }

    // Seconds from the start of the program to its home page on the screen,
    // the screen read every 5 ms; negative when the page never shows.
    double SecondsToHome() {
        const infra::ui::MainMenuLayout home = infra::ui::ResolveMainMenuLayout(1280, 720);
        const auto start = Clock::now();
        if (!Start()) return -1.0;
        if (!WaitFor([&](const zm_test::ScreenImage& i) { return Share(i, home.primary, IsLaunch) > 0.3; }, {},
                     std::chrono::milliseconds(5))) {
            Fail("no home page");
            return -1.0;
        }
        return std::chrono::duration<double>(Clock::now() - start).count();
    }

    // Home, play hub, training, capacity 16 and the start of the match.
    bool EnterMatch() {
        const infra::ui::MainMenuLayout home = infra::ui::ResolveMainMenuLayout(1280, 720);
        int wiggle = 0;
        if (!WaitFor([&](const zm_test::ScreenImage& i) { return Share(i, home.primary, IsLaunch) > 0.3; },
                     [&] { injector_.MovePointer(40 + (++wiggle % 2) * 20, 40); })) {
            return Fail("no home page");
        }
        Click(home.primary);
        const infra::ui::MatchmakingMenuLayout hub = infra::ui::ResolveMatchmakingMenuLayout(
            1280, 720, 0.0f, false, -1, infra::ui::detail::MatchmakingTitleOffset(1280, 720), false, 2);
        const Rectangle action = infra::ui::ResolveMatchmakingChoices(hub.options, hub.scale).action;
        if (!WaitFor([&](const zm_test::ScreenImage& i) { return HubShown(i, action); })) return Fail("no play hub");
        Click(hub.trainingTile);
        const infra::ui::PageLayout page = infra::ui::ResolveHubPageLayout(1280, 720);
        const float s = page.scale, N = std::max(s, 0.1f);
        const Rectangle content = infra::ui::PageContentWithoutSidebar(page);
        const float W = std::min(1360.0f * s, content.width);
        const infra::ui::detail::LocalSetupGeometry g = infra::ui::detail::ResolveLocalSetupGeometry(
            content.x + (content.width - W) * 0.5f, content.y, W, content.height, s, false, false);
        const Rectangle launch{g.map.x + 20.0f * s, g.preview.y + g.preview.height + 64.0f * s,
                               g.map.width - 40.0f * s, 52.0f * s};
        if (!WaitFor([&](const zm_test::ScreenImage& i) { return Share(i, launch, IsWarm) > 0.6; })) {
            return Fail("no local setup");
        }
        // The capacity row, third of the rules: training's one player at first, one more per click.
        const Rectangle capacity{g.rules.x + 20.0f * N, g.rules.y + 58.0f * N + 2.0f * 54.0f * N,
                                 g.rules.width - 40.0f * N, 44.0f * N};
        const Rectangle box = infra::ui::hub_setup::detail::SplitValueColumn(capacity, "Capacity", s).box;
        const Rectangle more = infra::ui::hub_setup::detail::ChoiceArrowZones(box, s).right;
        for (int players = 2; players <= 16; ++players) {
            const zm_test::ScreenImage before = screen_;
            Click(more);
            if (!WaitFor([&](const zm_test::ScreenImage& i) { return MeanDifference(before, i, box) > 0.2; })) {
                return Fail("the capacity does not change");
            }
        }
        Click(launch);
        // Under the stepped clock the client is held at its first frame of
        // the match, so the bots join at the same moment of every run.
        if (steppedClock_) {
            const auto limit = Clock::now() + std::chrono::seconds(600);
            while (LogBytes() == 0 && Running() && Clock::now() < limit) {
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
            SetClock(0);
            WaitHeld(0);
            return LogBytes() > 0 || Fail("no match");
        }
        const Rectangle middle{600, 320, 80, 80};
        if (!WaitFor([&](const zm_test::ScreenImage& i) {
                return Share(i, launch, IsWarm) < 0.05 &&
                       Share(i, middle, [](int r, int g, int b) { return r + g + b > 360; }) > 0.01;
            })) {
            return Fail("no match");
        }
        return true;
    }

    // 15 bots on the client's own server, then the measured stretch: under
    // the stepped clock, the client held while the bots join one after the
    // other (the same slots and spawns each run), then kWarmFrames frames
    // for everyone to come into play and `frames` measured ones, the bots
    // stepping with the server's ticks; so every run draws the same frames.
    Figures Measure(int frames, int memoryMinutes) {
        Figures figures;
        const pid_t server = ChildNamed(child_, "zelmoran_server");
        const int port = server > 0 ? LoopbackUdpPort(server) : -1;
        if (port <= 0) {
            Fail("no local server port");
            return figures;
        }
        // The client's robot comes to rest in a world without bots, kSettleFrames
        // frames of the match with the frame or two the hold after its first
        // frame let through; held again once no frame came for a while.
        const size_t drawn = FramesSince(Log(), 0).size();
        const size_t settled = std::max(drawn, (size_t)kSettleFrames);
        SetClock((long)(settled - drawn));
        WaitHeld(settled);
        const auto limit = [](int count) { return 60.0 + 2.0 * count; };  // bounds a broken run only
        bots::Swarm swarm;
        for (int i = 0; i < 15 && Running(); ++i) {
            bots::BotClient& bot = swarm.AddBot("bot" + std::to_string(i + 1), 1000u + (uint32_t)i);
            bot.Connect((uint16_t)port);
            swarm.RunWithServer(30.0, [&] { return !bot.State().welcomed && !bot.State().denied && Running(); });
            figures.bots += bot.State().welcomed ? 1 : 0;
        }
        const size_t from = FramesSince(Log(), 0).size();
        const auto logLines = [&] { return FramesSince(Log(), 0).size() - from; };
        SetClock(kWarmFrames + frames);
        size_t seen = 0, bytes = 0;
        const auto reached = [&](size_t count) {
            return [&, count] {
                if (!Running()) return false;
                if (LogBytes() != bytes) {
                    bytes = LogBytes();
                    seen = logLines();
                }
                return seen < count;
            };
        };
        swarm.RunWithServer(limit(kWarmFrames), reached(kWarmFrames));
        const ThreadTimes before = ReadThreadTimes(child_);
        swarm.RunWithServer(limit(frames), reached((size_t)(kWarmFrames + frames)));
        const ThreadTimes after = ReadThreadTimes(child_);
        std::vector<Frame> all = FramesSince(Log(), 0);
        if (!Running() || all.size() < from + kWarmFrames + frames) {
            Fail("no frames measured");
            return figures;
        }
        const auto measured = all.begin() + (long)(from + kWarmFrames);
        figures.each.assign(measured, measured + frames);
        std::vector<double> times;
        double totalMs = 0.0;
        for (const Frame& f : figures.each) {
            times.push_back(f.frameMs);
            totalMs += f.frameMs;
            figures.drawCalls += f.drawCalls;
            figures.triangles += f.triangles;
            figures.worldMs += f.cpuMs;
            figures.outsideMs += f.frameMs - f.cpuMs;
        }
        const double count = (double)frames;
        figures.worldMs /= count;
        figures.outsideMs /= count;
        figures.threadMs.main = (after.main - before.main) / count;
        figures.threadMs.rasteriser = (after.rasteriser - before.rasteriser) / count;
        figures.threadMs.other = (after.other - before.other) / count;
        figures.frames = frames;
        figures.fps = totalMs > 0.0 ? 1000.0 * count / totalMs : 0.0;
        figures.p50 = Percentile(times, 0.50);
        figures.p99 = Percentile(times, 0.99);
        figures.drawCalls /= count;
        figures.triangles /= count;
        if (memoryMinutes > 0) {
            SetClock(-1);
            const auto played = Clock::now();
            const auto playFor = [&](double s) {
                return [&, s] { return Running() && std::chrono::duration<double>(Clock::now() - played).count() < s; };
            };
            const double minute = std::max(0.0, 60.0 - 0.02 * (kWarmFrames + frames));
            swarm.RunWithServer(minute + 1.0, playFor(minute));
            figures.rssOneMinute = ResidentKilobytes(child_);
            const double later = minute + 60.0 * (memoryMinutes - 1);
            swarm.RunWithServer(later + 1.0, playFor(later));
            figures.rssLater = ResidentKilobytes(child_);
        }
        swarm.Leave();
        SetClock(-1);
        figures.ok = Running() || Fail("the client ended");
        // With the renderer's counters on, their last lines beside the figures.
        if (std::getenv("ZELMORAN_RHI_STATS") != nullptr) {
            std::istringstream err(ReadText(scratch_ / "err"));
            std::string line, vulkan, rhi;
            while (std::getline(err, line)) {
                if (line.find("VULKAN per frame") != std::string::npos) vulkan = line;
                if (line.find("RHI") != std::string::npos) rhi = line;
            }
            std::fprintf(stderr, "client_frame (%s): %s\n%s\n", api_.c_str(), rhi.c_str(), vulkan.c_str());
        }
        return figures;
    }

    // Frames the client draws alone in the match before the bots join, and
    // with them before the measured ones.
    static constexpr int kSettleFrames = 100;
    static constexpr int kWarmFrames = 250;

    // The last screen is kept beside the run as client_frame_<api>.png.
    bool Fail(const char* what) {
        std::fprintf(stderr, "client_frame (%s): %s\n%s\n", api_.c_str(), what, ReadText(scratch_ / "err").c_str());
        if (screen_.width > 0) {
            std::vector<uint8_t> rgb = screen_.Rgb();
            Image image{rgb.data(), screen_.width, screen_.height, 1, PIXELFORMAT_UNCOMPRESSED_R8G8B8};
            ExportImage(image, ("client_frame_" + api_ + ".png").c_str());
        }
        return false;
    }

private:
    fs::path Log() const { return scratch_ / "frames.txt"; }
    fs::path ClockFile() const { return scratch_ / "clock.txt"; }
    size_t LogBytes() const {
        std::error_code ec;
        const uintmax_t size = fs::file_size(Log(), ec);
        return ec ? 0 : (size_t)size;
    }
    // Until the client logged at least `frames` frames of the match and then
    // no frame for a while: a held client has ended the frame under way when
    // its clock changed.
    void WaitHeld(size_t frames) {
        size_t logged = LogBytes();
        for (auto quiet = Clock::now(); Running() && (FramesSince(Log(), 0).size() < frames ||
                                                      Clock::now() - quiet < std::chrono::milliseconds(400));) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (LogBytes() != logged) {
                logged = LogBytes();
                quiet = Clock::now();
            }
        }
    }
    // The stepped clock's file: 20 ms a frame, and `frames` more frames before
    // the client waits for the next change (no limit when negative). Written
    // whole, as the client may read it at any moment.
    void SetClock(long frames) {
        const fs::path next = ClockFile().string() + ".next";
        std::ofstream(next) << 20 << (frames >= 0 ? " " + std::to_string(frames) : std::string()) << "\n";
        fs::rename(next, ClockFile());
    }

    std::string api_;
    fs::path binary_, source_, scratch_;
    bool steppedClock_ = false;
    zm_test::X11Injector injector_;
    zm_test::ScreenImage screen_;
    pid_t child_ = -1;
};

// The plain scene's content, counted as the client's match has it.
constexpr int kPlainRobots = 16;
constexpr int kPlainProjectiles = 32;
constexpr int kPlainHudLines = 1 + kPlainRobots;  // the title, then one row a player

struct PlainScene {
    application::MapDocument map;
    std::vector<Vector2> spawns;
    Camera2D camera{};
    Texture2D robot{};
    Font font{};
    int shapes = 0, triangles = 0;
};

Color ShapeColor(uint8_t type) {
    switch (type) {
        case 1: return Color{92, 84, 72, 255};
        case 2: return Color{70, 78, 96, 255};
        case 3: return Color{150, 40, 40, 255};
        case 4:
        case 5: return Color{60, 140, 170, 200};
        case 6: return Color{90, 150, 80, 160};
        default: return Color{48, 56, 44, 255};
    }
}

bool LoadPlainScene(PlainScene& scene, const fs::path& source) {
    if (!infra::LoadMapFromFile(scene.map, infra::DataPath(source / "maps" / "ziv5.zmmap"))) return false;
    const core::GameMap& map = scene.map.map;
    core::MapBounds all{};
    bool first = true;
    for (const core::MapShape& shape : map.shapes) {
        if (shape.type == 6) scene.spawns.push_back(Vector2{shape.Center().x, shape.Center().y});
        if (first) all = shape.bounds;
        all.minX = std::min(all.minX, shape.bounds.minX);
        all.minY = std::min(all.minY, shape.bounds.minY);
        all.maxX = std::max(all.maxX, shape.bounds.maxX);
        all.maxY = std::max(all.maxY, shape.bounds.maxY);
        first = false;
        ++scene.shapes;
        scene.triangles += shape.isRectangle ? 2
                           : !shape.rectangles.empty() ? 2 * (int)shape.rectangles.size()
                                                       : (int)shape.triangles.size() / 3;
    }
    // The client's camera follows its robot from a spawn at its world zoom.
    const Vector2 focus = scene.spawns.empty()
                              ? Vector2{(all.minX + all.maxX) * 0.5f, (all.minY + all.maxY) * 0.5f}
                              : scene.spawns.front();
    if (scene.spawns.empty()) scene.spawns.push_back(focus);
    scene.camera.target = focus;
    scene.camera.offset = Vector2{640.0f, 360.0f};
    scene.camera.zoom = 1280.0f / 1440.0f;
    scene.robot = LoadTexture((source / "assets/characters/skins/silex/parts.png").c_str());
    scene.font = LoadFontEx(infra::DataPath(source / "assets/font/Roboto/static/Roboto-Medium.ttf").c_str(), 20, nullptr, 0);
    return scene.robot.id != 0 && scene.shapes > 0;
}

void DrawPlainFrame(const PlainScene& scene, int frame) {
    BeginDrawing();
    ClearBackground(Color{18, 22, 30, 255});
    BeginMode2D(scene.camera);
    for (const core::MapShape& shape : scene.map.map.shapes) {
        const Color color = ShapeColor(shape.type);
        const core::MapBounds& b = shape.bounds;
        if (shape.isRectangle) {
            DrawRectangleRec(Rectangle{b.minX, b.minY, b.maxX - b.minX, b.maxY - b.minY}, color);
        } else if (!shape.rectangles.empty()) {
            for (const core::MapBounds& r : shape.rectangles) {
                DrawRectangleRec(Rectangle{r.minX, r.minY, r.maxX - r.minX, r.maxY - r.minY}, color);
            }
        } else {
            for (size_t i = 0; i + 2 < shape.triangles.size(); i += 3) {
                const core::Vec2 a = shape.points[shape.triangles[i]], c = shape.points[shape.triangles[i + 1]],
                                 d = shape.points[shape.triangles[i + 2]];
                // The drawing library culls the other winding: its rectangles go top-left,
                // bottom-left, bottom-right, a negative cross product with y down.
                const float cross = (c.x - a.x) * (d.y - a.y) - (c.y - a.y) * (d.x - a.x);
                if (cross < 0.0f) {
                    DrawTriangle(Vector2{a.x, a.y}, Vector2{c.x, c.y}, Vector2{d.x, d.y}, color);
                } else {
                    DrawTriangle(Vector2{a.x, a.y}, Vector2{d.x, d.y}, Vector2{c.x, c.y}, color);
                }
            }
        }
        for (size_t i = 0; i < shape.points.size(); ++i) {
            const core::Vec2 a = shape.points[i], c = shape.points[shape.NextPointIndex(i)];
            DrawLineEx(Vector2{a.x, a.y}, Vector2{c.x, c.y}, 3.0f, Color{210, 200, 180, 255});
        }
    }
    const float t = (float)frame / 60.0f;
    const Rectangle part{0.0f, 0.0f, std::min(128.0f, (float)scene.robot.width), std::min(128.0f, (float)scene.robot.height)};
    for (int i = 0; i < kPlainRobots; ++i) {
        const Vector2 spawn = scene.spawns[(size_t)i % scene.spawns.size()];
        const float x = spawn.x + 300.0f * std::sin(t * 0.7f + (float)i) + 40.0f * (float)(i % 4);
        const float y = spawn.y - 60.0f * std::fabs(std::sin(t * 1.3f + (float)i));
        DrawTexturePro(scene.robot, part, Rectangle{x - 28.0f, y - 28.0f, 56.0f, 56.0f}, Vector2{0, 0}, 0.0f, WHITE);
        DrawRectangleRec(Rectangle{x - 24.0f, y - 44.0f, 48.0f, 5.0f}, Color{90, 220, 110, 255});
    }
    for (int i = 0; i < kPlainProjectiles; ++i) {
        const Vector2 spawn = scene.spawns[(size_t)i % scene.spawns.size()];
        const float phase = std::fmod(t * 0.5f + (float)i * 0.173f, 1.0f);
        const Vector2 p{spawn.x - 500.0f + 1000.0f * phase, spawn.y - 200.0f + 80.0f * std::sin(phase * 6.0f + (float)i)};
        DrawLineEx(Vector2{p.x - 40.0f, p.y}, p, 4.0f, Color{255, 190, 90, 140});
        DrawCircleV(p, 5.0f, Color{255, 230, 160, 255});
    }
    EndMode2D();
    char line[96];
    DrawRectangle(16, 16, 300, 24 * kPlainHudLines + 16, Color{0, 0, 0, 140});
    for (int i = 0; i < kPlainHudLines; ++i) {
        if (i == 0) {
            std::snprintf(line, sizeof line, "Joueurs  %d / 16", kPlainRobots);
        } else {
            std::snprintf(line, sizeof line, "bot%-3d  %3d  %2d", i, (frame / 30 + i) % 40, i % 7);
        }
        DrawTextEx(scene.font, line, Vector2{28.0f, 24.0f + 24.0f * (float)i}, 20.0f, 1.0f, RAYWHITE);
    }
    std::snprintf(line, sizeof line, "%02d:%02d", 4 - frame / 3600 % 5, 59 - frame / 60 % 60);
    DrawTextEx(scene.font, line, Vector2{610.0f, 20.0f}, 20.0f, 1.0f, RAYWHITE);
    DrawTextEx(scene.font, "Grenades 3   Vie 100", Vector2{540.0f, 680.0f}, 20.0f, 1.0f, RAYWHITE);
    EndDrawing();
}

// The plain scene's frame times over `frames` frames after a short warm-up.
Figures MeasurePlain(const fs::path& source, int frames, PlainScene& scene) {
    Figures figures;
    SetTraceLogLevel(LOG_WARNING);
    InitWindow(1280, 720, "client_frame plain");
    if (!IsWindowReady()) return figures;
    SetTargetFPS(0);
    if (LoadPlainScene(scene, source) && frames > 0) {
        for (int i = 0; i < 30; ++i) DrawPlainFrame(scene, i);
        std::vector<double> times;
        auto last = Clock::now();
        const auto start = last;
        for (int i = 0; i < frames; ++i) {
            DrawPlainFrame(scene, 30 + i);
            const auto now = Clock::now();
            times.push_back(std::chrono::duration<double, std::milli>(now - last).count());
            last = now;
        }
        figures.frames = frames;
        figures.fps = (double)frames / std::chrono::duration<double>(last - start).count();
        figures.p50 = Percentile(times, 0.50);
        figures.p99 = Percentile(times, 0.99);
        figures.ok = true;
    }
    if (scene.robot.id != 0) UnloadTexture(scene.robot);
    if (scene.font.texture.id != 0) UnloadFont(scene.font);
    CloseWindow();
    return figures;
}

// A frame's number as the colour of its corner, four bits a channel.
Color StampOf(int frame) {
    return Color{(unsigned char)((frame & 15) * 16 + 8), (unsigned char)(((frame >> 4) & 15) * 16 + 8),
                 (unsigned char)(((frame >> 8) & 15) * 16 + 8), 255};
}
int StampFrame(long pixel) {
    return (int)(((pixel >> 16) & 255) / 16) | (int)((((pixel >> 8) & 255) / 16) << 4) |
           (int)(((pixel & 255) / 16) << 8);
}

struct PresentLag {
    bool ok = false;
    int frames = 0;
    double frameMs = 0.0;    // median time from one present to the next
    double lagFrames = 0.0;  // mean frames between the one presented and the one shown
    double latencyMs = 0.0;  // median time from a frame's present to the present after which it shows
    double heldMs = 0.0;     // median time a held frame took to show after its present
    int held = 0, neverShown = 0;
};

PresentLag MeasurePresentLag(const std::string& api, int frames) {
    PresentLag lag;
    constexpr int kWarm = 20;
    frames = std::min(frames, 4000 - kWarm);
    infra::rhi::SelectGraphicsApi(api == "vulkan" ? infra::rhi::GraphicsApi::Vulkan : infra::rhi::GraphicsApi::OpenGL);
    SetTraceLogLevel(LOG_WARNING);
    InitWindow(1280, 720, "client_frame present");
    bench_display::ScreenPixel screen;
    if (!IsWindowReady() || !screen.ok() || frames <= 0) {
        if (IsWindowReady()) CloseWindow();
        infra::rhi::SelectGraphicsApi(infra::rhi::GraphicsApi::OpenGL);
        return lag;
    }
    SetTargetFPS(0);
    const Vector2 at = GetWindowPosition();
    std::vector<int> shown;
    std::vector<Clock::time_point> presented;
    std::vector<double> waits;
    int neverShown = 0;
    for (int i = 0; i < kWarm + frames; ++i) {
        BeginDrawing();
        ClearBackground(Color{20, 24, 32, 255});
        for (int layer = 0; layer < 16; ++layer) {
            DrawRectangle(0, 0, 1280, 720, Color{(unsigned char)(layer * 12), 60, 110, 20});
        }
        for (int n = 0; n < 2500; ++n) {
            DrawCircle((n * 37 + i * 5) % 1280, (n * 91) % 720, 7.0f, Color{230, 180, 90, 150});
        }
        DrawRectangle(0, 0, 24, 24, StampOf(i));
        EndDrawing();
        presented.push_back(Clock::now());
        const long pixel = screen.Read((int)at.x + 8, (int)at.y + 8);
        shown.push_back(pixel < 0 ? -1 : StampFrame(pixel));
        // Every fourth frame waits, looking each millisecond, until it shows:
        // the milliseconds it took, or that it never showed while the next
        // frame was held back.
        if (i >= kWarm && i % 4 == 0) {
            const Clock::time_point limit = presented.back() + std::chrono::milliseconds(300);
            int seen = shown.back();
            while (seen != i % 4096 && Clock::now() < limit) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                const long later = screen.Read((int)at.x + 8, (int)at.y + 8);
                seen = later < 0 ? -1 : StampFrame(later);
            }
            if (seen == i % 4096) {
                waits.push_back(std::chrono::duration<double, std::milli>(Clock::now() - presented.back()).count());
            } else {
                ++neverShown;
            }
        }
    }
    CloseWindow();
    infra::rhi::SelectGraphicsApi(infra::rhi::GraphicsApi::OpenGL);
    std::vector<double> steps, latencies;
    double behind = 0.0;
    int counted = 0;
    // A held frame's wait lies between its present and the next frame's.
    const auto held = [](int frame) { return frame % 4 == 0; };
    for (int i = kWarm; i < kWarm + frames; ++i) {
        if (!held(i - 1)) {
            steps.push_back(std::chrono::duration<double, std::milli>(presented[i] - presented[i - 1]).count());
        }
        if (shown[i] >= 0 && shown[i] <= i) {
            behind += i - shown[i];
            ++counted;
        }
        for (int j = i; j < kWarm + frames && !held(i); ++j) {
            if (shown[j] < i) continue;
            latencies.push_back(std::chrono::duration<double, std::milli>(presented[j] - presented[i]).count());
            break;
        }
    }
    lag.ok = counted > 0 && !latencies.empty();
    lag.frames = frames;
    lag.frameMs = Percentile(steps, 0.5);
    lag.lagFrames = counted > 0 ? behind / counted : 0.0;
    lag.latencyMs = Percentile(latencies, 0.5);
    lag.heldMs = Percentile(waits, 0.5);
    lag.neverShown = neverShown;
    lag.held = (int)waits.size() + neverShown;
    return lag;
}

}  // namespace

// Links `into` to what `folders` hold at the same place, the first folder's
// entry winning; a folder more than one of them holds is made and filled the
// same way, so the result reads as the folders searched in order.
bool MergeLinks(const fs::path& into, const std::vector<fs::path>& folders) {
    std::error_code ec;
    fs::create_directories(into, ec);
    if (ec) return false;
    std::vector<std::string> names;
    for (const fs::path& folder : folders) {
        if (!fs::is_directory(folder, ec)) continue;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
            const std::string name = entry.path().filename().string();
            if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
        }
    }
    for (const std::string& name : names) {
        std::vector<fs::path> holders;
        for (const fs::path& folder : folders) {
            if (fs::exists(folder / name, ec)) holders.push_back(folder / name);
        }
        const bool merged = holders.size() > 1 && fs::is_directory(holders.front(), ec) &&
                            std::all_of(holders.begin(), holders.end(),
                                        [&](const fs::path& h) { return fs::is_directory(h, ec); });
        if (merged) {
            if (!MergeLinks(into / name, holders)) return false;
            continue;
        }
        fs::path target = holders.front().is_absolute() ? holders.front() : fs::absolute(holders.front(), ec);
        fs::create_symlink(target, into / name, ec);
        if (ec) return false;
    }
    return true;
}

// The bare arenas' copy of the game, laid out as an installed one: the
// client's program beside "assets/" (the build's generated files over the
// checkout's) and "maps/" with the shipped arenas bare. A program whose
// folder holds "assets/" searches that folder alone, so neither the build's
// dressed maps nor the checkout's are found. The working folder links to the
// checkout's entries for anything else read relative to it. Empty on failure.
struct BareTree {
    fs::path folder;   // the working folder and the program's
    fs::path program;  // the client to run
};

BareTree MakeBareTree(const fs::path& source, const fs::path& client) {
    // Beside the client, so the program is a hard link where the file
    // system allows one; "/proc/self/exe" names the link it ran through.
    const fs::path tree = client.parent_path() / ("zm_bench_bare_" + std::to_string(::getpid()));
    std::error_code ec;
    fs::remove_all(tree, ec);
    fs::create_directories(tree, ec);
    if (ec) return {};
    for (const fs::directory_entry& entry : fs::directory_iterator(source)) {
        const fs::path name = entry.path().filename();
        if (name == "maps" || name == "assets") continue;
        fs::create_directory_symlink(entry.path(), tree / name, ec);
        if (ec) return {};
    }
    if (!MergeLinks(tree / "assets", {infra::BuildDataFolder() / "assets", source / "assets"})) return {};
    // The client starts the local match's server from beside itself, and the
    // server searches its own folder the same way.
    for (const fs::path& from : {client, client.parent_path() / "zelmoran_server"}) {
        const fs::path to = tree / from.filename();
        fs::create_hard_link(from, to, ec);
        if (!ec) continue;
        ec.clear();
        fs::copy_file(from, to, ec);
        if (ec) return {};
        fs::permissions(to, fs::perms::owner_all, fs::perm_options::add, ec);
    }
    const fs::path program = tree / client.filename();
    const std::string command = std::string(ZM_SHIPPED_MAPS_PROGRAM) + " --bare '" + tree.string() + "'";
    if (std::system(command.c_str()) != 0) return {};
    return {tree, program};
}

int main(int argc, char** argv) {
    double seconds = 20.0;
    int memoryMinutes = 0;
    std::string apis = "both";
    std::string arenas = "both";
    bool lowest = false;
    int startups = 0;
    int lagFrames = 120;
    int pairs = 1;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--pairs") == 0) pairs = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--lag-frames") == 0) lagFrames = std::max(0, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::max(1.0, std::atof(argv[i + 1]));
        if (std::strcmp(argv[i], "--api") == 0) apis = argv[i + 1];
        if (std::strcmp(argv[i], "--memory-minutes") == 0) memoryMinutes = std::max(0, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--quality") == 0) lowest = std::strcmp(argv[i + 1], "lowest") == 0;
        if (std::strcmp(argv[i], "--arena") == 0) arenas = argv[i + 1];
        if (std::strcmp(argv[i], "--startup") == 0) startups = std::max(0, std::atoi(argv[i + 1]));
    }
    bench_display::Display display;
    if (!bench_display::StartDisplay(&display)) {
        std::fprintf(stderr, "client_frame: no private display (Xvfb)\n");
        return 1;
    }
    setenv("DISPLAY", display.name.c_str(), 1);
    setenv("LP_NUM_THREADS", "8", 0);

    std::vector<std::string> list;
    if (apis == "both" || apis == "opengl") list.push_back("opengl");
    if (apis == "both" || apis == "vulkan") list.push_back("vulkan");
    if (startups > 0) {
        // Start-up alone: each API's starts in turn, so a warm file cache serves both alike.
        std::vector<std::vector<double>> seconds(list.size());
        bool ok = true;
        for (int n = 0; n < startups; ++n) {
            for (size_t a = 0; a < list.size(); ++a) {
                ClientRun run(list[a], ZM_CLIENT_PROGRAM, ZM_SOURCE_TREE, lowest);
                const double s = run.SecondsToHome();
                ok = ok && s > 0.0;
                if (s > 0.0) seconds[a].push_back(s);
            }
        }
        bench_display::StopDisplay(&display);
        std::printf("client_frame: start of the program to its drawn home page, 1280 x 720, %d starts per API\n", startups);
        for (size_t a = 0; a < list.size(); ++a) {
            std::vector<double>& s = seconds[a];
            std::sort(s.begin(), s.end());
            if (s.empty()) {
                std::printf("%-8s failed\n", list[a].c_str());
                continue;
            }
            std::printf("%-8s median %.3f s, fastest %.3f s, slowest %.3f s\n", list[a].c_str(), Percentile(s, 0.5),
                        s.front(), s.back());
        }
        return ok ? 0 : 1;
    }

    // The picture lag first, in a display no client has used yet.
    std::vector<std::pair<std::string, PresentLag>> lags;
    if (lagFrames > 0) {
        setenv("ZELMORAN_VULKAN_ALLOW_SOFTWARE", "1", 0);
        for (const std::string& api : list) lags.emplace_back(api, MeasurePresentLag(api, lagFrames));
    }
    struct Run {
        std::string api;
        std::string arena;
        int pair = 0;
        Figures figures;
    };
    struct Tree {
        std::string arena;
        fs::path folder, program;
    };
    std::vector<Tree> trees;
    if (arenas == "both" || arenas == "dressed") trees.push_back({"dressed", ZM_SOURCE_TREE, ZM_CLIENT_PROGRAM});
    fs::path bareTree;
    if (arenas == "both" || arenas == "bare") {
        const BareTree bare = MakeBareTree(ZM_SOURCE_TREE, ZM_CLIENT_PROGRAM);
        bareTree = bare.folder;
        if (bareTree.empty()) {
            std::fprintf(stderr, "client_frame: cannot make the bare arena's folder\n");
        } else {
            trees.push_back({"bare", bare.folder, bare.program});
        }
    }
    // The game's time is the frames' own, so each run draws the same frames.
    const int frames = std::max(1, (int)std::lround(seconds * 50.0));
    std::vector<Run> results;
    for (const Tree& tree : trees) {
        // The APIs in turn, pair after pair, so a change in the machine's load falls on both alike.
        for (int pair = 0; pair < pairs; ++pair) {
            for (const std::string& api : list) {
                ClientRun run(api, tree.program, tree.folder, lowest, true);
                Figures figures;
                if (run.Start() && run.EnterMatch()) figures = run.Measure(frames, memoryMinutes);
                results.push_back({api, tree.arena, pair, figures});
            }
        }
    }
    // The same number of frames as the OpenGL client drew, or as the first one that ran.
    int plainFrames = 0;
    for (const Run& r : results) {
        if (r.figures.ok && plainFrames == 0) plainFrames = r.figures.frames;
    }
    PlainScene scene;
    const Figures plain = MeasurePlain(bareTree.empty() ? fs::path(ZM_SOURCE_TREE) : bareTree, plainFrames, scene);
    bench_display::StopDisplay(&display);
    if (!bareTree.empty()) {
        std::error_code ec;
        fs::remove_all(bareTree, ec);
    }

    std::printf("client_frame: the client in a local match with 15 bots, 1280 x 720, %s render quality, %d frames"
                " measured (%.0f s of game, 20 ms a frame) after %d, %d pair(s) of runs, LP_NUM_THREADS=%s\n",
                lowest ? "lowest" : "default", frames, seconds, ClientRun::kWarmFrames, pairs,
                std::getenv("LP_NUM_THREADS"));
    // A frame is alike when its draw calls and triangles are those of the
    // same frame in the first run of its API and arena: the runs drew the same scene.
    const auto reference = [&](const Run& run) -> const Figures* {
        for (const Run& r : results) {
            if (r.arena == run.arena && r.api == run.api && r.figures.ok) return &r.figures;
        }
        return nullptr;
    };
    std::printf("%-20s %6s %8s %8s %8s %8s %11s %11s %5s %7s %7s\n", "api / arena / pair", "fps", "p50 ms", "p99 ms",
                "ratio", "x plain", "draws/frame", "tris/frame", "bots", "frames", "alike");
    for (const Run& run : results) {
        const Figures& f = run.figures;
        const std::string label = run.api + " " + run.arena + " " + std::to_string(run.pair + 1);
        if (!f.ok) {
            std::printf("%-20s failed\n", label.c_str());
            continue;
        }
        // Against OpenGL on the same arena in the same pair.
        double opengl = 0.0;
        for (const Run& other : results) {
            if (other.arena == run.arena && other.pair == run.pair && other.api == "opengl" && other.figures.ok) {
                opengl = other.figures.fps;
            }
        }
        const double ratio = opengl > 0.0 ? f.fps / opengl : 0.0;
        int alike = 0;
        if (const Figures* first = reference(run)) {
            for (size_t i = 0; i < f.each.size() && i < first->each.size(); ++i) {
                const Frame &a = f.each[i], &b = first->each[i];
                alike += a.drawCalls == b.drawCalls && a.triangles == b.triangles;
            }
        }
        // Frame time against the plain scene's: mean over the measured frames.
        const double againstPlain = plain.ok && f.fps > 0.0 ? plain.fps / f.fps : 0.0;
        std::printf("%-20s %6.1f %8.2f %8.2f %8.2f %8.2f %11.1f %11.1f %5d %7d %7d\n", label.c_str(), f.fps, f.p50,
                    f.p99, ratio, againstPlain, f.drawCalls, f.triangles, f.bots, f.frames, alike);
        std::printf("%-20s per frame: %.2f ms in the world frame (present included), %.2f ms outside it; processor"
                    " %.2f ms main thread, %.2f ms rasteriser threads, %.2f ms other threads\n",
                    label.c_str(), f.worldMs, f.outsideMs, f.threadMs.main, f.threadMs.rasteriser, f.threadMs.other);
        if (f.rssOneMinute > 0) {
            std::printf("%-20s resident %ld KiB after 1 min, %ld KiB after %d min (%+.1f %%)\n", label.c_str(),
                        f.rssOneMinute, f.rssLater, memoryMinutes,
                        100.0 * (double)(f.rssLater - f.rssOneMinute) / (double)f.rssOneMinute);
        }
    }
    if (plain.ok) {
        std::printf("%-16s %6.1f %8.2f %8.2f %8s %8.2f %11s %11s %5s %7d\n", "plain", plain.fps, plain.p50, plain.p99,
                    "-", 1.0, "-", "-", "-", plain.frames);
        std::printf("plain: %d map shapes (%d fill triangles, outlined), %d robot sprites, %d projectiles, %d HUD text lines,"
                    " drawing-library calls only\n",
                    scene.shapes, scene.triangles, kPlainRobots, kPlainProjectiles, kPlainHudLines + 2);
    } else {
        std::printf("%-16s failed\n", "plain");
    }
    for (const auto& [api, lag] : lags) {
        if (!lag.ok) {
            std::printf("%-16s picture lag: failed\n", api.c_str());
            continue;
        }
        std::printf("%-16s picture lag: %.2f frames behind the one presented, shown %.1f ms after its present"
                    " (median), %.1f ms a frame, %d frames; held frames shown %.1f ms after their present,"
                    " %d of %d never while held\n",
                    api.c_str(), lag.lagFrames, lag.latencyMs, lag.frameMs, lag.frames, lag.heldMs, lag.neverShown,
                    lag.held);
    }
    // Vulkan against OpenGL, pair by pair, beside the picture lags.
    const auto lagOf = [&](const std::string& api) -> const PresentLag* {
        for (const auto& [name, lag] : lags) {
            if (name == api && lag.ok) return &lag;
        }
        return nullptr;
    };
    for (const Tree& tree : trees) {
        // Beside the frame rates, the processor time a frame took on all the
        // client's threads, OpenGL's against Vulkan's: the work, which a
        // machine whose other load takes processors from the client changes less.
        std::vector<double> ratios, work;
        std::string each, eachWork;
        for (int pair = 0; pair < pairs; ++pair) {
            double gl = 0.0, vk = 0.0, glMs = 0.0, vkMs = 0.0;
            for (const Run& r : results) {
                if (r.arena != tree.arena || r.pair != pair || !r.figures.ok) continue;
                const ThreadTimes& t = r.figures.threadMs;
                (r.api == "opengl" ? gl : vk) = r.figures.fps;
                (r.api == "opengl" ? glMs : vkMs) = t.main + t.rasteriser + t.other;
            }
            if (gl <= 0.0 || vk <= 0.0) continue;
            ratios.push_back(vk / gl);
            work.push_back(vkMs > 0.0 ? glMs / vkMs : 0.0);
            char one[16];
            std::snprintf(one, sizeof one, " %.3f", vk / gl);
            each += one;
            std::snprintf(one, sizeof one, " %.3f", work.back());
            eachWork += one;
        }
        if (ratios.empty()) continue;
        const PresentLag* vkLag = lagOf("vulkan");
        const PresentLag* glLag = lagOf("opengl");
        std::printf("vulkan / opengl %s: fps ratio%s, median %.3f; processor time a frame, opengl / vulkan%s,"
                    " median %.3f | picture lag vulkan %.2f frames %.1f ms, opengl %.2f frames %.1f ms\n",
                    tree.arena.c_str(), each.c_str(), Percentile(ratios, 0.5), eachWork.c_str(), Percentile(work, 0.5),
                    vkLag ? vkLag->lagFrames : -1.0,
                    vkLag ? vkLag->latencyMs : -1.0, glLag ? glLag->lagFrames : -1.0, glLag ? glLag->latencyMs : -1.0);
    }
    for (const Run& r : results) {
        if (!r.figures.ok) return 1;
    }
    for (const auto& entry : lags) {
        if (!entry.second.ok) return 1;
    }
    return plain.ok ? 0 : 1;
}
