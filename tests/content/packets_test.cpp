/*
 * Compares the encoders and decoders of the four content packets with bytes put together by hand.
 * Requests, chunks and the two confirmations share a header of 73 bytes: the kind, a serial and an
 * offset of four bytes each with the low byte first, and 64 hash characters. Only a chunk goes on
 * after it, with 1 to 16,384 data bytes. Encoders report a refusal with an empty vector, decoders
 * with false.
 */
#include "infra/content/packets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace infra::content;

const std::string kHash(64, 'c');

// Builds the header without the code under test and without checking the hash, so it can also
// produce packets the encoders refuse to write.
std::vector<std::uint8_t> HeaderBytes(std::uint8_t kind, std::uint32_t serial, std::uint32_t offset,
                                      const std::string& hash = kHash) {
  std::vector<std::uint8_t> out{kind};
  for (std::uint32_t v : {serial, offset}) {
    // Low byte first: 258 is 0x0102 and becomes 02 01 00 00.
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
  }
  out.insert(out.end(), hash.begin(), hash.end());
  return out;
}

// The length of the data is not stored anywhere in the packet; a decoder gets it from the packet
// size less the header.
std::vector<std::uint8_t> ChunkPacket(std::uint32_t offset, std::size_t data) {
  std::vector<std::uint8_t> packet = HeaderBytes(kChunkKind, 3, offset);
  packet.resize(packet.size() + data, 0x5a);
  return packet;
}

TEST(ContentPackets, RequestHasTheDocumentedBytes) {
  const std::string hash = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
  const std::vector<std::uint8_t> packet = EncodeRequest({1, 258, hash});
  std::vector<std::uint8_t> expected{25, 0x01, 0x00, 0x00, 0x00, 0x02, 0x01, 0x00, 0x00};
  expected.insert(expected.end(), hash.begin(), hash.end());
  EXPECT_EQ(packet, expected);

  Request decoded;
  ASSERT_TRUE(DecodeRequest(packet.data(), packet.size(), decoded));
  EXPECT_EQ(decoded.serial, 1u);
  EXPECT_EQ(decoded.offset, 258u);
  EXPECT_EQ(decoded.sha256, hash);
}

TEST(ContentPackets, EncodersRefuseInvalidHashes) {
  // One hash too short, one too long, one with an upper-case letter, one with a letter past f, one
  // of the right length ending in a space, and an empty one.
  const std::string bad[] = {std::string(63, 'a'), std::string(65, 'a'), "A" + std::string(63, 'a'),
                             "g" + std::string(63, 'a'), std::string(63, 'a') + " ", ""};
  for (const std::string& hash : bad) {
    EXPECT_TRUE(EncodeRequest({1, 0, hash}).empty()) << hash;
    EXPECT_TRUE(EncodeChunk({1, 0, hash, {1, 2, 3}}).empty()) << hash;
    EXPECT_TRUE(EncodeVerified(1, hash).empty()) << hash;
    EXPECT_TRUE(EncodeAccepted(1, hash).empty()) << hash;
  }
}

TEST(ContentPackets, DecodersRefuseBadHashCharacters) {
  // The zero character stays inside the string, because std::string keeps its own length. The
  // packet therefore still has its full size and only the character itself is wrong.
  for (char c : {'A', 'G', 'z', ' ', '\0'}) {
    std::string hash = kHash;
    hash[40] = c;
    std::uint32_t serial = 0;
    std::string out;
    Request request;
    Chunk chunk;
    const auto header = [&](std::uint8_t kind) { return HeaderBytes(kind, 1, 0, hash); };
    auto packet = header(kRequestKind);
    EXPECT_FALSE(DecodeRequest(packet.data(), packet.size(), request));
    packet = header(kVerifiedKind);
    EXPECT_FALSE(DecodeVerified(packet.data(), packet.size(), serial, out));
    packet = header(kAcceptedKind);
    EXPECT_FALSE(DecodeAccepted(packet.data(), packet.size(), serial, out));
    packet = header(kChunkKind);
    // A chunk without data is refused for that reason alone, so one byte is added to make the hash
    // the only fault.
    packet.push_back(1);
    EXPECT_FALSE(DecodeChunk(packet.data(), packet.size(), chunk));
  }
}

TEST(ContentPackets, ChunkDataAndOffsetBoundaries) {
  struct Case {
    std::uint32_t offset;
    std::size_t data;
    bool decodes;
  };
  // A chunk must end within 16 MiB: 16,760,832 + 16,384 is exactly 16,777,216, and an offset one
  // higher ends one byte too far. In 32-bit arithmetic 0xFFFFFFFF + 1 would give 0 and look valid.
  const Case cases[] = {
      {0, 0, false},               // header only: no data
      {0, 1, true},                // 74 bytes
      {0, 16'384, true},           // 16,457 bytes
      {0, 16'385, false},          // one byte too many
      {16'760'832, 16'384, true},  // ends exactly at 16 MiB
      {16'760'833, 16'384, false},
      {16'777'215, 1, true},
      {16'777'216, 1, false},
      {0xFFFFFFFFu, 1, false},  // must not wrap
  };
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> packet = ChunkPacket(c.offset, c.data);
    Chunk chunk;
    EXPECT_EQ(DecodeChunk(packet.data(), packet.size(), chunk), c.decodes)
        << c.offset << " + " << c.data;
    if (c.decodes) {
      EXPECT_EQ(chunk.offset, c.offset);
      EXPECT_EQ(chunk.bytes.size(), c.data);
      EXPECT_EQ(EncodeChunk(chunk), packet);
    }
  }
  // The encoder keeps the same bounds on the data as the decoder: none and 16,385 bytes are
  // refused, and 16,384 bytes give 73 + 16,384 = 16,457.
  EXPECT_TRUE(EncodeChunk({3, 0, kHash, {}}).empty());
  EXPECT_TRUE(EncodeChunk({3, 0, kHash, std::vector<std::uint8_t>(16'385)}).empty());
  EXPECT_EQ(EncodeChunk({3, 0, kHash, std::vector<std::uint8_t>(16'384)}).size(), 16'457u);
}

TEST(ContentPackets, RequestOffsetStopsAtTheLargestBlob) {
  Request request;
  // A request may name the very end of the largest blob, 16,777,216. A chunk may not start there,
  // as it needs at least one byte after its offset.
  auto packet = HeaderBytes(kRequestKind, 9, 16'777'216);
  EXPECT_TRUE(DecodeRequest(packet.data(), packet.size(), request));
  packet = HeaderBytes(kRequestKind, 9, 16'777'217);
  EXPECT_FALSE(DecodeRequest(packet.data(), packet.size(), request));
}

TEST(ContentPackets, FixedLengthPacketsRefuseOtherLengthsAndKinds) {
  Request request;
  Chunk chunk;
  std::uint32_t serial = 0;
  std::string hash;
  // The three kinds differ only in their first byte, so a decoder has nothing but that byte to
  // tell them apart.
  for (std::uint8_t kind : {kRequestKind, kVerifiedKind, kAcceptedKind}) {
    auto packet = HeaderBytes(kind, 7, 0);
    auto longer = packet;
    longer.push_back(0);
    std::vector<std::uint8_t> shorter(packet.begin(), packet.end() - 1);
    for (const auto* p : {&shorter, &longer}) {
      EXPECT_FALSE(DecodeRequest(p->data(), p->size(), request));
      EXPECT_FALSE(DecodeVerified(p->data(), p->size(), serial, hash));
      EXPECT_FALSE(DecodeAccepted(p->data(), p->size(), serial, hash));
    }
    // Each decoder takes only its own kind.
    EXPECT_EQ(DecodeRequest(packet.data(), packet.size(), request), kind == kRequestKind);
    EXPECT_EQ(DecodeVerified(packet.data(), packet.size(), serial, hash), kind == kVerifiedKind);
    EXPECT_EQ(DecodeAccepted(packet.data(), packet.size(), serial, hash), kind == kAcceptedKind);
  }
  const auto bare = HeaderBytes(kChunkKind, 7, 0);
  EXPECT_FALSE(DecodeChunk(bare.data(), bare.size(), chunk));
  // The lengths given here would be valid, so the null pointer itself must be the reason for the
  // refusal.
  EXPECT_FALSE(DecodeRequest(nullptr, 73, request));
  EXPECT_FALSE(DecodeChunk(nullptr, 80, chunk));
  EXPECT_FALSE(DecodeVerified(nullptr, 73, serial, hash));
}

TEST(ContentPackets, ConfirmationsRoundTripAndRequireOffsetZero) {
  std::uint32_t serial = 0;
  std::string hash;
  // The four bytes of this serial all differ and have their top bit set, which shows up a wrong
  // byte order or a sign extension.
  auto verified = EncodeVerified(0xA1B2C3D4u, kHash);
  ASSERT_EQ(verified, HeaderBytes(kVerifiedKind, 0xA1B2C3D4u, 0));
  ASSERT_TRUE(DecodeVerified(verified.data(), verified.size(), serial, hash));
  EXPECT_EQ(serial, 0xA1B2C3D4u);
  EXPECT_EQ(hash, kHash);
  auto accepted = EncodeAccepted(5, kHash);
  ASSERT_TRUE(DecodeAccepted(accepted.data(), accepted.size(), serial, hash));
  EXPECT_EQ(serial, 5u);

  // Bytes 5 to 8 hold the offset, after the kind and the serial. A confirmation concerns the whole
  // blob, so one bit set in any of these bytes, low or high, is enough to refuse it.
  for (std::size_t byte = 5; byte <= 8; ++byte) {
    auto v = verified;
    auto a = accepted;
    v[byte] = 1;
    a[byte] = 0x80;
    EXPECT_FALSE(DecodeVerified(v.data(), v.size(), serial, hash)) << byte;
    EXPECT_FALSE(DecodeAccepted(a.data(), a.size(), serial, hash)) << byte;
  }
}

}  // namespace
