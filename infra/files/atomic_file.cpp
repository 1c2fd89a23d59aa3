#include "infra/files/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace infra {
namespace {

std::atomic<uint64_t> g_temporaryCounter{0};

void SetError(std::string* error, const char* what, int code) {
    if (!error) return;
    *error = what;
    if (code != 0) {
        *error += ": ";
        *error += std::strerror(code);
    }
}

bool WriteAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// The rename is only durable once the folder entry itself is on disk.
bool SyncFolder(const std::filesystem::path& folder) {
    const std::filesystem::path dir = folder.empty() ? std::filesystem::path(".") : folder;
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// More links than any setup chains; a loop ends here.
constexpr int kMostLinks = 40;

}  // namespace

std::filesystem::path LinkedFile(const std::filesystem::path& path) {
    std::filesystem::path at = path;
    for (int hop = 0; hop <= kMostLinks; ++hop) {
        std::error_code error;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(at, error))) return at;
        const std::filesystem::path next = std::filesystem::read_symlink(at, error);
        if (error) return {};
        at = next.is_absolute() ? next : at.parent_path() / next;
    }
    return {};
}

std::filesystem::path AtomicTemporaryPath(const std::filesystem::path& target) {
    const uint64_t counter = g_temporaryCounter.fetch_add(1, std::memory_order_relaxed);
    std::filesystem::path temporary = target;
    temporary += ".tmp-" + std::to_string(static_cast<long long>(::getpid())) + "-" +
                 std::to_string(counter);
    return temporary;
}

bool WriteFileAtomically(const std::filesystem::path& target, const uint8_t* data, size_t size,
                         const AtomicWriteOptions& options, std::string* error) {
    if (target.empty() || (size != 0 && data == nullptr)) {
        SetError(error, "invalid target or data", 0);
        return false;
    }
    const std::filesystem::path file = options.throughLinks ? LinkedFile(target) : target;
    if (file.empty()) {
        SetError(error, "the links in the target's place lead nowhere", ELOOP);
        return false;
    }
    const std::filesystem::path temporary = AtomicTemporaryPath(file);
    // O_EXCL and O_NOFOLLOW: a leftover or planted file (or link) of that name
    // is never written through.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          static_cast<mode_t>(options.mode));
    if (fd < 0) {
        SetError(error, "cannot create temporary file", errno);
        return false;
    }
    const char* failure = nullptr;
    int code = 0;
    if (!WriteAll(fd, data, size)) {
        failure = "write failed";
        code = errno;
    } else if (::fsync(fd) != 0) {
        failure = "flush failed";
        code = errno;
    }
    if (::close(fd) != 0 && !failure) {
        failure = "close failed";
        code = errno;
    }
    if (!failure && ::rename(temporary.c_str(), file.c_str()) != 0) {
        failure = "rename failed";
        code = errno;
    }
    if (failure) {
        ::unlink(temporary.c_str());
        SetError(error, failure, code);
        return false;
    }
    // Past the rename the target already holds the whole new file; a folder
    // that cannot be flushed only leaves the rename's durability in doubt, and
    // reporting failure would misstate what the target now holds.
    SyncFolder(file.parent_path());
    return true;
}

namespace {

// Writes reach the disk in pieces this large: the encoders that feed a part
// file hand over a few hundred bytes at a time.
constexpr size_t kPartBuffer = size_t{1} << 16;

}  // namespace

std::filesystem::path PartFile::PartPath(const std::filesystem::path& target) {
    std::filesystem::path part = target;
    part += ".part";
    return part;
}

bool PartFile::Open(const std::filesystem::path& target, std::string* error) {
    Abandon();
    error_.clear();
    size_ = 0;
    buffer_.clear();
    if (target.empty()) {
        SetError(error, "invalid target", 0);
        return false;
    }
    target_ = target;
    part_ = PartPath(target);
    // A ".part" left by a run that ended mid-write is that run's own cut
    // file; removing it first lets O_EXCL and O_NOFOLLOW refuse anything
    // else standing there, a planted link among them.
    if (::unlink(part_.c_str()) != 0 && errno != ENOENT) {
        SetError(error, "cannot remove the leftover part file", errno);
        return false;
    }
    fd_ = ::open(part_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        SetError(error, "cannot create the part file", errno);
        return false;
    }
    buffer_.reserve(kPartBuffer);
    return true;
}

void PartFile::Fail(const char* what, int code) {
    SetError(&error_, what, code);
    Abandon();
}

bool PartFile::Flush() {
    if (buffer_.empty()) return true;
    if (!WriteAll(fd_, buffer_.data(), buffer_.size())) {
        Fail("write failed", errno);
        return false;
    }
    buffer_.clear();
    return true;
}

bool PartFile::Write(const uint8_t* data, size_t size) {
    if (fd_ < 0) return false;
    size_ += size;
    if (buffer_.size() + size > kPartBuffer && !Flush()) return false;
    if (size >= kPartBuffer) {
        if (!WriteAll(fd_, data, size)) {
            Fail("write failed", errno);
            return false;
        }
        return true;
    }
    buffer_.insert(buffer_.end(), data, data + size);
    return true;
}

bool PartFile::Commit(std::string* error) {
    if (fd_ < 0) {
        SetError(error, error_.empty() ? "the part file is not open" : error_.c_str(), 0);
        return false;
    }
    if (Flush()) {
        if (::fsync(fd_) != 0) {
            Fail("flush failed", errno);
        } else if (::close(fd_) != 0) {
            fd_ = -1;
            Fail("close failed", errno);
        } else {
            fd_ = -1;
            if (::rename(part_.c_str(), target_.c_str()) != 0) {
                Fail("rename failed", errno);
            } else {
                // As with the atomic write, the rename already made the
                // target whole; the folder's flush only makes it durable.
                SyncFolder(target_.parent_path());
                part_.clear();
                return true;
            }
        }
    }
    SetError(error, error_.c_str(), 0);
    return false;
}

void PartFile::Abandon() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!part_.empty()) {
        ::unlink(part_.c_str());
        part_.clear();
    }
    buffer_.clear();
    buffer_.shrink_to_fit();
}

}  // namespace infra
