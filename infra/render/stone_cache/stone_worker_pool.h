#pragma once

// Stone pages baked off the main thread: two workers at below-normal
// priority, a bounded job queue and a result queue. A ticket per page key
// lets the caller supersede or withdraw work: a job or result whose ticket is
// no longer its key's is dropped. At most two finished-but-untaken results
// and running bakes exist together, so at most two pages' images wait in
// memory for the main thread. Every member but the workers' loop runs on the
// main thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <set>

#include "application/stone_records.h"

namespace infra::render_internal {

inline constexpr std::size_t kMaxStoneJobs = 8;

class StoneWorkerPool {
public:
    using Generate = std::function<application::StoneBake(const application::StoneRequest&)>;

    struct Result {
        std::uint64_t key = 0;
        std::uint64_t ticket = 0;
        application::StoneBake bake;
    };

    // Starts both workers; when a thread cannot start, stops the pool and
    // rethrows.
    explicit StoneWorkerPool(Generate generate);
    ~StoneWorkerPool();
    StoneWorkerPool(const StoneWorkerPool&) = delete;
    StoneWorkerPool& operator=(const StoneWorkerPool&) = delete;

    // False (the request is dropped) when stopped or when 8 jobs wait;
    // otherwise the ticket becomes the key's current one.
    bool Enqueue(std::uint64_t key, std::uint64_t ticket, application::StoneRequest request);
    // Whether an Enqueue right now would be accepted.
    bool CanEnqueue() const;
    // The oldest finished result, also one whose ticket has been superseded
    // since; the caller compares tickets. A matching ticket is forgotten.
    bool TakeResult(Result& result);
    // A bake running, a job queued or a result waiting.
    bool Busy() const;
    // Forgets every key outside `keep` and drops its jobs and results, and
    // those of superseded tickets.
    void Retain(const std::set<std::uint64_t>& keep);
    // Drops every job and result and joins both workers after their running
    // bakes, whose results are dropped. Later calls do nothing more.
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace infra::render_internal
