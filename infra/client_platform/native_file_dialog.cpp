/*
 * Shows a file dialog by running zenity, or kdialog when PATH has no zenity, as a child process
 * and reading the chosen path from its standard output. OpenNativeFileDialog turns the kind into
 * settings, builds the argument list in the found program's own syntax and blocks in RunDialog
 * until the child has closed its output and exited. The exit code is judged before the text, and
 * the caller's path stays empty unless a file was chosen.
 */
#include "infra/client_platform/native_file_dialog.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

extern char** environ;

namespace infra::adapters {
namespace {

using application::client::FilePickerKind;

// The Windows dialog's buffer held 32,768 UTF-16 characters; no UTF-8 path
// that fits it is longer than this.
constexpr size_t kLongestDialogOutput = 32767 * 3;

// The views in patterns point at string literals, so they stay valid however the struct is copied
// or returned.
struct DialogSettings {
    bool save = false;
    const char* title = nullptr;  // null: the dialog's own
    const char* filterName = nullptr;
    std::vector<std::string_view> patterns;
    const char* defaultExtension = nullptr;
};

DialogSettings SettingsFor(FilePickerKind kind) {
    switch (kind) {
        case FilePickerKind::ImportImage:
            return {false, "Importer une image", "Images PNG / JPG", {"*.png", "*.jpg", "*.jpeg"}, nullptr};
        case FilePickerKind::OpenMap:
            return {false, "Ouvrir une map Zelmoran", "Zelmoran maps", {"*.zmmap", "*.svg"}, nullptr};
        case FilePickerKind::ImportDdnetMap:
            return {false, "Importer une map DDNet", "DDNet maps", {"*.map"}, nullptr};
        case FilePickerKind::SaveMap:
            return {true, "Enregistrer la map sous", "Map Zelmoran", {"*.zmmap"}, "zmmap"};
    }
    // Reached only by a value outside the four kinds; it yields an open dialog without title or
    // filter.
    return {};
}

// Tries the PATH folders from left to right and returns the first executable match, or an empty
// string. With "/a::/b" it tests /a/zenity, then /b/zenity.
std::string FindOnPath(std::string_view program) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return {};
    std::string_view folders(path);
    while (!folders.empty()) {
        const size_t colon = folders.find(':');
        const std::string_view folder = folders.substr(0, colon);
        // The last folder has no colon after it. npos + 1 would wrap to 0 and hand back the same
        // text, so the loop would never end.
        folders = colon == std::string_view::npos ? std::string_view() : folders.substr(colon + 1);
        // An empty entry traditionally means the current directory; it is skipped, so no program
        // is picked up from there.
        if (folder.empty()) continue;
        std::string candidate = std::string(folder) + "/" + std::string(program);
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

std::string JoinPatterns(const DialogSettings& settings) {
    std::string joined;
    for (std::string_view pattern : settings.patterns) {
        if (!joined.empty()) joined += ' ';
        joined += pattern;
    }
    return joined;
}

std::vector<std::string> ZenityArguments(const DialogSettings& settings, const std::filesystem::path& proposal) {
    std::vector<std::string> args = {"zenity", "--file-selection"};
    if (settings.title != nullptr) args.push_back(std::string("--title=") + settings.title);
    if (settings.save) {
        args.push_back("--save");
        args.push_back("--confirm-overwrite");
        args.push_back("--filename=" + proposal.string());
    }
    if (settings.filterName != nullptr) {
        // Zenity wants the name first: "--file-filter=DDNet maps | *.map".
        args.push_back(std::string("--file-filter=") + settings.filterName + " | " + JoinPatterns(settings));
    }
    return args;
}

std::vector<std::string> KdialogArguments(const DialogSettings& settings, const std::filesystem::path& proposal) {
    std::vector<std::string> args = {"kdialog"};
    if (settings.title != nullptr) {
        args.push_back("--title");
        args.push_back(settings.title);
    }
    args.push_back(settings.save ? "--getsavefilename" : "--getopenfilename");
    // The start location is positional and must come right after the mode, with the filter behind
    // it. An open dialog starts in the current directory.
    args.push_back(settings.save ? proposal.string() : std::string("."));
    // Kdialog wants the patterns first: "*.map|DDNet maps".
    if (settings.filterName != nullptr) args.push_back(JoinPatterns(settings) + "|" + settings.filterName);
    return args;
}

// The save proposal: the incoming name (or "ma_map.zmmap") in its folder (or
// "maps"), made absolute; the folder is created so the dialog can open in it.
std::filesystem::path SaveProposal(const std::filesystem::path& incoming) {
    // An incoming "maps/" has an empty filename, which is kept: the proposal is then the folder
    // with no name.
    std::filesystem::path name = incoming.empty() ? std::filesystem::path("ma_map.zmmap") : incoming.filename();
    std::filesystem::path folder = incoming.has_parent_path() ? incoming.parent_path() : std::filesystem::path("maps");
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(folder, error);
    if (error) return name;
    // A failure here is ignored; the proposal is returned even if the folder could not be made.
    std::filesystem::create_directories(absolute, error);
    // A trailing separator keeps the dialog in the folder with an empty name field.
    return name.empty() ? absolute / "" : absolute / name;
}

struct DialogRun {
    bool started = false;
    int spawnError = 0;
    int exitCode = -1;  // -1: ended by a signal
    std::string output;
};

// Runs the program to its end and collects its standard output. When started is false, only
// spawnError means anything. The argument strings are not const because posix_spawn takes pointers
// to mutable characters.
DialogRun RunDialog(const std::string& program, std::vector<std::string>& args) {
    DialogRun run;
    int pipeFds[2];
    // Close-on-exec keeps the pipe's own descriptors out of the child; the copy that dup2 puts on
    // standard output does not inherit the flag.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        run.spawnError = errno;
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    std::vector<char*> argv;
    // The pointers lead into the strings of args, which must not change before the spawn.
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to drop its write end, or read would never report end of file after the child
    // exits.
    close(pipeFds[1]);
    // posix_spawn returns its error number instead of setting errno.
    if (spawned != 0) {
        run.spawnError = spawned;
        close(pipeFds[0]);
        return run;
    }
    run.started = true;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(pipeFds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        // Reading goes on after the limit so the child cannot block on a full pipe; the surplus is
        // discarded. The last block may overshoot the limit, and the caller's size check then
        // rejects the result.
        if (run.output.size() < kLongestDialogOutput + 1) run.output.append(buffer, static_cast<size_t>(got));
    }
    close(pipeFds[0]);
    int status = 0;
    // A signal may interrupt the wait; it is retried so the child is reaped and status is filled.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace

bool OpenNativeFileDialog(FilePickerKind kind, void* ownerWindow, std::filesystem::path& path) {
    // Copied before the clear, because a save still needs the incoming name for its proposal.
    const std::filesystem::path incoming = path;
    path.clear();
    if (ownerWindow == nullptr) return false;

    const DialogSettings settings = SettingsFor(kind);
    const std::filesystem::path proposal = settings.save ? SaveProposal(incoming) : std::filesystem::path();
    std::string program = FindOnPath("zenity");
    std::vector<std::string> args;
    if (!program.empty()) {
        args = ZenityArguments(settings, proposal);
    } else if (!(program = FindOnPath("kdialog")).empty()) {
        args = KdialogArguments(settings, proposal);
    } else {
        std::fprintf(stderr, "Native file dialog not available: neither zenity nor kdialog is installed.\n");
        return false;
    }

    const DialogRun run = RunDialog(program, args);
    if (!run.started) {
        std::fprintf(stderr, "Native file dialog failed: 0x%lx\n", static_cast<unsigned long>(run.spawnError));
        return false;
    }
    std::string chosen = run.output;
    while (!chosen.empty() && (chosen.back() == '\n' || chosen.back() == '\r')) chosen.pop_back();
    // Both programs answer 1 for a cancelled dialog, without a message.
    if (run.exitCode == 1) return false;
    // The mask prints a child ended by a signal, -1, as 0xff.
    if (run.exitCode != 0 || chosen.size() > kLongestDialogOutput) {
        std::fprintf(stderr, "Native file dialog failed: 0x%lx\n", static_cast<unsigned long>(run.exitCode & 0xff));
        return false;
    }
    if (chosen.empty()) return false;
    std::filesystem::path result(chosen);
    // "duel" becomes "duel.zmmap", while "duel.svg" keeps the extension that was typed.
    if (settings.defaultExtension != nullptr && !result.has_extension()) {
        result += std::string(".") + settings.defaultExtension;
    }
    path = result;
    return true;
}

}  // namespace infra::adapters
