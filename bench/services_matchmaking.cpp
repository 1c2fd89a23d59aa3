// zelmoran_services grouping players: ZM_BENCH_PLAYERS (1000) signed-in
// players queue for a duel as fast as 32 clients can send, and
// ZM_BENCH_INSTANCES (100) simulated managed servers long-poll for work, take
// each group's prepare and hand the instance back at once. Prints the groups
// formed a second and the time from a group becoming possible (its second
// player queued) to its instance receiving the prepare: median and 99th
// percentile. SQLite, one process.

#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "tests/support/child_program.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr char kPassword[] = "correct horse battery";
constexpr int kSenders = 32;
constexpr int kVerbsAtOnce = 12;

// An unset variable, text that does not start with a number, zero and a negative value all give
// the fallback, so callers can rely on a count of at least 1 as long as the fallback is one.
int EnvNumber(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value && std::atoi(value) > 0 ? std::atoi(value) : fallback;
}

// Runs an administration verb; a given input is its standard input (the
// password), otherwise its output is returned.
std::string RunVerb(const std::vector<std::string>& args, const std::string& input) {
  std::string command = std::string(ZM_SERVICES_PROGRAM);
  // The command line goes through a shell, so each argument is put in single quotes and must not
  // hold one itself.
  for (const std::string& arg : args) command += " '" + arg + "'";
  std::string out;
  // A popen stream runs one way only, so a verb is either fed its input with its output dropped,
  // or read with an empty standard input. The empty input also keeps a verb from waiting on the
  // terminal.
  if (!input.empty()) {
    if (std::FILE* pipe = popen((command + " > /dev/null").c_str(), "w")) {
      std::fputs((input + "\n").c_str(), pipe);
      pclose(pipe);
    }
    return out;
  }
  if (std::FILE* pipe = popen((command + " < /dev/null").c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
  }
  return out;
}

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  // The index is p times the count, rounded down: with 500 values, 0.99 gives index 495, the 496th
  // smallest. The cap keeps p = 1 inside the vector.
  return values[std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())))];
}

// Both numbers are written in hex, so Uuid(1, 10) is 00000001-0000-4000-8000-00000000000a.
// Distinct pairs of non-negative numbers give distinct ids, and the 36 characters fit the buffer.
std::string Uuid(int kind, int n) {
  char text[40];
  std::snprintf(text, sizeof text, "%08x-0000-4000-8000-%012x", kind, n);
  return text;
}

}  // namespace

int main() {
  // A duel takes two players, so an odd count is rounded down: 1001 becomes 1000. The expected
  // number of groups is then exactly half the players.
  const int players = EnvNumber("ZM_BENCH_PLAYERS", 1000) / 2 * 2;
  const int instances = EnvNumber("ZM_BENCH_INSTANCES", 100);
  char pattern[] = "/tmp/zm-matchmaking-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::filesystem::path folder = pattern;
  // The verbs and the service get the same state folder, which is how the service finds the
  // accounts and instances added before it starts.
  const std::vector<std::string> base{"--state", folder.string(), "--argon2", "1,8"};

  // Accounts and instances through the administration verbs, a few at once.
  std::vector<std::string> secrets(static_cast<std::size_t>(instances));
  {
    std::atomic<int> next{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kVerbsAtOnce; ++w) {
      workers.emplace_back([&] {
        // One counter hands out both kinds of work: with 1000 players and 100 instances, 0 to 999
        // add players and 1000 to 1099 add instances 0 to 99. Each number goes to one worker, so
        // the slots of the secrets are written without a lock.
        for (int i = next++; i < players + instances; i = next++) {
          std::vector<std::string> args = base;
          if (i < players) {
            args.insert(args.end(), {"--add-player", "p" + std::to_string(i)});
            RunVerb(args, kPassword);
          } else {
            const int n = i - players;
            args.insert(args.end(), {"--add-instance", Uuid(1, n), "--address", "127.0.0.1:" + std::to_string(20000 + n)});
            const std::string out = RunVerb(args, "");
            const std::size_t at = out.find("secret ");
            // Skips the 7 characters of the marker and takes the rest of that line. Without a
            // newline the length becomes huge, and substr stops at the end of the output.
            if (at != std::string::npos) secrets[static_cast<std::size_t>(n)] = out.substr(at + 7, out.find('\n', at) - at - 7);
          }
        }
      });
    }
    for (std::thread& worker : workers) worker.join();
  }

  std::vector<std::string> argv{ZM_SERVICES_PROGRAM};
  argv.insert(argv.end(), base.begin(), base.end());
  // Port 0 lets the system pick a free port, so the address has to be read from the service's
  // first line of output.
  for (const char* arg : {"--listen", "127.0.0.1:0", "--threads", "64", "--rate-limits", "1000000,1000000,1000000,1000000"}) {
    argv.emplace_back(arg);
  }
  zm_test::ChildLaunch launch;
  launch.argv = std::move(argv);
  launch.out = zm_test::PipeStream();
  const zm_test::StartedChild service = zm_test::StartChild(launch);
  if (service.pid < 0) return 1;
  const pid_t pid = service.pid;
  std::string line;
  // Read a byte at a time up to the newline. The loop also ends when the service exits and closes
  // the pipe, and the prefix test below then fails.
  char c = 0;
  while (read(service.out, &c, 1) == 1 && c != '\n') line.push_back(c);
  if (line.rfind("ready ", 0) != 0) {
    std::fprintf(stderr, "services_matchmaking: the service did not start\n");
    return 1;
  }
  const std::string origin = line.substr(6);

  // An empty token marks a player not signed in; the retry loop and the count after it both depend
  // on that.
  std::vector<std::string> tokens(static_cast<std::size_t>(players));
  // Leads from the player id the service uses in a roster back to the index of that player's join
  // time.
  std::map<std::string, int> playerOf;
  {
    std::atomic<int> next{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kSenders; ++w) {
      workers.emplace_back([&] {
        httplib::Client client(origin);
        for (int i = next++; i < players; i = next++) {
          for (int attempt = 0; attempt < 5 && tokens[static_cast<std::size_t>(i)].empty(); ++attempt) {
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
            // gcc 12 reports an overlap on a path of the string's insert that a short prefix never takes.
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
            const auto result = client.Post("/v1/game/password/login",
                                            json{{"login", "p" + std::to_string(i)}, {"password", kPassword}}.dump(),
                                            "application/json");
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
            if (result && result->status == 200) tokens[static_cast<std::size_t>(i)] = json::parse(result->body)["accessToken"];
          }
        }
      });
    }
    for (std::thread& worker : workers) worker.join();
  }
  const int signedIn = static_cast<int>(std::count_if(tokens.begin(), tokens.end(), [](const std::string& t) { return !t.empty(); }));
  // A shortfall does not end the run: it shows up later as groups that never form, and in the exit
  // status.
  if (signedIn != players) std::fprintf(stderr, "services_matchmaking: %d of %d players signed in\n", signedIn, players);
  {
    httplib::Client client(origin);
    for (int i = 0; i < players; ++i) {
      const auto me = client.Get("/v1/game/me", {{"Authorization", "Bearer " + tokens[static_cast<std::size_t>(i)]}});
      if (me && me->status == 200) playerOf[json::parse(me->body)["id"]] = i;
    }
  }

  std::vector<Clock::time_point> joined(static_cast<std::size_t>(players));
  std::mutex seenMutex;
  std::vector<double> waits;  // ms from a group becoming possible to its prepare
  Clock::time_point firstJoin{}, lastPrepare{};
  std::atomic<int> groups{0};
  std::atomic<bool> stop{false};
  std::atomic<int> readyInstances{0};
  std::vector<std::thread> servers;
  for (int n = 0; n < instances; ++n) {
    servers.emplace_back([&, n] {
      const std::string id = Uuid(1, n);
      const std::string path = "/internal/v1/instances/" + id;
      const httplib::Headers bearer{{"Authorization", "Bearer " + secrets[static_cast<std::size_t>(n)]}};
      httplib::Client client(origin);
      // The read timeout has to outlast the long poll below, or an idle wait would end as a failed
      // request.
      client.set_read_timeout(30, 0);
      std::uint64_t sequence = 0;
      int event = 0;
      // Event ids start at kind 2 because kind 1 names the instances: the first event of instance
      // 0 is Uuid(2, 1), that of instance 1 is Uuid(3, 1). The sequence grows by one with each
      // event of an instance.
      const auto post = [&](const std::string& kind, const json& payload, const json& allocation) {
        const json envelope{{"eventId", Uuid(2 + n, ++event)}, {"instanceId", id}, {"kind", kind},
                            {"sequence", ++sequence}, {"payload", payload}, {"allocationId", allocation}};
        client.Post((path + "/events").c_str(), bearer, envelope.dump(), "application/json");
      };
      // Announces the instance as ready with room for one duel; no allocation exists yet, so its
      // id is null.
      post("heartbeat", {{"mode", "casual_duel"}, {"capacity", 2}, {"state", "Ready"}}, nullptr);
      client.Get((path + "/assignment").c_str(), bearer);
      // Players start queueing only once every instance has come this far, which keeps the
      // start-up of the instances out of the measured times.
      ++readyInstances;
      while (!stop) {
        const auto answer = client.Get((path + "/assignment?wait=2").c_str(), bearer);
        if (!answer || answer->status != 200) continue;
        const json commands = json::parse(answer->body)["commands"];
        if (commands.empty()) continue;
        const Clock::time_point now = Clock::now();
        const json& prepare = commands[0];
        // The latest join time in the roster decides: joins at 10 ms and 25 ms with a prepare at
        // 40 ms give a wait of 15 ms.
        Clock::time_point possible{};
        for (const json& entry : prepare["allocation"]["roster"]) {
          possible = std::max(possible, joined[static_cast<std::size_t>(playerOf[entry["playerId"]])]);
        }
        {
          std::lock_guard<std::mutex> lock(seenMutex);
          waits.push_back(std::chrono::duration<double, std::milli>(now - possible).count());
          lastPrepare = std::max(lastPrepare, now);
        }
        ++groups;
        // Taken and handed back at once, as a match that ended would.
        const std::string allocation = prepare["allocationId"];
        // Applied first, then cleaned, both under the same allocation. Instances have to be
        // reused: by default 500 groups share 100 of them.
        post("command_applied", {{"commandId", prepare["commandId"]}, {"action", "prepare"}}, allocation);
        post("cleaned", json::object(), allocation);
      }
    });
  }
  while (readyInstances < instances) std::this_thread::sleep_for(std::chrono::milliseconds(10));

  firstJoin = Clock::now();
  {
    std::atomic<int> next{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kSenders; ++w) {
      workers.emplace_back([&] {
        httplib::Client client(origin);
        for (int i = next++; i < players; i = next++) {
          // Taken once, before the first attempt, so the measured wait includes the queue request
          // itself and its retries.
          joined[static_cast<std::size_t>(i)] = Clock::now();
          // Sent again, under the same key, while the database is busy.
          for (int attempt = 0; attempt < 5; ++attempt) {
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
            // gcc 12 reports an overlap on a path of the string's insert that a short prefix never takes.
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
            const auto result =
                client.Post("/v1/multiplayer/queue", {{"Authorization", "Bearer " + tokens[static_cast<std::size_t>(i)]}},
                            json{{"idempotencyKey", "k" + std::to_string(i)}, {"mode", "casual_duel"}}.dump(),
                            "application/json");
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
            if (result && result->status == 200) break;
          }
        }
      });
    }
    for (std::thread& worker : workers) worker.join();
  }
  // Until every group is made, or none was for 10 s.
  int before = -1;
  // The 10 seconds count from the last new group, not from the start, so a slow run goes on as
  // long as groups keep forming.
  Clock::time_point progress = Clock::now();
  while (groups < players / 2 && Clock::now() - progress < std::chrono::seconds(10)) {
    if (groups != before) {
      before = groups;
      progress = Clock::now();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The instance threads are joined while the service still runs, so their open polls can be
  // answered. After the joins, the waits and the last prepare time are read without the lock.
  stop = true;
  for (std::thread& server : servers) server.join();
  kill(pid, SIGTERM);
  // Waits for the service to exit before its state folder is deleted.
  waitpid(pid, nullptr, 0);
  std::filesystem::remove_all(folder);

  // With no group formed, the last prepare time is still the clock's epoch and this is negative;
  // the printed rate is then 0.0.
  const double seconds = std::chrono::duration<double>(lastPrepare - firstJoin).count();
  std::printf("services_matchmaking (sqlite): %d players, %d instances: %d of %d groups formed, %.1f groups/s; "
              "possible to prepare median %.0f ms, 99th percentile %.0f ms\n",
              players, instances, groups.load(), players / 2, seconds > 0 ? groups / seconds : 0.0,
              Percentile(waits, 0.5), Percentile(waits, 0.99));
  return groups == players / 2 ? 0 : 1;
}
