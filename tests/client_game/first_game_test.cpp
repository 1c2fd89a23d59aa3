// The built client program as a new player meets it: started under a private
// Xvfb with a fresh per-user folder and driven only through the window with
// synthetic input.

#include <algorithm>
#include <fstream>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "infra/adapters/client_files/settings_file.h"
#include "infra/ui/menus/pause_screen.h"
#include "infra/ui/toolkit/page_layout.h"
#include "tests/client_game/client_window.h"

namespace zm_client_test {
namespace {

// The pale cyan core of the default hook chain.
bool IsChainCore(int r, int g, int b) { return g > 200 && b > 190 && r > 100 && r < 220; }

// The default robot's explosion: light, cyan over white.
bool IsBurstLight(int r, int g, int b) { return r + g + b > 450 && b > r + 30; }

// The stone of a wall, which stone-faced terrain shows to its edge with no
// rim: dark, less blue than the night sky behind it and cooler than the air
// the brazier lights.
bool IsWallStone(int r, int g, int b) {
    const int blueness = b - r;
    return std::max({r, g, b}) < 48 && blueness >= 8 && blueness <= 21;
}

// Where the face of the wall left of the robot stands on screen: on three
// rows above the floor, the first pixel left of the middle that begins a run
// of stone, the middle of the three so one odd row does not move it; -1
// without a wall.
int WallFaceLeftOfRobot(const zm_test::ScreenImage& image) {
    constexpr int kStoneRun = 12;
    std::vector<int> faces;
    for (const int y : {280, 300, 320}) {
        int face = -1;
        for (int x = image.width / 2 - 1; x >= kStoneRun && face < 0 && y < image.height; --x) {
            bool stone = true;
            for (int k = 0; k < kStoneRun && stone; ++k) {
                int r = 0, g = 0, b = 0;
                image.Pixel(x - k, y, r, g, b);
                stone = IsWallStone(r, g, b);
            }
            if (stone) face = x;
        }
        faces.push_back(face);
    }
    std::sort(faces.begin(), faces.end());
    return faces[1];
}

class ClientGame : public ClientWindow {
protected:
    // The renderer's census of the world passes, as the client last wrote it.
    nlohmann::json Census() const {
        std::ifstream in(census);
        return nlohmann::json::parse(in, nullptr, false);
    }

    // Where a world point of the arena lands on the screen, by the census's camera.
    static std::pair<int, int> OnScreen(const nlohmann::json& c, float x, float y) {
        const float zoom = c["zoom"].get<float>();
        return {static_cast<int>((x - c["cameraX"].get<float>()) * zoom + c["offsetX"].get<float>()),
                static_cast<int>((y - c["cameraY"].get<float>()) * zoom + c["offsetY"].get<float>())};
    }

    // The dressed classic arena, seen from the robot on its first spawn, on
    // the left corner ledge: each pass of the world frame has drawn, and the
    // ledge's brazier, its moss and the pool below show where the bare arena
    // has only sky and plain stone.
    void CheckDressedArena() {
        // The census is written about once a second, and counts what its last
        // frame drew. A loaded machine draws few frames, and the falling petals
        // and drips, stepped a capped time per frame, take that many more
        // frames to appear: the census is read until every pass has drawn, or
        // until the world has drawn kCensusFrames more frames, however long a
        // loaded machine takes to draw them. The robot stands still meanwhile.
        const char* const passes[] = {"decorBackground", "decorTerrain", "decorForeground", "atmosphere",
                                      "windDecor",       "stonePages",   "staticLights",    "halos",
                                      "haloDraws",       "pointLights",  "brazierFires",    "floraPlants",
                                      "mossSupports",    "vegetationTiles", "liquidDrips",  "petals",
                                      "carpetPages",     "dust"};
        const auto allDrawn = [&](const nlohmann::json& census) {
            return census.is_object() && std::all_of(std::begin(passes), std::end(passes), [&](const char* pass) {
                       return census.value(pass, 0) > 0;
                   });
        };
        const auto framesDrawn = [](const nlohmann::json& census) {
            return census.is_object() ? census.value("frames", 0L) : 0L;
        };
        nlohmann::json c = Census();
        const long firstFrame = framesDrawn(c);
        // The limit only bounds a client that stopped drawing.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(300);
        // A census of the match's first frames can come before the robot has
        // landed from its spawn, with the camera still following it down:
        // the world draws kSettleFrames frames first, however long they take.
        while ((!allDrawn(c) || framesDrawn(c) < kSettleFrames) && framesDrawn(c) < firstFrame + kCensusFrames &&
               Running() && std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            c = Census();
        }
        ASSERT_TRUE(injector.GrabScreen(screen));
        Keep("dressed");
        ASSERT_TRUE(c.is_object()) << "no census at " << census;
        std::printf("census %s\n", c.dump().c_str());
        for (const char* pass : passes) EXPECT_GT(c.value(pass, 0), 0) << pass;
        EXPECT_EQ(c.value("braziers", 0), 8);
        EXPECT_EQ(c.value("liquidBasins", 0), 2);

        // Counts, mean brightness and mean green over red over world
        // rectangles, found through the census's camera.
        struct Area {
            int hits = 0;
            double brightness = 0.0, teal = 0.0;
        };
        const auto region = [&](float x0, float y0, float x1, float y1, const auto& count) {
            const auto [sx0, sy0] = OnScreen(c, x0, y0);
            const auto [sx1, sy1] = OnScreen(c, x1, y1);
            Area area;
            int total = 0;
            for (int y = std::max(sy0, 0); y < std::min(sy1, screen.height); ++y) {
                for (int x = std::max(sx0, 0); x < std::min(sx1, screen.width); ++x) {
                    int r = 0, g = 0, b = 0;
                    screen.Pixel(x, y, r, g, b);
                    area.hits += count(r, g, b) ? 1 : 0;
                    area.brightness += r + g + b;
                    area.teal += g - r;
                    ++total;
                }
            }
            if (total > 0) {
                area.brightness /= total;
                area.teal /= total;
            }
            return area;
        };
        const auto any = [](int, int, int) { return true; };
        // The flame over the ledge's brazier: white-hot to orange, where the bare arena shows night sky.
        const auto flame = region(104.0f, 1580.0f, 120.0f, 1596.0f, [](int r, int g, int b) { return r + g + b > 420 && r >= b; });
        EXPECT_GT(flame.hits, 100) << "no flame over the brazier";
        // Moss on the ledge's top, left of the robot: dark greens, unlike the
        // bare arena's bright rim line and grey stone.
        const auto moss = region(64.0f, 1656.0f, 170.0f, 1676.0f,
                                 [](int r, int g, int b) { return g > r + 8 && g > b + 8 && r + g + b < 330; });
        EXPECT_GT(moss.hits, 20) << "no moss on the ledge";
        // The pool between the ramp and the cover: teal water under the misty
        // air, where the bare arena shows one night sky over both.
        const auto water = region(640.0f, 1773.0f, 1000.0f, 1785.0f, any);
        const auto air = region(640.0f, 1750.0f, 1000.0f, 1767.0f, any);
        EXPECT_GT(water.teal, air.teal + 4.0) << "no water in the pool";
        std::printf("flame %d, moss %d, water %.1f (teal %.1f) over air %.1f (teal %.1f)\n", flame.hits, moss.hits,
                    water.brightness, water.teal, air.brightness, air.teal);
    }

    fs::path census;
    // Ten seconds of the game's sixty frames a second: every pass has drawn
    // many times over by then.
    static constexpr long kCensusFrames = 600;
    // More than a second of play at the game's sixty frames a second.
    static constexpr long kSettleFrames = 90;

    // A returning player with a stored sign-in and no reachable account
    // service starts offline, walks from the home page through the play hub's
    // training tile into a local game, fires at a wall, hooks onto it, moves,
    // pauses, leaves and quits. The client has been launched.
    void PlayLocalGame(MenuScreens* menus) {
        OpenLocalSetup(menus);
        if (HasFatalFailure()) return;
        const Rectangle launch = SetupLaunch();
        Click(launch);

        const Rectangle middle = kMiddle;
        const auto lit = IsLit;
        ASSERT_TRUE(WaitForMatch("match")) << Errors();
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
        if (!census.empty()) {
            CheckDressedArena();
            if (HasFatalFailure()) return;
        }
        EXPECT_LT(chainRun(screen), 8) << "a chain before the hook is thrown";
        EXPECT_LT(burstPixels(screen), 4.0) << "a burst before the first shot";

        // A shot at the wall: the grenade bursts against it in the robot's colours.
        EXPECT_TRUE(Pressing(1, "burst", [&](const zm_test::ScreenImage& image) { return burstPixels(image) > 40.0; }))
            << "no burst on the wall";
        // The hook flies to the wall and holds: the chain runs straight along
        // the aim while it pulls the robot in. A slow client can show no frame
        // of that pull, only the robot against the wall at its end: the wall's
        // face then stands nearer the robot the camera keeps in the middle.
        const int faceBefore = WallFaceLeftOfRobot(screen);
        EXPECT_GE(faceBefore, 0) << "no wall left of the robot";
        EXPECT_TRUE(Pressing(3, "hook", [&](const zm_test::ScreenImage& image) {
            return chainRun(image) >= 24 || (faceBefore >= 0 && WallFaceLeftOfRobot(image) >= faceBefore + 24);
        })) << "no hook chain along the aim, nor a pull to the wall";

        ASSERT_TRUE(WaitFor("still", [&](const zm_test::ScreenImage& image) { return chainRun(image) < 8; }));
        const zm_test::ScreenImage before = screen;
        // Walking right and jumping moves the world under the robot the camera
        // keeps in the middle. D is held, and Space pressed and let go in
        // turn, until the view has moved, however few frames a loaded machine
        // draws meanwhile.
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
        injector.Key(XK_d, true);
        injector.Sync();
        bool jumping = false;
        EXPECT_TRUE(WaitFor("moved", changed, [&] {
            jumping = !jumping;
            injector.Key(XK_space, jumping);
            injector.Sync();
        })) << "the view stays as it was";
        for (const unsigned long key : {XK_space, XK_d}) injector.Key(key, false);
        injector.Sync();

        // Escape pauses: the resume button lit, the others plain.
        const float ps = infra::ui::ResolvePageLayout(1280, 720, false).scale;
        const infra::ui::detail::PauseMainLayout pause = infra::ui::detail::ResolvePauseMainLayout(1280, 720, ps);
        const auto paused = [&](const zm_test::ScreenImage& image) {
            return Share(image, pause.resume, IsWarm) > 0.5 && Share(image, pause.leave, IsWarm) < 0.05;
        };
        Tap(XK_Escape);
        ASSERT_TRUE(WaitFor("pause", paused)) << Errors();
        Click(pause.leave);

        // The confirmation's message fits one line at this size.
        const infra::ui::detail::PauseLeaveLayout confirm = infra::ui::detail::ResolvePauseLeaveLayout(1280, 720, ps, 1);
        ASSERT_TRUE(WaitFor("confirm", [&](const zm_test::ScreenImage& image) {
            return Share(image, confirm.resume, IsWarm) > 0.5 && Share(image, confirm.leave, IsWarm) < 0.05;
        })) << Errors();
        Click(confirm.leave);
        // Leaving a training game returns to its setup, ready to start again.
        EXPECT_TRUE(WaitFor("left", [&](const zm_test::ScreenImage& image) {
            return Share(image, launch, IsWarm) > 0.6 && Share(image, middle, lit) < 0.5;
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
};

// The same first game on Vulkan over the CPU device.
class ClientGameVulkan : public ClientGame {};

TEST_F(ClientGame, ANewPlayerOpensTheGameGoesToPlayComesBackAndQuits) {
    Launch();
    const infra::ui::MainMenuLayout home = infra::ui::ResolveMainMenuLayout(1280, 720);
    ASSERT_TRUE(WaitForHome("home")) << "no launch button; exit " << exitCode << "\n" << Errors();

    Click(home.primary);
    const auto homeLeft = [&](const zm_test::ScreenImage& image) {
        return Coverage(image, home.primary, kLaunchFill) < 0.05 && Coverage(image, home.primary, kLaunchHot) < 0.05;
    };
    EXPECT_TRUE(WaitFor("play", homeLeft)) << "the launch button stays after the click";

    // Escape is the way back from every page.
    Tap(XK_Escape);
    EXPECT_TRUE(WaitForHome("home-again")) << "Escape does not lead back home";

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
    for (const bool software : {true, false}) {
        std::vector<std::string> env;
        if (software) env.push_back("ZELMORAN_VULKAN_ALLOW_SOFTWARE=1");
        Launch({"--graphics-api", "vulkan"}, env);
        const std::string step = software ? "vulkan-home" : "vulkan-refused-home";
        EXPECT_TRUE(WaitForHome(step)) << step << ": exit " << exitCode << "\n" << Errors();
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

// The release as a player first gets it: scripts/release.sh packs this
// build's programs and data, laid out by scripts/program_folder.sh, and the
// package unpacked into an empty folder is a copy that reads that folder
// alone. Started from another folder by a returning player signed in
// offline, it plays the first local game on the dressed arena with every
// world pass drawn and leaves it, no file is missing, and the arena's
// vegetation was prepared once and reported into the player's content cache.
TEST_F(ClientGame, TheReleasePackageUnpackedInAnEmptyFolderPlaysTheFirstGame) {
    const fs::path work = scratch / "release";
    const fs::path key = work / "release-key.pem";
    const fs::path releases = work / "releases";
    const std::string scripts = std::string(ZM_SOURCE_DIR) + "/scripts/";
    const auto run = [](const std::string& command) { return std::system((command + " >&2").c_str()); };
    fs::create_directories(work);
    ASSERT_EQ(run("bash " + scripts + "release.sh --new-key " + key.string()), 0);
    ASSERT_EQ(run("bash " + scripts + "program_folder.sh " + ZM_BINARY_DIR + " " + (work / "program").string()), 0);
    ASSERT_EQ(run("bash " + scripts + "release.sh 0.4.400 --key " + key.string() + " --releases-dir " +
                  releases.string() + " --program " + (work / "program").string()),
              0);
    const fs::path installed = scratch / "installed" / "Zelmoran";
    fs::create_directories(installed);
    ASSERT_EQ(run("tar -xf " + (releases / "packages" / "Zelmoran-0.4.400-full.nupkg").string() + " -C " +
                  installed.string()),
              0);
    fs::remove_all(work);
    EXPECT_EQ(ReadText(installed / "sq.version"), "0.4.400\n");
    for (const char* file : {"zelmoran", "zelmoran_server", "maps/ziv5.zmmap", "assets/changelog.json",
                             "assets/vegetation/moss-cushions-v2.png", "assets/artpacks/ziv5_flora_v1/catalog.json"}) {
        EXPECT_TRUE(fs::is_regular_file(installed / file)) << file;
    }

    program = installed / "zelmoran";
    workFolder = scratch / "elsewhere";
    fs::create_directories(workFolder);
    StoreSignIn();
    census = scratch / "census.json";
    // No update service answers: the check gives up at once.
    Launch({}, {"ZELMORAN_WORLD_CENSUS=" + census.string(), "ZELMORAN_UPDATE_ORIGIN=http://127.0.0.1:9"});
    PlayLocalGame(nullptr);
    ASSERT_FALSE(HasFatalFailure());
    const std::string log = ReadText(scratch / "out") + Errors();
    for (const char* missing : {"Failed to open", "preparation failed", "manque", "not found"}) {
        EXPECT_EQ(log.find(missing), std::string::npos) << missing << " in\n" << log;
    }
    std::ifstream report(scratch / "localappdata" / "zelmoran" / "cache" / "diagnostics" / "vegetation-latest.json");
    ASSERT_TRUE(report.is_open());
    const nlohmann::json vegetation = nlohmann::json::parse(report, nullptr, false);
    ASSERT_TRUE(vegetation.is_object());
    EXPECT_EQ(vegetation["ready"], true);
    EXPECT_EQ(vegetation["fallback"], false);
    EXPECT_EQ(vegetation["enabled"], true);
    EXPECT_EQ(vegetation["budgetBytes"], 67108864);
}

// A returning player whose settings file was cut short plays as a new one
// does: the bindings the file no longer holds are the game's own, so D, Space
// and Escape move, jump and pause; the quit writes them back, and the
// per-user folder's log names the damaged file.
TEST_F(ClientGame, APlayerWhoseSettingsWereCutShortStillMovesJumpsAndPauses) {
    StoreSignIn();
    const fs::path settings = scratch / "appdata" / "zelmoran" / "settings.json";
    application::client::ClientSettings written;
    written.server_address = "192.0.2.7";
    const std::string whole = infra::adapters::FormatSettingsText(written);
    // Cut inside a key's name, before every binding.
    std::ofstream(settings, std::ios::binary) << whole.substr(0, whole.find("\"mouse_sensitivity\"") + 6);
    Launch();
    PlayLocalGame(nullptr);
    ASSERT_FALSE(HasFatalFailure());

    const nlohmann::json saved = nlohmann::json::parse(ReadText(settings), nullptr, false);
    ASSERT_TRUE(saved.is_object()) << ReadText(settings);
    const std::pair<const char*, int> bindings[] = {{"key_move_left", KEY_Q}, {"key_move_right", KEY_D},
                                                    {"key_jump", KEY_SPACE},  {"key_scoreboard", KEY_TAB},
                                                    {"key_pause", KEY_ESCAPE}, {"key_debug_overlay", KEY_F3}};
    for (const auto& [key, code] : bindings) EXPECT_EQ(saved.value(key, -1), code) << key;
    EXPECT_EQ(saved.value("crt_enabled", false), true);
    EXPECT_EQ(saved.value("server_address", ""), "192.0.2.7") << "what the file still held is kept";
    const std::string log = ReadText(scratch / "appdata" / "zelmoran" / "graphics.log");
    EXPECT_NE(log.find("FILES: cannot read " + settings.string() + ": a member's name cannot be read"),
              std::string::npos)
        << log;
}

// The menu pages on the way in are drawn by both back ends from the same
// state: their screens agree within a mean difference of 0.5 of 255 per
// channel, with under 0.5 % of the pixels off by more than 24 (the two
// rasterisers round edges, gradients and text differently; a missing
// button is more). The match, pause and leave steps pass the same checks as
// on OpenGL; the match itself differs with the moment each screen is taken.
TEST_F(ClientGameVulkan, TheFirstLocalGameOnVulkanPassesAndMatchesOpenGl) {
    StoreSignIn();
    MenuScreens openGl, vulkan;
    Launch();
    OpenLocalSetup(&openGl);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(Quit(), 0) << Errors();

    census = scratch / "census.json";
    Launch({"--graphics-api", "vulkan"}, {"ZELMORAN_VULKAN_ALLOW_SOFTWARE=1", "ZELMORAN_WORLD_CENSUS=" + census.string()});
    PlayLocalGame(&vulkan);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(Errors().find("Graphics: "), std::string::npos) << "Vulkan itself drew the game: " << Errors();

    const Rectangle whole{0, 0, 1280, 720};
    struct Pair {
        const char* page;
        const zm_test::ScreenImage &openGl, &vulkan;
    };
    for (const Pair& p : {Pair{"home", openGl.home, vulkan.home}, Pair{"hub", openGl.hub, vulkan.hub},
                          Pair{"setup", openGl.setup, vulkan.setup}}) {
        const double difference = MeanDifference(p.openGl, p.vulkan, whole);
        const double differing = DifferingShare(p.openGl, p.vulkan, whole, 24);
        std::printf("%s: OpenGL / Vulkan mean difference %.3f of 255, %.3f %% of pixels off by more than 24\n", p.page,
                    difference, 100.0 * differing);
        EXPECT_LT(difference, 0.5) << p.page;
        EXPECT_LT(differing, 0.005) << p.page;
    }
}

}  // namespace
}  // namespace zm_client_test
