/*
 * Type, size and bytes all come from one open descriptor, so a file renamed over the path midway
 * cannot mix two files' contents.
 */
#include "infra/files/bounded_file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace infra {

FileReadStatus ReadFileBounded(const std::filesystem::path& path, uint64_t maxBytes,
                               std::vector<uint8_t>& out) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return FileReadStatus::Missing;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return FileReadStatus::Missing;
    }
    const uint64_t size = static_cast<uint64_t>(info.st_size);
    // Tested before the cap, so a zero-byte file reports Empty even when maxBytes is 0.
    if (size == 0) {
        ::close(fd);
        return FileReadStatus::Empty;
    }
    // A file of exactly maxBytes still passes.
    if (size > maxBytes) {
        ::close(fd);
        return FileReadStatus::TooLarge;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    size_t filled = 0;
    // One read may return less than asked, so each pass resumes at filled: 10 bytes arriving as 6
    // and then 4 take two passes.
    while (filled < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;  // an error, or the file shrank under us
        filled += static_cast<size_t>(got);
    }
    ::close(fd);
    if (filled != bytes.size()) return FileReadStatus::ReadError;
    out = std::move(bytes);
    return FileReadStatus::Ok;
}

}  // namespace infra
