/*
 * These tests drive the render worker pool: how its size is settled, how long a wake spins, how
 * parallel loops share out a range, and how jobs reach the task thread. The pool size is fixed
 * once per process, so cases needing another size run a probe in a death-test child and report
 * through its exit code. The loop tests mostly pass CoverRange with a Coverage record, then check
 * that each index was hit exactly once. Several tests in the main process need a pool there, and
 * assert it first.
 */
#include "infra/render/render_workers.h"

#include <gtest/gtest.h>
#include <immintrin.h>
#include <sched.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ri = infra::render_internal;

namespace {

// Every call of a job, and every index it touched.
struct Coverage {
    // The longest range a call may carry. A requested chunk of 0 is stored as 1, so such a job
    // passes only if it is split into single indices.
    uint64_t chunk = 1;
    std::vector<std::atomic<int>> hits;
    // The highest end seen so far. It matches the count only if the tail of the job ran, and it
    // stays 0 for an empty job.
    std::atomic<uint64_t> lastEnd{0};
    std::atomic<int> badRanges{0};
    explicit Coverage(uint64_t count, uint64_t c) : chunk(c == 0 ? 1 : c), hits(count) {}
};

// A bad range is counted and dropped before hits is touched, so a faulty split shows as a failed
// check and not as a write past the vector. For 100003 items in chunks of 64 the last range is
// 99968 to 100003, 35 long, which passes.
void CoverRange(void* user, uint64_t begin, uint64_t end) {
    auto& c = *static_cast<Coverage*>(user);
    if (end <= begin || end - begin > c.chunk || end > c.hits.size()) {
        c.badRanges.fetch_add(1);
        return;
    }
    for (uint64_t i = begin; i < end; ++i) c.hits[i].fetch_add(1);
    // Keeps the maximum across threads. A failed exchange reloads seen, so the loop ends once this
    // end is stored or another thread has stored one at least as high.
    uint64_t seen = c.lastEnd.load();
    while (end > seen && !c.lastEnd.compare_exchange_weak(seen, end)) {
    }
}

void ExpectCovered(uint64_t count, uint64_t chunk) {
    Coverage c(count, chunk);
    ri::RenderParallelFor(count, chunk, CoverRange, &c);
    EXPECT_EQ(c.badRanges.load(), 0) << count << "/" << chunk;
    EXPECT_EQ(c.lastEnd.load(), count) << count << "/" << chunk;
    for (uint64_t i = 0; i < count; ++i) {
        ASSERT_EQ(c.hits[i].load(), 1) << "index " << i << " of " << count << "/" << chunk;
    }
}

// Runs in a fresh process: the worker decision is made once per process.
// Exits with the worker count, or 100 when a pool-less run was not inline.
[[noreturn]] void ProbeWorkers(const char* setting) {
    setenv("ZELMORAN_RENDER_WORKERS", setting, 1);
    const int workers = ri::RenderWorkerCount();
    if (workers == 0) {
        std::vector<std::pair<uint64_t, uint64_t>> calls;
        std::thread::id caller = std::this_thread::get_id();
        struct Log {
            std::vector<std::pair<uint64_t, uint64_t>>* calls;
            std::thread::id caller;
            bool elsewhere = false;
        } log{&calls, caller};
        // The log has no lock, because without a pool the calls are expected one after another on
        // this thread. A call from elsewhere is noted and fails the probe.
        ri::RenderParallelFor(10, 3, [](void* u, uint64_t b, uint64_t e) {
            auto& l = *static_cast<Log*>(u);
            if (std::this_thread::get_id() != l.caller) l.elsewhere = true;
            l.calls->emplace_back(b, e);
        }, &log);
        // Running inline must still keep the chunks, in rising order, with the last one cut short:
        // 10 = 3 + 3 + 3 + 1.
        const std::vector<std::pair<uint64_t, uint64_t>> expected{{0, 3}, {3, 6}, {6, 9}, {9, 10}};
        bool ran = false;
        // There is no wait before ran is read, so without a task thread the launch itself has to
        // run the job before it returns.
        ri::LaunchRenderTask([](void* u) { *static_cast<bool*>(u) = true; }, &ran);
        if (calls != expected || log.elsewhere || !ran || ri::HasRenderTaskThread()) std::_Exit(100);
    } else if (!ri::HasRenderTaskThread()) {
        std::_Exit(101);
    }
    // The count travels as the exit code. It is capped at 31, so it cannot be mistaken for the
    // failure codes 100 and 101.
    std::_Exit(workers);
}

}  // namespace

TEST(RenderWorkersCount, SettingDecidesOncePerProcess) {
    // This style starts the test binary afresh for the child, which therefore does not inherit a
    // worker count already settled in the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Negative and unreadable settings mean no pool; they do not fall back to the hardware rule.
    // 40 is cut to the limit of 31.
    const std::pair<const char*, int> cases[] = {{"0", 0}, {"-3", 0}, {"abc", 0}, {"40", 31}, {"8", 8}};
    for (const auto& [setting, workers] : cases) {
        EXPECT_EXIT(ProbeWorkers(setting), testing::ExitedWithCode(workers), "") << setting;
    }
}

// Runs in a fresh process held to its first `cores` allowed processors, with
// no worker setting; exits with the worker count.
[[noreturn]] void ProbeWorkersOnCores(int cores) {
    unsetenv("ZELMORAN_RENDER_WORKERS");
    cpu_set_t allowed, held;
    CPU_ZERO(&held);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) std::_Exit(100);
    // Takes processors from the allowed set and not simply from 0 upwards, since the process may
    // already be barred from the low numbers. The mask has to be narrowed before the count is
    // first asked for.
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < cores; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &held);
            ++taken;
        }
    }
    if (sched_setaffinity(0, sizeof held, &held) != 0) std::_Exit(101);
    std::_Exit(ri::RenderWorkerCount());
}

// The rule counts the processors the process may run on, not the machine's.
TEST(RenderWorkersCount, AProcessHeldToFewerCoresCountsThoseCores) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    const std::pair<int, int> cases[] = {{1, 0}, {2, 0}, {6, 2}};
    for (const auto& [cores, workers] : cases) {
        if (cores > CPU_COUNT(&allowed)) continue;  // the machine cannot hold the case
        EXPECT_EXIT(ProbeWorkersOnCores(cores), testing::ExitedWithCode(workers), "") << cores << " cores";
    }
}

TEST(RenderWorkersCount, HardwareRuleWhenUnset) {
    // The expected values fit a third of the processors, rounded down and capped at 10: 5 gives 1,
    // 12 gives 4, and 33 would give 11 but stays at 10.
    const std::pair<unsigned, int> cases[] = {{1, 0}, {2, 0}, {3, 1}, {4, 1}, {5, 1}, {12, 4}, {32, 10}, {33, 10}, {128, 10}};
    for (const auto& [hardware, workers] : cases) {
        EXPECT_EQ(ri::ResolveRenderWorkerCount(nullptr, hardware), workers) << hardware;
    }
    // A setting beats the hardware rule in both directions: 31 workers are granted on one
    // processor, and 32 are cut to 31 even on 64.
    EXPECT_EQ(ri::ResolveRenderWorkerCount("31", 1), 31);
    EXPECT_EQ(ri::ResolveRenderWorkerCount("32", 64), 31);
}

// The times are in nanoseconds and the budget in microseconds. A gap below 2.5 ms earns the long
// spin of 500; a gap of exactly 2.5 ms already gets the short one of 30.
TEST(RenderWorkersWake, BudgetFollowsTheGapBetweenWakes) {
    constexpr int64_t ms = 1'000'000;
    EXPECT_EQ(ri::RenderWakeSpinBudgetMicros(0, 5 * ms), 30u);  // first wake
    EXPECT_EQ(ri::RenderWakeSpinBudgetMicros(100 * ms, 101 * ms), 500u);
    EXPECT_EQ(ri::RenderWakeSpinBudgetMicros(100 * ms, 110 * ms), 30u);
    EXPECT_EQ(ri::RenderWakeSpinBudgetMicros(100 * ms, 100 * ms + 2'499'999), 500u);
    EXPECT_EQ(ri::RenderWakeSpinBudgetMicros(100 * ms, 100 * ms + 2'500'000), 30u);
}

TEST(RenderWorkersParallelFor, CoversEveryIndexOnceWithAndWithoutPool) {
    // Without a pool in a child process, and in this process with the pool its
    // test environment configures.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const uint64_t counts[] = {0, 1, 7, 100003};
    const uint64_t chunks[] = {0, 1, 64};
    // Failed expectations inside the child stay in that process, so HasFailure turns them into an
    // exit code the parent can check.
    EXPECT_EXIT(
        {
            setenv("ZELMORAN_RENDER_WORKERS", "0", 1);
            for (uint64_t count : counts)
                for (uint64_t chunk : chunks) ExpectCovered(count, chunk);
            std::_Exit(testing::Test::HasFailure() ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
    ASSERT_GT(ri::RenderWorkerCount(), 0);
    for (uint64_t count : counts)
        for (uint64_t chunk : chunks) ExpectCovered(count, chunk);
}

// Five items with a chunk of 5 fit in one call, which must run on the calling thread; Seen
// therefore needs no lock. A count of 0 must not call the function at all, or the abort ends the
// test.
TEST(RenderWorkersParallelFor, SmallJobRunsOnceOnTheCaller) {
    struct Seen {
        std::thread::id thread;
        std::vector<std::pair<uint64_t, uint64_t>> calls;
    } seen;
    ri::RenderParallelFor(5, 5, [](void* u, uint64_t b, uint64_t e) {
        auto& s = *static_cast<Seen*>(u);
        s.thread = std::this_thread::get_id();
        s.calls.emplace_back(b, e);
    }, &seen);
    EXPECT_EQ(seen.thread, std::this_thread::get_id());
    EXPECT_EQ(seen.calls, (std::vector<std::pair<uint64_t, uint64_t>>{{0, 5}}));
    ri::RenderParallelFor(0, 4, [](void*, uint64_t, uint64_t) { std::abort(); }, nullptr);
}

TEST(RenderWorkersParallelFor, FiveThreadsOpeningAtOnceAllComplete) {
    constexpr int kOpeners = 5;
    std::vector<std::unique_ptr<Coverage>> jobs;
    for (int i = 0; i < kOpeners; ++i) jobs.push_back(std::make_unique<Coverage>(20000, 16));
    std::atomic<int> ready{0};
    std::vector<std::thread> openers;
    for (int i = 0; i < kOpeners; ++i) {
        // Each opener spins until all five have arrived, so that their jobs overlap. The hits are
        // read straight after the call returns, which also catches a loop that returns before its
        // last chunk is done.
        openers.emplace_back([&, i] {
            ready.fetch_add(1);
            while (ready.load() < kOpeners) _mm_pause();
            for (int round = 0; round < 20; ++round) {
                for (auto& hit : jobs[i]->hits) hit.store(0);
                ri::RenderParallelFor(20000, 16, CoverRange, jobs[i].get());
                for (auto& hit : jobs[i]->hits) {
                    if (hit.load() != 1) jobs[i]->badRanges.fetch_add(1);
                }
            }
        });
    }
    for (auto& t : openers) t.join();
    for (const auto& job : jobs) EXPECT_EQ(job->badRanges.load(), 0);
}

TEST(RenderWorkersParallelFor, JobMayOpenANestedJob) {
    struct Outer {
        std::vector<std::unique_ptr<Coverage>> inner;
    } outer;
    for (int i = 0; i < 32; ++i) outer.inner.push_back(std::make_unique<Coverage>(1000, 8));
    // Each of the 32 outer items opens a job of 125 chunks from inside a chunk. If the threads
    // only waited for inner jobs that nobody ran, this would hang.
    ri::RenderParallelFor(32, 1, [](void* u, uint64_t b, uint64_t e) {
        auto& o = *static_cast<Outer*>(u);
        for (uint64_t i = b; i < e; ++i) ri::RenderParallelFor(1000, 8, CoverRange, o.inner[i].get());
    }, &outer);
    for (const auto& job : outer.inner) {
        EXPECT_EQ(job->badRanges.load(), 0);
        for (const auto& hit : job->hits) ASSERT_EQ(hit.load(), 1);
    }
}

TEST(RenderWorkersParallelFor, ChunksRunWithTheCallersFloatModes) {
    ASSERT_GT(ri::RenderWorkerCount(), 0);
    constexpr uint32_t kFlushToZero = 0x8000;
    const uint32_t saved = _mm_getcsr();
    std::atomic<int> without{0};
    std::atomic<int> calls{0};
    struct Probe {
        std::atomic<int>* without;
        std::atomic<int>* calls;
    } probe{&without, &calls};
    // The control register belongs to each thread, so workers see this mode only if the pool
    // carries it over. It is restored before the checks, so later tests keep their own mode.
    _mm_setcsr(saved | kFlushToZero);
    ri::RenderParallelFor(4096, 1, [](void* u, uint64_t, uint64_t) {
        auto& p = *static_cast<Probe*>(u);
        if ((_mm_getcsr() & kFlushToZero) == 0) p.without->fetch_add(1);
        p.calls->fetch_add(1);
    }, &probe);
    _mm_setcsr(saved);
    EXPECT_EQ(calls.load(), 4096);
    EXPECT_EQ(without.load(), 0);
}

TEST(RenderWorkersTask, WaitReturnsAfterTheJobAndLaunchesDoNotOverwrite) {
    ASSERT_TRUE(ri::HasRenderTaskThread());
    std::atomic<int> ran{0};
    ri::WakeRenderWorkers();
    ri::LaunchRenderTask([](void* u) {
        // The sleep makes it likely that the job is still running when the wait begins, so the
        // count of 1 shows that the wait covers it.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        static_cast<std::atomic<int>*>(u)->fetch_add(1);
    }, &ran);
    ri::WaitRenderTask();
    EXPECT_EQ(ran.load(), 1);

    // Two threads launching at once: both jobs run, neither replaces the other.
    std::atomic<int> first{0};
    std::atomic<int> second{0};
    auto bump = [](void* u) { static_cast<std::atomic<int>*>(u)->fetch_add(1); };
    for (int round = 0; round < 200; ++round) {
        std::thread a([&] { ri::LaunchRenderTask(bump, &first); });
        std::thread b([&] { ri::LaunchRenderTask(bump, &second); });
        a.join();
        b.join();
        ri::WaitRenderTask();
    }
    EXPECT_EQ(first.load(), 200);
    EXPECT_EQ(second.load(), 200);
}

TEST(RenderWorkersTask, TaskMayRunAParallelLoop) {
    Coverage c(5000, 7);
    // The job uses c on this test's stack, so the wait must not return before the loop has ended.
    ri::LaunchRenderTask([](void* u) { ri::RenderParallelFor(5000, 7, CoverRange, u); }, &c);
    ri::WaitRenderTask();
    EXPECT_EQ(c.badRanges.load(), 0);
    for (const auto& hit : c.hits) ASSERT_EQ(hit.load(), 1);
}
