// zelmoran_services under load: N concurrent clients against one process
// pinned to 4 cores, on SQLite and on PostgreSQL. Prints requests a second
// and the median and 99th-percentile latency of token-authorized calls
// ("/v1/game/me", join tickets, heartbeats), of account creation and of
// password sign-in, then the throughput a second process on the same
// PostgreSQL adds. ZM_BENCH_CLIENTS (32) and ZM_BENCH_SECONDS (5) change the
// load and the length of each run.

#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_postgres.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr char kServerId[] = "6f1c2a34-9b7d-4e21-8c3a-5d6e7f8091a2";
constexpr char kPassword[] = "correct horse battery";
// The service's own default: libsodium's interactive level.
constexpr char kArgon2[] = "2,65536";

int EnvNumber(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value && std::atoi(value) > 0 ? std::atoi(value) : fallback;
}

// One zelmoran_services process on the given cores.
class Service {
 public:
  Service(const std::string& cores, std::vector<std::string> args) {
    std::vector<std::string> argv{"taskset", "-c", cores, ZM_SERVICES_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    int out[2];
    if (pipe(out) != 0) std::exit(1);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      close(out[0]);
      std::vector<char*> pointers;
      for (std::string& arg : argv) pointers.push_back(arg.data());
      pointers.push_back(nullptr);
      execvp("taskset", pointers.data());
      _exit(127);
    }
    close(out[1]);
    std::string line;
    char c = 0;
    while (read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
    close(out[0]);
    if (line.rfind("ready ", 0) != 0) {
      std::fprintf(stderr, "services_load: the service did not start\n");
      std::exit(1);
    }
    origin_ = line.substr(6);
  }
  ~Service() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  const std::string& origin() const { return origin_; }

  // Seconds of CPU the process has used so far (taskset replaced itself with it).
  double CpuSeconds() const {
    std::FILE* file = std::fopen(("/proc/" + std::to_string(pid_) + "/stat").c_str(), "r");
    if (!file) return 0;
    char text[1024] = {};
    const std::size_t got = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    const char* after = std::strrchr(text, ')');
    if (got == 0 || !after) return 0;
    unsigned long user = 0, system = 0;
    // Fields 14 and 15 (utime, stime) follow the state and 10 more fields.
    if (std::sscanf(after + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user, &system) != 2) return 0;
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
  }

 private:
  pid_t pid_ = -1;
  std::string origin_;
};

std::string RunVerb(const std::vector<std::string>& args, const std::string& input) {
  std::string command = std::string(ZM_SERVICES_PROGRAM);
  for (const std::string& arg : args) command += " '" + arg + "'";
  const std::filesystem::path in = std::filesystem::temp_directory_path() / ("zm-bench-in-" + std::to_string(getpid()));
  { std::FILE* f = std::fopen(in.c_str(), "w"); std::fputs(input.c_str(), f); std::fclose(f); }
  command += " < " + in.string();
  std::string out;
  if (std::FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
  }
  std::filesystem::remove(in);
  return out;
}

struct Figures {
  double perSecond = 0;
  double p50 = 0;
  double p99 = 0;
  std::size_t failures = 0;
  int failedStatus = 0;  // the status of one failed call, 0 when none answered
};

// Runs `call` from `clients` threads for the given time; each call returns
// whether it succeeded. Latencies in milliseconds.
Figures Measure(int clients, int seconds, const std::function<int(int client, httplib::Client&, const std::string&)>& call,
                const std::vector<std::string>& origins) {
  std::vector<std::vector<double>> latencies(static_cast<std::size_t>(clients));
  std::atomic<std::size_t> failures{0};
  std::atomic<int> failedStatus{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  const Clock::time_point start = Clock::now();
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      const std::string& origin = origins[static_cast<std::size_t>(c) % origins.size()];
      httplib::Client client(origin);
      client.set_keep_alive(true);
      client.set_tcp_nodelay(true);
      client.set_read_timeout(60, 0);
      while (!stop) {
        const Clock::time_point begin = Clock::now();
        const int status = call(c, client, origin);
        const bool ok = status == 200 || status == 303;
        if (!ok) failedStatus = status;
        latencies[static_cast<std::size_t>(c)].push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
        if (!ok) ++failures;
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  stop = true;
  for (std::thread& thread : threads) thread.join();
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  std::vector<double> all;
  for (const auto& list : latencies) all.insert(all.end(), list.begin(), list.end());
  std::sort(all.begin(), all.end());
  Figures figures;
  figures.failures = failures;
  figures.failedStatus = failedStatus;
  if (all.empty()) return figures;
  figures.perSecond = static_cast<double>(all.size()) / elapsed;
  figures.p50 = all[all.size() / 2];
  figures.p99 = all[std::min(all.size() - 1, all.size() * 99 / 100)];
  return figures;
}

void Print(const char* engine, const char* what, const Figures& f) {
  std::printf("%-10s %-34s %9.0f req/s   p50 %7.2f ms   p99 %7.2f ms%s\n", engine, what, f.perSecond, f.p50, f.p99,
              f.failures ? ("   (" + std::to_string(f.failures) + " failed, status " + std::to_string(f.failedStatus) + ")").c_str()
                         : "");
  std::fflush(stdout);
}

struct Player {
  std::string token;
  std::string session;
  unsigned sequence = 0;
};

// Signs the players in and opens a play session for each.
std::vector<Player> SignIn(const std::string& origin, const std::vector<std::string>& names) {
  static int rounds = 0;
  ++rounds;
  std::vector<Player> players;
  httplib::Client client(origin);
  for (const std::string& name : names) {
    Player player;
    auto login = client.Post("/v1/game/password/login", json{{"login", name}, {"password", kPassword}}.dump(),
                             "application/json");
    if (!login || login->status != 200) std::exit(1);
    player.token = json::parse(login->body)["accessToken"];
    httplib::Headers bearer{{"Authorization", "Bearer " + player.token}};
    // A launch of its own for every sign-in round: the same launch would get
    // the earlier round's session back, with its higher sequence.
    char launch[40];
    std::snprintf(launch, sizeof launch, "1b4e28ba-2fa1-4d3b-a3f5-%04x%08zx", rounds, players.size());
    auto session = client.Post("/v1/game/sessions", bearer,
                               json{{"launchId", launch}, {"version", "bench"}}.dump(), "application/json");
    if (!session || session->status != 200) std::exit(1);
    player.session = json::parse(session->body)["id"];
    players.push_back(player);
  }
  return players;
}

// The token-authorized mix: profile reads, join tickets and heartbeats in turn.
std::function<int(int, httplib::Client&, const std::string&)> AuthorizedMix(std::vector<Player>& players) {
  auto turn = std::make_shared<std::vector<unsigned>>(players.size(), 0);
  return [&players, turn](int c, httplib::Client& client, const std::string&) {
    Player& player = players[static_cast<std::size_t>(c) % players.size()];
    httplib::Headers bearer{{"Authorization", "Bearer " + player.token}};
    const unsigned kind = (*turn)[static_cast<std::size_t>(c) % players.size()]++ % 3;
    httplib::Result result =
        kind == 0   ? client.Get("/v1/game/me", bearer)
        : kind == 1 ? client.Post("/v1/game/join-tickets", bearer, json{{"serverId", kServerId}}.dump(), "application/json")
                    : client.Post(("/v1/game/sessions/" + player.session + "/heartbeat").c_str(), bearer,
                                  json{{"sequence", ++player.sequence}}.dump(), "application/json");
    return result ? result->status : 0;
  };
}

void RunEngine(const char* engine, const std::string& database, const std::filesystem::path& state, int clients,
               int seconds) {
  const std::vector<std::string> common{"--state", state.string(), "--database", database, "--argon2", kArgon2,
                                        "--rate-limits", "1000000000,1000000000,1000000000,1000000000"};
  auto withCommon = [&](std::vector<std::string> args) {
    args.insert(args.end(), common.begin(), common.end());
    return args;
  };
  // Twice the clients: the run over two processes gives each client a player of its own.
  std::vector<std::string> names;
  for (int i = 0; i < 2 * clients; ++i) {
    names.push_back("bench" + std::to_string(i));
    RunVerb(withCommon({"--add-player", names.back()}), std::string(kPassword) + "\n");
  }
  RunVerb(withCommon({"--add-server", kServerId}), "");
  const std::vector<std::string> listen = withCommon({"--listen", "127.0.0.1:0", "--threads", "64"});

  std::vector<Player> players;
  Figures single;
  {
    Service service("0-3", listen);
    players = SignIn(service.origin(), names);
    const double cpuBefore = service.CpuSeconds();
    single = Measure(clients, seconds, AuthorizedMix(players), {service.origin()});
    Print(engine, "token-authorized (me/ticket/beat)", single);
    std::printf("%-10s   the service kept %.1f of its 4 cores busy\n", engine,
                (service.CpuSeconds() - cpuBefore) / seconds);

    std::atomic<long> created{0};
    const Figures signups = Measure(
        clients, seconds,
        [&](int c, httplib::Client& client, const std::string&) {
          auto page = client.Get("/signup");
          if (!page || page->status != 200) return page ? page->status : 0;
          std::smatch csrf;
          if (!std::regex_search(page->body, csrf, std::regex("name=\"csrf\" value=\"([^\"]+)\""))) return -1;
          std::smatch cookie;
          const std::string setCookie = page->get_header_value("Set-Cookie");
          if (!std::regex_search(setCookie, cookie, std::regex("zm_session=([^;]*)"))) return -1;
          const std::string name = std::string(engine).substr(0, 2) + "n" + std::to_string(c) + "-" +
                                   std::to_string(created++);
          const std::string body = "csrf=" + csrf[1].str() + "&displayName=" + name + "&password=" + "correct+horse" +
                                   "&passwordRepeat=correct+horse";
          auto made = client.Post("/signup", {{"Cookie", "zm_session=" + cookie[1].str()}}, body,
                                  "application/x-www-form-urlencoded");
          return made ? made->status : 0;
        },
        {service.origin()});
    Print(engine, "account creation (page + form)", signups);

    const Figures logins = Measure(
        clients, seconds,
        [&](int c, httplib::Client& client, const std::string&) {
          auto login = client.Post("/v1/game/password/login",
                                   json{{"login", names[static_cast<std::size_t>(c)]}, {"password", kPassword}}.dump(),
                                   "application/json");
          return login ? login->status : 0;
        },
        {service.origin()});
    Print(engine, "password sign-in", logins);
  }
  if (std::string(engine) != "postgresql") {
    std::vector<std::string> relaxed = listen;
    relaxed.insert(relaxed.end(), {"--sqlite-sync", "normal"});
    Service service("0-3", relaxed);
    std::vector<Player> again = SignIn(service.origin(), names);
    Print(engine, "token-authorized, --sqlite-sync normal", Measure(clients, seconds, AuthorizedMix(again), {service.origin()}));
    return;
  }
  Service first("0-3", listen);
  Service second("4-7", listen);
  const double firstBefore = first.CpuSeconds();
  const double secondBefore = second.CpuSeconds();
  const Figures both = Measure(clients * 2, seconds, AuthorizedMix(players), {first.origin(), second.origin()});
  Print(engine, "token-authorized, two processes", both);
  std::printf("%-10s   the two kept %.1f and %.1f of their 4 cores busy\n", engine,
              (first.CpuSeconds() - firstBefore) / seconds, (second.CpuSeconds() - secondBefore) / seconds);
  std::printf("%-10s second process adds %.0f %% of one process's throughput\n", engine,
              100.0 * (both.perSecond - single.perSecond) / std::max(single.perSecond, 1.0));
}

}  // namespace

int main() {
  const int clients = EnvNumber("ZM_BENCH_CLIENTS", 32);
  const int seconds = EnvNumber("ZM_BENCH_SECONDS", 5);
  std::printf("services_load: %d clients, %d s a run, service pinned to cores 0-3; Argon2id opslimit 2, memlimit 64 MiB "
              "(libsodium interactive), at most 4 hashes at once\n",
              clients, seconds);
  char pattern[] = "/tmp/zm-services-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::filesystem::path folder = pattern;
  RunEngine("sqlite", "sqlite:" + (folder / "services.sqlite3").string(), folder, clients, seconds);
  zm_test::TestPostgres& cluster = zm_test::TestPostgres::Shared();
  if (cluster.available()) {
    RunEngine("postgresql", cluster.NewDatabase(), folder, clients, seconds);
  } else {
    std::printf("postgresql skipped: %s\n", cluster.reason().c_str());
  }
  std::filesystem::remove_all(folder);
  return 0;
}
