/*
 * Copies the three configured origins into the adapter's options and derives the loopback
 * permission from them.
 */
#include "infra/adapters/accounts/client/account_origins.h"

namespace infra::adapters {

void ApplyServiceOrigins(const ServiceOrigins& origins, AccountAdapterOptions& options) {
  options.accountOrigin = origins.account;
  options.websiteOrigin = origins.website;
  options.playerWebsiteOrigin = origins.playerWebsite;
  // One loopback origin is enough to admit loopback for all three.
  options.allowLoopback = IsLoopbackOrigin(origins.account) || IsLoopbackOrigin(origins.website) ||
                          IsLoopbackOrigin(origins.playerWebsite);
}

}  // namespace infra::adapters
