#pragma once

// Reachability and round-trip time of a list of game servers, measured off
// the caller's thread. Results are tagged with the caller's request id so
// that answers of an abandoned round can be told apart.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace application::client {

struct ServerProbeResult {
    uint64_t requestId = 0;
    uint64_t index = 0;  // position of the address text in the list given to Begin
    bool reachable = false;
    std::optional<uint32_t> roundTripMs;  // only for a reachable server whose time was known
};

class ServerProbePort {
public:
    virtual ~ServerProbePort() = default;

    // Starts a round over texts "host:port" and abandons the previous one;
    // every text gets exactly one result.
    virtual void Begin(uint64_t requestId, const std::vector<std::string>& addresses) = 0;
    // Abandons the current round and drops every queued result.
    virtual void Cancel() = 0;
    // The oldest queued result, never waiting for the network.
    virtual std::optional<ServerProbeResult> Poll() = 0;
};

}  // namespace application::client
