#pragma once

#include <string>

#include "infra/adapters/service_origins.h"

namespace infra::adapters {

// The account adapter's settings; the origins are settings of the program.
struct AccountAdapterOptions {
  std::string accountOrigin = kBuiltInAccountOrigin;              // the account service
  std::string websiteOrigin = kBuiltInWebsiteOrigin;              // where device sign-ins are approved
  std::string playerWebsiteOrigin = kBuiltInPlayerWebsiteOrigin;  // may be empty
  std::string vaultDirectory;       // folder of the stored sign-in; required
  std::string clientLabel = "Zelmoran";
  std::string clientVersion;        // required
  // Also admits plain http to the loopback address with a port: a service
  // running on this machine.
  bool allowLoopback = false;
  // A PEM file of the authorities the service's certificate must chain to;
  // empty: the system's store. The game leaves it empty; tests name the
  // authority of their own service, so that its certificate is still checked.
  std::string certificateAuthorities;
};

}  // namespace infra::adapters
