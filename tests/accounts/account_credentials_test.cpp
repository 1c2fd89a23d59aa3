/*
 * Checks how account JSON is read into credentials and written back for storage. Reading is strict
 * about the members it uses: one bad value refuses the whole document, while optional members that
 * are absent take defaults. Refusal turns whatever a read throws into a short text, so a table can
 * tell a wrong type from a wrong value. The last test sends credentials through both directions
 * and shows what storage leaves out.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <stdexcept>
#include <string>

#include "infra/adapters/accounts/client/credentials.h"

namespace {

namespace accounts = infra::adapters::accounts;
using nlohmann::json;

constexpr char kCredPlayer[] = "0b8e7d6c-5a4b-4c3d-9e2f-1a0b9c8d7e6f";
// Tokens have 43 characters, the unpadded base64url length of 32 bytes. 43 characters hold 258
// bits for 256 bits of data, so the last two bits must be zero. 'Q' is 16 (010000) and 'A' is 0,
// so both may end a token; 'B' is 1 (000001) and may not.
const std::string kAccessToken = std::string(42, 'A') + "Q";
const std::string kRefreshToken = std::string(42, 'b') + "A";

json PlayerJson() { return json{{"id", kCredPlayer}, {"displayName", "Pilot"}}; }

// What a call throws: "json" for the JSON library's own errors, else the text.
std::string Refusal(const std::function<void()>& call) {
  // The library's exceptions do not derive from std::runtime_error, so the two handlers never
  // compete. An empty result means that the call threw nothing.
  try {
    call();
  } catch (const json::exception&) {
    return "json";
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "";
}

TEST(AccountCredentials, ProfileIsAdministratorOnlyForTheRoleAdmin) {
  // The match is exact and case-sensitive. A role of another type, such as true, is not an error
  // and simply gives no rights.
  const struct {
    json role;
    bool administrator;
  } cases[] = {{"admin", true}, {"Admin", false}, {true, false}, {nullptr, false}};
  for (const auto& c : cases) {
    json player = PlayerJson();
    // A null row stands for a player without a role member, so the key is left out and not sent as
    // null.
    if (!c.role.is_null()) player["role"] = c.role;
    EXPECT_EQ(accounts::ReadProfile(player).administrator, c.administrator) << c.role.dump();
  }
  const accounts::Credentials read = accounts::ReadCredentials(json{{"player", PlayerJson()}});
  EXPECT_EQ(read.player.id, kCredPlayer);
  EXPECT_EQ(read.player.displayName, "Pilot");
}

TEST(AccountCredentials, DefectsAreRefusedWhole) {
  // Starts from a valid document and replaces or adds a single member, so each row built with it
  // has just that one defect.
  const auto with = [](const char* key, json value) {
    json document = {{"player", PlayerJson()}, {"accessToken", kAccessToken}};
    document[key] = std::move(value);
    return document;
  };
  // A missing member or a wrong type surfaces as the library's own error, a value of the right
  // type but out of bounds as the reader's text. 9223372036854775808 is 2^63, one more than a
  // signed 64-bit integer can hold. 1e300 is a valid JSON number, so it has to be caught by range
  // and not by type.
  const struct {
    const char* name;
    json document;
    const char* refusal;
  } cases[] = {
      {"not an object", json::array(), "json"},
      {"no player", json{{"accessToken", kAccessToken}}, "json"},
      {"player id not canonical", with("player", {{"id", "pilot"}, {"displayName", "Pilot"}}), "Invalid account profile"},
      {"empty display name", with("player", {{"id", kCredPlayer}, {"displayName", ""}}), "Invalid account profile"},
      {"display name too long",
       with("player", {{"id", kCredPlayer}, {"displayName", std::string(33, 'a')}}), "Invalid account profile"},
      {"control character in name",
       with("player", {{"id", kCredPlayer}, {"displayName", "Pi\x01lot"}}), "Invalid account profile"},
      {"display name a number", with("player", {{"id", kCredPlayer}, {"displayName", 5}}), "json"},
      {"42-character token", with("accessToken", std::string(42, 'A')), "Invalid secret"},
      {"refresh token with stray bits", with("refreshToken", std::string(42, 'A') + "B"), "Invalid secret"},
      {"token a number", with("accessToken", 7), "json"},
      {"flag given as 1", with("offlineAllowed", 1), "json"},
      {"banned given as text", with("banned", "true"), "json"},
      {"expiry given as text", with("expiresAt", "1700000000000"), "json"},
      {"expiry given as a flag", with("expiresAt", true), "json"},
      {"expiry past 64 signed bits", with("expiresAt", 9223372036854775808ull), "Invalid account expiry"},
      {"expiry far past 64 bits as a float", with("expiresAt", 1e300), "Invalid account expiry"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Refusal([&] { accounts::ReadCredentials(c.document); }), c.refusal) << c.name;
  }
}

TEST(AccountCredentials, OptionalMembersDefaultAndTheOriginIsIgnored) {
  // The origin has the wrong type here and still causes no error, because reading does not look at
  // it.
  const accounts::Credentials bare = accounts::ReadCredentials(json{{"player", PlayerJson()}, {"origin", 5}});
  EXPECT_TRUE(bare.accessToken.empty());
  EXPECT_TRUE(bare.refreshToken.empty());
  EXPECT_EQ(bare.expiresAt, 0);
  EXPECT_FALSE(bare.offlineAllowed);
  EXPECT_FALSE(bare.banned);

  const accounts::Credentials read = accounts::ReadCredentials(
      json{{"player", PlayerJson()}, {"expiresAt", 1700000000123.9}, {"offlineAllowed", true}});
  // A fractional expiry is cut off, not rounded: 1700000000123.9 becomes 1700000000123 and not
  // ...124.
  EXPECT_EQ(read.expiresAt, 1700000000123);
  EXPECT_TRUE(read.offlineAllowed);
}

TEST(AccountCredentials, StoredTextIsCompactSortedAndReadsBackWithoutTheAdministratorFlag) {
  accounts::Credentials credentials;
  credentials.accessToken = kAccessToken;
  credentials.refreshToken = kRefreshToken;
  credentials.expiresAt = 1700000000123;
  credentials.offlineAllowed = true;
  // The name ends in a two-byte UTF-8 letter, to show that it is stored unescaped. The
  // administrator flag is set so that its loss can be seen below.
  credentials.player = {kCredPlayer, "Pilot\xC3\xA9", true};
  const json stored = accounts::StoreCredentials(credentials, "https://accounts.example.com");
  const std::string text = stored.dump();
  // The library keeps object keys sorted, so accessToken must open the text and refreshToken must
  // close it. Checking both ends pins down the order without spelling out the whole document.
  EXPECT_EQ(text.rfind("{\"accessToken\":", 0), 0u) << text;
  const std::string tail = "\"refreshToken\":\"" + kRefreshToken + "\"}";
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  EXPECT_EQ(text.find_first_of(" \n\t"), std::string::npos);
  EXPECT_NE(text.find("\"origin\":\"https://accounts.example.com\""), std::string::npos);
  EXPECT_NE(text.find("Pilot\xC3\xA9"), std::string::npos);  // UTF-8, no escape
  // Searching for the bare word covers a member name as well as a role value.
  EXPECT_EQ(text.find("admin"), std::string::npos);

  const accounts::Credentials back = accounts::ReadCredentials(json::parse(text));
  EXPECT_EQ(back.accessToken, credentials.accessToken);
  EXPECT_EQ(back.refreshToken, credentials.refreshToken);
  EXPECT_EQ(back.expiresAt, credentials.expiresAt);
  EXPECT_EQ(back.offlineAllowed, credentials.offlineAllowed);
  EXPECT_EQ(back.banned, credentials.banned);
  EXPECT_EQ(back.player.id, credentials.player.id);
  EXPECT_EQ(back.player.displayName, credentials.player.displayName);
  // The stored text has no role, so reading it gives false even though the flag was true when it
  // was written.
  EXPECT_FALSE(back.player.administrator);
}

}  // namespace
