/*
 * Connects a local session to the process that started it: a session id from the environment, a
 * ready file that announces the port, and two inherited pipes. The stop pipe is read and its end
 * means stop; the step report is written, one byte per step. Both pipe classes open through
 * InheritedPipe and close their descriptor when destroyed.
 */
#include "infra/adapters/local_session_files.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

namespace infra::adapters {

// An unset variable and one of any length but 32 give the same empty result; the characters
// themselves are not checked.
std::optional<std::string> SessionIdFromEnvironment() {
    const char* value = std::getenv(kSessionIdVariable);
    if (value == nullptr || std::strlen(value) != 32) {
        return std::nullopt;
    }
    return std::string(value);
}

bool WriteLocalSessionReadyFile(const std::filesystem::path& readyPath, const std::string& sessionId,
                                uint16_t port) {
    std::filesystem::path temporary = readyPath;
    temporary += ".tmp";
    // O_TRUNC clears a leftover temporary file, O_NOFOLLOW refuses a symbolic link in its place,
    // and mode 0600 makes a new file accessible to its owner alone.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    const std::string line = sessionId + " " + std::to_string(port) + "\n";
    size_t written = 0;
    bool ok = true;
    // A write may take part of the line, so the loop goes on from the bytes already written.
    while (written < line.size()) {
        const ssize_t n = ::write(fd, line.data() + written, line.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        written += static_cast<size_t>(n);
    }
    // Closing can report a write error that came late, so it counts before the file gets its final
    // name.
    if (::close(fd) != 0) {
        ok = false;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    // The rename replaces the target in one step, so a reader finds the complete line or what was
    // there before.
    return std::rename(temporary.c_str(), readyPath.c_str()) == 0;
}

LocalSessionStopPipe::~LocalSessionStopPipe() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

namespace {

// The pipe named "fd:N" that the starter left open in this process, with the
// access `refused` (O_RDONLY or O_WRONLY) not its only one; made
// non-blocking and closed on exec. -1 when there is none.
int InheritedPipe(const std::string& name, int refused) {
    constexpr std::string_view kPrefix = "fd:";
    if (name.size() <= kPrefix.size() || name.compare(0, kPrefix.size(), kPrefix) != 0) {
        return -1;
    }
    long long value = 0;
    for (size_t i = kPrefix.size(); i < name.size(); ++i) {
        const char c = name[i];
        if (c < '0' || c > '9') {
            return -1;
        }
        value = value * 10 + (c - '0');
        // Tested after each digit, so the value never grows far enough to overflow long long.
        if (value > INT_MAX) {
            return -1;
        }
    }
    const int fd = static_cast<int>(value);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISFIFO(info.st_mode)) {
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    // A pipe end open for both reading and writing passes, since just the refused access mode is
    // compared.
    if (flags < 0 || (flags & O_ACCMODE) == refused) {
        return -1;
    }
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    return fd;
}

}  // namespace

bool LocalSessionStopPipe::Open(const std::string& name) {
    // A second call must not replace a descriptor already held, which would then never be closed.
    if (fd_ >= 0) return false;
    fd_ = InheritedPipe(name, O_WRONLY);
    return fd_ >= 0;
}

bool LocalSessionStopPipe::IsSignalled() {
    Drain(0);
    return signalled_;
}

void LocalSessionStopPipe::Await(int timeoutMs) { Drain(timeoutMs); }

uint64_t LocalSessionStopPipe::TakeReceived() { return std::exchange(received_, 0); }

void LocalSessionStopPipe::Drain(int timeoutMs) {
    if (signalled_ || fd_ < 0) return;
    // Bytes the starter writes are not a stop; only the end of the pipe is.
    char buffer[256];
    while (true) {
        pollfd entry{fd_, POLLIN, 0};
        const int ready = ::poll(&entry, 1, timeoutMs);
        // Just the first poll may wait; later rounds collect what is already there.
        timeoutMs = 0;
        if (ready <= 0 || (entry.revents & (POLLIN | POLLHUP | POLLERR)) == 0) return;
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        // Buffered bytes are read before the end shows as 0, so they are still counted.
        if (n == 0) {
            signalled_ = true;
            return;
        }
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return;
            // An unreadable pipe can no longer carry the stop; stopping is the safe answer.
            signalled_ = true;
            return;
        }
        received_ += static_cast<uint64_t>(n);
    }
}

LocalSessionStepReport::~LocalSessionStepReport() {
    if (fd_ >= 0) ::close(fd_);
}

bool LocalSessionStepReport::Open(const std::string& name) {
    if (fd_ >= 0) return false;
    fd_ = InheritedPipe(name, O_RDONLY);
    return fd_ >= 0;
}

void LocalSessionStepReport::StepRun() {
    if (fd_ < 0) return;
    const char step = 's';
    // Retries after a signal only. A full pipe fails at once, as it is non-blocking, and that step
    // goes unreported instead of stalling the session.
    while (::write(fd_, &step, 1) < 0 && errno == EINTR) {
    }
}

}  // namespace infra::adapters
