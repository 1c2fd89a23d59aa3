/*
 * Checks the hashing, HMAC, hex and random helpers against known answers. Digests are compared as
 * hex text, so a fault in Hex also fails the SHA-256 and HMAC cases; its own test, on a digest
 * filled by hand, helps tell the two apart.
 */
#include "infra/crypto/crypto.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using infra::adapters::accounts::Digest256;
using infra::adapters::accounts::Hex;
using infra::adapters::accounts::HmacSha256;
using infra::adapters::accounts::RandomBytes;
using infra::adapters::accounts::Sha256;

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST(AccountCrypto, Sha256MatchesStandardDigests) {
  EXPECT_EQ(Hex(Sha256({})), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Hex(Sha256(Bytes("abc"))),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// The RFC 4231 keys are shorter than 32 bytes; HMAC pads a key with zeros to the
// block size, so the same key padded to 32 bytes must give the published results.
TEST(AccountCrypto, HmacSha256MatchesRfc4231) {
  struct Case {
    std::vector<std::uint8_t> key;
    std::vector<std::uint8_t> data;
    const char* expected;
  };
  const Case cases[] = {
      {std::vector<std::uint8_t>(20, 0x0b), Bytes("Hi There"),
       "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {Bytes("Jefe"), Bytes("what do ya want for nothing?"),
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {std::vector<std::uint8_t>(20, 0xaa), std::vector<std::uint8_t>(50, 0xdd),
       "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
  };
  for (const Case& c : cases) {
    // The braces zero the whole digest first, so a 4-byte key is followed by 28 zero bytes rather
    // than leftovers. The copy has no bound of its own: a key added to the table must not exceed
    // 32 bytes.
    Digest256 key{};
    std::copy(c.key.begin(), c.key.end(), key.begin());
    EXPECT_EQ(Hex(HmacSha256(key, c.data)), c.expected);
  }
}

TEST(AccountCrypto, HexWritesHighNibbleFirstInLowerCase) {
  Digest256 digest{};
  digest[0] = 0xAB;
  digest[1] = 0x0F;
  digest[31] = 0xF0;
  // Bytes 2 to 30 stay zero: 29 bytes, 58 digits, 64 in total.
  EXPECT_EQ(Hex(digest), "ab0f" + std::string(58, '0') + "f0");
}

TEST(AccountCrypto, RandomBytesDifferBetweenCalls) { EXPECT_NE(RandomBytes(), RandomBytes()); }

}  // namespace
