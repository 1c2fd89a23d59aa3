// The feature handlers of the account worker. Those whose service calls are
// not built yet answer their request with the failure of a service that gave
// no answer, so that no caller waits on a request that was never made.

#include <nlohmann/json.hpp>

#include "infra/adapters/accounts/client/account_worker.h"
#include "infra/adapters/accounts/client/development_servers.h"
#include "infra/adapters/accounts/client/matchmaking_failure.h"
#include "infra/adapters/accounts/client/preferences_answer.h"

namespace infra::adapters {

void AccountAdapter::Impl::Matchmaking(const accounts::Command& command) {
  EmitMatchmaking(accounts::MatchmakingFailure(command.requestId, accounts::HttpResponse{}));
}

void AccountAdapter::Impl::PlayerProfile(const accounts::Command& command) {
  application::client::PlayerProfileEvent event;
  event.requestId = command.requestId;
  event.playerId = command.target;
  event.error = "multiplayer_unavailable";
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
  Emit(application::client::DevelopmentServersFailed{requestId, accounts::DevelopmentServersUnavailable()});
}

void AccountAdapter::Impl::Shop(const accounts::Command& command) {
  application::client::ShopEvent event;
  event.requestId = command.requestId;
  event.playerId = command.target;
  event.error = "shop_unavailable";
  EmitShop(std::move(event));
}

}  // namespace infra::adapters
