#pragma once

#include <string>

namespace infra::adapters::accounts {

// The protected file of the stored sign-in, "credentials.vault" in the vault
// directory. Only the sign-in handlers read, save and erase it.
struct CredentialVault {
  std::string directory;

  std::string Path() const { return directory + "/credentials.vault"; }
};

}  // namespace infra::adapters::accounts
