/*
 * Checks which targets may be opened, then what the desktop's opener really receives. The first
 * test uses real folders, since a path must exist to be accepted. The second puts a script named
 * xdg-open first in PATH and reads back the arguments it logged. Temporary names carry the process
 * id, so test processes running at once do not share them.
 */
#include "infra/client_platform/shell_target.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>


namespace {

namespace fs = std::filesystem;
using infra::adapters::IsOpenableShellTarget;

std::u16string Wide(const std::string& text) {
    std::u16string wide;
    EXPECT_TRUE(infra::adapters::Utf8ToUtf16(text, wide)) << text;
    return wide;
}

// Borrows its text: the strings behind c_str() must outlive the table.
struct TargetCase {
    const char* target;
    bool opened;
};

TEST(ShellTarget, OpensOnlyWebAddressesAndExistingAbsoluteFolders) {
    const fs::path folder = fs::temp_directory_path() / ("zm_shell_" + std::to_string(::getpid()));
    // The space and semicolon are refused in a web address but allowed in a folder's name.
    fs::create_directories(folder / "a b;c");
    const std::string existing = (folder / "a b;c").string();
    const std::string missing = (folder / "missing").string();
    const TargetCase cases[] = {
        {"https://zelmoran.gg", true},
        {"https://zelmoran.gg/news?id=4&lang=fr#top", true},
        {"http://127.0.0.1:8080/maps/%20x", true},
        {"https://", false},
        {"https:///path", false},
        {"HTTPS://zelmoran.gg", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"mailto:someone@zelmoran.gg", false},
        {"zelmoran.gg/news", false},
        {"relative/folder", false},
        {"", false},
        {"https://zelmoran.gg/$(reboot)", false},
        {"https://zelmoran.gg/`id`", false},
        {"https://zelmoran.gg/a;rm -rf ~", false},
        {"https://zelmoran.gg/a|b", false},
        {"https://zelmoran.gg/\"x\"", false},
        {"https://zelmoran.gg/a'b", false},
        {"https://zelmoran.gg/a\nb", false},
        {"https://zelmoran.gg/a b", false},
        {"https://zelmoran.gg/carte-été", true},
        {"--help", false},
        {"/", true},
        {existing.c_str(), true},  // argv carries the name as it is
        {"/no/such/folder/anywhere", false},
        {missing.c_str(), false},
    };
    for (const TargetCase& c : cases) EXPECT_EQ(IsOpenableShellTarget(c.target), c.opened) << c.target;
    // The temporary stream closes at the end of this statement, so the file exists when it is
    // checked.
    std::ofstream((folder / "file.txt").string()) << "x";
    EXPECT_FALSE(IsOpenableShellTarget((folder / "file.txt").string())) << "a file is not a folder";
    fs::remove_all(folder);
}

TEST(ShellTarget, HandsTheTargetToXdgOpenAsOneArgument) {
    const fs::path bin = fs::temp_directory_path() / ("zm_shell_bin_" + std::to_string(::getpid()));
    fs::create_directories(bin);
    const fs::path log = bin / "args.txt";
    {
        // The enclosing block closes the script before it is run; Linux refuses to execute a file
        // still open for writing.
        std::ofstream script((bin / "xdg-open").string());
        // Logs the argument count, the first argument and the working directory. Writing to a .tmp
        // name and then renaming it means the log, once it exists, holds the full line.
        script << "#!/bin/sh\nprintf '%s|%s|%s\\n' \"$#\" \"$1\" \"$(pwd)\" > '" << log.string() << ".tmp'\nmv '"
               << log.string() << ".tmp' '" << log.string() << "'\n";
    }
    // Without the execute permission the script could not be run as a command.
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    const char* oldPath = std::getenv("PATH");
    // Copied because setenv may invalidate the pointer getenv returned.
    const std::string savedPath = oldPath ? oldPath : "";
    ::setenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str(), 1);

    const std::string url = "https://zelmoran.gg/a&b=c";
    EXPECT_TRUE(infra::adapters::OpenWindowsShellTarget(Wide(url), true));
    std::string line;
    // The script may still be running when the call returns, so this waits for its log, up to 1000
    // x 10 ms, or 10 seconds.
    for (int i = 0; i < 1000 && !fs::exists(log); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::getline(std::ifstream(log.string()), line);
    // One argument, with & and = untouched, and the root as working directory.
    EXPECT_EQ(line, "1|" + url + "|/");

    EXPECT_FALSE(infra::adapters::OpenWindowsShellTarget(Wide("file:///etc"), true));
    EXPECT_FALSE(infra::adapters::OpenWindowsShellTarget(std::u16string(1, char16_t(0xD800)), true))
        << "a lone surrogate does not convert";
    ::setenv("PATH", "/nonexistent", 1);
    // The same address was accepted above, so only the changed PATH can account for the refusal.
    EXPECT_FALSE(infra::adapters::OpenWindowsShellTarget(Wide(url), true)) << "no handler installed";
    ::setenv("PATH", savedPath.c_str(), 1);
    fs::remove_all(bin);
}

}  // namespace
