// A local session of the real zelmoran_server steered by a scripted host
// over loopback, with a second client beside it, and a tutorial session
// played through its first chapter.

#include <enet/enet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "application/network_message.h"
#include "infra/adapters/game_codec.h"
#include "tests/build_paths.h"
#include "tests/server/enet_ready.h"
#include "tests/server/enet_test_client.h"
#include "tests/server/server_process.h"
#include "tests/server/session_id.h"
#include "tests/server/temp_dir.h"
#include "tests/server/test_maps.h"

namespace {

namespace fs = std::filesystem;
using namespace application;

using zm_test::kEnetReady;
using zm_test::kSessionId;
constexpr uint8_t kReliableChannel = 0;
constexpr uint8_t kUnreliableChannel = 1;
// Commands and map uploads share this channel and are sent reliably, so the server reads them in
// sending order. The upload test relies on that.
constexpr uint8_t kCommandChannel = 2;

// Copies at most N - 1 bytes into a field cleared first, so the text always ends in a zero:
// "Salon" in a field of four becomes "Sal". Longer text is cut without notice.
template <size_t N>
void Put(std::array<char, N>& field, const std::string& text) {
    field.fill('\0');
    std::memcpy(field.data(), text.data(), std::min(text.size(), N - 1));
}

// Stops at the first zero or at N, so a field filled to its last byte without a terminator is
// still read within bounds.
template <size_t N>
std::string Text(const std::array<char, N>& field) {
    return std::string(field.data(), strnlen(field.data(), N));
}

// A game client made of a raw ENet connection and the message codec.
class ScriptedClient {
public:
    // Returns true only once the server has answered with a welcome. Other kept messages that
    // arrive meanwhile, such as the map, stay in the inbox for a later WaitFor or Take.
    bool Join(uint16_t port, const std::string& name) {
        if (!raw_.Connect(port)) return false;
        if (!zm_test::PumpUntil([&] { raw_.Service(); }, [&] { return raw_.connected; })) return false;
        MsgJoin join;
        Put(join.name, name);
        Send(NetworkMessage(join), kReliableChannel, true);
        return WaitFor<MsgWelcome>().has_value();
    }

    void Send(const NetworkMessage& message, uint8_t channel, bool reliable) {
        raw_.Send(infra::adapters::EncodeNetworkMessage(message), channel, reliable);
    }

    // Sends a command with no settings; the token is a parameter so that a test can present a
    // wrong one. The requestId comes back in the answer and ties the two together.
    void Command(SessionCommand kind, uint32_t requestId, const std::string& token) {
        MsgSessionCommand command;
        Put(command.token, token);
        command.command = kind;
        command.requestId = requestId;
        Send(NetworkMessage(command), kCommandChannel, true);
    }

    // Always presents the real session id, so a refusal is about the settings and not about who
    // asks. The server name is fixed to "Salon", which a test looks for after an accepted change.
    void Reconfigure(uint32_t requestId, const std::string& map, uint8_t mode, uint8_t maxPlayers) {
        MsgSessionCommand command;
        Put(command.token, kSessionId);
        Put(command.serverName, "Salon");
        Put(command.mapPath, map);
        command.command = SessionCommand::Apply;
        command.requestId = requestId;
        command.mode = mode;
        command.maxPlayers = maxPlayers;
        Send(NetworkMessage(command), kCommandChannel, true);
    }

    // The tutorial command has no field of its own for the revision here: it travels in requestId.
    void Tutorial(tutorial::Command kind, uint32_t revision) {
        MsgTutorialCommand command;
        Put(command.token, kSessionId);
        command.command = kind;
        command.requestId = revision;
        Send(NetworkMessage(command), kCommandChannel, true);
    }

    // Takes in what arrived; keeps every message of the kinds these tests read.
    void Service() {
        raw_.Service();
        for (const zm_test::ReceivedPacket& packet : raw_.received) {
            NetworkMessage message;
            // A packet that does not decode is skipped without failing the test.
            if (!infra::adapters::DecodeNetworkMessage(packet.bytes.data(), packet.bytes.size(), message)) continue;
            // Messages of other kinds are dropped here. WaitFor or Take on a kind missing from
            // this list finds nothing, so a test that needs a new kind has to add it here first.
            if (std::holds_alternative<MsgSessionInfo>(message) || std::holds_alternative<MsgTutorialState>(message) ||
                std::holds_alternative<MsgWelcome>(message) || std::holds_alternative<MsgMapData>(message)) {
                inbox_.push_back(std::move(message));
            }
        }
        // Cleared after the loop, or the next call would decode the same packets again and double
        // the inbox.
        raw_.received.clear();
    }

    // The next message of the kind that arrives (older ones of other kinds stay).
    template <typename T>
    std::optional<T> WaitFor(std::chrono::milliseconds limit = std::chrono::milliseconds(30000)) {
        std::optional<T> found;
        zm_test::PumpUntil([&] { Service(); },
                           [&] {
                               // Searches from the oldest message, including those queued before
                               // the call, and removes just the one it returns. A test that wants
                               // the answer to a new command therefore empties older messages of
                               // that kind first with Take.
                               for (auto it = inbox_.begin(); it != inbox_.end(); ++it) {
                                   if (std::holds_alternative<T>(*it)) {
                                       found = std::get<T>(*it);
                                       inbox_.erase(it);
                                       return true;
                                   }
                               }
                               return false;
                           },
                           limit);
        // Empty when the time limit passed without such a message.
        return found;
    }

    // Removes and returns every queued message of the kind, in order of arrival. It services the
    // connection once and does not wait, so an empty result proves something only after a later
    // message on the same channel has been answered.
    template <typename T>
    std::vector<T> Take() {
        Service();
        std::vector<T> out;
        for (auto it = inbox_.begin(); it != inbox_.end();) {
            if (std::holds_alternative<T>(*it)) {
                out.push_back(std::get<T>(*it));
                it = inbox_.erase(it);
            } else {
                ++it;
            }
        }
        return out;
    }

    // Pumps until the disconnect is reported, so that what a test does next happens with this
    // player gone. The result is not checked: a pump that runs out of time goes unnoticed here.
    void Leave() {
        raw_.Disconnect();
        zm_test::PumpUntil([&] { raw_.Service(); }, [&] { return raw_.disconnected; });
    }

private:
    zm_test::EnetTestClient raw_;
    std::vector<NetworkMessage> inbox_;
};

// A local session of the real program, stopped by closing its pipe.
class LocalSession {
public:
    // Starts the server and waits for it to run. The first six args are the session settings and
    // must be present; the map output dash, the ready file and the pipe descriptor are inserted
    // after them, and any further args, such as the tutorial flags, follow.
    LocalSession(const fs::path& folder, std::vector<std::string> args) {
        // Close-on-exec keeps the write end out of the server. If the server held a copy of it,
        // closing ours would never end the pipe and the destructor would wait for good. EXPECT is
        // used because ASSERT cannot return from a constructor.
        EXPECT_EQ(pipe2(ends_, O_CLOEXEC), 0);
        const fs::path ready = folder / "session.ready";
        std::vector<std::string> all{"--local-session"};
        all.insert(all.end(), args.begin(), args.begin() + 6);
        all.insert(all.end(), {"-", ready.string(), "fd:" + std::to_string(ends_[0])});
        all.insert(all.end(), args.begin() + 6, args.end());
        process_.emplace(folder, all, std::map<std::string, std::string>{{"ZELMORAN_SESSION_ID", kSessionId}},
                         ends_[0]);
        // The server has its own read end by now; this process needs only the write end.
        close(ends_[0]);
        // The ready file is read only after the running line has appeared. If it never appears,
        // port stays 0, which the tests check before they connect.
        if (process_->WaitForOutput("[Server] Running at 50 Hz")) {
            port = static_cast<uint16_t>(std::stoi(zm_test::ReadText(ready).substr(33)));
        }
    }
    // The order matters: the server runs until the pipe closes, so waiting before closing would
    // block.
    ~LocalSession() {
        close(ends_[1]);
        process_->Wait();
    }
    std::string Log() const { return process_->Out() + process_->Err(); }

    uint16_t port = 0;

private:
    int ends_[2] = {-1, -1};
    // Optional because the process can be started only after the pipe and the argument list exist,
    // inside the constructor body.
    std::optional<zm_test::ServerProcess> process_;
};

TEST(LocalSessionCommands, OnlyTheHostSteersTheSession) {
    ASSERT_EQ(kEnetReady, 0);
    zm_test::TempDir dir;
    // The arena lies in the maps folder and the second map beside that folder, so the second one
    // exists but is out of bounds for a reconfiguration.
    ASSERT_TRUE(zm_test::WriteSmallTileMap(dir.path() / "maps" / "arena.zmmap", true));
    ASSERT_TRUE(zm_test::WriteSmallTileMap(dir.path() / "other.zmmap", true));
    // The third value is the number of places and the fourth the mode: two places in mode 1, which
    // is training.
    LocalSession session(dir.path(), {"maps/arena.zmmap", "Local", "2", "1", "0", "0"});
    ASSERT_NE(session.port, 0) << session.Log();

    ScriptedClient host;
    ScriptedClient guest;
    ASSERT_TRUE(host.Join(session.port, "Hote"));
    ASSERT_TRUE(guest.Join(session.port, "Invite"));
    // Empties what joining brought, so that the next session info each side waits for answers a
    // command.
    host.Take<MsgSessionInfo>();
    guest.Take<MsgSessionInfo>();

    // The guest does not know the session id.
    guest.Command(SessionCommand::Pause, 3, "fedcba9876543210fedcba9876543210");
    std::optional<MsgSessionInfo> refused = guest.WaitFor<MsgSessionInfo>();
    ASSERT_TRUE(refused);
    EXPECT_EQ(Text(refused->message), "Gestion reservee a l'hote.");
    EXPECT_FALSE(refused->accepted);
    EXPECT_FALSE(refused->isHost);
    EXPECT_EQ(refused->requestId, 3u);
    // One character short of the real id: a matching prefix is not enough, and even a query, which
    // changes nothing, is refused.
    guest.Command(SessionCommand::Query, 4, kSessionId.substr(0, 31));
    refused = guest.WaitFor<MsgSessionInfo>();
    ASSERT_TRUE(refused);
    EXPECT_EQ(Text(refused->message), "Gestion reservee a l'hote.");

    host.Command(SessionCommand::Query, 5, kSessionId);
    std::optional<MsgSessionInfo> info = host.WaitFor<MsgSessionInfo>();
    ASSERT_TRUE(info);
    EXPECT_EQ(Text(info->message), "");
    EXPECT_TRUE(info->accepted);
    EXPECT_TRUE(info->isHost);
    EXPECT_EQ(info->requestId, 5u);
    // Later checks are relative to this epoch: the restart makes it epoch + 1, refused changes
    // keep it there, and the accepted one makes it epoch + 2.
    const uint32_t epoch = info->mapGeneration;

    // Two players: a pause does not stop the game; both hear of it, only the host with its request.
    host.Command(SessionCommand::Pause, 6, kSessionId);
    info = host.WaitFor<MsgSessionInfo>();
    ASSERT_TRUE(info);
    EXPECT_FALSE(info->paused);
    EXPECT_EQ(info->requestId, 6u);
    std::optional<MsgSessionInfo> told = guest.WaitFor<MsgSessionInfo>();
    ASSERT_TRUE(told);
    // A requestId of 0 marks a notice that answers no command of the receiver.
    EXPECT_EQ(told->requestId, 0u);
    EXPECT_FALSE(told->isHost);

    // A restart starts one new epoch and sends the map again.
    host.Command(SessionCommand::Restart, 7, kSessionId);
    info = host.WaitFor<MsgSessionInfo>();
    told = guest.WaitFor<MsgSessionInfo>();
    ASSERT_TRUE(info && told);
    EXPECT_EQ(info->requestId, 7u);
    EXPECT_EQ(info->mapGeneration, epoch + 1);
    EXPECT_EQ(told->requestId, 0u);
    EXPECT_EQ(told->mapGeneration, epoch + 1);
    EXPECT_TRUE(host.WaitFor<MsgMapData>());
    EXPECT_TRUE(guest.WaitFor<MsgMapData>());

    struct Refusal {
        const char* map;
        uint8_t mode;
        uint8_t maxPlayers;
        const char* text;
    };
    // Kept in a named string because the table below stores only its c_str pointer.
    const std::string outside = (dir.path() / "other.zmmap").string();
    // With two players in, one place is too few. Mode 2 is refused with three places but accepted
    // with two further down. The last two paths lead to a map that was really written, so it is
    // their place outside the maps folder that gets them refused.
    const Refusal refusals[] = {
        {"maps/arena.zmmap", 2, 3, "Parametres de partie invalides."},
        {"maps/arena.zmmap", 3, 2, "Parametres de partie invalides."},
        {"maps/arena.zmmap", 1, 1, "Parametres de partie invalides."},  // fewer places than players
        {"maps/arena.zmmap", 0, 2, "Parametres de partie invalides."},
        {"maps/missing.zmmap", 1, 2, "Impossible de charger cette map."},
        {"maps/../other.zmmap", 1, 2, "Impossible de charger cette map."},
        {outside.c_str(), 1, 2, "Impossible de charger cette map."},
    };
    // Incremented before each use, so the refusals carry 11 to 17 and stay apart from the ids used
    // above.
    uint32_t request = 10;
    for (const Refusal& r : refusals) {  // each answered, nothing changed
        host.Reconfigure(++request, r.map, r.mode, r.maxPlayers);
        info = host.WaitFor<MsgSessionInfo>();
        ASSERT_TRUE(info) << r.map << session.Log();
        EXPECT_EQ(Text(info->message), r.text) << r.map << " mode " << int(r.mode);
        EXPECT_EQ(info->requestId, request);
        EXPECT_EQ(info->mapGeneration, epoch + 1) << "a refused reconfiguration changes nothing";
        // The session still reports the mode it was started with.
        EXPECT_EQ(info->mode, 1);
    }

    // The same map in mode 2 with exactly two places is accepted; an empty message means there was
    // no objection.
    host.Reconfigure(++request, "maps/arena.zmmap", 2, 2);
    info = host.WaitFor<MsgSessionInfo>();
    ASSERT_TRUE(info);
    EXPECT_EQ(Text(info->message), "");
    EXPECT_EQ(info->mode, 2);
    EXPECT_EQ(Text(info->serverName), "Salon");
    EXPECT_EQ(info->mapGeneration, epoch + 2);

    // Alone in a duel: still no pause. Back in training, alone: the game stops.
    guest.Leave();
    host.Command(SessionCommand::Pause, ++request, kSessionId);
    info = host.WaitFor<MsgSessionInfo>();
    ASSERT_TRUE(info);
    EXPECT_FALSE(info->paused);
    host.Reconfigure(++request, "maps/arena.zmmap", 1, 2);
    ASSERT_TRUE(host.WaitFor<MsgSessionInfo>());
    // A pause needs both conditions: training with two players did not stop, nor did a duel with
    // one, and only training with one does.
    host.Command(SessionCommand::Pause, ++request, kSessionId);
    info = host.WaitFor<MsgSessionInfo>();
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->paused);
    host.Command(SessionCommand::Resume, ++request, kSessionId);
    info = host.WaitFor<MsgSessionInfo>();
    ASSERT_TRUE(info);
    EXPECT_FALSE(info->paused);
}

// Only the session's host may replace the map; everyone, the uploader too,
// receives what it uploaded.
TEST(LocalSessionCommands, TheHostUploadsAMapThatEveryPlayerReceives) {
    ASSERT_EQ(kEnetReady, 0);
    zm_test::TempDir dir;
    ASSERT_TRUE(zm_test::WriteSmallTileMap(dir.path() / "maps" / "arena.zmmap", true));
    LocalSession session(dir.path(), {"maps/arena.zmmap", "Local", "2", "1", "0", "0"});
    ASSERT_NE(session.port, 0) << session.Log();

    ScriptedClient host;
    ScriptedClient guest;
    ASSERT_TRUE(host.Join(session.port, "Hote"));
    ASSERT_TRUE(guest.Join(session.port, "Invite"));
    // Waits for the map sent on joining, so that a map arriving later can only come from an
    // upload.
    ASSERT_TRUE(host.WaitFor<MsgMapData>());
    ASSERT_TRUE(guest.WaitFor<MsgMapData>());
    // The upload built below carries no token, so the host presents its own in this query first.
    host.Command(SessionCommand::Query, 1, kSessionId);
    ASSERT_TRUE(host.WaitFor<MsgSessionInfo>());
    host.Take<MsgMapData>();
    guest.Take<MsgSessionInfo>();

    // Each upload has its own width (20, 16, 24), which tells whose map arrived. Changing the
    // width makes the old tiles unusable, so eight new rows are laid out, with a solid floor in
    // row 7 and the spawn at column 3, row 5.
    const auto upload = [](int width) {
        MsgMapData map;
        map.document = zm_test::SmallTileMap(true);
        map.document.map.width = width;
        map.document.map.tiles.assign(static_cast<size_t>(width) * 8, core::MapTile{});
        for (int x = 0; x < width; ++x) map.document.map.SetTile(x, 7, core::TileType::Solid, 0);
        map.document.map.SetTile(3, 5, core::TileType::Spawn, 0);
        return NetworkMessage(std::move(map));
    };

    // A guest's upload is dropped: its refusal to the query behind it, on the
    // same sequenced channel, proves the server has read past it.
    guest.Send(upload(20), kCommandChannel, true);
    guest.Command(SessionCommand::Query, 2, "fedcba9876543210fedcba9876543210");
    ASSERT_TRUE(guest.WaitFor<MsgSessionInfo>());
    EXPECT_TRUE(guest.Take<MsgMapData>().empty());

    host.Send(upload(16), kCommandChannel, true);
    std::optional<MsgMapData> hostCopy = host.WaitFor<MsgMapData>();
    std::optional<MsgMapData> guestCopy = guest.WaitFor<MsgMapData>();
    ASSERT_TRUE(hostCopy && guestCopy) << session.Log();
    // A width of 20 here would mean that the guest's dropped upload had got through after all.
    EXPECT_EQ(hostCopy->document.map.width, 16);
    EXPECT_EQ(guestCopy->document.map.width, 16);

    // Once the host has left, nobody may upload, not even the same player on
    // a new connection without the token.
    host.Leave();
    ScriptedClient again;
    ASSERT_TRUE(again.Join(session.port, "Hote"));
    ASSERT_TRUE(again.WaitFor<MsgMapData>());
    // Clears older maps from the guest's inbox, so that the last check sees only what the refused
    // upload might have caused.
    guest.Take<MsgMapData>();
    again.Send(upload(24), kCommandChannel, true);
    // The wrong token is deliberate: the refusal serves as the marker that the upload before it
    // was read, without making this player the host.
    again.Command(SessionCommand::Query, 3, "fedcba9876543210fedcba9876543210");
    ASSERT_TRUE(again.WaitFor<MsgSessionInfo>());
    EXPECT_TRUE(again.Take<MsgMapData>().empty());
    EXPECT_TRUE(guest.Take<MsgMapData>().empty());
}

// The shipped course on the real program: the player continues, walks in,
// jumps the gaps and runs to the exit, and the first chapter is completed.
TEST(TutorialSession, PlaysTheFirstChapter) {
    ASSERT_EQ(kEnetReady, 0);
    zm_test::TempDir dir;
    // The link lets the relative map path in the arguments be found from the temporary folder.
    fs::create_symlink(fs::path(ZM_SOURCE_DIR) / "assets", dir.path() / "assets");
    // One place in mode 1, as a tutorial requires. The values from "--tutorial" on are placed
    // after the pipe descriptor by LocalSession.
    LocalSession session(dir.path(),
                         {"assets/tutorial/basics.zmmap", "Tutoriel", "1", "1", "0", "0", "--tutorial", "0", "0", "0"});
    ASSERT_NE(session.port, 0) << session.Log();

    ScriptedClient player;
    ASSERT_TRUE(player.Join(session.port, "Eleve"));
    std::optional<MsgTutorialState> first = player.WaitFor<MsgTutorialState>();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->state.chapter, 0);
    EXPECT_EQ(first->state.phase, tutorial::kPhaseWaiting);

    player.Tutorial(tutorial::Command::Continue, 1);
    // Starts from the first state; play then insists that every later one is strictly newer, so a
    // repeated or reordered state fails the test.
    uint32_t revision = first->state.revision;
    uint32_t tick = 0;
    uint16_t achieved = 0;
    // Collects every objective bit reported on the way, whereas achieved holds only the latest
    // state and is used in the failure message.
    uint16_t seen = 0;
    bool completed = false;
    // Once set it stays set, so the inputs keep running right whatever phase later states report.
    bool playing = false;
    int playingInputs = 0;
    auto nextInput = std::chrono::steady_clock::now();
    const auto play = [&] {
        player.Service();
        for (const MsgTutorialState& s : player.Take<MsgTutorialState>()) {
            EXPECT_GT(s.state.revision, revision) << "every published state is newer";
            revision = s.state.revision;
            achieved = s.state.objectivesReached;
            seen |= achieved;
            playing = playing || s.state.phase == tutorial::kPhasePlaying;
            // Bit 0 stands for chapter 0, the one being played.
            if (s.state.completedChapters & 1) completed = true;
        }
        // One input a step, as a game client sends them: the server plays
        // each in its turn.
        if (std::chrono::steady_clock::now() < nextInput) return;
        // Advances from the planned time and not from now. If the pump is 60 ms late, the next
        // calls send at once until the schedule is caught up, which keeps the average at one input
        // per 20 ms.
        nextInput += std::chrono::milliseconds(20);
        // Once the exercise begins, right alone for a few steps (a new phase
        // listens to jump only once it was let go), then right and jump: a
        // jump from near where the walk in stops, over the first gap in front
        // of it; then jump pressed and let go by turns, so that the robot
        // hops on at once each time it lands, over the second gap too.
        MsgInput input;
        // The sequence starts at 1 and grows with each input sent, also while the player is still
        // idle before the exercise.
        input.tick = ++tick;
        input.input.right = playing;
        if (playing) ++playingInputs;
        // Inputs 1 to 3 do not jump, 4 and 5 press, 6 and 7 let go, 8 and 9 press again. The test
        // for more than 3 must come first: for inputs 1 to 3 the remainder is negative, which
        // would count as pressed.
        input.input.jump = playing && playingInputs > 3 && (playingInputs - 4) % 4 < 2;
        input.aimOffset = {160.0f, 0.0f};
        player.Send(NetworkMessage(input), kUnreliableChannel, false);
    };
    EXPECT_TRUE(zm_test::PumpUntil(play, [&] { return completed; }, std::chrono::milliseconds(20000)))
        << "objectives " << achieved << "\n" << session.Log();

    // Exactly bits 0, 2 and 8: a missing objective fails, and so does an unexpected one.
    EXPECT_EQ(seen, 0x105) << "moved, jumped and out, each reported on its way";

    // The next chapter waits for the player again, in a new epoch.
    std::optional<MsgTutorialState> next;
    // WaitFor would return the oldest queued state, which may still belong to chapter 0, so the
    // states are filtered by chapter.
    zm_test::PumpUntil([&] { player.Service(); }, [&] {
        for (const MsgTutorialState& s : player.Take<MsgTutorialState>()) {
            if (s.state.chapter == 1) next = s;
        }
        return next.has_value();
    });
    ASSERT_TRUE(next);
    EXPECT_EQ(next->state.phase, tutorial::kPhaseWaiting);
    EXPECT_GT(next->mapGeneration, first->mapGeneration);

    // Reconfiguring is not for a tutorial.
    player.Reconfigure(40, "maps/arena.zmmap", 1, 1);
    // Session infos from earlier in the session may still be queued; the requestId of 40 picks out
    // the answer to this command.
    std::optional<MsgSessionInfo> info;
    zm_test::PumpUntil([&] { player.Service(); }, [&] {
        for (const MsgSessionInfo& i : player.Take<MsgSessionInfo>()) {
            if (i.requestId == 40) info = i;
        }
        return info.has_value();
    });
    ASSERT_TRUE(info);
    EXPECT_EQ(Text(info->message), "Quitte le tutoriel pour configurer une partie.");
}

// Each unfit start must end by itself with exit code 1, one exact error text and no ready file.
TEST(TutorialSession, RefusesToStartUnfit) {
    ASSERT_EQ(kEnetReady, 0);
    struct Case {
        const char* label;
        bool assets;
        std::vector<std::string> args;
        std::string error;
    };
    const std::string unfit = "Tutorial: Invalid map or session settings.\n";
    // The first three rows break one requirement each: one place, mode 1, the tutorial's own map.
    // The last row has the same arguments as "another map" but no scenario, which shows that the
    // missing scenario is reported ahead of the wrong map.
    const Case cases[] = {
        {"two players", true, {"assets/tutorial/basics.zmmap", "T", "2", "1", "0", "0"}, unfit},
        {"a duel", true, {"assets/tutorial/basics.zmmap", "T", "1", "2", "0", "0"}, unfit},
        {"another map", true, {"maps/arena.zmmap", "T", "1", "1", "0", "0"}, unfit},
        {"no scenario", false, {"maps/arena.zmmap", "T", "1", "1", "0", "0"},
         "Tutorial: The tutorial scenario is missing or too large.\n"},
    };
    for (const Case& c : cases) {
        zm_test::TempDir dir;
        ASSERT_TRUE(zm_test::WriteSmallTileMap(dir.path() / "maps" / "arena.zmmap", true));
        // An installed copy, so that "no scenario" means none beside the program.
        if (c.assets) {
            fs::create_symlink(fs::path(ZM_SOURCE_DIR) / "assets", dir.path() / "assets");
        } else {
            // The folder exists but is empty, so it is the scenario file that is missing.
            fs::create_directory(dir.path() / "assets");
        }
        // The pipe is made by hand because LocalSession waits for the running line, which a
        // refused start does not print.
        int ends[2];
        ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
        std::vector<std::string> args{"--local-session"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.insert(args.end(), {"-", (dir.path() / "ready").string(), "fd:" + std::to_string(ends[0]), "--tutorial",
                                 "0", "0", "0"});
        zm_test::ServerProcess server(dir.path(), args, {{"ZELMORAN_SESSION_ID", kSessionId}}, ends[0],
                                      zm_test::InstalledServer(dir.path()));
        // Both pipe ends are still open here, so the exit comes from the refusal and not from a
        // closed pipe.
        EXPECT_EQ(server.Wait(), 1) << c.label;
        // Compares the whole error output, so an additional line would fail as well.
        EXPECT_EQ(server.Err(), c.error) << c.label;
        EXPECT_FALSE(fs::exists(dir.path() / "ready")) << c.label;
        close(ends[0]);
        close(ends[1]);
    }
}

}  // namespace
