#pragma once

#include "infra/adapters/accounts/client/account_adapter_options.h"
#include "infra/adapters/service_origins.h"

namespace infra::adapters {

// Points the account adapter at the configured service and websites. Plain
// http is admitted only when one of them was given as a loopback origin.
void ApplyServiceOrigins(const ServiceOrigins& origins, AccountAdapterOptions& options);

}  // namespace infra::adapters
