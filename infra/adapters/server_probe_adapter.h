#pragma once

// Probes a list of game servers for reachability and round-trip time on one
// worker thread. A round holds at most 32 addresses and lasts about 2 s once
// its connections are started; results are drained through Poll.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "application/client/session/server_probe_port.h"

namespace infra::adapters {

struct ServerProbeTarget {
    uint64_t index = 0;  // position of the text in the list given to Begin
    std::string host;    // the text before the last colon
    uint16_t port = 0;
};

using ProbeReport = std::function<void(uint64_t index, bool reachable, std::optional<uint32_t> roundTripMs)>;
using ProbeRoutine = std::function<void(const std::vector<ServerProbeTarget>& targets,
                                        const std::atomic<bool>& cancelled, const ProbeReport& report)>;
// Turns a host name or numeric address into an IPv4 address in network byte
// order, as ENet keeps it; false when it does not resolve. May block.
using HostResolver = std::function<bool(const std::string& host, uint32_t& address)>;

inline constexpr size_t kMaxProbeTargets = 32;

// The parsed target of "host:port", or nothing for a text that is not one.
std::optional<ServerProbeTarget> ParseProbeTarget(uint64_t index, const std::string& text);

// Connects to every target at once over one ENet host and reports each one
// that accepts (with ENet's round-trip time when it has one, else the
// milliseconds its connection took to be accepted) or refuses within 2 s. Targets that stay silent or do not resolve are not reported.
void ProbeServersWithEnet(const std::vector<ServerProbeTarget>& targets,
                          const std::atomic<bool>& cancelled, const ProbeReport& report);
// The same with a resolver of the caller's choosing. A slow resolution never
// holds up a cancellation: each lookup runs on a thread of its own that is
// abandoned when the round is cancelled.
void ProbeServersWithResolver(const std::vector<ServerProbeTarget>& targets,
                              const std::atomic<bool>& cancelled, const ProbeReport& report,
                              const HostResolver& resolve);

class ServerProbeAdapter final : public application::client::ServerProbePort {
public:
    explicit ServerProbeAdapter(ProbeRoutine probe);
    ~ServerProbeAdapter() override;
    ServerProbeAdapter(const ServerProbeAdapter&) = delete;
    ServerProbeAdapter& operator=(const ServerProbeAdapter&) = delete;

    void Begin(uint64_t requestId, const std::vector<std::string>& addresses) override;
    void Cancel() override;
    std::optional<application::client::ServerProbeResult> Poll() override;

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace infra::adapters
