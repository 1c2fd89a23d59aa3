/*
 * Checks how a local server and its starter hand over a ready line, a session id and a stop, and
 * how the server's clocks move. The tests work on real files, pipes and environment variables. A
 * pipe carries two signals: its bytes allow steps to the allowance clock, while its end, seen once
 * the last writer closes, is the stop.
 */
#include "infra/adapters/local_session_files.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/simulation_step.h"
#include "infra/adapters/steady_clock_adapter.h"
#include "infra/adapters/test_clock.h"
#include "infra/files/client_config_directory.h"
#include "tests/graphics_startup/startup_support.h"
#include "tests/server/session_id.h"
#include "tests/server/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using infra::adapters::LocalSessionStopPipe;
using infra::adapters::WriteLocalSessionReadyFile;

using zm_test::kSessionId;

// Binary mode and a whole-buffer read keep the final newline, so the tests compare exact bytes. A
// path that cannot be opened reads as an empty string.
std::string ReadSessionFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The old content is longer than the new line, so writing over it without shortening the file
// would leave a tail behind and fail the comparison.
TEST(ReadyFile, ReplacesTheReadyPathWithOnePrivateLine) {
    zm_test::TempDir dir;
    const fs::path ready = dir.path() / "session.ready";
    std::ofstream(ready) << "old content that is longer than the new line\n";
    ASSERT_TRUE(WriteLocalSessionReadyFile(ready, kSessionId, 40123));
    EXPECT_EQ(ReadSessionFile(ready), kSessionId + " 40123\n");
    EXPECT_FALSE(fs::exists(dir.path() / "session.ready.tmp"));
    struct stat info {};
    ASSERT_EQ(::stat(ready.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// The link sits at the temporary name the writer uses before session.ready appears. Following it
// would overwrite the victim, so the call has to fail and leave neither a changed victim nor a
// ready file.
TEST(ReadyFile, NeverWritesThroughASymbolicLink) {
    zm_test::TempDir dir;
    const fs::path victim = dir.path() / "victim";
    std::ofstream(victim) << "keep";
    fs::create_symlink(victim, dir.path() / "session.ready.tmp");
    EXPECT_FALSE(WriteLocalSessionReadyFile(dir.path() / "session.ready", kSessionId, 1));
    EXPECT_EQ(ReadSessionFile(victim), "keep");
    EXPECT_FALSE(fs::exists(dir.path() / "session.ready"));
}

TEST(SessionId, ComesFromTheEnvironmentWhenExactly32Bytes) {
    ::setenv(infra::adapters::kSessionIdVariable, kSessionId.c_str(), 1);
    EXPECT_EQ(infra::adapters::SessionIdFromEnvironment(), kSessionId);
    ::setenv(infra::adapters::kSessionIdVariable, kSessionId.substr(1).c_str(), 1);
    EXPECT_FALSE(infra::adapters::SessionIdFromEnvironment());
    ::unsetenv(infra::adapters::kSessionIdVariable);
    EXPECT_FALSE(infra::adapters::SessionIdFromEnvironment());
}

// The test holds the only write end, so closing it is what gives the reader end of file; a second
// open copy would keep the pipe alive.
TEST(StopPipe, StopsOnEndOfFileNotOnData) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    LocalSessionStopPipe pipe;
    ASSERT_TRUE(pipe.Open("fd:" + std::to_string(ends[0])));
    // Nothing is written yet and the writer is open, so a blocking read here would hang the test.
    EXPECT_FALSE(pipe.IsSignalled());
    ASSERT_EQ(::write(ends[1], "x", 1), 1);
    EXPECT_FALSE(pipe.IsSignalled()) << "bytes are not a stop";
    ::close(ends[1]);
    EXPECT_TRUE(pipe.IsSignalled());
    EXPECT_TRUE(pipe.IsSignalled()) << "the stop latches";
}

// The refused names cover a missing prefix, an absent or negative number, trailing text, a number
// too large for an int, a regular file and the write end of a real pipe.
TEST(StopPipe, RefusesNamesThatAreNotAnInheritedPipe) {
    zm_test::TempDir dir;
    std::ofstream(dir.path() / "plain") << "x";
    const int fileFd = ::open((dir.path() / "plain").c_str(), O_RDONLY);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    for (const std::string& name :
         {std::string("Local\\Zelmoran-x"), std::string("fd:"), std::string("fd:-1"), std::string("fd:9999"),
          std::string("fd:3x"), std::string("fd:99999999999"), "fd:" + std::to_string(fileFd),
          "fd:" + std::to_string(ends[1])}) {
        LocalSessionStopPipe pipe;
        EXPECT_FALSE(pipe.Open(name)) << name;
    }
    ::close(fileFd);
    ::close(ends[0]);
    ::close(ends[1]);
}

// The local server's clock under the test clock: it stands still until its
// starter writes, then moves one whole simulation step per sleep for each
// byte, so every loop turn's elapsed time makes exactly one step.
TEST(AllowanceClock, MovesOneStepPerSleepAsFarAsTheBytesOnTheStopPipeAllow) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    LocalSessionStopPipe pipe;
    ASSERT_TRUE(pipe.Open("fd:" + std::to_string(ends[0])));
    infra::adapters::AllowanceClock clock(pipe);
    clock.SleepFor(0.001);
    EXPECT_EQ(clock.NowSeconds(), 0.0) << "nothing allowed yet";
    ASSERT_EQ(::write(ends[1], "abc", 3), 3);
    // The stop check reads the bytes first: they are counted, not lost.
    EXPECT_FALSE(pipe.IsSignalled());
    for (int step = 1; step <= 3; ++step) {
        const double before = clock.NowSeconds();
        clock.SleepFor(0.001);
        // Differences of doubles can be off in their last bits; rounding to float gives back the
        // exact step value that the loop's accumulator receives.
        EXPECT_EQ(static_cast<float>(clock.NowSeconds() - before), core::kSimulationStepSeconds) << step;
    }
    const double allowed = clock.NowSeconds();
    clock.SleepFor(0.001);
    EXPECT_EQ(clock.NowSeconds(), allowed) << "three bytes, three steps";
    ::close(ends[1]);
    clock.SleepFor(0.001);
    EXPECT_TRUE(pipe.IsSignalled()) << "the end of the pipe still stops the server";
    EXPECT_EQ(clock.NowSeconds(), allowed);
}

TEST(SteadyClock, NeverGoesBackAndSleepsTheWholeSpan) {
    infra::adapters::SteadyClockAdapter clock;
    const double start = clock.NowSeconds();
    EXPECT_GE(clock.NowSeconds(), start);
    clock.SleepFor(0.0);
    clock.SleepFor(-1.0);
    // NaN makes every ordered comparison false, so a guard written as seconds <= 0 alone would let
    // it through.
    clock.SleepFor(std::nan(""));
    // A fault would sleep for ever or a day: seconds of room hold on a loaded machine.
    EXPECT_LT(clock.NowSeconds() - start, 5.0) << "non-positive and NaN return at once";
    const double before = clock.NowSeconds();
    clock.SleepFor(0.03);
    EXPECT_GE(clock.NowSeconds() - before, 0.03);
}

// The places are tried in order: APPDATA, XDG_CONFIG_HOME, .config under HOME, and at last a path
// relative to the working directory.
TEST(ClientConfigDirectory, PrefersAppDataThenTheXdgFolder) {
    // The three come back as they were for the tests that follow.
    const zm_test::ScopedEnv appData("APPDATA", std::nullopt);
    const zm_test::ScopedEnv xdg("XDG_CONFIG_HOME", std::nullopt);
    const zm_test::ScopedEnv home("HOME", std::nullopt);
    ::setenv("APPDATA", "/data/roaming", 1);
    EXPECT_EQ(infra::adapters::ClientConfigDirectory(), fs::path("/data/roaming/zelmoran"));
    ::setenv("APPDATA", "", 1);
    ::setenv("XDG_CONFIG_HOME", "/xdg", 1);
    // APPDATA is set but empty here, which counts as absent.
    EXPECT_EQ(infra::adapters::ClientConfigDirectory(), fs::path("/xdg/zelmoran"));
    ::unsetenv("APPDATA");
    ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("HOME", "/home/u", 1);
    EXPECT_EQ(infra::adapters::ClientConfigDirectory(), fs::path("/home/u/.config/zelmoran"));
    ::unsetenv("HOME");
    EXPECT_EQ(infra::adapters::ClientConfigDirectory(), fs::path("zelmoran"));
}

}  // namespace
