#pragma once

#include <string>

namespace infra::adapters {

// The account adapter's settings; the origins are settings of the program.
struct AccountAdapterOptions {
  std::string accountOrigin = "https://api.zelmoran.gg";          // the account service
  std::string websiteOrigin = "https://zelmoran.gg";              // where device sign-ins are approved
  std::string playerWebsiteOrigin = "https://play.zelmoran.gg";   // may be empty
  std::string vaultDirectory;       // folder of the stored sign-in; required
  std::string clientLabel = "Zelmoran";
  std::string clientVersion;        // required
  // Also admits plain http to 127.0.0.1 with a port, for local diagnostics.
  bool allowLoopback = false;
  // A PEM file of the authorities the service's certificate must chain to;
  // empty: the system's store.
  std::string certificateAuthorities;
};

}  // namespace infra::adapters
