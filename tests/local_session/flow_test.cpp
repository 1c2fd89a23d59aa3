/*
 * Checks the client's session logic without a server or real time: a scripted port plays the local
 * server, a recording network keeps connects and sent messages, and the clock moves by hand. Tests
 * call StartLocalSession, then alter the port's status and call PollLocalSession once per imagined
 * frame, reading the result from the shared ClientContext. Session commands and the server's
 * replies are tested the same way, with HandleSessionInfo fed directly. The order matters: a
 * successful start overwrites the port's status, so the state meant for the next poll has to be
 * set after it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "application/client/i18n/catalog.h"
#include "application/client/i18n/translate.h"
#include "application/client/tutorial/local_sessions.h"
#include "core/game_map.h"
#include "tests/local_session/live_client.h"

namespace {

using namespace zm_session_test;
using namespace application::client;
using namespace application::client::internal;

// A local-session port that records its starts and answers with the status the test sets.
class ScriptedPort final : public LocalSessionPort {
public:
    LocalSessionStatus status;
    std::vector<LocalSessionConfig> starts;
    std::vector<LocalSessionConfig> presets;
    bool startResult = true;
    std::string startError;
    int stops = 0;
    bool Start(const LocalSessionConfig& config, std::string& error) override {
        // A refused start records nothing and leaves status as the test set it; the caller learns
        // the reason from error alone.
        if (!startResult) {
            error = startError;
            return false;
        }
        starts.push_back(config);
        // A successful start puts the port in state 1, whatever the test had set before. Tests
        // then move it by hand, to 2 with a port number for a ready server or to 4 with a message
        // for one that died.
        status = LocalSessionStatus{1, 0, std::string(32, 'c'), {}};
        return true;
    }
    LocalSessionStatus Poll() override { return status; }
    void Stop() override { ++stops; }
    void SavePreset(const LocalSessionConfig& config) const override {
        // The interface declares SavePreset const, so the recording has to cast that away. This
        // works because LocalSetup holds its port as a non-const object.
        const_cast<ScriptedPort*>(this)->presets.push_back(config);
    }
};

// A context ready for a successful start: an existing map file, a name, a selected map and the
// scripted port. Tests spoil one of these to provoke a refusal. The context points back into this
// object, so it must not be copied or moved.
struct LocalSetup {
    zm_test::TempDir dir;
    zm_client_test::WiredContext wired;
    ScriptedPort port;
    infra::adapters::FilesystemMapRepository repository{fs::path()};
    // Refers into wired, which therefore has to be declared before it.
    ClientContext& ctx = wired.ctx;
    fs::path map;

    LocalSetup() {
        map = dir.path() / "maps" / "arena.zmmap";
        EXPECT_TRUE(zm_test::WriteSmallTileMap(map, true));
        ctx.localSession = &port;
        ctx.mapRepository = &repository;
        ctx.setup.config.mapPath = map.string();
        ctx.setup.config.serverName = "Partie";
        ctx.setup.selectedMap = std::make_shared<const core::GameMap>();
        ctx.menu.currentPage = 1;
    }
};

TEST(LocalSessionFlow, EachModeStartsWithItsPlayerCountAndLimits) {
    struct Case {
        int mode, players, score, time;
        int startedPlayers, startedScore, startedTime;
    };
    // The first four numbers are what the player set, the last three what the port must receive.
    // Mode 2 turns 6 players into 2 and keeps the limits 20 and 10; mode 3 turns 2 players into 3
    // and drops both limits to 0. Mode 1 keeps 4 players but cuts 40 down to 16, also without
    // limits.
    const Case cases[] = {
        {2, 6, 20, 10, 2, 20, 10},
        {3, 2, 20, 10, 3, 0, 0},
        {1, 4, 20, 10, 4, 0, 0},
        {1, 40, 0, 0, 16, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        LocalSetup s;
        LocalSessionConfig& config = s.ctx.setup.config;
        config.mode = c.mode;
        config.maxPlayers = c.players;
        config.scoreLimit = c.score;
        config.timeLimitMinutes = c.time;
        ASSERT_TRUE(StartLocalSession(s.ctx)) << s.ctx.setup.statusText;
        ASSERT_EQ(s.port.starts.size(), 1u);
        EXPECT_EQ(s.port.starts[0].maxPlayers, c.startedPlayers);
        EXPECT_EQ(s.port.starts[0].scoreLimit, c.startedScore);
        EXPECT_EQ(s.port.starts[0].timeLimitMinutes, c.startedTime);
        EXPECT_EQ(s.ctx.screen, 2);
        EXPECT_EQ(s.ctx.statusMessage, "Démarrage de la partie locale…");
        ASSERT_EQ(s.port.presets.size(), 1u);
        // The preset holds the corrected player count, not the typed one: 2 and not 6 in the first
        // case.
        EXPECT_EQ(s.port.presets[0].maxPlayers, c.startedPlayers);
    }
}

TEST(LocalSessionFlow, TheSetupIsCheckedBeforeAnythingStarts) {
    // A missing name is no error: the start goes ahead under a default name. The three setups
    // after this one are refused.
    LocalSetup empty;
    empty.ctx.setup.config.serverName = "";
    ASSERT_TRUE(StartLocalSession(empty.ctx));
    EXPECT_EQ(empty.port.starts[0].serverName, "Ma partie locale");

    LocalSetup longName;
    longName.ctx.setup.config.serverName = std::string(64, 'n');
    EXPECT_FALSE(StartLocalSession(longName.ctx));
    EXPECT_EQ(longName.ctx.setup.statusText, "Le nom ou le chemin de la map est trop long.");

    LocalSetup noMap;
    // selectedMap is still set here, so the refusal has to come from the path, which names a file
    // that does not exist.
    noMap.ctx.setup.config.mapPath = (noMap.dir.path() / "maps" / "missing.zmmap").string();
    EXPECT_FALSE(StartLocalSession(noMap.ctx));
    EXPECT_EQ(noMap.ctx.setup.statusText, "Choisis une carte valide avant de lancer la partie.");

    LocalSetup noPort;
    noPort.ctx.localSession = nullptr;
    EXPECT_FALSE(StartLocalSession(noPort.ctx));
    EXPECT_EQ(noPort.ctx.setup.statusText, "Le lancement local n'est pas disponible.");
    // A refusal must leave no trace: nothing reached the port, and no start is left pending that a
    // later poll could pick up.
    for (const LocalSetup* s : {&longName, &noMap, &noPort}) {
        EXPECT_TRUE(s->port.starts.empty());
        EXPECT_FALSE(s->ctx.localSessionStarting);
    }
}

TEST(LocalSessionFlow, AStartWaitsForTheOldServerAndFailsWithThePortsText) {
    LocalSetup s;
    // State 3 stands for an old server that is still ending. StartLocalSession accepts the request
    // and returns true, but the port's Start is held back until a poll finds another state.
    s.port.status.state = 3;
    ASSERT_TRUE(StartLocalSession(s.ctx));
    EXPECT_TRUE(s.port.starts.empty());
    PollLocalSession(s.ctx);
    EXPECT_TRUE(s.port.starts.empty());
    // The old server is gone, so the next poll makes the delayed call to Start. That call fails,
    // and since StartLocalSession returned long ago, the failure can only show in the screen, the
    // page and the two texts.
    s.port.status.state = 0;
    s.port.startResult = false;
    s.port.startError = "Impossible de demarrer le serveur local.";
    PollLocalSession(s.ctx);
    EXPECT_EQ(s.ctx.screen, 0);
    EXPECT_EQ(s.ctx.menu.currentPage, 1);
    EXPECT_EQ(s.ctx.setup.statusText, "Impossible de demarrer le serveur local.");
    EXPECT_EQ(s.ctx.statusMessage, s.ctx.setup.statusText);
}

// The port reports its failures as French source texts; the player reads them
// in the chosen language, whether the start fails at once, after waiting for
// the old server, or the server dies while starting.
TEST(LocalSessionFlow, ThePortsTextsReadInTheChosenLanguage) {
    namespace i18n = application::client::i18n;
    // The resolver is shared by the whole process, so it is kept here before the catalog is
    // installed and put back at the end. Other tests compare with the French source texts and
    // would fail under a German one.
    const auto saved = i18n::detail::resolver;
    i18n::InstallCatalog();
    i18n::detail::resolver = &i18n::detail::Resolve;
    i18n::SetLanguage("de");
    {
        LocalSetup s;
        s.port.startResult = false;
        s.port.startError = "Executable serveur introuvable a cote du jeu.";
        // With no old server to wait for, the port is asked at once and the failure comes back as
        // the return value. In the next block the same kind of failure arrives through a poll,
        // after a start that returned true.
        EXPECT_FALSE(StartLocalSession(s.ctx));
        EXPECT_EQ(s.ctx.setup.statusText, "Serverprogramm neben dem Spiel nicht gefunden.");
    }
    {
        LocalSetup s;
        s.port.status.state = 3;
        ASSERT_TRUE(StartLocalSession(s.ctx));
        s.port.status.state = 0;
        s.port.startResult = false;
        s.port.startError = "Impossible de demarrer le serveur local.";
        PollLocalSession(s.ctx);
        EXPECT_EQ(s.ctx.setup.statusText, "Der lokale Server konnte nicht gestartet werden.");
    }
    {
        LocalSetup s;
        ASSERT_TRUE(StartLocalSession(s.ctx));
        // Set after the start, which had put the port in state 1; the message travels in the
        // status this time and not through error.
        s.port.status.state = 4;
        s.port.status.message = "Le serveur local s'est ferme pendant la session.";
        PollLocalSession(s.ctx);
        EXPECT_EQ(s.ctx.setup.statusText, "Der lokale Server wurde während der Sitzung beendet.");
        EXPECT_EQ(s.ctx.statusMessage, s.ctx.setup.statusText);
    }
    i18n::SetLanguage("en");
    i18n::detail::resolver = saved;
}

TEST(LocalSessionFlow, AReadyServerIsJoinedOnLoopbackKeepingTheTypedAddress) {
    LocalSetup s;
    s.ctx.menu.serverAddress = "example.org:4000";
    ASSERT_TRUE(StartLocalSession(s.ctx));
    // State 2 reports a ready server, and the port number comes with it. The connection uses that
    // number, not the 4000 in the typed address.
    s.port.status.state = 2;
    s.port.status.port = 50123;
    PollLocalSession(s.ctx);
    ASSERT_EQ(s.wired.network->connects.size(), 1u);
    EXPECT_EQ(s.wired.network->connects[0], std::make_pair(std::string("127.0.0.1"), uint16_t{50123}));
    EXPECT_EQ(s.ctx.menu.serverAddress, "example.org:4000");
    EXPECT_FALSE(s.ctx.setup.sessionStarting);
    EXPECT_TRUE(s.ctx.localSessionRunning);

    // Ten seconds without reaching play give up the session, once the frame
    // after them has polled the network and it still brought nothing.
    s.wired.ports.clock.now += 10.5;
    PollLocalSession(s.ctx);
    EXPECT_EQ(s.ctx.screen, 2);
    // The poll above was the first to see the deadline passed and merely noted it. This short step
    // stands for the next frame, in which the client gives up and stops the port once.
    s.wired.ports.clock.now += 0.02;
    PollLocalSession(s.ctx);
    EXPECT_EQ(s.ctx.screen, 0);
    EXPECT_EQ(s.ctx.statusMessage, "Connexion impossible ou synchronisation incomplete.");
    EXPECT_EQ(s.port.stops, 1);
}

// One frame of the client's own that outlasts the connection deadline does
// not give up a server whose answer was waiting: the network polled after
// that frame moves the connection on, and only a connection it left where it
// was is given up.
TEST(LocalSessionFlow, ALongFrameIsNotCountedAgainstTheServer) {
    struct Case {
        const char* answer;
        // Plays what the network brings between the two late polls; screen is the screen expected
        // after the second of them.
        std::function<void(ClientContext&)> networkPoll;
        int screen;
    };
    const Case cases[] = {
        {"nothing came", [](ClientContext&) {}, 0},
        {"the arena's preparation began", [](ClientContext& ctx) { ctx.session.arenaPreparationRunning = true; }, 2},
        {"play began", [](ClientContext& ctx) { ctx.screen = 4; }, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        LocalSetup s;
        ASSERT_TRUE(StartLocalSession(s.ctx));
        s.port.status.state = 2;
        s.port.status.port = 50123;
        PollLocalSession(s.ctx);
        ASSERT_EQ(s.ctx.screen, 2);
        // The frame after the connection's start takes 30 s.
        s.wired.ports.clock.now += 30.0;
        PollLocalSession(s.ctx);
        EXPECT_EQ(s.ctx.screen, 2) << "given up before the network was looked at";
        // Runs between the polls, as the network does in a real frame. Either a started arena
        // preparation or the change to screen 4 counts as progress and keeps the session.
        c.networkPoll(s.ctx);
        s.wired.ports.clock.now += 0.02;
        PollLocalSession(s.ctx);
        EXPECT_EQ(s.ctx.screen, c.screen);
        // The port is stopped only where the connection was given up; in the two other cases the
        // server goes on running.
        EXPECT_EQ(s.port.stops, c.screen == 0 ? 1 : 0);
    }
}

TEST(LocalSessionFlow, TypedAddressesAreCheckedBeforeJoining) {
    struct Case {
        const char* address;
        bool joined;
        const char* host;
        uint16_t port;
        const char* text;
    };
    // An address without a port gets 1234. 65536 is one more than a uint16_t holds and must be
    // refused, not wrapped to 0; 12ab must not pass as 12; and a colon with nothing after it is an
    // error, not a request for the default.
    const Case cases[] = {
        {"example.org", true, "example.org", 1234, ""},
        {"example.org:4000", true, "example.org", 4000, ""},
        {"example.org:0", false, "", 0, "Port invalide : utilise une valeur entre 1 et 65535."},
        {"example.org:65536", false, "", 0, "Port invalide : utilise une valeur entre 1 et 65535."},
        {"example.org:12ab", false, "", 0, "Port invalide : utilise une valeur entre 1 et 65535."},
        {"example.org:", false, "", 0, "Port invalide : utilise une valeur entre 1 et 65535."},
        {":4000", false, "", 0, "Indique l'adresse du serveur."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        zm_client_test::WiredContext wired;
        wired.ctx.menu.serverAddress = c.address;
        EXPECT_EQ(JoinRemoteSession(wired.ctx), c.joined);
        if (c.joined) {
            ASSERT_EQ(wired.network->connects.size(), 1u);
            EXPECT_EQ(wired.network->connects[0], std::make_pair(std::string(c.host), c.port));
            EXPECT_EQ(wired.ctx.menu.serverAddress, c.address);
        } else {
            // A refused address must not reach the network, and the player gets the reason in the
            // status message.
            EXPECT_TRUE(wired.network->connects.empty());
            EXPECT_EQ(wired.ctx.statusMessage, c.text);
        }
    }
}

TEST(LocalSessionFlow, AConfirmedCommandWaitsForItsOwnAnswerOrFiveSeconds) {
    LocalSetup s;
    s.ctx.localSessionRunning = true;
    s.ctx.session.joined = true;
    s.ctx.setup.config.mode = 2;
    s.ctx.setup.config.scoreLimit = 15;
    SendSessionCommand(s.ctx, application::SessionCommand::Apply, true);
    // Sent while the Apply still awaits its answer, so it is dropped: one message goes out, with
    // request id 1.
    SendSessionCommand(s.ctx, application::SessionCommand::Restart, true);
    auto sent = s.wired.network->SentOf<application::MsgSessionCommand>();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].requestId, 1u);
    EXPECT_EQ(sent[0].scoreLimit, 15);
    EXPECT_EQ(s.ctx.setup.statusText, "En attente de confirmation du serveur...");

    // This info carries no request id of its own, so it must not count as the answer, and command
    // 1 stays pending.
    application::MsgSessionInfo broadcast;
    broadcast.mapGeneration = 1;
    HandleSessionInfo(s.ctx, broadcast);
    EXPECT_EQ(s.ctx.pendingCommand, 1u);
    application::MsgSessionInfo answer = broadcast;
    // The matching id is what settles the command. The answer's values then replace the setup's,
    // as the server name below shows.
    answer.requestId = 1;
    answer.isHost = true;
    answer.mode = 2;
    answer.maxPlayers = 2;
    application::SetSessionText(answer.serverName, "Appliquee");
    HandleSessionInfo(s.ctx, answer);
    EXPECT_EQ(s.ctx.pendingCommand, 0u);
    EXPECT_EQ(s.ctx.setup.statusText, "Modification appliquee.");
    EXPECT_EQ(s.ctx.setup.config.serverName, "Appliquee");
    EXPECT_TRUE(s.ctx.setup.isHost);

    SendSessionCommand(s.ctx, application::SessionCommand::Restart, true);
    // Past the five seconds without an answer, the poll reports the failure and ends the waiting,
    // which lets the next command through.
    s.wired.ports.clock.now += 5.5;
    PollLocalSession(s.ctx);
    EXPECT_EQ(s.ctx.setup.statusText, "Le serveur n'a pas confirme la modification.");
    EXPECT_FALSE(s.ctx.setup.awaitingConfirmation);
    SendSessionCommand(s.ctx, application::SessionCommand::Restart, true);
    // Three messages out of four calls: the Apply, the Restart after the answer and the Restart
    // after the timeout. The one sent during the first wait is missing.
    EXPECT_EQ(s.wired.network->SentOf<application::MsgSessionCommand>().size(), 3u);
}

// The server reads maps from its maps folder only; a session command never
// names a file elsewhere.
TEST(LocalSessionFlow, SessionCommandsNameMapsOnlyInsideTheMapsFolder) {
    struct Case {
        std::string configured;
        bool sent;
        std::string map;
    };
    const std::string here = fs::current_path().string();
    // Paths are judged after they are resolved: maps/sub/../b.zmmap becomes maps/b.zmmap, and an
    // absolute path under the working folder is cut down to its part from maps on.
    // maps/../../x.zmmap starts in the right folder but leaves it, and maps alone names the folder
    // and not a file in it.
    const Case cases[] = {
        {"maps/arena.zmmap", true, "maps/arena.zmmap"},
        {"maps/sub/../b.zmmap", true, "maps/b.zmmap"},
        {here + "/maps/c.zmmap", true, "maps/c.zmmap"},
        {"/etc/passwd", false, ""},
        {"maps/../../x.zmmap", false, ""},
        {"assets/tutorial/basics.zmmap", false, ""},
        {"maps", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.configured);
        LocalSetup s;
        s.ctx.localSessionRunning = true;
        s.ctx.session.joined = true;
        s.ctx.setup.config.mapPath = c.configured;
        SendSessionCommand(s.ctx, application::SessionCommand::Apply, true);
        // The Query asks for no confirmation, so neither a pending Apply nor an unusable map holds
        // it back.
        SendSessionCommand(s.ctx, application::SessionCommand::Query, false);
        const auto sent = s.wired.network->SentOf<application::MsgSessionCommand>();
        // With a good map the Apply and the Query are both sent and the Apply comes first. With a
        // bad one the Apply is dropped, so the first message is the Query.
        ASSERT_EQ(sent.size(), c.sent ? 2u : 1u);
        EXPECT_EQ(application::SessionText(sent.front().mapPath), c.map);
        if (!c.sent) {
            EXPECT_EQ(sent.front().command, application::SessionCommand::Query);
            EXPECT_EQ(s.ctx.setup.statusText, "Choisis une carte valide avant de lancer la partie.");
        }
    }
}

TEST(LocalSessionFlow, ANewMapGenerationReturnsToTheConnectingScreenButNotTheFirst) {
    LocalSetup s;
    s.ctx.localSessionRunning = true;
    s.ctx.screen = 4;
    application::MsgSessionInfo info;
    // The first generation the client hears of is just remembered, even though it is 3 and not 1;
    // a player already in play stays there.
    info.mapGeneration = 3;
    HandleSessionInfo(s.ctx, info);
    EXPECT_EQ(s.ctx.screen, 4);
    // The panel being edited keeps the player's changes.
    s.ctx.setup.hostPanelOpen = true;
    s.ctx.setup.config.serverName = "En cours";
    // Going from 3 to 4 is a real change of map, so the client leaves play and waits for the new
    // one.
    info.mapGeneration = 4;
    application::SetSessionText(info.serverName, "Serveur");
    HandleSessionInfo(s.ctx, info);
    EXPECT_EQ(s.ctx.screen, 2);
    EXPECT_EQ(s.ctx.statusMessage, "Chargement de la nouvelle map...");
    EXPECT_TRUE(s.ctx.mapChangePending);
    // The running session takes the server's name at once, while the open panel protects the
    // edited config from being overwritten.
    EXPECT_EQ(s.ctx.activeLocalSession.serverName, "Serveur");
    EXPECT_EQ(s.ctx.setup.config.serverName, "En cours");
}

}  // namespace
