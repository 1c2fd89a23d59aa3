// zelmoran_services against many connections, on SQLite, the service pinned
// to 4 cores: 1,000 slow connections from one address while another calls
// it; 10,000 idle kept-alive connections while token-authorized calls go on;
// 5,000 held assignment polls; 40 uploads of 15 MiB without a token at once;
// a wide churn of silent connections at 2,048 descriptors and at the
// limit the process is given, the player's network among it or not.
// Prints, for every program of ZM_BENCH_PROGRAMS (services_bench.h), how the
// other clients were answered, the service's threads and resident size.
// ZM_BENCH_SECONDS (5) is the length of each measured run; ZM_BENCH_DATABASE,
// a PostgreSQL URL, runs it there in place of SQLite.

#include <poll.h>
#include <sys/socket.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <cerrno>
#include <map>
#include <memory>
#include <mutex>

#include "bench/services_bench.h"
#include "tests/support/connect_from.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;
using zm_bench::EnvNumber;
using zm_bench::Service;

constexpr char kPassword[] = "correct horse battery";
constexpr char kServerId[] = "6f1c2a34-9b7d-4e21-8c3a-5d6e7f8091a2";

int Connect(const char* from, int port) { return zm_test::ConnectFrom(from, port, true); }

std::string Address(int block, int index) { return "127.0.0." + std::to_string(block + index); }

bool SendAll(int fd, const std::string& bytes) {
  return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

// Waits up to `limit` for an answer on each connection; how many gave one
// that begins with `start`.
std::size_t AnswersOn(const std::vector<int>& fds, std::chrono::milliseconds limit,
                      const std::string& start = "HTTP/1.1 ") {
  std::vector<pollfd> waiting;
  for (const int fd : fds) {
    if (fd >= 0) waiting.push_back(pollfd{fd, POLLIN, 0});
  }
  std::size_t answered = 0;
  const Clock::time_point until = Clock::now() + limit;
  while (!waiting.empty() && Clock::now() < until) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (::poll(waiting.data(), waiting.size(), static_cast<int>(std::max<long>(left, 1))) <= 0) break;
    std::vector<pollfd> still;
    for (const pollfd& entry : waiting) {
      if (entry.revents == 0) {
        still.push_back(entry);
        continue;
      }
      char buffer[4096];
      const ssize_t n = ::recv(entry.fd, buffer, sizeof buffer, 0);
      if (n >= static_cast<ssize_t>(start.size()) && std::string(buffer, start.size()) == start) ++answered;
    }
    waiting.swap(still);
  }
  return answered;
}

void CloseAll(std::vector<int>& fds) {
  for (const int fd : fds) {
    if (fd >= 0) ::close(fd);
  }
  fds.clear();
}

std::string Request(const std::string& path, const std::string& bearer) {
  return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + bearer + "\r\n\r\n";
}

struct Setup {
  std::string token;
  std::vector<std::pair<std::string, std::string>> instances;  // id, secret
};

std::string Token(const std::string& origin) {
  httplib::Client client(origin);
  auto login = client.Post("/v1/game/password/login", json{{"login", "bench"}, {"password", kPassword}}.dump(),
                           "application/json");
  if (!login || login->status != 200) return {};
  return json::parse(login->body)["accessToken"];
}

// The token-authorized calls from 127.0.0.1 while the service holds the other connections.
zm_bench::Figures Calls(const std::string& origin, const std::string& token, int clients, int seconds) {
  return zm_bench::Measure(
      clients, seconds,
      [&](int, httplib::Client& client, const std::string&) {
        auto me = client.Get("/v1/game/me", {{"Authorization", "Bearer " + token}});
        return me ? me->status : 0;
      },
      {origin});
}

void Resources(const char* what, const Service& service) {
  std::printf("  %-44s service threads %ld, resident %ld MB\n", what, zm_bench::ProcStatus(service.pid(), "Threads"),
              zm_bench::ProcStatus(service.pid(), "VmRSS") / 1024);
  std::fflush(stdout);
}

void Slow(const Service& service, const std::string& token, int seconds) {
  std::vector<int> slow;
  for (int i = 0; i < 1000; ++i) {
    const int fd = Connect("127.0.0.2", service.port());
    if (fd >= 0 && SendAll(fd, "GET /v1/game/me HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ")) slow.push_back(fd);
  }
  std::atomic<bool> stop{false};
  std::atomic<std::size_t> open{0};
  // One header byte a second on each, the way a slow client keeps a head going.
  std::thread trickle([&] {
    while (!stop) {
      std::size_t alive = 0;
      for (const int fd : slow) alive += SendAll(fd, "x") ? 1 : 0;
      open = alive;
      for (int i = 0; i < 10 && !stop; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  std::vector<double> latencies;
  std::size_t failed = 0;
  const Clock::time_point until = Clock::now() + std::chrono::seconds(seconds);
  httplib::Client client(service.origin());
  client.set_read_timeout(5, 0);
  client.set_connection_timeout(5, 0);
  while (Clock::now() < until) {
    const Clock::time_point begin = Clock::now();
    auto me = client.Get("/v1/game/me", {{"Authorization", "Bearer " + token}});
    latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
    if (!me || me->status != 200) ++failed;
    // Each call on a new connection, as new clients arrive.
    client.stop();
  }
  stop = true;
  trickle.join();
  std::sort(latencies.begin(), latencies.end());
  const std::size_t within = static_cast<std::size_t>(
      std::lower_bound(latencies.begin(), latencies.end(), 1000.0) - latencies.begin());
  std::printf("  1,000 slow connections from 127.0.0.2 (%zu still open): from 127.0.0.1 %zu calls, %zu answered "
              "within 1 s, %zu failed, slowest %.1f ms\n",
              open.load(), latencies.size(), within - std::min(within, failed), failed,
              latencies.empty() ? 0.0 : latencies.back());
  Resources("with the slow connections open:", service);
  CloseAll(slow);
}

void Idle(const Service& service, const std::string& token, int seconds) {
  std::vector<int> idle;
  std::size_t sent = 0;
  for (int i = 0; i < 10000; ++i) {
    const int fd = Connect(Address(10, i / 250).c_str(), service.port());
    idle.push_back(fd);
    if (fd >= 0 && SendAll(fd, Request("/v1/game/me", token))) ++sent;
  }
  const std::size_t answered = AnswersOn(idle, std::chrono::seconds(20));
  std::printf("  10,000 kept-alive connections from 40 addresses: %zu opened and asked, %zu answered within 20 s\n",
              sent, answered);
  Resources("while they stay open and idle:", service);
  zm_bench::Print("", "  token-authorized beside them", Calls(service.origin(), token, 32, seconds));
  Resources("after the calls:", service);
  CloseAll(idle);
}

void Held(const Service& service, const Setup& setup, const std::string& program, const std::string& state,
          int seconds) {
  std::vector<int> held;
  for (int i = 0; i < 5000; ++i) {
    const auto& [id, secret] = setup.instances[static_cast<std::size_t>(i) % setup.instances.size()];
    const int fd = Connect(Address(60, i / 250).c_str(), service.port());
    held.push_back(fd);
    if (fd >= 0) SendAll(fd, Request("/internal/v1/instances/" + id + "/assignment?wait=25", secret));
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));
  Resources("5,000 held assignment polls:", service);
  const double cpuBefore = service.CpuSeconds();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  std::printf("  while they wait for a command, the service keeps %.2f of a core busy\n",
              (service.CpuSeconds() - cpuBefore) / seconds);
  zm_bench::Print("", "  token-authorized beside them", Calls(service.origin(), setup.token, 32, seconds));
  // A command for one instance: its held polls answer with it.
  const std::string drained = setup.instances.front().first;
  std::vector<int> ofDrained;
  for (std::size_t i = 0; i < held.size(); i += setup.instances.size()) ofDrained.push_back(held[i]);
  const Clock::time_point begin = Clock::now();
  std::vector<std::string> drain{"--state", state, "--drain-instance", drained};
  if (const char* database = std::getenv("ZM_BENCH_DATABASE"); database != nullptr && *database != '\0') {
    drain.insert(drain.end(), {"--database", database});
  }
  zm_bench::RunVerb(program, drain, "");
  const std::size_t answered = AnswersOn(ofDrained, std::chrono::seconds(5));
  std::printf("  a drained instance's %zu held polls: %zu answered its command within 5 s of the command (%.0f ms "
              "with the command's own process)\n",
              ofDrained.size(), answered,
              std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
  CloseAll(held);
}

void Uploads(const Service& service) {
  constexpr int kUploads = 40;
  const std::string body(15 * 1024 * 1024, 'm');
  const long before = zm_bench::ProcStatus(service.pid(), "VmRSS");
  std::atomic<long> peak{before};
  std::atomic<bool> done{false};
  std::thread watch([&] {
    while (!done) {
      const long now = zm_bench::ProcStatus(service.pid(), "VmRSS");
      if (now > peak) peak = now;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  std::atomic<int> refused{0};
  std::atomic<int> other{0};
  std::vector<std::thread> uploads;
  const Clock::time_point begin = Clock::now();
  for (int i = 0; i < kUploads; ++i) {
    uploads.emplace_back([&] {
      httplib::Client client(service.origin());
      client.set_read_timeout(60, 0);
      client.set_write_timeout(60, 0);
      const auto answer = client.Put("/api/maps/arena.zmmap", {{"Authorization", "Bearer " + std::string(43, 'A')}},
                                     body, "application/octet-stream");
      ++(answer && answer->status == 401 ? refused : other);
    });
  }
  for (std::thread& upload : uploads) upload.join();
  const double took = std::chrono::duration<double>(Clock::now() - begin).count();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  done = true;
  watch.join();
  std::printf("  40 uploads of 15 MiB without a token at once: %d refused 401, %d otherwise, in %.2f s; resident "
              "%ld MB before, %ld MB at most, %ld MB after\n",
              refused.load(), other.load(), took, before / 1024, peak.load() / 1024,
              zm_bench::ProcStatus(service.pid(), "VmRSS") / 1024);
  std::fflush(stdout);
}

// Sends `bytes` in `pieces`, one every `gap`, the way a slow client does.
bool Trickle(int fd, const std::string& bytes, int pieces, std::chrono::milliseconds gap) {
  const std::size_t each = (bytes.size() + static_cast<std::size_t>(pieces) - 1) / static_cast<std::size_t>(pieces);
  for (std::size_t at = 0; at < bytes.size(); at += each) {
    if (!SendAll(fd, bytes.substr(at, each))) return false;
    std::this_thread::sleep_for(gap);
  }
  return true;
}

// The soft limit of descriptors of a process, as it says.
long DescriptorLimit(pid_t pid) {
  std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
  std::string line;
  while (std::getline(limits, line)) {
    if (line.rfind("Max open files", 0) == 0) return std::atol(line.c_str() + 14);
  }
  return -1;
}

// A wide churn: one silent connection from each of many addresses, each
// held until the service closes it and then opened again at once, at 2,048
// descriptors and at the limit the service takes for itself (the hard limit
// it is given). M1: the addresses in networks of 250 beside the player's;
// M2: 253 of the player's own /24 and the rest elsewhere. At the larger
// limit there are enough of them to fill its cap. Once the service has
// closed one of them, the player signs in with a head and with a body that
// trickle in over 4 s, and asks for itself on a new connection again and
// again for `seconds`, beside a kept-alive page asked again at the end: how
// many of the player's requests were answered 200.
void WideChurn(const zm_bench::Program& program, const std::vector<std::string>& args, const std::string& cores,
               const std::string& token, int seconds) {
  const struct {
    const char* name;
    bool prlimited;  // to 2,048 descriptors, else the limit the service takes
    int elsewhere;
    int beside;
  } cases[] = {{"M1, 1,750 addresses in 7 networks", true, 1750, 0},
               {"M2, 253 of the player's network and 1,500 others", true, 1500, 253},
               {"M1, 17,500 addresses in 70 networks", false, 17500, 0},
               {"M2, 253 of the player's network and 17,250 others", false, 17250, 253}};
  const std::string body = json{{"login", "bench"}, {"password", kPassword}}.dump();
  const std::string signIn = "POST /v1/game/password/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
                             "application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  const std::string ok = "HTTP/1.1 200 ";
  for (const auto& c : cases) {
    std::vector<std::string> prlimited{"--nofile=2048", "--", program.path};
    prlimited.insert(prlimited.end(), args.begin(), args.end());
    Service service(c.prlimited ? "prlimit" : program.path, cores, c.prlimited ? prlimited : args);
    const char* player = "127.6.0.254";
    std::vector<std::string> churners;
    for (int i = 0; i < c.beside; ++i) churners.push_back("127.6.0." + std::to_string(1 + i));
    for (int i = 0; i < c.elsewhere; ++i) {
      churners.push_back("127.7." + std::to_string(i / 250) + "." + std::to_string(1 + i % 250));
    }
    const int page = Connect(player, service.port());
    const bool pageFirst = page >= 0 && SendAll(page, Request("/v1/game/me", token)) &&
                           AnswersOn({page}, std::chrono::seconds(10), ok) == 1;
    std::atomic<bool> stop{false};
    std::atomic<std::size_t> closed{0};
    std::thread churn([&] {
      std::vector<int> open(churners.size(), -1);
      while (!stop) {
        for (std::size_t a = 0; a < churners.size() && !stop; ++a) {
          if (open[a] >= 0) {
            char byte;
            const ssize_t got = ::recv(open[a], &byte, 1, MSG_DONTWAIT);
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
            ++closed;
            ::close(open[a]);
          }
          open[a] = Connect(churners[a].c_str(), service.port());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      for (const int fd : open) {
        if (fd >= 0) ::close(fd);
      }
    });
    const Clock::time_point start = Clock::now();
    while (closed == 0 && Clock::now() - start < std::chrono::seconds(120)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const double filled = std::chrono::duration<double>(Clock::now() - start).count();
    const int byHead = Connect(player, service.port());
    const int byBody = Connect(player, service.port());
    std::atomic<bool> headSent{false};
    std::atomic<bool> bodySent{false};
    std::thread slowHead([&] {
      headSent = byHead >= 0 && Trickle(byHead, signIn + body, 20, std::chrono::milliseconds(200));
    });
    std::thread slowBody([&] {
      bodySent = byBody >= 0 && SendAll(byBody, signIn) && Trickle(byBody, body, 20, std::chrono::milliseconds(200));
    });
    std::size_t asked = 0;
    std::size_t answered = 0;
    const Clock::time_point until = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < until) {
      const int fd = Connect(player, service.port());
      ++asked;
      if (fd >= 0 && SendAll(fd, Request("/v1/game/me", token))) {
        answered += AnswersOn({fd}, std::chrono::seconds(10), ok);
      }
      if (fd >= 0) ::close(fd);
    }
    slowHead.join();
    slowBody.join();
    const bool headAnswered = headSent && AnswersOn({byHead}, std::chrono::seconds(10), ok) == 1;
    const bool bodyAnswered = bodySent && AnswersOn({byBody}, std::chrono::seconds(10), ok) == 1;
    const bool pageAgain = pageFirst && SendAll(page, Request("/v1/game/me", token)) &&
                           AnswersOn({page}, std::chrono::seconds(10), ok) == 1;
    const std::size_t all = asked + 3;
    const std::size_t allAnswered = answered + (headAnswered ? 1 : 0) + (bodyAnswered ? 1 : 0) + (pageAgain ? 1 : 0);
    const long limit = DescriptorLimit(service.pid());
    stop = true;
    churn.join();
    for (const int fd : {page, byHead, byBody}) {
      if (fd >= 0) ::close(fd);
    }
    std::printf("  wide churn %s at %ld descriptors: cap %s after %.1f s, %zu of the churn's closed; sign-in with a "
                "slow head %s, with a slow body %s, kept-alive page asked again %s, new connections %zu of %zu; "
                "the player's requests %zu of %zu answered 200 (%.0f %%)\n",
                c.name, limit, closed > 0 ? "full" : "not full", filled, closed.load(),
                headAnswered ? "answered" : "NOT answered", bodyAnswered ? "answered" : "NOT answered",
                pageAgain ? "answered" : "NOT answered", answered, asked, allAnswered, all,
                100.0 * static_cast<double>(allAnswered) / static_cast<double>(all));
    std::fflush(stdout);
  }
}

void Run(const zm_bench::Program& program, const std::filesystem::path& state, const std::string& cores, int seconds) {
  std::printf("%s (%s)\n", program.label.c_str(), program.path.c_str());
  std::fflush(stdout);
  const std::string folder = state.string();
  std::vector<std::string> common{"--state", folder, "--argon2", "1,8", "--rate-limits",
                                  "1000000000,1000000000,1000000000,1000000000"};
  // ZM_BENCH_DATABASE: a PostgreSQL URL to run on in place of SQLite.
  if (const char* database = std::getenv("ZM_BENCH_DATABASE"); database != nullptr && *database != '\0') {
    common.insert(common.end(), {"--database", database});
  }
  const auto verb = [&](std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.end(), common.begin(), common.end());
    return zm_bench::RunVerb(program.path, args, input);
  };
  verb({"--add-player", "bench"}, std::string(kPassword) + "\n");
  verb({"--add-server", kServerId});
  Setup setup;
  for (int i = 0; i < 10; ++i) {
    char id[40];
    std::snprintf(id, sizeof id, "0d6f4a2e-8b1c-4e3d-9f5a-7c2b1e0d9a%02d", i);
    const std::string out = verb({"--add-instance", id, "--address", "127.0.0.1:" + std::to_string(9001 + i)});
    const std::size_t at = out.find("secret ");
    if (at == std::string::npos) continue;
    setup.instances.emplace_back(id, out.substr(at + 7, out.find('\n', at) - at - 7));
  }
  const std::filesystem::path maps = state / "maps";
  std::filesystem::create_directories(maps);
  std::ofstream(maps / "arena.zmmap") << "map";
  std::vector<std::string> args{"--listen", "127.0.0.1:0", "--maps-dir", maps.string()};
  args.insert(args.end(), common.begin(), common.end());
  // The shipped limit of connections per address would turn most of the
  // 1,000 slow ones away: it is lifted where the program has it.
  const bool capped = zm_bench::RunVerb(program.path, {"--help"}, "").find("--connections-per-address") !=
                      std::string::npos;
  std::vector<std::string> uncapped = args;
  if (capped) uncapped.insert(uncapped.end(), {"--connections-per-address", "0"});
  {
    Service service(program.path, cores, uncapped);
    setup.token = Token(service.origin());
    Resources("started:", service);
    Slow(service, setup.token, seconds);
  }
  {
    Service service(program.path, cores, args);
    Idle(service, setup.token, seconds);
  }
  {
    Service service(program.path, cores, args);
    Held(service, setup, program.path, folder, seconds);
  }
  {
    Service service(program.path, cores, args);
    Uploads(service);
  }
  WideChurn(program, args, cores, setup.token, seconds);
}

}  // namespace

int main() {
  const int seconds = EnvNumber("ZM_BENCH_SECONDS", 5);
  zm_test::RaiseDescriptorLimit();
  const std::vector<int> allowed = zm_bench::AllowedCores();
  const std::string service = zm_bench::CoreList(allowed, 0, 4);
  const std::string clients = zm_bench::CoreList(allowed, 4, allowed.size());
  const char* database = std::getenv("ZM_BENCH_DATABASE");
  std::printf("services_connections: service on cores %s, clients on %s, %s, %d s a measured run\n",
              service.c_str(), clients.c_str(), database != nullptr && *database != '\0' ? "PostgreSQL" : "SQLite", seconds);
  zm_bench::PinTo(clients);
  char pattern[] = "/tmp/zm-services-connections-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::filesystem::path folder = pattern;
  const std::vector<zm_bench::Program> programs = zm_bench::Programs();
  for (std::size_t i = 0; i < programs.size(); ++i) {
    const std::filesystem::path state = folder / std::to_string(i);
    std::filesystem::create_directories(state);
    Run(programs[i], state, service, seconds);
  }
  std::filesystem::remove_all(folder);
  return 0;
}
