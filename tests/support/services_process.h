#pragma once

// Runs the real zelmoran_services of this build as a child process: waits
// for its "ready <origin>" line, and stops it by signal (or kills it hard).
// The administration verbs run to completion with a given standard input.

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/build_paths.h"
#include "tests/support/child_program.h"

namespace zm_test {

inline std::filesystem::path ServicesProgram() {
  return std::filesystem::path(ZM_BINARY_DIR) / "services" / "zelmoran_services";
}

struct ServicesRun {
  int code = -1;
  std::string out;
  std::string err;
};

namespace services_detail {

inline std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return text;
}

inline int ExitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

}  // namespace services_detail

class ServicesProcess {
 public:
  // `args` excludes the program. Throws when no ready line comes within the
  // limit. `launcher`: a command that runs the program in its place (such as
  // prlimit with its settings), searched for on PATH.
  explicit ServicesProcess(std::vector<std::string> args, std::chrono::seconds limit = std::chrono::seconds(60),
                           std::vector<std::string> launcher = {}) {
    std::vector<std::string> argv = std::move(launcher);
    argv.push_back(ServicesProgram().string());
    argv.insert(argv.end(), args.begin(), args.end());
    errPath_ = std::filesystem::temp_directory_path() / ("zm-services-" + std::to_string(getpid()) + "-" +
                                                         std::to_string(reinterpret_cast<std::uintptr_t>(this)) + ".err");
    ChildLaunch launch;
    launch.searchPath = argv.front() != ServicesProgram().string();
    launch.argv = std::move(argv);
    launch.in = NoStream();
    launch.out = PipeStream();
    launch.err = NewFileStream(errPath_);
    const StartedChild child = StartChild(launch);
    if (child.pid < 0) throw std::runtime_error("zelmoran_services did not start: " + child.error);
    pid_ = child.pid;
    out_ = child.out;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::string line;
    while (line.find('\n') == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd wait{out_, POLLIN, 0};
      if (left.count() <= 0 || poll(&wait, 1, static_cast<int>(left.count())) <= 0) {
        Kill();
        throw std::runtime_error("zelmoran_services gave no ready line: " + Errors());
      }
      char c = 0;
      if (read(out_, &c, 1) != 1) {
        throw std::runtime_error("zelmoran_services ended before it was ready (exit " + std::to_string(Wait()) +
                                 "): " + Errors());
      }
      line.push_back(c);
    }
    line.pop_back();
    if (line.rfind("ready ", 0) != 0) {
      Kill();
      throw std::runtime_error("unexpected first line: " + line);
    }
    origin_ = line.substr(6);
  }

  ~ServicesProcess() {
    if (pid_ > 0 && !exited_) Kill();
    if (out_ >= 0) close(out_);
    std::error_code ignored;
    std::filesystem::remove(errPath_, ignored);
  }
  ServicesProcess(const ServicesProcess&) = delete;
  ServicesProcess& operator=(const ServicesProcess&) = delete;

  const std::string& origin() const { return origin_; }
  pid_t pid() const { return pid_; }

  // Asks the process to stop and returns its exit code.
  int Stop(int signal = SIGTERM) {
    if (!exited_) kill(pid_, signal);
    return Wait();
  }
  // Ends it at once, as a crash or a power cut of the process would.
  void Kill() {
    if (!exited_) kill(pid_, SIGKILL);
    Wait();
  }
  int Wait() {
    if (!exited_) {
      int status = 0;
      waitpid(pid_, &status, 0);
      code_ = services_detail::ExitCode(status);
      exited_ = true;
    }
    return code_;
  }
  std::string Errors() const {
    std::FILE* file = std::fopen(errPath_.c_str(), "r");
    if (!file) return {};
    std::string text;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
    std::fclose(file);
    return text;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  bool exited_ = false;
  int code_ = -1;
  std::string origin_;
  std::filesystem::path errPath_;
};

// Runs the program to its end with `input` on standard input.
inline ServicesRun RunServices(std::vector<std::string> args, const std::string& input = "") {
  std::vector<std::string> argv{ServicesProgram().string()};
  argv.insert(argv.end(), args.begin(), args.end());
  ChildLaunch launch;
  launch.argv = std::move(argv);
  launch.in = PipeStream();
  launch.out = PipeStream();
  launch.err = PipeStream();
  const StartedChild child = StartChild(launch);
  if (child.pid < 0) return ServicesRun{127, "", child.error};
  if (!input.empty() && write(child.in, input.data(), input.size()) < 0) {
    // The program may end without reading; its answer says why.
  }
  close(child.in);
  ServicesRun run;
  // Standard error is small; read it after the output so neither pipe fills.
  run.out = services_detail::ReadAll(child.out);
  run.err = services_detail::ReadAll(child.err);
  close(child.out);
  close(child.err);
  int status = 0;
  waitpid(child.pid, &status, 0);
  run.code = services_detail::ExitCode(status);
  return run;
}

}  // namespace zm_test
