/*
 * Starts child programs with a changed environment and collects what they print. RunProgram passes
 * Spawn the write end of a pipe, reads until end of file and only then waits for the exit status.
 * StartProgram passes it a file instead and returns at once, so the caller has to wait for the
 * process and read the file.
 */
#include "tests/graphics_startup/startup_support.h"

#include <cstring>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace zm_test {
namespace {

// Changes apply in order, and the old entry is erased first so a changed name does not appear
// twice. Matching includes the "=": for "A=1", "A=0" is replaced and "AB=2" stays. A bare "A" only
// removes.
std::vector<std::string> MergedEnvironment(const std::vector<std::string> &changes) {
    std::vector<std::string> merged;
    for (char **entry = environ; *entry != nullptr; entry++) merged.emplace_back(*entry);
    for (const std::string &change : changes) {
        const std::string name = change.substr(0, change.find('='));
        std::erase_if(merged, [&](const std::string &entry) { return entry.compare(0, name.size() + 1, name + "=") == 0; });
        if (change.find('=') != std::string::npos) merged.push_back(change);
    }
    return merged;
}

// The pointers lead into texts, which must stay alive and unchanged while they are used; the
// closing null marks the end for posix_spawnp.
std::vector<char *> Pointers(std::vector<std::string> &texts) {
    std::vector<char *> pointers;
    for (std::string &text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

int Spawn(const std::vector<std::string> &argv, const std::vector<std::string> &environment, int outputFd) {
    std::vector<std::string> arguments = argv;
    std::vector<std::string> merged = MergedEnvironment(environment);
    std::vector<char *> argvPointers = Pointers(arguments);
    std::vector<char *> envPointers = Pointers(merged);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 leaves 1 and 2 without close-on-exec, so the child keeps them while outputFd, opened
    // with that flag by both callers, closes at exec.
    posix_spawn_file_actions_adddup2(&actions, outputFd, 1);
    posix_spawn_file_actions_adddup2(&actions, outputFd, 2);
    pid_t pid = -1;
    const int result = posix_spawnp(&pid, argvPointers[0], &actions, nullptr, argvPointers.data(), envPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    return result == 0 ? pid : -1;
}

int DecodeStatus(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace

ProgramRun RunProgram(const std::vector<std::string> &argv, const std::vector<std::string> &environment) {
    ProgramRun run;
    int fds[2] = {-1, -1};
    if (pipe2(fds, O_CLOEXEC) != 0) return run;
    const int pid = Spawn(argv, environment, fds[1]);
    run.pid = pid;
    // End of file comes only when no write end is open, so this copy must close before the loop
    // reads.
    close(fds[1]);
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof(buffer))) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        run.output.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    // After a failed spawn pid is -1, which waitpid would take as any child; the guard skips the
    // wait and run.status stays -1.
    if (pid > 0 && waitpid(pid, &status, 0) == pid) run.status = DecodeStatus(status);
    return run;
}

int StartProgram(const std::vector<std::string> &argv, const std::vector<std::string> &environment,
                 const std::string &outputFile) {
    const int fd = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    const int pid = Spawn(argv, environment, fd);
    close(fd);
    return pid;
}

std::string ReadText(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace zm_test
