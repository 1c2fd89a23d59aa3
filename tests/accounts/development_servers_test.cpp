// The reader of the administrators' development server list.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>

#include "infra/adapters/accounts/client/development_servers.h"

namespace {

using infra::adapters::accounts::ReadDevelopmentServers;

// The number is zero-padded to twelve decimal digits, so 10 ends the id in 000000000010. The
// 24-character prefix, those digits and the terminator fill the 37-byte buffer exactly.
nlohmann::json DevServer(int n, const std::string& name = "Test", const std::string& address = "dev.zelmoran.test:8303") {
  char id[37];
  std::snprintf(id, sizeof id, "6f1c2a34-9b7d-4e21-8c3a-%012d", n);
  return {{"serverId", id}, {"name", name}, {"description", ""}, {"address", address}};
}

std::string DevList(const nlohmann::json& items) { return nlohmann::json{{"items", items}, {"next", nullptr}}.dump(); }
std::string DevOne(const nlohmann::json& server) { return DevList(nlohmann::json::array({server})); }

// A document whose only name holds `bytes` as they are, even malformed UTF-8.
std::string WithRawName(const std::string& bytes) {
  // The bytes go in after serialising because dump() throws on malformed UTF-8. The search
  // includes the quotes, so the three characters replaced are the whole name value.
  std::string body = DevOne(DevServer(1, "@"));
  return body.replace(body.find("\"@\""), 3, "\"" + bytes + "\"");
}

// Any standard exception counts as a refusal, the JSON parser's included, so this doesn't tell
// which check refused the body.
bool DevReads(const std::string& body) {
  try {
    ReadDevelopmentServers(body);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::string Repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(DevelopmentServersReader, ReadsTheListInOrderWithCanonicalIds) {
  nlohmann::json first = DevServer(1, "Alpha");
  // The capital hex digits must come back in lower case, and the unknown member "extra" must not
  // cause a refusal.
  first["serverId"] = "6F1C2A34-9B7D-4E21-8C3A-00000000000A";
  first["description"] = "Nouvelle carte, 8 joueurs";
  first["extra"] = 3;
  const auto servers = ReadDevelopmentServers(DevList({first, DevServer(2, "Beta", "10.0.0.1:65535")}));
  ASSERT_EQ(servers.size(), 2u);
  EXPECT_EQ(servers[0].id, "6f1c2a34-9b7d-4e21-8c3a-00000000000a");
  EXPECT_EQ(servers[0].name, "Alpha");
  EXPECT_EQ(servers[0].description, "Nouvelle carte, 8 joueurs");
  EXPECT_EQ(servers[0].address, "dev.zelmoran.test:8303");
  EXPECT_EQ(servers[1].name, "Beta");
  EXPECT_EQ(servers[1].address, "10.0.0.1:65535");
  // An empty list is a valid answer, not a fault.
  EXPECT_TRUE(ReadDevelopmentServers(DevList(nlohmann::json::array())).empty());
}

TEST(DevelopmentServersReader, TheWholeDocumentIsRefusedForAnyFault) {
  nlohmann::json items32 = nlohmann::json::array();
  // Each entry gets its own number, so the 33-item list can't be refused for a repeated id instead
  // of its length.
  for (int i = 0; i < 32; ++i) items32.push_back(DevServer(i));
  nlohmann::json items33 = items32;
  items33.push_back(DevServer(32));
  nlohmann::json sameId = nlohmann::json::array({DevServer(10), DevServer(10)});
  // Same id as the first entry with its letters in capitals: comparing the raw text would miss the
  // duplicate.
  sameId[1]["serverId"] = "6F1C2A34-9B7D-4E21-8C3A-000000000010";
  const std::string threeBytes = "\xE2\x82\xAC";  // U+20AC
  nlohmann::json noAddress = DevServer(1);
  noAddress.erase("address");
  nlohmann::json numberId = DevServer(1);
  numberId["serverId"] = 7;

  // Limits are tested from both sides where possible, so a shifted bound fails one row of the
  // pair. The 48 three-byte characters take 144 bytes, which shows that the name limit of 48 isn't
  // counted in bytes. Rows that must be refused differ from a readable document in one respect, to
  // tie the refusal to that fault.
  const struct {
    const char* what;
    std::string body;
    bool reads;
  } cases[] = {
      {"32 items", DevList(items32), true},
      {"33 items", DevList(items33), false},
      {"ids differing only in hex case", DevList(sameId), false},
      {"48 three-byte characters", DevOne(DevServer(1, Repeat(threeBytes, 48))), true},
      {"49 three-byte characters", DevOne(DevServer(1, Repeat(threeBytes, 49))), false},
      {"empty name", DevOne(DevServer(1, "")), false},
      {"U+200F in the name", DevOne(DevServer(1, "a\xE2\x80\x8F")), false},
      {"tab in the name", DevOne(DevServer(1, "a\tb")), false},
      {"U+0085 in the name", DevOne(DevServer(1, "a\xC2\x85")), false},
      {"overlong slash", WithRawName("\xC0\xAF"), false},
      {"truncated sequence", WithRawName("\xE2\x82"), false},
      {"surrogate", WithRawName("\xED\xA0\x80"), false},
      {"address a:1", DevOne(DevServer(1, "n", "a:1")), true},
      {"empty host", DevOne(DevServer(1, "n", ":80")), false},
      {"empty port", DevOne(DevServer(1, "n", "host:")), false},
      {"port 0", DevOne(DevServer(1, "n", "host:0")), false},
      {"port 080", DevOne(DevServer(1, "n", "host:080")), false},
      {"port 65536", DevOne(DevServer(1, "n", "host:65536")), false},
      {"empty label", DevOne(DevServer(1, "n", "a..b:80")), false},
      {"trailing dot", DevOne(DevServer(1, "n", "a.:80")), false},
      {"label ending in a hyphen", DevOne(DevServer(1, "n", "a-.b:80")), false},
      {"label of 63 bytes", DevOne(DevServer(1, "n", Repeat("a", 63) + ":80")), true},
      {"label of 64 bytes", DevOne(DevServer(1, "n", Repeat("a", 64) + ":80")), false},
      {"missing address", DevOne(noAddress), false},
      {"number id", DevOne(numberId), false},
      {"items not an array", R"({"items":{}})", false},
      {"no items", R"({"servers":[]})", false},
      {"not an object", "[]", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(DevReads(c.body), c.reads);
  }
}

TEST(DevelopmentServersReader, BodiesOutsideTheirSizeAreRefusedBeforeParsing) {
  std::string padded = DevList(nlohmann::json::array());
  // The spaces go before the closing brace, where JSON allows them, so the document stays valid
  // and only its size can be at fault. The empty list is 24 bytes long and gets 65513 spaces.
  padded.insert(padded.size() - 1, std::string(65537 - padded.size(), ' '));
  ASSERT_EQ(padded.size(), 65537u);
  for (const std::string& body : {std::string(), padded}) {
    // The parser's exceptions derive from std::exception but not from std::runtime_error, so one
    // of them would escape this catch and fail the test.
    try {
      ReadDevelopmentServers(body);
      ADD_FAILURE() << "a body of " << body.size() << " bytes was read";
    } catch (const std::runtime_error& error) {
      // The reader's own error, not the parser's: the document was never parsed.
      EXPECT_STREQ(error.what(), "Invalid development servers response");
    }
  }
  // Takes out the last space before the brace, leaving exactly the largest size accepted.
  padded.erase(padded.size() - 2, 1);
  EXPECT_TRUE(DevReads(padded)) << "65536 bytes of a valid document";
}

}  // namespace
