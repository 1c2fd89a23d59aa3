// The relaunched client's command line, and a real relaunch of a small
// program that records what its new run received.
#include "infra/rhi/relaunch.h"
#include "tests/build_paths.h"
#include "tests/graphics_startup/startup_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace zm_test {
namespace {

using application::client::GraphicsApi;
using Arguments = std::vector<std::string>;

TEST(GraphicsStartupRelaunch, DropTheOptionAndAppendTheGivenApi) {
    const GraphicsApi vulkan = GraphicsApi::Vulkan;
    const GraphicsApi outOfRange = static_cast<GraphicsApi>(7);
    // A following argument counts as the option's value unless it opens another option:
    // "--safe-menu" stays, while "-" is dropped along with the option. Sharing the option's first
    // letters is not enough to match, so "--graphics-apix" is kept. A null api appends nothing.
    const struct {
        const char *name;
        Arguments arguments;
        const GraphicsApi *api;
        Arguments expected;
    } cases[] = {
        {"nothing", {}, nullptr, {}},
        {"option and value", {"--graphics-api", "vulkan", "--x"}, nullptr, {"--x"}},
        {"before another option", {"--graphics-api", "--safe-menu"}, nullptr, {"--safe-menu"}},
        {"last argument", {"a", "--graphics-api"}, nullptr, {"a"}},
        {"one-character next argument goes with it", {"--graphics-api", "-", "b"}, nullptr, {"b"}},
        {"joined, API appended at the end", {"--graphics-api=d3d11", "a"}, &vulkan, {"a", "--graphics-api", "vulkan"}},
        {"other continuation stays", {"--graphics-apix", "", "a b"}, nullptr, {"--graphics-apix", "", "a b"}},
        {"unknown API written as opengl", {}, &outOfRange, {"--graphics-api", "opengl"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(infra::RelaunchArguments(c.arguments, c.api), c.expected);
    }
}

struct Record {
    Arguments arguments;
    int pid = 0;
    std::string variable;
    std::string usr1;
    std::vector<std::string> descriptors;
};

// Turns the recorder's lines back into fields by prefix. The space belongs to the prefix, so an
// empty argument, written as "arg " alone, comes back as an empty string and is not lost. Empty
// text gives a Record with its defaults, pid 0 and no arguments.
Record ParseRecord(const std::string &text) {
    Record record;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        start = end == std::string::npos ? text.size() : end + 1;
        if (line.rfind("arg ", 0) == 0) record.arguments.push_back(line.substr(4));
        else if (line.rfind("pid ", 0) == 0) record.pid = std::stoi(line.substr(4));
        else if (line.rfind("env ", 0) == 0) record.variable = line.substr(4);
        else if (line.rfind("usr1 ", 0) == 0) record.usr1 = line.substr(5);
        else if (line.rfind("fd ", 0) == 0) record.descriptors.push_back(line.substr(3));
    }
    return record;
}

const std::string kRecorder = ZM_BINARY_DIR "/tests/relaunch_recorder";

// The new run takes the process's place: whatever waits on the game (a
// launcher, a script) goes on waiting on the same process id, and gets the
// new run's exit code.
TEST(GraphicsStartupRelaunch, TheNewRunReplacesTheProcessWithTheArgumentsTheApiAndOnlyTheStandardStreams) {
    TempDir temp;
    const std::string recordPath = (temp.path() / "record").string();
    // ZM_RELAUNCH_STAGE without a value removes the variable, so the program starts in its first
    // stage and relaunches. The API variable says vulkan and the relaunch asks for opengl, which
    // makes a leftover value visible.
    const ProgramRun run = RunProgram(
        {kRecorder, "--graphics-api", "vulkan", "--safe-menu", "", "a b", "--graphics-api=gl", "--graphics-apix",
         "--graphics-api"},
        {"ZELMORAN_GRAPHICS_API=vulkan", "ZM_RELAUNCH_RECORD=" + recordPath, "ZM_RELAUNCH_API=opengl",
         "ZM_RELAUNCH_STAGE"});
    EXPECT_EQ(run.status, 0) << run.output;
    // What the first run printed and had not yet written out is not lost.
    EXPECT_EQ(run.output, "relaunching");

    const Record record = ParseRecord(ReadText(recordPath));
    // Equal ids show that the image was replaced in place; a spawned successor would have its own
    // id.
    EXPECT_EQ(record.pid, run.pid);
    // The pair "--graphics-api vulkan", the joined "--graphics-api=gl" and the bare last
    // "--graphics-api" are gone; the new pair stands at the end.
    EXPECT_EQ(record.arguments,
              (Arguments{kRecorder, "--safe-menu", "", "a b", "--graphics-apix", "--graphics-api", "opengl"}));
    EXPECT_EQ(record.variable, "absent");
    // The first run blocks SIGUSR1 and a signal mask survives exec, so "open" means the relaunch
    // cleared it.
    EXPECT_EQ(record.usr1, "open");
    // The first run holds descriptor 9, made by dup2 and therefore without close-on-exec; a
    // relaunch that left it open would record "fd 9".
    for (const std::string &fd : record.descriptors) EXPECT_LT(std::stoi(fd), 3) << "inherited descriptor " << fd;
    // Closing everything would also pass the loop above, so output and error are checked to be
    // still open.
    EXPECT_NE(std::find(record.descriptors.begin(), record.descriptors.end(), "1"), record.descriptors.end());
    EXPECT_NE(std::find(record.descriptors.begin(), record.descriptors.end(), "2"), record.descriptors.end());
}

TEST(GraphicsStartupRelaunch, WithoutAnApiTheNewProcessDecidesFromItsSavedSetting) {
    TempDir temp;
    const std::string recordPath = (temp.path() / "record").string();
    const ProgramRun run = RunProgram({kRecorder, "--graphics-api=vulkan", "--fullscreen"},
                                      {"ZELMORAN_GRAPHICS_API=d3d11", "ZM_RELAUNCH_RECORD=" + recordPath,
                                       "ZM_RELAUNCH_API=none", "ZM_RELAUNCH_STAGE"});
    EXPECT_EQ(run.status, 0) << run.output;
    const Record record = ParseRecord(ReadText(recordPath));
    // Program path plus --fullscreen; the count must hold before element 1 is read.
    ASSERT_EQ(record.arguments.size(), 2u);
    EXPECT_EQ(record.arguments[1], "--fullscreen");
    EXPECT_EQ(record.variable, "absent");
}

}  // namespace
}  // namespace zm_test
