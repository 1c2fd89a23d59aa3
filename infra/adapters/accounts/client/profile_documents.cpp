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
constexpr std::int64_t kLargestInteger = 2147483647;
constexpr std::size_t kMaxModes = 32;
constexpr std::size_t kMaxMatches = 20;
constexpr std::size_t kMaxParticipants = 16;
constexpr std::size_t kMaxCursorBytes = 1024;  // as IsProfileCursor
constexpr std::size_t kMaxReasonBytes = 128;
constexpr std::size_t kMaxStateBytes = 16;
constexpr std::size_t kMaxModeBytes = 20;
constexpr std::size_t kTimeBytes = 24;
constexpr std::int64_t kHighestRank = 16;
constexpr double kLargestRatingDelta = 1000000000.0;

void Require(bool ok) {
  if (!ok) throw std::runtime_error("Invalid player profile response");
}

std::string Text(const json& value, std::size_t maxBytes) {
  const std::string& text = value.get_ref<const std::string&>();
  Require(IsPlainText(text, maxBytes));
  return text;
}

std::string NullableText(const json& value, std::size_t maxBytes) {
  return value.is_null() ? std::string() : Text(value, maxBytes);
}

std::string Time(const json& value) {
  const std::string text = Text(value, kTimeBytes);
  Require(IsTimeStamp(text));
  return text;
}

// Null and the empty text both mean "not yet".
std::string NullableTime(const json& value) {
  if (value.is_null() || (value.is_string() && value.get_ref<const std::string&>().empty())) return std::string();
  return Time(value);
}

std::uint64_t Count(const json& value) {
  if (value.is_number_unsigned()) {
    const auto count = value.get<std::uint64_t>();
    Require(count <= kLargestCount);
    return count;
  }
  Require(value.is_number_integer() && value.get<std::int64_t>() >= 0);
  return Count(json(value.get<std::uint64_t>()));
}

std::int32_t Integer(const json& value) {
  Require(value.is_number_integer());
  if (value.is_number_unsigned()) {
    Require(value.get<std::uint64_t>() <= static_cast<std::uint64_t>(kLargestInteger));
  } else {
    Require(value.get<std::int64_t>() >= 0 && value.get<std::int64_t>() <= kLargestInteger);
  }
  return static_cast<std::int32_t>(value.get<std::int64_t>());
}

std::string Mode(const json& value) {
  std::string mode = Text(value, kMaxModeBytes);
  Require(IsMatchmakingMode(mode));
  return mode;
}

std::string PlayerId(const json& value) {
  std::string id = Text(value, 36);
  Require(ParseUuid(id).has_value());
  return id;
}

const json& Array(const json& value, std::size_t maxEntries) {
  Require(value.is_array() && value.size() <= maxEntries);
  return value;
}

// One JSON object of 1 to 65536 bytes with nothing but whitespace after it.
json Body(const std::string& body) {
  Require(!body.empty() && body.size() <= kMaxHttpBodyBytes);
  json value = json::parse(body);
  if (!value.is_object()) {
    throw json::type_error::create(302, std::string("type must be object, but is ") + value.type_name(), &value);
  }
  return value;
}

}  // namespace

application::client::PlayerProfileSummary ReadPlayerSummary(const std::string& body, const std::string& playerId) {
  const json document = Body(body);
  application::client::PlayerProfileSummary summary;
  summary.id = PlayerId(document.at("id"));
  Require(summary.id == playerId);
  summary.createdAt = Time(document.at("createdAt"));
  summary.totalSeconds = Count(document.at("totalSeconds"));
  return summary;
}

application::client::PlayerLifetimeStatistics ReadPlayerStatistics(const std::string& body) {
  const json document = Body(body);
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
  Require(stats.draws + stats.wins + stats.losses == stats.completed && stats.losses >= stats.forfeits &&
          stats.eliminations >= stats.bestEliminations && stats.roundWins >= stats.bestRoundWins);

  std::set<std::string> seen;
  std::uint64_t completed = 0;
  std::uint64_t wins = 0;
  for (const json& entry : Array(document.at("modes"), kMaxModes)) {
    application::client::PlayerModeStatistics mode;
    mode.mode = Mode(entry.at("mode"));
    Require(seen.insert(mode.mode).second);
    mode.completed = Count(entry.at("completed"));
    mode.wins = Count(entry.at("wins"));
    Require(mode.wins <= mode.completed);
    completed += mode.completed;
    wins += mode.wins;
    stats.modes.push_back(std::move(mode));
  }
  for (const char* required : {"ranked_classic", "ranked_duel", "casual_classic", "casual_duel"}) {
    Require(seen.count(required) == 1);
  }
  Require(completed == stats.completed && wins == stats.wins);

  const auto combat = document.find("combat");
  if (combat != document.end()) {
    Require(combat->is_object());
    const json& matches = combat->at("matches");
    const json& rounds = combat->at("rounds");
    Require(matches.is_object() && rounds.is_object());
    stats.combatMatches = Count(matches.at("count"));
    stats.combatMatchEliminations = Count(matches.at("eliminations"));
    stats.combatMatchDeaths = Count(matches.at("deaths"));
    stats.combatRounds = Count(rounds.at("count"));
    stats.combatRoundEliminations = Count(rounds.at("eliminations"));
    stats.combatRoundDeaths = Count(rounds.at("deaths"));
    stats.combatRoundWins = Count(rounds.at("wins"));
    Require(stats.combatMatches <= stats.completed && stats.combatMatchEliminations <= stats.eliminations &&
            stats.combatRoundWins <= stats.combatRounds);
    stats.combatKnown = true;
  }
  return stats;
}

application::client::PlayerHistoryPage ReadPlayerHistory(const std::string& body, const std::string& playerId) {
  Require(ParseUuid(playerId).has_value());
  const json document = Body(body);
  application::client::PlayerHistoryPage page;
  const json& items = Array(document.at("items"), kMaxMatches);
  page.nextCursor = NullableText(document.at("nextCursor"), kMaxCursorBytes);
  Require(IsProfileCursor(page.nextCursor));

  std::set<std::string> matchIds;
  for (const json& item : items) {
    application::client::PlayerHistoryMatch match;
    match.id = PlayerId(item.at("id"));
    match.mode = Mode(item.at("mode"));
    match.state = Text(item.at("state"), kMaxStateBytes);
    Require(match.state == "waiting" || match.state == "running" || match.state == "preparing" ||
            match.state == "completed" || match.state == "cancelled");
    match.createdAt = Time(item.at("createdAt"));
    const std::string startedAt = NullableTime(item.at("startedAt"));
    match.endedAt = NullableTime(item.at("endedAt"));
    if (!match.endedAt.empty()) {
      Require(match.endedAt >= match.createdAt && (startedAt.empty() || match.endedAt >= startedAt));
    }
    Require(match.state != "completed" || !match.endedAt.empty());
    match.reason = NullableText(item.at("reason"), kMaxReasonBytes);

    const json& participants = Array(item.at("participants"), kMaxParticipants);
    Require(!participants.empty());
    std::set<std::string> playerIds;
    int firstPlaces = 0;
    bool found = false;
    for (const json& participant : participants) {
      const std::string id = PlayerId(participant.at("playerId"));
      Require(playerIds.insert(id).second);
      const json& rankValue = participant.at("rank");
      std::int32_t rank = 0;
      if (!rankValue.is_null()) {
        Require(rankValue.is_number_integer() && rankValue.get<std::int64_t>() >= 1 &&
                rankValue.get<std::int64_t>() <= kHighestRank);
        rank = static_cast<std::int32_t>(rankValue.get<std::int64_t>());
      }
      const std::int32_t eliminations = Integer(participant.at("eliminations"));
      const std::int32_t roundWins = Integer(participant.at("roundWins"));
      const json& forfeit = participant.at("forfeit");
      Require(forfeit.is_boolean());
      const json& deltaValue = participant.at("ratingDelta");
      std::optional<double> delta;
      if (!deltaValue.is_null()) {
        Require(deltaValue.is_number());
        delta = deltaValue.get<double>();
        Require(std::isfinite(*delta) && std::fabs(*delta) <= kLargestRatingDelta);
      }
      std::optional<std::int32_t> deaths;
      const auto deathsValue = participant.find("deaths");
      if (deathsValue != participant.end() && !deathsValue->is_null()) deaths = Integer(*deathsValue);
      if (rank == 1) ++firstPlaces;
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
    Require(found);
    match.sharedFirst = match.rank == 1 && firstPlaces > 1;
    Require(matchIds.insert(match.id).second);
    page.items.push_back(std::move(match));
  }
  return page;
}

}  // namespace infra::adapters::accounts
