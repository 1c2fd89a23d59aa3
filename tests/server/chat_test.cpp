/*
 * Drives the server's chat handlers directly, without a network, and reads the results from the
 * port's records, the game state and the log. A line enters through HandleChatSend with its
 * sender's peer number. It is either broadcast to the seated players and added to the history, or,
 * when commands are enabled and it parses as one, answered to the sender alone. Peers and slots
 * are separate numbers: Seat(7, 2) puts peer 7 in slot 2. Time moves only when a test changes the
 * clock, which decides what the rate limit counts.
 */
#include "application/server/chat.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "application/server/chat_commands.h"
#include "application/server/managed_server_port.h"
#include "tests/server/seated_server.h"

namespace {

using application::ChatNoticeKind;
using application::MsgChatMessage;
using application::MsgChatNotice;
using application::MsgChatSend;
using application::server::ChatCommandsFromSetting;
using application::server::ParseChatCommand;
using application::server::internal::HandleChatSend;
using application::server::internal::SendChatHistory;
using zm_test::SeatedServer;

// The name is lowercased and holds at most 24 characters: a 25th makes the line no command instead
// of being cut off. Spaces around the argument go, those inside it stay. After the name only a
// space or the end will do, so a tab or "!" gives nullopt and not a shorter name.
TEST(ChatCommandParsing, NameThenEndOrASpaceAndTheArgument) {
    struct Case {
        std::string text;
        std::optional<std::pair<std::string, std::string>> command;
    };
    const std::string name24(24, 'a');
    const Case cases[] = {
        {"/spectate", {{"spectate", ""}}},
        {"/SPECTATE", {{"spectate", ""}}},
        {"/Spec-Tate_2", {{"spec-tate_2", ""}}},
        {"/spectate   now please  ", {{"spectate", "now please"}}},
        {"/spectate   ", {{"spectate", ""}}},
        {"/" + name24, {{name24, ""}}},
        {"/" + name24 + " x", {{name24, "x"}}},
        {"/" + name24 + "a", std::nullopt},
        {"/spectate!", std::nullopt},
        {"/spectate\tnow", std::nullopt},
        {"/ spectate", std::nullopt},
        {"/", std::nullopt},
        {"spectate", std::nullopt},
        {"", std::nullopt},
        {"//spectate", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto parsed = ParseChatCommand(c.text);
        // Asserted first, so that inside the `if` below `c.command` is known to hold a value too.
        ASSERT_EQ(parsed.has_value(), c.command.has_value()) << c.text;
        if (parsed) {
            EXPECT_EQ(parsed->name, c.command->first) << c.text;
            EXPECT_EQ(parsed->argument, c.command->second) << c.text;
        }
    }
}

// Items are split at commas, stripped of spaces and tabs, lowercased and kept once; empty items
// are skipped. An empty list is a valid setting with no commands, while nullopt means the setting
// is wrong: one unknown name spoils it even beside a known one.
TEST(ChatCommandParsing, SettingNamesKnownCommandsOnce) {
    using List = std::vector<std::string>;
    EXPECT_EQ(application::server::KnownChatCommands(), List{"spectate"});
    EXPECT_EQ(ChatCommandsFromSetting("spectate, Spectate"), List{"spectate"});
    EXPECT_EQ(ChatCommandsFromSetting("\tSPECTATE,,"), List{"spectate"});
    EXPECT_EQ(ChatCommandsFromSetting(""), List{});
    EXPECT_EQ(ChatCommandsFromSetting(" , \t"), List{});
    EXPECT_EQ(ChatCommandsFromSetting("spectate,help"), std::nullopt);
    EXPECT_EQ(ChatCommandsFromSetting("/spectate"), std::nullopt);
    EXPECT_EQ(ChatCommandsFromSetting("spectate;"), std::nullopt);
}

class ChatTest : public ::testing::Test {
protected:
    // Leaves the clock alone, so lines said in a row share one instant and all count towards the
    // rate limit.
    void Say(uint32_t peer, const std::string& text) { HandleChatSend(*server.state, peer, MsgChatSend{text}); }

    SeatedServer server;
};

TEST_F(ChatTest, ALineReachesEverySeatedPlayerAndTheHistory) {
    // Peer 7 is seated before peer 3, so sending in seating order would fail the check on
    // ascending peers below.
    server.Seat(7, 2, "Alice");
    server.Seat(3, 0, "Bob");
    Say(7, "  salut  ");
    const MsgChatMessage expected{2, "Alice", "salut"};
    for (uint32_t peer : {3u, 7u}) {
        EXPECT_EQ(server.To<MsgChatMessage>(peer), std::vector<MsgChatMessage>{expected}) << peer;
    }
    ASSERT_EQ(server.port->sent.size(), 2u);
    EXPECT_EQ(server.port->sent[0].peers, std::vector<uint32_t>{3}) << "ascending peer order";
    EXPECT_TRUE(server.port->sent[0].reliable);
    EXPECT_EQ(server.port->flushes, 1);
    ASSERT_EQ(server.state->chat_history.size(), 1u);
    EXPECT_EQ(server.state->chat_history[0], expected);

    // The count covers messages of every type, so the sender gets no notice either.
    Say(99, "from nobody");  // a connected peer without a slot
    EXPECT_EQ(server.port->sent.size(), 2u);
}

TEST_F(ChatTest, ANewcomerGetsTheLast32LinesOldestFirst) {
    server.Seat(1, 0);
    for (int i = 0; i < 33; ++i) {
        // Steps of 0.2 s put about five lines in a second, where eight are allowed.
        server.clock.now += 0.2;  // stay under the rate limit
        Say(1, "line " + std::to_string(i));
    }
    server.port->sent.clear();
    const int flushes = server.port->flushes;
    SendChatHistory(*server.state, 5);
    const auto lines = server.To<MsgChatMessage>(5);
    ASSERT_EQ(lines.size(), 32u);
    EXPECT_EQ(lines.front().text, "line 1");
    EXPECT_EQ(lines.back().text, "line 32");
    EXPECT_EQ(server.port->flushes, flushes) << "the join flushes";
}

TEST_F(ChatTest, TheNinthLineWithinASecondDisconnectsTheSender) {
    server.Seat(4, 1);
    server.Seat(5, 2);
    // Eight lines at 0.0 to 0.7 s. The blank one earns its sender a notice and is not broadcast,
    // which leaves seven for peer 5.
    for (int i = 0; i < 8; ++i) {
        Say(4, i == 3 ? "   " : "spam");  // a blank line counts too
        server.clock.now += 0.1;
    }
    EXPECT_EQ(server.To<MsgChatMessage>(5).size(), 7u);
    EXPECT_EQ(server.To<MsgChatNotice>(4), std::vector<MsgChatNotice>{{ChatNoticeKind::Invalid}});

    Say(4, "one more");  // 0.8 s after the first
    EXPECT_EQ(server.To<MsgChatMessage>(5).size(), 7u) << "not broadcast";
    EXPECT_EQ(server.To<MsgChatNotice>(4).back().kind, ChatNoticeKind::Disconnected);
    EXPECT_EQ(server.port->disconnected, std::vector<uint32_t>{4});
    // The peer is marked as closing while both maps already let it go: `players_by_peer` is looked
    // up by peer 4, `peers_by_slot` by its slot 1. Its seven earlier lines stay in the history.
    EXPECT_EQ(server.state->closing.count(4), 1u);
    EXPECT_EQ(server.state->players_by_peer.count(4), 0u) << "the departure ran";
    EXPECT_EQ(server.state->peers_by_slot.count(1), 0u);
    EXPECT_TRUE(server.state->chat_history.size() == 7u);
}

TEST_F(ChatTest, EightLinesThenOneAsTheOldestTurnsOneSecondAreAllAccepted) {
    server.Seat(4, 1);
    const double start = server.clock.now;
    for (int i = 0; i < 8; ++i) {
        // Set from `start` each time instead of added up, so rounding errors do not gather before
        // the exact boundary tested below.
        server.clock.now = start + 0.05 * i;
        Say(4, "ok");
    }
    // The line said at `start` is now exactly one second old and no longer counts: seven older
    // lines and this one make eight. The limit would trip here if the boundary were inclusive.
    server.clock.now = start + 1.0;
    Say(4, "still ok");
    EXPECT_EQ(server.To<MsgChatMessage>(4).size(), 9u);
    EXPECT_TRUE(server.port->disconnected.empty());
}

// A name is trimmed, then replaced whole when it is empty, longer than 15 characters or holds a
// control character. Sixteen letters therefore become "Player", not the first fifteen.
TEST_F(ChatTest, NamesThatCannotBeShownBecomePlayer) {
    struct Case {
        std::string name;
        std::string shown;
    };
    const Case cases[] = {
        {"", "Player"},
        {"    ", "Player"},
        {std::string(16, 'x'), "Player"},
        {std::string(15, 'x'), std::string(15, 'x')},
        {" Zed ", "Zed"},
        {std::string("a\x01", 2), "Player"},
    };
    for (const Case& c : cases) {
        // A new server for each case, so that one line is expected each time and no earlier lines
        // count towards the rate limit.
        SeatedServer fresh;
        fresh.Seat(1, 0, c.name);
        HandleChatSend(*fresh.state, 1, MsgChatSend{"hi"});
        const auto lines = fresh.To<MsgChatMessage>(1);
        ASSERT_EQ(lines.size(), 1u) << c.name;
        EXPECT_EQ(lines[0].name, c.shown) << c.name;
    }
}

TEST(ChatCommands, WithoutEnabledCommandsASlashLineIsOrdinaryChat) {
    SeatedServer server;
    server.Seat(1, 0);
    HandleChatSend(*server.state, 1, MsgChatSend{"/spectate"});
    EXPECT_EQ(server.To<MsgChatMessage>(1).at(0).text, "/spectate");
    EXPECT_EQ(server.state->chat_history.size(), 1u);
    EXPECT_FALSE(core::IsPlayerSpectating(server.state->game, 0));
}

class EnabledCommandsTest : public ::testing::Test {
protected:
    static application::server::ServerOptions WithSpectate() {
        application::server::ServerOptions options;
        options.chat_commands = {"spectate"};
        return options;
    }
    void Say(uint32_t peer, const std::string& text) {
        // Moves time on before each line, so tests that say several lines stay under the rate
        // limit.
        server.clock.now += 0.2;
        HandleChatSend(*server.state, peer, MsgChatSend{text});
    }

    SeatedServer server{WithSpectate()};
};

// The flag flips with each line: on, off, then on again. Words after the name are parsed as its
// argument and do not alter the toggle.
TEST_F(EnabledCommandsTest, SpectateTogglesAndAnswersPrivately) {
    server.Seat(1, 0);
    server.Seat(2, 1);
    const std::string lines[] = {"/spectate", "/SPECTATE", "/spectate   and more words"};
    bool spectating = false;
    for (const std::string& line : lines) {
        Say(1, line);
        spectating = !spectating;
        EXPECT_EQ(core::IsPlayerSpectating(server.state->game, 0), spectating) << line;
        const MsgChatMessage answer = server.To<MsgChatMessage>(1).back();
        EXPECT_EQ(answer.name, "Serveur");
        // Slots run from 0 to 15 and only 0 and 1 are taken here.
        EXPECT_EQ(answer.slot, 15) << "the highest free slot";
        EXPECT_EQ(answer.text, spectating ? "Tu observes la partie. Retape /spectate pour rejouer."
                                          : "Tu es de retour en jeu.");
    }
    EXPECT_TRUE(server.To<MsgChatMessage>(2).empty()) << "commands are not broadcast";
    EXPECT_TRUE(server.state->chat_history.empty());
    EXPECT_NE(std::find(server.logger.info.begin(), server.logger.info.end(), "[Server] Player 0 watches the game."),
              server.logger.info.end());
    EXPECT_NE(std::find(server.logger.info.begin(), server.logger.info.end(), "[Server] Player 0 is back in play."),
              server.logger.info.end());
}

// Text that does not parse as a command goes out as typed, slash included. A well-formed but
// unknown name is treated differently: it is answered and not broadcast.
TEST_F(EnabledCommandsTest, LinesThatAreNoCommandAreBroadcast) {
    server.Seat(1, 0);
    for (const std::string line : {"/spectate!", "/ spectate", "spectate"}) {
        Say(1, line);
        EXPECT_EQ(server.state->chat_history.back().text, line);
        EXPECT_FALSE(core::IsPlayerSpectating(server.state->game, 0)) << line;
    }
}

TEST_F(EnabledCommandsTest, AnUnknownCommandListsTheEnabledOnes) {
    server.Seat(1, 0);
    server.Seat(2, 1);
    Say(1, "/help");
    const auto answers = server.To<MsgChatMessage>(1);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].text, "Commande inconnue. Commandes de ce serveur : /spectate");
    EXPECT_TRUE(server.To<MsgChatMessage>(2).empty());
    EXPECT_TRUE(server.state->chat_history.empty());
}

TEST_F(EnabledCommandsTest, TheAnswerComesFromTheHighestFreeSlotOrTheAskersOwn) {
    // Peers 100 to 115 fill slots 0 to 15, so peer 105 sits in slot 5 and, with no slot free, is
    // answered from there.
    for (int slot = 0; slot < 16; ++slot) server.Seat(100 + slot, slot);
    Say(105, "/help");
    EXPECT_EQ(server.To<MsgChatMessage>(105).back().slot, 5) << "a full server";

    // A free seat whose robot stays, or whose identity stays, is not free for the answer.
    server.state->peers_by_slot.erase(15);
    server.state->players_by_peer.erase(115);
    server.state->peers_by_slot.erase(14);
    server.state->players_by_peer.erase(114);
    core::RemovePlayer(server.state->game, 14);
    server.state->identities[14] = application::server::internal::PeerIdentity{};
    server.state->peers_by_slot.erase(13);
    server.state->players_by_peer.erase(113);
    core::RemovePlayer(server.state->game, 13);
    Say(105, "/help");
    EXPECT_EQ(server.To<MsgChatMessage>(105).back().slot, 13);
}

TEST_F(EnabledCommandsTest, SpectateWithoutARobotIsAnsweredAndChangesNothing) {
    server.Seat(1, 0);
    core::RemovePlayer(server.state->game, 0);
    Say(1, "/spectate");
    EXPECT_TRUE(server.To<MsgChatMessage>(1).empty()) << "a sender without player state is not heard";

    // Called directly because HandleChatSend drops this sender before any command is looked at.
    // True means the line was dealt with as a command, even though nothing changed.
    EXPECT_TRUE(application::server::internal::HandleChatCommand(*server.state, 1, 0, "/spectate"));
    EXPECT_EQ(server.To<MsgChatMessage>(1).at(0).text, "Tu observes déjà la partie.");
    EXPECT_FALSE(server.state->game.world->HasPlayer(0));
}

// The least a managed port can do, with no command ever waiting and every event accepted. The test
// needs it only to make `options.managed` non-null.
class NoManagedCommands : public application::server::ManagedServerPort {
public:
    std::optional<application::server::ManagedCommand> Poll() override { return std::nullopt; }
    bool Submit(const application::server::ManagedEvent&) override { return true; }
};

TEST(ChatCommands, SpectateIsRefusedInAManagedMatch) {
    // Declared before the server, so the pointer in the options stays valid until the server is
    // gone.
    NoManagedCommands managed;
    application::server::ServerOptions options;
    options.chat_commands = {"spectate"};
    options.managed = &managed;
    SeatedServer server(options);
    server.Seat(1, 0);
    HandleChatSend(*server.state, 1, MsgChatSend{"/spectate"});
    // The command is enabled, so it gets its own refusal and not the answer for an unknown
    // command.
    EXPECT_EQ(server.To<MsgChatMessage>(1).at(0).text, "Cette partie ne permet pas de passer spectateur.");
    EXPECT_FALSE(core::IsPlayerSpectating(server.state->game, 0));
}

}  // namespace
