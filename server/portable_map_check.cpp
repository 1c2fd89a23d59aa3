/*
 * Checks that a map file is playable and, in the identity form, prints its hash, size and
 * revisions as one JSON line. The file revision is taken before the check and compared again after
 * the bytes are read, so that a change in between shows up as a different revision.
 */
#include "server/portable_map_check.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "application/map_document.h"
#include "infra/adapters/filesystem_map_repository.h"
#include "infra/crypto/crypto.h"
#include "infra/maps/playable_map.h"

namespace app::server_internal {
namespace {

constexpr std::uintmax_t kMaxIdentityBytes = 16u * 1024u * 1024u;

// Opening at the end makes tellg give the size. A size below 1 covers both an empty file and the
// -1 of a failed tellg, and the limit is tested before the buffer is allocated.
bool ReadWholeFile(const std::filesystem::path& path, std::vector<uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    const std::streamoff size = in.tellg();
    if (size < 1 || static_cast<std::uintmax_t>(size) > kMaxIdentityBytes) return false;
    bytes.resize(static_cast<size_t>(size));
    in.seekg(0);
    return static_cast<bool>(in.read(reinterpret_cast<char*>(bytes.data()), size));
}

}  // namespace

int CheckPortableMap(const std::filesystem::path& path, bool identity) {
    const infra::adapters::FilesystemMapRepository repository{std::filesystem::path()};
    const std::optional<std::string> revision = repository.FileRevision(path);
    application::MapDocument document;
    std::string problem;
    if (!revision) {
        std::fputs("Map invalid or exceeds resource limits.\n", stderr);
        return 1;
    }
    if (!infra::CheckPlayableMap(path, document, problem)) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        return 1;
    }
    const uint32_t mapRevision = document.map.revision;
    // The plain check ends here; the size limit of ReadWholeFile and the second revision check
    // apply to the identity form.
    if (!identity) {
        std::fputs("Playable portable map OK.\n", stdout);
        return 0;
    }
    std::vector<uint8_t> bytes;
    // An empty result counts as a change too, because revision holds a value by now.
    if (!ReadWholeFile(path, bytes)) return 1;
    // A file replaced while it was checked is refused.
    if (repository.FileRevision(path) != revision) return 1;
    std::string hex;
    // Nothing has gone to stdout yet, so a failure here leaves no partial JSON line.
    try {
        hex = infra::adapters::accounts::Hex(infra::adapters::accounts::Sha256(bytes));
    } catch (const std::exception&) {
        return 1;
    }
    std::printf("{\"sha256\":\"%s\",\"size\":%zu,\"fileRevision\":\"%s\",\"revision\":%u}\n", hex.c_str(),
                bytes.size(), revision->c_str(), mapRevision);
    return 0;
}

}  // namespace app::server_internal
