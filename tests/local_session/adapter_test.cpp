/*
 * Drives LocalSessionAdapter from Start to the end of its server, reading state, port and message
 * through Poll after each step. Short shell scripts stand in for the server where arguments, time
 * limits or the ready file are under test, and a hand-moved clock makes the limits exact. The real
 * server and a holder program are used where process lifetime matters: the holder owns the adapter
 * so that a test can kill it or freeze its server from outside. Preset tests need no server and
 * compare the file's text, the loaded values and the logged line. A session must be started before
 * its id, process or ready path mean anything, and each test works in its own temporary folder.
 */
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "application/client/session/session_setup.h"
#include "infra/adapters/client_files/local_session_adapter.h"
#include "tests/local_session/session_fixture.h"
#include "tests/support/file_log_lines.h"

namespace {

using namespace zm_session_test;
using application::client::LocalSessionConfig;
using application::client::LocalSessionStatus;
using infra::adapters::LocalSessionAdapter;
using infra::adapters::LocalSessionAdapterOptions;

// The numbers Poll reports as state. They are written out by hand, so they have to follow the
// adapter's own numbering.
constexpr int kIdle = 0;
constexpr int kStarting = 1;
constexpr int kReady = 2;
constexpr int kStopping = 3;
constexpr int kFailed = 4;

// A file that cannot be opened gives an empty string, so a missing file shows up as a failed
// comparison and not as an exception. Binary mode keeps the bytes as they are on disk.
std::string ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The adapter is given the address of clock, so the fixture must outlive it. The tests declare the
// fixture first, which destroys the adapter before it.
struct AdapterFixture {
    zm_test::TempDir dir;
    HandClock clock;

    // With handClock false the clock option keeps its default, for tests whose server needs real
    // time to start. Adapters made from one fixture share the same config path.
    std::unique_ptr<LocalSessionAdapter> Make(const fs::path& program, bool handClock = true) {
        LocalSessionAdapterOptions options;
        options.serverProgram = program;
        if (handClock) options.clock = &clock;
        return std::make_unique<LocalSessionAdapter>(dir.path() / "config" / "local_session.cfg", options);
    }
    // The adapter looks for exactly this name, which carries the session id, so the path can only
    // be built once Start has given an id.
    fs::path ReadyPath(const LocalSessionAdapter& adapter, const std::string& id) const {
        return adapter.SessionFolder() / ("zelmoran-" + id + ".ready");
    }
};

// The tutorial and the masks stay at their defaults, which the eleven-argument test relies on. The
// preset cases also use these values as the ones that must survive a refusal, such as 4 players or
// mode 2.
LocalSessionConfig Config() {
    LocalSessionConfig config;
    config.serverName = "Partie";
    config.mapPath = "maps/arena.zmmap";
    config.maxPlayers = 4;
    config.mode = 2;
    config.scoreLimit = 20;
    config.timeLimitMinutes = 10;
    return config;
}

TEST(LocalSessionAdapter, TheServerGetsItsArgumentsTheIdInItsEnvironmentAndTheStopPipe) {
    AdapterFixture f;
    const fs::path out = f.dir.path() / "args";
    // The single quotes keep the shell from splitting the path at a space.
    const std::string target = "'" + out.string() + "'";
    // printf repeats its format for each argument, so every argument takes one line and an empty
    // one leaves an empty line. "$@" leaves out the program's own path. The second command appends
    // "pipe" only if descriptor 3 really is a pipe in the child.
    const fs::path program = WriteScript(f.dir.path(), "server",
                                         "printf '%s\\n' \"$@\" \"$ZELMORAN_SESSION_ID\" > " + target +
                                             "\nif [ -p /dev/fd/3 ]; then echo pipe >> " + target + "; fi\n");
    auto adapter = f.Make(program);
    LocalSessionConfig config = Config();
    config.serverName = "";  // arrives as an empty argument
    config.mapPath = "maps/my \"big\" map\\";
    // Chapter 0 is a real chapter and must still produce the tutorial arguments; -1 is the value
    // that means none.
    config.tutorialChapter = 0;
    config.ruleMask = 3;
    config.featureMask = 4;
    std::string error;
    ASSERT_TRUE(adapter->Start(config, error)) << error;
    const std::string id = adapter->Poll().sessionId;
    ASSERT_EQ(id.size(), 32u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);

    // The script records what it got and ends on its own: the session failed.
    ASSERT_TRUE(WaitUntil([&] { return adapter->Poll().state == kFailed; }));
    EXPECT_EQ(adapter->Poll().message, "Le serveur local s'est ferme pendant la session.");
    std::vector<std::string> args;
    std::istringstream recorded(ReadWhole(out));
    for (std::string arg; std::getline(recorded, arg);) args.push_back(arg);
    ASSERT_EQ(args.size(), 16u);  // the 14 arguments, the id and the pipe check
    // The map comes before the name, then players, mode, score limit and time limit. The four
    // numbers differ from one another, so two swapped arguments would be noticed. The quotes and
    // the backslash in the map path must arrive untouched.
    const std::vector<std::string> expected = {
        "--local-session", "maps/my \"big\" map\\", "", "4", "2", "20", "10", "-"};
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(args[i], expected[i]) << i;
    EXPECT_EQ(args[8], f.ReadyPath(*adapter, id).string());
    // The descriptor number named here is the one the script tested for a pipe; the two have to
    // agree.
    EXPECT_EQ(args[9], "fd:3");
    EXPECT_EQ(args[10], "--tutorial");
    EXPECT_EQ(args[11], "0");
    EXPECT_EQ(args[12], "3");
    EXPECT_EQ(args[13], "4");
    EXPECT_EQ(args[14], id);
    EXPECT_EQ(args[15], "pipe");
    // Its folder went with it.
    EXPECT_FALSE(fs::exists(adapter->SessionFolder()));
}

TEST(LocalSessionAdapter, AGameWithoutTutorialHasElevenArguments) {
    // This count includes the program path, which the script above does not record: 10 arguments
    // plus the path make 11, and 10 plus the four tutorial arguments make the 14 seen there.
    const auto args = infra::adapters::LocalServerArguments("/x/zelmoran_server", Config(), "/r/f.ready", 3);
    ASSERT_EQ(args.size(), 11u);
    EXPECT_EQ(args.front(), "/x/zelmoran_server");
    EXPECT_EQ(args.back(), "fd:3");
}

TEST(LocalSessionAdapter, OnlyAReadyLineOfThisSessionWithAPortIsAccepted) {
    struct Case {
        const char* line;  // "ID" stands for the session id
        bool accepted;
        uint16_t port;
    };
    // Ports 1 to 65535 are valid. 70000 has to be refused before it is narrowed, since cut to 16
    // bits it would pass as 4464. Words after the port are ignored, while a missing port is
    // refused.
    const Case cases[] = {
        {"ID 5000 and more words\n", true, 5000},
        {"ID 65535\n", true, 65535},
        {"0123456789abcdef0123456789abcdef 5000\n", false, 0},
        {"ID 0\n", false, 0},
        {"ID 70000\n", false, 0},
        {"ID\n", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        AdapterFixture f;
        auto adapter = f.Make(WriteScript(f.dir.path(), "server", kObedientServer));
        std::string error;
        ASSERT_TRUE(adapter->Start(Config(), error)) << error;
        const std::string id = adapter->Poll().sessionId;
        std::string line = c.line;
        // Only a leading "ID" is replaced, so the line with a foreign id goes into the file as
        // written.
        if (line.rfind("ID", 0) == 0) line.replace(0, 2, id);
        const fs::path ready = f.ReadyPath(*adapter, id);
        // The temporary stream closes at the end of this statement, so the whole line is on disk
        // before the next Poll reads it.
        std::ofstream(ready) << line;
        const LocalSessionStatus status = adapter->Poll();
        // A refused line does not fail the session, which goes on waiting. The hand clock is not
        // moved here, so the start limit cannot end the wait either.
        EXPECT_EQ(status.state, c.accepted ? kReady : kStarting);
        EXPECT_EQ(status.port, c.port);
        // An accepted file is taken away; another session's is left alone.
        EXPECT_EQ(fs::exists(ready), !c.accepted);
        adapter->Stop();
        ASSERT_TRUE(WaitUntil([&] { return adapter->Poll().state == kIdle; }));
        // A stop that was asked for ends without a message, unlike one forced by the start limit.
        EXPECT_EQ(adapter->Poll().message, "");
        EXPECT_FALSE(fs::exists(adapter->SessionFolder()));
    }
}

TEST(LocalSessionAdapter, AServerThatNeverGetsReadyIsStoppedAfterTwentySecondsThenKilled) {
    AdapterFixture f;
    auto adapter = f.Make(WriteScript(f.dir.path(), "server", kDeafServer));
    std::string error;
    ASSERT_TRUE(adapter->Start(Config(), error)) << error;
    // Taken while the server runs, so that the same process can be looked up after the adapter has
    // let go of it.
    const int pid = adapter->ServerProcess();
    // Exactly 20 seconds is still within the limit; the extra 0.01 below is what passes it.
    f.clock.now += 20.0;
    EXPECT_EQ(adapter->Poll().state, kStarting);
    f.clock.now += 0.01;
    LocalSessionStatus status = adapter->Poll();
    EXPECT_EQ(status.state, kStopping);
    EXPECT_EQ(status.message, "Le serveur local n'a pas termine son demarrage.");

    // A second start waits for the old server, whose grace the second stop does not renew.
    EXPECT_FALSE(adapter->Start(Config(), error));
    EXPECT_EQ(error, "Une session locale est encore en cours d'arret.");
    // The grace runs from the timeout. After 0.6 s the server is still alive, and the 0.5 s added
    // below makes 1.1 s since the first stop but only 0.5 s since the second. Had the second Stop
    // renewed the grace, the frozen clock would never reach its end and the wait for kIdle would
    // fail.
    f.clock.now += 0.6;
    adapter->Stop();
    EXPECT_EQ(adapter->Poll().state, kStopping);
    EXPECT_TRUE(ProcessExists(pid));
    f.clock.now += 0.5;
    ASSERT_TRUE(WaitUntil([&] { return adapter->Poll().state == kIdle; }));
    EXPECT_FALSE(ProcessExists(pid));
    // The reason outlives the stop: it is still reported in kIdle and is cleared by the next
    // successful Start.
    EXPECT_EQ(adapter->Poll().message, "Le serveur local n'a pas termine son demarrage.");

    ASSERT_TRUE(adapter->Start(Config(), error)) << error;
    EXPECT_EQ(adapter->Poll().message, "");
}

TEST(LocalSessionAdapter, OnlyARegularExecutableFileIsRunAsTheServer) {
    AdapterFixture f;
    const fs::path plain = f.dir.path() / "plain";
    // A stream creates files without execute permission, so this one is regular but cannot be run.
    // The folder below is the opposite case: it has execute bits but is not a regular file.
    std::ofstream(plain) << "#!/bin/sh\n";
    fs::create_directories(f.dir.path() / "folder");
    for (const fs::path& program : {f.dir.path() / "missing", plain, f.dir.path() / "folder"}) {
        SCOPED_TRACE(program);
        auto adapter = f.Make(program);
        std::string error;
        EXPECT_FALSE(adapter->Start(Config(), error));
        EXPECT_EQ(error, "Executable serveur introuvable a cote du jeu.");
        // A refused program leaves the adapter idle, not failed, and no process behind: the caller
        // learns of it from Start's return value and the error text.
        EXPECT_EQ(adapter->Poll().state, kIdle);
        EXPECT_EQ(adapter->ServerProcess(), 0);
    }
}

TEST(LocalSessionAdapter, PresetsKeepTheLastGameAndRefuseEachBadValueAlone) {
    AdapterFixture f;
    // Presets never start the server, so this program does not have to exist.
    auto adapter = f.Make(f.dir.path() / "unused");
    LocalSessionConfig saved = Config();
    saved.serverName = "La \"grande\" partie \\ 2";
    saved.tutorialChapter = 3;
    adapter->SavePreset(saved);
    // Quotes and backslashes inside a name are escaped with a backslash. The numbers are players,
    // mode, score limit and time limit; the chapter 3 set above is not written.
    EXPECT_EQ(ReadWhole(adapter->PresetPath()), "\"La \\\"grande\\\" partie \\\\ 2\"\n\"maps/arena.zmmap\"\n4 2 20 10\n");
    LocalSessionConfig loaded;
    // Filled with values the file does not hold, to show that loading resets the tutorial and the
    // rule mask instead of leaving old ones in place.
    loaded.tutorialChapter = 2;
    loaded.ruleMask = 1;
    ASSERT_TRUE(adapter->LoadPreset(loaded));
    EXPECT_EQ(loaded.serverName, saved.serverName);
    EXPECT_EQ(loaded.mapPath, saved.mapPath);
    EXPECT_EQ(loaded.maxPlayers, 4);
    EXPECT_EQ(loaded.mode, 2);
    EXPECT_EQ(loaded.scoreLimit, 20);
    EXPECT_EQ(loaded.timeLimitMinutes, 10);
    EXPECT_EQ(loaded.tutorialChapter, -1);
    EXPECT_EQ(loaded.ruleMask, 0u);

    // Each value that breaks the file's rules is refused and named, the
    // others are used; one that cannot be read leaves the rest unread.
    struct Case {
        std::string text;
        LocalSessionConfig expected;
        const char* named;
    };
    // Sets exactly the six values a preset holds, so each case spells out both the values taken
    // from the file and those kept from Config().
    const auto with = [](const char* name, const char* map, int players, int mode, int score, int time) {
        LocalSessionConfig config = Config();
        config.serverName = name;
        config.mapPath = map;
        config.maxPlayers = players;
        config.mode = mode;
        config.scoreLimit = score;
        config.timeLimitMinutes = time;
        return config;
    };
    // The 64-byte name is one over the limit, so "Partie" stays while the map and numbers are
    // used. Byte 0xfa cannot occur in UTF-8; the escape ends there because "i" is no hex digit.
    // Mode 0 leaves 2, and a missing time limit leaves 10. In the last case the quote never closes
    // and takes the rest of the text with it, so all six values stay as they were.
    const Case cases[] = {
        {"\"" + std::string(64, 'n') + "\"\n\"maps/a.zmmap\"\n1 1 0 0\n", with("Partie", "maps/a.zmmap", 1, 1, 0, 0),
         "the server name is longer than 63 bytes"},
        {"\"Nom\"\n\"maps/\xfaiv5.zmmap\"\n1 3 0 0\n", with("Nom", "maps/arena.zmmap", 1, 3, 0, 0),
         "the map path is not UTF-8 text"},
        {"\"Nom\"\n\"maps/a.zmmap\"\n1 0 0 0\n", with("Nom", "maps/a.zmmap", 1, 2, 0, 0), "the mode 0 is outside 1 to 3"},
        {"\"Nom\"\n\"maps/a.zmmap\"\n1 1 0\n", with("Nom", "maps/a.zmmap", 1, 1, 0, 10), "the time limit cannot be read"},
        {"\"Nom\"\n\"maps/a.zmmap\"\n-1 1 0 0\n", with("Nom", "maps/a.zmmap", 4, 1, 0, 0),
         "the player count -1 is outside 1 to 16"},
        {"\"Nom\"\n\"maps/a.zmmap\"\n1 1 101 0\n", with("Nom", "maps/a.zmmap", 1, 1, 20, 0),
         "the score limit 101 is outside 0 to 100"},
        {"\"Nom sans fin\n", Config(),
         "the server name, the map path, the player count, the mode, the score limit and the time limit cannot be "
         "read; "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::ofstream(adapter->PresetPath(), std::ios::trunc | std::ios::binary) << c.text;
        // Set up before the load, so that it can collect the line the load writes.
        zm_test::FileLogLines lines;
        LocalSessionConfig kept = Config();
        // False does not mean untouched: the good values of the file have been stored in kept all
        // the same.
        EXPECT_FALSE(adapter->LoadPreset(kept));
        EXPECT_EQ(kept.serverName, c.expected.serverName);
        EXPECT_EQ(kept.mapPath, c.expected.mapPath);
        EXPECT_EQ(kept.maxPlayers, c.expected.maxPlayers);
        EXPECT_EQ(kept.mode, c.expected.mode);
        EXPECT_EQ(kept.scoreLimit, c.expected.scoreLimit);
        EXPECT_EQ(kept.timeLimitMinutes, c.expected.timeLimitMinutes);
        const std::vector<std::string> logged = lines.Take();
        // One load writes one line, however many values it refuses.
        ASSERT_EQ(logged.size(), 1u);
        // rfind from position 0 tests for a prefix, so the wording after the named value is left
        // open.
        EXPECT_EQ(logged[0].rfind("FILES: cannot read " + adapter->PresetPath().string() + ": " + c.named, 0), 0u)
            << logged[0];
    }
    // A bare word is read as a name.
    std::ofstream(adapter->PresetPath(), std::ios::trunc) << "Solo maps/a.zmmap 1 3 0 0\n";
    // All six values stood on one line this time, so the line breaks SavePreset writes are not
    // needed for reading.
    ASSERT_TRUE(adapter->LoadPreset(loaded));
    EXPECT_EQ(loaded.serverName, "Solo");
    EXPECT_EQ(loaded.mapPath, "maps/a.zmmap");
}

TEST(LocalSessionAdapter, TheRealServerGetsReadyWithinTheLimitAndStops) {
    AdapterFixture f;
    const fs::path map = f.dir.path() / "maps" / "arena.zmmap";
    ASSERT_TRUE(zm_test::WriteSmallTileMap(map, true));
    // Real time is needed here: a hand clock that nobody moves would never let the start limit
    // strike.
    auto adapter = f.Make(kServerProgram, false);
    LocalSessionConfig config = Config();
    config.mapPath = map.string();
    std::string error;
    ASSERT_TRUE(adapter->Start(config, error)) << error;
    const int pid = adapter->ServerProcess();
    // The adapter's own 20 s limit decides; the wait only bounds the test.
    ASSERT_TRUE(WaitUntil([&] { return adapter->Poll().state != kStarting; }, 60.0));
    const LocalSessionStatus status = adapter->Poll();
    ASSERT_EQ(status.state, kReady) << status.message;
    EXPECT_NE(status.port, 0);
    const fs::path folder = adapter->SessionFolder();
    EXPECT_TRUE(fs::is_directory(folder));
    // The folder must be open to its owner and nobody else. The mask drops the set-id and sticky
    // bits, which are not under test.
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_FALSE(fs::exists(f.ReadyPath(*adapter, status.sessionId)));

    adapter->Stop();
    ASSERT_TRUE(WaitUntil([&] { return adapter->Poll().state == kIdle; }, 60.0));
    EXPECT_EQ(adapter->Poll().message, "");
    EXPECT_FALSE(ProcessExists(pid));
    EXPECT_FALSE(fs::exists(folder));
}

// The holder starts the real server and is killed without a chance to stop
// it: the server sees its stop pipe close and ends by itself.
TEST(LocalSessionAdapter, AClientKilledWithSigkillLeavesNoServerRunning) {
    AdapterFixture f;
    const fs::path map = f.dir.path() / "maps" / "arena.zmmap";
    ASSERT_TRUE(zm_test::WriteSmallTileMap(map, true));
    // Orphans of the holder come to this process, which can then tell when the server ended.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);

    int out[2];
    // Close-on-exec keeps the original descriptors out of the holder. The copy that dup2 makes on
    // its standard output does not carry the flag and stays open.
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const std::string holder = kHolderProgram.string();
    const std::string server = kServerProgram.string();
    const std::string mapText = map.string();
    const std::string preset = (f.dir.path() / "preset.cfg").string();
    // posix_spawn wants non-const pointers but does not write through them. The strings are named
    // variables so that the pointers stay valid during the call.
    char* argv[] = {const_cast<char*>(holder.c_str()), const_cast<char*>(server.c_str()),
                    const_cast<char*>(mapText.c_str()), const_cast<char*>(preset.c_str()), nullptr};
    pid_t holderPid = 0;
    ASSERT_EQ(posix_spawn(&holderPid, holder.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // With this end left open here, reading would never come to an end if the holder and the
    // server both exited without printing a number.
    close(out[1]);
    FILE* lines = fdopen(out[0], "r");
    ASSERT_NE(lines, nullptr);
    // The server shares the holder's output; the holder's line is the bare number.
    int serverPid = 0;
    char line[512];
    while (serverPid == 0 && std::fgets(line, sizeof line, lines) != nullptr) {
        char* end = nullptr;
        const long value = std::strtol(line, &end, 10);
        // The number must be followed directly by the line's end, so a log line such as "12
        // players" is skipped.
        if (end != line && *end == '\n') serverPid = static_cast<int>(value);
    }
    const bool read = serverPid > 0;
    // A failed ASSERT returns from the test at once, so the stream is closed before it.
    if (!read) std::fclose(lines);
    ASSERT_TRUE(read) << "the holder printed no server";
    ASSERT_TRUE(ProcessExists(serverPid));

    // SIGKILL cannot be caught, so the holder runs no cleanup and its end of the stop pipe is
    // closed by the kernel alone.
    ASSERT_EQ(kill(holderPid, SIGKILL), 0);
    int status = 0;
    // Once the holder has been reaped, its server has already passed to this process, which the
    // waitpid on the server below depends on.
    ASSERT_EQ(waitpid(holderPid, &status, 0), holderPid);
    EXPECT_TRUE(WIFSIGNALED(status));
    // The server stops within a step of the pipe closing; the room is for a
    // loaded machine and the sanitizers' exit.
    bool ended = WaitUntil([&] { return waitpid(serverPid, &status, WNOHANG) == serverPid; }, 30.0);
    // A server that ignored the closed pipe is not left running after the test.
    if (!ended) kill(serverPid, SIGKILL);
    EXPECT_TRUE(ended);
    if (ended) {
        // It must have ended through its own exit and not by a signal.
        EXPECT_TRUE(WIFEXITED(status));
    }
    // Closed only now because the server writes to the same pipe: without a reader, a late line
    // would raise SIGPIPE and spoil the exit check.
    std::fclose(lines);
}

// The lines a program prints, each read as it comes, with a bound on the wait.
class LineReader {
public:
    // Takes over the descriptor, which the destructor closes; the caller must not close it as
    // well.
    explicit LineReader(int fd) : fd_(fd) {}
    ~LineReader() { ::close(fd_); }
    // The next whole line without its end; false once `seconds` passed or the output ended.
    bool Next(std::string& line, double seconds) {
        // One deadline for the whole call, so a line that arrives in many small pieces does not
        // extend the wait.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (true) {
            // Lines already buffered are handed out before the time is looked at. If one read
            // brings "a\nb\nc", this call returns "a", the next returns "b", and "c" waits for its
            // line end.
            const size_t end = pending_.find('\n');
            if (end != std::string::npos) {
                line = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                return true;
            }
            // Rounded down to whole milliseconds, so less than one counts as time up. The check
            // also keeps a negative value from poll, which would take it as no limit.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd entry{fd_, POLLIN, 0};
            // Both a timeout and an interrupted call come back here; the deadline check at the top
            // of the loop decides whether to go on.
            if (::poll(&entry, 1, static_cast<int>(left.count())) <= 0) continue;
            char bytes[512];
            const ssize_t n = ::read(fd_, bytes, sizeof bytes);
            // At the end of the output an unfinished last line stays in pending_ and is not
            // returned.
            if (n <= 0) return false;
            pending_.append(bytes, static_cast<size_t>(n));
        }
    }

private:
    int fd_;
    // Bytes read beyond the last line returned, kept from one call to the next.
    std::string pending_;
};

// Under the test clock the client's frames keep within a few steps of the
// steps its server ran: a server held up by the machine holds the client up,
// which goes on once the server runs again. The server's output shares the
// holder's; the holder's own lines are the bare process id and "frame N".
TEST(LocalSessionAdapter, UnderTheTestClockAServerHeldUpHoldsTheClientsFramesUp) {
    AdapterFixture f;
    const fs::path map = f.dir.path() / "maps" / "arena.zmmap";
    ASSERT_TRUE(zm_test::WriteSmallTileMap(map, true));
    const fs::path clockFile = f.dir.path() / "clock.txt";
    std::ofstream(clockFile) << "20\n";
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) env.emplace_back(*entry);
    env.push_back("ZELMORAN_TEST_CLOCK=" + clockFile.string());
    // The pointers are gathered only after env has its last entry, since a growing vector moves
    // its strings and would leave earlier pointers dangling.
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);

    int in[2], out[2];
    // Thanks to close-on-exec the holder does not inherit the writing end of its own input, so
    // closing that end here is enough to end the input.
    ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    constexpr int kFrames = 40;
    const std::string holder = kHolderProgram.string();
    const std::string server = kServerProgram.string();
    const std::string mapText = map.string();
    const std::string preset = (f.dir.path() / "preset.cfg").string();
    // The extra argument sets how many frames the holder draws; the test above leaves it out and
    // reads only the process id.
    const std::string frames = std::to_string(kFrames);
    char* argv[] = {const_cast<char*>(holder.c_str()), const_cast<char*>(server.c_str()),
                    const_cast<char*>(mapText.c_str()), const_cast<char*>(preset.c_str()),
                    const_cast<char*>(frames.c_str()), nullptr};
    pid_t holderPid = 0;
    ASSERT_EQ(posix_spawn(&holderPid, holder.c_str(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    LineReader lines(out[0]);
    std::string line;
    int serverPid = 0;
    while (serverPid == 0 && lines.Next(line, 60.0)) {
        char* end = nullptr;
        const long value = std::strtol(line.c_str(), &end, 10);
        // LineReader has removed the line end, so a bare number ends at the terminator. An empty
        // line leaves end at the start and is skipped.
        if (end != line.c_str() && *end == '\0') serverPid = static_cast<int>(value);
    }
    if (serverPid <= 0) kill(holderPid, SIGKILL);
    ASSERT_GT(serverPid, 0) << "the holder printed no server";

    // The server is frozen before "go" is sent, so the frames counted next are drawn without any
    // step from it.
    ASSERT_EQ(kill(serverPid, SIGSTOP), 0);
    ASSERT_EQ(write(in[1], "go\n", 3), 3);
    // The frames run while the server is stopped: as many as the lead allows,
    // then the next waits. A slower machine only draws fewer in this look.
    int drawn = 0;
    // "frame 12" gives 12, read from after the six characters of the prefix. Any other line gives
    // 0, which cannot lower the maximum kept in drawn.
    const auto frameOf = [](const std::string& text) {
        return text.rfind("frame ", 0) == 0 ? std::atoi(text.c_str() + 6) : 0;
    };
    // The first frame is waited for however long a loaded machine takes;
    // the look that follows only bounds how many more could come.
    while (drawn == 0 && lines.Next(line, 60.0)) drawn = frameOf(line);
    ASSERT_GT(drawn, 0) << "the holder drew no frame";
    const auto look = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < look) {
        // Next gets only what is left of the two seconds, so a busy output cannot stretch the
        // look.
        const double left = std::chrono::duration<double>(look - std::chrono::steady_clock::now()).count();
        if (!lines.Next(line, left)) break;
        drawn = std::max(drawn, frameOf(line));
    }
    // The bound is well below the 40 frames asked for, so a client that ran freely would pass it.
    EXPECT_LE(drawn, 8) << "the client ran on while its server was stopped";

    ASSERT_EQ(kill(serverPid, SIGCONT), 0);
    bool done = false;
    // The count goes on from the frames already seen. The loop ends at "done", or after 60 seconds
    // without a line, which leaves done false.
    while (!done && lines.Next(line, 60.0)) {
        drawn = std::max(drawn, frameOf(line));
        done = line == "done";
    }
    EXPECT_TRUE(done);
    EXPECT_EQ(drawn, kFrames);
    // Ends the holder's input before its exit is waited for.
    close(in[1]);
    int status = 0;
    // WNOHANG keeps the wait bounded. A holder that hangs is killed and then reaped with a
    // blocking call, so status is filled in either way and the check below fails for the signal.
    if (!WaitUntil([&] { return waitpid(holderPid, &status, WNOHANG) == holderPid; }, 60.0)) {
        kill(holderPid, SIGKILL);
        waitpid(holderPid, &status, 0);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Looked up by process id, because the holder started the server and this process did not.
    EXPECT_TRUE(WaitUntil([&] { return !ProcessExists(serverPid); }, 30.0)) << "the server outlived its session";
}

}  // namespace
