#pragma once

// Starts a program as a child of the test. The child is made with
// posix_spawn, which shares the test's memory until the program replaces it:
// a sanitizer-built test process is large, and a fork would copy its page
// tables only for the exec to throw them away, then fault on every page the
// test writes to afterwards.

#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace zm_test {

// Where one of the child's standard streams goes; the test's own by default.
struct ChildStream {
    enum class Kind { Inherited, Nothing, NewFile, FileEnd, Pipe, Descriptor };
    Kind kind = Kind::Inherited;
    std::filesystem::path file;
    int descriptor = -1;
};

// /dev/null.
inline ChildStream NoStream() { return {ChildStream::Kind::Nothing, {}, -1}; }
// The file, created or emptied.
inline ChildStream NewFileStream(const std::filesystem::path& file) { return {ChildStream::Kind::NewFile, file, -1}; }
// The file, created or appended to.
inline ChildStream FileEndStream(const std::filesystem::path& file) { return {ChildStream::Kind::FileEnd, file, -1}; }
// A pipe whose other end the test gets in `StartedChild`.
inline ChildStream PipeStream() { return {ChildStream::Kind::Pipe, {}, -1}; }
// A descriptor as the child has it by then: the test's own, or 1 for
// standard error to share the standard output's file.
inline ChildStream DescriptorStream(int descriptor) { return {ChildStream::Kind::Descriptor, {}, descriptor}; }

struct ChildLaunch {
    std::vector<std::string> argv;
    std::filesystem::path program;  // argv[0] when empty
    bool searchPath = false;        // a program without a folder is looked up on PATH
    // The child's whole environment; the test's own when absent.
    std::optional<std::vector<std::string>> environment;
    // NAME=value entries that replace or add to the environment above.
    std::vector<std::string> changes;
    std::filesystem::path folder;  // the working folder; the test's when empty
    ChildStream in;
    ChildStream out;
    ChildStream err;
    bool ownGroup = false;  // a process group of its own, led by the child
    // Descriptors the child keeps under the same numbers, close-on-exec or not.
    // Every other descriptor goes to the child as its close-on-exec flag says;
    // the pipes made here have it set, so no other child holds their ends.
    std::vector<int> passed;
    // Killed when the thread that started it ends, as a test killed at its
    // time limit would otherwise leave it running.
    bool diesWithTest = false;
    uid_t user = 0;  // when not 0, the user and group the program runs as
};

struct StartedChild {
    pid_t pid = -1;  // -1 when it did not start
    int in = -1;     // the test's ends of the pipes asked for
    int out = -1;
    int err = -1;
    std::string error;
};

namespace child_detail {

inline std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

inline std::vector<std::string> Environment(const ChildLaunch& launch) {
    std::vector<std::string> entries;
    if (launch.environment) {
        entries = *launch.environment;
    } else {
        for (char** entry = environ; *entry != nullptr; ++entry) entries.emplace_back(*entry);
    }
    for (const std::string& change : launch.changes) {
        const std::string name = change.substr(0, change.find('=') + 1);
        std::erase_if(entries, [&](const std::string& entry) { return entry.compare(0, name.size(), name) == 0; });
        entries.push_back(change);
    }
    return entries;
}

inline void ClosePipes(int (&pipes)[3][2]) {
    for (auto& ends : pipes) {
        for (int& end : ends) {
            if (end >= 0) close(end);
            end = -1;
        }
    }
}

}  // namespace child_detail

inline StartedChild StartChild(const ChildLaunch& launch) {
    StartedChild child;
    const std::string program = launch.program.empty() ? launch.argv.at(0) : launch.program.string();
    std::vector<std::string> argv = launch.argv;
    std::string path = program;
    bool search = launch.searchPath;
    // The change of user and the parent's death signal come from a small
    // system tool that then runs the program in its own place: posix_spawn
    // can do neither.
    if (launch.diesWithTest || launch.user != 0) {
        std::vector<std::string> tool{"setpriv"};
        if (launch.diesWithTest) tool.insert(tool.end(), {"--pdeathsig", "KILL"});
        if (launch.user != 0) {
            const std::string id = std::to_string(launch.user);
            tool.insert(tool.end(), {"--regid", id, "--reuid", id, "--keep-groups"});
        }
        tool.insert(tool.end(), {"--", program});
        tool.insert(tool.end(), launch.argv.begin() + 1, launch.argv.end());
        argv = tool;
        path = "setpriv";
        search = true;
    }

    int pipes[3][2] = {{-1, -1}, {-1, -1}, {-1, -1}};
    const ChildStream* streams[3] = {&launch.in, &launch.out, &launch.err};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The folder first: relative paths of the streams are the child's.
    if (!launch.folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, launch.folder.c_str());
    for (int fd = 0; fd < 3; ++fd) {
        const ChildStream& stream = *streams[fd];
        const int flags = fd == 0 ? O_RDONLY : O_WRONLY;
        switch (stream.kind) {
            case ChildStream::Kind::Inherited:
                break;
            case ChildStream::Kind::Nothing:
                posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", flags, 0);
                break;
            case ChildStream::Kind::NewFile:
                posix_spawn_file_actions_addopen(&actions, fd, stream.file.c_str(), flags | O_CREAT | O_TRUNC, 0600);
                break;
            case ChildStream::Kind::FileEnd:
                posix_spawn_file_actions_addopen(&actions, fd, stream.file.c_str(), flags | O_CREAT | O_APPEND, 0600);
                break;
            case ChildStream::Kind::Pipe:
                if (pipe2(pipes[fd], O_CLOEXEC) != 0) {
                    child.error = "pipe failed: " + std::string(std::strerror(errno));
                    posix_spawn_file_actions_destroy(&actions);
                    child_detail::ClosePipes(pipes);
                    return child;
                }
                posix_spawn_file_actions_adddup2(&actions, pipes[fd][fd == 0 ? 0 : 1], fd);
                break;
            case ChildStream::Kind::Descriptor:
                posix_spawn_file_actions_adddup2(&actions, stream.descriptor, fd);
                break;
        }
    }
    // A descriptor given to itself loses its close-on-exec flag in the child.
    for (int fd : launch.passed) posix_spawn_file_actions_adddup2(&actions, fd, fd);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (launch.ownGroup) {
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    std::vector<std::string> environment = child_detail::Environment(launch);
    std::vector<char*> args = child_detail::Pointers(argv);
    std::vector<char*> env = child_detail::Pointers(environment);
    const int result = search ? posix_spawnp(&child.pid, path.c_str(), &actions, &attributes, args.data(), env.data())
                              : posix_spawn(&child.pid, path.c_str(), &actions, &attributes, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (result != 0) {
        child.pid = -1;
        child.error = "cannot start " + program + ": " + std::strerror(result);
        child_detail::ClosePipes(pipes);
        return child;
    }
    // The child's ends are the child's alone.
    for (int fd = 0; fd < 3; ++fd) {
        if (pipes[fd][0] < 0) continue;
        close(pipes[fd][fd == 0 ? 0 : 1]);
    }
    child.in = pipes[0][1];
    child.out = pipes[1][0];
    child.err = pipes[2][0];
    return child;
}

// Starts the child and waits for it: true when it ended of itself with 0.
inline bool RunChildToEnd(const ChildLaunch& launch) {
    const pid_t pid = StartChild(launch).pid;
    if (pid < 0) return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return false;  // a child not waited for ended in no known way
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace zm_test
