#pragma once

#include <filesystem>
#include <string>

#include "infra/adapters/map_tools/publication_servers.h"

namespace infra::adapters::publication {

inline constexpr std::size_t kMaxMapUploadBytes = 16u * 1024 * 1024;

struct UploadOptions {
  // PEM bundle of the authorities a server's certificate must chain to;
  // empty for the system's store. The game leaves it empty; tests name the
  // authority of their own servers, so that their certificates are still checked.
  std::string certificateAuthorities;
};

// The name as it goes into the request path: letters, digits, "-", "." and
// "_" as they stand, every other byte as "%XX".
std::string EscapeMapName(const std::string& name);

// PUTs the map to the target's URL + "/api/maps/" + the escaped file name over
// TLS, with the token as a bearer token when there is one, never following a
// redirect. The status the server answered, or 0 when none arrived or the
// request was not sent (bad URL or token, 0 or more than 16 MiB of content, a
// file name that is empty, "." or ".."). `untrustedCertificate`, when given,
// says whether no status came because the server's certificate does not chain
// to a trusted authority.
int Upload(const MapPublicationTarget& target, const std::filesystem::path& path, const std::string& bytes,
           const UploadOptions& options = {}, bool* untrustedCertificate = nullptr);

}  // namespace infra::adapters::publication
