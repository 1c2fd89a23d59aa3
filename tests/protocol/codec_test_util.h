/*
 * Wraps the codec's encode and decode calls for tests that start from a valid packet, overwrite a
 * few bytes and check the verdict. The With helpers take the packet by value, so one sample can
 * seed many cases, and ExpectVerdicts runs the resulting table.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "infra/adapters/game_codec.h"

namespace zm_test {

using Bytes = std::vector<uint8_t>;

inline Bytes Encode(const application::NetworkMessage& m) {
    return infra::adapters::EncodeNetworkMessage(m);
}

inline std::optional<application::NetworkMessage> Decode(const Bytes& bytes) {
    application::NetworkMessage out;
    if (!infra::adapters::DecodeNetworkMessage(bytes.data(), bytes.size(), out)) {
        return std::nullopt;
    }
    return out;
}

// Gives nullopt both for a refused packet and for one that decodes to another alternative.
template <class T>
std::optional<T> DecodeAs(const Bytes& bytes) {
    const auto m = Decode(bytes);
    if (!m || !std::holds_alternative<T>(*m)) return std::nullopt;
    return std::get<T>(*m);
}

// Overwrites without growing the packet: at() throws once the offset runs past the end, so a wrong
// offset fails the test.
inline Bytes With(Bytes bytes, size_t offset, std::initializer_list<uint8_t> values) {
    for (uint8_t v : values) bytes.at(offset++) = v;
    return bytes;
}

// Low byte first: 0x1234 is stored as 0x34, 0x12.
inline Bytes WithU16(Bytes bytes, size_t offset, uint16_t v) {
    return With(std::move(bytes), offset, {uint8_t(v), uint8_t(v >> 8)});
}

inline Bytes WithF32(Bytes bytes, size_t offset, float v) {
    uint32_t bits = 0;
    // Copies the bit pattern, not the number: 1.0f is 0x3F800000 and is stored as 00 00 80 3F.
    std::memcpy(&bits, &v, 4);
    return With(std::move(bytes), offset,
                {uint8_t(bits), uint8_t(bits >> 8), uint8_t(bits >> 16), uint8_t(bits >> 24)});
}

// A packet and whether the decoder must accept it.
struct PacketCase {
    std::string label;
    Bytes bytes;
    bool accepted;
};

inline void ExpectVerdicts(const std::vector<PacketCase>& cases) {
    for (const PacketCase& c : cases) {
        // Slot 1234 lies outside the sixteen that the decoder accepts, so no decoded welcome can
        // be mistaken for the untouched seed.
        application::NetworkMessage out = application::MsgWelcome{1234};
        const bool ok = infra::adapters::DecodeNetworkMessage(c.bytes.data(), c.bytes.size(), out);
        EXPECT_EQ(ok, c.accepted) << c.label;
        if (!ok) {
            // Refused packets leave the caller's message as it was.
            ASSERT_TRUE(std::holds_alternative<application::MsgWelcome>(out)) << c.label;
            EXPECT_EQ(std::get<application::MsgWelcome>(out).slot, 1234u) << c.label;
        }
    }
}

}  // namespace zm_test
