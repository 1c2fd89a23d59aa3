/*
 * Drives a whole client against a real local server process, or in one test against a script that
 * stands in for it, and checks how a local game starts, plays, fails and stops. LocalGame prepares
 * a temporary folder with a map and fills in the setup; its frame hook starts the session in frame
 * 1 and counts the frames spent in play. A test makes the adapter, installs its own hook and the
 * done condition, then calls Run and asserts on the context that is left. Hooks and assertions
 * share local variables, because some facts can be noted while the run is going on but not
 * afterwards.
 */
#include <enet/enet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <utility>

#include "application/client/tutorial/local_sessions.h"
#include "core/projectiles.h"
#include "tests/local_session/live_client.h"
#include "tests/server/enet_ready.h"

namespace {

using namespace zm_session_test;
using application::client::internal::StartLocalSession;

using zm_test::kEnetReady;
constexpr application::client::MenuPage kLocalSetupPage = 1;

// Members are destroyed in reverse order: the client goes first, then the working folder, and the
// temporary directory last. Keep that order when adding members, so that the client's end still
// finds its files.
struct LocalGame {
    zm_test::TempDir dir;
    zm_client_test::ManualClock handClock;  // outlives the client's adapter
    std::optional<WorkingFolder> folder;
    LocalClient client;

    LocalGame() {
        EXPECT_TRUE(zm_test::WriteSmallTileMap(dir.path() / "maps" / "arena.zmmap", true));
        // The setup below names its map by the relative path maps/arena.zmmap, which relies on
        // this directory being the working folder before the session starts.
        folder.emplace(dir.path());
        ClientContext& ctx = client.Context();
        ctx.menu.currentPage = kLocalSetupPage;
        ctx.menu.serverAddress = "example.org:4000";
        ctx.setup.config.serverName = "Ma partie";
        ctx.setup.config.mapPath = "maps/arena.zmmap";
        ctx.setup.config.maxPlayers = 4;
    }
    // Starts the game from the setup page in the first frame.
    void StartInFirstFrame(std::function<void(ClientContext&, int)> then = {}) {
        // The start runs before the caller's hook, so the hook can already see its result in frame
        // 1. The lambda keeps this, so the LocalGame must stay in place until the run has ended.
        client.eachFrame = [this, then](ClientContext& ctx, int frame) {
            if (frame == 1) started = StartLocalSession(ctx);
            if (ctx.screen == 4) ++framesInPlay;
            if (then) then(ctx, frame);
        };
    }
    bool started = false;
    // Counts frames with screen 4, not seconds, and is updated before the caller's hook runs in
    // the same frame.
    int framesInPlay = 0;
};

TEST(LocalSessionFlow, APrivateGameStartsItsServerConnectsPlaysAndStopsIt) {
    ASSERT_EQ(kEnetReady, 0);
    LocalGame game;
    game.client.MakeAdapter(game.dir.path() / "config" / "local_session.cfg");
    int serverPid = 0;
    fs::path sessionFolder;
    game.StartInFirstFrame([&](ClientContext&, int) {
        // The process id and the folder are noted during the run, at the first frame that has
        // them, because the adapter is already gone when they are checked.
        if (serverPid == 0) serverPid = game.client.adapter->ServerProcess();
        if (sessionFolder.empty()) sessionFolder = game.client.adapter->SessionFolder();
    });
    game.client.done = [&](const ClientContext& ctx) {
        // Thirty frames in play are not enough to stop: the host flag and the snapshots come from
        // the server, so the run goes on until its answers have arrived too.
        return game.framesInPlay > 30 && ctx.setup.isHost && ctx.session.stats.snapshotsReceived > 10;
    };
    game.client.Run();

    ClientContext& ctx = game.client.Context();
    ASSERT_TRUE(game.started) << ctx.setup.statusText;
    ASSERT_GT(game.framesInPlay, 30) << "status: " << ctx.statusMessage;
    EXPECT_TRUE(ctx.session.joined);
    // The client connected on loopback, and the setup still shows what the player typed.
    EXPECT_EQ(ctx.menu.serverAddress, "example.org:4000");
    EXPECT_EQ(ctx.activeLocalSession.serverName, "Ma partie");
    EXPECT_EQ(ctx.activeLocalSession.mapPath, "maps/arena.zmmap");
    EXPECT_TRUE(fs::exists(game.client.adapter->PresetPath()));

    // The run's end stopped the session; the adapter's end waits for the server.
    EXPECT_FALSE(ctx.localSessionRunning);
    game.client.adapter.reset();
    // Guards the next check: an id still at 0 would mean that no server was seen, and its absence
    // would prove nothing.
    EXPECT_NE(serverPid, 0);
    EXPECT_FALSE(ProcessExists(serverPid));
    EXPECT_FALSE(sessionFolder.empty());
    EXPECT_FALSE(fs::exists(sessionFolder));
}

TEST(LocalSessionFlow, AServerKilledMidGameSendsThePlayerBackToTheSetupWithTheReason) {
    ASSERT_EQ(kEnetReady, 0);
    LocalGame game;
    game.client.MakeAdapter(game.dir.path() / "local_session.cfg");
    bool killed = false;
    game.StartInFirstFrame([&](ClientContext&, int) {
        if (!killed && game.framesInPlay > 10) {
            // kill returns 0 once the signal is sent; after a failure killed stays false and the
            // next frame tries again. SIGKILL cannot be handled, so the server gets no chance to
            // take leave of its client.
            killed = kill(game.client.adapter->ServerProcess(), SIGKILL) == 0;
        }
    });
    // Screen 0 ends the run only after the kill, so a start that falls back to the setup by itself
    // is not mistaken for the case under test.
    game.client.done = [&](const ClientContext& ctx) { return killed && ctx.screen == 0; };
    game.client.Run();

    ClientContext& ctx = game.client.Context();
    ASSERT_TRUE(killed) << "status: " << ctx.statusMessage;
    EXPECT_EQ(ctx.screen, 0);
    EXPECT_EQ(ctx.menu.currentPage, kLocalSetupPage);
    EXPECT_EQ(ctx.statusMessage, "Le serveur local s'est ferme pendant la session.");
    EXPECT_EQ(ctx.setup.statusText, ctx.statusMessage);
    EXPECT_FALSE(ctx.localSessionRunning);
    EXPECT_EQ(game.client.adapter->ServerProcess(), 0);
}

TEST(LocalSessionFlow, AServerThatNeverGetsReadyTimesOutWithItsText) {
    LocalGame game;
    zm_client_test::ManualClock& clock = game.handClock;
    // The client gets the hand-moved clock before the adapter is made, so the wait for the server
    // is measured in the test's time and not on the wall.
    game.client.clock = &clock;
    game.client.MakeAdapter(game.dir.path() / "local_session.cfg",
                            WriteScript(game.dir.path(), "server", kDeafServer));
    game.StartInFirstFrame([&](ClientContext&, int frame) {
        // Frame 1 starts the session at an unmoved clock; from then on a frame is worth half a
        // second, so 20 frames make 10 s of waiting.
        if (frame > 1) clock.now += 0.5;
    });
    game.client.done = [&](const ClientContext& ctx) { return game.started && ctx.screen == 0; };
    game.client.Run();

    ClientContext& ctx = game.client.Context();
    ASSERT_TRUE(game.started) << ctx.setup.statusText;
    EXPECT_EQ(ctx.screen, 0);
    EXPECT_EQ(ctx.menu.currentPage, kLocalSetupPage);
    EXPECT_EQ(ctx.statusMessage, "Le serveur local n'a pas termine son demarrage.");
    EXPECT_EQ(ctx.setup.statusText, ctx.statusMessage);
}

// One quick click of fire, a press and release within one frame, at a
// frame rate far above the server's steps (the frame of the press runs no
// step) and far below it (the frame of the press runs several): the server
// throws exactly one grenade. The frames of the low rate last their time on
// the wall, as the server's steps do.
TEST(LocalSessionFlow, AQuickFireThrowsOneGrenadeAtAnyFrameRate) {
    ASSERT_EQ(kEnetReady, 0);
    for (const float frameSeconds : {0.004f, 0.4f}) {
        LocalGame game;
        game.client.MakeAdapter(game.dir.path() / "local_session.cfg");
        bool fireNow = false;
        int firedFrame = 0;
        int32_t serialAtFire = 0;
        int shots = 0;
        int32_t lastSerial = 0;
        std::chrono::steady_clock::time_point firedAt;
        game.client.input.next = [&] {
            application::client::GameplayInput input;
            // The exchange clears the flag as it reads it, so one input carries the press and the
            // following one already carries the release.
            input.fire = std::exchange(fireNow, false) ? 1 : 0;
            return input;
        };
        game.StartInFirstFrame([&](ClientContext& ctx, int frame) {
            const core::GameWorld* world = ctx.session.authoritative.world.get();
            const core::PlayerStateComponent* local =
                world != nullptr ? world->TryGetPlayerState(ctx.session.localPlayerSlot) : nullptr;
            const core::Health* health = world != nullptr ? world->TryGetPlayerHealth(ctx.session.localPlayerSlot) : nullptr;
            if (local == nullptr) return;
            if (firedFrame == 0) {
                // The press waits for a settled player, alive and with a full magazine, so that a
                // missing throw cannot be blamed on entering play or on ammunition.
                if (game.framesInPlay > 30 && !ctx.playEntryPending && health != nullptr && health->alive &&
                    local->ammo == core::kMagazineSize) {
                    fireNow = true;
                    firedFrame = frame;
                    serialAtFire = lastSerial = local->shotSerial;
                    firedAt = std::chrono::steady_clock::now();
                    // The tested frame time applies from the press on; the way into play is the
                    // same for both rates.
                    game.client.ports.runtime.deltaTime = frameSeconds;
                }
                return;
            }
            if (local->shotSerial != lastSerial) {
                ++shots;
                lastSerial = local->shotSerial;
            }
            // At 0.4 s the thread sleeps 0.395 s, leaving 5 ms for the frame's own work. At 0.004
            // s the difference is negative and the sleep is skipped.
            const auto slept = std::chrono::duration<float>(frameSeconds) - std::chrono::milliseconds(5);
            if (slept.count() > 0.0f) std::this_thread::sleep_for(slept);
        });
        // Longer than the weapon's cooldown: a press held for one more throw would have thrown it.
        game.client.done = [&](const ClientContext&) {
            // firedAt has a meaning only once firedFrame is set, so that test comes first.
            return firedFrame > 0 && std::chrono::steady_clock::now() - firedAt > std::chrono::milliseconds(1500);
        };
        game.client.Run();

        // Separates a run that never came to fire from one whose press threw nothing.
        ASSERT_GT(firedFrame, 0) << frameSeconds << " s frames; status: " << game.client.Context().statusMessage;
        EXPECT_EQ(shots, 1) << frameSeconds << " s frames, serial " << serialAtFire << " then " << lastSerial;
    }
}

}  // namespace
