#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The fixed-layout content packets of the game connection. Kinds 25, 26, 34 and 35
// share a 73-byte header: kind, serial and offset (unsigned 32-bit little-endian)
// and the 64-character hash. Decoders take hostile bytes: a false result means the
// packet is dropped, and the outputs may then be partly written.
namespace infra::content {

inline constexpr std::uint8_t kCapabilityKind = 23;
inline constexpr std::uint8_t kRequestKind = 25;
inline constexpr std::uint8_t kChunkKind = 26;
inline constexpr std::uint8_t kVerifiedKind = 34;
inline constexpr std::uint8_t kAcceptedKind = 35;

inline constexpr std::size_t kPacketHeaderSize = 73;
inline constexpr std::size_t kMaxChunkData = 16'384;

struct Request {
  std::uint32_t serial = 0;
  std::uint32_t offset = 0;
  std::string sha256;
};

struct Chunk {
  std::uint32_t serial = 0;
  std::uint32_t offset = 0;
  std::string sha256;
  std::vector<std::uint8_t> bytes;
};

// Each encoder returns the whole packet, or empty for an invalid hash (or a chunk
// without data or with more than 16,384 bytes).
std::vector<std::uint8_t> EncodeAccepted(std::uint32_t serial, const std::string& hash);
std::vector<std::uint8_t> EncodeVerified(std::uint32_t serial, const std::string& hash);
std::vector<std::uint8_t> EncodeRequest(const Request& request);
std::vector<std::uint8_t> EncodeChunk(const Chunk& chunk);

bool DecodeAccepted(const std::uint8_t* data, std::size_t length, std::uint32_t& serial,
                    std::string& hash);
bool DecodeVerified(const std::uint8_t* data, std::size_t length, std::uint32_t& serial,
                    std::string& hash);
bool DecodeRequest(const std::uint8_t* data, std::size_t length, Request& request);
bool DecodeChunk(const std::uint8_t* data, std::size_t length, Chunk& chunk);

}  // namespace infra::content
