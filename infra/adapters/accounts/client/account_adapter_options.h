#pragma once

#include <string>

namespace infra::adapters {

// The account adapter's settings; the origins are settings of the program.
struct AccountAdapterOptions {
  std::string accountOrigin;        // "https://host[:port]" of the account service
  std::string websiteOrigin;        // where device sign-ins are approved
  std::string playerWebsiteOrigin;  // may be empty
  std::string vaultDirectory;       // folder of the stored sign-in; required
  std::string clientLabel = "Zelmoran";
  std::string clientVersion;        // required
  // Also admits plain http to 127.0.0.1 with a port, for local diagnostics.
  bool allowLoopback = false;
};

}  // namespace infra::adapters
