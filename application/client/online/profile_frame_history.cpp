/*
 * Wraps another PlayerProfilePort, passes the client's reads and answers through, and works out
 * the highest ranked tier an account has reached by undoing rating changes from the newest match
 * backwards. A usable first page gives the current ratings and starts a scan in Receive; Page
 * checks the order and Walk undoes one match at a time. Finish keeps the outcome as a result,
 * where a later scan can stop early. Missing pages are read in the background, but only from
 * PollPlayerProfile, so the port has to be polled for the walk to advance. Both public calls begin
 * with Track, which drops the work of a previous account.
 */
#include "application/client/online/profile_frame_history.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>
#include <tuple>
#include <utility>

namespace application::client {
namespace {

// As a due time this is never reached, because `now >= kNever` is false for a finite clock.
constexpr double kNever = std::numeric_limits<double>::infinity();
constexpr double kClientRequestLife = 35.0;  // a client request counts as open this long
constexpr double kBackgroundTimeout = 35.0;
constexpr double kFirstReadDelay = 1.0;
constexpr double kPageGap = 0.5;
constexpr double kShortRetry = 300.0;
constexpr int kPollBatch = 64;
constexpr uint32_t kMaxPages = 2048;
constexpr size_t kMaxPageItems = 20;
constexpr double kMaxRatingMagnitude = 1e9;
constexpr int64_t kMaxThousandths = 1'000'000'000'000;
constexpr size_t kModes = 2;

// Slot of a ranked mode, or -1 for a mode that earns no tier.
int ModeSlot(const std::string& mode) {
    if (mode == "ranked_duel") return 0;
    if (mode == "ranked_classic") return 1;
    return -1;
}

// A rating or rating change the service rounded to thousandths, as an exact
// count of thousandths; false for anything else.
bool WholeThousandths(double value, int64_t& thousandths) {
    if (!std::isfinite(value) || std::fabs(value) > kMaxRatingMagnitude) return false;
    const double scaled = value * 1000.0;
    const double nearest = std::round(scaled);
    // Allows for binary rounding but not for a finer value: 1512.345 scales to about 1512345 and
    // passes, while 1512.3456 scales to 1512345.6, is 0.4 off and is refused. The relative part
    // takes over above ratings of 500,000, where doubles are coarser.
    if (std::fabs(scaled - nearest) > std::max(2e-15 * std::fabs(scaled), 1e-6)) return false;
    thousandths = std::llround(scaled);
    return true;
}

}  // namespace

// Named, as the port's state that holds them is: types of the nameless
// namespace would make that state a different type in every file.
namespace profile_frame_parts {

// Per ranked mode the rating in thousandths and a count of matches: played
// in a snapshot of the ratings, still to account for during a walk.
struct Ratings {
    std::array<int64_t, kModes> thousandths{};
    std::array<int32_t, kModes> played{};
};

// The backward walk through the ranked history; at namespace scope so that
// an optional of it can be made inside the state that holds it.
struct HistoryScan {
    Ratings start;
    Ratings current;  // the rating reached so far, and the matches left to undo
    std::array<bool, kModes> valid{true, true};
    // Creation time of the oldest match undone so far in the mode; an older match of that mode
    // must have ended by then.
    std::array<std::string, kModes> oldestCreated;
    std::array<std::string, kModes> newestEnded;
    std::array<int32_t, kModes> highestSeen{-1, -1};
    std::set<std::string> seenIds;
    std::set<std::string> seenCursors;
    std::string firstCompletedId;
    // With lastId, the place reached in the whole history, unranked matches included; it carries
    // the order check across page borders.
    std::string lastCreatedAt;
    std::string lastId;
    std::string pageCursor;
    uint32_t pages = 0;
};

}  // namespace profile_frame_parts

namespace {

using profile_frame_parts::HistoryScan;
using profile_frame_parts::Ratings;

bool Same(const Ratings& a, const Ratings& b) {
    for (size_t m = 0; m < kModes; ++m) {
        if (a.played[m] != b.played[m]) return false;
        // The rating of a mode without matches is ignored, so a change to it does not count as new
        // ratings.
        if (a.played[m] != 0 && a.thousandths[m] != b.thousandths[m]) return false;
    }
    return true;
}

int32_t TierOfThousandths(int64_t thousandths) { return RankedTierOfRating(static_cast<double>(thousandths) / 1000.0); }

// A mode missing from the summary stays at 0 matches. A repeated ranked mode, a negative count or
// a rating finer than thousandths makes the whole snapshot unusable, because the walk needs exact
// sums.
std::optional<Ratings> SnapshotOf(const PlayerProfileSummary& summary) {
    Ratings snapshot;
    std::array<bool, kModes> seen{};
    for (const MatchmakingRating& rating : summary.ratings) {
        const int m = ModeSlot(rating.mode);
        if (m < 0) continue;
        int64_t thousandths = 0;
        if (!WholeThousandths(rating.rating, thousandths) || seen[m] || rating.played < 0) return std::nullopt;
        seen[m] = true;
        snapshot.thousandths[m] = thousandths;
        snapshot.played[m] = rating.played;
    }
    return snapshot;
}

double SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Splits the request ids in two: the port's own serials count up from the lowest int64, so they
// have the top bit set, while client serials without that bit pass unchanged.
bool Negative(uint64_t serial) { return static_cast<int64_t>(serial) < 0; }

}  // namespace

// The last matching row wins, so RankedTiers has to stay in rising order of minimumRating. A
// rating below all rows gives 0.
int32_t RankedTierOfRating(double rating) {
    int32_t tier = 0;
    for (const RankedTier& row : RankedTiers) {
        if (row.minimumRating <= rating) tier = row.tier;
    }
    return tier;
}

namespace frame_detail {

Store& Data() {
    static Store store;
    return store;
}

AccountFrames& Account(const std::string& account) {
    Store& store = Data();
    const auto [it, inserted] = store.cache.try_emplace(account);
    // The stored record is read once, when the account first enters the cache; the empty account
    // gets a blank entry without a load.
    if (inserted && store.load && !account.empty()) {
        const ProfileFrameRecord record = store.load(account);
        it->second.equipped = record.equipped;
        it->second.highestTier = record.highestTier;
    }
    return it->second;
}

}  // namespace frame_detail

void RecordProfileTier(const std::string& account, int tier) {
    if (account.empty() || tier < 0 || tier >= static_cast<int>(RankedTiers.size())) return;
    frame_detail::AccountFrames& frames = frame_detail::Account(account);
    if (frames.highestTier >= tier) return;
    const auto& hook = frame_detail::Data().recordTier;
    // If the hook refuses, the cached tier stays as it was, so a later call with the same tier
    // tries again.
    if (hook && !hook(account, tier)) return;
    frames.highestTier = tier;
}

struct ProfileFrameHistoryPort::State {
    struct Foreground {
        uint64_t callerSerial = 0;
        uint64_t generation = 0;
        uint64_t counter = 0;
        std::string playerId;
        std::string cursor;
        double sentAt = 0.0;
    };

    using Scan = HistoryScan;

    // The last full explanation of a snapshot.
    struct Result {
        Ratings snapshot;
        std::string firstCompletedId;
        int32_t tier = -1;
        std::array<std::string, kModes> newestEnded;
    };

    PlayerProfilePort& inner;
    std::function<double()> clock;
    std::function<std::string()> currentAccount;

    std::string account;
    uint64_t generation = 0;
    uint64_t requestCounter = 0;
    int64_t ownSerial = std::numeric_limits<int64_t>::min();
    uint64_t latestFirstPage = 0;

    std::map<uint64_t, Foreground> requests;

    uint64_t backgroundSerial = 0;
    std::string backgroundCursor;
    double backgroundDeadline = 0.0;

    double nextReadAt = kNever;
    double nextPageAt = kNever;
    double retryAt = 0.0;

    std::optional<Scan> scan;
    std::optional<Result> result;
    // Ratings whose walk failed; Receive does not walk them again before retryAt.
    std::optional<Ratings> failure;

    State(PlayerProfilePort& port, std::function<double()> clockHook, std::function<std::string()> accountHook)
        : inner(port), clock(std::move(clockHook)), currentAccount(std::move(accountHook)) {}

    // Detects an account change and has to run before the state is used. The generation moves on,
    // so open requests of the old account can still be answered to the client but no longer feed a
    // walk. ownSerial is not reset, so a late background answer cannot match a new read.
    double Track() {
        if (!clock || !currentAccount) throw std::logic_error("ProfileFrameHistoryPort needs a clock and an account");
        const double now = clock();
        std::string tracked = currentAccount();
        if (tracked != account) {
            account = std::move(tracked);
            ++generation;
            latestFirstPage = 0;
            backgroundSerial = 0;
            scan.reset();
            result.reset();
            failure.reset();
            retryAt = 0.0;
            nextReadAt = account.empty() ? kNever : now + kFirstReadDelay;
            nextPageAt = kNever;
        }
        // Entries under a negative serial are kept, however old: without them the answer could not
        // be given back its caller's serial. Expired entries with a client serial are not needed
        // for that, since the number was not changed.
        std::erase_if(requests, [now](const auto& entry) {
            return !Negative(entry.first) && now - entry.second.sentAt > kClientRequestLife;
        });
        return now;
    }

    // Remembers the ratings of the abandoned walk but keeps `result`, so a later walk can still
    // stop there. With kNever no background read follows, and a client's first page with other
    // ratings has to start the next walk.
    void Fail(double retry) {
        if (scan) {
            failure = scan->start;
            scan.reset();
        }
        retryAt = retry;
        nextReadAt = retry;
        nextPageAt = kNever;
        backgroundSerial = 0;
    }
    // Worth another try in five minutes: the read itself failed.
    void ShortFailure(double now) { Fail(now + kShortRetry); }
    // The history does not add up: only other ratings start a new walk.
    void FinalFailure(double) { Fail(kNever); }

    void Ask(const std::string& cursor, double now) {
        ++ownSerial;
        backgroundSerial = static_cast<uint64_t>(ownSerial);
        backgroundCursor = cursor;
        backgroundDeadline = now + kBackgroundTimeout;
        inner.ReadPlayerProfile(backgroundSerial, account, cursor);
    }

    bool ClientRequestOpen(double now) const {
        for (const auto& [serial, entry] : requests) {
            const bool current = entry.generation == generation && entry.playerId == account;
            if (current && now - entry.sentAt < kClientRequestLife) return true;
        }
        return false;
    }

    void Unusable(double now) {
        // A bad first page does not disturb a walk already running, which has its own starting
        // ratings.
        if (scan) return;
        backgroundSerial = 0;
        nextPageAt = kNever;
        retryAt = now + kShortRetry;
        nextReadAt = now + kShortRetry;
    }

    void Receive(const PlayerProfileEvent& event, const std::string& cursor, double now) {
        if (!cursor.empty()) {
            // Pages the client reads for itself count too, if their cursor is the one the walk
            // needs next; other pages are ignored.
            if (!scan || cursor != scan->pageCursor) return;
            if (event.error.empty() && event.history) {
                Page(*event.history, now);
            } else {
                ShortFailure(now);
            }
            return;
        }
        std::optional<Ratings> snapshot;
        if (event.summary && event.summary->id == account && event.summary->ratingsLoaded) {
            snapshot = SnapshotOf(*event.summary);
        }
        if (!snapshot) {
            Unusable(now);
            return;
        }
        int32_t currentTier = -1;
        for (size_t m = 0; m < kModes; ++m) {
            if (snapshot->played[m] > 0) {
                currentTier = std::max(currentTier, TierOfThousandths(snapshot->thousandths[m]));
            }
        }
        // The current ratings prove this tier by themselves, so it is recorded before the history
        // is checked.
        if (currentTier >= 0) RecordProfileTier(account, currentTier);
        if (!event.history || !event.error.empty()) {
            Unusable(now);
            return;
        }
        if (result && Same(result->snapshot, *snapshot)) {
            // Recorded again because the hook may have refused the tier earlier.
            RecordProfileTier(account, result->tier);
            scan.reset();
            backgroundSerial = 0;
            nextReadAt = kNever;
            nextPageAt = kNever;
            return;
        }
        if (scan && Same(scan->start, *snapshot)) return;
        if (failure && Same(*failure, *snapshot) && retryAt > now) return;
        // Other ratings replace a running walk, since its start no longer matches the account.
        scan.emplace();
        scan->start = *snapshot;
        scan->current = *snapshot;
        backgroundSerial = 0;
        nextReadAt = kNever;
        if (snapshot->played[0] == 0 && snapshot->played[1] == 0) {
            Finish(false, now);
        } else {
            Page(*event.history, now);
        }
    }

    // The matches since the last explanation: the walk reached the newest
    // completed match of that scan with exactly the ratings it explained.
    bool ReachedLastResult(const PlayerHistoryMatch& item) const {
        if (!result || item.id != result->firstCompletedId || !scan->valid[0] || !scan->valid[1]) return false;
        // Tested before this match is undone, so `current` is the state right after it. If the
        // last result had 5 matches at 1500 and the snapshot now has 7 at 1530, undoing +10 and
        // +20 leads back to 5 at 1500 and the walk can stop. The times are compared as text, so
        // they need one format that sorts by time.
        if (!Same(scan->current, result->snapshot)) return false;
        for (size_t m = 0; m < kModes; ++m) {
            if (!scan->oldestCreated[m].empty() && result->newestEnded[m] > scan->oldestCreated[m]) return false;
        }
        return true;
    }

    void Walk(const PlayerHistoryMatch& item, size_t m) {
        Scan& walk = *scan;
        int64_t delta = 0;
        // A match that cannot be undone exactly spoils its mode but not the other. Besides a
        // missing or inexact change, this covers more matches than the played count allows and a
        // match that overlaps the next newer one of its mode.
        if (!item.ratingDelta || !WholeThousandths(*item.ratingDelta, delta) || walk.current.played[m] <= 0 ||
            item.endedAt.empty() || item.endedAt < item.createdAt ||
            (!walk.oldestCreated[m].empty() && item.endedAt > walk.oldestCreated[m])) {
            walk.valid[m] = false;
            return;
        }
        if (walk.newestEnded[m].empty()) walk.newestEnded[m] = item.endedAt;
        walk.oldestCreated[m] = item.createdAt;
        const int64_t after = walk.current.thousandths[m];
        const int64_t before = after - delta;
        if (before > kMaxThousandths || before < -kMaxThousandths) {
            walk.valid[m] = false;
            return;
        }
        // The tier comes from the rating after the match. At 1520.5 with a change of +20.5,
        // 1520500 is judged and 1500000 carried on as the rating after the next older match. The
        // rating before the very first match is therefore not judged, and earns no tier by itself.
        walk.highestSeen[m] = std::max(walk.highestSeen[m], TierOfThousandths(after));
        walk.current.thousandths[m] = before;
        --walk.current.played[m];
    }

    void Page(const PlayerHistoryPage& page, double now) {
        // Needs an open scan. Finish and FinalFailure both clear it, which leaves this reference
        // dangling, so each call to them is followed by a return.
        Scan& walk = *scan;
        ++walk.pages;
        if (walk.pages > kMaxPages || page.items.size() > kMaxPageItems) {
            FinalFailure(now);
            return;
        }
        if (page.items.empty()) {
            if (page.nextCursor.empty()) {
                Finish(false, now);
            } else {
                FinalFailure(now);
            }
            return;
        }
        for (const PlayerHistoryMatch& item : page.items) {
            // Items must run strictly from newer to older by creation time, then id, with no id
            // twice; otherwise a match could be missed or undone twice.
            if (item.id.empty() || item.createdAt.empty() || !walk.seenIds.insert(item.id).second ||
                (!walk.lastId.empty() &&
                 !(std::tie(item.createdAt, item.id) < std::tie(walk.lastCreatedAt, walk.lastId)))) {
                FinalFailure(now);
                return;
            }
            walk.lastCreatedAt = item.createdAt;
            walk.lastId = item.id;
            const int m = ModeSlot(item.mode);
            if (m < 0) continue;
            if (item.state != "completed") {
                if (item.ratingDelta) walk.valid[m] = false;
                continue;
            }
            if (walk.firstCompletedId.empty()) walk.firstCompletedId = item.id;
            if (ReachedLastResult(item)) {
                Finish(true, now);
                return;
            }
            Walk(item, static_cast<size_t>(m));
        }
        if (page.nextCursor.empty()) {
            Finish(false, now);
            return;
        }
        // A cursor seen before would lead the walk in a circle. The 2048th page may be read but
        // must be the last.
        if (walk.seenCursors.contains(page.nextCursor) || walk.pages > kMaxPages - 1) {
            FinalFailure(now);
            return;
        }
        walk.seenCursors.insert(page.nextCursor);
        walk.pageCursor = page.nextCursor;
        // The page has arrived, perhaps through the client's own read, so a background answer
        // still outstanding is no longer awaited.
        backgroundSerial = 0;
        nextPageAt = now + kPageGap;
    }

    // `complete`: the walk met the last result, which explains everything older.
    void Finish(bool complete, double now) {
        const Scan& walk = *scan;
        const bool extends = complete && result.has_value();
        int32_t tier = extends ? result->tier : -1;
        std::array<bool, kModes> counts{};
        for (size_t m = 0; m < kModes; ++m) {
            // Without the last result, a mode counts only if exactly its played matches were
            // undone: 7 played with 6 found leaves 1 and fails. With it, the older matches are
            // already explained and a valid mode is enough.
            counts[m] = walk.valid[m] && (complete || walk.current.played[m] == 0);
            if (counts[m]) tier = std::max(tier, walk.highestSeen[m]);
        }
        // Comes before the failure check, so the tier proven by one mode is kept even when the
        // other does not add up.
        if (tier >= 0 && tier <= 9 && !account.empty()) RecordProfileTier(account, tier);
        if (!counts[0] || !counts[1]) {
            FinalFailure(now);
            return;
        }
        Result next;
        next.snapshot = walk.start;
        next.firstCompletedId = walk.firstCompletedId;
        next.tier = tier;
        next.newestEnded = walk.newestEnded;
        for (size_t m = 0; m < kModes; ++m) {
            // A mode without matches since the last result keeps its older end time, which the
            // next ReachedLastResult compares against.
            if (extends && next.newestEnded[m].empty()) next.newestEnded[m] = result->newestEnded[m];
        }
        result = std::move(next);
        failure.reset();
        scan.reset();
        backgroundSerial = 0;
        nextReadAt = kNever;
        nextPageAt = kNever;
    }
};

ProfileFrameHistoryPort::ProfileFrameHistoryPort(PlayerProfilePort& inner, std::function<double()> clock,
                                                 std::function<std::string()> currentAccount)
    : state_(std::make_unique<State>(inner, std::move(clock), std::move(currentAccount))) {}

ProfileFrameHistoryPort::ProfileFrameHistoryPort(PlayerProfilePort& inner)
    : ProfileFrameHistoryPort(inner, SteadySeconds, [] { return frame_detail::Data().publicAccountId; }) {}

// Defined here because the unique_ptr needs the complete State to delete it.
ProfileFrameHistoryPort::~ProfileFrameHistoryPort() = default;

void ProfileFrameHistoryPort::ReadPlayerProfile(uint64_t serial, const std::string& playerId,
                                                const std::string& cursor) {
    State& s = *state_;
    const double now = s.Track();
    uint64_t sent = serial;
    // A client serial in the port's own range could clash with a background read, so it travels
    // under a fresh one and is restored on the answer.
    if (Negative(serial)) {
        ++s.ownSerial;
        sent = static_cast<uint64_t>(s.ownSerial);
    }
    ++s.requestCounter;
    s.requests[sent] = {serial, s.generation, s.requestCounter, playerId, cursor, now};
    if (playerId == s.account && cursor.empty()) {
        // Marks the newest first page; answers to earlier ones may hold older ratings and do not
        // reach the walk.
        s.latestFirstPage = s.requestCounter;
        // The client's own first page answers what that read would have.
        if (s.backgroundSerial != 0 && s.backgroundCursor.empty()) s.backgroundSerial = 0;
    }
    s.inner.ReadPlayerProfile(sent, playerId, cursor);
}

// Returns the next answer meant for the client and swallows background ones on the way. Time-outs
// and new background reads are handled only once the inner port is empty, so an answer still in
// the queue is not taken for a missing one. A caller should therefore poll until it gets nothing.
std::optional<PlayerProfileEvent> ProfileFrameHistoryPort::PollPlayerProfile() {
    State& s = *state_;
    const double now = s.Track();
    bool drained = false;
    for (int i = 0; i < kPollBatch; ++i) {
        std::optional<PlayerProfileEvent> event = s.inner.PollPlayerProfile();
        if (!event) {
            drained = true;
            break;
        }
        const auto it = s.requests.find(event->requestId);
        if (it != s.requests.end()) {
            const State::Foreground entry = std::move(it->second);
            s.requests.erase(it);
            // The client receives the answer in any case; these conditions only decide whether the
            // walk may use it as well.
            if (entry.generation == s.generation && !s.account.empty() && entry.playerId == s.account &&
                event->playerId == s.account && (!entry.cursor.empty() || entry.counter == s.latestFirstPage)) {
                s.Receive(*event, entry.cursor, now);
            }
            event->requestId = entry.callerSerial;
            return event;
        }
        // An expired client request is passed on as it is. A negative serial not known here
        // belongs to an abandoned background read and is dropped.
        if (!Negative(event->requestId)) return event;
        if (event->requestId == s.backgroundSerial) {
            s.backgroundSerial = 0;
            if (!s.account.empty() && event->playerId == s.account) {
                s.Receive(*event, s.backgroundCursor, now);
            } else {
                s.ShortFailure(now);
            }
        }
    }
    if (!drained || s.account.empty()) return std::nullopt;
    if (s.backgroundSerial != 0) {
        if (now >= s.backgroundDeadline) s.ShortFailure(now);
        return std::nullopt;
    }
    // Background reads give way to the client's open reads for this account, which may also bring
    // the page that is needed.
    if (s.ClientRequestOpen(now)) return std::nullopt;
    if (s.scan) {
        if (now >= s.nextPageAt) s.Ask(s.scan->pageCursor, now);
    } else if (now >= s.nextReadAt) {
        s.Ask("", now);
    }
    return std::nullopt;
}

}  // namespace application::client
