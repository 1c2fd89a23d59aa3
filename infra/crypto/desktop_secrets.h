#pragma once

#include <optional>
#include <string>

// The desktop's secret store (the Secret Service on the session bus). The
// library that speaks to it is loaded on first use, so the program runs, and
// keeps its secrets elsewhere, where there is no session bus or no library.
namespace infra::adapters::accounts {

// One secret of this user, named by what it is and the folder it serves.
struct SecretName {
  std::string kind;    // what the secret is, e.g. "credentials-key"
  std::string folder;  // the absolute folder whose files it opens
};

// Whether the session offers a bus to ask: the bus address, or when it is
// not set at all the per-user bus socket. Nothing is asked yet: a store may
// still refuse (none installed, a locked collection).
bool SessionBusPresent();

// The secret, or nothing when it is not kept or the store cannot be asked.
std::optional<std::string> LookUpSecret(const SecretName& name);

// Keeps (or replaces) the secret under its name; false when the store did not
// take it. `label` is what the desktop's key manager shows.
bool KeepSecret(const SecretName& name, const std::string& label, const std::string& secret);

}  // namespace infra::adapters::accounts
