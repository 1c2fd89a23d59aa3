/*
 * Runs the worker pool against a generator whose bakes block until a test releases them, so a case
 * can put the pool in a known state before checking it. Jobs enter through Enqueue as key, ticket
 * and request, a worker calls the generator, and the finished bake comes back through TakeResult.
 * Several cases first occupy both workers and confirm it with WaitStarted, since only then is a
 * further job known to be queued. In the gated cases the pool is declared after the generator and
 * so destroyed before it, which keeps alive the object that the bakes point to.
 */
#include "infra/render/stone_cache/stone_worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using application::StoneBake;
using application::StoneRequest;
using infra::render_internal::StoneWorkerPool;

// A generator whose bakes wait at a gate per page until the test opens it.
// The page is the request's page index; bakes record when they start and end.
class GatedGenerator {
public:
    // The returned function captures this, so the generator must outlive the pool that calls it.
    StoneWorkerPool::Generate Function() {
        return [this](const StoneRequest& request) {
            const int page = request.pageIndex;
            std::unique_lock lock(mutex_);
            started_[page] += 1;
            changed_.notify_all();
            // Waiting releases the mutex, so two bakes can be held at once while the test still
            // reads the counters. A page opened beforehand passes straight through.
            changed_.wait(lock, [&] { return open_.count(page) != 0 || openAll_; });
            finished_[page] += 1;
            changed_.notify_all();
            StoneBake bake;
            bake.ok = true;
            // The level is echoed so a test can tell which request made a bake: level 6 comes back
            // as blockCount 6.
            bake.blockCount = request.level;
            return bake;
        };
    }
    void Open(int page) {
        std::lock_guard lock(mutex_);
        open_[page] = true;
        changed_.notify_all();
    }
    void OpenAll() {
        std::lock_guard lock(mutex_);
        openAll_ = true;
        changed_.notify_all();
    }
    // Starts are counted over the generator's whole life, so a count of 2 waits for two bakes of
    // the same page, running together or not.
    void WaitStarted(int page, int count = 1) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return started_[page] >= count; });
    }
    // The count rises before the bake function returns, so the pool may not hold the result yet
    // when this wakes.
    void WaitFinished(int page) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return finished_[page] >= 1; });
    }
    // Waits a moment for the page to start; true when it did.
    bool StartsSoon(int page) {
        std::unique_lock lock(mutex_);
        // A false answer costs the full 200 ms and only shows that the page did not start within
        // that time.
        return changed_.wait_for(lock, std::chrono::milliseconds(200), [&] { return started_[page] >= 1; });
    }
    int Started(int page) {
        std::lock_guard lock(mutex_);
        return started_[page];
    }
    int Finished(int page) {
        std::lock_guard lock(mutex_);
        return finished_[page];
    }

private:
    // Guards the three maps and openAll_. The readers need it too, because operator[] inserts a
    // zero for a page not seen before.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<int, int> started_;
    std::map<int, int> finished_;
    std::map<int, bool> open_;
    bool openAll_ = false;
};

StoneRequest Page(int page, int level = 0) {
    StoneRequest request;
    request.pageIndex = page;
    request.level = level;
    return request;
}

void WaitIdle(const StoneWorkerPool& pool) {
    while (pool.Busy()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Polls without a time limit, so call it only when a result is sure to come.
StoneWorkerPool::Result TakeOne(StoneWorkerPool& pool) {
    StoneWorkerPool::Result result;
    while (!pool.TakeResult(result)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return result;
}

TEST(StoneWorkerPool, StopWaitsForTheRunningBakeAndDropsItsResult) {
    GatedGenerator generator;
    StoneWorkerPool pool(generator.Function());
    ASSERT_TRUE(pool.Enqueue(1, 1, Page(1)));
    generator.WaitStarted(1);
    std::atomic<bool> finishedWhenStopReturned{false};
    // Stop blocks until the running bake ends, and that bake needs this thread to open its gate,
    // so Stop has to run on a thread of its own.
    std::thread stopper([&] {
        pool.Stop();
        finishedWhenStopReturned = generator.Finished(1) == 1;
    });
    // Stop has set the stopped flag once no job is accepted any more.
    while (pool.CanEnqueue()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The gate opens only after Stop has begun, so the bake surely ends in a stopped pool and its
    // result must be dropped.
    generator.Open(1);
    stopper.join();
    EXPECT_TRUE(finishedWhenStopReturned);
    StoneWorkerPool::Result result;
    EXPECT_FALSE(pool.TakeResult(result));
    EXPECT_FALSE(pool.Busy());
    EXPECT_FALSE(pool.Enqueue(2, 2, Page(2)));
    pool.Stop();  // a second Stop is harmless
}

TEST(StoneWorkerPool, RetainNothingEmptiesTheQueuesAndDropsRunningResults) {
    GatedGenerator generator;
    StoneWorkerPool pool(generator.Function());
    ASSERT_TRUE(pool.Enqueue(1, 1, Page(1)));
    ASSERT_TRUE(pool.Enqueue(2, 2, Page(2)));
    generator.WaitStarted(1);
    generator.WaitStarted(2);
    ASSERT_TRUE(pool.Enqueue(3, 3, Page(3)));  // both workers busy: it waits
    // The set lists the keys to keep. Empty, it removes queued job 3 and marks the bakes of 1 and
    // 2, still held at the gate, to be dropped when they end.
    pool.Retain({});
    generator.OpenAll();
    WaitIdle(pool);
    StoneWorkerPool::Result result;
    EXPECT_FALSE(pool.TakeResult(result));
    EXPECT_EQ(generator.Started(3), 0);
}

TEST(StoneWorkerPool, ANewerTicketSupersedesTheOlderJob) {
    // Both tickets running: the older bake's result is dropped when it ends.
    {
        GatedGenerator generator;
        StoneWorkerPool pool(generator.Function());
        ASSERT_TRUE(pool.Enqueue(1, 5, Page(1, 5)));
        ASSERT_TRUE(pool.Enqueue(1, 6, Page(1, 6)));
        // With the gate shut, two starts of page 1 prove that tickets 5 and 6 are both running.
        generator.WaitStarted(1, 2);
        generator.OpenAll();
        const StoneWorkerPool::Result result = TakeOne(pool);
        EXPECT_EQ(result.ticket, 6u);
        EXPECT_EQ(result.bake.blockCount, 6);
        WaitIdle(pool);
        StoneWorkerPool::Result more;
        EXPECT_FALSE(pool.TakeResult(more));
    }
    // The older ticket still queued: Retain removes it before it runs.
    {
        GatedGenerator generator;
        StoneWorkerPool pool(generator.Function());
        ASSERT_TRUE(pool.Enqueue(10, 1, Page(10)));
        ASSERT_TRUE(pool.Enqueue(11, 2, Page(11)));
        generator.WaitStarted(10);
        generator.WaitStarted(11);
        ASSERT_TRUE(pool.Enqueue(1, 5, Page(1, 5)));
        ASSERT_TRUE(pool.Enqueue(1, 6, Page(1, 6)));
        // Retain takes keys, not tickets: key 1 is kept, yet of its queued tickets 5 and 6 only 6
        // survives.
        pool.Retain({1, 10, 11});
        generator.OpenAll();
        std::vector<uint64_t> tickets;
        for (int i = 0; i < 3; ++i) tickets.push_back(TakeOne(pool).ticket);
        WaitIdle(pool);
        // Two workers may finish in either order, so the tickets are sorted before they are
        // compared.
        std::sort(tickets.begin(), tickets.end());
        EXPECT_EQ(tickets, (std::vector<uint64_t>{1, 2, 6}));
        EXPECT_EQ(generator.Started(1), 1);
    }
}

TEST(StoneWorkerPool, AWaitingResultHoldsBackASecondBake) {
    GatedGenerator generator;
    StoneWorkerPool pool(generator.Function());
    ASSERT_TRUE(pool.Enqueue(1, 1, Page(1)));
    ASSERT_TRUE(pool.Enqueue(2, 2, Page(2)));
    generator.WaitStarted(1);
    generator.WaitStarted(2);
    ASSERT_TRUE(pool.Enqueue(3, 3, Page(3)));
    // Opened in advance so that page 3 can end as soon as a worker takes it; a start is recorded
    // before the gate, so this does not hide one.
    generator.Open(3);
    generator.Open(2);
    generator.WaitFinished(2);
    // One result waits and one bake runs: the free worker leaves page 3 queued.
    EXPECT_FALSE(generator.StartsSoon(3));
    // Taking the waiting result makes room, and the next line then sees page 3 start.
    EXPECT_EQ(TakeOne(pool).key, 2u);
    generator.WaitStarted(3);
    generator.Open(1);
    std::vector<uint64_t> keys{TakeOne(pool).key, TakeOne(pool).key};
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<uint64_t>{1, 3}));
}

TEST(StoneWorkerPool, RefusesANinthQueuedJob) {
    GatedGenerator generator;
    StoneWorkerPool pool(generator.Function());
    ASSERT_TRUE(pool.Enqueue(100, 1, Page(100)));
    ASSERT_TRUE(pool.Enqueue(101, 2, Page(101)));
    generator.WaitStarted(100);
    generator.WaitStarted(101);
    // Two jobs run and these eight fill the queue, with tickets 11 to 18.
    for (uint64_t key = 1; key <= 8; ++key) EXPECT_TRUE(pool.Enqueue(key, 10 + key, Page(int(key)))) << key;
    EXPECT_FALSE(pool.CanEnqueue());
    EXPECT_FALSE(pool.Enqueue(9, 20, Page(9)));
    // The two running bakes would otherwise stay at the gate while the pool is being destroyed.
    generator.OpenAll();
}

TEST(StoneWorkerPool, GeneratorExceptionsBecomeFailedBakes) {
    StoneWorkerPool pool([](const StoneRequest& request) -> StoneBake {
        // A standard exception passes on its own text, while the thrown int has none and gets the
        // fixed message.
        if (request.pageIndex == 1) throw std::runtime_error("x");
        throw 7;
    });
    ASSERT_TRUE(pool.Enqueue(1, 1, Page(1)));
    ASSERT_TRUE(pool.Enqueue(2, 2, Page(2)));
    std::map<uint64_t, StoneBake> bakes;
    for (int i = 0; i < 2; ++i) {
        StoneWorkerPool::Result result = TakeOne(pool);
        bakes[result.key] = std::move(result.bake);
    }
    EXPECT_FALSE(bakes[1].ok);
    EXPECT_EQ(bakes[1].error, "x");
    EXPECT_FALSE(bakes[2].ok);
    EXPECT_EQ(bakes[2].error, "Stone generation failed.");
}

}  // namespace
