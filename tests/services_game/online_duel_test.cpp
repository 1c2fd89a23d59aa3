// Two players duel online, each through a real client window: the real
// zelmoran_services on SQLite offers one short duel, played by one managed
// zelmoran_server instance. Each client signs in with a device code approved
// by the service's own verb, as a player without a browser would, picks the
// duel's tile on the play hub and starts searching; the service groups them,
// both windows join the match on the instance and show its score strip, the
// round runs out, both windows show the result and the service's history and
// statistics of both players hold the one match.

#include <poll.h>

#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "infra/ui/hud/managed_match_hud.h"
#include "infra/ui/menus/match_result_screen.h"
#include "tests/client_game/client_window.h"
#include "tests/server/server_process.h"
#include "tests/server/temp_dir.h"
#include "tests/server/test_maps.h"
#include "tests/services_client/local_services.h"
#include "tests/support/child_program.h"
#include "tests/support/free_port.h"

#include <httplib.h>

namespace zm_services_test {
namespace {

using nlohmann::json;
using zm_client_test::Share;

constexpr char kInstanceId[] = "5b8e2c71-3d4f-4a6b-9c0d-1e2f3a4b5c6d";
constexpr char kPassword[] = "lantern quay 48";

// One round short enough that nobody has to play it out. The join and
// staleness limits are wide: sanitizer-built clients on a loaded machine take
// long to load the arena.
constexpr char kModes[] = R"({"joinSeconds": 900, "instanceStaleSeconds": 300, "modes": [
  {"id": "casual_duel", "label": "Duel", "players": 2, "minPlayers": 2, "fillSeconds": 0, "rounds": 1,
   "roundSeconds": 10, "eliminationsToWin": 5, "maxMatchSeconds": 600, "reconnectSeconds": 60,
   "pauseOnDisconnect": true, "credits": {"win": 20, "loss": 8}}]})";

// A second Xvfb of the test's own, on a display it picks itself, for the
// second client's window.
class SecondDisplay {
public:
    SecondDisplay() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        zm_test::ChildLaunch launch;
        launch.argv = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x720x24", "-nolisten", "tcp",
                       "-noreset"};
        launch.searchPath = true;
        launch.in = zm_test::NoStream();
        launch.out = zm_test::NoStream();
        launch.err = zm_test::NoStream();
        launch.passed = {fds[1]};
        launch.diesWithTest = true;
        pid_ = zm_test::StartChild(launch).pid;
        close(fds[1]);
        std::string number;
        for (;;) {
            pollfd p{fds[0], POLLIN, 0};
            if (poll(&p, 1, 120000) <= 0) break;
            char c = 0;
            if (read(fds[0], &c, 1) != 1 || c == '\n') break;
            number.push_back(c);
        }
        close(fds[0]);
        if (!number.empty()) name = ":" + number;
    }
    ~SecondDisplay() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        for (int waited = 1; waitpid(pid_, nullptr, WNOHANG) == 0; ++waited) {
            usleep(10000);
            if (waited % 100 == 0) kill(pid_, waited < 3000 ? SIGTERM : SIGKILL);
        }
    }
    SecondDisplay(const SecondDisplay&) = delete;
    SecondDisplay& operator=(const SecondDisplay&) = delete;

    std::string name;  // empty when none started

private:
    pid_t pid_ = -1;
};

// DISPLAY names `display` while it lives: an injector made or a client
// started meanwhile uses that display.
class OnDisplay {
public:
    explicit OnDisplay(const std::string& display) {
        if (const char* old = std::getenv("DISPLAY")) old_ = old;
        setenv("DISPLAY", display.c_str(), 1);
    }
    ~OnDisplay() { setenv("DISPLAY", old_.c_str(), 1); }

private:
    std::string old_;
};

// One player's client: its own folder, window and display.
class Seat : public zm_client_test::ClientWindow {
public:
    Seat(std::string player, std::string display) : player(std::move(player)), display(std::move(display)) {
        seat = "-" + this->player;
        SetUp();
    }
    ~Seat() override { TearDown(); }
    void TestBody() override {}

    void Start(const std::string& origin) {
        const OnDisplay on(display);
        Launch({}, {"ZELMORAN_ACCOUNT_ORIGIN=" + origin, "ZELMORAN_WEBSITE_ORIGIN=" + origin,
                    "ZELMORAN_PLAYER_WEBSITE_ORIGIN=",
                    // No browser to open: the device code is read from the terminal.
                    "XDG_DATA_DIRS=" + (scratch / "no-desktop-files").string(), "BROWSER=zelmoran-test-no-browser"});
    }

    // The device code the client printed for a player without a browser, on
    // its line "Account: approve this device at <address> (code <code>).".
    std::optional<std::string> DeviceCode() {
        const std::string errors = Errors();
        const size_t line = errors.find("Account: approve this device at ");
        const std::string marker = " (code ";
        const size_t at = line == std::string::npos ? line : errors.find(marker, line);
        const size_t end = at == std::string::npos ? at : errors.find(").", at);
        if (end == std::string::npos) return std::nullopt;
        return errors.substr(at + marker.size(), end - at - marker.size());
    }

    // Grabs one screen; false when the X server refused.
    bool Look() { return injector.GrabScreen(screen); }

    using ClientWindow::Click;
    using ClientWindow::Errors;
    using ClientWindow::exitCode;
    using ClientWindow::Keep;
    using ClientWindow::Quit;
    using ClientWindow::Running;
    using ClientWindow::scratch;
    using ClientWindow::screen;
    using ClientWindow::WaitFor;
    using ClientWindow::WaitForHome;

    const std::string player;
    const std::string display;
};

// The service's answer to one call, its body read as JSON (null when not).
struct Reply {
    int status = 0;
    json body;
};

Reply Call(const std::string& origin, const std::string& method, const std::string& path, const json& body = {},
           const std::string& bearer = "") {
    httplib::Client client(origin);
    client.set_connection_timeout(10, 0);
    client.set_read_timeout(30, 0);
    httplib::Headers headers;
    if (!bearer.empty()) headers.emplace("Authorization", "Bearer " + bearer);
    const httplib::Result result = method == "GET"
                                       ? client.Get(path.c_str(), headers)
                                       : client.Post(path.c_str(), headers, body.dump(), "application/json");
    Reply reply;
    if (!result) return reply;
    reply.status = result->status;
    reply.body = json::parse(result->body, nullptr, false);
    if (reply.body.is_discarded()) reply.body = nullptr;
    return reply;
}

// Polls `done` until it holds; the limit only bounds a broken run.
bool Eventually(const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    while (std::chrono::steady_clock::now() < limit) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    return false;
}

// A managed duel's score strip at 1280 x 720: its middle shows the round
// wins in cyan, from the first state the instance sends until the result.
Rectangle DuelScore() {
    application::MsgManagedMatchState state;
    state.mode = "casual_duel";
    state.participantCount = 2;
    application::client::ManagedMatchView view;
    view.state = std::make_shared<const application::MsgManagedMatchState>(state);
    return infra::ui::detail::ResolveManagedHudLayout(view, 1280, 720).stripTexts.at(2).rect;
}

bool IsScoreCyan(int r, int g, int b) { return zm_client_test::Near(r, g, b, Color{137, 200, 255, 255}, 40); }

TEST(OnlineDuel, TwoClientsSearchTheDuelOnTheHubPlayItOnTheManagedServerAndFindItInTheirRecords) {
    zm_test::TempDir temp;
    std::ofstream(temp.path() / "modes.json") << kModes;
    LocalServices services(temp.path() / "services");
    for (const char* name : {"Alice", "Bob"}) {
        ASSERT_EQ(services.Admin({"--add-player", name}, std::string(kPassword) + "\n"), 0) << services.Errors();
    }
    const uint16_t gamePort = zm_test::FreeLoopbackPort(SOCK_DGRAM);
    ASSERT_EQ(services.Admin({"--add-instance", kInstanceId, "--address", "127.0.0.1:" + std::to_string(gamePort)}), 0)
        << services.Errors();
    const size_t at = services.adminOutput.find("secret ");
    ASSERT_NE(at, std::string::npos) << services.adminOutput;
    const std::string secret =
        services.adminOutput.substr(at + 7, services.adminOutput.find('\n', at) - at - 7);
    ASSERT_TRUE(services.Start({"--modes", (temp.path() / "modes.json").string()})) << services.Errors();

    const fs::path instance = temp.path() / "instance";
    fs::create_directories(instance);
    ASSERT_TRUE(zm_test::WriteSmallTileMap(instance / "arena.zmmap", true));
    std::ofstream(instance / "c.json") << "{\"port\": " << zm_test::FreeLoopbackPort(SOCK_DGRAM)
                                       << ", \"map\": \"arena.zmmap\"}";
    zm_test::ServerProcess server(instance, {"c.json"},
                                  {{"ZELMORAN_MANAGED", "1"},
                                   {"ZELMORAN_REQUIRE_ACCOUNTS", "1"},
                                   {"ZELMORAN_DIAGNOSTIC_LOOPBACK", "1"},
                                   {"ZELMORAN_GAME_SERVER_ID", kInstanceId},
                                   {"ZELMORAN_GAME_SERVER_SECRET", secret},
                                   {"ZELMORAN_API_ORIGIN", services.origin},
                                   {"ZELMORAN_GAME_BACKEND_ORIGIN", services.origin},
                                   {"ZELMORAN_GAME_STATE_DIRECTORY", (instance / "state").string()},
                                   {"ZELMORAN_MANAGED_MODE", "casual_duel"},
                                   {"ZELMORAN_MANAGED_CAPACITY", "2"},
                                   {"ZELMORAN_GAME_PORT", std::to_string(gamePort)}});
    ASSERT_TRUE(server.WaitForOutput("[Server] Running at 50 Hz")) << server.Out() << server.Err();

    // The test's own reads go through the API with a sign-in of each player.
    std::map<std::string, std::string> tokens;
    for (const char* name : {"Alice", "Bob"}) {
        const Reply login =
            Call(services.origin, "POST", "/v1/game/password/login", {{"login", name}, {"password", kPassword}});
        ASSERT_EQ(login.status, 200) << login.body.dump();
        tokens[name] = login.body["accessToken"];
    }
    // The duel is offered once the instance has reported itself ready.
    ASSERT_TRUE(Eventually([&] {
        const Reply modes = Call(services.origin, "GET", "/v1/multiplayer/modes", {}, tokens["Alice"]);
        return modes.status == 200 && modes.body["items"][0]["available"] == true;
    })) << server.Err() << services.Errors();

    // Alice's window on the test program's display, Bob's on a second one.
    const SecondDisplay second;
    ASSERT_FALSE(second.name.empty()) << "no second display";
    const char* first = std::getenv("DISPLAY");
    ASSERT_NE(first, nullptr);
    std::unique_ptr<Seat> alice = std::make_unique<Seat>("Alice", first);
    std::unique_ptr<Seat> bob;
    {
        const OnDisplay on(second.name);
        bob = std::make_unique<Seat>("Bob", second.name);
    }
    ASSERT_FALSE(HasFatalFailure());
    const std::vector<Seat*> seats{alice.get(), bob.get()};
    for (Seat* seat : seats) {
        fs::create_directories(seat->scratch / "no-desktop-files");
        seat->Start(services.origin);
    }

    // PLAY with nothing stored starts the device sign-in; the code the client
    // prints is approved for the player with the service's verb. A control
    // still on screen a while after its click is clicked again, in case a
    // loaded client missed it.
    const infra::ui::MainMenuLayout home = infra::ui::ResolveMainMenuLayout(1280, 720);
    for (Seat* seat : seats) {
        ASSERT_TRUE(seat->WaitForHome("home")) << seat->player << " exit " << seat->exitCode << "\n" << seat->Errors();
        seat->Click(home.primary);
    }
    for (Seat* seat : seats) {
        std::optional<std::string> code;
        int looks = 0;
        ASSERT_TRUE(seat->WaitFor("awaiting-device", [&](const zm_test::ScreenImage&) {
            code = seat->DeviceCode();
            return code.has_value();
        }, [&] {
            const bool stillHome =
                zm_client_test::Coverage(seat->screen, home.primary, zm_client_test::kLaunchFill) > 0.3 ||
                zm_client_test::Coverage(seat->screen, home.primary, zm_client_test::kLaunchHot) > 0.3;
            if (++looks % 12 == 0 && stillHome) seat->Click(home.primary);
        })) << seat->player << "\n" << seat->Errors();
        ASSERT_EQ(services.Admin({"--approve", *code, "--player", seat->player}), 0) << services.Errors();
    }

    // Signed in, each client comes back to the play hub, where the duel is the
    // one family: its tile picks the queue and lights the search button.
    const infra::ui::MatchmakingMenuLayout hubLayout = infra::ui::ResolveMatchmakingMenuLayout(
        1280, 720, 0.0f, false, -1, infra::ui::detail::MatchmakingTitleOffset(1280, 720), false, 1);
    ASSERT_EQ(hubLayout.tiles.size(), 1u);
    const zm_client_test::MatchmakingHub hub = zm_client_test::ResolveHub(1);
    for (Seat* seat : seats) {
        ASSERT_TRUE(seat->WaitFor("hub", [&](const zm_test::ScreenImage& image) {
            return zm_client_test::HubShown(image, hub);
        })) << seat->player << "\n" << seat->Errors();
        // The tile is taken once the client has the service's modes; it is
        // picked again until the search button lights.
        int looks = 0;
        ASSERT_TRUE(seat->WaitFor("duel-chosen", [&](const zm_test::ScreenImage& image) {
            return zm_client_test::Coverage(image, hub.action, zm_client_test::kHubAction) > 0.5;
        }, [&] {
            if (looks++ % 12 == 0) seat->Click(hubLayout.tiles[0]);
        })) << seat->player << "\n" << seat->Errors();
        seat->Click(hub.action);
        // The hub gives way to the search's flow panel.
        looks = 0;
        ASSERT_TRUE(seat->WaitFor("searching", [&](const zm_test::ScreenImage& image) {
            return Share(image, hub.action, zm_client_test::IsWarm) < 0.05 && !zm_client_test::HubShown(image, hub);
        }, [&] {
            // Lit, the pointer over it or not.
            if (++looks % 12 == 0 && Share(seat->screen, hub.action, zm_client_test::IsWarm) > 0.6) {
                seat->Click(hub.action);
            }
        })) << seat->player << "\n" << seat->Errors();
    }

    // Grouped, both clients join the instance by themselves and show the
    // duel's score strip; the round runs out and each shows the result page
    // with its lit play-again button. Both windows are watched in turns, so
    // that one's short match is not missed while the test waits on the other.
    const Rectangle score = DuelScore();
    const infra::ui::detail::MatchResultLayout result = infra::ui::detail::ResolveMatchResultLayout(1280, 720, 2);
    std::map<Seat*, bool> inMatch, atResult;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(600);
    bool running = true;
    while (running && std::chrono::steady_clock::now() < limit &&
           !(atResult[alice.get()] && atResult[bob.get()])) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        for (Seat* seat : seats) {
            if (atResult[seat]) continue;
            if (!seat->Running()) {
                running = false;
                break;
            }
            if (!seat->Look()) continue;
            if (!inMatch[seat] && Share(seat->screen, score, IsScoreCyan) > 0.02) {
                inMatch[seat] = true;
                seat->Keep("match");
            }
            if (inMatch[seat] && Share(seat->screen, result.buttons[0], zm_client_test::IsWarm) > 0.5) {
                atResult[seat] = true;
                seat->Keep("result");
            }
        }
    }
    for (Seat* seat : seats) {
        seat->Keep("last");
        EXPECT_TRUE(inMatch[seat]) << seat->player << " never showed the match\n" << seat->Errors() << server.Err();
        EXPECT_TRUE(atResult[seat]) << seat->player << " never showed the result\n" << seat->Errors() << server.Err();
    }
    ASSERT_FALSE(HasFailure());

    // The service recorded the one match for both, however it ended.
    std::string matchId;
    for (const char* name : {"Alice", "Bob"}) {
        Reply history;
        ASSERT_TRUE(Eventually([&] {
            history = Call(services.origin, "GET", "/v1/multiplayer/history?limit=5", {}, tokens[name]);
            return history.status == 200 && history.body["items"].size() == 1;
        })) << name << " " << history.body.dump() << "\n" << services.Errors();
        const json& match = history.body["items"][0];
        EXPECT_EQ(match["state"], "completed") << match.dump();
        EXPECT_EQ(match["participants"].size(), 2u) << match.dump();
        if (matchId.empty()) matchId = match["id"];
        EXPECT_EQ(match["id"], matchId) << "both records name the same match";
        const Reply statistics = Call(services.origin, "GET", "/v1/multiplayer/statistics", {}, tokens[name]);
        ASSERT_EQ(statistics.status, 200) << statistics.body.dump();
        EXPECT_EQ(statistics.body["completed"], 1) << statistics.body.dump();
        EXPECT_EQ(statistics.body["wins"].get<int>() + statistics.body["draws"].get<int>() +
                      statistics.body["losses"].get<int>(),
                  1)
            << statistics.body.dump();
    }
    for (Seat* seat : seats) EXPECT_EQ(seat->Quit(), 0) << seat->player << "\n" << seat->Errors();
}

}  // namespace
}  // namespace zm_services_test
