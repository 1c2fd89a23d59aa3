#include "infra/adapters/test_clock.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "core/simulation_step.h"
#include "infra/adapters/local_session_files.h"
#include "infra/adapters/steady_clock_adapter.h"

namespace infra::adapters {
namespace {

static_assert(static_cast<float>(kTestClockStepMilliseconds) / 1000.0f == core::kSimulationStepSeconds);

constexpr long kDefaultStepMs = 20;
constexpr long kLongestStepMs = 1000;
// How often a client whose frames are spent looks at the file again.
constexpr double kHoldLookSeconds = 0.002;
// How long the server waits on its pipe for a step before it turns its loop
// again, which keeps its network served.
constexpr int kAllowanceWaitMs = 5;

struct FrameClock {
    long stepMs = kDefaultStepMs;
    long frames = -1;  // frames the file still allows; -1 without a limit
    uint64_t milliseconds = 0;
    uint64_t gameMilliseconds = 0;  // the client's game, each frame capped
    uint64_t drawnGameMilliseconds = 0;  // the same before the frame under way
    // The file as last read: its inode and change time tell a rewrite apart.
    ino_t inode = 0;
    timespec changed{};
    bool seen = false;

    // Reads the file again when it changed since the last look.
    void Look() {
        struct stat info {};
        if (::stat(TestClockFile().c_str(), &info) != 0) return;
        if (seen && info.st_ino == inode && info.st_mtim.tv_sec == changed.tv_sec &&
            info.st_mtim.tv_nsec == changed.tv_nsec) {
            return;
        }
        seen = true;
        inode = info.st_ino;
        changed = info.st_mtim;
        std::ifstream in(TestClockFile());
        long step = kDefaultStepMs, count = -1;
        if (!(in >> step) || step < 0 || step > kLongestStepMs) step = kDefaultStepMs;
        if (!(in >> count) || count < 0) count = -1;
        stepMs = step;
        frames = count;
    }
};

FrameClock& Frames() {
    static FrameClock clock;
    return clock;
}

}  // namespace

const std::filesystem::path& TestClockFile() {
    static const std::filesystem::path file = [] {
        const char* value = std::getenv("ZELMORAN_TEST_CLOCK");
        return value != nullptr ? std::filesystem::path(value) : std::filesystem::path();
    }();
    return file;
}

float StepTestClock() {
    FrameClock& clock = Frames();
    SteadyClockAdapter wall;
    clock.Look();
    while (clock.frames == 0) {
        wall.SleepFor(kHoldLookSeconds);
        clock.Look();
    }
    if (clock.frames > 0) --clock.frames;
    clock.drawnGameMilliseconds = clock.gameMilliseconds;
    clock.milliseconds += static_cast<uint64_t>(clock.stepMs);
    clock.gameMilliseconds += std::min(static_cast<uint64_t>(clock.stepMs), kTestClockLongestGameStepMilliseconds);
    return static_cast<float>(clock.stepMs) / 1000.0f;
}

uint64_t TestClockMilliseconds() { return Frames().milliseconds; }

uint64_t TestClockDrawnGameMilliseconds() { return Frames().drawnGameMilliseconds; }

double TestClockAdapter::NowSeconds() const { return static_cast<double>(TestClockMilliseconds()) / 1000.0; }

void TestClockAdapter::SleepFor(double seconds) { SteadyClockAdapter().SleepFor(seconds); }

// A whole number of steps in double: two such times differ by exactly the
// float step, so every turn's elapsed time makes one step, no less.
double AllowanceClock::NowSeconds() const {
    return static_cast<double>(steps_) * static_cast<double>(core::kSimulationStepSeconds);
}

void AllowanceClock::SleepFor(double) {
    owed_ += pipe_.TakeReceived();
    if (owed_ == 0) {
        pipe_.Await(kAllowanceWaitMs);
        owed_ += pipe_.TakeReceived();
    }
    if (owed_ == 0) return;
    --owed_;
    ++steps_;
}

}  // namespace infra::adapters
