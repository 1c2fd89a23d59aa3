// The value rules of the profile documents at the members that use them: the
// plain text of a reason and the integers of a participant in a history page.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <string>

#include "infra/adapters/accounts/client/profile_documents.h"

namespace zm_profile_rules_test {

using nlohmann::json;
namespace accounts = infra::adapters::accounts;

// Serves both as the page's single participant and as the viewer handed to the reader.
constexpr char kViewer[] = "2f9d3c41-7a6b-4e58-9c0d-1e2f3a4b5c6d";

// Builds a page that the reader accepts as it stands, with one item, one participant and null for
// the optional values. Each case changes a single member, so a refusal can be traced to that
// member alone.
json Page() {
  const json participant = {{"playerId", kViewer}, {"rank", 1},          {"eliminations", 3},
                            {"roundWins", 2},      {"forfeit", false},   {"ratingDelta", nullptr}};
  const json item = {{"id", "3a2b1c0d-9e8f-4a7b-b6c5-d4e3f2a1b0c9"},
                     {"mode", "casual_duel"},
                     {"state", "cancelled"},
                     {"createdAt", "2025-03-01T09:30:00.000Z"},
                     {"startedAt", nullptr},
                     {"endedAt", nullptr},
                     {"reason", nullptr},
                     {"participants", json::array({participant})}};
  return {{"items", json::array({item})}, {"nextCursor", nullptr}};
}

TEST(ProfileRules, TextsAndIntegersPassWhole_OrRefuseTheDocument) {
  // The limits are tested from both sides: a reason passes at 128 bytes and fails at 129, an
  // integer passes at 2147483647 and fails one higher. A valid time here has 24 bytes, so the
  // doubled Z makes 25. An optional time may be null but not an empty text.
  const struct {
    const char* what;
    std::function<void(json&)> change;
    bool passes;
  } cases[] = {
      {"null reason and null optional times", [](json&) {}, true},
      {"an empty text for an optional time", [](json& d) { d["items"][0]["endedAt"] = ""; }, false},
      {"reason of 128 bytes", [](json& d) { d["items"][0]["reason"] = std::string(128, 'r'); }, true},
      {"reason of 129 bytes", [](json& d) { d["items"][0]["reason"] = std::string(129, 'r'); }, false},
      {"UTF-8 reason", [](json& d) { d["items"][0]["reason"] = "partie annulée"; }, true},
      {"reason with a tab", [](json& d) { d["items"][0]["reason"] = "a\tb"; }, false},
      {"reason with 0x7F", [](json& d) { d["items"][0]["reason"] = "a\x7f"; }, false},
      {"reason not text", [](json& d) { d["items"][0]["reason"] = 5; }, false},
      {"time of 25 bytes", [](json& d) { d["items"][0]["createdAt"] = "2025-03-01T09:30:00.000ZZ"; }, false},
      {"integer 2^31 - 1", [](json& d) { d["items"][0]["participants"][0]["eliminations"] = 2147483647; }, true},
      {"integer 2^31", [](json& d) { d["items"][0]["participants"][0]["eliminations"] = 2147483648LL; }, false},
      {"integer -1", [](json& d) { d["items"][0]["participants"][0]["roundWins"] = -1; }, false},
      {"integer 3.0", [](json& d) { d["items"][0]["participants"][0]["roundWins"] = 3.0; }, false},
  };
  for (const auto& c : cases) {
    // A fresh page for each case keeps one change from leaking into the next.
    json page = Page();
    c.change(page);
    bool passed = true;
    try {
      // The reader takes text, so the page is serialized first. A float keeps its decimal point on
      // the way, so 3.0 is still a float when it is parsed again and is refused although its value
      // is whole.
      accounts::ReadPlayerHistory(page.dump(), kViewer);
    } catch (const std::exception&) {
      // Refusals by the reader and errors of the JSON library count alike here; only the fact of a
      // throw matters.
      passed = false;
    }
    EXPECT_EQ(passed, c.passes) << c.what;
  }
  // Null reasons, times and cursors come out as empty strings, so callers of the reader test for
  // emptiness.
  const auto read = accounts::ReadPlayerHistory(Page().dump(), kViewer);
  ASSERT_EQ(read.items.size(), 1u);
  EXPECT_EQ(read.items[0].reason, "");
  EXPECT_EQ(read.items[0].endedAt, "");
  EXPECT_EQ(read.nextCursor, "");
}

}  // namespace zm_profile_rules_test
