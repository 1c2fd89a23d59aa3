#include "services/content.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "infra/maps/playable_map.h"
#include "services/answers.h"
#include "services/crypto.h"

namespace services {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kReadChunk = 64 * 1024;

// Opens `relative` beneath `folder` one component at a time, refusing a
// link anywhere on the way and any "." or "..", so that nothing outside the
// folder can be reached through it; -1 when it is not a regular file there.
int OpenBeneath(const fs::path& folder, const fs::path& relative) {
  int at = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (at < 0) return -1;
  std::vector<std::string> parts;
  for (const fs::path& part : relative) parts.push_back(part.string());
  for (std::size_t i = 0; i < parts.size() && at >= 0; ++i) {
    const bool last = i + 1 == parts.size();
    const std::string& part = parts[i];
    const bool plain = !part.empty() && part != "." && part != ".." && part.find('/') == std::string::npos;
    // Non-blocking, so that a pipe left in the folder cannot hold the request.
    const int next = plain ? ::openat(at, part.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC |
                                                            (last ? O_NONBLOCK : O_DIRECTORY))
                           : -1;
    ::close(at);
    at = next;
  }
  struct stat status {};
  if (at >= 0 && (parts.empty() || ::fstat(at, &status) != 0 || !S_ISREG(status.st_mode))) {
    ::close(at);
    return -1;
  }
  return at;
}

// Answers with the file's bytes, read as they are sent, so a package of
// hundreds of megabytes never sits in memory; ranges are the server's.
bool ServeFile(const fs::path& folder, const fs::path& relative, const char* type, const Request& req,
               Response& res) {
  const int fd = OpenBeneath(folder, relative);
  if (fd < 0) return false;
  const auto file = std::shared_ptr<int>(new int(fd), [](int* held) {
    ::close(*held);
    delete held;
  });
  struct stat status {};
  if (::fstat(fd, &status) != 0) return false;
  const auto size = static_cast<std::uintmax_t>(status.st_size);
  // Ranges that all start past the end, ask for no byte or end before they
  // start cannot be served: the answer says how long the file is, so a
  // resuming client starts over.
  const auto unsatisfiable = [size](const httplib::Range& range) {
    const auto [first, last] = range;
    const bool past = first >= 0 ? static_cast<std::uintmax_t>(first) >= size : last <= 0;
    return past || (last >= 0 && first > last);
  };
  if (!req.ranges.empty() && std::all_of(req.ranges.begin(), req.ranges.end(), unsatisfiable)) {
    res.status = 416;
    res.set_header("Content-Range", "bytes */" + std::to_string(size));
    return true;
  }
  res.set_content_provider(static_cast<std::size_t>(size), type,
                           [file](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                             std::vector<char> buffer(std::min(length, kReadChunk));
                             const ssize_t read = ::pread(*file, buffer.data(), buffer.size(), static_cast<off_t>(offset));
                             if (read <= 0) return false;
                             return sink.write(buffer.data(), static_cast<std::size_t>(read));
                           });
  return true;
}

void NotFound(Response& res) {
  res.status = 404;
  res.set_content(R"({"code":"not_found"})", "application/json");
}

std::string BearerOf(const Request& req) {
  const std::string header = req.get_header_value("Authorization");
  constexpr std::string_view kPrefix = "Bearer ";
  if (header.size() <= kPrefix.size() || header.compare(0, kPrefix.size(), kPrefix) != 0) return {};
  return header.substr(kPrefix.size());
}

// The project's one atomic write, in its pieces so that a body can be
// written as it comes: a private temporary beside the target, flushed,
// renamed over it, and the folder flushed. Each piece gives back errno, so
// ENOSPC comes back as is. Several services may share one maps folder, so
// each upload's temporary has a name of its own, made only if it was free:
// no other upload can write into a file after it was renamed over the map.
int OpenTemporary(const fs::path& target, fs::path& temporary, int& fd) {
  constexpr int kAttempts = 8;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const Bytes32 random = RandomBytes32();
    // Appended in place: an operator+ chain here sets off g++ 12's false -Wrestrict.
    std::string name = ".";
    name += target.filename().string();
    name += '.';
    name += Hex(random.data(), 8);
    name += ".upload";
    temporary = target.parent_path() / name;
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) return 0;
    if (errno != EEXIST) break;
  }
  const int failure = errno;
  temporary.clear();
  return failure;
}

enum class MapHold { Held, Missing, Busy };

// Whether `name` in the folder still leads to the file `held` is open on,
// and not through a link: an operator may rename or delete a map while an
// upload of it comes in.
bool StillNamed(const fs::path& folder, const std::string& name, int held) {
  struct stat opened {};
  struct stat named {};
  return ::fstat(held, &opened) == 0 && ::lstat((folder / name).c_str(), &named) == 0 && S_ISREG(named.st_mode) &&
         opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// The map's own file, locked for one upload from its head to its end: every
// service on the folder opens it, so a second upload of the map finds it
// taken whichever process holds the first. A map replaced between the
// opening and the locking is locked under the file the name now stands for,
// the one the next upload opens.
MapHold HoldMap(const fs::path& folder, const std::string& name, int& held) {
  constexpr int kAttempts = 8;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const int fd = OpenBeneath(folder, name);
    if (fd < 0) return MapHold::Missing;
    int locked = ::flock(fd, LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR) locked = ::flock(fd, LOCK_EX | LOCK_NB);
    if (locked != 0) {
      ::close(fd);
      return MapHold::Busy;
    }
    if (StillNamed(folder, name, fd)) {
      held = fd;
      return MapHold::Held;
    }
    ::close(fd);
  }
  return MapHold::Busy;
}

// Held while an upload is checked and renamed over its map: a second service
// on the same folder checks and places its own after, never between. The
// folder itself is locked, so that nothing but maps is left in it.
class MapsFolderLock {
 public:
  explicit MapsFolderLock(const fs::path& folder) {
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) {
      failure_ = errno;
      return;
    }
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      failure_ = errno;
      break;
    }
  }
  MapsFolderLock(const MapsFolderLock&) = delete;
  MapsFolderLock& operator=(const MapsFolderLock&) = delete;
  ~MapsFolderLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  int Failure() const { return failure_; }

 private:
  int fd_ = -1;
  int failure_ = 0;
};

int WriteAll(int fd, std::string_view bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    written += static_cast<std::size_t>(n);
  }
  return 0;
}

// Flushes and closes `fd`, then renames its temporary over the target; on
// failure the temporary is removed and the target is untouched.
int PlaceOver(int fd, const fs::path& temporary, const fs::path& target) {
  int failure = ::fsync(fd) != 0 ? errno : 0;
  if (::close(fd) != 0 && failure == 0) failure = errno;
  if (failure == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) failure = errno;
  if (failure != 0) {
    ::unlink(temporary.c_str());
    return failure;
  }
  const int folder = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return 0;
}

void RefuseWrite(Response& res, int failure) {
  if (failure == ENOSPC || failure == EDQUOT) return Refuse(res, 507, "storage_full");
  Refuse(res, 500, "write_failed");
}

}  // namespace

bool IsPublishableMapName(const std::string& name) {
  constexpr std::string_view kExtension = ".zmmap";
  if (name.size() <= kExtension.size() || name.size() > 255 || name.front() == '.') return false;
  if (name.compare(name.size() - kExtension.size(), kExtension.size(), kExtension) != 0) return false;
  for (const unsigned char c : name) {
    // Letters and digits of any script, but no separator, control or quote.
    if (c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == ':' || c == '"') return false;
  }
  return true;
}

// One upload under way, from its head on: the map's file held from a second
// upload and the temporary file its body goes to, which is removed however
// the request ends unless it was renamed over the map.
struct ContentRoutes::Upload {
  std::string publisher;
  std::string name;
  int map = -1;  // locked while the upload lasts
  fs::path temporary;
  int fd = -1;
  std::uint64_t received = 0;
  bool placed = false;

  Upload(std::string by, std::string mapName, int held) : publisher(std::move(by)), name(std::move(mapName)), map(held) {}
  Upload(const Upload&) = delete;
  Upload& operator=(const Upload&) = delete;
  ~Upload() {
    if (fd >= 0) ::close(fd);
    if (!placed && !temporary.empty()) ::unlink(temporary.c_str());
    // Last: the next upload may begin once nothing of this one is left.
    if (map >= 0) ::close(map);
  }
};

ContentRoutes::ContentRoutes(Store& store, ContentSettings settings) : store_(store), settings_(std::move(settings)) {}

void ContentRoutes::Install(HttpServer& server) {
  if (!settings_.releasesDir.empty()) {
    server.Get(R"(/api/v1/updates/([a-z0-9-]{1,32})/([a-z0-9-]{1,32}))",
               [this](const Request& req, Response& res) {
                 const fs::path path = fs::path("updates") / req.matches[1].str() / req.matches[2].str();
                 if (!ServeFile(settings_.releasesDir, path, "application/json", req, res)) NotFound(res);
               });
    server.Get(R"(/api/v1/packages/(Zelmoran-[A-Za-z0-9.+-]{1,100}-(full|delta)\.nupkg))",
               [this](const Request& req, Response& res) {
                 const fs::path path = fs::path("packages") / req.matches[1].str();
                 if (!ServeFile(settings_.releasesDir, path, "application/octet-stream", req, res)) NotFound(res);
               });
  }
  if (!settings_.contentDir.empty()) {
    server.Get(R"(/api/map-content/blobs/([0-9a-f]{64}))", [this](const Request& req, Response& res) {
      if (!ServeFile(settings_.contentDir, req.matches[1].str() + ".blob", "application/octet-stream", req, res)) {
        NotFound(res);
      }
    });
  }
  if (!settings_.mapsDir.empty()) {
    // Maps are larger than any request body of the API: the limit is raised
    // for them alone, and the body streams to its file once its head is
    // found sound, so a refused upload is never read and an accepted one is
    // never held in memory.
    RouteOptions publishing;
    publishing.bodyLimit = kMaxPublishedMapBytes;
    publishing.head = [this](const Request& req, Response& res) {
      try {
        return Begin(req, res);
      } catch (const DatabaseError&) {
        Refuse(res, 503, "service_unavailable");
      }
      return false;
    };
    publishing.bodyPiece = [](const Request& req, Response& res, std::string_view piece) {
      const auto* upload = FromHead<std::shared_ptr<Upload>>(req);
      if (upload == nullptr) return false;
      if (const int failure = WriteAll((*upload)->fd, piece); failure != 0) {
        RefuseWrite(res, failure);
        return false;
      }
      (*upload)->received += piece.size();
      return true;
    };
    server.Put(R"(/api/maps/(.+))", [this](const Request& req, Response& res) { Publish(req, res); }, publishing);
  }
}

bool ContentRoutes::Begin(const Request& req, Response& res) {
  std::optional<std::string> publisher = store_.PublisherByToken(BearerOf(req));
  if (!publisher) {
    Refuse(res, 401, "unauthorized");
    return false;
  }
  const std::string name = req.matches[1].str();
  if (!IsPublishableMapName(name)) {
    Refuse(res, 400, "invalid_name");
    return false;
  }
  // The declared length, or a chunked body that the server bounds as it comes.
  const bool chunked = req.has_header("Transfer-Encoding");
  const std::string declared = req.get_header_value("Content-Length");
  std::uint64_t length = 0;
  std::from_chars(declared.data(), declared.data() + declared.size(), length);
  if ((!chunked && length == 0) || length > kMaxPublishedMapBytes) {
    Refuse(res, 413, "too_large");
    return false;
  }
  // A publisher keeps the server's maps up to date; it adds none, and a link
  // in the folder is no map of it.
  int held = -1;
  switch (HoldMap(settings_.mapsDir, name, held)) {
    case MapHold::Missing: Refuse(res, 404, "map_not_found"); return false;
    case MapHold::Busy: Refuse(res, 409, "upload_in_progress"); return false;
    case MapHold::Held: break;
  }
  auto upload = std::make_shared<Upload>(std::move(*publisher), name, held);
  if (const int failure = OpenTemporary(settings_.mapsDir / name, upload->temporary, upload->fd); failure != 0) {
    RefuseWrite(res, failure);
    return false;
  }
  req.fromHead = std::move(upload);
  return true;
}

void ContentRoutes::Publish(const Request& req, Response& res) {
  const auto* found = FromHead<std::shared_ptr<Upload>>(req);
  if (found == nullptr) return Refuse(res, 401, "unauthorized");
  Upload& upload = **found;
  if (upload.received == 0) return Refuse(res, 413, "too_large");
  const MapsFolderLock lock(settings_.mapsDir);
  if (lock.Failure() != 0) return RefuseWrite(res, lock.Failure());
  // Checked as a server would load it, from the temporary file under a name
  // no server loads, before it replaces the map.
  application::MapDocument document;
  std::string problem;
  if (!infra::CheckPlayableMap(upload.temporary, document, problem)) return Refuse(res, 422, "map_not_playable");
  // The upload replaces the map it locked, never a name an operator moved
  // it from: renamed or deleted, or another file put there, it stands no
  // longer for that map. Uploads do not move maps, and the folder is
  // locked, so only the operator's own hand can come between this and the
  // rename.
  if (!StillNamed(settings_.mapsDir, upload.name, upload.map)) return Refuse(res, 409, "map_moved");
  const int fd = upload.fd;
  upload.fd = -1;
  if (const int failure = PlaceOver(fd, upload.temporary, settings_.mapsDir / upload.name); failure != 0) {
    return RefuseWrite(res, failure);
  }
  upload.placed = true;
  std::fprintf(stderr, "zelmoran_services: %s replaced the map %s\n", upload.publisher.c_str(), upload.name.c_str());
  res.status = 204;
}

}  // namespace services
