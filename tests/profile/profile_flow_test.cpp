// The profile flow on a hand-moved clock: one read at a time through a
// recording profile port, its automatic refreshes, the deferred refresh of a
// match result, the time-out, and the history merged page by page.

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "application/client/online/profile_flow.h"
#include "application/client/session/client_context.h"
#include "application/client/session/client_flows.h"
#include "application/client/session/service_ports.h"
#include "application/clock_port.h"

namespace zm_profile_flow_test {

using namespace application::client;
using namespace application::client::internal;

constexpr char kPlayer[] = "2f9d3c41-7a6b-4e58-9c0d-1e2f3a4b5c6d";
constexpr char kOther[] = "0b8e7d6c-5a4b-4c3d-9e2f-1a0b9c8d7e6f";

// Keeps the reads it is given and answers none by itself, so a test decides when an answer arrives
// and what it holds.
class RecordingProfilePort final : public PlayerProfilePort {
public:
    struct Read {
        uint64_t id;
        std::string player;
        std::string cursor;
    };
    std::vector<Read> reads;
    std::deque<PlayerProfileEvent> answers;
    int polls = 0;

    void ReadPlayerProfile(uint64_t serial, const std::string& playerId, const std::string& cursor) override {
        reads.push_back({serial, playerId, cursor});
    }
    // An empty queue gives nullopt, the sign that nothing more is waiting.
    std::optional<PlayerProfileEvent> PollPlayerProfile() override {
        ++polls;
        if (answers.empty()) return std::nullopt;
        PlayerProfileEvent event = std::move(answers.front());
        answers.pop_front();
        return event;
    }
    // The answer to the last read, queued for the next poll.
    PlayerProfileEvent& Answer(const std::string& error = "") {
        PlayerProfileEvent event;
        // Takes the id and player of the latest read, so at least one read must have been sent.
        // Called again without a new read, it queues another answer with the same id.
        event.requestId = reads.back().id;
        event.playerId = reads.back().player;
        event.error = error;
        answers.push_back(std::move(event));
        // The caller fills in the summary or history through this reference while the event is
        // already queued. Adding to the end of a deque keeps references valid, but the poll that
        // takes the event ends this one, so fill it before polling.
        return answers.back();
    }
};

PlayerHistoryMatch Match(int n) {
    PlayerHistoryMatch match;
    match.id = "m" + std::to_string(n);
    match.mode = "ranked_duel";
    match.state = "completed";
    return match;
}

// Matches numbered from `first` down, newest first as the service pages them.
PlayerHistoryPage Page(int first, int count, const std::string& next) {
    // Page(485, 20, "c3") holds m485 down to m466; an empty `next` marks the last page.
    PlayerHistoryPage page;
    for (int i = 0; i < count; ++i) page.items.push_back(Match(first - i));
    page.nextCursor = next;
    return page;
}

std::vector<std::string> Ids(const ClientPlayerProfileState& state) {
    std::vector<std::string> ids;
    for (const PlayerHistoryMatch& m : state.matches) ids.push_back(m.id);
    return ids;
}

// Both ends are included: Numbered(500, 466) gives 35 ids.
std::vector<std::string> Numbered(int first, int last) {
    std::vector<std::string> ids;
    for (int n = first; n >= last; --n) ids.push_back("m" + std::to_string(n));
    return ids;
}

// A false flag leaves that part out, as in an answer where it could not be loaded: `ratingsLoaded`
// is false with no ratings, or `statistics` is empty.
PlayerProfileSummary Summary(bool ratings, bool statistics) {
    PlayerProfileSummary summary;
    summary.id = kPlayer;
    summary.ratingsLoaded = ratings;
    if (ratings) summary.ratings.push_back({"ranked_duel", 1510.5, 12, 3});
    if (statistics) summary.statistics = PlayerLifetimeStatistics{.completed = 8};
    return summary;
}

// A flow for kPlayer on an open profile page, polled by hand.
struct Flow {
    ClientPlayerProfileState state;
    RecordingProfilePort port;
    // Time moves only when a test sets it, so the times in the tests are absolute and count from
    // 100.
    double now = 100.0;
    bool visible = true;

    // An empty `account` stands for a signed-out player.
    void Poll(const std::string& account = kPlayer) { PollProfileFlow(state, port, account, now, visible); }
    // One full read answered with the first history page.
    void LoadFirstPage(const PlayerHistoryPage& page) {
        // The first poll must send the read before Answer can copy its id; the second one applies
        // the answer.
        Poll();
        port.Answer().history = page;
        Poll();
    }
    void LoadNextPage(const PlayerHistoryPage& page) {
        // Needs a cursor in the state and no read or refresh pending. Otherwise no read is sent
        // and the answer below would carry the id of an earlier one.
        NextProfilePage(state, port, now);
        port.Answer().history = page;
        Poll();
    }
};

TEST(ProfileFlow, TheFirstFrameOnAProfilePageSendsOneFullReadWithTheNextId) {
    Flow f;
    // The state already belongs to the polled account, so numbering goes on from 7 and the read
    // gets id 8.
    f.state.accountId = kPlayer;
    f.state.lastRequestId = 7;
    f.state.error = "old";
    f.Poll();
    // A second frame while the read is open must not send another.
    f.Poll();
    ASSERT_EQ(f.port.reads.size(), 1u);
    EXPECT_EQ(f.port.reads[0].id, 8u);
    EXPECT_EQ(f.port.reads[0].player, kPlayer);
    // An empty cursor asks for the first history page; later pages pass the cursor they were
    // given.
    EXPECT_EQ(f.port.reads[0].cursor, "");
    EXPECT_TRUE(f.state.loading);
    EXPECT_TRUE(f.state.started);
    EXPECT_EQ(f.state.error, "");
}

TEST(ProfileFlow, ThePagesThatShowTheProfileReadItOnlyInTheMenu) {
    struct Case {
        int screen;
        MenuPage page;
        bool reads;
    };
    // The screen counts as well as the page: page 10 reads on screen 0 but not on screen 4.
    const std::vector<Case> cases = {{0, 6, true},  {0, 8, true},  {0, 10, true}, {0, 11, true}, {0, 13, true},
                                     {0, 15, true}, {0, 0, false}, {0, 2, false}, {0, 7, false}, {4, 10, false}};
    for (const Case& c : cases) {
        ClientContext ctx;
        RecordingProfilePort port;
        // A clock that stands still, so no automatic refresh or time-out can come due between the
        // two polls.
        struct Clock final : application::ClockPort {
            double NowSeconds() const override { return 50.0; }
            void SleepFor(double) override {}
        } steady;
        ctx.clock = &steady;
        ctx.playerProfile = &port;
        ctx.accountState.phase = AccountPhase::SignedIn;
        ctx.accountState.profile = application::accounts::Profile{kPlayer, "Rin", false};
        ctx.screen = c.screen;
        ctx.menu.currentPage = c.page;
        PollClientProfile(ctx);
        EXPECT_EQ(port.reads.size(), c.reads ? 1u : 0u) << "screen " << c.screen << " page " << c.page;
        // The account is taken over even on pages that do not read.
        EXPECT_EQ(ctx.profileState.accountId, kPlayer);

        // Without public play the account is empty and nothing is read.
        ctx.accountState.phase = AccountPhase::Offline;
        // Where the first poll sent a read, it is still unanswered here; losing the account must
        // clear `loading` without waiting for it.
        PollClientProfile(ctx);
        EXPECT_EQ(ctx.profileState.accountId, "");
        EXPECT_FALSE(ctx.profileState.loading);
        EXPECT_EQ(port.reads.size(), c.reads ? 1u : 0u);
    }
}

// The waits count from the moment an answer is applied. The failure taken at 100 is retried at
// 115, and the answer taken at 115 makes the next read due at 175.
TEST(ProfileFlow, AutomaticReadsFollowAFailureAfter15SAndAnAnswerAfter60SOnlyWhileShown) {
    Flow f;
    f.Poll();
    f.port.Answer("service_unavailable");
    f.Poll();
    EXPECT_FALSE(f.state.loading);
    EXPECT_EQ(f.state.error, "Certaines données sont indisponibles. Les informations déjà chargées sont conservées.");
    f.now = 114.9;
    f.Poll();
    EXPECT_EQ(f.port.reads.size(), 1u);
    f.now = 115.0;
    f.Poll();
    ASSERT_EQ(f.port.reads.size(), 2u);
    // Sending a new read clears the message of the last failure.
    EXPECT_EQ(f.state.error, "");

    f.port.Answer();
    f.Poll();
    f.now = 174.9;
    f.Poll();
    EXPECT_EQ(f.port.reads.size(), 2u);
    // The read due at 175 is held back while the page is hidden. It stays due, so the first
    // visible poll at 400 sends it at once.
    f.visible = false;
    f.now = 400.0;
    f.Poll();
    EXPECT_EQ(f.port.reads.size(), 2u);
    f.visible = true;
    f.Poll();
    EXPECT_EQ(f.port.reads.size(), 3u);
}

TEST(ProfileFlow, AReadWithoutAnswerFor30SIsAbandonedAndItsLateAnswerIgnored) {
    Flow f;
    f.Poll();
    // Exactly 30 s after the read was sent it is still awaited; it is given up only once that time
    // has passed.
    f.now = 130.0;
    f.Poll();
    EXPECT_TRUE(f.state.loading);
    f.now = 130.5;
    f.Poll();
    EXPECT_FALSE(f.state.loading);
    // Zero means that no read is open, so the id of a late answer no longer matches.
    EXPECT_EQ(f.state.pendingRequestId, 0u);
    EXPECT_EQ(f.state.error, "Le profil met trop de temps à répondre. Tu peux réessayer.");

    f.port.Answer().summary = Summary(true, true);
    f.now = 131.0;
    f.Poll();
    EXPECT_FALSE(f.state.summary);
    // The 15 s wait counts from giving up at 130.5, which makes the retry due at 145.5. The late
    // answer at 131 does not move it.
    f.now = 145.4;
    f.Poll();
    EXPECT_EQ(f.port.reads.size(), 1u);
    f.now = 145.5;
    f.Poll();
    EXPECT_EQ(f.port.reads.size(), 2u);
}

TEST(ProfileFlow, DeferredRefreshesKeepTheEarlierTimeAndAPressedRefreshAbsorbsThem) {
    Flow f;
    // Hidden, so this poll takes over the account without sending an automatic read.
    f.visible = false;
    f.Poll();
    // A deferred refresh is due two seconds after the call. The first call sets 102, and the
    // second must not push it to 103, or a run of calls could delay the read without end.
    InvalidateProfileFlow(f.state, 100.0);
    InvalidateProfileFlow(f.state, 101.0);
    f.now = 101.9;
    f.Poll();
    EXPECT_TRUE(f.port.reads.empty());
    // A waiting refresh already shows as loading, before any read is sent.
    EXPECT_TRUE(f.state.loading);
    f.now = 102.0;
    // The deferred read goes out although the page is hidden, unlike an automatic one.
    f.Poll();
    ASSERT_EQ(f.port.reads.size(), 1u);

    // Pressed during the read: one more read, sent when the answer is applied.
    f.port.Answer();
    RefreshProfileFlow(f.state, f.port, 102.5);
    EXPECT_EQ(f.port.reads.size(), 1u);
    f.Poll();
    EXPECT_EQ(f.port.reads.size(), 2u);
    f.port.Answer();
    f.Poll();

    InvalidateProfileFlow(f.state, 200.0);
    // The deferred read would be due at 202. The pressed refresh reads at once and cancels it; a
    // negative `refreshAt` means none is waiting.
    RefreshProfileFlow(f.state, f.port, 201.0);
    EXPECT_EQ(f.port.reads.size(), 3u);
    EXPECT_LT(f.state.refreshAt, 0.0);
}

TEST(ProfileFlow, PagesAppendOnlyUnseenMatchesUpTo200AndAnEchoedCursorEndsPaging) {
    Flow f;
    f.LoadFirstPage(Page(500, 20, "c2"));
    // New matches pushed the second page down by five: only 15 are new.
    f.LoadNextPage(Page(485, 20, "c3"));
    EXPECT_EQ(f.port.reads.back().cursor, "c2");
    // The first page held m500 to m481 and the second m485 to m466. The five shared ids are
    // dropped, leaving 35 matches in order.
    EXPECT_EQ(Ids(f.state), Numbered(500, 466));
    EXPECT_TRUE(f.state.historyExtended);

    // The page asked for with "c3" names "c3" again. Following it would read the same page
    // forever, so the cursor is cleared and the next request sends nothing.
    f.LoadNextPage(Page(465, 20, "c3"));
    EXPECT_EQ(f.state.nextCursor, "");
    const size_t reads = f.port.reads.size();
    NextProfilePage(f.state, f.port, f.now);
    EXPECT_EQ(f.port.reads.size(), reads);

    Flow full;
    full.LoadFirstPage(Page(1000, 20, "c2"));
    // Adds m980 to m802 by hand to the twenty loaded matches, one short of the limit of 200.
    for (int n = 980; n > 801; --n) full.state.matches.push_back(Match(n));
    ASSERT_EQ(full.state.matches.size(), 199u);
    // Of m801 to m782 only the first still fits.
    full.LoadNextPage(Page(801, 20, "c11"));
    EXPECT_EQ(full.state.matches.size(), 200u);
    EXPECT_EQ(full.state.matches.back().id, "m801");
    EXPECT_EQ(full.state.nextCursor, "c11");
    const size_t fullReads = full.port.reads.size();
    // The cursor is still there, so it is the full list that refuses this read.
    NextProfilePage(full.state, full.port, full.now);
    EXPECT_EQ(full.port.reads.size(), fullReads);
}

TEST(ProfileFlow, NextPageIsRefusedWhileAReadOrARefreshIsPendingOrWithoutCursor) {
    Flow f;
    f.LoadFirstPage(Page(100, 20, "c2"));
    const size_t reads = f.port.reads.size();
    // No read is open yet, but the deferred refresh will replace the first page, so paging has to
    // wait for it.
    InvalidateProfileFlow(f.state, f.now);
    NextProfilePage(f.state, f.port, f.now);
    EXPECT_EQ(f.port.reads.size(), reads);

    Flow busy;
    busy.LoadFirstPage(Page(100, 20, "c2"));
    RefreshProfileFlow(busy.state, busy.port, busy.now);
    NextProfilePage(busy.state, busy.port, busy.now);
    // The last read is still the refresh with its empty cursor; a next page would have asked for
    // "c2".
    EXPECT_EQ(busy.port.reads.back().cursor, "");

    Flow last;
    last.LoadFirstPage(Page(100, 20, ""));
    NextProfilePage(last.state, last.port, last.now);
    EXPECT_EQ(last.port.reads.size(), 1u);
}

TEST(ProfileFlow, ARefreshedFirstPageKeepsTheLaterPagesAfterItsLastMatch) {
    Flow f;
    f.LoadFirstPage(Page(60, 20, "c2"));
    f.LoadNextPage(Page(40, 20, "c3"));
    f.LoadNextPage(Page(20, 20, "c4"));
    ASSERT_EQ(f.state.matches.size(), 60u);

    // Two matches were played since: the new first page ends on m43.
    RefreshProfileFlow(f.state, f.port, f.now);
    f.port.Answer().history = Page(62, 20, "c2b");
    f.Poll();
    // The new page ends on m43, which is already held, so m42 to m1 are kept behind it and the
    // list has no gap.
    EXPECT_EQ(Ids(f.state), Numbered(62, 1));
    // The old cursor stays, because "c2b" would lead back to matches that are already loaded.
    EXPECT_EQ(f.state.nextCursor, "c4");
    EXPECT_TRUE(f.state.historyExtended);

    // A first page whose last match was never loaded starts the list again.
    RefreshProfileFlow(f.state, f.port, f.now);
    f.port.Answer().history = Page(300, 20, "x2");
    f.Poll();
    // The new page ends on m281 and the newest held match is m62. Whatever lies between is
    // unknown, so the old matches are dropped and paging restarts from "x2".
    EXPECT_EQ(Ids(f.state), Numbered(300, 281));
    EXPECT_EQ(f.state.nextCursor, "x2");
    EXPECT_FALSE(f.state.historyExtended);
}

TEST(ProfileFlow, AFailedPartKeepsTheHeldRatingsAndStatisticsWithItsMessage) {
    struct Case {
        std::string error;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"rate_limited", "Trop de demandes. Réessaie dans quelques secondes."},
        {"invalid_response", "Le profil reçu est incomplet. Réessaie dans un instant."},
        {"account_banned", "Reconnecte ton compte pour actualiser le profil."},
        {"multiplayer_unavailable",
         "Certaines données sont indisponibles. Les informations déjà chargées sont conservées."},
    };
    for (const Case& c : cases) {
        Flow f;
        f.Poll();
        f.port.Answer().summary = Summary(true, true);
        f.Poll();
        RefreshProfileFlow(f.state, f.port, f.now);
        // The answer carries an error together with a summary that lacks both parts; the values of
        // the first answer must survive it.
        f.port.Answer(c.error).summary = Summary(false, false);
        f.Poll();
        // Ends the test before the lines below look into an empty summary.
        ASSERT_TRUE(f.state.summary) << c.error;
        EXPECT_TRUE(f.state.summary->ratingsLoaded) << c.error;
        ASSERT_EQ(f.state.summary->ratings.size(), 1u);
        EXPECT_EQ(f.state.summary->ratings[0].rank, 3);
        EXPECT_TRUE(f.state.summary->statistics) << c.error;
        EXPECT_EQ(f.state.error, c.message);
    }

    // A clean answer without statistics means the player has none.
    Flow clean;
    clean.Poll();
    clean.port.Answer().summary = Summary(true, true);
    clean.Poll();
    RefreshProfileFlow(clean.state, clean.port, clean.now);
    // With no error the missing statistics are a result, so the held ones are cleared.
    clean.port.Answer().summary = Summary(true, false);
    clean.Poll();
    EXPECT_FALSE(clean.state.summary->statistics);
}

TEST(ProfileFlow, AnswersForAnotherPlayerOrAnOldReadChangeNothing) {
    Flow f;
    f.Poll();
    PlayerProfileEvent& foreign = f.port.Answer();
    // The request id does match the open read, so the player id alone must be enough to reject the
    // answer. The read stays open.
    foreign.playerId = kOther;
    foreign.history = Page(10, 3, "");
    f.Poll();
    EXPECT_TRUE(f.state.matches.empty());
    EXPECT_TRUE(f.state.loading);

    // Signing out resets the state; the answer to the old read is ignored.
    f.port.Answer().history = Page(10, 3, "");
    f.Poll("");
    EXPECT_TRUE(f.state.matches.empty());
    EXPECT_FALSE(f.state.loading);
    EXPECT_EQ(f.state.accountId, "");
    EXPECT_EQ(f.port.reads.size(), 1u);

    // Back in: a fresh read under a new id.
    f.Poll();
    ASSERT_EQ(f.port.reads.size(), 2u);
    // The numbering survives the reset. If it began again, an answer to the old read could match
    // the new one.
    EXPECT_GT(f.port.reads[1].id, f.port.reads[0].id);
}

TEST(ProfileFlow, SeventyWaitingAnswersAreTaken64AFrame) {
    Flow f;
    f.Poll();
    // All carry the id of the same read. Answers that no longer match still count towards the 64
    // taken in one poll, so 6 are left for the next.
    for (int i = 0; i < 70; ++i) f.port.Answer();
    f.Poll();
    EXPECT_EQ(f.port.answers.size(), 6u);
    f.Poll();
    EXPECT_TRUE(f.port.answers.empty());
}

TEST(ProfileFlow, TheMenuViewCarriesTheLoadedProfile) {
    Flow f;
    f.Poll();
    // An answer can hold both an error and data: the view shows the message and the matches side
    // by side.
    f.port.Answer("rate_limited").history = Page(5, 2, "c2");
    f.Poll();
    const PlayerProfileView view = BuildPlayerProfileView(f.state);
    EXPECT_FALSE(view.loading);
    EXPECT_TRUE(view.answered);
    EXPECT_EQ(view.profileMessage, "Trop de demandes. Réessaie dans quelques secondes.");
    EXPECT_EQ(view.historyCursor, "c2");
    ASSERT_EQ(view.history.size(), 2u);
    EXPECT_EQ(view.history[1].id, "m4");
}

}  // namespace zm_profile_flow_test
