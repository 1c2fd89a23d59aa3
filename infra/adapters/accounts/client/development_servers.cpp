#include "infra/adapters/accounts/client/development_servers.h"

#include "application/i18n.h"

namespace infra::adapters::accounts {

const char* DevelopmentServersUnavailable() {
  return application::client::i18n::Translate("The development server list is unavailable.");
}

}  // namespace infra::adapters::accounts
