#pragma once

// Packets no honest client sends: random bytes, and truncated, overlong and
// corrupted forms of a valid packet of every wire id.

#include <cstdint>
#include <random>
#include <vector>

namespace bots {

using Packet = std::vector<uint8_t>;

// One well-formed packet of each message the codec encodes (every kind of
// the message variant, compact snapshots and their fragments), and for the
// content-transfer ids, which the game codec does not encode, a plausible header.
std::vector<Packet> SamplePackets();

enum class Malformation : uint8_t {
    RandomBytes,  // any length up to a few kilobytes, any first byte
    Truncated,    // a strict prefix of a sample, at least its id
    Overlong,     // a sample with bytes appended, some past the server's packet cap
    Corrupted,    // a sample with a few bytes replaced
    BareId,       // a wire id alone, or with a payload of a typical length
};
inline constexpr int kMalformations = 5;

Packet MakeMalformedPacket(Malformation kind, const std::vector<Packet>& samples, std::mt19937& random);

}  // namespace bots
