// Chat, expressions and the portal experiment between real ENet clients and
// the server application on 127.0.0.1.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "application/server/server_application.h"
#include "infra/adapters/client_network_adapter.h"
#include "infra/adapters/filesystem_map_repository.h"
#include "infra/adapters/game_codec.h"
#include "infra/adapters/server_network_adapter.h"
#include "infra/adapters/steady_clock_adapter.h"
#include "tests/server/enet_ready.h"
#include "tests/server/enet_test_client.h"
#include "tests/server/recording_network_port.h"
#include "tests/server/temp_dir.h"

namespace {

using application::NetworkMessage;
using zm_test::PumpUntil;

using zm_test::kEnetReady;

// The server application on its own thread, listening on a port the system chose.
class PresentationServer {
public:
    // Returns once the port is bound, Run has ended or ten seconds are over. After a failed start
    // Port() is 0, so the tests assert on it before they connect.
    explicit PresentationServer(application::server::ServerOptions options) {
        options.loopback_only = true;
        options.port = 0;
        // With this on, a run that finds no map would save the built-in arena as the default map
        // and leave a file behind.
        options.auto_bootstrap_default_map = false;
        options.on_ready = [this](uint16_t bound) { port_.store(bound); };
        options.stop_requested = [this] { return stop_.load(); };
        // The hooks above are set before the options move into the thread. The lambda is mutable
        // because its captures would otherwise be const and the later std::move would copy. The
        // application is a local of this thread, so it is built, run and destroyed there.
        thread_ = std::thread([this, options = std::move(options)]() mutable {
            application::server::ServerApplication app(std::make_unique<infra::adapters::ServerNetworkAdapter>(),
                                                       repository_, clock_, logger_, std::move(options),
                                                       std::filesystem::path());
            code_ = app.Run();
            finished_.store(true);
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (port_.load() == 0 && !finished_.load() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~PresentationServer() {
        stop_.store(true);
        thread_.join();
    }
    uint16_t Port() const { return port_.load(); }

private:
    infra::adapters::FilesystemMapRepository repository_{std::filesystem::path()};
    infra::adapters::SteadyClockAdapter clock_;
    zm_test::RecordingLogger logger_;
    std::atomic<uint16_t> port_{0};
    std::atomic<bool> stop_{false};
    std::atomic<bool> finished_{false};
    int code_ = -1;
    std::thread thread_;
};

// One scripted player: a raw ENet client speaking the game codec.
class Player {
public:
    // Works in two waits: first for the connection, without which there is nobody to send the join
    // to, then for the welcome that answers it. A true result therefore means that the player has
    // its slot.
    bool Join(uint16_t port, const char* name) {
        if (!client_.Connect(port) || !Pump([&] { return client_.connected; })) return false;
        application::MsgJoin join;
        std::strncpy(join.name.data(), name, join.name.size() - 1);
        Send(join);
        return Pump([&] { return Has<application::MsgWelcome>(); });
    }
    // ENet delivers reliable packets of one channel in the order sent. The tests lean on this when
    // they take a later answer as proof that an earlier message was handled.
    void Send(const NetworkMessage& message) { client_.Send(infra::adapters::EncodeNetworkMessage(message), 0, true); }
    // Services only this player. What the server sends to the others stays unread until they pump
    // in turn.
    bool Pump(const std::function<bool()>& done) {
        return PumpUntil([&] { Service(); }, done, std::chrono::milliseconds(30000));
    }

    template <typename T>
    std::vector<T> All() const {
        std::vector<T> out;
        for (const NetworkMessage& m : messages_) {
            if (const T* typed = std::get_if<T>(&m)) out.push_back(*typed);
        }
        return out;
    }
    template <typename T>
    bool Has() const {
        return !All<T>().empty();
    }
    bool Disconnected() const { return client_.disconnected; }

private:
    void Service() {
        client_.Service();
        // decoded_ lasts from call to call, so each packet is decoded once. One that the codec
        // refuses is passed over for good.
        for (; decoded_ < client_.received.size(); ++decoded_) {
            const auto& bytes = client_.received[decoded_].bytes;
            NetworkMessage message;
            if (infra::adapters::DecodeNetworkMessage(bytes.data(), bytes.size(), message)) {
                messages_.push_back(std::move(message));
            }
        }
    }

    zm_test::EnetTestClient client_;
    size_t decoded_ = 0;
    std::vector<NetworkMessage> messages_;
};

// Points the server at a chosen experiments file for the life of the object. The variable belongs
// to the whole process, so this has to be built before the server that reads it and outlive it.
class ScopedExperimentsFile {
public:
    explicit ScopedExperimentsFile(const std::optional<std::string>& contents) {
        // Copied into a string at once, because setenv may invalidate the pointer that getenv
        // returned.
        if (const char* old = std::getenv("ZELMORAN_EXPERIMENTS_FILE")) saved_ = old;
        if (contents) {
            const std::filesystem::path path = dir_.path() / "experiments.json";
            std::ofstream(path) << *contents;
            setenv("ZELMORAN_EXPERIMENTS_FILE", path.c_str(), 1);
        } else {
            // Names a file that is never created, so one configured on the machine cannot decide
            // the result.
            setenv("ZELMORAN_EXPERIMENTS_FILE", (dir_.path() / "absent.json").c_str(), 1);
        }
    }
    // A variable that was unset is removed again instead of being left empty. The folder goes only
    // after this body, when the variable no longer names a file in it.
    ~ScopedExperimentsFile() {
        if (saved_) {
            setenv("ZELMORAN_EXPERIMENTS_FILE", saved_->c_str(), 1);
        } else {
            unsetenv("ZELMORAN_EXPERIMENTS_FILE");
        }
    }

private:
    zm_test::TempDir dir_;
    std::optional<std::string> saved_;
};

TEST(PresentationOverTheNetwork, AChatFloodDisconnectsOnlyTheSender) {
    ASSERT_EQ(kEnetReady, 0);
    PresentationServer server({});
    ASSERT_NE(server.Port(), 0);
    Player flooder;
    Player listener;
    ASSERT_TRUE(flooder.Join(server.Port(), "Flood"));
    ASSERT_TRUE(listener.Join(server.Port(), "Ear"));

    // Eight lines pass, ligne 0 to ligne 7; the ninth, ligne 8, is not relayed and costs the
    // sender its connection.
    for (int i = 0; i < 9; ++i) flooder.Send(application::MsgChatSend{"ligne " + std::to_string(i)});
    ASSERT_TRUE(flooder.Pump([&] { return flooder.Disconnected(); }));
    const auto notices = flooder.All<application::MsgChatNotice>();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].kind, application::ChatNoticeKind::Disconnected);

    // A line sent after the flood marks where the ninth would have been.
    listener.Send(application::MsgChatSend{"encore là"});
    // The server relays a line to its own sender too, so the listener can wait for its own text.
    ASSERT_TRUE(listener.Pump([&] {
        const auto heard = listener.All<application::MsgChatMessage>();
        return !heard.empty() && heard.back().text == "encore là";
    }));
    const auto heard = listener.All<application::MsgChatMessage>();
    ASSERT_EQ(heard.size(), 9u) << "eight flood lines, then the listener's own";
    EXPECT_EQ(heard.front().name, "Flood");
    EXPECT_EQ(heard[7].text, "ligne 7");
    EXPECT_EQ(heard[8].name, "Ear");
    EXPECT_FALSE(listener.Disconnected());

    // Nobody speaks after this join, so the nine lines it waits for, eight of the flood and one of
    // the listener, can come only from the stored history.
    Player late;
    ASSERT_TRUE(late.Join(server.Port(), "Late"));
    ASSERT_TRUE(late.Pump([&] { return late.All<application::MsgChatMessage>().size() == 9; }))
        << "the history holds what was relayed";
}

TEST(PresentationOverTheNetwork, AnEmoteReachesOnlyPlayersWhoseLevelAllowsIt) {
    ASSERT_EQ(kEnetReady, 0);
    PresentationServer server({});
    ASSERT_NE(server.Port(), 0);
    Player newer;
    Player older;
    ASSERT_TRUE(newer.Join(server.Port(), "Neuf"));
    ASSERT_TRUE(older.Join(server.Port(), "Vieux"));
    ASSERT_TRUE(newer.Pump([&] { return newer.Has<application::MsgExpressionCapabilities>(); }));
    ASSERT_TRUE(older.Pump([&] { return older.Has<application::MsgExpressionCapabilities>(); }));
    // The cosmetic answer that follows each expression version shows it was taken.
    newer.Send(application::MsgExpressionCapabilities{2});
    newer.Send(application::MsgCosmeticCapabilities{5});
    older.Send(application::MsgExpressionCapabilities{1});
    older.Send(application::MsgCosmeticCapabilities{5});
    ASSERT_TRUE(newer.Pump([&] { return newer.Has<application::MsgPlayerCosmetics>(); }));
    ASSERT_TRUE(older.Pump([&] { return older.Has<application::MsgPlayerCosmetics>(); }));
    const int32_t newerSlot = static_cast<int32_t>(newer.All<application::MsgWelcome>().at(0).slot);
    const int32_t olderSlot = static_cast<int32_t>(older.All<application::MsgWelcome>().at(0).slot);

    newer.Send(application::MsgExpressionRequest{1, 9});  // an emote of version 2
    // Waiting for the sender's own copy settles that emote 9 was relayed before emote 3 is asked
    // for, so the order expected below is fixed.
    ASSERT_TRUE(newer.Pump([&] { return newer.Has<application::MsgPlayerExpression>(); }));
    older.Send(application::MsgExpressionRequest{1, 3});
    ASSERT_TRUE(older.Pump([&] { return older.Has<application::MsgPlayerExpression>(); }));
    ASSERT_TRUE(newer.Pump([&] { return newer.All<application::MsgPlayerExpression>().size() == 2; }));

    // Both go out on one reliable channel in order: emote 9 would have come first.
    using application::MsgPlayerExpression;
    // The parentheses keep the commas inside the braces from splitting the macro's arguments.
    EXPECT_EQ(older.All<MsgPlayerExpression>(), (std::vector<MsgPlayerExpression>{{olderSlot, 1, 3, 2400}}));
    EXPECT_EQ(newer.All<MsgPlayerExpression>(),
              (std::vector<MsgPlayerExpression>{{newerSlot, 1, 9, 2400}, {olderSlot, 1, 3, 2400}}));
}

// The portals flag travels in compact snapshots from version 7: this player
// is the game's own client transport, which reassembles their fragments.
class CompactPlayer {
public:
    // Returns once the join is sent, without waiting for an answer; the test then pumps until
    // snapshots come in. The callbacks hold this object's address, so it must stay in place while
    // it polls.
    bool Join(uint16_t port) {
        callbacks_.connected = [this](uint32_t) { connected_ = true; };
        callbacks_.message = [this](uint32_t, const NetworkMessage& message, uint64_t) {
            if (const auto* snapshot = std::get_if<application::MsgSnapshot>(&message)) snapshots.push_back(*snapshot);
        };
        if (!transport_.InitClient("127.0.0.1", port) || !Pump([&] { return connected_; })) return false;
        // Both versions are announced before the join, so that the server knows them by the time
        // it makes this player's first snapshot; the test expects version 7 in each one it
        // received.
        for (uint16_t capability : {3, 7}) {
            transport_.SendToServer(application::MsgNetworkCapabilities{capability}, true);
        }
        application::MsgJoin join;
        std::strncpy(join.name.data(), "Essai", join.name.size() - 1);
        transport_.SendToServer(join, true);
        transport_.Flush();
        return true;
    }
    bool Pump(const std::function<bool()>& done) {
        return PumpUntil([&] { transport_.Poll(0, callbacks_); }, done, std::chrono::milliseconds(30000));
    }

    std::vector<application::MsgSnapshot> snapshots;

private:
    infra::adapters::ClientNetworkAdapter transport_{infra::content::ClientOptions{}};
    application::NetworkCallbacks callbacks_;
    bool connected_ = false;
};

TEST(PresentationOverTheNetwork, PortalsAreOnInTrainingOnlyWithTheExperimentsFile) {
    ASSERT_EQ(kEnetReady, 0);
    struct Case {
        std::optional<std::string> file;
        uint8_t mode;
        bool portals;
    };
    // Only the JSON boolean true in mode 1 turns portals on: mode 0, the string "true" and an
    // absent file leave them off.
    const Case cases[] = {
        {R"({"portals": true})", 1, true},
        {R"({"portals": true})", 0, false},
        {R"({"portals": "true"})", 1, false},
        {std::nullopt, 1, false},
    };
    for (const Case& c : cases) {
        const std::string label = c.file.value_or("no file") + " mode " + std::to_string(c.mode);
        // Locals are destroyed in reverse order, so the player goes first, then the server, and
        // the variable is restored last, when no server thread is left to read it.
        ScopedExperimentsFile experiments(c.file);
        application::server::ServerOptions options;
        options.session_rules.mode = c.mode;
        PresentationServer server(options);
        ASSERT_NE(server.Port(), 0) << label;
        CompactPlayer player;
        ASSERT_TRUE(player.Join(server.Port())) << label;
        ASSERT_TRUE(player.Pump([&] { return player.snapshots.size() >= 3; })) << label;
        for (const application::MsgSnapshot& snapshot : player.snapshots) {
            EXPECT_EQ(snapshot.netcodeVersion, 7) << label;
            EXPECT_EQ(snapshot.portalsEnabled, c.portals) << label;
        }
    }
}

}  // namespace
