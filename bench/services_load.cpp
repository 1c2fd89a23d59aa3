// zelmoran_services under load: N concurrent clients against one process
// pinned to 4 cores, on SQLite and on PostgreSQL. Prints requests a second
// and the median and 99th-percentile latency of token-authorized calls
// ("/v1/game/me", join tickets, heartbeats), of account creation and of
// password sign-in, then one PostgreSQL node against two: each node and the
// database on cores of their own, the clients on the rest. Every program of
// ZM_BENCH_PROGRAMS runs in turn (services_bench.h). ZM_BENCH_CLIENTS (32)
// and ZM_BENCH_SECONDS (5) change the load and the length of each run,
// ZM_BENCH_THREADS (64) each service's database connections,
// ZM_BENCH_DATABASE_CORES (6) the cores of PostgreSQL, and
// ZM_BENCH_ENGINES ("sqlite,postgresql") the engines measured.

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

#include "bench/services_bench.h"
#include "tests/support/test_postgres.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr char kServerId[] = "6f1c2a34-9b7d-4e21-8c3a-5d6e7f8091a2";
constexpr char kPassword[] = "correct horse battery";
// The service's own default: libsodium's interactive level.
constexpr char kArgon2[] = "2,65536";

using zm_bench::EnvNumber;
using zm_bench::Service;

// Where each part runs: one node of 4 cores for the figures of one process;
// for the scale-out, one node and then two of 2 cores each; the database and
// the clients on cores of their own. A machine with too few cores for that
// gives the parts without enough of their own every core; `name` says which,
// beside the figures, as runs of two layouts do not compare.
struct Layout {
  std::string single;
  std::string node[2];
  std::string database;
  std::string clients;
  std::string name;
};

bool ShareCores(const std::string& a, const std::string& b) {
  const auto cores = [](const std::string& list) {
    std::vector<std::string> each;
    std::size_t at = 0;
    while (at <= list.size()) {
      const std::size_t comma = std::min(list.find(',', at), list.size());
      each.push_back(list.substr(at, comma - at));
      at = comma + 1;
    }
    return each;
  };
  const std::vector<std::string> first = cores(a);
  for (const std::string& core : cores(b)) {
    if (std::find(first.begin(), first.end(), core) != first.end()) return true;
  }
  return false;
}

std::string LayoutName(const Layout& cores) {
  std::vector<std::string> shared;
  if (ShareCores(cores.database, cores.single)) shared.push_back("PostgreSQL on the nodes' cores");
  if (ShareCores(cores.clients, cores.single)) shared.push_back("the clients on the nodes' cores");
  if (ShareCores(cores.clients, cores.database)) shared.push_back("the clients on PostgreSQL's cores");
  if (shared.empty()) return "each part on cores of its own";
  std::string name = "shared, ";
  for (std::size_t i = 0; i < shared.size(); ++i) name += (i ? " and " : "") + shared[i];
  return name;
}

using zm_bench::Figures;
using zm_bench::Measure;
using zm_bench::Print;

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

// The token-authorized mix against the services' origins, printed with the
// processor time each request cost the services, the clients and the
// database (PostgreSQL's: empty `database` for none), and how many cores
// each kept busy.
Figures MeasureAuthorized(const char* engine, const char* what, int clients, int seconds, std::vector<Player>& players,
                          const std::vector<const Service*>& services, const std::string& database) {
  std::vector<std::string> origins;
  std::vector<double> before;
  for (const Service* service : services) {
    origins.push_back(service->origin());
    before.push_back(service->CpuSeconds());
  }
  const double clientsBefore = zm_bench::OwnCpuSeconds();
  const double databaseBefore = database.empty() ? 0 : zm_bench::ClusterCpuSeconds(database);
  const Clock::time_point start = Clock::now();
  const Figures figures = Measure(clients, seconds, AuthorizedMix(players), origins);
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  Print(engine, what, figures);
  const double requests = std::max(figures.perSecond * elapsed, 1.0);
  double servicesCpu = 0;
  std::string busy;
  for (std::size_t i = 0; i < services.size(); ++i) {
    const double used = services[i]->CpuSeconds() - before[i];
    servicesCpu += used;
    char part[32];
    std::snprintf(part, sizeof part, "%s%.2f", i ? " + " : "", used / elapsed);
    busy += part;
  }
  const double clientsCpu = zm_bench::OwnCpuSeconds() - clientsBefore;
  const double databaseCpu = database.empty() ? 0 : zm_bench::ClusterCpuSeconds(database) - databaseBefore;
  std::printf("%-10s   processor time a request: service %.0f us, clients %.0f us, database %.0f us; cores busy: "
              "service %s, clients %.2f, database %.2f\n",
              engine, 1e6 * servicesCpu / requests, 1e6 * clientsCpu / requests, 1e6 * databaseCpu / requests,
              busy.c_str(), clientsCpu / elapsed, databaseCpu / elapsed);
  std::fflush(stdout);
  return figures;
}

void RunEngine(const zm_bench::Program& program, const char* engine, const std::string& database,
               const std::filesystem::path& state, const Layout& cores, int clients, int seconds, int threads) {
  const auto RunVerb = [&program](const std::vector<std::string>& args, const std::string& input) {
    return zm_bench::RunVerb(program.path, args, input);
  };
  std::printf("%-10s %s (%s); layout: %s\n", engine, program.label.c_str(), program.path.c_str(), cores.name.c_str());
  const std::string postgres = database.rfind("postgresql", 0) == 0 ? database : std::string();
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
  const std::vector<std::string> listen = withCommon({"--listen", "127.0.0.1:0", "--threads", std::to_string(threads)});

  std::vector<Player> players;
  Figures single;
  {
    Service service(program.path, cores.single, listen);
    players = SignIn(service.origin(), names);
    single = MeasureAuthorized(engine, "token-authorized (me/ticket/beat)", clients, seconds, players, {&service},
                               postgres);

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
    Service service(program.path, cores.single, relaxed);
    std::vector<Player> again = SignIn(service.origin(), names);
    MeasureAuthorized(engine, "token-authorized, --sqlite-sync normal", clients, seconds, again, {&service}, "");
    return;
  }
  // One node, then two on as many cores each, the database on its own cores.
  Figures one;
  {
    Service first(program.path, cores.node[0], listen);
    std::vector<Player> again = SignIn(first.origin(), names);
    one = MeasureAuthorized(engine, "token-authorized, one node of 2 cores", clients, seconds, again, {&first},
                            postgres);
  }
  Service first(program.path, cores.node[0], listen);
  Service second(program.path, cores.node[1], listen);
  std::vector<Player> again = SignIn(first.origin(), names);
  const Figures both = MeasureAuthorized(engine, "token-authorized, two nodes of 2 cores", clients * 2, seconds, again,
                                        {&first, &second}, postgres);
  std::printf("%-10s second node adds %.0f %% of one node's throughput; layout: %s\n", engine,
              100.0 * (both.perSecond - one.perSecond) / std::max(one.perSecond, 1.0), cores.name.c_str());
}

}  // namespace

int main() {
  const int clients = EnvNumber("ZM_BENCH_CLIENTS", 32);
  const int seconds = EnvNumber("ZM_BENCH_SECONDS", 5);
  const std::vector<int> allowed = zm_bench::AllowedCores();
  Layout cores;
  cores.single = zm_bench::CoreList(allowed, 0, 4);
  cores.node[0] = zm_bench::CoreList(allowed, 0, 2);
  cores.node[1] = zm_bench::CoreList(allowed, 2, 2);
  // PostgreSQL spends more processor time on a request than a node does
  // (about 130 us against 100), and the clients far less (40): on four
  // cores the database, not the nodes, would bound the two nodes.
  const std::size_t databaseCores = static_cast<std::size_t>(EnvNumber("ZM_BENCH_DATABASE_CORES", 6));
  cores.database = zm_bench::CoreList(allowed, 4, databaseCores);
  cores.clients = zm_bench::CoreList(allowed, 4 + databaseCores, allowed.size());
  cores.name = LayoutName(cores);
  const int threads = EnvNumber("ZM_BENCH_THREADS", 64);
  const char* listed = std::getenv("ZM_BENCH_ENGINES");
  const std::string engines = listed ? listed : "sqlite,postgresql";
  std::printf("services_load: %d clients, %d s a run; one process on cores %s, the scale-out's nodes on %s and %s, "
              "PostgreSQL on %s, clients on %s (layout: %s); Argon2id opslimit 2, memlimit 64 MiB (libsodium interactive), at most "
              "4 hashes at once\n",
              clients, seconds, cores.single.c_str(), cores.node[0].c_str(), cores.node[1].c_str(),
              cores.database.c_str(), cores.clients.c_str(), cores.name.c_str());
  char pattern[] = "/tmp/zm-services-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::filesystem::path folder = pattern;
  // The cluster starts on the database's cores; its server processes keep them.
  zm_bench::PinTo(cores.database);
  zm_test::TestPostgres& cluster = zm_test::TestPostgres::Shared();
  zm_bench::PinTo(cores.clients);
  const std::vector<zm_bench::Program> programs = zm_bench::Programs();
  for (std::size_t i = 0; i < programs.size(); ++i) {
    const std::filesystem::path state = folder / std::to_string(i);
    std::filesystem::create_directories(state);
    if (engines.find("sqlite") == std::string::npos) continue;
    RunEngine(programs[i], "sqlite", "sqlite:" + (state / "services.sqlite3").string(), state, cores, clients, seconds,
              threads);
  }
  for (std::size_t i = 0; i < programs.size() && engines.find("postgresql") != std::string::npos; ++i) {
    if (!cluster.available()) {
      std::printf("postgresql skipped: %s\n", cluster.reason().c_str());
      break;
    }
    RunEngine(programs[i], "postgresql", cluster.NewDatabase(), folder / std::to_string(i), cores, clients, seconds,
              threads);
  }
  std::filesystem::remove_all(folder);
  return 0;
}
