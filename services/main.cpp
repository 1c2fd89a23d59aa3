// zelmoran_services: the account web service, its website and the servers'
// ticket redemption in one process, over SQLite or PostgreSQL.

#include <arpa/inet.h>
#include <sched.h>
#include <sys/resource.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <memory>
#include <thread>

#include "services/admin.h"
#include "services/content.h"
#include "services/database.h"
#include "services/online.h"
#include "services/options.h"
#include "services/http_server.h"
#include "services/service.h"
#include "services/state_folder.h"
#include "services/store.h"

namespace {

using namespace services;

constexpr auto kPurgeEvery = std::chrono::minutes(10);
constexpr std::int64_t kGroupEveryMs = 250;
constexpr char kFormKeyFile[] = "website.key";
constexpr char kSignInKeyFile[] = "sign-in.key";

std::unique_ptr<Database> OpenDatabase(const Options& options) {
  const std::string& url = options.database;
  if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0) return OpenPostgres(url);
  std::string path = url.rfind("sqlite:", 0) == 0 ? url.substr(7) : url;
  if (path.empty()) {
    std::string error;
    if (!OpenStateFolder(options.stateDir, &error)) throw DatabaseError("the state folder " + error);
    path = (std::filesystem::path(options.stateDir) / "services.sqlite3").string();
  }
  return OpenSqlite(path, options.sqliteDurable);
}

// Why a listening address cannot be taken, in the system's words.
std::string BindFailure(const std::string& host, int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) {
    return "not an address of this machine";
  }
  const int probe = socket(AF_INET, SOCK_STREAM, 0);
  if (probe < 0) return std::strerror(errno);
  const int failed = bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
  const int reason = errno;
  close(probe);
  if (failed == 0) return "the address could not be used";
  return reason == EADDRINUSE ? "the address is in use" : std::strerror(reason);
}

std::string Bracketed(const std::string& host) {
  return host.find(':') == std::string::npos ? host : "[" + host + "]";
}

// Descriptors kept beside the connections: the process's own (standard
// streams, listener, event loop and timers, state files, the PostgreSQL
// connection that listens for commands), the new connections that wait for
// room past the cap, those of each database connection
// (a PostgreSQL socket, or SQLite's file, log and shared memory), and a
// socket for each hash helper and for the one replacing it.
constexpr std::size_t kOwnDescriptors = 64;
constexpr std::size_t kDescriptorsPerDatabaseConnection = 4;
constexpr std::size_t kDescriptorsPerHashHelper = 2;
// Downloads and uploads under way hold a file each: an eighth of what is
// left is kept for them.
constexpr std::size_t kFileShare = 8;
// A limit too small for the reserve still lets a few players in.
constexpr std::size_t kFewestConnections = 16;

// What the kernel allows when the hard limit says no more than "unlimited".
rlim_t MostDescriptors() {
  std::ifstream in("/proc/sys/fs/nr_open");
  unsigned long long most = 0;
  return in >> most && most > 0 ? static_cast<rlim_t>(most) : static_cast<rlim_t>(1 << 20);
}

struct Descriptors {
  std::size_t connections = 0;  // held at once
  std::string said;             // what was found, for the operator
};

// Each connection is a descriptor: the soft limit rises to the hard one, so
// that the cap on connections stands as high as the system allows.
Descriptors RaiseDescriptorLimit(int databaseConnections, int hashHelpers) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) limit.rlim_cur = limit.rlim_max = 1024;
  const rlim_t found = limit.rlim_cur == RLIM_INFINITY ? MostDescriptors() : limit.rlim_cur;
  const rlim_t wanted = limit.rlim_max == RLIM_INFINITY ? MostDescriptors() : limit.rlim_max;
  rlim_t got = found;
  std::string how;
  if (found < wanted) {
    rlimit raised = limit;
    raised.rlim_cur = wanted;
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) {
      got = wanted;
      how = " (raised from " + std::to_string(found) + ")";
    } else {
      how = " (could not raise it to " + std::to_string(wanted) + ": " + std::strerror(errno) + ")";
    }
  }
  const std::size_t reserved = kOwnDescriptors + HttpServer::kWaitingForRoom +
                               kDescriptorsPerDatabaseConnection * static_cast<std::size_t>(databaseConnections) +
                               kDescriptorsPerHashHelper * static_cast<std::size_t>(std::max(hashHelpers, 1));
  const std::size_t rest = got > reserved ? static_cast<std::size_t>(got) - reserved : 0;
  Descriptors descriptors;
  descriptors.connections = std::max(rest - rest / kFileShare, kFewestConnections);
  descriptors.said = "descriptors: " + std::to_string(got) + how + "; at most " +
                     std::to_string(descriptors.connections) + " connections held at once";
  return descriptors;
}

// What names a key without giving anything of it away: a digest under the
// key itself, so that the key cannot be found from it.
std::string KeyFingerprint(const Bytes32& key) { return Hex(HmacSha256(key, "key fingerprint")); }

// Enough of a fingerprint for an operator to compare two by eye.
std::string ShortFingerprint(const std::string& fingerprint) { return fingerprint.substr(0, 16); }

int Serve(const Options& options, Store& store, const OnlineSettings& online_settings) {
  // SIGINT and SIGTERM reach one thread that stops the server; every other
  // thread, the server's workers included, inherits the blocked set.
  sigset_t stopping;
  sigemptyset(&stopping);
  sigaddset(&stopping, SIGINT);
  sigaddset(&stopping, SIGTERM);
  sigaddset(&stopping, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &stopping, nullptr);
  const bool secure = !options.tlsCert.empty();
  if (!secure && !IsLoopbackHost(options.host)) {
    std::fprintf(stderr, "zelmoran_services: plain HTTP is served only on the loopback address; give --tls-cert and "
                         "--tls-key to listen on %s\n", options.host.c_str());
    return 2;
  }
  // The handlers run on one worker per core and one per database
  // connection, so a handler waiting for the database leaves the cores busy.
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  const std::size_t cores = sched_getaffinity(0, sizeof allowed, &allowed) == 0
                                ? static_cast<std::size_t>(std::max(CPU_COUNT(&allowed), 1))
                                : std::max(1u, std::thread::hardware_concurrency());
  HttpSettings http;
  http.workers = cores + static_cast<std::size_t>(options.threads);
  // The event threads only move bytes (and shake hands for TLS).
  http.eventThreads = std::clamp<std::size_t>(cores / 2, 1, 4);
  http.bodyLimit = kMaxBodyBytes;
  http.connectionsPerAddress = static_cast<std::size_t>(options.connectionsPerAddress);
  const Descriptors descriptors = RaiseDescriptorLimit(options.threads, ServiceSettings{}.concurrentHashes);
  http.connectionLimit = descriptors.connections;
  http.requestMemory = static_cast<std::size_t>(options.requestMemoryMib) * 1024 * 1024;
  http.tlsCert = options.tlsCert;
  http.tlsKey = options.tlsKey;
  auto server = std::make_unique<HttpServer>(http);
  if (!server->valid()) {
    std::fprintf(stderr, "zelmoran_services: the certificate %s or key %s cannot be used\n", options.tlsCert.c_str(),
                 options.tlsKey.c_str());
    return 1;
  }
  const int port = server->Listen(options.host, options.port);
  if (port <= 0) {
    std::fprintf(stderr, "zelmoran_services: cannot listen on %s:%d: %s\n", options.host.c_str(), options.port,
                 BindFailure(options.host, options.port).c_str());
    return 1;
  }
  const std::string origin = std::string(secure ? "https://" : "http://") +
                             Bracketed(options.host) + ":" +
                             std::to_string(port);
  std::string stateError;
  const std::optional<Bytes32> formKey = OpenStateFolder(options.stateDir, &stateError)
                                             ? LoadOrCreateKey(options.stateDir, kFormKeyFile, &stateError)
                                             : std::nullopt;
  bool newSignInKey = false;
  const std::optional<Bytes32> signInKey =
      formKey ? LoadOrCreateKey(options.stateDir, kSignInKeyFile, &stateError, &newSignInKey) : std::nullopt;
  if (!signInKey) {
    std::fprintf(stderr, "zelmoran_services: the state folder: %s\n", stateError.c_str());
    return 1;
  }
  // The places are digests under the key: a new key knows none of them,
  // and processes on one database holding different keys would each keep
  // places the other cannot read. The database records which key it was
  // given first and a process holding another one stops, unless told to
  // start afresh under its own.
  const std::int64_t placesBefore = store.KnownPlaceCount();
  const std::string fingerprint = KeyFingerprint(*signInKey);
  const Store::KeyClaim claim = store.ClaimKey(kSignInKeyFile, fingerprint, options.forgetKnownPlaces);
  const std::string keyPath = (std::filesystem::path(options.stateDir) / kSignInKeyFile).string();
  if (!claim.matched) {
    std::fprintf(stderr,
                 "zelmoran_services: %s%s is not the key this database was given (fingerprint %s; this one %s): copy "
                 "%s from the state folder of a service already on this database into %s, or start with "
                 "--forget-known-places to keep this key and forget the %lld places accounts signed in from\n",
                 keyPath.c_str(), newSignInKey ? " was missing and the new one made" : "",
                 ShortFingerprint(claim.recorded).c_str(), ShortFingerprint(fingerprint).c_str(), kSignInKeyFile,
                 options.stateDir.c_str(), static_cast<long long>(placesBefore));
    return 1;
  }
  // The forms of one process are checked under its website key by any
  // other on the database: one holding another key would refuse them all.
  const std::string formFingerprint = KeyFingerprint(*formKey);
  const Store::KeyClaim formClaim = store.ClaimKey(kFormKeyFile, formFingerprint, options.forgetKnownPlaces, false);
  if (!formClaim.matched) {
    const std::string formKeyPath = (std::filesystem::path(options.stateDir) / kFormKeyFile).string();
    std::fprintf(stderr,
                 "zelmoran_services: %s is not the key this database was given (fingerprint %s; this one %s): copy "
                 "%s from the state folder of a service already on this database into %s, or start with "
                 "--forget-known-places to keep this key, and the forms of pages served under the other one are "
                 "refused\n",
                 formKeyPath.c_str(), ShortFingerprint(formClaim.recorded).c_str(),
                 ShortFingerprint(formFingerprint).c_str(), kFormKeyFile, options.stateDir.c_str());
    return 1;
  }
  if (formClaim.replaced) {
    std::fprintf(stderr,
                 "zelmoran_services: %s is now the key of this database (fingerprint %s): the forms of pages served "
                 "under the one before are refused\n",
                 kFormKeyFile, ShortFingerprint(formFingerprint).c_str());
  }
  if (claim.replaced) {
    std::fprintf(stderr,
                 "zelmoran_services: %s is now the key of this database (fingerprint %s): the %lld places accounts "
                 "signed in from and the device cookies given under the one before are no longer recognised\n",
                 kSignInKeyFile, ShortFingerprint(fingerprint).c_str(), static_cast<long long>(claim.forgotten));
  } else if (newSignInKey && placesBefore > 0) {
    // A database from before keys were recorded.
    std::fprintf(stderr,
                 "zelmoran_services: %s was missing and a new one was made: the %lld places accounts signed in "
                 "from and the device cookies given before are no longer recognised\n",
                 kSignInKeyFile, static_cast<long long>(placesBefore));
  }
  ServiceSettings settings;
  settings.formKey = *formKey;
  settings.signInKey = *signInKey;
  settings.hashBudgetFile = options.hashBudgetFile;
  settings.origin = origin;
  settings.websiteOrigin = options.websiteOrigin.empty() ? origin : options.websiteOrigin;
  settings.passwordCost = options.passwordCost;
  settings.limits = options.limits;
  settings.secureCookies = secure;
  Service service(store, settings);
  service.Install(*server);
  ContentRoutes content(store, ContentSettings{options.releasesDir, options.contentDir, options.mapsDir});
  content.Install(*server);
  OnlineRoutes online(store, online_settings);
  online.Install(*server);
  InstallPlayerFeatures(store, *server);

  online.StartGrouping(kGroupEveryMs);
  std::thread signals([&] {
    int received = 0;
    sigwait(&stopping, &received);
    // Held assignment requests end first, so the server can stop at once.
    online.StopGrouping();
    server->Stop();
  });
  std::mutex purgeMutex;
  std::condition_variable purgeWake;
  bool done = false;
  std::thread purge([&] {
    std::unique_lock<std::mutex> lock(purgeMutex);
    while (!done) {
      lock.unlock();
      try {
        store.Purge();
      } catch (const DatabaseError& error) {
        std::fprintf(stderr, "zelmoran_services: cleaning up failed: %s\n", error.what());
      }
      lock.lock();
      purgeWake.wait_for(lock, kPurgeEvery, [&] { return done; });
    }
  });

  std::fprintf(stderr, "zelmoran_services: %s\n", descriptors.said.c_str());
  std::printf("ready %s\n", origin.c_str());
  std::fflush(stdout);
  const bool listened = server->Run();
  {
    std::lock_guard<std::mutex> lock(purgeMutex);
    done = true;
  }
  purgeWake.notify_all();
  purge.join();
  // Wakes the signal thread when the server ended on its own.
  pthread_kill(signals.native_handle(), SIGUSR1);
  signals.join();
  std::fprintf(stderr, "zelmoran_services: stopped\n");
  return listened ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], kHashHelperVerb) == 0) {
    return InitializeCrypto() ? RunHashHelper() : 1;
  }
  Options options;
  std::string error;
  if (!ParseOptions(std::vector<std::string>(argv + 1, argv + argc), &options, &error)) {
    std::fprintf(stderr, "zelmoran_services: %s\n%s", error.c_str(), Usage().c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(Usage().c_str(), stdout);
    return 0;
  }
  if (!InitializeCrypto()) {
    std::fprintf(stderr, "zelmoran_services: libsodium could not start\n");
    return 1;
  }
  try {
    Clock clock(options.clockOffsetFile);
    Store store(OpenDatabase(options), clock, Lifetimes{}, static_cast<std::size_t>(options.threads));
    store.Migrate();
    const bool verb = !options.addPlayer.empty() || !options.approveCode.empty() || !options.addServer.empty() || !options.addInstance.empty() ||
                      !options.addPublisher.empty() || !options.drainInstance.empty() ||
                      !options.resumeInstance.empty() || !options.ban.empty() || !options.unban.empty();
    if (verb) return RunAdminVerb(options, store, stdout, stderr);
    OnlineSettings online = DefaultOnlineSettings();
    if (!options.modesFile.empty()) {
      std::ifstream in(options.modesFile, std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      std::string error;
      std::optional<OnlineSettings> read = in ? ParseOnlineSettings(text.str(), &error) : std::nullopt;
      if (!read) {
        std::fprintf(stderr, "zelmoran_services: %s: %s\n", options.modesFile.c_str(),
                     in ? error.c_str() : "cannot be read");
        return 2;
      }
      online = std::move(*read);
    }
    return Serve(options, store, online);
  } catch (const DatabaseError& failure) {
    std::fprintf(stderr, "zelmoran_services: database: %s\n", failure.what());
    return 1;
  }
}
