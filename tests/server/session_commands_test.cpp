// The session and tutorial command rules on a runtime state over a recording
// port, with the tutorial player seated by hand.

#include "application/server/session_commands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "application/server/server_application.h"
#include "application/server/server_runtime_state.h"
#include "infra/adapters/filesystem_map_repository.h"
#include "tests/server/fake_clock.h"
#include "tests/server/recording_network_port.h"
#include "tests/server/temp_dir.h"
#include "tests/server/test_maps.h"
#include "tests/tutorial/tutorial_fixture.h"

namespace {

using namespace application;
using application::server::internal::ServerRuntimeState;

// Calls the server's command handlers directly, with no server loop running, and judges them by
// the messages left in the recording port and by the fields of the runtime state. The fixture
// builds that state with one seated player; the tests then feed it tutorial commands, state
// publications and reconfigurations. Message counts add up over a fixture's life, so a check
// depends on the calls before it in the same test. The last test does without the fixture and runs
// a whole ServerApplication whose start must fail.
const std::string kToken = "0123456789abcdef0123456789abcdef";
constexpr uint32_t kPeer = 3;

struct TutorialServer {
    explicit TutorialServer(bool tutorial = true) {
        server::ServerOptions options;
        options.host_token = kToken;
        options.max_players = 1;
        options.session_rules.mode = 1;
        auto owned = std::make_unique<zm_test::RecordingNetworkPort>();
        // The raw pointer is taken before ownership moves into the state, so the tests can still
        // read what was sent. It stays valid only while the state keeps the port.
        port = owned.get();
        state = std::make_unique<ServerRuntimeState>(std::move(owned), repository, clock, logger, std::move(options),
                                                     std::filesystem::path());
        const tutorial::Definition definition = zm_test::ShippedDefinition();
        core::InstallMap(state->game, zm_test::ShippedMap(definition));
        // Without a runner the same map and player make a session that is no tutorial, which the
        // reconfiguration checks need.
        if (tutorial) state->tutorial_runner = std::make_unique<tutorial::Runner>(definition, 0, tutorial::Progress{});
        Seat(kPeer, 0);
        // The first command test expects exactly one MsgTutorialState after its first command, so
        // setting up the player here must not publish one.
        server::internal::BeginTutorialPlayer(*state, 0);
    }

    // Fills both directions of the peer and slot lookup, which must mirror each other, then spawns
    // the entity. It registers no capability and does not look at max_players, so a test can seat
    // more players than the options allow.
    void Seat(uint32_t peer, int slot) {
        state->players_by_peer[peer] = slot;
        state->peers_by_slot[slot] = peer;
        state->game.world->SpawnPlayerEntity(slot, "Eleve", {100.0f, 900.0f});
    }

    // Searches from the newest message back and takes only one addressed to exactly this peer, so
    // an announcement to several peers is passed over. The "(none)" makes a missing reply show up
    // as a readable mismatch.
    std::string LastReply(uint32_t peer) const {
        for (auto it = port->sent.rbegin(); it != port->sent.rend(); ++it) {
            if (std::holds_alternative<MsgSessionInfo>(it->message) && it->peers == std::vector<uint32_t>{peer}) {
                return std::get<MsgSessionInfo>(it->message).message.data();
            }
        }
        return "(none)";
    }

    // The revision travels as requestId. At most one byte less than the token array is copied, so
    // an overlong token cannot reach its last byte.
    MsgTutorialCommand Command(tutorial::Command command, uint32_t revision, const std::string& token = kToken) {
        MsgTutorialCommand m;
        std::memcpy(m.token.data(), token.data(), std::min(token.size(), m.token.size() - 1));
        m.command = command;
        m.requestId = revision;
        return m;
    }
    size_t States() const { return port->SentOf<MsgTutorialState>().size(); }
    size_t Infos() const { return port->SentOf<MsgSessionInfo>().size(); }

    // Members are destroyed in reverse order, so the state, declared last, goes before the
    // repository, clock and logger it was built with.
    infra::adapters::FilesystemMapRepository repository{std::filesystem::path()};
    zm_test::FakeClock clock;
    zm_test::RecordingLogger logger;
    zm_test::RecordingNetworkPort* port = nullptr;
    std::unique_ptr<ServerRuntimeState> state;
};

TEST(TutorialCommands, OnlyNewerCommandsFromTheHostAreCarriedOut) {
    TutorialServer s;
    namespace internal = server::internal;
    const uint32_t epoch = s.state->session_epoch;

    // Continue takes the player out of the waiting phase: no new epoch for it.
    internal::HandleTutorialCommand(*s.state, kPeer, s.Command(tutorial::Command::Continue, 5));
    EXPECT_EQ(s.state->tutorial_runner->CurrentState().phase, tutorial::kPhaseEntering);
    EXPECT_EQ(s.state->applied_tutorial_command_revision, 5u);
    EXPECT_EQ(s.state->host_peer, static_cast<int32_t>(kPeer));
    EXPECT_EQ(s.state->session_epoch, epoch);
    ASSERT_EQ(s.States(), 1u);

    struct Refused {
        const char* label;
        uint32_t peer;
        MsgTutorialCommand command;
    };
    // Revisions 5 and 4 are not above the applied 5. The other rows use 6, which is new enough, so
    // each must be turned down for its own reason: a token differing or one character short, a
    // peer never seated, or a Continue when the waiting phase is already over.
    const Refused refused[] = {
        {"same revision", kPeer, s.Command(tutorial::Command::Restart, 5)},
        {"older revision", kPeer, s.Command(tutorial::Command::Restart, 4)},
        {"wrong token", kPeer, s.Command(tutorial::Command::Restart, 6, "fedcba9876543210fedcba9876543210")},
        {"short token", kPeer, s.Command(tutorial::Command::Restart, 6, kToken.substr(0, 31))},
        {"not a player", kPeer + 1, s.Command(tutorial::Command::Restart, 6)},
        {"runner refuses", kPeer, s.Command(tutorial::Command::Continue, 6)},
    };
    for (const Refused& r : refused) {
        internal::HandleTutorialCommand(*s.state, r.peer, r.command);
        EXPECT_EQ(s.States(), 1u) << r.label;
        EXPECT_EQ(s.Infos(), 0u) << r.label;
        // A refused command must not use up its revision: the restart below succeeds with 6, the
        // number four of these rows already carried.
        EXPECT_EQ(s.state->applied_tutorial_command_revision, 5u) << r.label;
    }

    // A restart moves the player: a new epoch, announced to every player.
    s.state->paused = true;
    // The pause set just above has to be lifted by the restart itself.
    internal::HandleTutorialCommand(*s.state, kPeer, s.Command(tutorial::Command::Restart, 6));
    EXPECT_FALSE(s.state->paused);
    EXPECT_EQ(s.state->session_epoch, epoch + 1);
    EXPECT_EQ(s.Infos(), 1u);
    ASSERT_EQ(s.States(), 2u);
    const MsgTutorialState sent = std::get<MsgTutorialState>(s.port->SentOf<MsgTutorialState>().back().message);
    // The state message carries the epoch after the increase, so the restart must raise it before
    // publishing.
    EXPECT_EQ(sent.mapGeneration, epoch + 1);
    EXPECT_EQ(sent.state, s.state->tutorial_runner->CurrentState());
    EXPECT_EQ(sent.state.phase, tutorial::kPhaseWaiting);
}

TEST(TutorialCommands, StateIsPublishedOnlyWhenItChanged) {
    TutorialServer s;
    namespace internal = server::internal;
    // The first unforced call has nothing earlier to compare with and sends; the second finds the
    // same state and sends nothing. Passing true sends it again regardless.
    EXPECT_TRUE(internal::PublishTutorialState(*s.state, false));
    EXPECT_FALSE(internal::PublishTutorialState(*s.state, false));
    EXPECT_EQ(s.States(), 1u);
    EXPECT_TRUE(internal::PublishTutorialState(*s.state, true));
    EXPECT_EQ(s.States(), 2u);

    // Forcing does not help when nobody is seated, and a missing runner gives the same false.
    // Neither call may add a message, so the count stays at 2.
    s.state->players_by_peer.clear();
    EXPECT_FALSE(internal::PublishTutorialState(*s.state, true));
    s.state->tutorial_runner.reset();
    EXPECT_FALSE(internal::PublishTutorialState(*s.state, true));
    EXPECT_EQ(s.States(), 2u);
}

// Builds an Apply command that is valid apart from the two values under test. The map path names a
// file the test never creates, so a request that passes the earlier checks shows itself by the map
// loading reply. The lengths 5 and 15 leave out the terminating zero and must follow the texts if
// these change.
MsgSessionCommand Reconfiguration(uint8_t mode, uint8_t maxPlayers) {
    MsgSessionCommand m;
    std::memcpy(m.token.data(), kToken.data(), kToken.size());
    std::memcpy(m.serverName.data(), "Salon", 5);
    std::memcpy(m.mapPath.data(), "maps/none.zmmap", 15);
    m.command = SessionCommand::Apply;
    m.requestId = 9;
    m.mode = mode;
    m.maxPlayers = maxPlayers;
    return m;
}

TEST(SessionCommands, ReconfigurationChecksComeBeforeTheMap) {
    TutorialServer tutorialSession;
    server::internal::HandleSessionCommand(*tutorialSession.state, kPeer, Reconfiguration(1, 2));
    EXPECT_EQ(tutorialSession.LastReply(kPeer), "Quitte le tutoriel pour configurer une partie.");

    TutorialServer s(false);
    // Peers 4 to 7 take slots 1 to 4, which with peer 3 in slot 0 makes five players.
    for (uint32_t peer = kPeer + 1; peer < kPeer + 5; ++peer) s.Seat(peer, static_cast<int>(peer - kPeer));
    // Peers 3 to 6 are listed as compact and peer 7 as version8, so each seated peer is in one of
    // the two sets.
    s.state->capabilities.compact = {kPeer, kPeer + 1, kPeer + 2, kPeer + 3};
    s.state->capabilities.version8 = {kPeer + 4};
    struct Case {
        uint8_t mode;
        uint8_t maxPlayers;
        std::string reply;
    };
    // Five places just fit the five players, while four are one short. The last two rows get as
    // far as the map, which proves that their mode and size were accepted.
    const Case cases[] = {
        {1, 4, "Parametres de partie invalides."},  // five players seated
        {1, 17, "Parametres de partie invalides."},
        {3, 5, "Impossible de charger cette map."},
        {1, 9, "Impossible de charger cette map."},  // every client takes sixteen places
    };
    for (const Case& c : cases) {
        server::internal::HandleSessionCommand(*s.state, kPeer, Reconfiguration(c.mode, c.maxPlayers));
        EXPECT_EQ(s.LastReply(kPeer), c.reply) << int(c.mode) << " " << int(c.maxPlayers);
    }
    // Peer 7 is now in neither set, so the same request for nine places that reached the map
    // before is stopped ahead of it.
    s.state->capabilities.version8.clear();
    server::internal::HandleSessionCommand(*s.state, kPeer, Reconfiguration(1, 9));
    EXPECT_EQ(s.LastReply(kPeer), "Un joueur connecte doit mettre son client a jour avant de passer a seize places.");
    EXPECT_EQ(s.state->options.max_players, 1) << "a refused reconfiguration changes nothing";
}

TEST(TutorialSessionStart, RefusesUnfitSettingsAndMaps) {
    struct Case {
        const char* label;
        int maxPlayers;
        std::string map;
        std::string error;
    };
    const std::string shipped = (zm_test::kSourceDir / "assets/tutorial/basics.zmmap").string();
    zm_test::TempDir dir;
    // This map has a spawn tile and is written properly, so the refusal has to come from the
    // missing course and not from loading.
    ASSERT_TRUE(zm_test::WriteSmallTileMap(dir.path() / "small.zmmap", true));
    const Case cases[] = {
        {"two players", 2, shipped, "[Server] Invalid tutorial session: "},
        {"a map without the course", 1, (dir.path() / "small.zmmap").string(),
         "[Server] Invalid tutorial session: The path into or out of a tutorial chapter is blocked."},
    };
    for (const Case& c : cases) {
        server::ServerOptions options;
        options.host_token = kToken;
        options.loopback_only = true;
        options.max_players = c.maxPlayers;
        options.session_rules.mode = 1;
        options.map = c.map;
        options.tutorial = zm_test::ShippedDefinition();
        infra::adapters::FilesystemMapRepository repository{std::filesystem::path()};
        zm_test::FakeClock clock;
        zm_test::RecordingLogger logger;
        auto owned = std::make_unique<zm_test::RecordingNetworkPort>();
        zm_test::RecordingNetworkPort* port = owned.get();
        server::ServerApplication app(std::move(owned), repository, clock, logger, std::move(options),
                                      std::filesystem::path());
        EXPECT_EQ(app.Run(), 1) << c.label;
        ASSERT_EQ(logger.errors.size(), 1u) << c.label;
        EXPECT_EQ(logger.errors[0], c.error) << c.label;
        // Read while the application still exists, so the one shutdown counted comes from the
        // failed Run and not from the destructor.
        EXPECT_EQ(port->shutdowns, 1) << c.label;
    }
}

}  // namespace
