/*
 * Keeps downloaded blobs and unfinished prefixes in one folder, under names made from their
 * hashes. Public methods check the reference first, then take the lock and work on paths from
 * PathOf. Writes go through AtomicWrite and reads through Read, which yields either the complete
 * file or null. Content is hashed on the way in by Put and again on the way out by Get, while
 * prefixes are stored unhashed. The lock serialises calls on one Store object only, and the budget
 * is applied only when Prune is called.
 */
#include "infra/content/store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>
#include <utility>

#include "infra/content/atomic_write.h"
#include "infra/content/hash.h"

namespace infra::content {
namespace {

namespace fs = std::filesystem;

constexpr char kBlobExtension[] = ".blob";
constexpr char kPartExtension[] = ".part";
constexpr auto kTemporaryAge = std::chrono::seconds(86'400);

bool ValidReference(const Blob& blob) {
  return ValidHash(blob.sha256) && blob.size >= 1 && blob.size <= kMaxBlobSize;
}

// A missing file and a refused deletion look the same to the caller, which carries on either way.
void RemoveQuietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

// A file whose time cannot be read counts as the oldest, so Prune takes it first instead of
// keeping it for good.
fs::file_time_type WriteTimeOrEarliest(const fs::path& path) {
  std::error_code error;
  const fs::file_time_type time = fs::last_write_time(path, error);
  return error ? fs::file_time_type::min() : time;
}

// A temporary the atomic write left beside one of the store's own blob or
// part files. Anything else in the folder, temporary-looking or not, may be
// somebody else's and is never deleted.
bool IsStoreTemporary(const std::string& name) {
  const fs::path target(std::string(AtomicWriteTarget(name)));
  const std::string extension = target.extension().string();
  return (extension == kBlobExtension || extension == kPartExtension) && ValidHash(target.stem().string());
}

}  // namespace

Store::Store(std::filesystem::path folder, std::uint64_t budget)
    : folder_(std::move(folder)), budget_(budget) {}

// Joins the text as it is, so callers must have passed the hash through ValidHash.
fs::path Store::PathOf(const std::string& hash, const char* extension) const {
  return folder_ / (hash + extension);
}

// The file is opened without following links and checked on the open descriptor,
// so a link or a file swapped in after a check is never read through.
std::shared_ptr<const std::vector<std::uint8_t>> Store::Read(const fs::path& path,
                                                             std::uint64_t max_size) const {
  // O_NOFOLLOW makes the open fail on a link, and O_NONBLOCK keeps it from hanging on a named pipe
  // that has no writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat info {};
  std::shared_ptr<std::vector<std::uint8_t>> bytes;
  // The size is known to be positive before it is cast to unsigned, and to be within max_size
  // before the buffer is allocated.
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
      static_cast<std::uint64_t>(info.st_size) <= max_size) {
    auto buffer = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    // One read may return fewer bytes than asked, so the loop goes on until the buffer is full. An
    // interrupted call is retried; end of file or another error leaves done short, and the result
    // stays null.
    while (done < buffer->size()) {
      const ssize_t got = ::read(fd, buffer->data() + done, buffer->size() - done);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += static_cast<std::size_t>(got);
    }
    if (done == buffer->size()) bytes = std::move(buffer);
  }
  ::close(fd);
  return bytes;
}

bool Store::Put(const Blob& blob, const std::vector<std::uint8_t>& bytes) {
  if (!ValidHash(blob.sha256) || bytes.empty() || bytes.size() != blob.size ||
      blob.size > kMaxBlobSize) {
    return false;
  }
  // Hashing happens before the lock is taken, so a large blob does not hold up other callers.
  if (Hash(bytes) != blob.sha256) return false;
  std::lock_guard<std::mutex> guard(lock_);
  const bool written = AtomicWrite(PathOf(blob.sha256, kBlobExtension), bytes);
  // The prefix goes only once the full blob is in place; after a failed write it is still there to
  // resume from.
  if (written) RemoveQuietly(PathOf(blob.sha256, kPartExtension));
  return written;
}

std::shared_ptr<const std::vector<std::uint8_t>> Store::Get(const Blob& blob) {
  if (!ValidReference(blob)) return nullptr;
  // Held through the hash check, so the removal below cannot hit a file that Put on this store has
  // just replaced.
  std::lock_guard<std::mutex> guard(lock_);
  const fs::path path = PathOf(blob.sha256, kBlobExtension);
  auto bytes = Read(path, blob.size);
  if (bytes && bytes->size() == blob.size && Hash(*bytes) == blob.sha256) {
    // The refreshed time is what keeps a blob in use away from eviction.
    ::utimensat(AT_FDCWD, path.c_str(), nullptr, AT_SYMLINK_NOFOLLOW);
    return bytes;
  }
  // Too short, too long, corrupt, a link (the link itself goes) or not a file.
  RemoveQuietly(path);
  return nullptr;
}

// Returns only a true prefix. For a blob of 1000 bytes, a part file of 400 is returned, while one
// of 1000 or 1200 gives an empty result. The bytes cannot be checked against the hash until the
// blob is complete, which Put does.
std::vector<std::uint8_t> Store::Partial(const Blob& blob) {
  if (!ValidReference(blob)) return {};
  std::lock_guard<std::mutex> guard(lock_);
  const auto bytes = Read(PathOf(blob.sha256, kPartExtension), blob.size);
  if (bytes && bytes->size() < blob.size) return *bytes;
  return {};
}

// Replaces the earlier part file as a whole, so the prefix must start at the blob's first byte,
// not hold only the newest bytes. A failed write is not reported.
void Store::SavePartial(const Blob& blob, const std::vector<std::uint8_t>& prefix) {
  if (!ValidHash(blob.sha256) || prefix.empty() || prefix.size() >= blob.size ||
      prefix.size() > kMaxBlobSize) {
    return;
  }
  std::lock_guard<std::mutex> guard(lock_);
  AtomicWrite(PathOf(blob.sha256, kPartExtension), prefix);
}

void Store::DiscardPartial(const Blob& blob) {
  if (!ValidHash(blob.sha256)) return;
  std::lock_guard<std::mutex> guard(lock_);
  RemoveQuietly(PathOf(blob.sha256, kPartExtension));
}

// The set holds hashes without extensions, so one entry protects both the blob and the part file.
// Kept files still count towards the total, so the folder can stay over budget when they alone
// exceed it.
void Store::Prune(const std::set<std::string>& keep) {
  struct Candidate {
    fs::path path;
    fs::file_time_type time;
    std::uint64_t size = 0;
  };
  std::lock_guard<std::mutex> guard(lock_);
  std::error_code error;
  fs::directory_iterator it(folder_, error);
  if (error) return;
  const fs::file_time_type oldest_temporary = fs::file_time_type::clock::now() - kTemporaryAge;
  std::uint64_t total = 0;
  std::vector<Candidate> candidates;
  // A listing that fails part-way ends the pass with what was seen so far.
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    const fs::directory_entry& entry = *it;
    // Separate from the loop's own error, which would otherwise end the listing at one unreadable
    // entry.
    std::error_code status_error;
    const fs::file_status status = entry.symlink_status(status_error);
    if (status_error || !fs::is_regular_file(status)) continue;
    const fs::path& path = entry.path();
    const std::string name = path.filename().string();
    // Tested before the size is added, so temporaries do not count towards the budget. A young one
    // may belong to a write still under way.
    if (IsStoreTemporary(name)) {
      if (WriteTimeOrEarliest(path) < oldest_temporary) RemoveQuietly(path);
      continue;
    }
    const std::string extension = path.extension().string();
    if (extension != kBlobExtension && extension != kPartExtension) continue;
    const std::string stem = path.stem().string();
    if (!ValidHash(stem)) continue;
    std::error_code size_error;
    const std::uint64_t size = entry.file_size(size_error);
    if (size_error) continue;
    // Counted before the keep test. With a budget of 100, 80 kept and unkept files of 30 and 10,
    // oldest first, the total is 120; removing the 30 leaves 90 and the 10 stays.
    total += size;
    if (keep.count(stem) != 0) continue;
    candidates.push_back({path, WriteTimeOrEarliest(path), size});
  }
  std::sort(candidates.begin(), candidates.end(),
            [](const Candidate& a, const Candidate& b) { return a.time < b.time; });
  for (const Candidate& candidate : candidates) {
    if (total <= budget_) break;
    std::error_code remove_error;
    // A file that could not be removed still takes up space, so its size stays in the total and
    // the next candidate is tried.
    if (fs::remove(candidate.path, remove_error) && !remove_error) total -= candidate.size;
  }
}

}  // namespace infra::content
