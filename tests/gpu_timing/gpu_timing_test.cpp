// GPU timing over a scripted GPU: the loader's query entry points point at a
// fake whose results arrive a chosen number of frames late, or at the native
// shims over a fake table's timers; and the swap interval read-back cache.
#include "infra/rhi/frame_timing.h"
#include "infra/rhi/native_graphics.h"

#include "raylib_core/raylib.h"
#include "raylib_core/rlgl.h"

#include <glad/gl.h>

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <vector>

namespace zm_test {
namespace {

// A GPU that finishes each query `lag` frames after it ended.
struct ScriptedGpu {
    // A query that ended in frame 2 with a lag of 3 can first be read in frame 5.
    int lag = 3;
    int frameNow = 0;
    // Zero bits is how OpenGL reports that a timer query has no usable counter.
    GLint counterBits = 64;
    GLuint nextId = 1;
    // The id of the query now running, or 0 for none. A test may set it by hand to stand for a
    // query begun by other code.
    GLuint running = 0;
    int begins = 0;
    struct Result {
        int endedInFrame = 0;
        GLuint64 nanoseconds = 0;
        bool ended = false;
    };
    std::map<GLuint, Result> results;
};

// Global because the GL entry points are plain function pointers with no room for a context; SetUp
// replaces it for each test.
ScriptedGpu gpu;

// Ids start at 1 and are not reused within a test, so 0 stays free to mean no query.
void GLAD_API_PTR FakeGenQueries(GLsizei n, GLuint *ids) {
    for (GLsizei i = 0; i < n; i++) ids[i] = gpu.nextId++;
}
void GLAD_API_PTR FakeDeleteQueries(GLsizei, const GLuint *) {}
void GLAD_API_PTR FakeBeginQuery(GLenum, GLuint id) {
    gpu.running = id;
    gpu.begins++;
    // The timing code may begin the same id again, so the old result is cleared; otherwise it
    // would look finished at once.
    gpu.results[id] = {};
}
void GLAD_API_PTR FakeEndQuery(GLenum) {
    ScriptedGpu::Result &result = gpu.results[gpu.running];
    result.ended = true;
    result.endedInFrame = gpu.frameNow;
    // The time names its frame: frame 0 takes 1 ms, frame 8 takes 9 ms, so a test can tell whose
    // result it got.
    result.nanoseconds = 1000000ull * static_cast<GLuint64>(gpu.frameNow + 1);
    gpu.running = 0;
}
// Any parameter but the counter bits is answered with the running query's id, the answer
// GL_CURRENT_QUERY asks for.
void GLAD_API_PTR FakeGetQueryiv(GLenum, GLenum parameter, GLint *value) {
    *value = parameter == GL_QUERY_COUNTER_BITS ? gpu.counterBits : static_cast<GLint>(gpu.running);
}
// An id never begun gets a default entry from the map lookup, which has not ended and so is not
// finished.
bool Finished(GLuint id) {
    const ScriptedGpu::Result &result = gpu.results[id];
    return result.ended && gpu.frameNow - result.endedInFrame >= gpu.lag;
}
void GLAD_API_PTR FakeGetQueryObjectuiv(GLuint id, GLenum, GLuint *value) { *value = Finished(id) ? 1 : 0; }
void GLAD_API_PTR FakeGetQueryObjectui64v(GLuint id, GLenum, GLuint64 *value) {
    // A real driver would stall the caller here until the result is ready, so an early read is a
    // test failure even though the number would be right.
    EXPECT_TRUE(Finished(id)) << "a result was read before it was available";
    *value = gpu.results[id].nanoseconds;
}

struct Reading {
    unsigned long long supported, available, nanoseconds, frame, inFlight, dropped;
};

// Names the six values by their position; the order here must match the one ZelmoranReadGpuTiming
// writes.
Reading Read() {
    unsigned long long values[6] = {};
    EXPECT_EQ(ZelmoranReadGpuTiming(values, 6), 1);
    return {values[0], values[1], values[2], values[3], values[4], values[5]};
}

class GpuTimingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // No GL context is loaded, so the version flag and the entry points are set by hand. Timer
        // queries are core from OpenGL 3.3.
        GLAD_GL_VERSION_3_3 = 1;
        glad_glGenQueries = FakeGenQueries;
        glad_glDeleteQueries = FakeDeleteQueries;
        glad_glBeginQuery = FakeBeginQuery;
        glad_glEndQuery = FakeEndQuery;
        glad_glGetQueryiv = FakeGetQueryiv;
        glad_glGetQueryObjectuiv = FakeGetQueryObjectuiv;
        glad_glGetQueryObjectui64v = FakeGetQueryObjectui64v;
        gpu = ScriptedGpu{};
        // Comes after the fakes are in place, so GL calls made while dropping an earlier test's
        // state reach them.
        ZelmoranGpuTimingShutdown();
    }
    void TearDown() override { ZelmoranGpuTimingShutdown(); }

    // One frame as the renderer runs it, numbered 100 + its index.
    void Frame(int index, bool enabled = true) {
        // Set before the timing code runs, so results due in this frame already count as finished
        // when it looks for them.
        gpu.frameNow = index;
        ZelmoranPrepareGpuTimingFrame(100 + static_cast<unsigned long long>(index), enabled ? 1 : 0);
        ZelmoranGpuTimingBegin();
        ZelmoranGpuTimingEnd();
    }
};

// In frame 5 the newest finished query is that of frame 2: the reading is frame 102 with 3 ms,
// while frames 3, 4 and 5 are in flight.
TEST_F(GpuTimingTest, AGpuThreeFramesBehindReportsTheFrameThreeEarlier) {
    for (int frame = 0; frame < 12; frame++) {
        Frame(frame);
        const Reading reading = Read();
        EXPECT_EQ(reading.supported, 1u);
        if (frame < 3) {
            EXPECT_EQ(reading.available, 0u) << frame;
            continue;
        }
        EXPECT_EQ(reading.available, 1u) << frame;
        EXPECT_EQ(reading.frame, 100u + static_cast<unsigned>(frame) - 3) << frame;
        EXPECT_EQ(reading.nanoseconds, 1000000ull * static_cast<unsigned>(frame - 2)) << frame;
        EXPECT_EQ(reading.inFlight, 3u) << frame;
        EXPECT_EQ(reading.dropped, 0u);
    }
    // The last frame was 11, so the sample belongs to frame 8: number 108 and 9 ms.
    const infra::GpuTimingSample sample = infra::ReadGpuTiming();
    EXPECT_TRUE(sample.supported);
    EXPECT_DOUBLE_EQ(sample.milliseconds, 9.0);
    EXPECT_EQ(sample.frame, 108u);
}

// With a lag of 1000 nothing finishes, so eight queries stay in flight and the ninth frame finds
// no free one. It is counted as dropped, and begins stays at 8.
TEST_F(GpuTimingTest, NineFramesWithoutResultsDropTheNinthWithoutANewQuery) {
    gpu.lag = 1000;
    for (int frame = 0; frame < 8; frame++) Frame(frame);
    EXPECT_EQ(Read().dropped, 0u);
    EXPECT_EQ(Read().inFlight, 8u);
    Frame(8);
    EXPECT_EQ(Read().dropped, 1u);
    EXPECT_EQ(gpu.begins, 8);
}

// OpenGL allows one running query per target, so beginning another over a foreign one would be an
// error; the frame goes untimed instead.
TEST_F(GpuTimingTest, SomeoneElsesRunningQueryDropsTheFrame) {
    gpu.running = 999;
    Frame(0);
    EXPECT_EQ(Read().dropped, 1u);
    EXPECT_EQ(gpu.begins, 0);
}

TEST_F(GpuTimingTest, SwitchingOffAndOnClearsTheSampleAndIgnoresOlderQueries) {
    gpu.lag = 2;
    for (int frame = 0; frame < 5; frame++) Frame(frame);
    ASSERT_EQ(Read().available, 1u);
    // The disabled frame clears the sample and begins no query, so begins stays at the five of
    // frames 0 to 4.
    Frame(5, false);
    EXPECT_EQ(Read().available, 0u);
    EXPECT_EQ(gpu.begins, 5);
    // Frames 3 and 4 finish now, but they were begun before the switch.
    Frame(6);
    EXPECT_EQ(Read().available, 0u);
    Frame(7);
    EXPECT_EQ(Read().available, 0u);
    // Frame 6 is the first begun after the switch, and with a lag of 2 its result arrives in frame
    // 8.
    Frame(8);
    EXPECT_EQ(Read().available, 1u);
    EXPECT_EQ(Read().frame, 106u);
}

TEST_F(GpuTimingTest, ReadsOfTheWrongSizeWriteNothing) {
    unsigned long long values[6] = {7, 7, 7, 7, 7, 7};
    EXPECT_EQ(ZelmoranReadGpuTiming(values, 5), 0);
    EXPECT_EQ(ZelmoranReadGpuTiming(nullptr, 6), 0);
    for (unsigned long long value : values) EXPECT_EQ(value, 7u);
    ZelmoranGpuTimingEntry entries[2] = {};
    ZelmoranEnableGpuTimingHistory(1);
    EXPECT_EQ(ZelmoranReadGpuTimingHistory(entries, 0), 0);
    EXPECT_EQ(ZelmoranReadGpuTimingHistory(nullptr, 2), 0);
}

TEST_F(GpuTimingTest, AFullHistoryKeepsItsOldestAndCountsTheOverflow) {
    gpu.lag = 1;
    ZelmoranEnableGpuTimingHistory(1);
    // Frame 0's result is collected in frame 1, and so on: frames 0..64 give 65 results.
    for (int frame = 0; frame <= 65; frame++) Frame(frame);
    EXPECT_EQ(ZelmoranReadGpuTimingHistoryOverflow(), 1u);
    std::vector<ZelmoranGpuTimingEntry> entries(80);
    // There is room for 80, so the count of 64 is the history's own limit. Frame 164, the 65th
    // result, is the one lost.
    ASSERT_EQ(ZelmoranReadGpuTimingHistory(entries.data(), 80), 64);
    EXPECT_EQ(entries[0].frame, 100u);
    EXPECT_EQ(entries[63].frame, 163u);
    EXPECT_EQ(entries[63].nanoseconds, 64000000u);
    // Reading takes the entries out, so a second read finds none.
    EXPECT_EQ(ZelmoranReadGpuTimingHistory(entries.data(), 80), 0);
}

TEST_F(GpuTimingTest, NoCounterBitsLeaveTimingUnsupportedUntilShutdown) {
    gpu.counterBits = 0;
    Frame(0);
    // Support is decided once and kept: the restored counter bits go unnoticed until a shutdown
    // lets the next frame ask again.
    gpu.counterBits = 64;
    Frame(1);
    EXPECT_EQ(Read().supported, 0u);
    EXPECT_EQ(gpu.begins, 0);
    EXPECT_FALSE(infra::ReadGpuTiming().supported);
    ZelmoranGpuTimingShutdown();
    Frame(2);
    EXPECT_EQ(Read().supported, 1u);
}

// The native table's timers, scripted: results come back one frame later.
struct FakeTimers {
    bool supported = true;
    bool canBegin = true;
    unsigned long long running = 0;
    // Pairs of id and nanoseconds in the order the timers ended, handed out oldest first.
    std::deque<std::pair<unsigned long long, unsigned long long>> finished;
};
FakeTimers timers;

bool FakeTimersSupported() { return timers.supported; }
bool FakeBeginTimer(unsigned long long id) {
    if (!timers.canBegin) return false;
    timers.running = id;
    return true;
}
// The time carries its id, so id 1 gives 5001 ns.
void FakeEndTimer() { timers.finished.push_back({timers.running, 5000 + timers.running}); }
bool FakePollTimer(unsigned long long *id, unsigned long long *nanoseconds) {
    if (timers.finished.empty()) return false;
    *id = timers.finished.front().first;
    *nanoseconds = timers.finished.front().second;
    timers.finished.pop_front();
    return true;
}

TEST_F(GpuTimingTest, NativeShimsDriveTheTablesTimersAndRunOutOfIdsAtTheEighthSetUp) {
    rlNativeBackend table{};
    table.TimersSupported = FakeTimersSupported;
    table.BeginTimer = FakeBeginTimer;
    table.EndTimer = FakeEndTimer;
    table.PollTimer = FakePollTimer;
    // The table has to be installed before the extensions load, since that step replaces the fakes
    // from SetUp with the shims that call it.
    rlSetNativeBackend(&table);
    rlLoadExtensions(nullptr);
    EXPECT_EQ(GLAD_GL_ARB_timer_query, 1);

    // No device timers: no counter bits, and no ids spent.
    timers.supported = false;
    Frame(0);
    EXPECT_EQ(Read().supported, 0u);
    // Needed because the unsupported answer would otherwise last into the next frames.
    ZelmoranGpuTimingShutdown();

    timers.supported = true;
    Frame(0);
    Frame(1);
    Reading reading = Read();
    ASSERT_EQ(reading.supported, 1u);
    ASSERT_EQ(reading.available, 1u);
    EXPECT_EQ(reading.frame, 100u);
    EXPECT_EQ(reading.nanoseconds, 5001u);  // the first id handed out is 1

    // A timer that cannot begin reads as 0 ns.
    timers.canBegin = false;
    Frame(2);
    Frame(3);
    reading = Read();
    EXPECT_EQ(reading.frame, 102u);
    EXPECT_EQ(reading.nanoseconds, 0u);
    timers.canBegin = true;

    // Ids 1 to 63 are handed out once: seven set-ups get eight each, the eighth gets a zero.
    for (int setUp = 2; setUp <= 7; setUp++) {
        ZelmoranGpuTimingShutdown();
        Frame(0);
        EXPECT_EQ(Read().supported, 1u) << setUp;
    }
    // Seven set-ups have used ids 1 to 56. The eighth would need 57 to 64, one past the last id,
    // so timing reports itself unsupported.
    ZelmoranGpuTimingShutdown();
    Frame(0);
    EXPECT_EQ(Read().supported, 0u);
    // The table is a local of this test, so the pointer to it must not outlive it.
    rlSetNativeBackend(nullptr);
}

TEST(GpuTimingSwapInterval, ReadsAtMostEveryHalfSecondUnlessTheSyncChanged) {
    // With a native API chosen, the interval read is the one set through SetNativeSwapInterval, so
    // no window is needed.
    infra::rhi::SelectGraphicsApi(infra::rhi::GraphicsApi::Vulkan);
    infra::rhi::SetNativeSwapInterval(1);
    EXPECT_EQ(infra::render_internal::ReadWindowSwapInterval(9.8), 1);
    infra::rhi::SetNativeSwapInterval(0);
    // Only 0.2 s after the read at 9.8, so the cached 1 is returned; at 10.3 half a second has
    // passed and the new 0 is seen.
    EXPECT_EQ(infra::render_internal::ReadWindowSwapInterval(10.0), 1);
    EXPECT_EQ(infra::render_internal::ReadWindowSwapInterval(10.3), 0);
    infra::render_internal::ApplyWindowSync(true);
    EXPECT_EQ(infra::rhi::NativeSwapInterval(), -1);
    // Just 0.01 s after the last read, but applying the sync has discarded the cached value.
    EXPECT_EQ(infra::render_internal::ReadWindowSwapInterval(10.31), -1);
    infra::rhi::SetNativeSwapInterval(2);
    // The time is earlier than the last read at 10.31. A clock that went back forces a fresh read
    // rather than holding the old value.
    EXPECT_EQ(infra::render_internal::ReadWindowSwapInterval(10.2), 2);
    infra::render_internal::ApplyWindowSync(false);
    EXPECT_EQ(infra::render_internal::ReadWindowSwapInterval(10.21), 0);
    // The chosen API is shared by the whole process, so it is put back for the tests that follow.
    infra::rhi::SelectGraphicsApi(infra::rhi::GraphicsApi::OpenGL);
}

TEST(GpuTimingCounters, NativeWithoutALiveDeviceIsNotValid) {
    infra::rhi::SelectGraphicsApi(infra::rhi::GraphicsApi::Vulkan);
    const infra::RenderCounters counters = infra::ReadRenderCounters();
    // Native is selected but no device was created, so the counters must be marked invalid and
    // stay at zero.
    EXPECT_FALSE(counters.valid);
    EXPECT_EQ(counters.drawCalls, 0u);
    infra::rhi::SelectGraphicsApi(infra::rhi::GraphicsApi::OpenGL);
}

}  // namespace
}  // namespace zm_test
