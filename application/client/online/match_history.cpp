/*
 * Merges account matches with local replays into sorted rows, converts service time texts to
 * milliseconds and milliseconds to dates, and adds up match and combat figures. BuildMatchHistory
 * sorts by what UtcMilliseconds yields, which rests on DaysFromCivil; UtcDate goes the other way
 * through CivilFromDays. Nothing is kept between calls. The rows hold positions in the two input
 * vectors, so they mean something only while those vectors keep their order.
 */
#include "application/client/online/match_history.h"

#include <algorithm>
#include <limits>

namespace application::client {
namespace {

constexpr int64_t kMillisecondsPerDay = 86400000;

// Does no bounds check: the caller must know that from + count lies within the text. A count of 0
// passes.
bool Digits(std::string_view text, size_t from, size_t count) {
    for (size_t i = from; i < from + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    return true;
}

// Expects characters Digits has accepted; the callers read at most four, so the value fits an int.
int Number(std::string_view text, size_t from, size_t count) {
    int value = 0;
    for (size_t i = from; i < from + count; ++i) value = value * 10 + (text[i] - '0');
    return value;
}

// Days since 1970-01-01 of a proleptic Gregorian date; years start in March
// so that the leap day ends them.
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
    const int64_t y = month <= 2 ? year - 1 : year;
    // Division truncates toward zero, so negative years are shifted first to round down to their
    // 400-year era.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yearOfEra = y - era * 400;
    // Counts from 1 March as day 0: 29 February is month 11, (153 * 11 + 2) / 5 + 28 = 365, the
    // last day of a leap year.
    const int64_t dayOfYear = (153 * (month <= 2 ? month + 9 : month - 3) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

struct CivilDate {
    int64_t year = 1970;
    unsigned month = 1;
    unsigned day = 1;
};

// Inverse of DaysFromCivil, with the same March-based years and 146097-day eras.
CivilDate CivilFromDays(int64_t days) {
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    // Takes out the leap days before dividing by 365. On the last day of an era, 146096 - 100 + 4
    // - 1 = 145999 gives year 399; without the last term it would give 400.
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
    CivilDate date;
    date.day = static_cast<unsigned>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    date.month = static_cast<unsigned>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    // January and February close the March-based year, so they belong to the next calendar year.
    date.year = yearOfEra + era * 400 + (date.month <= 2 ? 1 : 0);
    return date;
}

std::string TwoDigits(unsigned n) {
    return {static_cast<char>('0' + n / 10 % 10), static_cast<char>('0' + n % 10)};
}

// Adds in 64 bits, so the sum cannot overflow before it is limited.
int32_t AddClamped(int32_t sum, int32_t value) {
    const int64_t total = static_cast<int64_t>(sum) + value;
    return static_cast<int32_t>(std::min<int64_t>(total, std::numeric_limits<int32_t>::max()));
}

}  // namespace

std::vector<MatchHistoryEntry> BuildMatchHistory(const std::vector<PlayerHistoryMatch>& matches,
                                                 const std::vector<LocalReplay>& replays) {
    std::vector<MatchHistoryEntry> rows;
    rows.reserve(matches.size() + replays.size());
    std::vector<bool> used(replays.size(), false);
    for (size_t i = 0; i < matches.size(); ++i) {
        const PlayerHistoryMatch& match = matches[i];
        MatchHistoryEntry row;
        row.matchIndex = static_cast<int32_t>(i);
        row.timeMs = UtcMilliseconds(match.endedAt.empty() ? match.createdAt : match.endedAt);
        // Without this check a match with no id would pair with a replay whose key is empty.
        if (!match.id.empty()) {
            for (size_t j = 0; j < replays.size(); ++j) {
                if (!used[j] && replays[j].key == match.id) {
                    used[j] = true;
                    row.replayIndex = static_cast<int32_t>(j);
                    break;
                }
            }
        }
        rows.push_back(row);
    }
    // Replays no match claimed get their own rows, among them single rounds, whose suffixed key
    // differs from the match id.
    for (size_t j = 0; j < replays.size(); ++j) {
        if (!used[j]) rows.push_back({-1, static_cast<int32_t>(j), replays[j].recordedAt});
    }
    // Stability keeps matches ahead of replays at equal times, since they were pushed first.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const MatchHistoryEntry& a, const MatchHistoryEntry& b) { return a.timeMs > b.timeMs; });
    return rows;
}

uint64_t UtcMilliseconds(std::string_view text) {
    const size_t length = text.size();
    // The length test comes first because the fixed positions after it are read unchecked.
    if (length < 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':' ||
        text[length - 1] != 'Z') {
        return 0;
    }
    if (!Digits(text, 0, 4) || !Digits(text, 5, 2) || !Digits(text, 8, 2) || !Digits(text, 11, 2) ||
        !Digits(text, 14, 2) || !Digits(text, 17, 2)) {
        return 0;
    }
    const int year = Number(text, 0, 4);
    const int month = Number(text, 5, 2);
    const int day = Number(text, 8, 2);
    const int hour = Number(text, 11, 2);
    const int minute = Number(text, 14, 2);
    const int second = Number(text, 17, 2);
    if (hour > 23 || minute > 59 || second > 60 || month < 1 || month > 12 || day < 1 || day > 31 || year < 1970) {
        return 0;
    }
    int64_t milliseconds = 0;
    if (length != 20) {
        // Length 21 means a dot with no digits, which Digits would accept as a count of 0.
        if (text[19] != '.' || length == 21 || !Digits(text, 20, length - 21)) return 0;
        static constexpr int kWeights[] = {100, 10, 1};
        // Digits past the third are dropped: ".5Z" gives 500 and ".1234Z" gives 123.
        for (size_t i = 0; i < 3 && 20 + i < length - 1; ++i) milliseconds += (text[20 + i] - '0') * kWeights[i];
    }
    const int64_t days = DaysFromCivil(year, month, day);
    return static_cast<uint64_t>(((days * 24 + hour) * 60 + minute) * 60000 + second * 1000 + milliseconds);
}

std::string UtcDate(uint64_t milliseconds) {
    const CivilDate date = CivilFromDays(static_cast<int64_t>(milliseconds / kMillisecondsPerDay));
    return TwoDigits(date.day) + "/" + TwoDigits(date.month) + "/" + std::to_string(date.year);
}

LoadedMatchStatistics SummarizeLoadedMatches(const std::vector<PlayerHistoryMatch>& matches) {
    LoadedMatchStatistics totals;
    for (const PlayerHistoryMatch& match : matches) {
        if (match.state != "completed") continue;
        totals.completed = AddClamped(totals.completed, 1);
        // A shared first place or a forfeit still counts as completed, but not as a win.
        if (match.rank == 1 && !match.forfeit && !match.sharedFirst) totals.wins = AddClamped(totals.wins, 1);
        totals.eliminations = AddClamped(totals.eliminations, match.eliminations);
        totals.roundWins = AddClamped(totals.roundWins, match.roundWins);
    }
    return totals;
}

AccountCombatSummary SummarizeAccountCombat(const PlayerLifetimeStatistics& statistics) {
    AccountCombatSummary combat;
    combat.eliminations = statistics.eliminations + statistics.combatRoundEliminations;
    combat.roundWins = statistics.roundWins + statistics.combatRoundWins;
    // With no tracked match or round, zero deaths would only mean that nothing was counted, so
    // they stay unknown.
    combat.deathsKnown = statistics.combatKnown && statistics.combatMatches + statistics.combatRounds != 0;
    combat.deaths = statistics.combatMatchDeaths + statistics.combatRoundDeaths;
    combat.trackedEliminations = statistics.combatMatchEliminations + statistics.combatRoundEliminations;
    combat.trackedMatches = statistics.combatMatches;
    combat.trackedRounds = statistics.combatRounds;
    return combat;
}

}  // namespace application::client
