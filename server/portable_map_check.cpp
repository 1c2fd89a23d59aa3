#include "server/portable_map_check.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "application/map_document.h"
#include "core/tile_type.h"
#include "infra/adapters/filesystem_map_repository.h"
#include "infra/crypto/crypto.h"
#include "infra/maps/map_files.h"
#include "infra/maps/visual_validation.h"

namespace app::server_internal {
namespace {

constexpr std::uintmax_t kMaxIdentityBytes = 16u * 1024u * 1024u;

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
    if (!revision || !infra::LoadMapFromFile(document, path) || !infra::ValidateMapVisual(document, nullptr)) {
        std::fputs("Map invalid or exceeds resource limits.\n", stderr);
        return 1;
    }
    const uint32_t mapRevision = document.map.revision;
    bool hasSpawn = document.map.ConvertToVector();
    if (hasSpawn) {
        hasSpawn = false;
        for (const core::MapShape& shape : document.map.shapes) {
            if (shape.type == static_cast<uint8_t>(core::TileType::Spawn)) hasSpawn = true;
        }
    }
    std::vector<uint8_t> package;
    if (!hasSpawn || !infra::SerializeMap(document, package)) {
        std::fputs("Map needs a spawn and a valid portable package.\n", stderr);
        return 1;
    }
    if (!identity) {
        std::fputs("Playable portable map OK.\n", stdout);
        return 0;
    }
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes)) return 1;
    // A file replaced while it was checked is refused.
    if (repository.FileRevision(path) != revision) return 1;
    std::string hex;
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
