/*
 * Runs a bake function on two low-priority threads and hands finished bakes back to the owner.
 * Enqueue records the key's newest ticket beside the job, a worker takes jobs in order and bakes
 * with the lock released, and TakeResult collects the outcome. Queued work, results and tickets
 * share one mutex. Cancelling means removing or replacing a ticket: a running bake is not
 * interrupted, its result is just not kept.
 */
#include "infra/render/stone_cache/stone_worker_pool.h"

#include <array>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "infra/content/thread_priority.h"

namespace infra::render_internal {

struct StoneWorkerPool::Impl {
    struct Job {
        std::uint64_t key = 0;
        std::uint64_t ticket = 0;
        application::StoneRequest request;
    };

    explicit Impl(Generate function) : generate(std::move(function)) {}

    void Run();
    // The caller must hold the mutex.
    bool Current(std::uint64_t key, std::uint64_t ticket) const {
        const auto found = tickets.find(key);
        return found != tickets.end() && found->second == ticket;
    }

    Generate generate;
    std::deque<Job> jobs;
    std::deque<Result> results;
    std::map<std::uint64_t, std::uint64_t> tickets;
    mutable std::mutex mutex;
    std::condition_variable wake;
    std::array<std::thread, 2> workers;
    // Bakes running now; together with the untaken results it limits how many finished images can
    // pile up.
    std::uint32_t active = 0;
    bool stopped = false;
};

void StoneWorkerPool::Impl::Run() {
    content::LowerThreadPriority();
    std::unique_lock lock(mutex);
    // A worker starts only if running bakes and untaken results together are at most one, so they
    // do not exceed two. With one bake running and one result waiting, the next job waits until
    // TakeResult makes room.
    for (;;) {
        // A result the main thread has not taken holds back a second bake.
        wake.wait(lock, [this] { return stopped || (!jobs.empty() && results.size() + active <= 1); });
        if (stopped) return;
        Job job = std::move(jobs.front());
        jobs.pop_front();
        ++active;
        lock.unlock();

        application::StoneBake bake;
        // An exception leaving a thread function would end the process, so it travels as an error
        // text in the bake.
        try {
            bake = generate(job.request);
        } catch (const std::exception& error) {
            bake = application::StoneBake{};
            bake.error = error.what();
        } catch (...) {
            bake = application::StoneBake{};
            bake.error = "Stone generation failed.";
        }

        lock.lock();
        // The count drops and the result appears under one lock, so Busy cannot report idle in
        // between.
        --active;
        if (!stopped && Current(job.key, job.ticket)) {
            results.push_back({job.key, job.ticket, std::move(bake)});
        }
        lock.unlock();
        wake.notify_all();
        // The bake and the request go with no lock held.
        bake = application::StoneBake{};
        job = Job{};
        lock.lock();
    }
}

StoneWorkerPool::StoneWorkerPool(Generate generate) : impl_(std::make_unique<Impl>(std::move(generate))) {
    try {
        for (std::thread& worker : impl_->workers) worker = std::thread([impl = impl_.get()] { impl->Run(); });
    } catch (...) {
        // If the second thread fails to start, the first must be joined, since destroying a
        // joinable std::thread terminates the program.
        Stop();
        throw;
    }
}

StoneWorkerPool::~StoneWorkerPool() { Stop(); }

bool StoneWorkerPool::Enqueue(std::uint64_t key, std::uint64_t ticket, application::StoneRequest request) {
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->stopped || impl_->jobs.size() >= kMaxStoneJobs) return false;
        // A newer ticket makes an older job of the same key stale, even one already running.
        impl_->tickets[key] = ticket;
        impl_->jobs.push_back({key, ticket, std::move(request)});
    }
    impl_->wake.notify_one();
    return true;
}

bool StoneWorkerPool::CanEnqueue() const {
    // Workers only shorten the queue, so a yes holds until the next Enqueue or Stop.
    std::lock_guard lock(impl_->mutex);
    return !impl_->stopped && impl_->jobs.size() < kMaxStoneJobs;
}

bool StoneWorkerPool::TakeResult(Result& result) {
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->results.empty()) return false;
        result = std::move(impl_->results.front());
        impl_->results.pop_front();
        // A newer submission of the key keeps its own ticket.
        if (impl_->Current(result.key, result.ticket)) impl_->tickets.erase(result.key);
    }
    impl_->wake.notify_all();
    return true;
}

bool StoneWorkerPool::Busy() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->active != 0 || !impl_->jobs.empty() || !impl_->results.empty();
}

void StoneWorkerPool::Retain(const std::set<std::uint64_t>& keep) {
    {
        std::lock_guard lock(impl_->mutex);
        // Tickets go first, because jobs and results are then judged by them.
        std::erase_if(impl_->tickets, [&](const auto& entry) { return keep.count(entry.first) == 0; });
        std::erase_if(impl_->jobs, [&](const Impl::Job& job) { return !impl_->Current(job.key, job.ticket); });
        std::erase_if(impl_->results, [&](const Result& result) { return !impl_->Current(result.key, result.ticket); });
    }
    impl_->wake.notify_all();
}

void StoneWorkerPool::Stop() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopped = true;
        impl_->jobs.clear();
        impl_->results.clear();
        impl_->tickets.clear();
    }
    impl_->wake.notify_all();
    for (std::thread& worker : impl_->workers) {
        // Threads already joined or not started are skipped, so Stop may run again from the
        // destructor.
        if (worker.joinable()) worker.join();
    }
}

}  // namespace infra::render_internal
