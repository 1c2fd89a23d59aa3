#include "infra/files/unreadable_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>

namespace infra {
namespace {

void ToStandardError(const char* line) { std::fprintf(stderr, "%s\n", line); }

std::atomic<UnreadableFileSink> sink{&ToStandardError};

}  // namespace

std::string OpenFailureReason(const std::filesystem::path& path, int error) {
    const std::string told = error != 0 ? std::string(" (") + std::strerror(error) + ")" : std::string();
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        // Nothing there, unless the open met something else on its way.
        return error != 0 && error != ENOENT && error != ENOTDIR ? "it cannot be opened" + told : std::string();
    }
    if (S_ISDIR(info.st_mode)) return "a folder stands in its place";
    if (S_ISLNK(info.st_mode) && ::stat(path.c_str(), &info) != 0) {
        // A link to nothing is no file yet, as a save writes the file it
        // names; links that lead round in a circle name no file at all.
        return errno == ELOOP ? "the links in its place lead round in a loop" : std::string();
    }
    if (!S_ISREG(info.st_mode)) return "it is not a plain file";
    if (info.st_uid != ::geteuid()) return "it belongs to another user, and this one may not open it";
    if ((info.st_mode & S_IRUSR) == 0) return "its permissions do not let its owner read it";
    return "it cannot be opened" + told;
}

std::string ReadFailureReason(const std::filesystem::path& path, FileReadStatus status) {
    switch (status) {
        case FileReadStatus::Ok: return {};
        case FileReadStatus::Empty: return "the file is empty";
        case FileReadStatus::TooLarge: return "it is larger than the largest file read";
        case FileReadStatus::ReadError: return "reading it failed";
        case FileReadStatus::Missing: break;
    }
    return OpenFailureReason(path, 0);
}

namespace {

// Sends `line` unless the same file was reported for the same reason before.
void ReportOnce(const std::filesystem::path& path, const std::string& reason, const std::string& line) {
    static std::mutex mutex;
    static std::set<std::pair<std::string, std::string>> reported;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!reported.emplace(path.string(), reason).second) return;
    }
    sink.load()(line.c_str());
}

}  // namespace

void ReportUnreadableFile(const std::filesystem::path& path, std::string_view reason) {
    ReportOnce(path, std::string(reason), "FILES: cannot read " + path.string() + ": " + std::string(reason));
}

void ReportUnsavedFile(const std::filesystem::path& path, std::string_view what, std::string_view reason) {
    ReportOnce(path, "saving: " + std::string(reason),
               "FILES: " + std::string(what) + " could not be saved to " + path.string() + ": " + std::string(reason));
}

void SetUnreadableFileSink(UnreadableFileSink replacement) {
    sink.store(replacement != nullptr ? replacement : &ToStandardError);
}

}  // namespace infra
