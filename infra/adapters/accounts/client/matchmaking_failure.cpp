/*
 * Checks matchmaking mode names and keys, and turns a failed HTTP answer into an event with a
 * limited set of error codes. MatchmakingFailure takes the code that ResponseCode finds in the
 * body and keeps it only if it is on its list; otherwise the status picks a general one. None of
 * this throws for a malformed body.
 */
#include "infra/adapters/accounts/client/matchmaking_failure.h"

#include <nlohmann/json.hpp>

#include <set>

namespace infra::adapters::accounts {
namespace {

constexpr std::size_t kMinModeBytes = 8;
constexpr std::size_t kMaxFailureModeBytes = 20;
constexpr std::size_t kMaxKeyBytes = 128;
constexpr std::size_t kMaxCodeBytes = 64;

bool FailureStartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// 429 and everything from 500 up count as transient, as does status 0; 404, for example, does not.
bool Transient(int status) { return status == 0 || status == 429 || status > 499; }

}  // namespace

bool IsMatchmakingMode(const std::string& mode) {
  if (mode.size() < kMinModeBytes || mode.size() > kMaxFailureModeBytes) return false;
  if (!FailureStartsWith(mode, "casual_") && !FailureStartsWith(mode, "ranked_")) return false;
  // Both prefixes are seven bytes long, so this is the part after them. "ranked_1v1" leaves "1v1"
  // and passes, while "ranked_a__b" fails on its double underscore.
  const std::string rest = mode.substr(7);
  if (rest.empty() || rest.front() == '_' || rest.back() == '_') return false;
  if (mode.find("__") != std::string::npos) return false;
  for (char c : rest) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

bool IsMatchmakingKey(const std::string& key) {
  if (key.empty() || key.size() > kMaxKeyBytes) return false;
  for (char c : key) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_')) {
      return false;
    }
  }
  return true;
}

std::string ResponseCode(const HttpResponse& answer) {
  if (answer.body.empty() || answer.body.size() > kMaxHttpBodyBytes) return {};
  // With exceptions turned off, bad syntax gives a discarded value, which is not an object and so
  // ends in the empty result below.
  const nlohmann::json body = nlohmann::json::parse(answer.body, nullptr, false);
  if (!body.is_object()) return {};
  const auto code = body.find("code");
  if (code == body.end() || !code->is_string()) return {};
  const std::string& text = code->get_ref<const std::string&>();
  if (text.size() > kMaxCodeBytes) return {};
  // A single byte outside a to z and underscore discards the whole code, so an upper-case or
  // numbered code reads as none.
  for (char c : text) {
    if (!((c >= 'a' && c <= 'z') || c == '_')) return {};
  }
  return text;
}

application::client::MatchmakingEvent MatchmakingFailure(std::uint64_t requestId, const HttpResponse& answer) {
  static const std::set<std::string> known = {
      "native_authentication_required", "account_banned",   "onboarding_required",        "player_not_found",
      "mode_disabled",                  "competitive_penalty", "already_assigned",         "already_queued",
      "infrastructure_unavailable",     "queue_full",       "rate_limited",               "invalid_request",
      "multiplayer_unavailable",        "admission_rejected", "recovery_required",        "forbidden"};
  application::client::MatchmakingEvent event;
  event.requestId = requestId;
  // Set from the status alone, whatever the body says: a 429 with "rate_limited" keeps that code
  // and is transient.
  event.transient = Transient(answer.status);
  const std::string code = ResponseCode(answer);
  if (known.count(code) != 0) {
    event.error = code;
  } else {
    // Also taken when the body gave no code, as the empty text is not in the set. A 503 then
    // becomes "multiplayer_unavailable" and a 404 "request_rejected".
    event.error = event.transient ? "multiplayer_unavailable" : "request_rejected";
  }
  return event;
}

}  // namespace infra::adapters::accounts
