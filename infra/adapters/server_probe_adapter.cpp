/*
 * Probes servers by opening ENet connections and timing their acceptance, away from the caller's
 * thread. Begin parses the texts into a job, answers the unusable ones at once and leaves the rest
 * to Run, which calls the probe routine without holding the lock. Reports return through
 * QueueLocked into a queue that Poll drains. One mutex guards the current and pending jobs, the
 * reported flags and the queue; the cancelled flag is atomic because the routine reads it outside
 * that lock. A newer Begin cancels the round before it, whose late reports are then dropped.
 */
#include "infra/adapters/server_probe_adapter.h"

#include <enet/enet.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace infra::adapters {

namespace {

using application::client::ServerProbeResult;
using Clock = std::chrono::steady_clock;

constexpr auto kRoundLength = std::chrono::seconds(2);
// The longest one service call blocks, and so about how late the loop notices a cancellation or
// the deadline.
constexpr enet_uint32 kServiceWaitMs = 20;
constexpr auto kResolveSlice = std::chrono::milliseconds(20);
constexpr size_t kChannels = 3;
constexpr size_t kMaxPortDigits = 5;

}  // namespace

// Named, as the adapter's state that holds it is: a type of the nameless
// namespace would make that state a different type in every file.
namespace server_probe_parts {

struct ProbeJob {
    uint64_t requestId = 0;
    std::vector<ServerProbeTarget> targets;
    // Indexed by position in the request, not in targets, which leaves out texts that failed to
    // parse.
    std::vector<bool> reported;  // one per text of the request
    std::atomic<bool> cancelled{false};
};

}  // namespace server_probe_parts

namespace {

using server_probe_parts::ProbeJob;

// One lookup handed to a thread of its own, so that the round can walk away
// from it; whoever finishes last frees it.
struct Lookup {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool resolved = false;
    uint32_t address = 0;
};

bool ResolveWithEnet(const std::string& host, uint32_t& address) {
    ENetAddress resolved{};
    if (enet_address_set_host(&resolved, host.c_str()) != 0) return false;
    address = resolved.host;
    return true;
}

// Numeric addresses never block; names may, for as long as the system's
// resolver likes.
std::optional<uint32_t> Resolve(const std::string& host, const std::atomic<bool>& cancelled,
                                const HostResolver& resolve) {
    ENetAddress numeric{};
    if (enet_address_set_host_ip(&numeric, host.c_str()) == 0) return numeric.host;
    // The detached thread may outlive this call, so it shares ownership of the lookup and holds
    // its own copies of host and resolve instead of the caller's references.
    auto lookup = std::make_shared<Lookup>();
    std::thread([lookup, host, resolve] {
        uint32_t address = 0;
        bool resolved = false;
        // An exception that left the thread function would end the whole process.
        try {
            resolved = resolve(host, address);
        } catch (...) {
            resolved = false;
        }
        std::lock_guard lock(lookup->mutex);
        lookup->resolved = resolved;
        lookup->address = address;
        lookup->finished = true;
        lookup->done.notify_all();
    }).detach();
    std::unique_lock lock(lookup->mutex);
    // Testing finished under the lock covers a lookup that completes before the wait begins, as
    // well as spurious wakeups. The timed wait releases the lock and returns after about 20 ms at
    // the latest to look at cancelled again.
    while (!lookup->finished) {
        if (cancelled.load()) return std::nullopt;
        lookup->done.wait_for(lock, kResolveSlice);
    }
    if (!lookup->resolved) return std::nullopt;
    return lookup->address;
}

}  // namespace

std::optional<ServerProbeTarget> ParseProbeTarget(uint64_t index, const std::string& text) {
    // The last colon splits the text, so "::1:80" gives host "::1" and port 80.
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return std::nullopt;
    const std::string digits = text.substr(colon + 1);
    // Five digits reach 99999 at most, so the sum below cannot overflow; "70000" passes here and
    // fails the 65535 test.
    if (digits.empty() || digits.size() > kMaxPortDigits) return std::nullopt;
    uint32_t port = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        port = port * 10 + static_cast<uint32_t>(c - '0');
    }
    if (port == 0 || port > 65535) return std::nullopt;
    return ServerProbeTarget{index, text.substr(0, colon), static_cast<uint16_t>(port)};
}

void ProbeServersWithEnet(const std::vector<ServerProbeTarget>& targets,
                          const std::atomic<bool>& cancelled, const ProbeReport& report) {
    ProbeServersWithResolver(targets, cancelled, report, ResolveWithEnet);
}

void ProbeServersWithResolver(const std::vector<ServerProbeTarget>& targets,
                              const std::atomic<bool>& cancelled, const ProbeReport& report,
                              const HostResolver& resolve) {
    // An empty list returns before ENet is initialized. Once initialization has succeeded, each
    // way out must call enet_deinitialize.
    if (targets.empty() || enet_initialize() != 0) return;

    struct Resolved {
        uint64_t index = 0;
        ENetAddress address{};
    };
    std::vector<Resolved> resolved;
    for (const ServerProbeTarget& target : targets) {
        // Names are resolved one after another, before the round's clock starts, so a slow one
        // delays the connections but does not shorten their two seconds.
        if (cancelled.load()) break;
        const std::optional<uint32_t> address = Resolve(target.host, cancelled, resolve);
        if (!address) continue;
        Resolved entry;
        entry.index = target.index;
        entry.address.host = *address;
        entry.address.port = target.port;
        resolved.push_back(entry);
    }

    ENetHost* host = nullptr;
    if (!cancelled.load() && !resolved.empty()) {
        // The null address makes a host that accepts no incoming connections, with one peer slot
        // for each resolved target.
        host = enet_host_create(nullptr, resolved.size(), kChannels, 0, 0);
    }
    if (host == nullptr) {
        enet_deinitialize();
        return;
    }
    // ENet peers must use the same compressor to read each other's packets, so this has to match
    // the servers' setting.
    enet_host_compress_with_range_coder(host);

    struct Connection {
        uint64_t index = 0;
        ENetPeer* peer = nullptr;
        bool answered = false;
    };
    std::vector<Connection> connections;
    for (const Resolved& entry : resolved) {
        if (ENetPeer* peer = enet_host_connect(host, &entry.address, kChannels, 0)) {
            connections.push_back({entry.index, peer, false});
        }
    }

    // The connection requests leave with the first service below, so the
    // wait for a connection's acceptance is its handshake's round trip.
    const Clock::time_point sent = Clock::now();
    const Clock::time_point deadline = sent + kRoundLength;
    // Counts connections without an answer, which lets the round end before the deadline once it
    // reaches zero.
    size_t waiting = connections.size();
    while (waiting > 0 && !cancelled.load() && Clock::now() < deadline) {
        ENetEvent event{};
        const int serviced = enet_host_service(host, &event, kServiceWaitMs);
        if (serviced < 0) break;
        if (serviced == 0) continue;
        // A received packet belongs to the caller, so it is freed before the checks below can skip
        // the event.
        if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
        Connection* connection = nullptr;
        for (Connection& c : connections) {
            // Skipping answered connections keeps a later event of the same peer from lowering
            // waiting twice.
            if (c.peer == event.peer && !c.answered) connection = &c;
        }
        if (connection == nullptr) continue;
        if (event.type == ENET_EVENT_TYPE_CONNECT) {
            // ENet measures its peers' round trip from acknowledgements only,
            // and an accepted connection has had none yet.
            std::optional<uint32_t> roundTrip;
            if (event.peer->lastReceiveTime != 0) {
                roundTrip = event.peer->roundTripTime;
            } else {
                roundTrip = static_cast<uint32_t>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count());
            }
            connection->answered = true;
            --waiting;
            report(connection->index, true, roundTrip);
            // Tells the server at once and resets the peer; ENet raises no disconnect event here
            // for this call.
            enet_peer_disconnect_now(event.peer, 0);
        } else if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
            connection->answered = true;
            --waiting;
            report(connection->index, false, std::nullopt);
        }
    }
    for (Connection& c : connections) {
        if (!c.answered) enet_peer_reset(c.peer);
    }
    enet_host_destroy(host);
    enet_deinitialize();
}

struct ServerProbeAdapter::Impl {
    ProbeRoutine probe;
    std::mutex mutex;
    std::condition_variable wake;
    std::thread worker;
    bool stopping = false;
    std::shared_ptr<ProbeJob> current;
    std::shared_ptr<ProbeJob> pending;
    std::deque<ServerProbeResult> results;

    // Under the lock: queues the one result an index of the current round gets.
    void QueueLocked(const std::shared_ptr<ProbeJob>& job, uint64_t index, bool reachable,
                     std::optional<uint32_t> roundTripMs) {
        // A report counts only while its job is current and not cancelled, and the first one for
        // an index wins. This lets Run sweep over all targets without overwriting answers already
        // queued.
        if (job != current || job->cancelled.load() || index >= job->reported.size() ||
            job->reported[index]) {
            return;
        }
        job->reported[index] = true;
        results.push_back({job->requestId, index, reachable, reachable ? roundTripMs : std::nullopt});
    }

    void Run() {
        for (;;) {
            std::shared_ptr<ProbeJob> job;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return stopping || pending != nullptr; });
                // Stopping is tested before pending, so a job still waiting at shutdown is not
                // started.
                if (stopping) return;
                job = std::move(pending);
                pending.reset();
            }
            // The captured job keeps the round alive and identifies it, so QueueLocked can tell a
            // stale report from a current one.
            const ProbeReport report = [this, job](uint64_t index, bool reachable,
                                                   std::optional<uint32_t> roundTripMs) {
                std::lock_guard lock(mutex);
                QueueLocked(job, index, reachable, roundTripMs);
            };
            try {
                probe(job->targets, job->cancelled, report);
            } catch (...) {
                // A failed probe leaves its targets to the unreachable sweep below.
            }
            // With targets 0, 1 and 2 of which only 1 was reported, this queues 0 and 2 as
            // unreachable and the call for 1 is ignored.
            std::lock_guard lock(mutex);
            for (const ServerProbeTarget& target : job->targets) {
                QueueLocked(job, target.index, false, std::nullopt);
            }
        }
    }
};

ServerProbeAdapter::ServerProbeAdapter(ProbeRoutine probe) : impl_(std::make_shared<Impl>()) {
    impl_->probe = std::move(probe);
}

ServerProbeAdapter::~ServerProbeAdapter() {
    {
        // The lock must be released before the join: the worker needs the same mutex to leave its
        // wait or to finish its sweep.
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
        if (impl_->current) impl_->current->cancelled.store(true);
        if (impl_->pending) impl_->pending->cancelled.store(true);
    }
    impl_->wake.notify_all();
    if (impl_->worker.joinable()) impl_->worker.join();
}

void ServerProbeAdapter::Begin(uint64_t requestId, const std::vector<std::string>& addresses) {
    auto job = std::make_shared<ProbeJob>();
    job->requestId = requestId;
    job->reported.assign(addresses.size(), false);
    std::vector<uint64_t> invalid;
    for (uint64_t index = 0; index < addresses.size(); ++index) {
        std::optional<ServerProbeTarget> target;
        // Texts after the 32nd valid target are not parsed. Of 40 valid addresses, indices 32 to
        // 39 are reported unreachable without a probe.
        if (job->targets.size() < kMaxProbeTargets) target = ParseProbeTarget(index, addresses[index]);
        if (target) {
            job->targets.push_back(std::move(*target));
        } else {
            invalid.push_back(index);
        }
    }

    std::lock_guard lock(impl_->mutex);
    if (impl_->current) impl_->current->cancelled.store(true);
    impl_->results.clear();
    // Must precede the QueueLocked calls, which drop results for a job that is not current.
    impl_->current = job;
    for (const uint64_t index : invalid) impl_->QueueLocked(job, index, false, std::nullopt);
    if (job->targets.empty()) {
        // Removes an older round that the worker has not picked up yet; with nothing to probe, no
        // thread is started.
        impl_->pending.reset();
        return;
    }
    impl_->pending = job;
    // The thread starts with the first round that has targets and serves later ones too. A raw
    // pointer is enough because the destructor joins the thread before releasing its state.
    if (!impl_->worker.joinable()) impl_->worker = std::thread([impl = impl_.get()] { impl->Run(); });
    impl_->wake.notify_all();
}

void ServerProbeAdapter::Cancel() {
    std::lock_guard lock(impl_->mutex);
    if (impl_->current) impl_->current->cancelled.store(true);
    // With no current job, reports still on their way fail the test in QueueLocked. The worker
    // itself stays for the next Begin.
    impl_->current.reset();
    impl_->pending.reset();
    impl_->results.clear();
}

std::optional<application::client::ServerProbeResult> ServerProbeAdapter::Poll() {
    std::lock_guard lock(impl_->mutex);
    if (impl_->results.empty()) return std::nullopt;
    ServerProbeResult result = impl_->results.front();
    impl_->results.pop_front();
    return result;
}

}  // namespace infra::adapters
