/*
 * Checks the account helpers as plain functions, with neither a service nor an adapter running.
 * Fixed inputs are compared with exact texts or bytes, and refusals are checked by the message of
 * the exception, which `ThrownText` turns into a string. The random id and the clock have no fixed
 * answer, so the first is tested on its marker digits and the second against readings taken around
 * it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <numeric>
#include <stdexcept>
#include <string>

#include "infra/adapters/accounts/address_query.h"
#include "infra/adapters/accounts/join_proof.h"
#include "infra/adapters/accounts/random_uuid.h"
#include "infra/adapters/accounts/service_secret.h"
#include "infra/adapters/accounts/uuid.h"
#include "infra/adapters/accounts/wall_clock.h"

namespace {

namespace accounts = infra::adapters::accounts;

constexpr char kIdsTicket[] = "3a2b1c0d-9e8f-4a7b-b6c5-d4e3f2a1b0c9";
constexpr char kIdsServer[] = "6f1c2a34-9b7d-4e21-8c3a-5d6e7f8091a2";

// Catches `std::runtime_error` and what derives from it; another exception type escapes and fails
// the test. The text for a call that returns normally makes a missing exception show up as a
// readable mismatch.
std::string ThrownText(const std::function<void()>& call) {
  try {
    call();
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "(nothing thrown)";
}

TEST(AccountIds, ParseUuidAcceptsCanonicalTextsOnly) {
  const struct {
    const char* text;
    bool accepted;
  } cases[] = {
      {"123e4567-e89b-42d3-a456-426614174000", true},
      {"123E4567-E89B-42D3-A456-426614174000", true},
      {"123e4567-e89b-02d3-a456-426614174000", false},  // version 0
      {"123e4567-e89b-92d3-a456-426614174000", false},  // version 9
      {"123e4567-e89b-82d3-a456-426614174000", true},   // version 8
      {"123e4567-e89b-42d3-c056-426614174000", false},  // byte 8 at 0xC0
      {"123e4567-e89b-42d3-7f56-426614174000", false},  // byte 8 below 0x80
      {"123e4567-e89b-42d3-bf56-426614174000", true},
      {"123e456-7e89b-42d3-a456-426614174000", false},  // dash moved by one
      {"123e4567-e89b-42d3-a456-42661417400", false},   // 35 characters
      {"123e4567-e89b-42d3-a456-4266141740000", false}, // 37 characters
      {"123e4567-e89b-42d3-a456-42661417400g", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(accounts::ParseUuid(c.text).has_value(), c.accepted) << c.text;
  }
  const auto bytes = accounts::ParseUuid("123E4567-E89B-42D3-A456-426614174000");
  ASSERT_TRUE(bytes);
  // Two hex digits make one byte in reading order: "12" is byte 0, "3E" byte 1, and "67", just
  // before the first dash, byte 3. Formatting then gives lower case, whatever case was parsed.
  EXPECT_EQ((*bytes)[0], 0x12);
  EXPECT_EQ((*bytes)[1], 0x3E);
  EXPECT_EQ((*bytes)[3], 0x67);
  EXPECT_EQ(accounts::FormatUuid(*bytes), "123e4567-e89b-42d3-a456-426614174000");
  // Formatting does not check the version: these bytes carry version 0, which the table above
  // shows being refused on parsing.
  EXPECT_EQ(accounts::FormatUuid({}), "00000000-0000-0000-0000-000000000000");
}

TEST(AccountIds, RandomUuidIsVersion4WithTheStandardVariant) {
  for (int i = 0; i < 32; ++i) {
    const std::string id = accounts::RandomUuid();
    // The version digit opens the third group: 8 digits, a dash, 4 digits and a dash put it at
    // index 14. The variant digit opens the fourth group, 4 digits and a dash later, at 19; its
    // top bits are 10, which leaves 8, 9, a or b.
    EXPECT_EQ(id[14], '4');
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
  }
}

TEST(AccountIds, DecodeSecretTakesExactly32BytesOfUrlSafeBase64) {
  // 43 characters of 6 bits are 258 bits, two more than 32 bytes need, so the last character must
  // leave its two low bits clear. "A" stands for 0.
  EXPECT_EQ(accounts::DecodeSecret(std::string(43, 'A')), accounts::Digest256{});
  // "_" is 63: 42 of them and a final "8" (60, its two low bits clear) give 0xFF bytes.
  accounts::Digest256 ones;
  ones.fill(0xFF);
  EXPECT_EQ(accounts::DecodeSecret(std::string(42, '_') + "8"), ones);
  const std::string refused[] = {
      std::string(42, 'A'),
      std::string(44, 'A'),
      std::string(42, 'A') + "=",
      std::string(42, 'A') + "B",  // value 1: a stray bit
      std::string(42, 'A') + "C",  // value 2
      std::string(42, 'A') + "+",
      std::string(42, 'A') + "/",
  };
  for (const std::string& text : refused) {
    EXPECT_EQ(ThrownText([&] { accounts::DecodeSecret(text); }), "Invalid secret") << text;
  }
}

TEST(AccountIds, JoinProofMatchesTheDigestComputedOutside) {
  accounts::Digest256 secret;
  accounts::Digest256 challenge;
  // The secret runs from 0x00 to 0x1F and the challenge from 0xA0 to 0xBF. No byte is shared or
  // repeated, so swapping the two or reordering their bytes changes the proof.
  std::iota(secret.begin(), secret.end(), std::uint8_t{0});
  std::iota(challenge.begin(), challenge.end(), std::uint8_t{0xA0});
  // openssl dgst -sha256 -mac HMAC -macopt hexkey:$(sha256 of the secret)
  // over "ZMJOINv1", the two ids' bytes and the challenge.
  EXPECT_EQ(accounts::Hex(accounts::CreateJoinProof(kIdsTicket, kIdsServer, secret, challenge)),
            "96ce3658a63170714c09f8471fa23d36a2981f44721b83a0753ff2980459248f");
  // Either case of an id names the same bytes.
  EXPECT_EQ(accounts::CreateJoinProof("3A2B1C0D-9E8F-4A7B-B6C5-D4E3F2A1B0C9", kIdsServer, secret, challenge),
            accounts::CreateJoinProof(kIdsTicket, kIdsServer, secret, challenge));
  // The server's id is part of the signed message, so a proof made for one server does not match
  // another.
  EXPECT_NE(accounts::CreateJoinProof(kIdsTicket, kIdsTicket, secret, challenge),
            accounts::CreateJoinProof(kIdsTicket, kIdsServer, secret, challenge));
  EXPECT_EQ(ThrownText([&] { accounts::CreateJoinProof("ticket", kIdsServer, secret, challenge); }),
            "Invalid ticket identity");
  EXPECT_EQ(ThrownText([&] { accounts::CreateJoinProof(kIdsTicket, "", secret, challenge); }),
            "Invalid ticket identity");
}

TEST(AccountIds, EncodeAddressEscapesEverythingButLettersDigitsDashAndDot) {
  EXPECT_EQ(accounts::EncodeAddress("host:7"), "host%3A7");
  EXPECT_EQ(accounts::EncodeAddress("play-1.example.com:1234"), "play-1.example.com%3A1234");
  // Bytes are escaped one by one, not as characters. Both are above 0x7F and negative where `char`
  // is signed, so the digits have to come from the unsigned value.
  EXPECT_EQ(accounts::EncodeAddress("\xC3\xA9"), "%C3%A9");
  EXPECT_EQ(accounts::EncodeAddress("a_b~c d&e=f"), "a%5Fb%7Ec%20d%26e%3Df");
}

TEST(AccountIds, NowMsIsTheWallClockInMilliseconds) {
  const auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  const std::int64_t now = accounts::NowMs();
  const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  // Both bounds are inclusive because all three readings are cut to whole milliseconds and often
  // fall into the same one.
  EXPECT_GE(now, before);
  EXPECT_LE(now, after);
}

}  // namespace
