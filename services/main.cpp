// zelmoran_services: the account web service, its website and the servers'
// ticket redemption in one process, over SQLite or PostgreSQL.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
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
#include "services/request_threads.h"
#include "services/service.h"
#include "services/state_folder.h"
#include "services/store.h"

namespace {

using namespace services;

constexpr auto kPurgeEvery = std::chrono::minutes(10);
constexpr std::int64_t kGroupEveryMs = 250;
constexpr char kFormKeyFile[] = "website.key";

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

int Serve(const Options& options, Store& store, const OnlineSettings& online_settings) {
  const bool secure = !options.tlsCert.empty();
  if (!secure && !IsLoopbackHost(options.host)) {
    std::fprintf(stderr, "zelmoran_services: plain HTTP is served only on the loopback address; give --tls-cert and "
                         "--tls-key to listen on %s\n", options.host.c_str());
    return 2;
  }
  std::unique_ptr<httplib::Server> server;
  if (secure) {
    auto tls = std::make_unique<httplib::SSLServer>(options.tlsCert.c_str(), options.tlsKey.c_str());
    if (!tls->is_valid()) {
      std::fprintf(stderr, "zelmoran_services: the certificate %s or key %s cannot be used\n", options.tlsCert.c_str(),
                   options.tlsKey.c_str());
      return 1;
    }
    server = std::move(tls);
  } else {
    server = std::make_unique<httplib::Server>();
  }
  const int threads = options.threads;
  server->new_task_queue = [threads] {
    return new RequestThreads(static_cast<std::size_t>(threads), MostRequestThreads(static_cast<std::size_t>(threads)));
  };
  // Answers go out at once; waiting to fill a packet cost tens of
  // milliseconds per request on kept-alive connections.
  server->set_tcp_nodelay(true);
  server->set_keep_alive_max_count(1000);
  server->set_read_timeout(10, 0);
  server->set_write_timeout(10, 0);

  // The library listens with a queue of 5 connections: a burst of clients
  // connecting at once overflows it, and each one left out waits a second for
  // its handshake to be sent again. Listening again lengthens the queue.
  // The library's own options share the port with any other process that
  // asks (SO_REUSEPORT), which would split the connections between two
  // services: the port is this service's alone, and only a closing
  // connection's leftover state may stand in the way of a restart.
  int listener = -1;
  server->set_socket_options([&listener](int sock) {
    const int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    listener = sock;
  });

  int port = options.port;
  if (port == 0) {
    port = server->bind_to_any_port(options.host);
  } else if (!server->bind_to_port(options.host, port)) {
    port = -1;
  }
  if (port <= 0) {
    std::fprintf(stderr, "zelmoran_services: cannot listen on %s:%d: %s\n", options.host.c_str(), options.port,
                 BindFailure(options.host, options.port).c_str());
    return 1;
  }
  if (listener >= 0) ::listen(listener, SOMAXCONN);
  const std::string origin = std::string(secure ? "https://" : "http://") +
                             Bracketed(options.host) + ":" +
                             std::to_string(port);
  std::string stateError;
  const std::optional<Bytes32> formKey = OpenStateFolder(options.stateDir, &stateError)
                                             ? LoadOrCreateKey(options.stateDir, kFormKeyFile, &stateError)
                                             : std::nullopt;
  if (!formKey) {
    std::fprintf(stderr, "zelmoran_services: the state folder: %s\n", stateError.c_str());
    return 1;
  }
  ServiceSettings settings;
  settings.formKey = *formKey;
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

  // SIGINT and SIGTERM reach one thread that stops the server; every other
  // thread inherits the blocked set.
  sigset_t stopping;
  sigemptyset(&stopping);
  sigaddset(&stopping, SIGINT);
  sigaddset(&stopping, SIGTERM);
  sigaddset(&stopping, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &stopping, nullptr);
  online.StartGrouping(kGroupEveryMs);
  std::thread signals([&] {
    int received = 0;
    sigwait(&stopping, &received);
    // Held assignment requests end first, so the server can stop at once.
    online.StopGrouping();
    server->stop();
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

  std::printf("ready %s\n", origin.c_str());
  std::fflush(stdout);
  const bool listened = server->listen_after_bind();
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
