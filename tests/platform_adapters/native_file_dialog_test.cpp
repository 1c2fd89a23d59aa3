/*
 * Checks how the native file dialog is launched and how its answer is read, without showing one. A
 * shell script under the name of a known dialog program stands on a PATH that holds nothing else;
 * it records its arguments, prints a prepared answer and exits with a prepared status. A test
 * installs such a script, calls OpenNativeFileDialog, and then compares the returned path, the
 * recorded arguments and what was written to stderr.
 */
#include "infra/client_platform/native_file_dialog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using application::client::FilePickerKind;

// A dialog program of our own on PATH: it writes its arguments one per line,
// prints ANSWER and exits with STATUS.
class FilePickerDialog : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps parallel runs apart; a folder left by an earlier process with the
        // same id is removed first.
        root = fs::temp_directory_path() / ("zm_dialog_" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "bin");
        fs::create_directories(root / "work");
        // Copied into a string before PATH is replaced, since the pointer from getenv need not
        // survive that.
        savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        savedCwd = fs::current_path();
        // The save dialog creates its maps folder under the current directory, so the tests work
        // inside the temporary tree.
        fs::current_path(root / "work");
        ::setenv("PATH", (root / "bin").c_str(), 1);
    }
    void TearDown() override {
        // Leaves the temporary tree before it is deleted.
        fs::current_path(savedCwd);
        ::setenv("PATH", savedPath.c_str(), 1);
        fs::remove_all(root);
    }
    void InstallDialog(const std::string& name, const std::string& answer, int status) {
        const fs::path program = root / "bin" / name;
        std::ofstream script(program.string());
        // The script relies on shell built-ins, because PATH offers no other programs. The
        // argument file is overwritten at each run, so it holds the latest call only. The answer
        // sits in single quotes and must not contain one.
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << (root / "args").string()
               << "'\nprintf '%s\\n' '" << answer << "'\nexit " << status << "\n";
        // Closed before it is run: the text must be on disk, and Linux refuses to execute a file
        // that is open for writing.
        script.close();
        fs::permissions(program, fs::perms::owner_all);
    }
    std::vector<std::string> Arguments() const {
        std::vector<std::string> lines;
        // If no dialog ran there is no file, and the list comes back empty.
        std::ifstream in((root / "args").string());
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // Compares whole arguments, so an option must match together with its value.
    static bool Has(const std::vector<std::string>& args, const std::string& value) {
        for (const std::string& a : args) {
            if (a == value) return true;
        }
        return false;
    }
    void* window = reinterpret_cast<void*>(0x1);  // any non-null handle
    fs::path root;
    fs::path savedCwd;
    std::string savedPath;
};

TEST_F(FilePickerDialog, SaveProposesTheDefaultNameInTheMapsFolderAndCreatesIt) {
    InstallDialog("zenity", "/tmp/chosen/arena", 0);
    fs::path path;
    ASSERT_TRUE(infra::adapters::OpenNativeFileDialog(FilePickerKind::SaveMap, window, path));
    EXPECT_EQ(path, fs::path("/tmp/chosen/arena.zmmap")) << "the default extension is added";
    const fs::path maps = fs::current_path() / "maps";
    EXPECT_TRUE(fs::is_directory(maps));
    const std::vector<std::string> args = Arguments();
    EXPECT_TRUE(Has(args, "--save"));
    EXPECT_TRUE(Has(args, "--filename=" + (maps / "ma_map.zmmap").string()));
    EXPECT_TRUE(Has(args, "--title=Enregistrer la map sous"));
    EXPECT_TRUE(Has(args, "--file-filter=Map Zelmoran | *.zmmap"));
}

TEST_F(FilePickerDialog, SaveOfAnExistingMapProposesItsNameInItsFolder) {
    fs::create_directories(root / "mine");
    std::ofstream((root / "mine" / "cave.zmmap").string()) << "x";
    // The answer already ends in the extension, so it must come back as it is, without a second
    // one.
    InstallDialog("zenity", (root / "mine" / "cave.zmmap").string(), 0);
    fs::path path = root / "mine" / "cave.zmmap";
    ASSERT_TRUE(infra::adapters::OpenNativeFileDialog(FilePickerKind::SaveMap, window, path));
    EXPECT_EQ(path, root / "mine" / "cave.zmmap");
    EXPECT_TRUE(Has(Arguments(), "--filename=" + (root / "mine" / "cave.zmmap").string()));
}

TEST_F(FilePickerDialog, OpenKindsIgnoreTheIncomingPathAndUseTheirFilters) {
    struct Case {
        FilePickerKind kind;
        const char* title;
        const char* filter;
    };
    const Case cases[] = {
        {FilePickerKind::ImportImage, "--title=Importer une image", "--file-filter=Images PNG / JPG | *.png *.jpg *.jpeg"},
        {FilePickerKind::OpenMap, "--title=Ouvrir une map Zelmoran", "--file-filter=Zelmoran maps | *.zmmap *.svg"},
        {FilePickerKind::ImportDdnetMap, "--title=Importer une map DDNet", "--file-filter=DDNet maps | *.map"},
    };
    for (const Case& c : cases) {
        // Status 1 is a cancel, so the call returns false and also clears the path it was given.
        InstallDialog("zenity", "", 1);
        fs::path path = "/somewhere/proposed.png";
        EXPECT_FALSE(infra::adapters::OpenNativeFileDialog(c.kind, window, path));
        EXPECT_TRUE(path.empty());
        const std::vector<std::string> args = Arguments();
        EXPECT_TRUE(Has(args, c.title)) << c.title;
        EXPECT_TRUE(Has(args, c.filter)) << c.filter;
        EXPECT_FALSE(Has(args, "--save"));
        // Searches inside each argument, as the proposed name could turn up as part of any option.
        for (const std::string& a : args) EXPECT_EQ(a.find("proposed"), std::string::npos) << a;
    }
}

TEST_F(FilePickerDialog, CancelIsSilentAndAFailurePrintsItsCode) {
    InstallDialog("zenity", "", 1);
    fs::path path;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(infra::adapters::OpenNativeFileDialog(FilePickerKind::OpenMap, window, path));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    // A status other than 0 or 1 is a failure and is printed in hexadecimal: 42 is 0x2a.
    InstallDialog("zenity", "", 42);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(infra::adapters::OpenNativeFileDialog(FilePickerKind::OpenMap, window, path));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Native file dialog failed: 0x2a\n");
    EXPECT_TRUE(path.empty());
}

TEST_F(FilePickerDialog, FallsBackToKdialogThenToNotAvailable) {
    // With zenity absent from PATH, kdialog is the one that gets run.
    InstallDialog("kdialog", "/maps/b.zmmap", 0);
    fs::path path;
    ASSERT_TRUE(infra::adapters::OpenNativeFileDialog(FilePickerKind::OpenMap, window, path));
    EXPECT_EQ(path, fs::path("/maps/b.zmmap"));
    const std::vector<std::string> args = Arguments();
    EXPECT_TRUE(Has(args, "--getopenfilename"));
    // kdialog takes the patterns first and the label after the bar, the reverse of zenity's order.
    EXPECT_TRUE(Has(args, "*.zmmap *.svg|Zelmoran maps"));

    fs::remove(root / "bin" / "kdialog");
    // Starts non-empty to show that the path is cleared even when no dialog program exists.
    path = "x";
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(infra::adapters::OpenNativeFileDialog(FilePickerKind::OpenMap, window, path));
    EXPECT_NE(::testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(path.empty());
}

TEST_F(FilePickerDialog, NoOwnerWindowShowsNothing) {
    // The script would answer with success if it were run, so the missing argument file shows that
    // it never started.
    InstallDialog("zenity", "/maps/c.zmmap", 0);
    fs::path path = "proposal.zmmap";
    EXPECT_FALSE(infra::adapters::OpenNativeFileDialog(FilePickerKind::SaveMap, nullptr, path));
    EXPECT_TRUE(path.empty());
    EXPECT_FALSE(fs::exists(root / "args"));
}

}  // namespace
