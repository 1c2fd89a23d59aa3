/*
 * Unpacks a tar archive into a new folder, one entry after the other. ExtractPackage opens the
 * package, creates the folder and lets Unpack read the stream in 512-byte blocks: a header, then
 * the file's data, then padding up to the next block. ReadHeader checks and decodes each header,
 * and SafeRelativePath turns its name into a path below the folder before anything is created for
 * it. The stream position is the only link between entries, so each file's data and padding must
 * be consumed in full before the next header is read. The first error ends the work, and
 * ExtractPackage removes the folder.
 */
#include "infra/adapters/updates/package_archive.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <optional>
#include <system_error>
#include <vector>

namespace infra::adapters::updates {
namespace {

constexpr std::size_t kBlock = 512;

// One decoded header; type is '5' for a folder, '0' or a zero byte for a regular file, and size
// counts the data bytes without padding.
struct Entry {
    std::string name;
    char type = 0;
    std::uint64_t size = 0;
    unsigned mode = 0;
};

// Accepts leading spaces, at least one octal digit, then nothing but spaces and zero bytes:
// "0000644" and a zero byte give 420. A size in tar's binary form has no such digits and is
// refused.
bool ReadOctal(const char* field, std::size_t width, std::uint64_t& value) {
    value = 0;
    std::size_t i = 0;
    while (i < width && field[i] == ' ') ++i;
    bool any = false;
    for (; i < width && field[i] >= '0' && field[i] <= '7'; ++i) {
        // The shift below would drop set bits from a value above this bound.
        if (value > (UINT64_MAX >> 3)) return false;
        value = (value << 3) | static_cast<std::uint64_t>(field[i] - '0');
        any = true;
    }
    for (; i < width; ++i) {
        if (field[i] != ' ' && field[i] != '\0') return false;
    }
    return any;
}

// A field that fills its whole width has no closing zero byte, so the width must end the search as
// well.
std::string Field(const char* field, std::size_t width) {
    std::size_t length = 0;
    while (length < width && field[length] != '\0') ++length;
    return std::string(field, length);
}

bool ReadHeader(const std::array<char, kBlock>& block, Entry& entry) {
    std::uint64_t checksum = 0;
    if (!ReadOctal(block.data() + 148, 8, checksum)) return false;
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < kBlock; ++i) {
        // The checksum is defined with its own eight bytes counted as spaces. The other bytes are
        // added as unsigned, so a name outside ASCII gives the same sum whatever the sign of char.
        sum += (i >= 148 && i < 156) ? static_cast<unsigned char>(' ') : static_cast<unsigned char>(block[i]);
    }
    if (sum != checksum) return false;
    std::uint64_t mode = 0;
    if (!ReadOctal(block.data() + 100, 8, mode) || !ReadOctal(block.data() + 124, 12, entry.size)) return false;
    // Keeps the nine permission bits and drops set-user-ID, set-group-ID and sticky.
    entry.mode = static_cast<unsigned>(mode & 0777);
    entry.type = block[156];
    entry.name = Field(block.data(), 100);
    // Only a ustar header has a name prefix at offset 345. The old GNU form has a space after
    // "ustar", does not compare equal, and its bytes there are not read as a path.
    if (Field(block.data() + 257, 6) == "ustar") {
        const std::string prefix = Field(block.data() + 345, 155);
        if (!prefix.empty()) entry.name = prefix + "/" + entry.name;
    }
    return true;
}

// The entry's path below the folder (empty for the folder itself, "./"), or
// nothing when it could point outside it.
std::optional<std::filesystem::path> SafeRelativePath(const std::string& name) {
    if (name.empty() || name.front() == '/' || name.find('\0') != std::string::npos) return std::nullopt;
    std::filesystem::path relative;
    std::size_t start = 0;
    // start may equal the size, which gives one last empty step after a trailing '/'. Empty and
    // "." steps are dropped, so "./bin//app" becomes "bin/app".
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        const std::string step = name.substr(start, end - start);
        if (step == "..") return std::nullopt;
        if (!step.empty() && step != ".") relative /= step;
        start = end + 1;
    }
    return relative;
}

bool Unpack(std::ifstream& in, const std::filesystem::path& folder, std::string& error) {
    std::array<char, kBlock> block{};
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        if (!in.read(block.data(), kBlock)) {
            error = "the package ends before its last entry";
            return false;
        }
        bool zero = true;
        for (char c : block) zero = zero && c == '\0';
        // A block of zeros marks the end of the archive; anything after it is not read. Reaching
        // the end of the file without one is an error.
        if (zero) return true;
        Entry entry;
        if (!ReadHeader(block, entry)) {
            error = "the package has a damaged entry";
            return false;
        }
        const std::optional<std::filesystem::path> relative = SafeRelativePath(entry.name);
        if (!relative) {
            error = "the package names a path outside its folder: " + entry.name;
            return false;
        }
        std::error_code code;
        if (relative->empty()) {
            // The folder's own entry: it exists already.
            if (entry.type == '5') continue;
            error = "the package names a file without a name: " + entry.name;
            return false;
        }
        const std::filesystem::path path = folder / *relative;
        if (entry.type == '5') {
            std::filesystem::create_directories(path, code);
            if (code) {
                error = "cannot create " + path.string();
                return false;
            }
            continue;
        }
        if (entry.type != '0' && entry.type != '\0') {
            error = "the package holds an entry that is not a file or a folder: " + entry.name;
            return false;
        }
        // A file may come before, or without, an entry for its folder. A failure here shows when
        // the open below fails.
        std::filesystem::create_directories(path.parent_path(), code);
        // No links are ever unpacked, so O_NOFOLLOW and O_EXCL keep every
        // file inside the folder and refuse a name given twice.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, entry.mode | 0600);
        if (fd < 0) {
            error = "cannot create " + path.string();
            return false;
        }
        std::uint64_t left = entry.size;
        bool ok = true;
        while (ok && left > 0) {
            // At most 64 KiB at a time, so the size named in a header never decides how much
            // memory is used.
            const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
            ok = static_cast<bool>(in.read(buffer.data(), static_cast<std::streamsize>(chunk))) &&
                 ::write(fd, buffer.data(), chunk) == static_cast<ssize_t>(chunk);
            left -= chunk;
        }
        // close stands first so that the descriptor is released after a failed copy too; its own
        // result counts because a write error may be reported only then.
        ok = ::close(fd) == 0 && ok;
        if (!ok) {
            error = "cannot unpack " + entry.name;
            return false;
        }
        // The outer remainder turns a full block into 0: 1,300 bytes need 236 more to reach 1,536,
        // while 1,024 bytes need none.
        const std::uint64_t padding = (kBlock - entry.size % kBlock) % kBlock;
        if (!in.ignore(static_cast<std::streamsize>(padding))) {
            error = "the package ends before its last entry";
            return false;
        }
    }
}

}  // namespace

bool ExtractPackage(const std::filesystem::path& package, const std::filesystem::path& folder, std::string& error) {
    std::ifstream in(package, std::ios::binary);
    if (!in) {
        error = "cannot open the package";
        return false;
    }
    std::error_code code;
    // create_directory returns false without an error when the folder exists, so an existing
    // folder is refused untouched. It makes one level only: the parent must exist.
    if (!std::filesystem::create_directory(folder, code) || code) {
        error = "cannot create " + folder.string();
        return false;
    }
    if (Unpack(in, folder, error)) return true;
    // Reached only for a folder this call created, so nothing older is deleted. A failure to
    // remove it is ignored, and error keeps the reason from Unpack.
    std::filesystem::remove_all(folder, code);
    return false;
}

}  // namespace infra::adapters::updates
