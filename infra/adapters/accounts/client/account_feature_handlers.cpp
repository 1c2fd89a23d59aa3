// The feature handlers of the account worker. Until their service calls are
// built each answers its request with the failure of a service that gave no
// answer, so that no caller waits on a request that was never made.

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
  EmitPreferences(accounts::PreferencesAnswer(command, accounts::HttpResponse{}));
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
