#pragma once

// Runs the real zelmoran_services of this build as a child process: waits
// for its "ready <origin>" line, and stops it by signal (or kills it hard).
// The administration verbs run to completion with a given standard input.

#include <fcntl.h>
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

inline std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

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
  // `args` excludes the program. Throws when no ready line comes within the limit.
  explicit ServicesProcess(std::vector<std::string> args, std::chrono::seconds limit = std::chrono::seconds(60)) {
    std::vector<std::string> argv{ServicesProgram().string()};
    argv.insert(argv.end(), args.begin(), args.end());
    int out[2];
    // Close-on-exec, so that no other child started meanwhile holds its ends.
    if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    errPath_ = std::filesystem::temp_directory_path() / ("zm-services-" + std::to_string(getpid()) + "-" +
                                                         std::to_string(reinterpret_cast<std::uintptr_t>(this)) + ".err");
    pid_ = fork();
    if (pid_ == 0) {
      const int err = open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(out[1], 1);
      dup2(err, 2);
      close(out[0]);
      const int devnull = open("/dev/null", O_RDONLY);
      dup2(devnull, 0);
      std::vector<char*> a = services_detail::Pointers(argv);
      execv(a[0], a.data());
      _exit(127);
    }
    close(out[1]);
    out_ = out[0];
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
  int in[2], out[2], err[2];
  // Close-on-exec: runs started together from several threads each see the
  // end of their own output only, not held open by another one's child.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    std::vector<char*> a = services_detail::Pointers(argv);
    execv(a[0], a.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  if (!input.empty() && write(in[1], input.data(), input.size()) < 0) {
    // The program may end without reading; its answer says why.
  }
  close(in[1]);
  ServicesRun run;
  // Standard error is small; read it after the output so neither pipe fills.
  run.out = services_detail::ReadAll(out[0]);
  run.err = services_detail::ReadAll(err[0]);
  close(out[0]);
  close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  run.code = services_detail::ExitCode(status);
  return run;
}

}  // namespace zm_test
