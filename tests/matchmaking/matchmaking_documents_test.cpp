/*
 * Feeds JSON text to the matchmaking readers and checks which documents they return and which they
 * refuse by throwing. The builders produce a well-formed document, With applies a change and turns
 * it into text, and Refused turns a throw into a bool. The tests share nothing but constants, so
 * each one builds the documents it reads. The last test covers MatchmakingFailure, which reports a
 * failed answer as an event instead of throwing.
 */
#include "infra/adapters/accounts/client/matchmaking_documents.h"
#include "infra/adapters/accounts/client/matchmaking_failure.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <string>

// A namespace of its own: its JSON documents share names (Mode, Situation,
// kAllocation) with the client-side fixtures of the files built beside it.
namespace zm_matchmaking_documents_test {
namespace {

using nlohmann::json;
namespace accounts = infra::adapters::accounts;

constexpr char kMatch[] = "3a2b1c0d-9e8f-4a7b-b6c5-d4e3f2a1b0c9";
constexpr char kInstance[] = "6f1c2a34-9b7d-4e21-8c3a-5d6e7f8091a2";
constexpr char kAllocation[] = "0b8e7d6c-5a4b-4c3d-9e2f-1a0b9c8d7e6f";
// Upper-case hex digits: the participants test expects the reader to return this id in lower case
// and to treat both spellings as one player.
constexpr char kPlayer[] = "2F9D3C41-7A6B-4E58-9C0D-1E2F3A4B5C6D";
constexpr char kNow[] = "2026-12-17T12:00:00.000Z";

// True when the reader throws something derived from std::exception, false when it returns. Any
// other thrown type passes through and fails the test. The value read is dropped, so tests that
// need it call the reader directly.
bool Refused(const std::function<void()>& read) {
  try {
    read();
  } catch (const std::exception&) {
    return true;
  }
  return false;
}

// The ranked flag follows the id: rfind with position 0 matches only at the start, so
// "ranked_duel" gives true and "casual_m0" gives false. The readers refuse a mode whose flag and
// prefix disagree, so a test that wants that has to change the flag afterwards.
json Mode(const std::string& id) {
  return {{"id", id},
          {"label", "Duel"},
          {"unavailableReason", nullptr},
          {"ranked", id.rfind("ranked_", 0) == 0},
          {"enabled", true},
          {"available", false},
          {"queuedPlayers", 7},
          {"rules",
           {{"minPlayers", 2},
            {"maxPlayers", 2},
            {"fillSeconds", 45},
            {"rounds", 5},
            {"roundSeconds", 90},
            {"eliminationsToWin", 3},
            {"maxMatchSeconds", 600},
            {"lateJoin", true}}}};
}

// The reader expects an object with an items member, not a bare array.
std::string Modes(const json& items) { return json{{"items", items}}.dump(); }

// The smallest situation that reads. The optional parts are present as null, because leaving one
// out is refused, as the "no penalty member" case shows.
json Situation() {
  return {{"generatedAt", kNow}, {"queue", nullptr}, {"assignment", nullptr}, {"penalty", nullptr},
          {"ratings", json::array()}};
}

// Position 1 of 2 queued players, so 0 and 3 are the nearest positions outside the range.
json Queue() {
  return {{"mode", "casual_duel"}, {"joinedAt", "2026-12-17T11:59:30.000Z"}, {"fillEndsAt", ""},
          {"position", 1},         {"queuedPlayers", 2}};
}

// A ready assignment in a ranked queue, which is why rated participants can be added to it. It has
// no participants member: that reads as an empty list, whereas an explicit null is refused.
json Assignment() {
  return {{"matchId", kMatch}, {"instanceId", kInstance}, {"allocationId", kAllocation}, {"mode", "ranked_duel"},
          {"state", "ready"}, {"address", "127.0.0.1"}, {"port", 27015}, {"reconnectUntil", nullptr}};
}

// Rating and played are both set, a pair that must be given or left null together.
json Participant(const std::string& id) { return {{"playerId", id}, {"rating", 1500.5}, {"played", 3}}; }

// Valid for a ranked mode only. The null rank reads back as 0.
json Rating(const std::string& mode) { return {{"mode", mode}, {"rating", 2800}, {"played", 12}, {"rank", nullptr}}; }

// Takes the document by value, so the change touches a copy and the text handed to a reader holds
// just that change.
std::string With(json document, const std::function<void(json&)>& change) {
  change(document);
  return document.dump();
}

// Thirty-two modes are the most a document may hold: the full list reads in document order, and a
// 33rd entry is refused.
TEST(MatchmakingDocuments, AModesDocumentIsReadWholeInItsOrder) {
  json items = json::array();
  for (int i = 0; i < 32; ++i) items.push_back(Mode("casual_m" + std::to_string(i)));
  const auto modes = accounts::ReadMatchmakingModes(Modes(items));
  // Stops the test here on a wrong size, since the lines below index up to 31.
  ASSERT_EQ(modes.size(), 32u);
  EXPECT_EQ(modes[0].id, "casual_m0");
  EXPECT_EQ(modes[31].id, "casual_m31");
  EXPECT_EQ(modes[0].label, "Duel");
  EXPECT_TRUE(modes[0].enabled);
  EXPECT_FALSE(modes[0].available);
  EXPECT_EQ(modes[0].queuedPlayers, 7);
  EXPECT_EQ(modes[0].fillSeconds, 45);
  EXPECT_EQ(modes[0].rounds, 5);
  EXPECT_EQ(modes[0].roundSeconds, 90);
  EXPECT_EQ(modes[0].eliminationsToWin, 3);
  // An empty list is a valid document with no modes, not a failure.
  EXPECT_EQ(accounts::ReadMatchmakingModes(Modes(json::array())).size(), 0u);

  // This entry is as well formed as the others, so only the count can cause the refusal.
  items.push_back(Mode("casual_m32"));
  EXPECT_TRUE(Refused([&] { accounts::ReadMatchmakingModes(Modes(items)); }));
  // A null longest match reads; neither it nor late joining is kept.
  json open = Mode("ranked_duel");
  open["rules"]["maxMatchSeconds"] = nullptr;
  EXPECT_EQ(accounts::ReadMatchmakingModes(Modes(json::array({open}))).size(), 1u);
}

// Each case spoils one thing in a list where items[0] is casual_duel and items[1] is ranked_duel,
// and the whole document must be refused rather than the one mode skipped.
TEST(MatchmakingDocuments, OneBadMemberRefusesTheModesDocument) {
  // The 4.0 is written out as "4.0", so a count has to be an integer in the text even when its
  // value is whole. maxMatchSeconds may be null but neither absent nor 0. The control byte leaves
  // dump as an escape, so the text is still valid JSON and it is the reader that refuses it. Its
  // literal is split because \x01 followed by e would be read as one longer hex escape.
  const struct {
    const char* what;
    std::function<void(json&)> change;
  } cases[] = {
      {"duplicate id", [](json& items) { items.push_back(items[0]); }},
      {"empty label", [](json& items) { items[0]["label"] = ""; }},
      {"ranked casual", [](json& items) { items[0]["ranked"] = true; }},
      {"unranked ranked", [](json& items) { items[1]["ranked"] = false; }},
      {"max below min", [](json& items) { items[0]["rules"]["maxPlayers"] = 1; }},
      {"fraction", [](json& items) { items[0]["queuedPlayers"] = 4.0; }},
      {"no lateJoin", [](json& items) { items[0]["rules"].erase("lateJoin"); }},
      {"no maxMatchSeconds", [](json& items) { items[0]["rules"].erase("maxMatchSeconds"); }},
      {"maxMatchSeconds 0", [](json& items) { items[0]["rules"]["maxMatchSeconds"] = 0; }},
      {"bad id", [](json& items) { items[0]["id"] = "casual__duel"; }},
      {"control byte", [](json& items) { items[0]["label"] = "Du\x01" "el"; }},
  };
  const json good = json::array({Mode("casual_duel"), Mode("ranked_duel")});
  // Shows that the unchanged list reads, so each refusal below comes from the change alone.
  EXPECT_EQ(accounts::ReadMatchmakingModes(Modes(good)).size(), 2u);
  for (const auto& c : cases) {
    // A fresh copy per case keeps one change from leaking into the next.
    json items = good;
    c.change(items);
    EXPECT_TRUE(Refused([&] { accounts::ReadMatchmakingModes(Modes(items)); })) << c.what;
  }
}

// The form is fixed: date, time, three millisecond digits and Z, 24 characters in all. Each field
// is checked against its own range, so month 13, day 00, hour 24 and minute 60 are refused. The
// day is not checked against its month, so 31 February reads.
TEST(MatchmakingDocuments, TimeStampsAreTwentyFourCharactersEndingInZ) {
  const struct {
    const char* text;
    bool read;
  } cases[] = {
      {"2026-02-31T10:00:00.000Z", true},  {"2026-12-17T23:59:59.999Z", true},
      {"2026-12-17T24:00:00.000Z", false}, {"2026-12-17T10:00:00Z", false},
      {"2026-12-17T10:00:00.000+01:00", false}, {"2026-13-01T10:00:00.000Z", false},
      {"2026-12-00T10:00:00.000Z", false}, {"2026-12-17T10:60:00.000Z", false},
  };
  for (const auto& c : cases) {
    // The body is built outside Refused, so an exception while building it fails the test instead
    // of counting as a refusal.
    const std::string body = With(Situation(), [&](json& d) { d["generatedAt"] = c.text; });
    EXPECT_EQ(!Refused([&] { accounts::ReadMatchmakingSnapshot(body); }), c.read) << c.text;
  }
  // An empty fillEndsAt is accepted and stays empty, and the other times come back as the text
  // that was sent.
  const auto snapshot = accounts::ReadMatchmakingSnapshot(With(Situation(), [](json& d) { d["queue"] = Queue(); }));
  ASSERT_TRUE(snapshot.queue);
  EXPECT_EQ(snapshot.queue->fillEndsAt, "");
  EXPECT_EQ(snapshot.queue->joinedAt, "2026-12-17T11:59:30.000Z");
  EXPECT_EQ(snapshot.generatedAt, kNow);
}

TEST(MatchmakingDocuments, TheSituationHoldsAQueueOrAnAssignmentAndTheirRules) {
  const auto empty = accounts::ReadMatchmakingSnapshot(Situation().dump());
  EXPECT_FALSE(empty.queue);
  EXPECT_FALSE(empty.assignment);
  EXPECT_FALSE(empty.penalty);

  // While the state is preparing, address and port may both be null. They read as an empty string
  // and 0, so a caller tests for those values and not for a missing member.
  const auto preparing = accounts::ReadMatchmakingSnapshot(With(Situation(), [](json& d) {
    d["assignment"] = Assignment();
    d["assignment"]["state"] = "preparing";
    d["assignment"]["address"] = nullptr;
    d["assignment"]["port"] = nullptr;
  }));
  ASSERT_TRUE(preparing.assignment);
  EXPECT_EQ(preparing.assignment->address, "");
  EXPECT_EQ(preparing.assignment->port, 0);
  EXPECT_TRUE(preparing.assignment->participants.empty());

  // With two players queued, position must be 1 or 2. Address and port come as a pair, and a ready
  // assignment needs both. Ratings are for ranked modes, one per mode. A rank of 0 is refused,
  // while a null rank reads as 0, so a 0 from the reader means there is no rank.
  const struct {
    const char* what;
    std::function<void(json&)> change;
  } refused[] = {
      {"queue and assignment", [](json& d) { d["queue"] = Queue(); d["assignment"] = Assignment(); }},
      {"position past the count", [](json& d) { d["queue"] = Queue(); d["queue"]["position"] = 3; }},
      {"position 0", [](json& d) { d["queue"] = Queue(); d["queue"]["position"] = 0; }},
      {"ready without address",
       [](json& d) {
         // Both are cleared, so this case turns on the ready state and not on half a pair, which
         // the next case covers.
         d["assignment"] = Assignment();
         d["assignment"]["address"] = nullptr;
         d["assignment"]["port"] = nullptr;
       }},
      {"address without port", [](json& d) { d["assignment"] = Assignment(); d["assignment"]["port"] = nullptr; }},
      {"unknown state", [](json& d) { d["assignment"] = Assignment(); d["assignment"]["state"] = "ended"; }},
      {"null participants",
       [](json& d) { d["assignment"] = Assignment(); d["assignment"]["participants"] = nullptr; }},
      {"rank 0", [](json& d) { d["ratings"] = json::array({Rating("ranked_duel")}); d["ratings"][0]["rank"] = 0; }},
      {"casual rating", [](json& d) { d["ratings"] = json::array({Rating("casual_duel")}); }},
      {"two ratings of a mode", [](json& d) { d["ratings"] = {Rating("ranked_duel"), Rating("ranked_duel")}; }},
      {"no penalty member", [](json& d) { d.erase("penalty"); }},
  };
  for (const auto& c : refused) {
    const std::string body = With(Situation(), c.change);
    EXPECT_TRUE(Refused([&] { accounts::ReadMatchmakingSnapshot(body); })) << c.what;
  }

  // A penalty may have an empty reason and no expiry without being permanent. The rating is sent
  // as the integer 2800 and still reads as a floating-point value.
  const auto rated = accounts::ReadMatchmakingSnapshot(With(Situation(), [](json& d) {
    d["ratings"] = json::array({Rating("ranked_duel")});
    d["penalty"] = {{"reason", ""}, {"expiresAt", nullptr}, {"permanent", false}, {"recoveryCompleted", 2},
                    {"recoveryRequired", 101}};
  }));
  ASSERT_EQ(rated.ratings.size(), 1u);
  EXPECT_EQ(rated.ratings[0].rank, 0);
  EXPECT_DOUBLE_EQ(rated.ratings[0].rating, 2800.0);
  ASSERT_TRUE(rated.penalty);
  EXPECT_EQ(rated.penalty->recoveryRequired, 101);
}

// Colons are accepted only in an IPv6 literal, with or without brackets, so "host:1" is refused:
// the port has its own member. In a host name, an empty label, a trailing dot, a leading hyphen
// and an underscore are each refused.
TEST(MatchmakingDocuments, AnAddressIsAHostNameOrAnIpv6Literal) {
  const struct {
    const char* address;
    bool read;
  } cases[] = {
      {"[::1]", true},          {"fe80::1", true},         {"127.0.0.1", true},     {"game-1.eu-west.example.com", true},
      {"game..example", false}, {"-game.example", false},  {"game.example.", false}, {"host:1", false},
      {"[::1", false},          {"[", false},              {"a_b.example", false},
  };
  for (const auto& c : cases) {
    const std::string body = With(Situation(), [&](json& d) {
      d["assignment"] = Assignment();
      // Port and state stay valid, so the address alone decides the outcome.
      d["assignment"]["address"] = c.address;
    });
    EXPECT_EQ(!Refused([&] { accounts::ReadMatchmakingSnapshot(body); }), c.read) << c.address;
  }
  // A DNS label may hold 63 characters. This one has 64, while the whole name is only 72 long, so
  // it is the label and not the total length that is refused.
  const std::string longLabel = std::string(64, 'a') + ".example";
  EXPECT_TRUE(Refused([&] {
    accounts::ReadMatchmakingSnapshot(With(Situation(), [&](json& d) {
      d["assignment"] = Assignment();
      d["assignment"]["address"] = longLabel;
    }));
  }));
}

TEST(MatchmakingDocuments, ParticipantsAreUniqueByTheirBytesAndRatedOnlyInRankedQueues) {
  const std::string lower = "2f9d3c41-7a6b-4e58-9c0d-1e2f3a4b5c6d";
  const auto read = accounts::ReadMatchmakingSnapshot(With(Situation(), [&](json& d) {
    d["assignment"] = Assignment();
    // The second participant has null rating, played and displayName, and still reads as an
    // unrated player.
    d["assignment"]["participants"] = {Participant(kPlayer), {{"playerId", kMatch}, {"rating", nullptr},
                                                              {"played", nullptr}, {"displayName", nullptr}}};
  }));
  ASSERT_EQ(read.assignment->participants.size(), 2u);
  EXPECT_EQ(read.assignment->participants[0].playerId, lower);
  EXPECT_EQ(read.assignment->participants[0].played, 3);
  EXPECT_FALSE(read.assignment->participants[1].rating);

  // Holds 17 participants at first, one above the limit, and 16 once the last is erased further
  // down.
  json sixteen = json::array();
  for (int i = 0; i < 17; ++i) {
    // An id is 36 characters plus the terminating null, which fits in 40. The two digits from i,
    // 00 to 16, make each id different, so the duplicate rule stays out of the way.
    char id[40];
    std::snprintf(id, sizeof id, "2f9d3c41-7a6b-4e58-9c0d-1e2f3a4b5c%02d", i);
    sixteen.push_back(Participant(id));
  }
  EXPECT_TRUE(Refused([&] {
    accounts::ReadMatchmakingSnapshot(With(Situation(), [&](json& d) {
      d["assignment"] = Assignment();
      d["assignment"]["participants"] = sixteen;
    }));
  }));
  // The same list without its last entry must read, which places the limit at exactly 16.
  sixteen.erase(sixteen.end() - 1);
  EXPECT_FALSE(Refused([&] {
    accounts::ReadMatchmakingSnapshot(With(Situation(), [&](json& d) {
      d["assignment"] = Assignment();
      d["assignment"]["participants"] = sixteen;
    }));
  }));

  // These changes receive the assignment itself, not the whole situation.
  const struct {
    const char* what;
    std::function<void(json&)> change;
  } refused[] = {
      {"same player in two cases", [&](json& a) { a["participants"] = {Participant(kPlayer), Participant(lower)}; }},
      {"rating without played",
       [](json& a) {
         a["participants"] = json::array({Participant(kPlayer)});
         a["participants"][0]["played"] = nullptr;
       }},
      {"rated in a casual queue",
       [](json& a) {
         // The participant is valid in the ranked queue, so changing only the mode is enough to
         // have it refused.
         a["mode"] = "casual_duel";
         a["participants"] = json::array({Participant(kPlayer)});
       }},
  };
  for (const auto& c : refused) {
    const std::string body = With(Situation(), [&](json& d) {
      d["assignment"] = Assignment();
      c.change(d["assignment"]);
    });
    EXPECT_TRUE(Refused([&] { accounts::ReadMatchmakingSnapshot(body); })) << c.what;
  }
}

// A known code in the body is kept as it is. Otherwise the status decides: 503, 429 and 0 give
// multiplayer_unavailable and may be retried, while 404, 400 and even 201 give request_rejected
// and may not. Codes are compared with their case, so "Queue_full" is unknown, and a body that is
// an array or has a null code counts as having none.
TEST(MatchmakingDocuments, AFailedAnswerBecomesOneOfTheKnownCodes) {
  const struct {
    int status;
    const char* body;
    const char* error;
    bool transient;
  } cases[] = {
      {503, R"({"code":"something_new"})", "multiplayer_unavailable", true},
      {404, R"({"code":"something_new"})", "request_rejected", false},
      {429, R"({"code":"queue_full"})", "queue_full", true},
      {429, "", "multiplayer_unavailable", true},
      {0, "", "multiplayer_unavailable", true},
      {409, R"({"code":"already_queued"})", "already_queued", false},
      {201, R"({"code":"Queue_full"})", "request_rejected", false},
      {400, R"([{"code":"queue_full"}])", "request_rejected", false},
      {400, R"({"code":null})", "request_rejected", false},
  };
  for (const auto& c : cases) {
    const auto event = accounts::MatchmakingFailure(7, {c.status, c.body});
    EXPECT_EQ(event.requestId, 7u);
    EXPECT_EQ(event.error, c.error) << c.status << " " << c.body;
    EXPECT_EQ(event.transient, c.transient) << c.status << " " << c.body;
    // A failure carries neither modes nor a snapshot, so whoever receives it has nothing new to
    // show.
    EXPECT_FALSE(event.modes);
    EXPECT_FALSE(event.snapshot);
  }
}

}  // namespace
}  // namespace zm_matchmaking_documents_test
