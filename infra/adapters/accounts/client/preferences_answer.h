#pragma once

#include "application/client/online/account_feature_events.h"
#include "infra/adapters/accounts/client/command.h"
#include "infra/adapters/accounts/http_client.h"

namespace infra::adapters::accounts {

// The event for the service's answer to a preference read (kind 14) or write
// (kind 15): 200 carries the document, 409 to a write the "current" one,
// 404 and 405 say the service has no preferences, and anything else, an
// unreadable document included, is a failure with the default document.
// Never throws.
application::client::AccountPreferencesEvent PreferencesAnswer(const Command& command, const HttpResponse& answer);

}  // namespace infra::adapters::accounts
