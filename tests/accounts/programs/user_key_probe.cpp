// Seals and opens the stored sign-in and the linked map servers in a process
// of its own, so a test can run it inside a private desktop session (or
// none) and see where the keys went. Prints one result line per call.

#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "infra/adapters/accounts/client/credential_vault.h"
#include "infra/adapters/map_tools/map_publication_adapter.h"
#include "infra/adapters/map_tools/publication_servers.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: user_key_probe save-vault DIR TEXT | read-vault DIR | link-server URL TOKEN | list-servers\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return Usage();
  try {
    infra::adapters::accounts::CredentialVault vault;
    if (args[0] == "save-vault" && args.size() == 3) {
      vault.directory = args[1];
      vault.Save(args[2]);
      std::printf("saved\n");
    } else if (args[0] == "read-vault" && args.size() == 2) {
      vault.directory = args[1];
      const std::optional<std::string> text = vault.Read();
      std::printf("%s\n", text ? ("text " + *text).c_str() : "none");
    } else if (args[0] == "link-server" && args.size() == 3) {
      std::string error;
      const bool linked = infra::adapters::LinkMapPublicationServer(args[1], args[2], error);
      std::printf("%s\n", linked ? "linked" : ("error " + error).c_str());
    } else if (args[0] == "list-servers" && args.size() == 1) {
      for (const auto& target : infra::adapters::publication::LoadTargets()) {
        std::printf("%s %s\n", target.url.c_str(), target.token.c_str());
      }
      std::printf("end\n");
    } else {
      return Usage();
    }
  } catch (const std::exception& error) {
    std::printf("error %s\n", error.what());
  }
  return 0;
}
