/*
 * Spreads loops over worker threads and runs one longer job beside them. RenderParallelFor goes to
 * Pool::Run, which fills a free JobSlot, opens it by making its sequence odd and then takes chunks
 * along with the workers until doneChunks reaches the chunk count. LaunchRenderTask claims the
 * TaskThread through busy and hands the job over through pending. Idle threads spin for the budget
 * WakeRenderWorkers last set, then sleep on a condition variable. The Runtime behind Get() owns
 * all the threads.
 */
#include "infra/render/render_workers.h"

#include <immintrin.h>
#if defined(__linux__)
#include <sched.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace infra::render_internal {
namespace {

constexpr int kMaxWorkers = 31;
constexpr size_t kJobSlots = 4;
// Reading the clock costs more than a pause, so the spin budget is checked only once in this many
// idle rounds.
constexpr uint32_t kIdleRoundsPerClockRead = 256;
// How long an idle worker spins before it sleeps on the pool's condition:
// a spinning worker takes a core from the rasteriser's threads, and a woken
// one joins a loop some microseconds late, which the calling thread covers
// by taking the chunks itself.
constexpr uint64_t kHotSpinMicros = 500;
constexpr uint64_t kColdSpinMicros = 30;
// The caller waiting for the task thread spins this long, then sleeps, so
// that a long dust job leaves its core to the rasteriser's threads.
constexpr int kTaskWaitSpins = 2048;
// Wakes closer together than 2.5 ms, more than 400 a second, earn the long spin.
constexpr int64_t kHotFrameNs = 2'500'000;
constexpr uint16_t kDefaultFpuControl = 0x037F;
constexpr uint32_t kDefaultMxcsr = 0x1F80;

// The processors this process may run on: one held to two cores of a larger
// machine (a container's share, taskset) used to start a spinning worker for
// every three of all the machine's cores, which took those two cores' time
// from the game's own threads and the driver's.
unsigned UsableHardwareThreads() {
#if defined(__linux__)
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0) {
        return static_cast<unsigned>(CPU_COUNT(&allowed));
    }
#endif
    // May be 0 when the count is unknown, which ResolveRenderWorkerCount turns into no workers.
    return std::thread::hardware_concurrency();
}

int64_t WorkerNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

uint16_t ReadFpuControl() {
    uint16_t word = 0;
    asm volatile("fnstcw %0" : "=m"(word));
    return word;
}

void WriteFpuControl(uint16_t word) { asm volatile("fldcw %0" : : "m"(word)); }

// Jobs run with their opener's rounding, precision and denormal modes.
void InstallFloatState(uint16_t fpuControl, uint32_t mxcsr) {
    if (ReadFpuControl() != fpuControl) WriteFpuControl(fpuControl);
    if (_mm_getcsr() != mxcsr) _mm_setcsr(mxcsr);
}

// One open loop. The plain fields belong to the thread that holds `claimed` and are written only
// while the sequence is even; a worker reads them only after it has counted itself in `helpers`
// and found the sequence unchanged.
struct JobSlot {
    std::atomic<uint8_t> claimed{0};
    std::atomic<uint64_t> sequence{0};  // odd while a job is open
    std::atomic<uint64_t> nextChunk{0};
    std::atomic<uint64_t> doneChunks{0};
    std::atomic<int32_t> helpers{0};
    uint64_t count = 0;
    uint64_t chunk = 1;
    uint64_t chunkCount = 0;
    RenderRangeFn fn = nullptr;
    void* user = nullptr;
    uint16_t fpuControl = kDefaultFpuControl;
    uint32_t mxcsr = kDefaultMxcsr;
};

// Takes chunks until none is left; returns how many this thread ran.
uint64_t RunChunks(JobSlot& slot) {
    uint64_t ran = 0;
    for (;;) {
        // Each thread's last claim lands past the end, so this counter may finish above
        // chunkCount. Completion is therefore read from doneChunks.
        const uint64_t i = slot.nextChunk.fetch_add(1);
        if (i >= slot.chunkCount) break;
        const uint64_t begin = i * slot.chunk;
        slot.fn(slot.user, begin, std::min(begin + slot.chunk, slot.count));
        ++ran;
    }
    return ran;
}

// Ranges run in order on the calling thread. The chunk must not be 0, or begin would never
// advance; RenderParallelFor raises 0 to 1 first.
void RunInline(uint64_t count, uint64_t chunk, RenderRangeFn fn, void* user) {
    for (uint64_t begin = 0; begin < count; begin += chunk) {
        fn(user, begin, std::min(begin + chunk, count));
        if (count - begin <= chunk) break;  // begin + chunk could wrap
    }
}

struct Pool {
    std::atomic<uint64_t> spinBudgetMicros{kHotSpinMicros};
    std::atomic<int64_t> lastWake{0};
    std::vector<std::thread> workers;
    std::array<JobSlot, kJobSlots> slots;
    // A sleeper compares both epochs with the values it noted: jobEpoch moves with each opened
    // job, wakeEpoch with each WakeRenderWorkers.
    std::atomic<uint64_t> jobEpoch{0};
    std::atomic<uint64_t> wakeEpoch{0};
    std::atomic<int32_t> sleepers{0};
    std::atomic<bool> stopping{false};
    std::mutex mutex;
    std::condition_variable wake;

    void Run(uint64_t count, uint64_t chunk, RenderRangeFn fn, void* user);
    void WorkerLoop();
};

void Pool::Run(uint64_t count, uint64_t chunk, RenderRangeFn fn, void* user) {
    JobSlot* slot = nullptr;
    for (JobSlot& candidate : slots) {
        // A failed exchange overwrites the expected value, so it is set anew for each candidate.
        uint8_t expected = 0;
        if (candidate.claimed.compare_exchange_strong(expected, 1)) {
            slot = &candidate;
            break;
        }
    }
    if (!slot) {
        // With all four slots taken by nested or simultaneous loops this one runs alone. Waiting
        // for a slot could deadlock a loop opened inside a job.
        RunInline(count, chunk, fn, user);
        return;
    }
    // A worker may still be leaving this slot's previous job.
    while (slot->helpers.load(std::memory_order_acquire) != 0) _mm_pause();

    slot->count = count;
    slot->chunk = chunk;
    // Rounds up without adding first, which could overflow: 10 items in chunks of 4 give 2 + 1 = 3
    // chunks, covering 0 to 4, 4 to 8 and 8 to 10.
    slot->chunkCount = count / chunk + (count % chunk != 0);
    slot->fn = fn;
    slot->user = user;
    slot->fpuControl = ReadFpuControl();
    slot->mxcsr = _mm_getcsr();
    slot->nextChunk.store(0);
    slot->doneChunks.store(0);
    // Opening comes after every field is set, so a worker that sees the odd sequence also sees the
    // job's fields.
    slot->sequence.fetch_add(1);
    jobEpoch.fetch_add(1);
    // The epoch is raised before the sleepers are read, while a worker counts itself as a sleeper
    // before it tests the epoch. One of the two notices the other, so no worker sleeps through a
    // job unseen.
    if (sleepers.load() > 0) {
        // The lock keeps the notification from falling between a worker's test and its wait, where
        // it would be lost.
        std::lock_guard lock(mutex);
        wake.notify_all();
    }

    const uint64_t ran = RunChunks(*slot);
    if (ran) slot->doneChunks.fetch_add(ran);
    while (slot->doneChunks.load(std::memory_order_acquire) < slot->chunkCount) _mm_pause();

    // Even again before the slot is released, so a late worker turns away and the next owner's
    // increment makes it odd.
    slot->sequence.fetch_add(1);
    slot->claimed.store(0, std::memory_order_release);
}

void Pool::WorkerLoop() {
    // The last sequence helped with in each slot. Without it a worker would rejoin an open job
    // whose chunks are all taken and never count as idle.
    std::array<uint64_t, kJobSlots> handled{};
    uint64_t notedWake = wakeEpoch.load();
    int64_t lastActivity = WorkerNowNs();
    uint32_t idleRounds = 0;
    for (;;) {
        if (stopping.load(std::memory_order_acquire)) return;
        // Noted before the slots are scanned: a job opened after the scan then differs from this
        // value and stops the worker from sleeping.
        const uint64_t notedJob = jobEpoch.load();
        bool active = false;
        for (size_t s = 0; s < kJobSlots; ++s) {
            JobSlot& slot = slots[s];
            const uint64_t seq = slot.sequence.load(std::memory_order_acquire);
            if ((seq & 1) == 0 || seq == handled[s]) continue;
            // Counting in comes before the second look at the sequence. If the job is still open,
            // the slot's next owner waits for this worker to leave; if not, the fields are left
            // alone.
            slot.helpers.fetch_add(1);
            if (slot.sequence.load() == seq) {
                InstallFloatState(slot.fpuControl, slot.mxcsr);
                const uint64_t ran = RunChunks(slot);
                if (ran) slot.doneChunks.fetch_add(ran);
            }
            slot.helpers.fetch_sub(1);
            handled[s] = seq;
            active = true;
        }
        if (active) {
            lastActivity = WorkerNowNs();
            idleRounds = 0;
            continue;
        }
        _mm_pause();
        if (++idleRounds % kIdleRoundsPerClockRead != 0) continue;
        const uint64_t budgetNs = spinBudgetMicros.load(std::memory_order_relaxed) * 1000;
        if (WorkerNowNs() - lastActivity <= static_cast<int64_t>(budgetNs)) continue;

        std::unique_lock lock(mutex);
        sleepers.fetch_add(1);
        wake.wait(lock, [&] {
            return stopping.load() || jobEpoch.load() != notedJob || wakeEpoch.load() != notedWake;
        });
        // Noted only after a sleep, so a wake that came while this worker was spinning ends its
        // next sleep at once and gives it a fresh spin budget.
        notedWake = wakeEpoch.load();
        sleepers.fetch_sub(1);
        lastActivity = WorkerNowNs();
        idleRounds = 0;
    }
}

// `busy` is held from a launch until its job has returned, `pending` only marks the handover. The
// launcher writes the job's fields between setting the two.
struct TaskThread {
    Pool* pool = nullptr;
    std::atomic<uint8_t> pending{0};
    std::atomic<uint8_t> busy{0};
    std::atomic<uint8_t> stopping{0};
    std::atomic<uint8_t> sleeping{0};
    std::mutex mutex;
    std::condition_variable wake;
    RenderTaskFn fn = nullptr;
    void* user = nullptr;
    uint16_t fpuControl = kDefaultFpuControl;
    uint32_t mxcsr = kDefaultMxcsr;
    std::thread thread;

    void Loop();
};

void TaskThread::Loop() {
    int64_t lastActivity = WorkerNowNs();
    uint32_t idleRounds = 0;
    for (;;) {
        if (pending.load(std::memory_order_acquire)) {
            pending.store(0);
            InstallFloatState(fpuControl, mxcsr);
            fn(user);
            // Cleared last, because from here on another launcher may overwrite fn, user and the
            // float state.
            busy.store(0, std::memory_order_release);
            busy.notify_all();
            lastActivity = WorkerNowNs();
            idleRounds = 0;
            continue;
        }
        if (stopping.load()) return;
        _mm_pause();
        if (++idleRounds % kIdleRoundsPerClockRead != 0) continue;
        const uint64_t budgetNs = pool->spinBudgetMicros.load(std::memory_order_relaxed) * 1000;
        if (WorkerNowNs() - lastActivity <= static_cast<int64_t>(budgetNs)) continue;

        std::unique_lock lock(mutex);
        // Set under the lock before pending is tested. A launcher sets pending under the same lock
        // and reads this flag afterwards, so a job is either seen here or followed by a
        // notification.
        sleeping.exchange(1);
        for (;;) {
            if (stopping.load()) {
                sleeping.store(0);
                return;
            }
            if (pending.load()) break;
            wake.wait(lock);
        }
        sleeping.store(0);
        lock.unlock();
        idleRounds = 0;
    }
}

// Owns the pool and the task thread; at exit it stops and joins them so the
// process ends without live threads.
struct Runtime {
    std::unique_ptr<Pool> pool;
    std::unique_ptr<TaskThread> task;

    Runtime() {
        const unsigned hardware = UsableHardwareThreads();
        const int count = ResolveRenderWorkerCount(std::getenv("ZELMORAN_RENDER_WORKERS"), hardware);
        if (count <= 0) return;
        pool = std::make_unique<Pool>();
        try {
            for (int i = 0; i < count; ++i) pool->workers.emplace_back([p = pool.get()] { p->WorkerLoop(); });
        } catch (const std::system_error&) {
            // Run with the workers that did start.
        }
        if (pool->workers.empty()) {
            pool.reset();
            return;
        }
        task = std::make_unique<TaskThread>();
        task->pool = pool.get();
        try {
            task->thread = std::thread([t = task.get()] { t->Loop(); });
        } catch (const std::system_error&) {
            // Jobs then run on the launching thread; the pool stays in use.
            task.reset();
        }
    }

    ~Runtime() {
        // The task thread goes first: it reads the pool's spin budget, and its job may still open
        // parallel loops.
        if (task) {
            {
                std::lock_guard lock(task->mutex);
                task->stopping.store(1);
            }
            task->wake.notify_all();
            task->thread.join();
        }
        if (pool) {
            {
                // Set under the lock so a worker about to wait cannot miss the stop.
                std::lock_guard lock(pool->mutex);
                pool->stopping.store(true);
            }
            pool->wake.notify_all();
            for (std::thread& worker : pool->workers) worker.join();
        }
    }
};

Runtime& Get() {
    static Runtime runtime;
    return runtime;
}

}  // namespace

// A setting wins over the hardware: "40" gives 31 workers, and "0" or text without a number gives
// none. Unset, 8 hardware threads give 2 workers, 16 give 5 and 64 give 10.
int ResolveRenderWorkerCount(const char* setting, unsigned hardwareThreads) {
    if (setting) {
        const int n = std::atoi(setting);
        if (n <= 0) return 0;
        return std::min(n, kMaxWorkers);
    }
    if (hardwareThreads <= 2) return 0;
    if (hardwareThreads > 32) return 10;
    return static_cast<int>(hardwareThreads / 3);
}

// Wakes 2 ms apart give 500 microseconds, wakes 16 ms apart give 30, and so does the first wake.
uint64_t RenderWakeSpinBudgetMicros(int64_t lastWakeNs, int64_t nowNs) {
    return lastWakeNs != 0 && nowNs - lastWakeNs < kHotFrameNs ? kHotSpinMicros : kColdSpinMicros;
}

int RenderWorkerCount() {
    const Runtime& runtime = Get();
    return runtime.pool ? static_cast<int>(runtime.pool->workers.size()) : 0;
}

bool HasRenderTaskThread() { return Get().task != nullptr; }

void RenderParallelFor(uint64_t count, uint64_t chunk, RenderRangeFn fn, void* user) {
    if (count == 0) return;
    if (chunk == 0) chunk = 1;
    Pool* pool = Get().pool.get();
    if (!pool || count <= chunk) {
        RunInline(count, chunk, fn, user);
        return;
    }
    pool->Run(count, chunk, fn, user);
}

void WakeRenderWorkers() {
    Pool* pool = Get().pool.get();
    if (!pool) return;
    const int64_t now = WorkerNowNs();
    // Needs the previous wake's time, so it comes before lastWake is overwritten.
    pool->spinBudgetMicros.store(RenderWakeSpinBudgetMicros(pool->lastWake.load(std::memory_order_relaxed), now),
                                 std::memory_order_relaxed);
    pool->lastWake.store(now, std::memory_order_relaxed);
    pool->wakeEpoch.fetch_add(1);
    if (pool->sleepers.load() > 0) {
        std::lock_guard lock(pool->mutex);
        pool->wake.notify_all();
    }
}

void LaunchRenderTask(RenderTaskFn fn, void* user) {
    TaskThread* task = Get().task.get();
    if (!task) {
        fn(user);
        return;
    }
    // Taken by compare-and-swap so two launching threads cannot both pass and
    // overwrite each other's job.
    for (int spins = 0;; ++spins) {
        // Reset on every round, since a failed exchange stores the value it found; the weak form
        // may also fail for no reason, which the loop absorbs.
        uint8_t expected = 0;
        if (task->busy.compare_exchange_weak(expected, 1)) break;
        if (spins < kTaskWaitSpins) {
            _mm_pause();
        } else {
            task->busy.wait(1);
        }
    }
    task->fpuControl = ReadFpuControl();
    task->mxcsr = _mm_getcsr();
    task->fn = fn;
    task->user = user;
    {
        // Under the lock, so the flag cannot change between the thread's test and its wait.
        std::lock_guard lock(task->mutex);
        task->pending.exchange(1);
    }
    if (task->sleeping.load()) task->wake.notify_all();
}

void WaitRenderTask() {
    TaskThread* task = Get().task.get();
    if (!task) return;
    // Must not be called from the posted job itself: busy stays 1 until that job returns, so the
    // wait would never end.
    for (int spins = 0; task->busy.load(std::memory_order_acquire) != 0; ++spins) {
        if (spins < kTaskWaitSpins) {
            _mm_pause();
        } else {
            task->busy.wait(1, std::memory_order_acquire);
        }
    }
}

}  // namespace infra::render_internal
