#pragma once

// The "FILES:" lines a test's code writes about unreadable files, caught
// instead of going to standard error.

#include <mutex>
#include <string>
#include <vector>

#include "infra/files/unreadable_file.h"

namespace zm_test {

class FileLogLines {
public:
    FileLogLines() {
        Take();
        infra::SetUnreadableFileSink(&Record);
    }
    ~FileLogLines() { infra::SetUnreadableFileSink(nullptr); }
    FileLogLines(const FileLogLines&) = delete;
    FileLogLines& operator=(const FileLogLines&) = delete;

    // The lines since the last call.
    static std::vector<std::string> Take() {
        std::lock_guard<std::mutex> lock(Mutex());
        std::vector<std::string> taken;
        taken.swap(Lines());
        return taken;
    }

private:
    static std::mutex& Mutex() {
        static std::mutex mutex;
        return mutex;
    }
    static std::vector<std::string>& Lines() {
        static std::vector<std::string> lines;
        return lines;
    }
    static void Record(const char* line) {
        std::lock_guard<std::mutex> lock(Mutex());
        Lines().emplace_back(line);
    }
};

}  // namespace zm_test
