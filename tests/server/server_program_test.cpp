// The real zelmoran_server, run as a child process.

#include <enet/enet.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "infra/adapters/filesystem_map_repository.h"
#include "infra/crypto/crypto.h"
#include "tests/server/enet_ready.h"
#include "tests/server/enet_test_client.h"
#include "tests/server/free_udp_port.h"
#include "tests/server/server_process.h"
#include "tests/server/session_id.h"
#include "tests/server/temp_dir.h"
#include "tests/server/test_maps.h"

namespace {

using zm_test::FreeUdpPort;

namespace fs = std::filesystem;
using zm_test::ServerProcess;

using zm_test::kEnetReady;
using zm_test::kSessionId;

// A valid set of ten arguments, which the tests below alter. Counted from 1, the ready file is the
// ninth and the stop pipe the tenth.
std::vector<std::string> SessionArgs(const std::string& ready, const std::string& stop) {
    return {"--local-session", "arena.zmmap", "Local", "1", "1", "0", "0", "-", ready, stop};
}

// Completes the ENet connection and sends no message of its own. The client is destroyed on
// return, so true means that the server accepted a peer, not that one is still there.
bool ConnectRawClient(uint16_t port) {
    zm_test::EnetTestClient client;
    if (!client.Connect(port)) return false;
    return zm_test::PumpUntil([&] { client.Service(); }, [&] { return client.connected; },
                              std::chrono::milliseconds(30000));
}

// The first byte of the first packet a raw client receives, -1 for none.
int FirstPacketId(uint16_t port) {
    // Waits for the packet directly, since one can come only after the connection is made. A first
    // byte lies between 0 and 255, so -1 cannot be mistaken for one.
    zm_test::EnetTestClient client;
    if (!client.Connect(port)) return -1;
    zm_test::PumpUntil([&] { client.Service(); }, [&] { return !client.received.empty(); },
                       std::chrono::milliseconds(30000));
    return client.received.empty() ? -1 : client.received[0].bytes[0];
}

TEST(ServerProgram, BadLocalSessionArgumentsEndWithCodeOneAndNoOutput) {
    ASSERT_EQ(kEnetReady, 0);
    zm_test::TempDir dir;
    int ends[2];
    // O_CLOEXEC keeps both ends out of the child unless one is passed on purpose, as ends[0] is
    // below.
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    const std::string stop = "fd:" + std::to_string(ends[0]);
    const std::string ready = (dir.path() / "ready").string();
    // `index` counts from 1, so with(4, "0") replaces args[3].
    auto with = [&](size_t index, const std::string& value) {
        std::vector<std::string> args = SessionArgs(ready, stop);
        args[index - 1] = value;
        return args;
    };
    auto tutorial = [&](const std::string& flag, const std::string& chapter, const std::string& a,
                        const std::string& b) {
        std::vector<std::string> args = SessionArgs(ready, stop);
        args.insert(args.end(), {flag, chapter, a, b});
        return args;
    };
    struct Case {
        std::vector<std::string> args;
        std::string sessionId;
    };
    // Eleven arguments; the name counts the program as well, which makes twelve.
    std::vector<std::string> twelve = SessionArgs(ready, stop);
    twelve.push_back("extra");
    // Apart from the lone flag, each case departs from a valid call in one respect, so an exit
    // code of 1 can be put down to that value. The numeric cases include values just outside a
    // range, such as 0 and 17 for the fourth argument.
    const Case cases[] = {
        {twelve, kSessionId},
        {{"--local-session"}, kSessionId},
        {SessionArgs(ready, stop), kSessionId.substr(1)},  // 31 bytes
        {with(8, kSessionId), kSessionId},                  // the id itself never travels in argv
        {with(4, "0"), kSessionId},
        {with(4, "17"), kSessionId},
        {with(4, "x"), kSessionId},
        {with(5, "4"), kSessionId},
        {with(6, "-1"), kSessionId},
        {with(7, "121"), kSessionId},
        {with(7, "99999999999"), kSessionId},
        {with(10, "Local\\Zelmoran-x"), kSessionId},
        {with(10, "fd:" + std::to_string(ends[1])), kSessionId},  // the write end is no stop pipe
        {tutorial("--tutorial", "5", "0", "0"), kSessionId},
        {tutorial("--tutorial", "0", "3", "1"), kSessionId},  // bit 0 in both masks
        {tutorial("--other", "0", "0", "0"), kSessionId},
        {tutorial("--tutorial", "0", "32", "0"), kSessionId},
    };
    for (const Case& c : cases) {
        ServerProcess server(dir.path(), c.args, {{"ZELMORAN_SESSION_ID", c.sessionId}}, ends[0]);
        // Wait() gives -1 for a server that had to be killed and 127 for one that could not be
        // started, so 1 means that the program itself refused.
        EXPECT_EQ(server.Wait(), 1) << c.args.size() << " " << c.args.back();
        EXPECT_EQ(server.Out(), "") << c.args.back();
        EXPECT_EQ(server.Err(), "") << c.args.back();
    }
    EXPECT_FALSE(fs::exists(ready));
    // Both ends stay open until every case has run. Closing the write end sooner would end the
    // stop pipe and give a server another reason to exit.
    close(ends[0]);
    close(ends[1]);
}

TEST(ServerProgram, MapCheckPrintsItsVerdictAndTheIdentityLine) {
    zm_test::TempDir dir;
    ASSERT_TRUE(zm_test::WriteSmallTileMap(dir.path() / "good.zmmap", true));
    // Differs from good.zmmap in the last argument alone, and the check then turns it down.
    ASSERT_TRUE(zm_test::WriteSmallTileMap(dir.path() / "bare.zmmap", false));

    // Given without its extension, while the calls below write it out: the program finds the map
    // either way.
    ServerProcess plain(dir.path(), {"--check-map", "good"});
    EXPECT_EQ(plain.Wait(), 0);
    EXPECT_EQ(plain.Out(), "Playable portable map OK.\n");

    ServerProcess bare(dir.path(), {"--check-map", "bare.zmmap"});
    EXPECT_EQ(bare.Wait(), 1);
    EXPECT_EQ(bare.Err(), "Map needs a spawn and a valid portable package.\n");

    ServerProcess missing(dir.path(), {"--check-map-identity", "missing.zmmap"});
    EXPECT_EQ(missing.Wait(), 1);
    EXPECT_EQ(missing.Err(), "Map invalid or exceeds resource limits.\n");

    const std::string bytes = zm_test::ReadText(dir.path() / "good.zmmap");
    // The hash is worked out here from the file's bytes, independently of the program whose output
    // it is compared with.
    const std::string sha = infra::adapters::accounts::Hex(
        infra::adapters::accounts::Sha256(std::vector<uint8_t>(bytes.begin(), bytes.end())));
    const std::string revision =
        *infra::adapters::FilesystemMapRepository(fs::path()).FileRevision(dir.path() / "good.zmmap");
    ServerProcess identity(dir.path(), {"--check-map-identity", "good.zmmap"});
    EXPECT_EQ(identity.Wait(), 0);
    const std::string line = identity.Out();
    // regex_match needs the whole output to fit, so any extra line fails. The hash, size and file
    // revision must be the exact values; the last number may be any run of digits, as the test has
    // no value to compare it with.
    EXPECT_TRUE(std::regex_match(line, std::regex("\\{\"sha256\":\"" + sha + "\",\"size\":" +
                                                  std::to_string(bytes.size()) + ",\"fileRevision\":\"" + revision +
                                                  "\",\"revision\":[0-9]+\\}\n")))
        << line;
}

TEST(ServerProgram, LocalSessionWritesItsReadyLineAndStopsWhenThePipeCloses) {
    zm_test::TempDir dir;
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    const fs::path ready = dir.path() / "session.ready";
    ASSERT_TRUE(zm_test::WriteSmallTileMap(dir.path() / "arena.zmmap", true));
    ServerProcess server(dir.path(), SessionArgs(ready.string(), "fd:" + std::to_string(ends[0])),
                         {{"ZELMORAN_SESSION_ID", kSessionId}}, ends[0]);
    // The child has its own copy of the read end by now. The write end stays open here, which
    // keeps the session running until the test closes it.
    close(ends[0]);
    // The ready file is read only after this line has appeared; reading it straight after the
    // start could find no file yet.
    ASSERT_TRUE(server.WaitForOutput("[Server] Running at 50 Hz")) << server.Out() << server.Err();
    const std::string line = zm_test::ReadText(ready);
    // The session id is 32 characters and a space follows it, so the port begins at index 33. stoi
    // stops at the newline that ends the line.
    ASSERT_EQ(line.substr(0, 33), kSessionId + " ") << line;
    ASSERT_EQ(line.back(), '\n');
    const int port = std::stoi(line.substr(33));
    EXPECT_GT(port, 0);
    EXPECT_LT(port, 65536);
    EXPECT_FALSE(fs::exists(dir.path() / "session.ready.tmp"));
    EXPECT_EQ(FirstPacketId(static_cast<uint16_t>(port)), 20) << "a connecting peer is offered the snapshot encodings";

    // This is the last write end, since O_CLOEXEC kept it out of the child. Closing it gives the
    // server end of file on its read end, which it takes as the request to stop.
    close(ends[1]);
    EXPECT_EQ(server.Wait(), 0) << server.Out() << server.Err();
    EXPECT_NE(server.Out().find("[Server] Shutdown requested.\n"), std::string::npos);
}

TEST(ServerProgram, LocalSessionWithoutItsMapDoesNotStart) {
    zm_test::TempDir dir;
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    // The arguments are valid but the folder holds no arena.zmmap. The failure therefore comes
    // after the arguments are accepted, and unlike a bad argument it is explained on standard
    // error.
    ServerProcess server(dir.path(), SessionArgs((dir.path() / "ready").string(), "fd:" + std::to_string(ends[0])),
                         {{"ZELMORAN_SESSION_ID", kSessionId}}, ends[0]);
    EXPECT_EQ(server.Wait(), 1);
    EXPECT_EQ(server.Err(), "[Server] Selected map cannot be loaded.\n");
    EXPECT_FALSE(fs::exists(dir.path() / "ready"));
    // Closed only after Wait(), so the exit above cannot have come from the stop pipe.
    close(ends[0]);
    close(ends[1]);
}

TEST(ServerProgram, ConfiguredServerStopsCleanlyOnSigterm) {
    zm_test::TempDir dir;
    const uint16_t port = FreeUdpPort();
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before the server starts to read it.
    std::ofstream(dir.path() / "custom.json") << "{\"server_name\": \"Test Arena\", \"port\": " << port << "}";
    ServerProcess server(dir.path(), {"custom.json"}, {{"ZELMORAN_DIAGNOSTIC_LOOPBACK", "1"}});
    ASSERT_TRUE(server.WaitForOutput("[Server] Running at 50 Hz")) << server.Out() << server.Err();
    EXPECT_NE(server.Out().find("[Server] Starting 'Test Arena' on port " + std::to_string(port) + "...\n"),
              std::string::npos);
    EXPECT_TRUE(ConnectRawClient(port));
    server.Signal(SIGTERM);
    // 0 shows that the server caught the signal and ended by itself. Had SIGTERM killed it, Wait()
    // would return 128 + 15 = 143.
    EXPECT_EQ(server.Wait(), 0) << server.Out() << server.Err();
    EXPECT_NE(server.Out().find("[Server] Shutdown requested.\n"), std::string::npos);
}

TEST(ServerProgram, MissingConfigurationIsCreatedWithTheDefaults) {
    zm_test::TempDir dir;
    ServerProcess server(dir.path(), {}, {{"ZELMORAN_DIAGNOSTIC_LOOPBACK", "1"}});
    ASSERT_TRUE(server.WaitForOutput("[Server] Starting 'Zelmoran Server' on port 1234...\n")) << server.Err();
    // rfind with position 0 can match only at the start, so this asks whether the output begins
    // with the text.
    EXPECT_EQ(server.Out().rfind("[Server] Created default config: server_config.json\n", 0), 0u) << server.Out();
    server.Signal(SIGINT);
    server.Wait();  // port 1234 may be taken by a server on this machine; the file is what matters here
    EXPECT_NE(zm_test::ReadText(dir.path() / "server_config.json").find("\"port\": 1234,"), std::string::npos);
}

TEST(ServerProgram, ADefaultConfigurationThatCannotBeWrittenIsSaidAndTheServerRunsOnTheDefaults) {
    zm_test::TempDir dir;
    // A plain file stands where the path needs a folder, so the file below it cannot be created,
    // whatever rights the user running the test has.
    std::ofstream(dir.path() / "blocker") << "a file where the folder would go";
    ServerProcess server(dir.path(), {"blocker/server_config.json"}, {{"ZELMORAN_DIAGNOSTIC_LOOPBACK", "1"}});
    ASSERT_TRUE(server.WaitForOutput("[Server] Starting 'Zelmoran Server' on port 1234...\n")) << server.Err();
    server.Signal(SIGINT);
    server.Wait();  // port 1234 may be taken by a server on this machine; the message is what matters here
    // Only the beginning is compared; the reason after the colon is left open.
    EXPECT_EQ(server.Err().rfind("[Server] Cannot write default config blocker/server_config.json: ", 0), 0u)
        << server.Err();
    EXPECT_EQ(server.Out().find("Created default config"), std::string::npos) << server.Out();
}

TEST(ServerProgram, ConfiguredStartUpFailuresAreReported) {
    struct Case {
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        std::string out;
        std::string err;
    };
    const Case cases[] = {
        {{"broken.json"}, {}, "[Server] Failed to load config 'broken.json': Expected '{' at start of JSON object.\n", ""},
        {{"big.json"}, {}, "[Server] Failed to load config 'big.json': 'replay_buffer_seconds' must be <= 300.\n", ""},
        {{"ok.json"}, {{"ZELMORAN_CHAT_COMMANDS", "spectate,help"}}, "",
         "[Server] ZELMORAN_CHAT_COMMANDS names a chat command this server does not know.\n"},
        {{"ok.json"}, {{"ZELMORAN_REQUIRE_ACCOUNTS", "1"}}, "", "[Server] Account configuration invalid.\n"},
        {{"ok.json"}, {{"ZELMORAN_MANAGED", "1"}}, "", "[Managed] Worker configuration invalid.\n"},
    };
    // A new folder for each case, so nothing a server wrote in one can affect the next.
    for (const Case& c : cases) {
        zm_test::TempDir dir;
        std::ofstream(dir.path() / "broken.json") << "port = 1";
        std::ofstream(dir.path() / "big.json") << "{\"replay_buffer_seconds\": 100000}";
        std::ofstream(dir.path() / "ok.json") << "{}";
        ServerProcess server(dir.path(), c.args, c.env);
        EXPECT_EQ(server.Wait(), 1) << c.args[0];
        // An empty `out` means that standard output is not checked. An empty `err` is compared
        // like any other and demands silence.
        if (!c.out.empty()) {
            EXPECT_EQ(server.Out(), c.out);
        }
        EXPECT_EQ(server.Err(), c.err) << c.args[0];
    }
}

TEST(ServerProgram, TheChatCommandSettingEnablesEachKnownCommandOnce) {
    struct Case {
        std::string setting;
        std::string accepted;  // what standard output lists
    };
    // The first setting names one command twice, with different capitals and a space after the
    // comma, and must give a single line. The empty setting must enable nothing.
    const Case cases[] = {
        {"Spectate, spectate", "[Server] Chat command accepted: /spectate\n"},
        {"", ""},
    };
    for (const Case& c : cases) {
        zm_test::TempDir dir;
        std::ofstream(dir.path() / "c.json") << "{\"port\": " << FreeUdpPort() << "}";
        ServerProcess server(dir.path(), {"c.json"},
                             {{"ZELMORAN_DIAGNOSTIC_LOOPBACK", "1"}, {"ZELMORAN_CHAT_COMMANDS", c.setting}});
        ASSERT_TRUE(server.WaitForOutput("[Server] Running at 50 Hz")) << server.Out() << server.Err();
        const std::string out = server.Out();
        const size_t first = out.find("Chat command accepted");
        if (c.accepted.empty()) {
            EXPECT_EQ(first, std::string::npos) << c.setting;
        } else {
            EXPECT_NE(out.find(c.accepted), std::string::npos) << out;
            // Searching from first + 1 skips the line already found, so any hit would be a second
            // listing.
            EXPECT_EQ(out.find("Chat command accepted", first + 1), std::string::npos) << "listed once: " << out;
        }
        server.Signal(SIGTERM);
        EXPECT_EQ(server.Wait(), 0) << server.Err();
    }
}

TEST(ServerProgram, DiagnosticStopFileEndsTheRun) {
    zm_test::TempDir dir;
    const uint16_t port = FreeUdpPort();
    std::ofstream(dir.path() / "c.json") << "{\"port\": " << port << "}";
    ServerProcess server(dir.path(), {"c.json"},
                         {{"ZELMORAN_DIAGNOSTIC_LOOPBACK", "1"}, {"ZELMORAN_DIAGNOSTIC_STOP_FILE", "stop-here"}});
    ASSERT_TRUE(server.WaitForOutput("[Server] Running at 50 Hz")) << server.Err();
    // The path in the setting is relative and is looked up in the server's own folder. A directory
    // does as well as a file, and it is made only once the server runs, so that the stop is seen
    // during the run and not at the start.
    fs::create_directory(dir.path() / "stop-here");
    EXPECT_EQ(server.Wait(), 0);
}

}  // namespace
