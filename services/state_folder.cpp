/*
 * Prepares the files the service keeps on disk and holds them to owner-only modes. OpenStateFolder
 * makes the folder, and the other two entry points work on files inside an existing one. Both go
 * through OpenOwnerOnly, which checks and tightens a file through its descriptor. Failures travel
 * as errno to Reason, which turns them into the caller's error text.
 */
#include "services/state_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace services {

namespace {

namespace fs = std::filesystem;

constexpr mode_t kOwnerOnlyFolder = 0700;
constexpr mode_t kOwnerOnlyFile = 0600;
constexpr std::size_t kMaxKeyFileBytes = 128;

// What is wrong with the file at `path`, in words an operator can act on.
std::string Reason(const std::string& path, int error) {
  switch (error) {
    case EISDIR:
      return path + ": a folder stands where the file should be";
    case ELOOP:
      return path + ": a link stands where the file should be, and links are not followed";
    case EINVAL:
      return path + ": not a regular file";
    default:
      return path + ": " + std::strerror(error);
  }
}

// Opens an existing regular file without following a link and takes away
// what others could do with it; -1 with errno when there is none. Not
// blocking, so that a pipe left in its place cannot hold the start.
int OpenOwnerOnly(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    // Set after the close, which may itself overwrite errno.
    errno = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
    return -1;
  }
  // Changing the mode through the descriptor touches the very file just checked, whatever the path
  // names by now. A file at 0644 is tightened; one already at 0600 skips the call.
  if ((status.st_mode & 0777) != kOwnerOnlyFile && ::fchmod(fd, kOwnerOnlyFile) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

bool WriteAll(int fd, const std::string& bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    // An interrupted write is tried again, a partial one continues from `written`, and a zero
    // result counts as failure so that the loop cannot spin.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    written += static_cast<std::size_t>(n);
  }
  return true;
}

std::optional<Bytes32> ReadKey(const std::string& path, std::string* error) {
  const int fd = OpenOwnerOnly(path, O_RDONLY);
  if (fd < 0) {
    *error = Reason(path, errno);
    return std::nullopt;
  }
  char text[kMaxKeyFileBytes];
  const ssize_t n = ::read(fd, text, sizeof text);
  ::close(fd);
  // A failed read gives -1, which becomes length 0 here instead of a huge unsigned size.
  std::string_view read(text, n > 0 ? static_cast<std::size_t>(n) : 0);
  while (!read.empty() && (read.back() == '\n' || read.back() == '\r')) read.remove_suffix(1);
  std::optional<Bytes32> key = DecodeSecretText(read);
  if (!key) *error = path + ": not a key of this program";
  return key;
}

}  // namespace

bool OpenStateFolder(const std::string& folder, std::string* error) {
  std::error_code failed;
  const fs::path path(folder);
  // The error code is not looked at: if a parent is still missing, mkdir fails next and supplies
  // the reason.
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), failed);
  if (::mkdir(folder.c_str(), kOwnerOnlyFolder) != 0 && errno != EEXIST) {
    *error = Reason(folder, errno);
    return false;
  }
  struct stat status {};
  if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    *error = folder + ": not a folder";
    return false;
  }
  // Covers a folder that existed before with a wider mode, and one whose mode the umask cut down.
  if ((status.st_mode & 0777) != kOwnerOnlyFolder && ::chmod(folder.c_str(), kOwnerOnlyFolder) != 0) {
    *error = Reason(folder, errno);
    return false;
  }
  return true;
}

bool MakeDatabaseOwnerOnly(const std::string& path, std::string* error) {
  int fd = OpenOwnerOnly(path, O_RDWR);
  if (fd < 0 && errno == ENOENT) {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kOwnerOnlyFile);
    // The umask only ever takes permissions away; this puts none back.
    if (fd < 0 && errno == EEXIST) fd = OpenOwnerOnly(path, O_RDWR);
  }
  if (fd < 0) {
    *error = Reason(path, errno);
    return false;
  }
  ::close(fd);
  for (const char* journal : {"-wal", "-shm", "-journal"}) {
    const std::string companion = path + journal;
    const int opened = OpenOwnerOnly(companion, O_RDONLY);
    if (opened >= 0) {
      ::close(opened);
    } else if (errno != ENOENT) {
      *error = Reason(companion, errno);
      return false;
    }
  }
  return true;
}

std::optional<Bytes32> LoadOrCreateKey(const std::string& folder, const std::string& name, std::string* error,
                                       bool* created) {
  const std::string path = (fs::path(folder) / name).string();
  if (created != nullptr) *created = false;
  struct stat found {};
  // lstat sees a dangling link as present, so nothing is created and ReadKey refuses it with
  // ELOOP.
  if (::lstat(path.c_str(), &found) != 0 && errno == ENOENT) {
    // Written whole under a private name and linked into place, so that two
    // processes starting at once both end up with the one key that won.
    const std::string staged = path + "." + std::to_string(::getpid()) + ".new";
    const int fd = ::open(staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kOwnerOnlyFile);
    if (fd < 0) {
      *error = Reason(staged, errno);
      return std::nullopt;
    }
    // Synced before it is linked, so that the final name does not appear ahead of its contents.
    const bool written = WriteAll(fd, SecretText(RandomBytes32()) + "\n") && ::fsync(fd) == 0;
    ::close(fd);
    // link fails with EEXIST when the name is taken, where a rename would replace the other
    // process's key.
    const bool won = written && ::link(staged.c_str(), path.c_str()) == 0;
    // Saved before unlink can change errno.
    const int reason = errno;
    ::unlink(staged.c_str());
    if (!won && !(written && reason == EEXIST)) {
      *error = Reason(path, written ? reason : EIO);
      return std::nullopt;
    }
    if (created != nullptr) *created = won;
  }
  // Read back from the file even after creating it, so that the loser of a race returns the
  // winner's key.
  return ReadKey(path, error);
}

}  // namespace services
