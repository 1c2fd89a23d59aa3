/*
 * Checks the functions that turn the account service's JSON text into profile values, and the test
 * for a valid history cursor. The readers report a bad document by throwing. The document tests
 * first read a valid document, then apply the changes of a table, one row at a time, to a fresh
 * copy and expect each to be refused. The builders therefore have to give documents whose numbers,
 * times and ids agree, or a row could be refused for the wrong reason.
 */
#include "infra/adapters/accounts/client/profile_documents.h"
#include "infra/adapters/accounts/client/profile_values.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <string>

namespace {

using nlohmann::json;
namespace accounts = infra::adapters::accounts;

constexpr char kViewer[] = "2f9d3c41-7a6b-4e58-9c0d-1e2f3a4b5c6d";
constexpr char kOther[] = "0b8e7d6c-5a4b-4c3d-9e2f-1a0b9c8d7e6f";
constexpr char kMatch[] = "3a2b1c0d-9e8f-4a7b-b6c5-d4e3f2a1b0c9";

// Discards what the reader returns and reports only whether it threw. Something thrown that is not
// a std::exception is not caught here and fails the test.
bool Refused(const std::function<void()>& read) {
  try {
    read();
  } catch (const std::exception&) {
    return true;
  }
  return false;
}

// The order of the modes matters to the tests, which reach them by index: 0 is ranked_classic, 1
// is ranked_duel and 3 is casual_duel.
json Statistics() {
  json modes = json::array();
  for (const char* mode : {"ranked_classic", "ranked_duel", "casual_classic", "casual_duel"}) {
    modes.push_back({{"mode", mode}, {"completed", 2}, {"wins", 1}});
  }
  return {{"completed", 8}, {"wins", 4},           {"draws", 1},           {"losses", 3},
          {"forfeits", 1},  {"eliminations", 20},  {"roundWins", 9},       {"survivalSeconds", 600},
          {"bestEliminations", 6}, {"bestRoundWins", 3}, {"modes", modes}};
}

json Participant(const std::string& id, json rank) {
  return {{"playerId", id}, {"rank", rank},      {"eliminations", 3}, {"roundWins", 2},
          {"forfeit", false}, {"ratingDelta", 12.5}, {"deaths", 1}};
}

// The viewer is participant 0 and the other player participant 1, and the changes below rely on
// those positions. The match is created at 09:30, starts at 09:31 and ends at 09:40, which leaves
// room for an end that falls between creation and start.
json Item() {
  return {{"id", kMatch},
          {"mode", "ranked_duel"},
          {"state", "completed"},
          {"createdAt", "2025-03-01T09:30:00.000Z"},
          {"startedAt", "2025-03-01T09:31:00.000Z"},
          {"endedAt", "2025-03-01T09:40:00.000Z"},
          {"reason", nullptr},
          {"participants", json::array({Participant(kViewer, 1), Participant(kOther, 2)})}};
}

json Page(json item) { return {{"items", json::array({std::move(item)})}, {"nextCursor", "abc-DEF_1"}}; }

TEST(AccountProfileDocuments, TheSummaryMustBeTheSignedInPlayers) {
  // These three keys are enough for a summary. The count is 2^53 - 1, the largest accepted; the
  // table tries 2^53, one more.
  const json summary = {{"id", kViewer}, {"createdAt", "2024-02-31T10:00:00.000Z"}, {"totalSeconds", 9007199254740991ULL}};
  const auto read = accounts::ReadPlayerSummary(summary.dump(), kViewer);
  EXPECT_EQ(read.id, kViewer);
  EXPECT_EQ(read.createdAt, "2024-02-31T10:00:00.000Z") << "the day is not checked against the month";
  EXPECT_EQ(read.totalSeconds, 9007199254740991ULL);
  EXPECT_FALSE(read.statistics);

  // A count has to be written as a whole number: 3.0 is refused although its value is whole,
  // because JSON parsing gives it a floating-point type. Ids are compared in lower case, and a
  // time needs its milliseconds.
  const struct {
    const char* what;
    std::function<void(json&)> change;
  } cases[] = {
      {"id in capitals", [](json& d) { d["id"] = "2F9D3C41-7A6B-4E58-9C0D-1E2F3A4B5C6D"; }},
      {"another player", [](json& d) { d["id"] = kOther; }},
      {"count 2^53", [](json& d) { d["totalSeconds"] = 9007199254740992ULL; }},
      {"count -1", [](json& d) { d["totalSeconds"] = -1; }},
      {"count 3.0", [](json& d) { d["totalSeconds"] = 3.0; }},
      {"month 13", [](json& d) { d["createdAt"] = "2024-13-01T10:00:00.000Z"; }},
      {"hour 24", [](json& d) { d["createdAt"] = "2024-01-01T24:00:00.000Z"; }},
      {"no milliseconds", [](json& d) { d["createdAt"] = "2024-01-01T10:00:00Z"; }},
      {"null time", [](json& d) { d["createdAt"] = nullptr; }},
      {"missing key", [](json& d) { d.erase("totalSeconds"); }},
  };
  for (const auto& c : cases) {
    // A new copy for each row keeps the changes from adding up.
    json changed = summary;
    c.change(changed);
    EXPECT_TRUE(Refused([&] { accounts::ReadPlayerSummary(changed.dump(), kViewer); })) << c.what;
  }
  EXPECT_TRUE(Refused([&] { accounts::ReadPlayerSummary("", kViewer); }));
  EXPECT_TRUE(Refused([&] { accounts::ReadPlayerSummary(std::string(65537, ' '), kViewer); }));
  EXPECT_TRUE(Refused([&] { accounts::ReadPlayerSummary("[]", kViewer); }));
  // A second value after a valid summary is refused, so the text has to be one document and
  // nothing more.
  EXPECT_TRUE(Refused([&] { accounts::ReadPlayerSummary(summary.dump() + " {}", kViewer); }));
}

TEST(AccountProfileDocuments, StatisticsMustAddUp) {
  const auto read = accounts::ReadPlayerStatistics(Statistics().dump());
  EXPECT_EQ(read.completed, 8u);
  ASSERT_EQ(read.modes.size(), 4u);
  EXPECT_EQ(read.modes[1].mode, "ranked_duel");
  EXPECT_FALSE(read.combatKnown);

  // Mode names beyond the four usual ones are accepted. The new mode has zero counts, so the sums
  // still come to 8 matches and 4 wins.
  json fifth = Statistics();
  fifth["modes"].push_back({{"mode", "casual_party_2"}, {"completed", 0}, {"wins", 0}});
  EXPECT_EQ(accounts::ReadPlayerStatistics(fifth.dump()).modes.size(), 5u);

  // The combat block may be absent, which leaves combatKnown false, but a null in its place is
  // refused in the table below. Its figures match the totals: 8 matches, 20 eliminations and 9
  // round wins.
  json combat = Statistics();
  combat["combat"] = {{"matches", {{"count", 8}, {"eliminations", 20}, {"deaths", 5}}},
                      {"rounds", {{"count", 20}, {"eliminations", 20}, {"deaths", 9}, {"wins", 9}}}};
  const auto fought = accounts::ReadPlayerStatistics(combat.dump());
  EXPECT_TRUE(fought.combatKnown);
  EXPECT_EQ(fought.combatRoundDeaths, 9u);

  // In the first row the erased mode's 2 matches and 1 win move to mode 0, so the sums still hold
  // and only the absent mode is wrong. Among the others, 2 draws make 4 + 2 + 3 = 9 results for 8
  // matches, 4 forfeits exceed 3 losses, and a best of 10 round wins exceeds the total of 9.
  const struct {
    const char* what;
    std::function<void(json&)> change;
  } cases[] = {
      {"no casual_duel", [](json& d) { d["modes"].erase(3); d["modes"][0]["completed"] = 4; d["modes"][0]["wins"] = 2; }},
      {"a mode twice", [](json& d) { d["modes"].push_back({{"mode", "ranked_duel"}, {"completed", 0}, {"wins", 0}}); }},
      {"a bad mode", [](json& d) { d["modes"].push_back({{"mode", "ranked__x"}, {"completed", 0}, {"wins", 0}}); }},
      {"modes do not sum", [](json& d) { d["modes"][0]["completed"] = 3; }},
      {"more wins than matches", [](json& d) { d["modes"][0]["wins"] = 3; d["modes"][1]["wins"] = 0; }},
      {"results do not sum", [](json& d) { d["draws"] = 2; }},
      {"forfeits over losses", [](json& d) { d["forfeits"] = 4; }},
      {"best over total", [](json& d) { d["bestRoundWins"] = 10; }},
      {"combat null", [](json& d) { d["combat"] = nullptr; }},
      {"33 modes", [](json& d) {
         // The names differ and the counts are zero, so neither a repeated mode nor a wrong sum is
         // the reason; 4 + 29 = 33 modes are simply too many.
         for (int i = 0; i < 29; ++i) d["modes"].push_back({{"mode", "casual_m" + std::to_string(i)}, {"completed", 0}, {"wins", 0}});
       }},
  };
  for (const auto& c : cases) {
    json changed = Statistics();
    c.change(changed);
    EXPECT_TRUE(Refused([&] { accounts::ReadPlayerStatistics(changed.dump()); })) << c.what;
  }
}

TEST(AccountProfileDocuments, AHistoryPageKeepsTheViewersOwnValues) {
  const auto page = accounts::ReadPlayerHistory(Page(Item()).dump(), kViewer);
  ASSERT_EQ(page.items.size(), 1u);
  const auto& match = page.items[0];
  EXPECT_EQ(match.id, kMatch);
  EXPECT_EQ(match.rank, 1);
  EXPECT_FALSE(match.sharedFirst);
  // The fallback differs from the expected value, so a missing rating fails the check instead of
  // passing by chance. The -1 on the next line does the same for the deaths.
  EXPECT_EQ(match.ratingDelta.value_or(0), 12.5);
  EXPECT_EQ(match.deaths.value_or(-1), 1);
  EXPECT_EQ(page.nextCursor, "abc-DEF_1");

  // Both players now have rank 1, which makes the first place shared. A null rating and an absent
  // deaths key both read as no value, but the rating key itself has to be there, as a row of the
  // table shows.
  json shared = Item();
  shared["participants"][1]["rank"] = 1;
  shared["participants"][0]["ratingDelta"] = nullptr;
  shared["participants"][0].erase("deaths");
  const auto tied = accounts::ReadPlayerHistory(Page(shared).dump(), kViewer).items.at(0);
  EXPECT_TRUE(tied.sharedFirst);
  EXPECT_FALSE(tied.ratingDelta);
  EXPECT_FALSE(tied.deaths);

  // A match still running may have no end and no rank, which read as an empty string and 0. The
  // rating of -1000000000 lies on the edge of what is accepted; the table goes just past the upper
  // edge with 1000000000.5.
  json running = Item();
  running["state"] = "running";
  running["endedAt"] = nullptr;
  running["participants"][0]["rank"] = nullptr;
  running["participants"][0]["ratingDelta"] = -1000000000;
  json runningPage = Page(running);
  runningPage["nextCursor"] = nullptr;
  const auto open = accounts::ReadPlayerHistory(runningPage.dump(), kViewer);
  EXPECT_EQ(open.items.at(0).rank, 0);
  EXPECT_TRUE(open.items.at(0).endedAt.empty());
  EXPECT_TRUE(open.nextCursor.empty());

  // The end at 09:30:30 comes after the creation but before the start at 09:31:00, so the start is
  // what an end is measured against.
  const struct {
    const char* what;
    std::function<void(json&)> change;
  } cases[] = {
      {"completed without an end", [](json& p) { p["items"][0]["endedAt"] = nullptr; }},
      {"ended before it began", [](json& p) { p["items"][0]["endedAt"] = "2025-03-01T09:30:30.000Z"; }},
      {"empty start", [](json& p) { p["items"][0]["startedAt"] = ""; }},
      {"empty end of a running match", [](json& p) {
         // A running match with a null end was read without trouble above, so it is the empty
         // string that is refused here.
         p["items"][0]["state"] = "running";
         p["items"][0]["endedAt"] = "";
       }},
      {"viewer absent", [](json& p) { p["items"][0]["participants"].erase(0); }},
      {"rank 0", [](json& p) { p["items"][0]["participants"][0]["rank"] = 0; }},
      {"rank 17", [](json& p) { p["items"][0]["participants"][0]["rank"] = 17; }},
      {"rank 1.0", [](json& p) { p["items"][0]["participants"][0]["rank"] = 1.0; }},
      {"no rating key", [](json& p) { p["items"][0]["participants"][0].erase("ratingDelta"); }},
      {"rating too large", [](json& p) { p["items"][0]["participants"][0]["ratingDelta"] = 1000000000.5; }},
      {"a participant twice", [](json& p) { p["items"][0]["participants"][1]["playerId"] = kViewer; }},
      {"a match twice", [](json& p) { p["items"].push_back(p["items"][0]); }},
      {"unknown state", [](json& p) { p["items"][0]["state"] = "paused"; }},
      {"cursor with '='", [](json& p) { p["nextCursor"] = "abc="; }},
      {"cursor with '.'", [](json& p) { p["nextCursor"] = "a.b"; }},
      {"no cursor key", [](json& p) { p.erase("nextCursor"); }},
      {"reason with a tab", [](json& p) { p["items"][0]["reason"] = "a\tb"; }},
      {"21 matches", [](json& p) { for (int i = 0; i < 20; ++i) p["items"].push_back(p["items"][0]); }},
  };
  for (const auto& c : cases) {
    json changed = Page(Item());
    c.change(changed);
    EXPECT_TRUE(Refused([&] { accounts::ReadPlayerHistory(changed.dump(), kViewer); })) << c.what;
  }
  EXPECT_TRUE(Refused([&] { accounts::ReadPlayerHistory(Page(Item()).dump(), "viewer"); }));
}

TEST(AccountProfileDocuments, ACursorIsLettersDigitsDashesAndUnderscores) {
  // The empty cursor is valid and stands for having none: the adapter's full read is asked for
  // with it, and a null nextCursor is read as it.
  EXPECT_TRUE(accounts::IsProfileCursor(""));
  EXPECT_TRUE(accounts::IsProfileCursor(std::string(1024, 'a')));
  EXPECT_FALSE(accounts::IsProfileCursor(std::string(1025, 'a')));
  EXPECT_FALSE(accounts::IsProfileCursor("a b"));
  // The padding sign of Base64 is refused, while the dash and underscore of its URL-safe alphabet
  // are accepted, as in "abc-DEF_1".
  EXPECT_FALSE(accounts::IsProfileCursor("a="));
}

}  // namespace
