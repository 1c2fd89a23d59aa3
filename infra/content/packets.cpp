/*
 * Builds and parses the four packets that share the fixed header. All encoders go through one
 * header writer, whose empty result signals an invalid hash, and the chunk encoder appends its
 * data to that. Decoders test pointer and length first, because the header reader takes its bytes
 * without checking, then the kind, and judge the hash after copying it out.
 */
#include "infra/content/packets.h"

#include <utility>

#include "application/byte_io.h"
#include "infra/content/hash.h"
#include "infra/content/manifest.h"

namespace infra::content {
namespace {

// Writes the header, or nothing for an invalid hash.
std::vector<std::uint8_t> Header(std::uint8_t kind, std::uint32_t serial, std::uint32_t offset,
                                 const std::string& hash) {
  if (!ValidHash(hash)) return {};
  std::vector<std::uint8_t> out;
  // The fields take 1 + 4 + 4 + 64 = 73 bytes, and ReadHeader must read them in the same order and
  // widths.
  out.reserve(kPacketHeaderSize);
  application::ByteWriter writer(out);
  writer.U8(kind);
  writer.U32(serial);
  writer.U32(offset);
  writer.Text(hash);
  return out;
}

// Plain values as received: neither the kind nor the hash has been judged yet.
struct HeaderFields {
  std::uint8_t kind = 0;
  std::uint32_t serial = 0;
  std::uint32_t offset = 0;
  std::string hash;
};

// The caller has checked that at least the 73 header bytes are there.
HeaderFields ReadHeader(const std::uint8_t* data) {
  application::ByteReader reader(data, kPacketHeaderSize);
  HeaderFields fields;
  fields.kind = reader.U8();
  fields.serial = reader.U32();
  fields.offset = reader.U32();
  // Copies 64 bytes whatever they contain, so each decoder still has to pass the hash through
  // ValidHash.
  fields.hash.assign(reinterpret_cast<const char*>(reader.Take(kHashLength)), kHashLength);
  return fields;
}

// Accepted and verified packets differ only in their kind. Neither needs an offset, so a value
// other than the 0 written by the encoders is refused.
bool DecodeConfirmation(std::uint8_t kind, const std::uint8_t* data, std::size_t length,
                        std::uint32_t& serial, std::string& hash) {
  if (data == nullptr || length != kPacketHeaderSize) return false;
  HeaderFields fields = ReadHeader(data);
  if (fields.kind != kind || fields.offset != 0) return false;
  serial = fields.serial;
  hash = std::move(fields.hash);
  return ValidHash(hash);
}

}  // namespace

std::vector<std::uint8_t> EncodeAccepted(std::uint32_t serial, const std::string& hash) {
  return Header(kAcceptedKind, serial, 0, hash);
}

std::vector<std::uint8_t> EncodeVerified(std::uint32_t serial, const std::string& hash) {
  return Header(kVerifiedKind, serial, 0, hash);
}

std::vector<std::uint8_t> EncodeRequest(const Request& request) {
  return Header(kRequestKind, request.serial, request.offset, request.sha256);
}

std::vector<std::uint8_t> EncodeChunk(const Chunk& chunk) {
  if (chunk.bytes.empty() || chunk.bytes.size() > kMaxChunkData) return {};
  std::vector<std::uint8_t> out = Header(kChunkKind, chunk.serial, chunk.offset, chunk.sha256);
  // Header gives nothing for an invalid hash; without this test the data would go out with no
  // header in front.
  if (out.size() != kPacketHeaderSize) return {};
  out.insert(out.end(), chunk.bytes.begin(), chunk.bytes.end());
  return out;
}

bool DecodeAccepted(const std::uint8_t* data, std::size_t length, std::uint32_t& serial,
                    std::string& hash) {
  return DecodeConfirmation(kAcceptedKind, data, length, serial, hash);
}

bool DecodeVerified(const std::uint8_t* data, std::size_t length, std::uint32_t& serial,
                    std::string& hash) {
  return DecodeConfirmation(kVerifiedKind, data, length, serial, hash);
}

bool DecodeRequest(const std::uint8_t* data, std::size_t length, Request& request) {
  if (data == nullptr || length != kPacketHeaderSize) return false;
  HeaderFields fields = ReadHeader(data);
  if (fields.kind != kRequestKind) return false;
  request.serial = fields.serial;
  request.offset = fields.offset;
  request.sha256 = std::move(fields.hash);
  // An offset equal to the largest blob size still passes here. The real blob size is unknown at
  // this point, so the user of the request must compare the two, as ServerTransfer::Receive does.
  return ValidHash(request.sha256) && request.offset <= kMaxBlobSize;
}

bool DecodeChunk(const std::uint8_t* data, std::size_t length, Chunk& chunk) {
  // Valid lengths run from 74 to 16,457 bytes: the header and 1 to 16,384 bytes of data.
  if (data == nullptr || length <= kPacketHeaderSize || length > kPacketHeaderSize + kMaxChunkData) {
    return false;
  }
  HeaderFields fields = ReadHeader(data);
  if (fields.kind != kChunkKind) return false;
  chunk.serial = fields.serial;
  chunk.offset = fields.offset;
  chunk.sha256 = std::move(fields.hash);
  // At least 1 after the length check, so offset 16,777,215 with one byte is the last position
  // that passes, and offset 16,777,216 always fails.
  const std::size_t size = length - kPacketHeaderSize;
  // The chunk must end inside the largest possible blob; the subtraction cannot
  // wrap because the offset is checked first.
  if (!ValidHash(chunk.sha256) || chunk.offset > kMaxBlobSize || kMaxBlobSize - chunk.offset < size) {
    return false;
  }
  chunk.bytes.assign(data + kPacketHeaderSize, data + length);
  return true;
}

}  // namespace infra::content
