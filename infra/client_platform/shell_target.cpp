#include "infra/client_platform/shell_target.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <system_error>
#include <thread>
#include <vector>

extern char** environ;

namespace infra::adapters {
namespace {

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Characters of an address that no shell, handler or desktop entry gives a
// meaning beyond the address itself. Anything else (quotes, backticks, $, ;,
// |, <, >, backslash, braces, spaces, controls) is refused: a real address
// carries those percent-encoded. UTF-8 beyond ASCII is left to the browser.
bool IsSafeUrlCharacter(unsigned char c) {
    if (c >= 0x80) return true;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
        case '-': case '.': case '_': case '~': case ':': case '/': case '?': case '#': case '[': case ']':
        case '@': case '!': case '&': case '*': case '+': case ',': case '=': case '%':
            return true;
        default:
            return false;
    }
}

bool IsOpenableUrl(std::string_view url) {
    std::string_view rest;
    if (StartsWith(url, "https://")) {
        rest = url.substr(8);
    } else if (StartsWith(url, "http://")) {
        rest = url.substr(7);
    } else {
        return false;
    }
    // A host must follow the scheme.
    if (rest.empty() || rest[0] == '/' || rest[0] == '?' || rest[0] == '#') return false;
    for (unsigned char c : url) {
        if (!IsSafeUrlCharacter(c)) return false;
    }
    return true;
}

bool IsOpenableFolder(std::string_view path) {
    if (path.empty() || path[0] != '/') return false;
    for (unsigned char c : path) {
        if (c < 0x20 || c == 0x7f) return false;
    }
    std::error_code error;
    return std::filesystem::is_directory(std::filesystem::path(std::string(path)), error);
}

// The handler may stay in the foreground for as long as the browser runs;
// reaping it on a thread of its own keeps the frame loop free and leaves no zombie.
void ReapInBackground(pid_t child) {
    try {
        std::thread([child] {
            int status = 0;
            while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // Without a thread the child is reaped by nobody until exit; still better than blocking.
    }
}

}  // namespace

bool Utf8ToUtf16(std::string_view text, std::u16string& out) {
    out.clear();
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        uint32_t cp = 0;
        int extra = 0;
        if (lead < 0x80) {
            cp = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            cp = lead & 0x1Fu;
            extra = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            cp = lead & 0x0Fu;
            extra = 2;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            cp = lead & 0x07u;
            extra = 3;
        } else {
            return false;
        }
        if (i + static_cast<size_t>(extra) >= text.size() && extra > 0) return false;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char c = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
            if ((c & 0xC0u) != 0x80u) return false;
            cp = (cp << 6) | (c & 0x3Fu);
        }
        // Overlong forms, surrogates and values past U+10FFFF.
        if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += static_cast<size_t>(extra) + 1;
    }
    return true;
}

bool Utf16ToUtf8(std::u16string_view text, std::string& out) {
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
            ++i;
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return false;
        }
        AppendUtf8(out, cp);
    }
    return true;
}

bool IsOpenableShellTarget(std::string_view target) { return IsOpenableUrl(target) || IsOpenableFolder(target); }

std::filesystem::path WindowsShellWorkingDirectory() {
    std::error_code error;
    const std::filesystem::path root("/");
    return std::filesystem::is_directory(root, error) ? root : std::filesystem::path();
}

bool OpenWindowsShellTarget(const std::u16string& target, bool /*show*/) {
    const std::filesystem::path workingFolder = WindowsShellWorkingDirectory();
    if (workingFolder.empty()) return false;
    std::string utf8;
    if (!Utf16ToUtf8(target, utf8) || !IsOpenableShellTarget(utf8)) return false;

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return false;
    posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    // Our sockets and files are no business of the handler's.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    std::string program = "xdg-open";
    std::vector<char*> argv = {program.data(), utf8.data(), nullptr};
    pid_t child = 0;
    const int result = posix_spawnp(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0) return false;
    ReapInBackground(child);
    return true;
}

}  // namespace infra::adapters
