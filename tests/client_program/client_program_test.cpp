// The built client program, run as a player would from a console.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/build_paths.h"
#include "tests/support/child_program.h"

namespace {

namespace fs = std::filesystem;

// The code stays -1 unless the child exits by itself, so a program that does not start or is ended
// by a signal matches none of the expected codes 0, 1 and 2.
struct ProgramRun {
    int code = -1;
    std::string out;
    std::string err;
};

// Gives an empty string when the file cannot be opened, so a missing output file reads the same as
// a program that printed nothing.
std::string ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each test gets a scratch folder named after the test process, so test processes running side by
// side do not share one. It is emptied before use as well as after, because a run that was cut
// short may have left a folder under the same process id.
class ClientProgram : public ::testing::Test {
protected:
    void SetUp() override {
        scratch = fs::temp_directory_path() / ("zm_client_program_" + std::to_string(::getpid()));
        fs::remove_all(scratch);
        fs::create_directories(scratch / "appdata");
    }
    void TearDown() override { fs::remove_all(scratch); }

    // Runs the program in `folder` with APPDATA in the scratch folder.
    ProgramRun Run(const std::vector<std::string>& args, const fs::path& folder = ZM_SOURCE_DIR,
                   const fs::path& program = BuiltProgram()) {
        std::vector<std::string> argv{program.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        // The environment is put together from nothing rather than inherited: APPDATA points into
        // the scratch folder, and the four names below are copied only when set. DISPLAY is not
        // among them, and the version test counts on that for its ordinary starts to fail. A
        // variable the program comes to need has to be added to the list.
        std::vector<std::string> envp{"APPDATA=" + (scratch / "appdata").string()};
        for (const char* keep : {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
            if (const char* value = std::getenv(keep)) envp.push_back(std::string(keep) + "=" + value);
        }
        const fs::path out = scratch / "out";
        const fs::path err = scratch / "err";
        zm_test::ChildLaunch launch;
        launch.argv = std::move(argv);
        launch.environment = std::move(envp);
        launch.folder = folder;
        launch.out = zm_test::NewFileStream(out);
        launch.err = zm_test::NewFileStream(err);
        const pid_t pid = zm_test::StartChild(launch).pid;
        ProgramRun run;
        int status = 0;
        // Waiting comes before the two files are read, so they hold the program's whole output.
        if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.code = WEXITSTATUS(status);
        run.out = ReadWhole(out);
        run.err = ReadWhole(err);
        return run;
    }
    static fs::path BuiltProgram() { return fs::path(ZM_BINARY_DIR) / "client" / "zelmoran"; }
    // An installed copy with an empty "assets/": the program finds its data
    // beside itself, and nothing of the build's.
    fs::path EmptyInstallation() {
        const fs::path folder = scratch / "install";
        fs::create_directories(folder / "assets");
        const fs::path program = folder / "zelmoran";
        std::error_code error;
        // The error_code overload reports a failure instead of throwing. Hard links cannot cross
        // filesystems, so a temporary folder on another one than the build ends in the copy below.
        fs::create_hard_link(BuiltProgram(), program, error);
        if (error) fs::copy_file(BuiltProgram(), program, fs::copy_options::overwrite_existing);
        return program;
    }
    fs::path scratch;
};

// A graphics option is taken out together with its value before the arguments are counted:
// "--graphics-api vulkan --version" leaves one argument and prints the version, while "--version
// extra" leaves two and does not.
TEST_F(ClientProgram, VersionCountsOnlyWhenItIsTheOneArgumentLeft) {
    struct Case {
        std::vector<std::string> args;
        bool version;
    };
    const Case cases[] = {
        {{"--version"}, true},
        {{"--graphics-api", "vulkan", "--version"}, true},
        {{"--version", "--graphics-api=opengl"}, true},
        {{"--version", "extra"}, false},
        {{"--versions"}, false},
    };
    for (const Case& c : cases) {
        const ProgramRun run = Run(c.args);
        if (c.version) {
            EXPECT_EQ(run.code, 0) << c.args[0];
            EXPECT_EQ(run.out, "0.4.302\n");
        } else {
            // The ordinary start follows, and without a display its window cannot open.
            EXPECT_NE(run.out, "0.4.302\n");
            EXPECT_EQ(run.code, 1);
            EXPECT_NE(run.err.find("Graphics: OpenGL could not create the window.\n"), std::string::npos) << run.err;
        }
    }
}

TEST_F(ClientProgram, AGraphicsOptionWithoutValueIsReportedAndIgnored) {
    // The option stands last, so no value follows it. It is still taken out, which leaves
    // --version alone, and the run succeeds with the complaint on the error stream only.
    const ProgramRun run = Run({"--version", "--graphics-api"});
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.out, "0.4.302\n");
    EXPECT_EQ(run.err, "Graphics: --graphics-api needs opengl, direct3d11 or vulkan.\n");
}

TEST_F(ClientProgram, TheTutorialCheckPassesOnTheShippedCourseAndFailsWithoutIt) {
    const ProgramRun shipped = Run({"--check-tutorial"});
    EXPECT_EQ(shipped.code, 0) << shipped.err;
    EXPECT_EQ(shipped.out, "Tutorial startup: production ports, 5 chapters and playable map OK.\n");

    // A build's program finds the course from any folder.
    fs::create_directories(scratch / "empty");
    const ProgramRun elsewhere = Run({"--check-tutorial"}, scratch / "empty");
    EXPECT_EQ(elsewhere.code, 0) << elsewhere.err;
    EXPECT_EQ(elsewhere.out, shipped.out);

    // Both the working folder and the program's own folder are without a course here, so there is
    // nowhere left to find one.
    const ProgramRun missing = Run({"--check-tutorial"}, scratch / "empty", EmptyInstallation());
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(missing.out, "");
    // Finding the prefix at position 0 means the message starts with it; the rest of the text is
    // left open.
    EXPECT_EQ(missing.err.rfind("Tutorial startup: ", 0), 0u) << missing.err;
    EXPECT_FALSE(fs::exists(scratch / "empty" / "zelmoran")) << "the check writes nothing";
}

// The release-notes and update commands of the same program.
class UpdateCommands : public ClientProgram {};

// The expected line holds the version and the number of entries, so a release that changes either
// has to change this text too.
TEST_F(UpdateCommands, TheChangelogCheckCountsTheShippedNotes) {
    const ProgramRun shipped = Run({"--check-changelog"});
    EXPECT_EQ(shipped.code, 0) << shipped.err;
    EXPECT_EQ(shipped.out, "Menu version: 0.4.302; 3 changelog entries.\n");

    fs::create_directories(scratch / "empty");
    const ProgramRun missing = Run({"--check-changelog"}, scratch / "empty", EmptyInstallation());
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "This installation has no release notes.\n");
}

TEST_F(UpdateCommands, AnUpdateCheckOutsideAnInstallationTimesOut) {
    const ProgramRun run = Run({"--check-updates"});
    // Code 2 keeps a timeout apart from the 1 that the failed checks above return.
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Update check timeout (use a packaged installation).\n");
    EXPECT_FALSE(fs::exists(scratch / "appdata" / "zelmoran" / "release-revision.txt"));
}

}  // namespace
