#pragma once

// What the benchmarks of zelmoran_services share: the programs compared (this
// build's, and others named in ZM_BENCH_PROGRAMS as "label=path,label=path",
// such as an older build, run side by side in one run), the cores each part
// runs on (taken from the cores the benchmark was given, so it stays off
// cores kept for others), a service process pinned to its cores, and what
// the system says of a process.

#include <sched.h>
#include <time.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/child_program.h"

namespace zm_bench {

// The positive number in the environment variable `name`, else `fallback`.
inline int EnvNumber(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value && std::atoi(value) > 0 ? std::atoi(value) : fallback;
}

struct Program {
  std::string label;
  std::string path;
};

inline std::vector<Program> Programs() {
  std::vector<Program> programs;
  const char* listed = std::getenv("ZM_BENCH_PROGRAMS");
  std::string text = listed ? listed : "";
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(start, end - start);
    const std::size_t equals = item.find('=');
    if (equals != std::string::npos) programs.push_back({item.substr(0, equals), item.substr(equals + 1)});
    start = end + 1;
  }
  if (programs.empty()) programs.push_back({"this build", ZM_SERVICES_PROGRAM});
  return programs;
}

// The cores this process may use, in order.
inline std::vector<int> AllowedCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> cores;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return cores;
  for (int core = 0; core < CPU_SETSIZE; ++core) {
    if (CPU_ISSET(core, &set)) cores.push_back(core);
  }
  return cores;
}

// "a-b" of `count` cores from `first` in the list, or of the whole list
// when it is too short.
inline std::string CoreList(const std::vector<int>& cores, std::size_t first, std::size_t count) {
  std::string list;
  for (std::size_t i = first; i < first + count && i < cores.size(); ++i) {
    if (!list.empty()) list += ",";
    list += std::to_string(cores[i]);
  }
  if (list.empty()) {
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
    // gcc 12 reports an overlap on a path of the string's insert that a short prefix never takes.
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
    for (const int core : cores) list += (list.empty() ? "" : ",") + std::to_string(core);
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
  }
  return list;
}

// Pins this process (and what it starts from now on) to a comma list of cores.
inline void PinTo(const std::string& list) {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::size_t start = 0;
  while (start < list.size()) {
    std::size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    CPU_SET(std::atoi(list.substr(start, end - start).c_str()), &set);
    start = end + 1;
  }
  sched_setaffinity(0, sizeof set, &set);
}

// A field of /proc/<pid>/status as a number ("VmRSS" in kB, "Threads").
inline long ProcStatus(pid_t pid, const char* field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  const std::string prefix = std::string(field) + ":";
  while (std::getline(status, line)) {
    if (line.rfind(prefix, 0) == 0) return std::atol(line.c_str() + prefix.size());
  }
  return -1;
}

// Seconds of CPU a process has used so far, and its parent's id.
inline double ProcessCpuSeconds(pid_t pid, pid_t* parent = nullptr) {
  std::FILE* file = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (!file) return 0;
  char text[1024] = {};
  const std::size_t got = std::fread(text, 1, sizeof text - 1, file);
  std::fclose(file);
  const char* after = std::strrchr(text, ')');
  if (got == 0 || !after) return 0;
  int ppid = 0;
  unsigned long user = 0, system = 0;
  // Fields 14 and 15 (utime, stime) follow the state, the parent and 9 more fields.
  if (std::sscanf(after + 2, "%*c %d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &ppid, &user, &system) != 3) {
    return 0;
  }
  if (parent) *parent = ppid;
  return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Seconds of CPU this process (the clients) has used so far.
inline double OwnCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Seconds of CPU a PostgreSQL cluster's server processes have used so far,
// those still running: the cluster of a "postgresql:///db?host=FOLDER..." URL.
inline double ClusterCpuSeconds(const std::string& url) {
  const std::size_t host = url.find("host=");
  if (host == std::string::npos) return 0;
  const std::string folder = url.substr(host + 5, url.find('&', host) - host - 5);
  std::ifstream pidFile(folder + "/data/postmaster.pid");
  pid_t postmaster = 0;
  if (!(pidFile >> postmaster) || postmaster <= 0) return 0;
  double total = ProcessCpuSeconds(postmaster);
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    pid_t parent = 0;
    const double seconds = ProcessCpuSeconds(std::atoi(name.c_str()), &parent);
    if (parent == postmaster) total += seconds;
  }
  return total;
}

// One zelmoran_services process on the given cores.
class Service {
 public:
  Service(const std::string& program, const std::string& cores, std::vector<std::string> args) {
    std::vector<std::string> argv{"taskset", "-c", cores, program};
    argv.insert(argv.end(), args.begin(), args.end());
    zm_test::ChildLaunch launch;
    launch.argv = std::move(argv);
    launch.searchPath = true;
    launch.out = zm_test::PipeStream();
    const zm_test::StartedChild child = zm_test::StartChild(launch);
    if (child.pid < 0) std::exit(1);
    pid_ = child.pid;
    std::string line;
    char c = 0;
    while (read(child.out, &c, 1) == 1 && c != '\n') line.push_back(c);
    close(child.out);
    if (line.rfind("ready ", 0) != 0) {
      std::fprintf(stderr, "the service %s did not start\n", program.c_str());
      std::exit(1);
    }
    origin_ = line.substr(6);
  }
  ~Service() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  const std::string& origin() const { return origin_; }
  int port() const { return std::atoi(origin_.c_str() + origin_.rfind(':') + 1); }
  pid_t pid() const { return pid_; }

  // Seconds of CPU the process has used so far (taskset replaced itself with it).
  double CpuSeconds() const;

 private:
  pid_t pid_ = -1;
  std::string origin_;
};

// An administration verb of `program`; its standard output.
inline std::string RunVerb(const std::string& program, const std::vector<std::string>& args, const std::string& input) {
  std::string command = program;
  for (const std::string& arg : args) command += " '" + arg + "'";
  const std::filesystem::path in = std::filesystem::temp_directory_path() / ("zm-bench-in-" + std::to_string(getpid()));
  {
    std::ofstream(in) << input;
  }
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
inline Figures Measure(int clients, int seconds, const std::function<int(int client, httplib::Client&, const std::string&)>& call,
                const std::vector<std::string>& origins) {
  std::vector<std::vector<double>> latencies(static_cast<std::size_t>(clients));
  std::atomic<std::size_t> failures{0};
  std::atomic<int> failedStatus{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      const std::string& origin = origins[static_cast<std::size_t>(c) % origins.size()];
      httplib::Client client(origin);
      client.set_keep_alive(true);
      client.set_tcp_nodelay(true);
      client.set_read_timeout(60, 0);
      while (!stop) {
        const std::chrono::steady_clock::time_point begin = std::chrono::steady_clock::now();
        const int status = call(c, client, origin);
        const bool ok = status == 200 || status == 303;
        if (!ok) failedStatus = status;
        latencies[static_cast<std::size_t>(c)].push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
        if (!ok) ++failures;
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  stop = true;
  for (std::thread& thread : threads) thread.join();
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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

inline double Service::CpuSeconds() const { return ProcessCpuSeconds(pid_); }

inline void Print(const char* engine, const char* what, const Figures& f) {
  std::printf("%-10s %-34s %9.0f req/s   p50 %7.2f ms   p99 %7.2f ms%s\n", engine, what, f.perSecond, f.p50, f.p99,
              f.failures ? ("   (" + std::to_string(f.failures) + " failed, status " + std::to_string(f.failedStatus) + ")").c_str()
                         : "");
  std::fflush(stdout);
}

}  // namespace zm_bench
