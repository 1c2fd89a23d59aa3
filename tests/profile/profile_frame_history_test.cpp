/*
 * Runs ProfileFrameHistoryPort, a decorator around a profile port, against a scripted service on a
 * hand-moved clock. The decorator passes the client's reads through and works out the highest
 * ranked tier an account has held, by undoing rating changes backwards from the current ratings.
 * When the first page is not enough it reads more in the background, under serials with the top
 * bit set, and keeps those answers from the client. Tiers go to the `recordTier` hook and into the
 * shared frame_detail data, which the fixture therefore resets around each test.
 */
#include "application/client/online/profile_frame_history.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace application::client {
namespace {

const std::string kPlayer = "0b8e7d6c-5a4b-4c3d-9e2f-1a0b9c8d7e6f";
constexpr double kStart = 100.0;

// 2024-01-01 plus `minutes`, in the service's form.
std::string Stamp(int minutes) {
    // 1510 minutes give "2024-01-02T01:10:00.000Z": one day, one hour and ten minutes. The month
    // is fixed, so the minutes must stay within January's 31 days.
    char text[48];
    std::snprintf(text, sizeof text, "2024-01-%02dT%02d:%02d:00.000Z", 1 + minutes / 1440, minutes / 60 % 24,
                  minutes % 60);
    return text;
}

// Matches are ten minutes apart; each lasts five.
PlayerHistoryMatch Ranked(const std::string& id, const char* mode, int start, std::optional<double> delta) {
    // A `start` of 3 is created at 00:30 and ends at 00:35, so a higher `start` is a newer match.
    // `delta` is the rating change of this match, which a walk subtracts to get the rating before
    // it.
    PlayerHistoryMatch match;
    match.id = id;
    match.mode = mode;
    match.state = "completed";
    match.createdAt = Stamp(start * 10);
    match.endedAt = Stamp(start * 10 + 5);
    match.rank = 1;
    match.ratingDelta = delta;
    return match;
}

// The account service as the decorator's inner port: it answers each request
// from the ratings and the newest-first history it holds now, in pages of
// `pageSize`, at once or, while `hold` is set, only when released.
class ScriptedProfiles final : public PlayerProfilePort {
public:
    struct Request {
        // The test clock at the moment of the request, used to check the spacing of background
        // reads.
        double at = 0.0;
        uint64_t serial = 0;
        std::string playerId;
        std::string cursor;
    };

    // Keeps a reference to the clock, not a copy, so the log follows the time the test sets. The
    // clock must outlive this object.
    explicit ScriptedProfiles(const double& clock) : now(clock) {}

    void ReadPlayerProfile(uint64_t serial, const std::string& playerId, const std::string& cursor) override {
        // The answer is made now, from the data of this moment, even if `hold` delays its
        // delivery.
        log.push_back({now, serial, playerId, cursor});
        (hold ? held : answers).push_back(Answer(log.back()));
    }

    std::optional<PlayerProfileEvent> PollPlayerProfile() override {
        if (answers.empty()) return std::nullopt;
        PlayerProfileEvent event = std::move(answers.front());
        answers.pop_front();
        return event;
    }

    void Release() {
        hold = false;
        // Held answers join the queue in the order of their requests.
        for (PlayerProfileEvent& event : held) answers.push_back(std::move(event));
        held.clear();
    }

    const double& now;
    std::vector<MatchmakingRating> ratings;
    std::vector<PlayerHistoryMatch> history;
    size_t pageSize = 20;
    std::string failure;  // the error of every answer while not empty
    bool hold = false;
    std::vector<Request> log;
    std::deque<PlayerProfileEvent> answers;
    std::deque<PlayerProfileEvent> held;

private:
    PlayerProfileEvent Answer(const Request& request) const {
        PlayerProfileEvent event;
        event.requestId = request.serial;
        event.playerId = request.playerId;
        event.error = failure;
        // A failed answer has neither summary nor history.
        if (!failure.empty()) return event;
        // Skips the five characters of "page-", so "page-2" gives 2 and, with 20 matches a page,
        // starts at match 40. std::stoul throws when no number follows.
        const size_t page = request.cursor.empty() ? 0 : std::stoul(request.cursor.substr(5));
        // Ratings come with the first page alone; a later page brings just matches.
        if (request.cursor.empty()) {
            PlayerProfileSummary& summary = event.summary.emplace();
            summary.id = request.playerId;
            summary.ratings = ratings;
            summary.ratingsLoaded = true;
        }
        PlayerHistoryPage& items = event.history.emplace();
        for (size_t i = page * pageSize; i < history.size() && i < (page + 1) * pageSize; ++i) {
            items.items.push_back(history[i]);
        }
        // With 45 matches and 20 a page, page 1 still names "page-2" because 40 is below 45, and
        // page 2 names none.
        if ((page + 1) * pageSize < history.size()) items.nextCursor = "page-" + std::to_string(page + 1);
        return event;
    }
};

// Connects the port under test to the scripted service and plays the client that polls it.
// Requests go through `port` to `service`, and what comes back to the client is collected in
// `received`.
class ProfileFrameHistory : public ::testing::Test {
protected:
    void SetUp() override {
        frame_detail::Data() = {};
        frame_detail::Data().recordTier = [this](const std::string& id, int32_t tier) {
            // Noted before the result is decided, so attempts the hook rejects are visible too.
            recorded.emplace_back(id, tier);
            return hookSucceeds;
        };
    }
    // The hook captures this fixture, so it must not stay in the shared data after the fixture is
    // gone.
    void TearDown() override { frame_detail::Data() = {}; }

    // One frame of the client: everything that is waiting is taken.
    void Frame() {
        while (true) {
            // An empty result does not prove that nothing is waiting, since the port may have kept
            // an answer to its own request. The frame ends only when the service's queue is empty
            // too.
            std::optional<PlayerProfileEvent> event = port.PollPlayerProfile();
            if (event) {
                received.push_back(std::move(*event));
            } else if (service.answers.empty()) {
                return;
            }
        }
    }

    // Frames every tenth of a second for `seconds`.
    void Run(double seconds) {
        const long steps = std::lround(seconds * 10.0);
        const double from = now;
        for (long i = 1; i <= steps; ++i) {
            // Counted from the start rather than added up step by step, so rounding errors do not
            // build up and times such as 0.5 s can be compared closely.
            now = from + static_cast<double>(i) / 10.0;
            Frame();
        }
    }

    void ClientReads(uint64_t serial, const std::string& cursor = "") {
        port.ReadPlayerProfile(serial, kPlayer, cursor);
        Frame();
    }

    size_t BackgroundRequests() const {
        size_t count = 0;
        // The top bit of a background serial makes it negative as a signed number.
        for (const auto& request : service.log) count += static_cast<int64_t>(request.serial) < 0 ? 1 : 0;
        return count;
    }

    int HighestTier() { return frame_detail::Account(kPlayer).highestTier; }

    // Declared before `service` and `port`, since members are built in this order and both refer
    // to it.
    double now = kStart;
    std::string account = kPlayer;
    ScriptedProfiles service{now};
    // Time and account are asked for through functions, so a test can move the clock or sign in
    // after the port is built.
    ProfileFrameHistoryPort port{service, [this] { return now; }, [this] { return account; }};
    std::vector<std::pair<std::string, int32_t>> recorded;
    bool hookSucceeds = true;
    std::vector<PlayerProfileEvent> received;
};

using Recorded = std::vector<std::pair<std::string, int32_t>>;

TEST_F(ProfileFrameHistory, ATierHeldBeforeTheRatingFellIsRecorded) {
    // 1190, then 1320 and 1450 after two wins, then 1300.
    service.ratings = {{"ranked_duel", 1300.0, 3, 0}};
    service.history = {Ranked("m3", "ranked_duel", 3, -150.0), Ranked("m2", "ranked_duel", 2, 130.0),
                       Ranked("m1", "ranked_duel", 1, 130.0)};
    ClientReads(1);
    EXPECT_EQ(recorded, (Recorded{{kPlayer, 1}, {kPlayer, 2}}));  // the current tier, then the one held
    EXPECT_EQ(HighestTier(), 2);
    EXPECT_EQ(RankedTierOfRating(999.0), 0);
    // A rating just below a limit is not rounded up, and very high ratings end at tier 9.
    EXPECT_EQ(RankedTierOfRating(1199.999), 0);
    EXPECT_EQ(RankedTierOfRating(1400.0), 2);
    EXPECT_EQ(RankedTierOfRating(5000.0), 9);
}

TEST_F(ProfileFrameHistory, WithoutRankedMatchesNothingIsRecordedOrRead) {
    // The ranked rating has no match behind it and the high rating is casual, so neither may give
    // a tier.
    service.ratings = {{"ranked_duel", 1500.0, 0, 0}, {"casual_duel", 2500.0, 8, 0}};
    PlayerHistoryMatch casual = Ranked("c1", "casual_duel", 1, 40.0);
    service.history = {casual};
    ClientReads(1);
    Run(2.0);
    ClientReads(2);
    // Long enough to pass the five-minute retry as well; the log must still hold just the client's
    // two reads.
    Run(400.0);
    EXPECT_TRUE(recorded.empty());
    EXPECT_EQ(HighestTier(), -1);
    EXPECT_EQ(service.log.size(), 2u);
}

TEST_F(ProfileFrameHistory, ALongHistoryIsReadInTheBackgroundHalfASecondApart) {
    // 1450 after 45 wins of 10 points each. The matches fill three pages of 20, 20 and 5, so two
    // pages are left after the client's read.
    service.ratings = {{"ranked_duel", 1000.0 + 45 * 10.0, 45, 0}};
    for (int i = 45; i >= 1; --i) {
        service.history.push_back(Ranked("m" + std::to_string(i), "ranked_duel", i, 10.0));
    }
    ClientReads(1);
    Run(5.0);
    ClientReads(2);  // the same ratings again
    Run(30.0);

    std::cout << "request log:\n";
    for (const auto& request : service.log) {
        // Serials with the top bit set were sent by the port itself.
        const bool own = static_cast<int64_t>(request.serial) < 0;
        std::cout << "  t=" << request.at - kStart << " s " << (own ? "own" : "client") << " serial " << static_cast<int64_t>(request.serial) << " cursor \"" << request.cursor << "\"\n";
    }
    // The client's read, two background pages, and the client's second read, whose unchanged
    // ratings start no new walk.
    ASSERT_EQ(service.log.size(), 4u);
    EXPECT_EQ(service.log[0].serial, 1u);
    EXPECT_EQ(service.log[0].cursor, "");
    EXPECT_LT(static_cast<int64_t>(service.log[1].serial), 0);
    EXPECT_EQ(service.log[1].cursor, "page-1");
    EXPECT_EQ(service.log[1].playerId, kPlayer);
    EXPECT_DOUBLE_EQ(service.log[1].at, kStart + 0.5);
    EXPECT_LT(static_cast<int64_t>(service.log[2].serial), 0);
    EXPECT_EQ(service.log[2].cursor, "page-2");
    EXPECT_DOUBLE_EQ(service.log[2].at, kStart + 1.0);
    EXPECT_EQ(service.log[3].serial, 2u);

    // The client saw its two answers only, whole.
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].requestId, 1u);
    EXPECT_EQ(received[1].requestId, 2u);
    ASSERT_TRUE(received[0].summary && received[0].history);
    EXPECT_EQ(received[0].summary->ratings.size(), 1u);
    EXPECT_EQ(received[0].history->items.size(), 20u);
    EXPECT_EQ(received[0].history->nextCursor, "page-1");
    EXPECT_EQ(HighestTier(), 2);
}

TEST_F(ProfileFrameHistory, OneMoreMatchStopsTheWalkAtThePreviousNewestMatch) {
    service.pageSize = 2;
    service.ratings = {{"ranked_duel", 1300.0, 3, 0}};
    service.history = {Ranked("m3", "ranked_duel", 3, -150.0), Ranked("m2", "ranked_duel", 2, 130.0),
                       Ranked("m1", "ranked_duel", 1, 130.0)};
    ClientReads(1);
    Run(2.0);
    // The first page holds m3 and m2, so one more read is needed to reach m1.
    ASSERT_EQ(BackgroundRequests(), 1u);
    ASSERT_EQ(HighestTier(), 2);

    // Up to 1850, then down to 1650: m3, the newest match of the last walk,
    // is now on the second page, and the third is not read.
    service.ratings = {{"ranked_duel", 1650.0, 5, 0}};
    service.history.insert(service.history.begin(),
                           {Ranked("m5", "ranked_duel", 5, -200.0), Ranked("m4", "ranked_duel", 4, 550.0)});
    recorded.clear();
    ClientReads(2);
    Run(5.0);
    // Undoing m5 and m4 leads from 1650 over 1850 to 1300, the rating already known after m3. The
    // second page reaches m3, so the walk ends there, with one request more than before.
    ASSERT_EQ(BackgroundRequests(), 2u);
    EXPECT_EQ(service.log.back().cursor, "page-1");
    // 1650 is tier 3 and the earlier 1850 is tier 4.
    EXPECT_EQ(recorded, (Recorded{{kPlayer, 3}, {kPlayer, 4}}));

    // The walk explained the new ratings: the same answer starts nothing.
    ClientReads(3);
    Run(400.0);
    // Three client reads and two background pages.
    EXPECT_EQ(service.log.size(), 5u);
}

TEST_F(ProfileFrameHistory, AnInconsistentModeFailsForGoodAfterTheOtherModeCounts) {
    service.pageSize = 2;
    // One ranked duel played, but two duels with rating changes.
    service.ratings = {{"ranked_duel", 1250.0, 1, 0}, {"ranked_classic", 1650.0, 2, 0}};
    service.history = {Ranked("d2", "ranked_duel", 6, 50.0), Ranked("d1", "ranked_duel", 5, 20.0),
                       Ranked("c2", "ranked_classic", 4, -200.0), Ranked("c1", "ranked_classic", 3, 50.0)};
    ClientReads(1);
    Run(2.0);
    // Classic went 1800, 1850, 1650: its tier 4 counts although the duel walk broke.
    EXPECT_EQ(recorded, (Recorded{{kPlayer, 3}, {kPlayer, 4}}));
    ASSERT_EQ(BackgroundRequests(), 1u);

    // Goes past the five-minute wait, to show that a walk that does not add up is not retried like
    // a failed read.
    now += 400.0;
    ClientReads(2);
    Run(5.0);
    EXPECT_EQ(BackgroundRequests(), 1u);  // the same ratings are never walked again

    // Two duels played now match the two in the history: 1270 less 50 and 20 starts at 1200.
    service.ratings[0].played = 2;  // other ratings: a new walk, which adds up
    service.ratings[0].rating = 1270.0;
    ClientReads(3);
    Run(2.0);
    EXPECT_EQ(BackgroundRequests(), 2u);
}

TEST_F(ProfileFrameHistory, ATierTheHookCouldNotKeepIsRecordedAgain) {
    service.ratings = {{"ranked_duel", 1450.0, 1, 0}};
    service.history = {Ranked("m1", "ranked_duel", 1, 50.0)};
    hookSucceeds = false;
    ClientReads(1);
    EXPECT_FALSE(recorded.empty());
    // The refused tier is not stored, so the account stays at -1 and the next read tries again.
    EXPECT_EQ(HighestTier(), -1);

    hookSucceeds = true;
    recorded.clear();
    ClientReads(2);
    // Undoing the win gives 1400, which is also tier 2, so there is one entry.
    EXPECT_EQ(recorded, (Recorded{{kPlayer, 2}}));
    EXPECT_EQ(HighestTier(), 2);
}

TEST_F(ProfileFrameHistory, PagesWaitWhileAClientRequestIsOpen) {
    service.pageSize = 2;
    service.ratings = {{"ranked_duel", 1060.0, 6, 0}};
    for (int i = 6; i >= 1; --i) service.history.push_back(Ranked("m" + std::to_string(i), "ranked_duel", i, 10.0));
    ClientReads(1);
    // Shorter than the half second before a background page, so the client's next read opens
    // first.
    Run(0.2);
    service.hold = true;
    ClientReads(2);
    Run(20.0);
    EXPECT_EQ(BackgroundRequests(), 0u);

    service.Release();
    // The first frame hands over the client's answer, which closes its request. The second sends
    // the background page, long overdue, without the clock moving.
    Frame();
    Frame();
    ASSERT_EQ(BackgroundRequests(), 1u);
    EXPECT_DOUBLE_EQ(service.log.back().at, now);

    // An unanswered client request stops holding the walk back after 35 s.
    Run(0.1);
    service.hold = true;
    ClientReads(3);
    const double sent = now;
    Run(40.0);
    ASSERT_EQ(BackgroundRequests(), 2u);
    // The small margin absorbs rounding in the clock; the upper limit below leaves room for the
    // tenth-second frames.
    EXPECT_GE(service.log.back().at, sent + 35.0 - 1e-9);
    EXPECT_LT(service.log.back().at, sent + 35.2);
}

TEST_F(ProfileFrameHistory, AClientSerialWithTheTopBitTravelsUnderAnOwnSerial) {
    service.ratings = {{"ranked_duel", 1450.0, 1, 0}};
    service.history = {Ranked("m1", "ranked_duel", 1, 50.0)};
    // The port marks its own requests with the top bit, so a client serial that has it could be
    // taken for one of them. It is exchanged on the way out and put back in the answer.
    constexpr uint64_t kTopBit = 0x8000000000000005ull;
    port.ReadPlayerProfile(kTopBit, kPlayer, "");
    // An ordinary serial passes unchanged, also for another player and a later page.
    port.ReadPlayerProfile(7, "someone-else", "page-3");
    Frame();
    ASSERT_EQ(service.log.size(), 2u);
    EXPECT_NE(service.log[0].serial, kTopBit);
    EXPECT_LT(static_cast<int64_t>(service.log[0].serial), 0);
    EXPECT_EQ(service.log[1].serial, 7u);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].requestId, kTopBit);
    EXPECT_EQ(received[0].playerId, kPlayer);
    ASSERT_TRUE(received[0].summary.has_value());
    EXPECT_EQ(received[0].summary->ratings[0].rating, 1450.0);
    EXPECT_EQ(received[1].requestId, 7u);
    EXPECT_EQ(received[1].playerId, "someone-else");
    EXPECT_EQ(HighestTier(), 2);  // the answer was explained on its way
}

TEST_F(ProfileFrameHistory, ReadsTheFirstPageItselfASecondAfterSignIn) {
    account.clear();
    service.ratings = {{"ranked_classic", 1850.0, 1, 0}};
    service.history = {Ranked("m1", "ranked_classic", 1, 50.0)};
    Run(5.0);
    EXPECT_TRUE(service.log.empty());

    account = kPlayer;
    // This frame is the first to see the account, and the one-second wait starts here: 0.8 s is
    // too early, 1.2 s is past it.
    Frame();
    Run(0.8);
    EXPECT_TRUE(service.log.empty());
    Run(0.4);
    ASSERT_EQ(service.log.size(), 1u);
    EXPECT_LT(static_cast<int64_t>(service.log[0].serial), 0);
    Run(1.0);
    // The client asked for nothing, so the port's own answer must not reach it, though its tier is
    // stored.
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(HighestTier(), 4);
}

TEST_F(ProfileFrameHistory, AFailedReadOfItsOwnIsTriedAgainAfterFiveMinutes) {
    service.ratings = {{"ranked_classic", 1850.0, 1, 0}};
    service.history = {Ranked("m1", "ranked_classic", 1, 50.0)};
    service.failure = "rate_limited";
    Run(1.5);
    ASSERT_EQ(service.log.size(), 1u);
    // The service works again at once, but the wait set by the failure still holds.
    service.failure.clear();
    // The failed read went out about one second in, so the retry is due at about 301 s. This run
    // ends at 300.5 s and the next at 301.5 s.
    Run(299.0);
    EXPECT_EQ(service.log.size(), 1u);
    Run(1.0);
    EXPECT_EQ(service.log.size(), 2u);
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(HighestTier(), 4);
}

}  // namespace
}  // namespace application::client
