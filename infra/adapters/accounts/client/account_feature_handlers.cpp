// The feature handlers of the account worker: each command yields exactly
// one event.

#include <nlohmann/json.hpp>

#include <stdexcept>

#include "application/i18n.h"

#include "infra/adapters/accounts/client/account_worker.h"
#include "infra/adapters/accounts/client/development_servers.h"
#include "infra/adapters/accounts/client/matchmaking_documents.h"
#include "infra/adapters/accounts/client/matchmaking_failure.h"
#include "infra/adapters/accounts/client/preferences_answer.h"
#include "infra/adapters/accounts/client/profile_documents.h"
#include "infra/adapters/accounts/client/shop_documents.h"
#include "infra/adapters/accounts/random_uuid.h"

namespace infra::adapters {
namespace {

// The failure codes a shop answer passes on; any other is "shop_unavailable".
bool IsKeptShopCode(const std::string& code) {
  return code == "shop_offer_not_found" || code == "insufficient_credits" || code == "shop_price_changed" ||
         code == "rate_limited";
}

}  // namespace

void AccountAdapter::Impl::Matchmaking(const accounts::Command& command) {
  application::client::MatchmakingEvent event;
  event.requestId = command.requestId;
  try {
    accounts::HttpResponse answer;
    if (command.kind == accounts::kReadMatchmaking) {
      const accounts::HttpResponse modes = Authorized("/v1/multiplayer/modes", "GET", nullptr, "");
      if (modes.status != 200) {
        EmitMatchmaking(accounts::MatchmakingFailure(command.requestId, modes));
        return;
      }
      event.modes = accounts::ReadMatchmakingModes(modes.body);
      answer = Authorized("/v1/multiplayer/me", "GET", nullptr, "");
    } else if (command.kind == accounts::kJoinMatchmaking) {
      // Keys sort as the service hashes the body: "idempotencyKey" before "mode".
      const nlohmann::json body = {{"idempotencyKey", command.key.empty() ? accounts::RandomUuid() : command.key},
                                   {"mode", command.target}};
      answer = Authorized("/v1/multiplayer/queue", "POST", body, "");
    } else {
      answer = Authorized("/v1/multiplayer/queue", "DELETE", nullptr, "");
    }
    if (answer.status == 200) {
      event.snapshot = accounts::ReadMatchmakingSnapshot(answer.body);
    } else {
      const application::client::MatchmakingEvent failure = accounts::MatchmakingFailure(command.requestId, answer);
      event.error = failure.error;
      event.transient = failure.transient;
    }
  } catch (const std::exception&) {
    // No sign-in, a refused call or a document that breaks its rules; a modes
    // list already read stays with the failure.
    event.snapshot.reset();
    event.error = "invalid_response";
    event.transient = true;
  }
  EmitMatchmaking(std::move(event));
}

void AccountAdapter::Impl::PlayerProfile(const accounts::Command& command) {
  application::client::PlayerProfileEvent event;
  event.requestId = command.requestId;
  event.playerId = command.target;
  // Each failing call overwrites the code: the event names the last failure.
  const auto failed = [&](const accounts::HttpResponse& answer) {
    event.error = accounts::MatchmakingFailure(command.requestId, answer).error;
  };
  try {
    if (command.selector.empty()) {
      const accounts::HttpResponse summary = Authorized("/v1/game/me", "GET", nullptr, "");
      if (summary.status != 200) {
        failed(summary);
        EmitProfile(std::move(event));
        return;
      }
      event.summary = accounts::ReadPlayerSummary(summary.body, command.target);
      const accounts::HttpResponse ratings = Authorized("/v1/multiplayer/me", "GET", nullptr, "");
      if (ratings.status == 200) {
        event.summary->ratings = std::move(accounts::ReadMatchmakingSnapshot(ratings.body).ratings);
        event.summary->ratingsLoaded = true;
      } else {
        failed(ratings);
      }
      const accounts::HttpResponse statistics = Authorized("/v1/multiplayer/statistics", "GET", nullptr, "");
      if (statistics.status == 200) {
        event.summary->statistics = accounts::ReadPlayerStatistics(statistics.body);
      } else if (statistics.status != 404) {  // 404: the account has no statistics yet
        failed(statistics);
      }
    }
    std::string path = "/v1/multiplayer/history?limit=20";
    if (!command.selector.empty()) path += "&cursor=" + command.selector;  // the cursor alphabet needs no escaping
    const accounts::HttpResponse history = Authorized(path, "GET", nullptr, "");
    // The calls act for whoever is signed in, and the stored sign-in is
    // shared with other instances: a page read across a sign-out or a change
    // of account must not be shown as this player's.
    try {
      credentials = LoadCredentials();
    } catch (const std::exception&) {
      credentials.reset();
    }
    if (!credentials || credentials->player.id != command.target) {
      throw std::runtime_error("Player identity changed during profile request");
    }
    if (history.status == 200) {
      event.history = accounts::ReadPlayerHistory(history.body, command.target);
    } else {
      failed(history);
    }
  } catch (const std::exception&) {
    // What was read before stays with the failure.
    event.error = "invalid_response";
  }
  EmitProfile(std::move(event));
}

void AccountAdapter::Impl::Preferences(const accounts::Command& command) {
  const bool write = command.kind == accounts::kWriteAccountPreferences;
  accounts::HttpResponse answer;
  try {
    const nlohmann::json body = write ? nlohmann::json::parse(command.body) : nlohmann::json();
    answer = Authorized("/v1/game/preferences", write ? "PUT" : "GET", body, command.target);
  } catch (const std::exception&) {
    // No sign-in, another account or no answer: the sync waits for the next
    // read, and the sign-in is left as it was.
    application::client::AccountPreferencesEvent failed;
    failed.requestId = command.requestId;
    failed.account = command.target;
    EmitPreferences(std::move(failed));
    return;
  }
  EmitPreferences(accounts::PreferencesAnswer(command, answer));
}

void AccountAdapter::Impl::DevelopmentServers(std::uint64_t requestId) {
  try {
    const accounts::HttpResponse answer = Authorized("/v1/game/development-servers", "GET", nullptr, "");
    if (answer.status == 200) {
      Emit(application::client::DevelopmentServersReady{requestId, accounts::ReadDevelopmentServers(answer.body)});
      return;
    }
    if (answer.status == 403 && accounts::ResponseCode(answer) == "admin_required") {
      // The service no longer counts the account as an administrator: the
      // client is told so that it drops the administrators' page.
      if (credentials) credentials->player.administrator = false;
      if (phase == application::client::AccountPhase::SignedIn) Status(application::client::AccountPhase::SignedIn, "");
      Emit(application::client::DevelopmentServersFailed{
          requestId, application::client::i18n::Translate("Only administrators can view this list.")});
      return;
    }
  } catch (const std::exception&) {
    // Any fault of the call or of the document is the one failure below.
  }
  Emit(application::client::DevelopmentServersFailed{requestId, accounts::DevelopmentServersUnavailable()});
}

void AccountAdapter::Impl::Shop(const accounts::Command& command) {
  application::client::ShopEvent event;
  event.requestId = command.requestId;
  event.playerId = command.target;
  const bool purchase = command.kind == accounts::kPurchaseShopOffer;
  try {
    // The player id is the expected account: a request made for one account
    // fails when another is signed in by then.
    const accounts::HttpResponse answer =
        purchase ? Authorized("/v1/game/shop/purchase", "POST",
                              nlohmann::json{{"offerId", command.selector}, {"price", command.number}}, command.target)
                 : Authorized("/v1/game/shop", "GET", nullptr, command.target);
    if (answer.status == 200) {
      event.shop = accounts::ReadShopSnapshot(nlohmann::json::parse(answer.body));
    } else if (!purchase && answer.status == 404) {
      event.error = "shop_unavailable";  // this service offers no shop
    } else {
      const std::string code = accounts::ResponseCode(answer);
      event.error = IsKeptShopCode(code) ? code : "shop_unavailable";
      if (purchase && answer.status == 409) {
        // A refused purchase may carry the shop as the service now sees it.
        const nlohmann::json body = nlohmann::json::parse(answer.body);
        if (body.is_object() && body.contains("current")) event.shop = accounts::ReadShopSnapshot(body.at("current"));
      }
    }
  } catch (const std::exception&) {
    // No sign-in, another account, or a document that breaks its rules: no
    // part of it is delivered.
    event.error = "invalid_response";
    event.shop.reset();
  }
  EmitShop(std::move(event));
}

}  // namespace infra::adapters
