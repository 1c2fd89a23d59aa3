// The update runtime's side of an installation: unpacking a release package
// and swapping a handed-over release in at the next start.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include "infra/adapters/updates/package_archive.h"
#include "infra/adapters/updates/update_runtime.h"
#include "tests/build_paths.h"
#include "tests/support/child_program.h"
#include "tests/updates/update_fixtures.h"

namespace {

using namespace update_test;
namespace updates = infra::adapters::updates;

// The entries mix the name forms a package may use: a plain name, a folder entry ahead of the file
// inside it, and a leading "./". The whole is 4608 bytes: four 512-byte headers, three bodies
// padded to 512 and 1024 zero bytes at the end. The damaged case further down keeps 700 of them,
// so it ends inside the padding of the first body.
std::string NewRelease() {
    return Archive({{"sq.version", "2.0\n"},
                    {"assets", "", '5'},
                    {"assets/changelog.json", "{}"},
                    {"./zelmoran", "new program"}});
}

// Every test starts from an installed 1.0 one level below the scratch root. The tests look for
// install.incoming and install.previous beside the installation, so those siblings also fall
// inside the folder that is removed afterwards.
class UpdateRuntime : public ::testing::Test {
protected:
    Scratch scratch{"update_runtime"};
    // Must stay below scratch: members are initialised in declaration order and this one reads
    // scratch.root.
    fs::path install = scratch.root / "install";

    void SetUp() override {
        WriteWhole(install / "sq.version", "1.0\n");
        WriteWhole(install / "zelmoran", "old program");
        // No release built here contains this file, so its presence tells a kept folder from a
        // replaced one, and its absence tells a replaced folder from one merely written over.
        WriteWhole(install / "old-only.txt", "left behind by 1.0");
    }
    // Stages `package` and records it as handed over by a client that has exited.
    updates::UpdateAsset Stage(const std::string& package, const std::string& announcedHash = "") {
        updates::UpdateAsset asset;
        asset.fileName = "Zelmoran-2.0-full.nupkg";
        asset.version = "2.0";
        asset.size = package.size();
        // An empty announcedHash means the true hash of the package. Any other text goes into the
        // marker as it is, which makes intact bytes look altered.
        asset.sha256 = announcedHash.empty() ? Sha256Hex(package) : announcedHash;
        WriteWhole(install / "packages" / asset.fileName, package);
        // The pid belongs to a process that is already gone, so a test that wants a running client
        // has to rewrite this marker after staging.
        const json marker = {{"package", asset.fileName}, {"sha256", asset.sha256}, {"size", asset.size},
                             {"version", asset.version},  {"pid", ExitedProcess()}, {"started", ""}};
        WriteWhole(install / "packages" / "pending-update.json", marker.dump());
        return asset;
    }
    // The child leaves through _exit, so it runs none of the exit handlers and flushes none of the
    // buffers copied from the test program. The waitpid matters too: an unreaped child keeps its
    // pid as a zombie and could still look alive.
    static long ExitedProcess() {
        const pid_t child = fork();
        if (child == 0) _exit(0);
        waitpid(child, nullptr, 0);
        return child;
    }
    // Holds after a refusal as well as after a wait: the 1.0 files are untouched and no
    // half-unpacked folder is left beside them.
    void ExpectOldInstallation() {
        EXPECT_EQ(ReadWhole(install / "sq.version"), "1.0\n");
        EXPECT_EQ(ReadWhole(install / "old-only.txt"), "left behind by 1.0");
        EXPECT_FALSE(fs::exists(scratch.root / "install.incoming"));
    }
};

TEST_F(UpdateRuntime, AHandedOverReleaseReplacesTheInstalledFolder) {
    Stage(NewRelease());
    std::string message;
    ASSERT_EQ(updates::ApplyPendingUpdate(install, message), updates::ApplyResult::Applied) << message;
    EXPECT_EQ(ReadWhole(install / "sq.version"), "2.0\n");
    EXPECT_EQ(ReadWhole(install / "zelmoran"), "new program");
    EXPECT_EQ(ReadWhole(install / "assets" / "changelog.json"), "{}");
    EXPECT_FALSE(fs::exists(install / "old-only.txt"));
    // The package and its marker lay inside the replaced folder and went with it, which is why the
    // second call below finds nothing.
    EXPECT_FALSE(fs::exists(install / "packages"));
    EXPECT_FALSE(fs::exists(scratch.root / "install.previous"));
    // The file holds "2.0\n" and the answer is "2.0", so the line end is not part of the version.
    EXPECT_EQ(updates::InstalledVersion(install), "2.0");
    // Nothing is left to apply at the start after.
    EXPECT_EQ(updates::ApplyPendingUpdate(install, message), updates::ApplyResult::Nothing);
}

// An archive made from inside the program folder starts with the folder
// itself, "./", as the usual archiver lists it.
TEST_F(UpdateRuntime, AReleaseArchivedFromInsideItsFolderIsApplied) {
    // The first entry names the program folder itself and has nothing left once "./" is taken off.
    // It has to be accepted, unlike the path that climbs out in the next test.
    Stage(Archive({{"./", "", '5'},
                   {"./assets/", "", '5'},
                   {"./assets/changelog.json", "{}"},
                   {"./sq.version", "2.0\n"},
                   {"./zelmoran", "new program"}}));
    std::string message;
    ASSERT_EQ(updates::ApplyPendingUpdate(install, message), updates::ApplyResult::Applied) << message;
    EXPECT_EQ(ReadWhole(install / "sq.version"), "2.0\n");
    EXPECT_EQ(ReadWhole(install / "assets" / "changelog.json"), "{}");
    EXPECT_EQ(ReadWhole(install / "zelmoran"), "new program");
}

TEST_F(UpdateRuntime, AReleaseThatFailsACheckKeepsTheOldFolder) {
    struct Case {
        const char* what;
        std::string package;
        std::string announcedHash;
    };
    // Apart from the first case the announced hash is left empty and therefore matches, so the
    // refusal has to come from the archive's content and not from the hash check.
    const std::vector<Case> cases = {
        {"bytes changed after the download", NewRelease(), Sha256Hex("something else")},
        {"an absolute path", Archive({{"sq.version", "2.0"}, {"/tmp/zm_update_escape", "x"}}), ""},
        {"a step out of the folder", Archive({{"sq.version", "2.0"}, {"assets/../../escape", "x"}}), ""},
        {"a symbolic link", Archive({{"sq.version", "2.0"}, {"link", "", '2', "/etc"}}), ""},
        {"a hard link", Archive({{"sq.version", "2.0"}, {"link", "", '1', "sq.version"}}), ""},
        {"no version file", Archive({{"zelmoran", "new program"}}), ""},
        {"a damaged archive", NewRelease().substr(0, 700), ""},
        {"a name given twice", Archive({{"sq.version", "2.0"}, {"sq.version", "3.0"}}), ""},
    };
    for (const Case& c : cases) {
        // Stages afresh in each round, because the refusal in the round before deleted the package
        // and left nothing to apply.
        Stage(c.package, c.announcedHash);
        std::string message;
        EXPECT_EQ(updates::ApplyPendingUpdate(install, message), updates::ApplyResult::Failed) << c.what;
        EXPECT_FALSE(message.empty()) << c.what;
        ExpectOldInstallation();
        // The refused package is deleted and never offered again.
        EXPECT_FALSE(fs::exists(install / "packages" / "Zelmoran-2.0-full.nupkg")) << c.what;
        EXPECT_EQ(updates::ApplyPendingUpdate(install, message), updates::ApplyResult::Nothing) << c.what;
    }
    EXPECT_FALSE(fs::exists("/tmp/zm_update_escape"));
    // "assets/../../escape" goes down one folder and up two, which from a folder beside the
    // installation ends at the scratch root.
    EXPECT_FALSE(fs::exists(scratch.root / "escape"));
}

TEST_F(UpdateRuntime, TheReleaseWaitsWhileTheHandingOverClientRuns) {
    const updates::UpdateAsset asset = Stage(NewRelease());
    const pid_t child = fork();
    if (child == 0) {
        // Blocks until a signal arrives, so the child stays alive for as long as the test needs a
        // running client.
        pause();
        _exit(0);
    }
    json marker = json::parse(ReadWhole(install / "packages" / "pending-update.json"));
    marker["pid"] = child;
    WriteWhole(install / "packages" / "pending-update.json", marker.dump());
    std::string message;
    updates::ApplyOptions options;
    // A zero wait makes the call answer at once instead of giving the client time to exit.
    options.exitWait = std::chrono::milliseconds(0);
    EXPECT_EQ(updates::ApplyPendingUpdate(install, message, options), updates::ApplyResult::Waiting);
    ExpectOldInstallation();
    kill(child, SIGKILL);
    // Reaps the killed child so that its pid no longer exists when the update is tried again. That
    // second try succeeds without new staging, so Waiting must leave package and marker in place.
    waitpid(child, nullptr, 0);
    EXPECT_EQ(updates::ApplyPendingUpdate(install, message, options), updates::ApplyResult::Applied) << message;
}

TEST_F(UpdateRuntime, OnlyANewerFullReleaseCounts) {
    EXPECT_TRUE(updates::NewerVersion("0.4.303", "0.4.302"));
    // Parts compare as numbers: 10 is above 9, though as text "0.10.0" sorts before "0.9.9". An
    // empty installed version counts as older, and a candidate that is no number is not newer.
    EXPECT_TRUE(updates::NewerVersion("0.10.0", "0.9.9"));
    EXPECT_TRUE(updates::NewerVersion("1.0", ""));
    EXPECT_FALSE(updates::NewerVersion("0.4.302", "0.4.302"));
    EXPECT_FALSE(updates::NewerVersion("0.4.301", "0.4.302"));
    EXPECT_FALSE(updates::NewerVersion("beta", "0.4.302"));
}

struct StartRun {
    // Stays -1 when the child could not be started or was ended by a signal, so it cannot be
    // mistaken for a real exit code.
    int code = -1;
    std::string out;
    std::string err;
};

// Starts the installed program from another folder, as a desktop shortcut would.
StartRun StartInstalled(const fs::path& program, const fs::path& from, const std::string& argument) {
    const fs::path out = from / "start.out";
    const fs::path err = from / "start.err";
    zm_test::ChildLaunch launch;
    launch.argv = {program.string(), argument};
    launch.folder = from;
    launch.out = zm_test::NewFileStream(out);
    launch.err = zm_test::NewFileStream(err);
    const pid_t child = zm_test::StartChild(launch).pid;
    StartRun run;
    int status = 0;
    // The output files are read after this wait, when the child has finished writing them.
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) run.code = WEXITSTATUS(status);
    run.out = ReadWhole(out);
    run.err = ReadWhole(err);
    return run;
}

TEST_F(UpdateRuntime, TheNextStartSwapsTheReleaseInAndRunsItsProgram) {
    // The probe stands in for the installed program. The release carries a shell script under the
    // same name, so the output shows which of the two ran.
    fs::copy_file(fs::path(ZM_BINARY_DIR) / "tests" / "update_start_probe", install / "probe");
    const std::string script = "#!/bin/sh\necho \"new release in $(pwd) with $*\"\n";
    // Mode 0755 has to survive unpacking, or the script could not be executed after the swap.
    const std::string release = Archive({{"sq.version", "2.0\n"}, {"probe", script, '0', {}, 0755}});

    Stage(release, Sha256Hex("not the staged bytes"));
    const StartRun refused = StartInstalled(install / "probe", scratch.root, "--first");
    // With a wrong hash the start goes on with the old program: exit code 3 comes from the probe,
    // whereas the script ends with 0.
    EXPECT_EQ(refused.code, 3) << refused.err;
    EXPECT_EQ(refused.out, "old program in " + install.string() + "\n");
    EXPECT_NE(refused.err.find("failed its check"), std::string::npos) << refused.err;
    EXPECT_EQ(updates::InstalledVersion(install), "1.0");

    Stage(release);
    const StartRun applied = StartInstalled(install / "probe", scratch.root, "--second");
    EXPECT_EQ(applied.code, 0) << applied.err;
    // The script reports the install folder although the start came from the scratch root, and it
    // still receives the caller's argument.
    EXPECT_EQ(applied.out, "new release in " + install.string() + " with --second\n");
    EXPECT_NE(applied.err.find("release 2.0 installed"), std::string::npos) << applied.err;
    EXPECT_EQ(updates::InstalledVersion(install), "2.0");
    EXPECT_FALSE(fs::exists(install / "old-only.txt"));
}

}  // namespace
