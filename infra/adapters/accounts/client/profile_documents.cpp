/*
 * Parses the bodies of three profile answers and copies their checked values into the client's
 * records. Each reader passes the body through ProfileBody, takes most values out with small
 * helpers that throw at the first broken rule, and then checks the values against each other. The
 * record under construction is a local, so a throw discards all of it. The summary and the history
 * are also tied to the player id the caller asked about.
 */
#include "infra/adapters/accounts/client/profile_documents.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <set>
#include <stdexcept>

#include "infra/adapters/accounts/client/document_rules.h"
#include "infra/adapters/accounts/client/matchmaking_failure.h"
#include "infra/adapters/accounts/client/profile_values.h"
#include "infra/adapters/accounts/http_client.h"
#include "infra/adapters/accounts/uuid.h"

namespace infra::adapters::accounts {
namespace {

using nlohmann::json;

constexpr std::uint64_t kLargestCount = 9007199254740991ULL;  // 2^53 - 1
constexpr std::int64_t kLargestProfileInteger = 2147483647;
constexpr std::size_t kMaxProfileModes = 32;
constexpr std::size_t kMaxMatches = 20;
constexpr std::size_t kMaxProfileParticipants = 16;
constexpr std::size_t kMaxCursorBytes = 1024;  // as IsProfileCursor
constexpr std::size_t kMaxProfileReasonBytes = 128;
constexpr std::size_t kMaxProfileStateBytes = 16;
constexpr std::size_t kMaxProfileModeBytes = 20;
constexpr std::size_t kProfileTimeBytes = 24;
constexpr std::int64_t kHighestRank = 16;
constexpr double kLargestRatingDelta = 1000000000.0;

void RequireProfile(bool ok) {
  if (!ok) throw std::runtime_error("Invalid player profile response");
}

// get_ref throws the library's type error for a value that is not a string, and the text is
// checked before it is copied.
std::string ProfileText(const json& value, std::size_t maxBytes) {
  const std::string& text = value.get_ref<const std::string&>();
  RequireProfile(IsPlainText(text, maxBytes));
  return text;
}

std::string ProfileNullableText(const json& value, std::size_t maxBytes) {
  return value.is_null() ? std::string() : ProfileText(value, maxBytes);
}

std::string ProfileTime(const json& value) {
  const std::string text = ProfileText(value, kProfileTimeBytes);
  RequireProfile(IsTimeStamp(text));
  return text;
}

// Only null means "not yet": an empty text is a time out of its layout.
std::string NullableTime(const json& value) {
  if (value.is_null()) return std::string();
  return ProfileTime(value);
}

// The library keeps a number written with a minus sign as signed, so -0 fails the first test,
// passes the second as 0 and goes round once more as unsigned. -1 and 3.0 are refused, and so is
// 9007199254740992, one above the limit.
std::uint64_t Count(const json& value) {
  if (value.is_number_unsigned()) {
    const auto count = value.get<std::uint64_t>();
    RequireProfile(count <= kLargestCount);
    return count;
  }
  RequireProfile(value.is_number_integer() && value.get<std::int64_t>() >= 0);
  return Count(json(value.get<std::uint64_t>()));
}

// Unsigned values are compared as unsigned, because 18446744073709551615 read as a signed 64-bit
// number would be -1. 2147483648 is refused, as it would not fit the result.
std::int32_t Integer(const json& value) {
  RequireProfile(value.is_number_integer());
  if (value.is_number_unsigned()) {
    RequireProfile(value.get<std::uint64_t>() <= static_cast<std::uint64_t>(kLargestProfileInteger));
  } else {
    RequireProfile(value.get<std::int64_t>() >= 0 && value.get<std::int64_t>() <= kLargestProfileInteger);
  }
  return static_cast<std::int32_t>(value.get<std::int64_t>());
}

std::string ProfileMode(const json& value) {
  std::string mode = ProfileText(value, kMaxProfileModeBytes);
  RequireProfile(IsMatchmakingMode(mode));
  return mode;
}

// Serves match ids as well, which must be UUIDs too. The text is kept as received, so later
// comparisons are byte for byte.
std::string PlayerId(const json& value) {
  std::string id = ProfileText(value, 36);
  RequireProfile(ParseUuid(id).has_value());
  return id;
}

// The result refers into the caller's document, which must outlive it.
const json& ProfileArray(const json& value, std::size_t maxEntries) {
  RequireProfile(value.is_array() && value.size() <= maxEntries);
  return value;
}

// One JSON object of 1 to 65536 bytes with nothing but whitespace after it.
json ProfileBody(const std::string& body) {
  RequireProfile(!body.empty() && body.size() <= kMaxHttpBodyBytes);
  json value = json::parse(body);
  // Without this test a body such as [] would fail only at the first member lookup; it fails here
  // with the library's own kind of error.
  if (!value.is_object()) {
    throw json::type_error::create(302, std::string("type must be object, but is ") + value.type_name(), &value);
  }
  return value;
}

}  // namespace

application::client::PlayerProfileSummary ReadPlayerSummary(const std::string& body, const std::string& playerId) {
  const json document = ProfileBody(body);
  application::client::PlayerProfileSummary summary;
  summary.id = PlayerId(document.at("id"));
  RequireProfile(summary.id == playerId);
  summary.createdAt = ProfileTime(document.at("createdAt"));
  summary.totalSeconds = Count(document.at("totalSeconds"));
  return summary;
}

// Checks the totals among themselves, then adds up the modes and compares the sums with the
// totals, so leaving out a mode that has games in it fails the document. Wins 5, draws 1 and
// losses 4 need completed 10, and modes with 6 and 4 completed then add up to it.
application::client::PlayerLifetimeStatistics ReadPlayerStatistics(const std::string& body) {
  const json document = ProfileBody(body);
  application::client::PlayerLifetimeStatistics stats;
  stats.completed = Count(document.at("completed"));
  stats.wins = Count(document.at("wins"));
  stats.draws = Count(document.at("draws"));
  stats.losses = Count(document.at("losses"));
  stats.forfeits = Count(document.at("forfeits"));
  stats.eliminations = Count(document.at("eliminations"));
  stats.roundWins = Count(document.at("roundWins"));
  stats.survivalSeconds = Count(document.at("survivalSeconds"));
  stats.bestEliminations = Count(document.at("bestEliminations"));
  stats.bestRoundWins = Count(document.at("bestRoundWins"));
  // Counts are below 2^53, so these sums cannot wrap.
  RequireProfile(stats.draws + stats.wins + stats.losses == stats.completed && stats.losses >= stats.forfeits &&
          stats.eliminations >= stats.bestEliminations && stats.roundWins >= stats.bestRoundWins);

  std::set<std::string> seen;
  std::uint64_t completed = 0;
  std::uint64_t wins = 0;
  for (const json& entry : ProfileArray(document.at("modes"), kMaxProfileModes)) {
    application::client::PlayerModeStatistics mode;
    mode.mode = ProfileMode(entry.at("mode"));
    // insert reports false for a mode seen before, which would otherwise count twice in the sums.
    RequireProfile(seen.insert(mode.mode).second);
    mode.completed = Count(entry.at("completed"));
    mode.wins = Count(entry.at("wins"));
    RequireProfile(mode.wins <= mode.completed);
    // At most 32 modes of at most 2^53 - 1 each stay below 2^58, so neither sum can wrap.
    completed += mode.completed;
    wins += mode.wins;
    stats.modes.push_back(std::move(mode));
  }
  // These four must be listed even with zero games; any other mode is optional.
  for (const char* required : {"ranked_classic", "ranked_duel", "casual_classic", "casual_duel"}) {
    RequireProfile(seen.count(required) == 1);
  }
  RequireProfile(completed == stats.completed && wins == stats.wins);

  const auto combat = document.find("combat");
  // The block may be missing, but a null in its place is refused.
  if (combat != document.end()) {
    RequireProfile(combat->is_object());
    const json& matches = combat->at("matches");
    const json& rounds = combat->at("rounds");
    RequireProfile(matches.is_object() && rounds.is_object());
    stats.combatMatches = Count(matches.at("count"));
    stats.combatMatchEliminations = Count(matches.at("eliminations"));
    stats.combatMatchDeaths = Count(matches.at("deaths"));
    stats.combatRounds = Count(rounds.at("count"));
    stats.combatRoundEliminations = Count(rounds.at("eliminations"));
    stats.combatRoundDeaths = Count(rounds.at("deaths"));
    stats.combatRoundWins = Count(rounds.at("wins"));
    // The combat figures may cover only part of the player's matches, so they are held to at most
    // the lifetime totals, not to equality.
    RequireProfile(stats.combatMatches <= stats.completed && stats.combatMatchEliminations <= stats.eliminations &&
            stats.combatRoundWins <= stats.combatRounds);
    // Tells a block full of zeros from no block at all.
    stats.combatKnown = true;
  }
  return stats;
}

application::client::PlayerHistoryPage ReadPlayerHistory(const std::string& body, const std::string& playerId) {
  // Fails before the body is parsed, since an id that is no UUID could match no participant.
  RequireProfile(ParseUuid(playerId).has_value());
  const json document = ProfileBody(body);
  application::client::PlayerHistoryPage page;
  const json& items = ProfileArray(document.at("items"), kMaxMatches);
  page.nextCursor = ProfileNullableText(document.at("nextCursor"), kMaxCursorBytes);
  RequireProfile(IsProfileCursor(page.nextCursor));

  std::set<std::string> matchIds;
  for (const json& item : items) {
    application::client::PlayerHistoryMatch match;
    match.id = PlayerId(item.at("id"));
    match.mode = ProfileMode(item.at("mode"));
    match.state = ProfileText(item.at("state"), kMaxProfileStateBytes);
    RequireProfile(match.state == "waiting" || match.state == "running" || match.state == "preparing" ||
            match.state == "completed" || match.state == "cancelled");
    match.createdAt = ProfileTime(item.at("createdAt"));
    const std::string startedAt = NullableTime(item.at("startedAt"));
    match.endedAt = NullableTime(item.at("endedAt"));
    // Times are compared as text, which gives time order only while IsTimeStamp admits one
    // fixed-width layout with the largest unit first. startedAt serves this check alone and is not
    // kept.
    if (!match.endedAt.empty()) {
      RequireProfile(match.endedAt >= match.createdAt && (startedAt.empty() || match.endedAt >= startedAt));
    }
    RequireProfile(match.state != "completed" || !match.endedAt.empty());
    match.reason = ProfileNullableText(item.at("reason"), kMaxProfileReasonBytes);

    const json& participants = ProfileArray(item.at("participants"), kMaxProfileParticipants);
    RequireProfile(!participants.empty());
    std::set<std::string> playerIds;
    int firstPlaces = 0;
    bool found = false;
    for (const json& participant : participants) {
      const std::string id = PlayerId(participant.at("playerId"));
      RequireProfile(playerIds.insert(id).second);
      const json& rankValue = participant.at("rank");
      // 0 stands for a null rank, as real ranks run from 1 to 16.
      std::int32_t rank = 0;
      if (!rankValue.is_null()) {
        // A number above the signed 64-bit range turns negative when read as signed and so fails
        // the lower bound.
        RequireProfile(rankValue.is_number_integer() && rankValue.get<std::int64_t>() >= 1 &&
                rankValue.get<std::int64_t>() <= kHighestRank);
        rank = static_cast<std::int32_t>(rankValue.get<std::int64_t>());
      }
      const std::int32_t eliminations = Integer(participant.at("eliminations"));
      const std::int32_t roundWins = Integer(participant.at("roundWins"));
      const json& forfeit = participant.at("forfeit");
      RequireProfile(forfeit.is_boolean());
      const json& deltaValue = participant.at("ratingDelta");
      std::optional<double> delta;
      if (!deltaValue.is_null()) {
        RequireProfile(deltaValue.is_number());
        delta = deltaValue.get<double>();
        RequireProfile(std::isfinite(*delta) && std::fabs(*delta) <= kLargestRatingDelta);
      }
      std::optional<std::int32_t> deaths;
      // A missing key and a null both leave deaths empty, unlike ratingDelta, whose key must be
      // there.
      const auto deathsValue = participant.find("deaths");
      if (deathsValue != participant.end() && !deathsValue->is_null()) deaths = Integer(*deathsValue);
      if (rank == 1) ++firstPlaces;
      // The checks above run for each participant, so a bad entry for somebody else refuses the
      // page too.
      if (id == playerId) {
        found = true;
        match.rank = rank;
        match.eliminations = eliminations;
        match.roundWins = roundWins;
        match.forfeit = forfeit.get<bool>();
        match.ratingDelta = delta;
        match.deaths = deaths;
      }
    }
    RequireProfile(found);
    // Needs the whole list, since another first place may come after the player. Ranks 1, 1 and 3
    // give firstPlaces 2: true for either player at 1, false for the one at 3.
    match.sharedFirst = match.rank == 1 && firstPlaces > 1;
    RequireProfile(matchIds.insert(match.id).second);
    page.items.push_back(std::move(match));
  }
  return page;
}

}  // namespace infra::adapters::accounts
