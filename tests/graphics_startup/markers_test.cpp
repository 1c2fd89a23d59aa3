// The start-pending marker against real processes, and the probe behind its
// own marker: a probe runs once per API and process, and a marker left by a
// probe that never returned keeps the driver from being touched again.
#include "infra/rhi/graphics_startup.h"
#include "infra/rhi/native_graphics.h"
#include "tests/graphics_startup/startup_support.h"
#include "tests/support/acting_as.h"
#include "tests/support/file_log_lines.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// posix_spawnp takes the child's environment as an argument, and POSIX leaves it to the program to
// declare this variable. It has to stand outside the namespace, or it would name a different
// variable from the C library's.
extern char **environ;

namespace zm_test {
namespace {

using application::client::GraphicsApi;

// Makes the folder first, since a test may write a marker before anything else has created it.
// Binary mode keeps "\r\n" and damaged bytes exactly as given, and the stream is closed on return.
void WriteText(const std::filesystem::path &path, const std::string &text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Gives the process start time, which is field 22 of the stat line. Field 2 is the program name in
// parentheses and may itself hold spaces or parentheses, so counting starts behind the last ')'.
// Skipping two characters passes ") " and lands on field 3.
std::string StartTimeOf(pid_t pid) {
    const std::string stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    // Reads fields 3 to 22, twenty in all, and keeps the last one read.
    for (int i = 3; i <= 22 && fields >> field; i++) {
    }
    return field;
}

// A `sleep` that the test ends itself.
class Sleeper {
public:
    Sleeper() {
        char program[] = "sleep";
        char seconds[] = "600";
        char *argv[] = {program, seconds, nullptr};
        // posix_spawnp returns an error number instead of setting errno. On failure the pid stays
        // -1, which Kill must never pass on: kill with -1 signals every process the user is
        // allowed to signal.
        if (posix_spawnp(&pid_, "sleep", nullptr, nullptr, argv, environ) != 0) pid_ = -1;
    }
    // The order matters: reaping a child that was not killed would block until its 600 seconds are
    // over.
    ~Sleeper() {
        Kill();
        Reap();
    }
    pid_t pid() const { return pid_; }
    void Kill() {
        // Sends the signal once at most. After Reap the system may give the same pid to another
        // process, which a second signal would hit.
        if (pid_ > 0 && !killed_) kill(pid_, SIGKILL);
        killed_ = true;
    }
    // Waits until the killed child has become a zombie, without reaping it.
    void AwaitEnd() {
        siginfo_t info{};
        // WNOWAIT leaves the child waitable, so it remains a zombie and Reap can still collect it
        // later.
        waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT);
    }
    void Reap() {
        if (pid_ > 0 && !reaped_) waitpid(pid_, nullptr, 0);
        reaped_ = true;
    }

private:
    pid_t pid_ = -1;
    bool killed_ = false;
    bool reaped_ = false;
};

// Confirm is given no path, so it works from what Mark remembered in this process. The second half
// of the test depends on that memory being cleared by the first Confirm.
TEST(GraphicsStartupMarker, MarkWritesApiPidAndStartTimeAndConfirmDeletesItOnce) {
    PrivateAppData appData;
    const std::filesystem::path path = infra::GraphicsStartPendingPath();
    EXPECT_EQ(path, appData.Folder() / "graphics-start.pending");

    infra::MarkGraphicsStartPending(path, GraphicsApi::Vulkan);
    // The start time stands beside the pid because pids are reused, and the newline shows that the
    // line was written to its end.
    EXPECT_EQ(ReadText(path), "vulkan " + std::to_string(getpid()) + " " + StartTimeOf(getpid()) + "\n");
    infra::ConfirmGraphicsStart();
    EXPECT_FALSE(std::filesystem::exists(path));

    // Once confirmed, the process forgets the marker: one written again by
    // hand with its own pid stays.
    WriteText(path, "vulkan " + std::to_string(getpid()) + "\n");
    infra::ConfirmGraphicsStart();
    EXPECT_TRUE(std::filesystem::exists(path));
}

// Confirm has to look at what the file says now, not only at the remembered path: the marker was
// this process's own and then came to name another. Since that other process is still running,
// taking the marker must fail as well and leave the file.
TEST(GraphicsStartupMarker, ConfirmKeepsAMarkerRewrittenByAnotherLiveProcess) {
    PrivateAppData appData;
    Sleeper other;
    ASSERT_GT(other.pid(), 0);
    const std::filesystem::path path = infra::GraphicsStartPendingPath();
    infra::MarkGraphicsStartPending(path, GraphicsApi::Direct3D11);
    WriteText(path, "vulkan " + std::to_string(other.pid()) + "\n");
    infra::ConfirmGraphicsStart();
    EXPECT_TRUE(std::filesystem::exists(path));
    GraphicsApi api = GraphicsApi::OpenGL;
    EXPECT_FALSE(infra::TakeUnconfirmedGraphicsStart(path, api));
    EXPECT_TRUE(std::filesystem::exists(path));
}

TEST(GraphicsStartupMarker, AMarkerThatCouldNotBeWrittenIsNotRemembered) {
    PrivateAppData appData;
    // A file where the per-user folder should be: nothing can be written under it.
    WriteText(appData.Folder(), "not a folder");
    const std::filesystem::path path = infra::GraphicsStartPendingPath();
    // The write fails here without an error reaching the caller. Had the path been remembered all
    // the same, the Confirm below would delete the marker written by hand, which carries this
    // process's pid.
    infra::MarkGraphicsStartPending(path, GraphicsApi::Vulkan);
    // The file has to make way first, or WriteText could not create the folder of that name.
    std::filesystem::remove(appData.Folder());
    WriteText(path, "vulkan " + std::to_string(getpid()) + "\n");
    infra::ConfirmGraphicsStart();
    EXPECT_TRUE(std::filesystem::exists(path));
}

TEST(GraphicsStartupMarker, TakesOnlyMarkersOfProcessesThatNoLongerRun) {
    PrivateAppData appData;
    const std::filesystem::path path = infra::GraphicsStartPendingPath();
    Sleeper running;
    Sleeper killed;
    Sleeper zombie;
    ASSERT_GT(running.pid(), 0);
    ASSERT_GT(killed.pid(), 0);
    ASSERT_GT(zombie.pid(), 0);
    // All start times are read while the three children are alive, because a reaped process has no
    // entry in /proc any more.
    const std::string runningStart = StartTimeOf(running.pid());
    const std::string killedMark = "vulkan " + std::to_string(killed.pid()) + " " + StartTimeOf(killed.pid()) + "\n";
    const std::string zombieMark = "vulkan " + std::to_string(zombie.pid()) + " " + StartTimeOf(zombie.pid()) + "\n";
    killed.Kill();
    killed.Reap();
    zombie.Kill();
    // Ensures that the child has really ended before the marker is judged. It is left unreaped, so
    // its pid still exists though nothing runs under it.
    zombie.AwaitEnd();

    // Taken and deleted are separate, because a marker can be removed without counting as an
    // unfinished start: a damaged API name is deleted, but the result is false and the API stays
    // as it was.
    struct Case {
        const char *name;
        std::string text;
        bool taken;  // the result and whether the file went
        bool deleted;
        GraphicsApi api;
        std::string line = {};  // what the log says about the file, when anything
    };
    const std::string running_pid = std::to_string(running.pid());
    // A marker holds only while its writer runs, and a start time, if present, must match too: the
    // running pid with start time 1 counts as gone. This process's own pid does not protect a
    // marker either. The same running pid without the final newline is taken, because a line cut
    // short may have lost digits.
    const Case cases[] = {
        {"a running process", "vulkan " + running_pid + " " + runningStart + "\n", false, false, GraphicsApi::OpenGL},
        {"a running process, pid only", "direct3d11 " + running_pid + "\r\n", false, false, GraphicsApi::OpenGL},
        {"a reused pid with another start time", "vulkan " + running_pid + " 1\n", true, true, GraphicsApi::Vulkan},
        {"a killed process", killedMark, true, true, GraphicsApi::Vulkan},
        {"an ended process not yet reaped", zombieMark, true, true, GraphicsApi::Vulkan},
        {"no pid", "D3D11\n", true, true, GraphicsApi::Direct3D11},
        {"pid 0", "vulkan 0\n", true, true, GraphicsApi::Vulkan},
        {"this process", "vulkan " + std::to_string(getpid()) + "\n", true, true, GraphicsApi::Vulkan},
        {"a damaged API", "v\xf5lkan 0\n", false, true, GraphicsApi::OpenGL,
         "it names no graphics API (opengl, direct3d11, vulkan); it is removed"},
        {"empty", "", false, false, GraphicsApi::OpenGL, "it names no graphics API; it is left as it is"},
        // The writer's line whole or nothing: a damaged number names no
        // process, so the marker counts as a start that never finished.
        {"cut inside the pid", "vulkan " + running_pid, true, true, GraphicsApi::Vulkan,
         "it is cut short; it is removed"},
        {"a pid's digit flipped", "vulkan " + running_pid + "\xb1\n", true, true, GraphicsApi::Vulkan,
         "its process number cannot be read; it is removed"},
        {"a start time's digit flipped", "vulkan " + running_pid + " " + runningStart + "\xb1\n", true, true,
         GraphicsApi::Vulkan, "its process start time cannot be read; it is removed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew each time, since some cases leave the file in place and others delete it.
        WriteText(path, c.text);
        FileLogLines lines;
        GraphicsApi api = GraphicsApi::OpenGL;
        EXPECT_EQ(infra::TakeUnconfirmedGraphicsStart(path, api), c.taken);
        EXPECT_EQ(api, c.api);
        EXPECT_EQ(std::filesystem::exists(path), !c.deleted);
        const std::vector<std::string> logged = lines.Take();
        if (c.line.empty()) {
            // The message is built only when the expectation fails, so front() is never called on
            // an empty list.
            EXPECT_TRUE(logged.empty()) << logged.front();
        } else {
            ASSERT_EQ(logged.size(), 1u);
            EXPECT_EQ(logged[0], "FILES: cannot read " + path.string() + ": " + c.line);
        }
    }
    std::filesystem::remove(path);
    GraphicsApi api = GraphicsApi::OpenGL;
    // With no file at all the answer is simply false.
    EXPECT_FALSE(infra::TakeUnconfirmedGraphicsStart(path, api));
}

// A marker its owner may not read is named with the reason every per-user
// file gives, and counts as no marker.
TEST(GraphicsStartupMarker, AMarkerItsOwnerMayNotReadIsNamedAndLeft) {
    // The user to act as when the tests run as root, because root can read a file whatever its
    // mode says.
    constexpr uid_t kPlayer = 65534;
    PrivateAppData appData;
    const std::filesystem::path path = infra::GraphicsStartPendingPath();
    WriteText(path, "vulkan 0\n");
    // The folders change owner along with the file, so the other user can reach the marker and is
    // stopped by the file's own mode alone. Without root there is nothing to hand over, as the
    // files already belong to the caller.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(appData.temp.path().c_str(), kPlayer, kPlayer), 0);
        ASSERT_EQ(::chown(appData.Folder().c_str(), kPlayer, kPlayer), 0);
        ASSERT_EQ(::chown(path.c_str(), kPlayer, kPlayer), 0);
    }
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    FileLogLines lines;
    GraphicsApi api = GraphicsApi::OpenGL;
    {
        // Confined to this block, so the checks and the cleanup after it run under the first
        // identity again.
        const ActingAs acting(kPlayer);
        EXPECT_FALSE(infra::TakeUnconfirmedGraphicsStart(path, api));
    }
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(lines.Take(), std::vector<std::string>{"FILES: cannot read " + path.string() +
                                                     ": its permissions do not let its owner read it; it is left as it is"});
}

// Each API is probed at most once per process, so each test owns one API.
int d3d11Probes = 0;
// The probe receives nothing but the text to fill in, so the test and the probe share these
// variables instead.
bool d3d11MarkerDuringProbe = false;
std::filesystem::path d3d11Marker;

bool CountingDirect3D11Probe(std::string &text) {
    d3d11Probes++;
    // Read from inside the probe, the only moment at which the marker is expected to exist.
    d3d11MarkerDuringProbe = ReadText(d3d11Marker) == "direct3d11\n";
    text = "no hardware Direct3D adapter";
    return false;
}

TEST(GraphicsStartupProbe, ProbesOnceBehindAMarkerThatExistsOnlyWhileProbing) {
    PrivateAppData appData;
    d3d11Marker = appData.Folder() / "graphics-probe-direct3d11.pending";
    infra::rhi::SetApiProbe(infra::rhi::GraphicsApi::Direct3D11, CountingDirect3D11Probe);

    // OpenGL and a number that names no API are both answered without a probe, so the count is
    // still 0. The null argument shows that the reason is optional.
    EXPECT_TRUE(infra::GraphicsApiAvailable(GraphicsApi::OpenGL, nullptr));
    EXPECT_FALSE(infra::GraphicsApiAvailable(static_cast<GraphicsApi>(3), nullptr));
    EXPECT_EQ(d3d11Probes, 0);

    std::string reason;
    EXPECT_FALSE(infra::GraphicsApiAvailable(GraphicsApi::Direct3D11, &reason));
    EXPECT_EQ(reason, "no hardware Direct3D adapter");
    EXPECT_TRUE(d3d11MarkerDuringProbe);
    // The marker goes as soon as the probe returns, even with a refusal: it records a probe that
    // did not come back, not one that said no.
    EXPECT_FALSE(std::filesystem::exists(d3d11Marker));

    std::string again;
    // The answer and its reason now come from memory, so the count stays at 1.
    EXPECT_FALSE(infra::GraphicsApiAvailable(GraphicsApi::Direct3D11, &again));
    EXPECT_FALSE(infra::GraphicsApiAvailable(GraphicsApi::Direct3D11, nullptr));
    EXPECT_EQ(again, reason);
    EXPECT_EQ(d3d11Probes, 1);
    infra::rhi::SetApiProbe(infra::rhi::GraphicsApi::Direct3D11, nullptr);
}

// The probe would answer true, so a refusal in the test below can only come from the marker.
int vulkanProbes = 0;
bool CountingVulkanProbe(std::string &text) {
    vulkanProbes++;
    text = "probed";
    return true;
}

TEST(GraphicsStartupProbe, AProbeThatNeverReturnedKeepsTheDriverUntouched) {
    PrivateAppData appData;
    const std::filesystem::path marker = appData.Folder() / "graphics-probe-vulkan.pending";
    // Stands for a marker left by an earlier run. It must be there before the first question about
    // Vulkan, because that answer is kept.
    WriteText(marker, "vulkan\n");
    infra::rhi::SetApiProbe(infra::rhi::GraphicsApi::Vulkan, CountingVulkanProbe);

    std::string reason;
    EXPECT_FALSE(infra::GraphicsApiAvailable(GraphicsApi::Vulkan, &reason));
    EXPECT_EQ(reason, "an earlier probe of Vulkan never returned (driver crash or hang); delete " + marker.string() +
                          " to probe it again");
    EXPECT_EQ(vulkanProbes, 0);
    // Left in place so that the next process refuses too; the reason text tells the user which
    // file to delete.
    EXPECT_TRUE(std::filesystem::exists(marker));

    // The answer holds for the rest of the process, even once the file is gone.
    std::filesystem::remove(marker);
    EXPECT_FALSE(infra::GraphicsApiAvailable(GraphicsApi::Vulkan, nullptr));
    EXPECT_EQ(vulkanProbes, 0);

    // The API already selected needs no probe.
    infra::SelectGraphicsApi(GraphicsApi::Vulkan);
    EXPECT_EQ(infra::ActiveGraphicsApi(), GraphicsApi::Vulkan);
    // True although the remembered answer is still a refusal: being the active API is checked
    // ahead of it.
    EXPECT_TRUE(infra::GraphicsApiAvailable(GraphicsApi::Vulkan, nullptr));
    // The selection is process-wide, so OpenGL is put back for the tests that follow.
    infra::SelectGraphicsApi(GraphicsApi::OpenGL);
    EXPECT_EQ(infra::ActiveGraphicsApi(), GraphicsApi::OpenGL);
    EXPECT_EQ(vulkanProbes, 0);
    infra::rhi::SetApiProbe(infra::rhi::GraphicsApi::Vulkan, nullptr);
}

}  // namespace
}  // namespace zm_test
