#pragma once

// The test clock. With ZELMORAN_TEST_CLOCK naming a file, the client's
// frames keep the game's time in place of the wall clock, and the local
// server it starts runs only the steps those frames allow it: a window test
// then sees the same game at the same frame however fast the machine draws.
// A frame waits while that server is more than a few steps behind (it tells
// its steps on a pipe of its own), so a server a loaded machine holds up
// still takes every input for its own step.
//
// The file holds the step of each frame in milliseconds (0 to 1000, 20 when
// it holds nothing readable) and, when a second number follows, how many
// frames the client may draw from the moment the file changes; with those
// drawn, the client waits for the file to change before its next frame.
// Without the variable nothing here reads a file or waits.

#include <cstdint>
#include <filesystem>

#include "application/clock_port.h"

namespace infra::adapters {

class LocalSessionStopPipe;

// The file, read from the environment once; empty when the wall clock rules.
const std::filesystem::path& TestClockFile();
inline bool TestClockOn() { return !TestClockFile().empty(); }

// The frame loop's side: waits while the file's frames are spent, then moves
// the game by one frame; the frame's step in seconds.
float StepTestClock();
// The game time the frames have stepped so far, in whole milliseconds.
uint64_t TestClockMilliseconds();
// How far the frames already drawn, without the frame under way, moved the
// client's own game, whose frame loop moves it by a frame's step up to
// kTestClockLongestGameStepMilliseconds: the steps whose input they sent.
uint64_t TestClockDrawnGameMilliseconds();

// The client's clock port under the test clock: the game time stepped so far.
class TestClockAdapter final : public application::ClockPort {
public:
    ~TestClockAdapter() override {}
    double NowSeconds() const override;
    void SleepFor(double seconds) override;
};

// The local server's clock under the test clock: it moves by one simulation
// step each time the loop sleeps on it, as far as the bytes its starter wrote
// to the stop pipe allow (one byte, one step), and otherwise waits a little
// for more.
class AllowanceClock final : public application::ClockPort {
public:
    explicit AllowanceClock(LocalSessionStopPipe& pipe) : pipe_(pipe) {}
    ~AllowanceClock() override {}
    double NowSeconds() const override;
    void SleepFor(double seconds) override;

private:
    LocalSessionStopPipe& pipe_;
    uint64_t owed_ = 0;
    uint64_t steps_ = 0;
};

// One simulation step of the server, in the test clock's milliseconds: the
// byte a client writes to its server's stop pipe for every such span.
inline constexpr uint64_t kTestClockStepMilliseconds = 20;
// The most a frame moves the client's game by, however long the frame.
inline constexpr uint64_t kTestClockLongestGameStepMilliseconds = 50;

}  // namespace infra::adapters
